// A line phase over a plain story for the composition tests: one glyph item per character
// with a fixed advance, paragraphs with formats of the test's choosing, and a rectangular
// box of one or more columns.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "text/composition/composition_job.h"
#include "text/composition/line_phase.h"
#include "text/composition/line_slot_finder.h"
#include "text/line_item_list.h"

constexpr Fixed pt(double points) { return Fixed(points * 65536.0); }

// Glyph item flags of the character classes the line composer tells apart.
enum : uint16_t {
    kTestItemSpace = 0x4,        // with kTestItemWordSpace a word space, else a fixed space
    kTestItemWordSpace = 0x8,
    kTestItemControl = 0x10,
    kTestItemSpecial = 0x400,
    kTestItemWordEnd = 0x1000,
};

class FixedAdvancePhase : public LinePhase {
public:
    // A box of the given size holding the text; every character advances `advance`.
    // With a box, the phase composes for it (its own line list stays the phase's).
    FixedAdvancePhase(std::u16string text, Fixed boxWidth, Fixed boxHeight, Fixed advance = pt(6),
                      TextBoxItem* box = nullptr);
    ~FixedAdvancePhase() override;

    // Builds the glyph items of the text again (after the text changed); positions are
    // relative to lines.textStart().
    void buildItems();
    void setColumns(int16_t count, Fixed gutter);
    // An item in front of the box keeps the rectangle free of text.
    void addRunaround(const FixedRect& r);
    // The same for a region of the text area's coordinates (copied).
    void addRunaround(const RegionRef& r);
    // The box takes the outline (the phase owns it from then on); what lies outside it
    // is kept free of text as a real box keeps it.
    void setBoxShape(ShapeHandle outline);

    std::u16string text;
    Fixed advance;
    Fixed spaceAdvance;
    Fixed boxWidth, boxHeight;
    Fixed characterHeight = pt(12);  // what lineHeightAt answers per line
    std::vector<LineParagraphFormat> formats;  // by paragraph; the last one serves the rest
    LineBoxFacts facts;
    bool nextBox = false;
    LineItemList lines;

    // LinePhase.
    bool paragraphFormatAt(int32_t position, LineParagraphFormat* out) const override;
    ColumnGeometry& columnGeometry() override { return *this; }
    int32_t storyLength() const override { return int32_t(text.size()); }
    uint16_t characterAt(int32_t position) const override;
    LineBoxFacts boxFacts() const override { return facts; }
    LineSlotFinder& slotFinder() override { return *finder_; }
    const RegionRef& boxShape() const override { return boxShape_; }
    const RegionRef& runaroundRegion() const override { return runaround_; }
    bool hasNextBox() const override { return nextBox; }
    Fixed lineHeightAt(int32_t position, int32_t count) override;

    CompositionJob& testJob() { return *job_; }

private:
    FixedAdvancePhase(CompositionJob* job, std::u16string text, Fixed boxWidth, Fixed boxHeight, Fixed advance);
    std::unique_ptr<CompositionJob> job_;
    RegionRef boxShape_;
    RegionRef runaround_;
    std::unique_ptr<LineSlotFinder> finder_;
};

// True for the characters that end a paragraph.
bool endsParagraph(char16_t ch);
