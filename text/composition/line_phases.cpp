#include "text/composition/line_phases.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>

#include "fonts/font_cache_entry.h"
#include "fonts/font_service.h"
#include "fonts/kerning_tables.h"
#include "items/anchored_items.h"
#include "items/item_geometry.h"
#include "items/item_property_tables.h"
#include "items/item_queries.h"
#include "items/text_box_columns.h"
#include "items/text_box_item.h"
#include "items/text_wrap_region.h"
#include "text/composition/box_overflow.h"
#include "text/composition/composition_driver.h"
#include "text/composition/composition_text_state.h"
#include "text/composition/line_handover.h"
#include "text/composition/vertical_alignment.h"
#include "text/composition/line_hyphenation.h"
#include "geometry/fixed_values.h"
#include "text/line_item_list.h"
#include "text/stories/story.h"
#include "text/stories/story_attributes.h"
#include "text/stories/story_operations.h"
#include "text/text_composition.h"
#include "toolbox/char_classes.h"
#include "toolbox/fixed_math.h"

namespace {

// Paragraph kinds of the block that composition reads.
enum : int16_t {
    kKindAlignment = 18,
    kKindDropCapLines = 19,
    kKindDropCapCharacters = 20,
    kKindKeepStartLines = 21,
    kKindKeepEndLines = 22,
    kKindLeftIndent = kParagraphKindLeftIndent,
    kKindFirstLineIndent = kParagraphKindFirstLineIndent,
    kKindRightIndent = kParagraphKindRightIndent,
    kKindLeading = kParagraphKindLeading,
    kKindSpaceBefore = kParagraphKindSpaceBefore,
    kKindSpaceAfter = kParagraphKindSpaceAfter,
};
constexpr uint16_t kStyleNoBreak = 0x80;
constexpr uint16_t kAttributeSmallCaps = 0x800;
constexpr uint32_t kEnSpace = 0x2002, kPilcrow = 0x00B6;

int32_t paragraphKind(const ParagraphAttributes& block, int16_t kind) {
    return readField(&block, paragraphField(kind));
}

template <class T>
T recordAt(const HjSetRecord& hj, size_t offset) {
    T v;
    std::memcpy(&v, reinterpret_cast<const uint8_t*>(&hj) + offset, sizeof v);
    return v;
}


// The story position after the list's last glyph item (its text start without items).
int32_t mappedEndOf(const LineItemList& lines) {
    const int32_t count = lines.itemCount();
    if (count == 0) return lines.textStart();
    const GlyphItem last = lines.item(count - 1);
    return int32_t(std::min<int64_t>(int64_t(lines.textStart()) + last.position + last.charCount, INT32_MAX));
}

// A box whose text now starts at `start` keeps the lines and items it had when the edit
// lay before them (the items move with it; the lines moved when the edit was queued) and
// none of its text was edited: those before the start go (their text went back to the box
// before), the rest count from the start; its lines then meet the new ones as old lines.
// False when the list cannot be kept.
bool rebaseList(LineItemList& lines, int32_t start, const JobLineComposition& part) {
    if (lines.itemCount() == 0 || lines.lineCount() == 0) return false;
    int64_t shift = 0;
    // A box whose text start moved with the edit when the edit was queued holds it already.
    if (part.editPending && !part.movedWhenQueued(lines)) {
        const CompositionEdit& e = part.edit;
        const int64_t first = lines.itemStart(0);
        if (int64_t(e.start) + e.removed > first) {
            // Items before the edit stay where they are only when the edit lies past them all.
            if (e.start < mappedEndOf(lines)) return false;
        } else {
            shift = e.inserted - e.removed;
        }
    }
    const int64_t oldStart = lines.textStart();
    const int64_t moved = oldStart + shift - start;  // what item positions relative to `start` gain
    if (moved + lines.item(lines.itemCount() - 1).position > INT32_MAX || oldStart + shift < 0) return false;
    lines.settingWord = int32_t(oldStart + shift);
    int32_t drop = 0;
    while (drop < lines.itemCount() && lines.itemStart(drop) < start) ++drop;
    lines.deleteItems(0, drop);
    lines.settingWord = start;
    lines.shiftPositionsAfter(-1, int32_t(moved));
    for (LineRecord& l : lines.lines)
        if (l.position >= 0) l.position = int32_t(std::clamp<int64_t>(l.position + oldStart - start, -1, INT32_MAX));
    const auto kept = std::find_if(lines.lines.begin(), lines.lines.end(), [](const LineRecord& l) { return l.position >= 0; });
    lines.lines.erase(lines.lines.begin(), kept);
    if (lines.lines.empty() || !isTextLineKind(lines.lines.front().kind)) {
        lines.empty();
        return lines.itemCount() > 0 || lines.textStart() == start;
    }
    return true;
}

// Glyph items of one box serve another that shows the characters alike.
bool sameShownCharacters(const ItemObject* a, const ItemObject* b) {
    return textBoxPropertyIndex(a) == textBoxPropertyIndex(b);
}

// Items carried from the box before go in front of the list's own when the list's text
// starts where they do: those up to its own items, or all of them in place of its own
// when the two do not meet.
void takeCarriedItems(LineItemList& carried, LineItemList& lines) {
    if (carried.itemCount() > 0 && carried.textStart() == lines.textStart()) {
        const int32_t own = lines.itemCount() > 0 ? lines.itemStart(0) : INT32_MAX;
        int32_t n = 0;
        while (n < carried.itemCount() && carried.itemStart(n) < own) ++n;
        const bool meets = n == carried.itemCount() ? mappedEndOf(carried) == own : carried.itemStart(n) == own;
        if (lines.itemCount() > 0 && !meets) {
            lines.clearGlyphs();
            n = carried.itemCount();
        }
        lines.takeItems(carried, 0, n, 0);
    }
    carried.clearGlyphs();
}

}  // namespace

