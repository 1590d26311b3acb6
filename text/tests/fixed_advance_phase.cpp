/*
 * Feeds line composition from a plain string, with one glyph item per character. Construction
 * makes a rectangular box region, a slot finder over it, a single column and the items; the
 * phase's queries then answer from the string, the formats and the two regions. The items are a
 * snapshot, so a change to the text or the advances takes effect only after buildItems runs again.
 */
#include "text/tests/fixed_advance_phase.h"

#include <algorithm>

#include "geometry/region_ref.h"

namespace {

// The flags of a character that is not a glyph; 0 for a glyph.
uint16_t nonGlyphFlags(char16_t ch) {
    switch (ch) {
        case u' ':
        case 0x00A0:
            return kTestItemSpace | kTestItemWordSpace;
        case 0x2002:
            return kTestItemSpace;
        case 0: case 4: case 9: case 13: case 0x2029:
            return kTestItemControl;
        case 7: case 11: case 12: case 30: case 31: case 0x2028: case 0x00AD: case 0x200B: case 0x2060: case 0xFEFF:
            return kTestItemSpecial;
        default:
            return 0;
    }
}

uint16_t itemFlags(const std::u16string& text, size_t i) {
    if (const uint16_t flags = nonGlyphFlags(text[i])) return flags;
    // The last glyph of a run carries the word end: in "ab c" that is b and c, while a gets 0.
    const bool last = i + 1 == text.size() || nonGlyphFlags(text[i + 1]) != 0;
    return last ? kTestItemWordEnd : 0;
}

}  // namespace

bool endsParagraph(char16_t ch) { return ch == 13 || ch == 0x2029; }

// The base classes take the job pointer before job_ is initialized, so the job is allocated here
// and passed on; job_ then owns it.
FixedAdvancePhase::FixedAdvancePhase(std::u16string text_, Fixed boxWidth_, Fixed boxHeight_, Fixed advance_,
                                     TextBoxItem* box)
    : FixedAdvancePhase(new CompositionJob(box), std::move(text_), boxWidth_, boxHeight_, advance_) {}

FixedAdvancePhase::FixedAdvancePhase(CompositionJob* job, std::u16string text_, Fixed boxWidth_, Fixed boxHeight_,
                                     Fixed advance_)
    : CompositionContext(job),
      LinePhase(job, nullptr),
      text(std::move(text_)),
      advance(advance_),
      spaceAdvance(advance_),
      boxWidth(boxWidth_),
      boxHeight(boxHeight_),
      formats(1),
      job_(job) {
    job_->state = 0;  // running; above 1 is a cancelled job
    FixedRect r{0, 0, boxHeight, boxWidth};
    boxShape_ = newRectRegionRef(&r, kRegionFlagShape);
    finder_ = std::make_unique<LineSlotFinder>(boxShape_, 0, boxWidth, boxHeight, nullptr, 0, 0, false, LineSlotRules{});
    setColumns(1, 0);
    buildItems();
}

FixedAdvancePhase::~FixedAdvancePhase() {
    // The finder was built on boxShape_, so it goes before that region is disposed.
    finder_.reset();
    disposeRegionRef(&boxShape_);
    disposeRegionRef(&runaround_);
}

void FixedAdvancePhase::addRunaround(const FixedRect& r) {
    RegionRef added = newRectRegionRef(&r, kRegionFlagShape);
    addRunaround(added);
    disposeRegionRef(&added);
}

void FixedAdvancePhase::addRunaround(const RegionRef& r) {
    RegionRef added = copyRegionRef(&r);
    // The first region hands its copy over to runaround_, so it must not be disposed here; later
    // ones are merged and their copy released.
    if (runaround_.kind == kRegionNone) {
        runaround_ = added;
        return;
    }
    unionRegionRef(&runaround_, &added, &runaround_);
    disposeRegionRef(&added);
}

void FixedAdvancePhase::setBoxShape(ShapeHandle outline) {
    disposeRegionRef(&boxShape_);
    boxShape_ = regionRefFromShape(outline);
    // Reaches one box size past each edge: a box 100 wide and 200 high gives -200 to 400 down and
    // -100 to 200 across.
    const FixedRect around{-boxHeight, -boxWidth, 2 * boxHeight, 2 * boxWidth};
    RegionRef outside = newRectRegionRef(&around, kRegionFlagShape);
    subtractRegionRef(&outside, &boxShape_, &outside);
    // With no runaround yet, the swap leaves the empty region in outside for the dispose below.
    if (runaround_.kind != kRegionNone) unionRegionRef(&runaround_, &outside, &runaround_);
    else std::swap(runaround_, outside);
    disposeRegionRef(&outside);
}

void FixedAdvancePhase::setColumns(int16_t count, Fixed gutter) {
    columnCount = count;
    // Count must not be 0. Width 210 with two columns and a gutter of 10 gives columns of 100 at a
    // pitch of 110.
    columnWidth = (boxWidth - gutter * (count - 1)) / count;
    columnPitch = columnWidth + gutter;
    insets = {0, 0, boxHeight, boxWidth};
}

void FixedAdvancePhase::buildItems() {
    lines.clearGlyphs();
    for (size_t i = 0; i < text.size(); ++i) {
        const uint16_t flags = itemFlags(text, i);
        const int32_t index = lines.appendItem(int32_t(i), 1, flags);
        lines.metricAt(index)->advance = (flags & kTestItemSpace) ? spaceAdvance : advance;
        lines.setGlyphId(index, text[i]);
    }
}

bool FixedAdvancePhase::paragraphFormatAt(int32_t position, LineParagraphFormat* out) const {
    if (position < 0 || position > storyLength()) return false;
    size_t paragraph = 0;
    int32_t start = 0;
    // A paragraph end belongs to the paragraph it closes: in "ab", return, "cd", position 2 yields
    // 0 to 3 and position 3 yields 3 to 5.
    for (int32_t i = 0; i < position && i < storyLength(); ++i)
        if (endsParagraph(text[size_t(i)])) ++paragraph, start = i + 1;
    int32_t end = start;
    while (end < storyLength() && !endsParagraph(text[size_t(end)])) ++end;
    if (end < storyLength()) ++end;
    *out = formats[std::min(paragraph, formats.size() - 1)];
    out->start = start;
    out->end = end;
    return true;
}

uint16_t FixedAdvancePhase::characterAt(int32_t position) const {
    return position >= 0 && position < storyLength() ? text[size_t(position)] : 0;
}

Fixed FixedAdvancePhase::lineHeightAt(int32_t, int32_t) { return characterHeight; }
