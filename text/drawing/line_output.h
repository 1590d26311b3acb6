// The line drawing's output over the glyph-run drawing: glyph entries, characters,
// invisible marks and the greek bar go to a GlyphDrawingContext; rules are drawn as
// temporary line items by the item drawing; the overflow mark, the clip to a box's text
// area and the typing test go to the context's port and the message queue. The caller
// owns the context, which outlives the output. Window thread only.
#pragma once

#include <cstdint>
#include <optional>

#include "text/drawing/glyph_runs.h"
#include "text/drawing/text_lines.h"

class ColourTable;

class GlyphRunLineOutput : public TextLineOutput {
public:
    explicit GlyphRunLineOutput(GlyphDrawingContext& context) : context_(context) {}
    // Forgets the reference that hook blocks carried for the context, when it made one.
    ~GlyphRunLineOutput() override;
    GlyphRunLineOutput(const GlyphRunLineOutput&) = delete;
    GlyphRunLineOutput& operator=(const GlyphRunLineOutput&) = delete;

    // The area being updated, in points of the item; none: everything.
    void setUpdateArea(const FixedRect& area) { updateArea_ = area; }
    void setShowInvisibles(bool on) { showInvisibles_ = on; }
    // The colour and shade greeked text is drawn in (the document's).
    void setGreekColour(int16_t colourId, Fixed shade) { greekColour_ = colourId, greekShade_ = shade; }

    int16_t outputKind() const override { return textDrawingState().currentOutputKind; }
    Fixed viewScale() const override { return context_.view().scale; }
    bool meetsUpdateArea(const FixedRect& r) const override;
    bool showsInvisibles() const override { return showInvisibles_; }
    uint32_t contextRef() const override;
    void beginBox(TextBoxItem* box) override;
    void endBox(TextBoxItem* box) override;

    Fixed drawGlyphEntries(TextBoxItem* box, int32_t first, int32_t count, Fixed x, Fixed y,
                           const CharacterAttributes& attributes, uint16_t decorations) override;
    Fixed drawCharacters(TextBoxItem* box, const uint16_t* characters, int32_t count, Fixed x, Fixed y,
                         const CharacterAttributes& attributes, int32_t position, Fixed tracking) override;
    Fixed characterWidth(uint16_t character, const CharacterAttributes& attributes) override;
    void drawInvisibles(TextBoxItem* box, int32_t first, int32_t count, Fixed x, Fixed y,
                        const CharacterAttributes& attributes) override;
    void drawInvisibleEntry(TextBoxItem* box, int32_t entry, Fixed x, Fixed y,
                            const CharacterAttributes& attributes) override;
    bool isGreeked(const CharacterAttributes& attributes) override;
    void drawGreekBar(Fixed fromX, Fixed toX, Fixed y, const CharacterAttributes& attributes) override;
    void drawDecorations(Fixed fromX, Fixed toX, Fixed y, uint16_t decorations,
                         const CharacterAttributes& attributes) override;
    void drawOverflowMark(const FixedRect& r) override;
    void drawRule(TextBoxItem* box, Fixed fromX, Fixed toX, Fixed y, Fixed width, int16_t colour, Fixed shade,
                  int16_t lineStyle) override;
    bool typingPending() const override;

private:
    GlyphDrawingContext& context_;
    std::optional<FixedRect> updateArea_;
    bool showInvisibles_ = false;
    int16_t greekColour_ = 1;  // black, at half its shade: grey
    Fixed greekShade_ = kFixedOne / 2;
    int clipDepth_ = 0;
    mutable bool madeRef_ = false;
};