LineParagraphFormat lineParagraphFormatOf(const ParagraphAttributes& block, const HjSetRecord& hj) {
    LineParagraphFormat f;
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&block);
    f.flags = bytes[0];
    f.flags2 = bytes[1];
    f.alignment = uint8_t(paragraphKind(block, kKindAlignment));
    f.dropCapLines = uint8_t(paragraphKind(block, kKindDropCapLines));
    f.dropCapCharacters = uint8_t(paragraphKind(block, kKindDropCapCharacters));
    f.keepStartLines = uint8_t(paragraphKind(block, kKindKeepStartLines));
    f.keepEndLines = uint8_t(paragraphKind(block, kKindKeepEndLines));
    f.leftIndent = paragraphKind(block, kKindLeftIndent);
    f.firstLineIndent = paragraphKind(block, kKindFirstLineIndent);
    f.rightIndent = paragraphKind(block, kKindRightIndent);
    f.leading = paragraphKind(block, kKindLeading);
    f.spaceBefore = paragraphKind(block, kKindSpaceBefore);
    f.spaceAfter = paragraphKind(block, kKindSpaceAfter);

    // The H&J set: smallest word, minimum before and after, hyphens in a row (0 no
    // limit), the zone, the flags, auto hyphenation, the spacing and the flush zone.
    const uint8_t* h = reinterpret_cast<const uint8_t*>(&hj);
    if (h[4] || h[5] || h[6]) {
        f.smallestWord = h[4];
        f.minimumBefore = h[5];
        f.minimumAfter = h[6];
    }
    f.hyphensInRow = h[7] >= 1 && h[7] <= 7 ? h[7] : kHyphensUnlimited;
    f.hyphenationZone = std::max<Fixed>(recordAt<Fixed>(hj, 8), 0);
    f.hjFlags = uint8_t(hj.hjFlags);
    f.autoHyphenation = h[14] != 0;
    SpacingValues v;
    // Word spacing is stored as the difference from the natural space (85 % is -0.15),
    // as composition reads it; character spacing as fractions of an en space.
    v.wordMin = recordAt<Fixed>(hj, 16);
    v.charMin = recordAt<Fixed>(hj, 20);
    v.wordOpt = recordAt<Fixed>(hj, 24);
    v.charOpt = recordAt<Fixed>(hj, 28);
    v.wordMax = recordAt<Fixed>(hj, 32);
    v.charMax = recordAt<Fixed>(hj, 36);
    f.justifiedSpacing = f.unjustifiedSpacing = v;
    f.flushZone = std::max<Fixed>(recordAt<Fixed>(hj, 40), 0);
    return f;
}

JobLinePhase::JobLinePhase(CompositionJob& job) : CompositionContext(&job), LinePhase(&job, nullptr) { takeBox(); }

JobLinePhase::~JobLinePhase() {
    finder_.reset();
    disposeRegionRef(&boxShape_);
}

void JobLinePhase::takeBox() {
    ItemObject* item = box();
    ColumnLayout layout(item);
    FixedRect area{};
    if (item) {
        // The lines are placed in the box's own coordinates, as they are drawn.
        FixedRect bounds;
        layout.textArea(&area);
        itemBounds(*item, &bounds);
        // A damaged box's area may lie anywhere in the 16.16 range, and its corner too: the
        // sides are taken from the corner in 64 bits and held within the composable extent.
        area = {heldComposable(int64_t{area.top} - bounds.top), heldComposable(int64_t{area.left} - bounds.left),
                heldComposable(int64_t{area.bottom} - bounds.top), heldComposable(int64_t{area.right} - bounds.left)};
    }
    if (area.bottom < area.top || area.right < area.left) area = {0, 0, 0, 0};
    if (CompositionJob* j = job(); j && item)
        shapes_.adopt(j->wrapShape(), j->wrapRegion());
    else
        shapes_.take(nullptr);
    columnCount = int16_t(std::max<int32_t>(layout.columnCount(), 1));
    // Gutters past the text area's width leave the columns no room, not a negative width.
    columnWidth = item ? std::max<Fixed>(heldComposable(layout.columnWidth()), 0) : 0;
    columnPitch = item ? heldComposable(layout.columnPitch()) : 0;
    insets = {area.top, area.left, area.bottom, area.right};
    finder_.reset();
    disposeRegionRef(&boxShape_);
    boxShape_ = newRectRegionRef(&area, kRegionFlagShape);
    finder_ = std::make_unique<LineSlotFinder>(boxShape_, area.left, area.right, area.bottom, nullptr, 0, 0, false,
                                               LineSlotRules{});
}

void JobLinePhase::setParagraphEndStaysInLine(int32_t styleId, bool on) {
    auto at = std::find(inlineParagraphStyles_.begin(), inlineParagraphStyles_.end(), styleId);
    if (on && at == inlineParagraphStyles_.end()) inlineParagraphStyles_.push_back(styleId);
    if (!on && at != inlineParagraphStyles_.end()) inlineParagraphStyles_.erase(at);
}

int32_t JobLinePhase::storyLength() const { return story() ? story()->characterCount() : 0; }

uint16_t JobLinePhase::characterAt(int32_t position) const { return story() ? story()->characterAt(position) : 0; }

void JobLinePhase::copyCharacters(int32_t position, int32_t count, uint16_t* out) const {
    if (Story* s = story()) return s->copyCharacters(position, count, out);
    std::fill(out, out + std::max(count, 0), uint16_t(0));
}

bool JobLinePhase::paragraphFormatAt(int32_t position, LineParagraphFormat* out) const {
    Story* s = story();
    if (!s || position < 0 || position > s->characterCount()) return false;
    ParagraphAttributes block;
    if (!CompositionContext::paragraphFormatAt(position, &block)) return false;
    *out = lineParagraphFormatOf(block, currentParagraphFormat().hjSettings);
    int32_t run = 0;
    out->start = s->readRunAt(position, &run);
    out->end = std::min(out->start + std::max(s->paragraphRun(run).length, 0), s->characterCount());
    return true;
}

LineBoxFacts JobLinePhase::boxFacts() const {
    LineBoxFacts facts;
    if (const ItemObject* item = box()) {
        facts.shapeCode = int16_t(item->shapeCode & kShapeSelectorMask);
        facts.verticalAlignment = verticalAlignmentMode(item);
        facts.propertyWord3 = job() ? job()->textPropertyWord(3) : 0;
        facts.flowsAroundItems = textFlowsAroundItems(item, facts.propertyWord3);
        // A box around nothing still keeps its lines inside its own interior, where one
        // is given (its wrap region is then that limit alone).
        facts.keepsToInterior = !facts.flowsAroundItems && !regionRefIsEmpty(&shapes_.runaround());
    }
    return facts;
}

bool JobLinePhase::hasNextBox() const { return box() && box()->nextBox; }

bool JobLinePhase::formatAt(int32_t position, StyleCharacterAttributes* out) const {
    return job() && job()->characterFormatAt(position, out);
}

std::unique_ptr<FontEntryHolder> JobLinePhase::fontOf(const StyleCharacterAttributes& format, bool smallCaps) const {
    if (!fontServiceExists()) return nullptr;
    StyleCharacterAttributes f = format;
    if (!smallCaps) f.typeStyle = uint16_t(f.typeStyle & ~kAttributeSmallCaps);
    return storyFontEntry(story(), f);
}

std::unique_ptr<FontEntryHolder> storyFontEntry(const Story* story, const StyleCharacterAttributes& format) {
    FontStyleRecord record = StoryFontStatus(story, 0).fontStyleRecordOf(format);
    auto holder = std::make_unique<FontEntryHolder>(record);
    if (!holder->entry()) {
        // The default font stands in for a font that cannot be had.
        record.font = fontService().ResolveDefaultObject();
        holder = std::make_unique<FontEntryHolder>(record);
    }
    return holder->entry() ? std::move(holder) : nullptr;
}

Fixed JobLinePhase::lineHeightAt(int32_t position, int32_t count) {
    Story* s = story();
    Fixed ascent = 0, descent = 0;
    const int32_t end = std::min(position + std::max(count, 1), storyLength());
    for (int32_t p = std::max(position, 0); s && p < std::max(end, position + 1);) {
        int32_t runStart = 0;
        const int32_t run = s->runAtPosition(p, &runStart);
        StyleCharacterAttributes format;
        if (!formatAt(p, &format)) break;
        if (auto font = fontOf(format, false)) {
            ascent = std::max(ascent, font->entry()->ascent());
            descent = std::max(descent, font->entry()->descent());
        }
        const int32_t next = runStart + std::max(s->characterRun(run).length, 1);
        p = std::max(next, p + 1);
    }
    // A line holding an anchored item is tall enough for it: the item rises above the
    // baseline by its top and reaches below it by the rest of its height.
    for (int32_t p = std::max(position, 0); s && p < end; ++p) {
        uint32_t found = 0;
        constexpr int16_t kSearchForward = 1;
        if (!s->nextRunBoundary(&p, kSearchForward, kRunClassAnchoredItem, &found, end) || p < 0 || p >= end) break;
        if (found & kClassPayload) continue;
        Fixed top = 0, below = 0;
        if (anchoredItemAtPosition(box(), s, p, 0, &top, &below)) {
            ascent = std::max(ascent, top);
            descent = std::max(descent, below);
        }
    }
    lastAscentOffset = ascent;
    return ascent + descent;
}

TabSettings JobLinePhase::tabSettingsAt(int32_t position) const {
    TabSettings tabs;
    tabs.interval = documentTabInterval();
    tabs.defaultFillChoice = documentTabFillChoice();
    ParagraphAttributes block;
    if (CompositionContext::paragraphFormatAt(position, &block)) tabs.stops = tabStopsOf(currentParagraphFormat().tabs);
    StyleCharacterAttributes format;
    if (formatAt(position, &format)) tabs.rightIndentTab = (format.typeStyle & kStyleNoBreak) != 0;
    return tabs;
}

LineFontMeasures JobLinePhase::fontMeasuresAt(int32_t position) const {
    LineFontMeasures m;
    StyleCharacterAttributes format;
    if (!formatAt(position, &format)) return m;
    if (auto font = fontOf(format, false)) {
        const FontCacheEntry* e = font->entry();
        m.spaceWidth = e->characterWidth(' ');
        m.enSpaceWidth = e->characterWidth(kEnSpace);
        m.pilcrowWidth = e->characterWidth(kPilcrow);
        m.hyphenWidth = e->characterWidth('-');
    }
    return m;
}

bool JobLinePhase::paragraphEndStaysInLine(int32_t position) const {
    if (inlineParagraphStyles_.empty()) return false;
    ParagraphAttributes block;
    if (!CompositionContext::paragraphFormatAt(position, &block)) return false;
    const int32_t style = currentParagraphFormat().styleId;
    return std::find(inlineParagraphStyles_.begin(), inlineParagraphStyles_.end(), style) !=
           inlineParagraphStyles_.end();
}

LineRunFacts JobLinePhase::runAt(int32_t position, int32_t* nextChange) const {
    LineRunFacts facts;
    Story* s = story();
    if (nextChange) *nextChange = INT32_MAX;
    StyleCharacterAttributes format;
    if (!s || !formatAt(position, &format)) return facts;
    int32_t runStart = 0;
    const int32_t run = s->runAtPosition(position, &runStart);
    int32_t next = runStart + std::max(s->characterRun(run).length, 1);
    // The paragraph's end also starts a run: the next paragraph's style is read there.
    int32_t paragraphRun = 0;
    const int32_t paragraphStart = s->readRunAt(position, &paragraphRun);
    const int32_t paragraphEnd = paragraphStart + s->paragraphRun(paragraphRun).length;
    if (paragraphEnd > position) next = std::min(next, paragraphEnd);
    if (nextChange) *nextChange = std::max(next, position + 1);

    facts.noBreak = (format.typeStyle & kStyleNoBreak) != 0;
    facts.tracking = letterSpacingOf(format.fontSize, format.values16[0], format.values16[1], 0);
    facts.hyphenKind26 = format.bytes36[1];
    facts.smallCaps = (format.typeStyle & kAttributeSmallCaps) != 0;
    facts.paragraphEndGoesOn = paragraphEndStaysInLine(position);
    static_assert(sizeof(StyleCharacterAttributes) == kRunAttributeWords * 4);
    std::memcpy(facts.attributeWords.data(), &format, sizeof format);
    if (auto font = fontOf(format, false)) {
        facts.spaceWidth = font->entry()->characterWidth(' ');
        facts.enSpaceWidth = font->entry()->characterWidth(kEnSpace);
        facts.hyphenWidth = font->entry()->characterWidth('-');
    }
    if (facts.smallCaps)
        if (auto font = fontOf(format, true)) facts.smallCapsHyphenWidth = font->entry()->characterWidth('-');
    return facts;
}

Fixed JobLinePhase::kernAfterBreak(int32_t itemIndex) const {
    const LineItemList* items = lineList();
    if (!items || itemIndex < 0 || itemIndex + 1 >= items->itemCount()) return 0;
    StyleCharacterAttributes format;
    if (!formatAt(items->itemStart(itemIndex + 1), &format)) return 0;
    auto font = fontOf(format, false);
    if (!font) return 0;
    return ::kernAfterBreak(itemIndex, *items, story(), font->entry(), format.typeStyle, compositionVersion());
}

Fixed JobLinePhase::hyphenKerningAt(int32_t position, uint16_t glyph) const {
    StyleCharacterAttributes format;
    if (!formatAt(position, &format)) return 0;
    auto font = fontOf(format, false);
    // The layout tables kern the hyphen whenever the run takes their kerning, as they kern
    // the line's other glyphs; the font's own pairs ask for the entry's kerning themselves.
    if (!font) return 0;
    const HyphenKerningRun run{job() && job()->openTypeKerning, compositionVersion(), format.typeStyle};
    Fixed adjustment = 0;
    return hyphenKerning(run, &glyph, *font->entry(), 0, &adjustment) ? adjustment : 0;
}

uint16_t JobLinePhase::hyphenGlyphAt(int32_t position, uint32_t character) const {
    StyleCharacterAttributes format;
    if (!formatAt(position, &format)) return 0;
    auto font = fontOf(format, false);
    return font ? font->entry()->glyphOfCharacter(character) : uint16_t(0);
}

bool JobLinePhase::characterFormatAt(int32_t position, StyleCharacterAttributes* out) { return formatAt(position, out); }

FontStyleRecord JobLinePhase::fontStyleRecordOf(const StyleCharacterAttributes& format) {
    return StoryFontStatus(story(), 0).fontStyleRecordOf(format);
}

// ---- The job's line composition ----

JobLineComposition& jobLineComposition(CompositionJob& job) {
    auto* part = dynamic_cast<JobLineComposition*>(job.linePart.get());
    if (!part) {
        job.linePart = std::make_unique<JobLineComposition>(job);
        part = static_cast<JobLineComposition*>(job.linePart.get());
    }
    return *part;
}

void noteCompositionEdit(CompositionJob& job, const CompositionEdit& edit) {
    JobLineComposition& part = jobLineComposition(job);
    part.edit = edit;
    part.editPending = true;
    part.editedBoxes.clear();
    part.movedLists.clear();
    // Every box of the chain once, a looping chain too: the walk ends when it comes back to
    // a box it marked, the mark moving on after each doubling of the steps (no set of the
    // boxes passed, which a key in a long chain would build anew).
    const TextBoxItem* mark = nullptr;
    int64_t power = 1, steps = 0;
    for (auto* box = asTextBox(job.box() ? firstBoxOfChain(job.box()) : nullptr); box && box != mark;
         box = asTextBox(box->nextBox)) {
        if (box->lines.state == kLineListMoved) part.movedLists.push_back(&box->lines);
        if (++steps == power) mark = box, power *= 2, steps = 0;
    }
    // A loop is seen a few times over before the walk knows it: each list stays once.
    std::sort(part.movedLists.begin(), part.movedLists.end(), std::less<>());
    part.movedLists.erase(std::unique(part.movedLists.begin(), part.movedLists.end()), part.movedLists.end());
    // The next run starts at whichever box it is given, from that box's first line.
    part.phaseBox = nullptr;
}

bool ChainCompositionJob::hasFurtherBox() const { return box() && asTextBox(box()->nextBox); }

int32_t ChainCompositionJob::advanceStep() {
    TextBoxItem* next = box() ? asTextBox(box()->nextBox) : nullptr;
    if (!next) return 0;
    // The next box's text starts where this box's ended; items of another start go, and
    // so do those whose text an edit before them moved.
    const int32_t start = currentPosition;
    JobLineComposition& part = jobLineComposition(*this);
    LineItemList& lines = next->lines;
    // The edit lies in the box's own text: the box maps it. Else the box's lines and items
    // move with the text, and those of its start go when the box before took them.
    const CompositionEdit& e = part.edit;
    // An edit that removes all of its items leaves it nothing to map from: it starts afresh.
    const bool inside = part.editPending && !part.movedWhenQueued(lines) && lines.itemCount() > 0 &&
                        int64_t(e.start) + e.removed > lines.itemStart(0) && e.start < mappedEndOf(lines) &&
                        !(e.start <= lines.itemStart(0) && int64_t(e.start) + e.removed >= mappedEndOf(lines));
    if (inside ? lines.textStart() != start : part.editPending || lines.textStart() != start) {
        part.editedBoxes.push_back(next);
        if (inside || !rebaseList(lines, start, part)) {
            lines.clearGlyphs();
            lines.empty();
            lines.settingWord = start;
        } else if (part.editPending && !part.movedWhenQueued(lines) && int64_t(e.start) + e.inserted > lines.textStart()) {
            // The box before mapped an edit at the end of this box's first line (it took
            // that line's items): the lines that moved with the edit when it was queued
            // still show the text as it was up to the edit's end, and are composed again.
            noteTextChange(part.phase, lines, e.start, e.inserted - e.removed);
        }
    }
    // The items mapped past the box before serve when the boxes show characters alike.
    if (sameShownCharacters(box(), next))
        takeCarriedItems(part.carried, next->lines);
    part.carried.clearGlyphs();
    moveToBox(next);
    return 1;
}

int32_t mappingEndAfter(CompositionJob& job, int32_t start) {
    // A character takes at least this much of a box's area (points squared): about
    // two-thirds of what 10 pt text gives it, so that a box is mostly mapped at once.
    constexpr int64_t kLeastCharacterArea = 40;
    // Never fewer characters than this at a time, nor more than this past the estimate
    // while a paragraph's end or a space is sought.
    constexpr int64_t kLeastCharacters = 1024, kLeastPastEstimate = 4096;
    Story* story = job.story();
    const int32_t length = job.storyLength();
    if (!story || start >= length) return length;
    const JobLinePhase& phase = jobLineComposition(job).phase;
    const int64_t height = std::max<int64_t>(int64_t{phase.insets.bottom} - phase.insets.top, 0) >> 16;
    const int64_t width = int64_t(std::max<Fixed>(phase.columnWidth, 0) >> 16) * std::max<int16_t>(phase.columnCount, 1);
    const int64_t estimate = std::max(width * height / kLeastCharacterArea, kLeastCharacters);
    const int64_t limit = std::min<int64_t>(int64_t(start) + estimate, length);
    if (limit >= length) return length;
    int32_t run = 0;
    const int32_t paragraphStart = story->readRunAt(int32_t(limit) - 1, &run);
    const int64_t paragraphEnd = int64_t(paragraphStart) + std::max(story->paragraphRun(run).length, 0);
    const int64_t reach = std::max(estimate, kLeastPastEstimate);
    if (paragraphEnd >= limit && paragraphEnd - limit <= reach) return int32_t(std::min<int64_t>(paragraphEnd, length));
    for (int64_t p = limit; p < std::min<int64_t>(limit + reach, length); ++p)
        if (CharIsClassP(story->characterAt(int32_t(p) - 1)) != CharIsClassP(story->characterAt(int32_t(p))) &&
            !CharIsClassP(story->characterAt(int32_t(p) - 1)))
            return int32_t(p);
    return int32_t(limit);
}

int32_t boxResultCount(const LineItemList& lines, int32_t position) {
    int32_t count = 0;
    for (const LineRecord& l : lines.lines)
        if (isTextLineKind(l.kind) && lines.textStart() + l.position < std::max(position, lines.textStart() + 1)) ++count;
    return count;
}

namespace {

bool isInsertedHyphenItem(const LineItemList& items, int32_t index) {
    return index >= 0 && index < items.itemCount() && (items.item(index).flags & kItemFlagInsertedHyphen);
}

// The glyph item of each line's start and end, the lines taken in text order: a line's end
// is mostly the next line's start, and the search goes on from the last answer, widening
// its step, before it searches within the steps; what it does not find there is sought
// in the whole list (glyphIndexAt).
class LineItemIndexer {
public:
    explicit LineItemIndexer(const LineItemList& items) : items_(items) {}
    int32_t at(int32_t position) {
        if (position == lastPosition_) return lastIndex_;
        int32_t index = -1;
        const int32_t count = items_.itemCount();
        if (hint_ < count && items_.itemStart(hint_) <= position) {
            int32_t low = hint_, high = hint_ + 1;
            for (int32_t step = 1; high < count && items_.itemStart(high) <= position; step *= 2)
                low = high, high = int32_t(std::min<int64_t>(int64_t(high) + step, count));
            index = items_.findItem(position, low, high - low);
        }
        if (index < 0) index = items_.glyphIndexAt(position, nullptr);
        if (index >= 0) hint_ = index;
        lastPosition_ = position, lastIndex_ = index;
        return index;
    }

private:
    const LineItemList& items_;
    int32_t hint_ = 0;
    int32_t lastPosition_ = INT32_MIN, lastIndex_ = -1;
};

// The glyph items of each text line again from its text: the item of its first character
// (past a hyphen put in for the line before) up to its end, with its own hyphen.
void renumberLineItems(LineItemList& lines) {
    const int32_t count = lines.itemCount();
    LineItemIndexer indexer(lines);
    for (LineRecord& l : lines.lines) {
        if (!isTextLineKind(l.kind)) continue;
        const int32_t start = lines.textStart() + l.position;
        int32_t first = indexer.at(start);
        while (isInsertedHyphenItem(lines, first)) ++first;
        if (first < 0 || first >= count || l.length <= 0) {
            l.firstItem = l.length > 0 ? first : -1;
            l.itemCount = 0;
            continue;
        }
        int32_t end = indexer.at(start + l.length);
        if (end < 0) end = count;
        if (l.endsWithHyphen && isInsertedHyphenItem(lines, end)) ++end;
        l.firstItem = first;
        l.itemCount = std::max(end - first, 0);
    }
}

// The glyph items of the range the job mapped, run by run: the run's attributes, its font
// and its option set. A run is cut at the range's end: the items after it were measured
// and spaced when they were mapped.
template <class Visit>
void forEachRunOfRange(CompositionJob& job, LineItemList& items, Visit visit) {
    const int32_t count = items.itemCount();
    int32_t i = items.glyphIndexAt(std::max(job.mapping.start, items.textStart()), nullptr);
    if (i < 0) return;
    while (i < count) {
        const int32_t at = items.itemStart(i);
        if (at >= job.mapping.end) break;
        CompositionRun run;
        if (!job.runAt(at, &run)) break;
        const int32_t runEnd = std::min(run.end, job.mapping.end);
        int32_t end = i;
        while (end < count && items.itemStart(end) < runEnd) ++end;
        FontStyleRecord record = job.fontStyleRecordOf(run.attributes, 0);
        FontEntryHolder holder(record);
        std::unique_ptr<FontEntryHolder> fallback;
        FontCacheEntry* font = holder.entry();
        if (!font && fontServiceExists()) {
            record.font = fontService().ResolveDefaultObject();
            fallback = std::make_unique<FontEntryHolder>(record);
            font = fallback->entry();
        }
        visit(run, font, i, std::max(end, i + 1));
        i = std::max(end, i + 1);
    }
}

// Option 43 of the option set: the run's letter spacing is added to its glyphs.
constexpr int32_t kOptionAddedSpacing = 43;

// A 1/100 value as a fraction, toward zero; values beyond the fraction's range saturate.
Fixed hundredths(int64_t value) {
    return Fixed(std::clamp<int64_t>(value * 65536 / 100, INT32_MIN, INT32_MAX));
}

// A new box of the chain: the phase takes its columns, and composes its lines from the
// first.
void takeJobBox(JobLineComposition& part, CompositionJob& job) {
    if (part.phaseBox == job.box()) return;
    part.phase.takeBox();
    part.phase.lineIndex = 0;
    part.phaseBox = job.box();
    part.phaseBoxUntouched = true;
}

// The hyphen glyph of each line that ends at an automatic hyphen, put in again where
// mapping the text again took it out (a line kept as it was is not composed again).
void restoreLineHyphens(LineItemList& lines, JobLinePhase& phase) {
    for (const LineRecord& l : lines.lines) {
        if (!isTextLineKind(l.kind) || !l.endsWithHyphen || l.length <= 0) continue;
        const int32_t end = lines.textStart() + l.position + l.length;
        const uint16_t before = phase.characterAt(end - 1), after = phase.characterAt(end);
        if (!CharIsClassP(before) || !CharIsClassP(after)) continue;
        int32_t at = lines.glyphIndexAt(end, nullptr);
        // The box's last line: its hyphen follows the box's own items.
        if (at < 0 && end == mappedEndOf(lines)) at = lines.itemCount();
        if (at < 0 || isInsertedHyphenItem(lines, at)) continue;
        if (!lines.insertItems(at, 1)) continue;
        lines.setItemPosition(at, end);
        lines.itemAt(at)->flags = uint16_t(glyphFlagBit(kGlyphBase) | kItemFlagInsertedHyphen);
        lines.setGlyphId(at, phase.hyphenGlyphAt(end - 1, '-'));
        lines.metricAt(at)->advance = phase.fontMeasuresAt(end - 1).hyphenWidth;
        if (at > 0) lines.metricAt(at - 1)->advance += phase.hyphenKerningAt(end - 1, lines.glyphId(at - 1));
    }
}

// An edit that ends the box where the next box's text now starts (its text start moved
// with the edit when the edit was queued) leaves the boxes after alone: their lines and
// items still hold, as they count from their text starts, and the chain is done.
void settleAfterEdit(CompositionJob& job, JobLineComposition& part) {
    auto* next = asTextBox(job.box() ? job.box()->nextBox : nullptr);
    if (!next || next->lines.lineCount() == 0) return;
    if (next->lines.state != kLineListComposed && next->lines.state != kLineListMoved) return;
    const CompositionEdit& e = part.edit;
    const int64_t start = next->lines.textStart();
    if (int64_t(e.start) + e.inserted >= start || start != job.currentPosition) return;
    // The boxes whose text only moved are current again (each once: a looping chain ends).
    for (TextBoxItem* box = next; box && box->lines.state == kLineListMoved; box = asTextBox(box->nextBox))
        box->lines.state = kLineListComposed;
    if (sameShownCharacters(job.box(), next)) takeCarriedItems(part.carried, next->lines);
    part.carried.clearGlyphs();
    part.editPending = false;
    part.editedBoxes.clear();
    job.continueChain = false;
}

bool showsCharacters(const LineItemList& lines) {
    return std::any_of(lines.lines.begin(), lines.lines.end(),
                       [](const LineRecord& l) { return isTextLineKind(l.kind) && l.length > 0; });
}

void dropReshapeRecords(CompositionJob& job) {
    while (const CompositionResumeRecord* r = job.resumeRecord(job.resumeDepth() - 1)) {
        if (r->resumeCode != kReshapeResumeCode || r->awaitedState != kReshapeAwaitedState) break;
        job.popResumeRecord();
    }
}

}  // namespace

void finishLineList(LineItemList& lines, int32_t firstPosition, int32_t endPosition) {
    (void)firstPosition;
    renumberLineItems(lines);
    lines.state = 1;
    lines.positionWord = endPosition;
}

void finishLineListAtStoryEnd(LineItemList& lines, int32_t endPosition) {
    // Glyph items past the story's end show nothing.
    const int32_t after = lines.glyphIndexAt(endPosition, nullptr);
    if (after >= 0) lines.deleteItems(after, lines.itemCount() - after);
    lines.compactItems();
    finishLineList(lines, lines.textStart(), endPosition);
}

void SpacingPhase::run(CompositionJob& job) {
    LineItemList* items = job.lineList();
    if (!items || items->itemCount() == 0 || job.mapping.end <= job.mapping.start) return;
    CompositionRun first;
    if (!job.runAt(std::max(job.mapping.start, items->textStart()), &first)) return;
    {
        FontEntryHolder holder(job.fontStyleRecordOf(first.attributes, 0));
        if (!job.optionSetOf(first.attributes, holder.entry()).hasProperty(kOptionAddedSpacing)) return;
    }
    Fixed pending = 0;
    forEachRunOfRange(job, *items, [&](const CompositionRun& run, FontCacheEntry* font, int32_t from, int32_t end) {
        const int64_t a = run.attributes.values16[0], b = run.attributes.values16[1];
        const Fixed c = font ? font->record().tracking : 0;
        const bool carries = items->itemFlag(from, kGlyphMark) && pending != 0;
        if (a + b == 0 && c == 0 && !carries) {
            pending = 0;
            return;
        }
        const Fixed w = font ? font->characterWidth(0x2002) : 0;
        const Fixed x = FixedMultiply(w, hundredths(a));
        const Fixed y = FixedMultiply(w, Fixed(std::clamp<int64_t>(int64_t(hundredths(a + b)) + c, INT32_MIN, INT32_MAX)));
        for (int32_t i = from; i < end; ++i) {
            GlyphMetric* m = items->metricAt(i);
            if (items->itemFlag(i, kGlyphSpace) || items->itemFlag(i, kGlyphBase)) {
                m->advance = saturateToFixed(int64_t(m->advance) + y);
                pending = y;
            } else if (items->itemFlag(i, kGlyphMark)) {
                m->advance = saturateToFixed(int64_t(m->advance) + x - pending);
                pending = 0;
            }
        }
    });
}

void LineCompositionPhase::run(CompositionJob& job) {
    JobLineComposition& part = jobLineComposition(job);
    JobLinePhase& phase = part.phase;
    LineItemList* lines = job.lineList();
    if (!lines) return;
    takeJobBox(part, job);
    const int32_t pending = job.resumeDepth();
    phase.setStatus(lineKindStoryEnd);
    const int32_t mapped = mappedEndOf(*lines);
    phase.mappedEnd = mapped < job.storyLength() ? mapped : -1;
    part.phaseBoxUntouched = false;
    const int32_t end = composeTextBoxLines(phase, *lines, phase.composer);
    job.currentPosition = end;
    job.setResult(end);
    // Text handed back to be shaped again runs the mapping once more, and so does text
    // the items do not reach yet; when the job ends here the glyphs stay as they are.
    job.goOn = job.resumeDepth() > pending || phase.textPending;
    if (job.goOn && end >= job.storyLength()) dropReshapeRecords(job);
    // At the text's end the boxes after this one are emptied (state 22), not composed.
    // A full last box whose text the driver let go on gets a page with a box to go on in.
    if (phase.status() == lineKindBoxEnd && !phase.hasNextBox() && !job.goOn && end < job.storyLength() &&
        lines->lineCount() > 0)
        insertPagesForOverflow(job.box(), &job.overflowUndo);
    job.continueChain = phase.hasNextBox() && end < job.storyLength();
    if (phase.status() == lineKindBoxEnd && !phase.hasNextBox() && (job.goOn || !job.goesOnPastBox()) &&
        lines->lineCount() > 0)
        lines->lineAt(lines->lineCount() - 1)->kind = lineKindOverflow;
}

void BoxResultPhase::run(CompositionJob& job) {
    JobLineComposition& part = jobLineComposition(job);
    LineItemList* lines = job.lineList();
    if (!job.box() || !lines) return;
    int32_t position = job.currentPosition;
    const ChainKeepResult kept =
        keepFollowingLines(job.box(), &position, job.compositionVersion, part.phase.lineState.gridIncrement);
    job.currentPosition = position;
    part.handedIndent = kept.indent;
    part.phase.reportedIndent = kept.indent;
    job.setResult(boxResultCount(*lines, position));
}

void BoxFlagPhase::run(CompositionJob& job) {
    JobBoxState& box = jobLineComposition(job).boxState;
    box.flag = box.positions[0] == box.positions[1] || box.conditions[0] || box.conditions[1];
    // The job's step at each box it takes: the box's list bookkeeping follows the box
    // before it.
    if (TextBoxItem* current = job.box()) lineListStateChanged(current);
    box.values[0] = box.values[1] = -1;
}

void LineListFinishPhase::run(CompositionJob& job) {
    JobLineComposition& part = jobLineComposition(job);
    LineItemList* lines = job.lineList();
    if (!lines) return;
    JobBoxState& box = part.boxState;
    box.positions[0] = lines->textStart();
    box.positions[1] = job.currentPosition;
    const LineRecord* current = lines->line(lines->lineCount() - 1);
    if (box.hasPendingLine && current && sameLineLayout(box.pendingLine, *current)) box.hasPendingLine = false;
    // The edit is done with once the last box of the run is.
    if (!(job.hasFurtherBox() && job.continueChain)) {
        part.editPending = false;
        part.editedBoxes.clear();
    }
    restoreLineHyphens(*lines, part.phase);
    job.box()->storyEmpty = showsCharacters(*lines) ? 0 : 1;
    if (part.phase.status() == lineKindStoryEnd) {
        finishLineListAtStoryEnd(*lines, job.storyLength());
        emptyFollowingBoxes(job, job.box(), job.storyLength());
        return;
    }
    // The box keeps the items of its own lines; those past them go to the next box.
    int32_t cut = lines->glyphIndexAt(job.currentPosition, nullptr);
    while (isInsertedHyphenItem(*lines, cut)) ++cut;
    if (cut >= 0 && cut < lines->itemCount()) {
        part.carried.clearGlyphs();
        if (job.hasFurtherBox() && job.continueChain) {
            part.carried.settingWord = job.currentPosition;
            part.carried.takeItems(*lines, cut, lines->itemCount() - cut, 0);
        } else {
            lines->deleteItems(cut, lines->itemCount() - cut);
        }
    }
    lines->compactItems();
    finishLineList(*lines, lines->textStart(), job.currentPosition);
    if (part.editPending && job.continueChain) settleAfterEdit(job, part);
}

void RecomposeRangePhase::run(CompositionJob& job) {
    mapRange(job);
    if (!job.lineList() || !job.story() || job.insideNestedState()) return;
    const GlyphMappingRange& range = job.mapping;
    const std::array<int32_t, 4> area{range.start, range.paragraphStart, range.firstItem, range.lastItem};
    if (job.resumeDepth() > 0) {
        // Ranges handed back to be shaped again keep their own areas.
        const CompositionResumeRecord* top = job.resumeRecord(job.resumeDepth() - 1);
        if (top->resumeCode == kRangeResumeCode && top->awaitedState == kJobStateDone) job.setTopResumeArea(area);
        return;
    }
    auto record = std::make_unique<CompositionResumeRecord>();
    record->resumeCode = kRangeResumeCode;
    record->awaitedState = kJobStateDone;
    record->area = area;
    record->owned = std::make_unique<CharacterPropertySet>();
    job.pushResumeRecord(std::move(record));
}

void RecomposeRangePhase::mapRange(CompositionJob& job) {
    JobLineComposition& part = jobLineComposition(job);
    LineItemList* lines = job.lineList();
    Story* story = job.story();
    if (!lines || !story) return;
    takeJobBox(part, job);
    const int32_t length = story->characterCount();
    const int32_t base = lines->textStart();
    const int32_t count = lines->itemCount();
    const int64_t covered =
        count > 0 ? int64_t(base) + lines->item(count - 1).position + lines->item(count - 1).charCount : base;
    GlyphMappingRange range;
    auto paragraphStart = [&](int32_t p) {
        int32_t run = 0;
        return story->readRunAt(std::clamp(p, 0, length), &run);
    };

    // An edit comes first: ranges handed back before it no longer hold.
    const bool edited = std::find(part.editedBoxes.begin(), part.editedBoxes.end(), job.box()) != part.editedBoxes.end();
    if (part.editPending && !edited) dropReshapeRecords(job);
    if (job.resumeDepth() > 0 && count > 0) {
        // Ranges handed back to be shaped again: their characters in place of their items.
        int32_t from = INT32_MAX, to = INT32_MIN;
        while (const CompositionResumeRecord* r = job.resumeRecord(job.resumeDepth() - 1)) {
            if (r->resumeCode != kReshapeResumeCode || r->awaitedState != kReshapeAwaitedState) break;
            from = std::min(from, r->area[0]);
            to = std::max(to, r->area[1]);
            job.popResumeRecord();
        }
        // Ranges of a box before this one are done with.
        if (std::max(from, base) < std::min<int64_t>(to, covered)) {
            range.start = std::max(from, base);
            range.end = std::min<int64_t>(to, covered);
            range.firstItem = lines->glyphIndexAt(range.start, nullptr);
            int32_t last = range.firstItem;
            while (last + 1 < count && lines->itemStart(last + 1) < range.end) ++last;
            range.lastItem = last;
            range.paragraphStart = paragraphStart(range.start);
            noteTextChange(part.phase, *lines, range.start, 0);
            job.mapping = range;
            return;
        }
    }

    // The next box holds the text after this box's items when its own items start there.
    auto* nextBox = asTextBox(job.box()->nextBox);
    LineItemList* nextLines = nextBox && sameShownCharacters(job.box(), nextBox) ? &nextBox->lines : nullptr;
    const bool nextHolds = nextLines && nextLines->itemCount() > 0 && nextLines->lineCount() > 0 &&
                           nextLines->textStart() == covered && nextLines->itemStart(0) == covered;
    const CompositionEdit& edit = part.edit;
    // An edit in the first line of the next box may bring its words back to this box's
    // last line: that line's items come here and the edit is mapped with this box.
    if (part.editPending && !edited && count > 0 && nextHolds && !part.movedWhenQueued(*nextLines) &&
        edit.start >= covered) {
        // Its lines moved with the edit when the edit was queued, its items did not: the
        // first line's end as its items have it (they are the list's first items).
        const LineRecord* first = nextLines->line(0);
        int64_t end = -1;
        if (first && isTextLineKind(first->kind) && first->firstItem == 0 && first->itemCount > 0) {
            int32_t last = std::min(first->itemCount, nextLines->itemCount()) - 1;
            while (last > 0 && isInsertedHyphenItem(*nextLines, last)) --last;
            end = int64_t(nextLines->itemStart(last)) + nextLines->item(last).charCount;
            // A deletion from that line which reaches past its end: the items of the lines
            // up to the one that held the deletion's end come too, so that the deletion is
            // mapped whole and the line left may come back to this box.
            const int64_t oldEnd = int64_t(edit.start) + edit.removed;
            for (int32_t i = 1; i < nextLines->lineCount() && edit.start <= end && end < oldEnd; ++i) {
                const LineRecord* l = nextLines->line(i);
                if (!isTextLineKind(l->kind) || l->firstItem < 0 || l->itemCount <= 0) continue;
                const int32_t lineLast = std::min(l->firstItem + l->itemCount, nextLines->itemCount()) - 1;
                if (lineLast < 0) break;
                end = int64_t(nextLines->itemStart(lineLast)) + nextLines->item(lineLast).charCount;
            }
        }
        int32_t n = 0;
        while (n < nextLines->itemCount() && nextLines->itemStart(n) < end) ++n;
        // A deletion that reaches past every item the next box has (into text it did not
        // show, or a box after it) is mapped here from those items.
        const bool all = n == nextLines->itemCount();
        if (n > 0 && edit.start <= end && (int64_t(edit.start) + edit.removed <= end || all)) {
            lines->takeItems(*nextLines, 0, n, count);
            return mapRange(job);
        }
    }

    if (part.editPending && !edited && count > 0 && edit.start >= base &&
        (edit.start < covered || (edit.start == covered && !nextHolds))) {
        part.editedBoxes.push_back(job.box());
        const CompositionEdit& e = part.edit;
        const int32_t delta = e.inserted - e.removed;
        // From the edit, never before its paragraph nor after what is mapped; a cluster
        // before it is mapped again too, as it may join what was typed.
        range.paragraphStart = paragraphStart(e.start);
        range.start = int32_t(std::clamp<int64_t>(std::max(e.start - 1, range.paragraphStart), base, covered));
        range.firstItem = range.start < covered ? lines->glyphIndexAt(range.start, nullptr) : -1;
        // The last item: the first line end at or after the edited text, else the last.
        const int32_t oldEnd = e.start + e.removed;
        int32_t last = count - 1;
        for (int32_t i = std::max(range.firstItem, 0); i < count; ++i)
            if (lines->itemStart(i) >= oldEnd && lines->itemFlag(i, kGlyphLineEnd)) {
                last = i;
                break;
            }
        if (range.firstItem < 0) {
            range.lastItem = -1;
            range.end = length;
        } else {
            range.lastItem = last;
            range.end = std::min(lines->itemStart(last) + lines->item(last).charCount + delta, length);
            // The items after the range take the edit's shift.
            lines->shiftPositionsAfter(last, delta);
        }
        // A box the job has not composed yet keeps its lines before the one holding the
        // edit: they were composed with the text before the edit, which did not change.
        if (part.phaseBoxUntouched && (lines->state == kLineListComposed || lines->state == kLineListFirstOfChain))
            part.phase.lineIndex = lines->lineCount();
        noteTextChange(part.phase, *lines, e.start, delta);
        job.mapping = range;
        return;
    }

    // A first composition maps from the list's start, and a box whose lines go on past
    // its items maps what follows them; a box that has items (its own, or those carried
    // from the box before) maps nothing until its lines go on past them.
    range.start = count > 0 ? int32_t(covered) : base;
    const bool wanted = count == 0 || part.phase.textPending;
    range.end = wanted ? mappingEndAfter(job, range.start) : range.start;
    // Text the next box shows already comes with its items: they are taken, not mapped again
    // (what this box does not keep goes back when the job moves on).
    // Items an edit pending before them has not moved yet show other positions.
    const bool current = !part.editPending || (nextLines && part.movedWhenQueued(*nextLines)) ||
                         edit.start >= (nextLines ? mappedEndOf(*nextLines) : 0) ||
                         (edit.inserted == edit.removed && int64_t(edit.start) + edit.removed <= range.start);
    if (range.end > range.start && nextLines && current && nextLines->itemCount() > 0 &&
        nextLines->itemStart(0) == range.start && nextLines->textStart() >= range.start) {
        LineItemList& from = *nextLines;
        int32_t n = 0;
        while (n < from.itemCount() && from.itemStart(n) < range.end) ++n;
        lines->takeItems(from, 0, n, lines->itemCount());
        range.start = range.end = mappedEndOf(*lines);
    }
    range.paragraphStart = paragraphStart(range.start);
    range.firstItem = range.lastItem = -1;
    job.mapping = range;
}

void registerLinePhases() {
    registerCompositionPhase<SpacingPhase>(kJobStateSpacing);
    registerCompositionPhase<BoxResultPhase>(kJobStateBoxResult);
    registerCompositionPhase<LineCompositionPhase>(kJobStateLineComposition);
    registerCompositionPhase<BoxFlagPhase>(kJobStateBoxFlag);
    registerCompositionPhase<LineListFinishPhase>(kJobStateLineListFinish);
    registerCompositionPhase<RecomposeRangePhase>(kJobStateRecomposeRange);
}
