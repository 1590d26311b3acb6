#include "text/composition/line_composer.h"

#include <algorithm>
#include <memory>

#include "fonts/font_cache_entry.h"
#include "text/composition/character_widths.h"
#include "text/composition/composition_text_state.h"
#include "text/composition/line_breaking.h"
#include "text/composition/line_finishing.h"
#include "text/composition/line_hyphenation.h"
#include "text/composition/line_phase.h"
#include "text/composition/line_placement.h"
#include "text/composition/line_slot_finder.h"
#include "text/composition/line_state.h"
#include "text/composition/scratch_lines.h"
#include "text/line_item_list.h"
#include "toolbox/char_classes.h"
#include "toolbox/fixed_math.h"

namespace {

// Bits of the box's text property record (word 3 and the flag byte).
constexpr uint32_t kPropertyBoxBreakGoesOn = 1u << 28;
constexpr uint32_t kPropertyDiscretionaryNoHyphen = 1u << 27;
constexpr uint16_t kPropertyIndentHereOff = 0x1;
// The LineState flag word: bit 14 is set at each attempt, bit 15 carries the saved
// extents of a restarted line.
constexpr uint32_t kLineStateAttempt = 1u << 14;
constexpr uint32_t kLineStateSavedExtents = 1u << 15;
// A line moved down by the runaround is placed again; after this many placements a line
// the slot search still moves ends the column, and a line measured taller stands.
constexpr int32_t kMaximumPlacements = 8;
constexpr uint32_t kEnSpace = 0x2002, kPilcrow = 0x00B6;

// Measures the phase does not give come from the line's items: a word space's advance
// serves as the space, the en space and the hyphen; the pilcrow takes the least width.
LineFontMeasures measuresFromItems(const LineItemList& items, int32_t from) {
    LineFontMeasures m;
    for (int32_t i = std::max(from, 0); i < items.itemCount(); ++i) {
        if (lineItemClass(items.item(i).flags) != kItemWordSpace) continue;
        m.spaceWidth = const_cast<LineItemList&>(items).metricAt(i)->advance;
        break;
    }
    m.enSpaceWidth = m.hyphenWidth = m.spaceWidth;
    return m;
}

// The amounts of extra width per word space and per character at minimum and at optimum
// spacing. Lines that are not justified are measured at the spacing they are drawn with.
LineSpacingAmounts spacingAmounts(const SpacingValues& hj, const LineFontMeasures& font, bool justifying) {
    LineSpacingAmounts a;
    a.wordOptimum = FixedMultiply(font.spaceWidth, hj.wordOpt);
    a.characterOptimum = FixedMultiply(font.enSpaceWidth, hj.charOpt);
    a.wordMinimum = justifying ? FixedMultiply(font.spaceWidth, hj.wordMin) : a.wordOptimum;
    a.characterMinimum = justifying ? FixedMultiply(font.enSpaceWidth, hj.charMin) : a.characterOptimum;
    return a;
}

// The measures of the font selected at the position, when the phase can select one.
bool measuresFromFont(LinePhase& phase, const SpacingValues& hj, int32_t position, LineFontMeasures* out) {
    auto* status = dynamic_cast<CompositionFontStatus*>(&phase);
    FontCacheEntry* entry = status ? selectFontAt(*status, WordSpacingPair{hj.wordMin, hj.wordOpt}, position) : nullptr;
    if (!entry) return false;
    out->spaceWidth = entry->characterWidth(' ');
    out->enSpaceWidth = entry->characterWidth(kEnSpace);
    out->pilcrowWidth = entry->characterWidth(kPilcrow);
    out->hyphenWidth = entry->characterWidth('-');
    return true;
}

class PhaseHyphenGlyphs : public HyphenGlyphSource {
public:
    PhaseHyphenGlyphs(const LineComposerSources* sources, int32_t position) : sources_(sources), position_(position) {}
    uint16_t glyphOf(uint32_t character) const override {
        return sources_ ? sources_->hyphenGlyphAt(position_, character) : uint16_t(0);
    }

private:
    const LineComposerSources* sources_;
    int32_t position_;
};

bool isInsertedHyphen(const LineItemList& items, int32_t index) {
    return index >= 0 && index < items.itemCount() && (items.item(index).flags & kItemFlagInsertedHyphen);
}

// The items of a line from its first: a hyphen put in for the line before is not its own.
int32_t lineFirstItem(const LineItemList& items, int32_t start) {
    int32_t first = items.glyphIndexAt(start, nullptr);
    while (isInsertedHyphen(items, first)) ++first;
    return first < items.itemCount() ? first : -1;
}

// A line that ends at an automatic hyphenation point shows a hyphen glyph there. The
// glyph is put in once: a line composed again finds it. Hyphens that lines no longer end
// with are taken out of the line's items. Answers the line's item end and whether the
// hyphen is new, in *inserted.
int32_t settleHyphenItems(LineItemList& items, int32_t firstItem, int32_t endItem, int32_t hyphenAt,
                          uint16_t lastCharacter, const LineComposerSources* sources, Fixed hyphenWidth,
                          bool* inserted) {
    *inserted = false;
    int32_t keep = -1;
    // The line's items and a hyphen that stands at its end.
    for (int32_t i = std::max(firstItem, 0); i <= endItem && i < items.itemCount();) {
        if (!isInsertedHyphen(items, i)) {
            if (i == endItem) break;
            ++i;
            continue;
        }
        if (hyphenAt >= 0 && items.itemStart(i) == hyphenAt && keep < 0) {
            keep = i++;
            continue;
        }
        // The glyph before a hyphen that goes gives its kerning with it back.
        if (i > 0 && sources)
            items.metricAt(i - 1)->advance -= sources->runSource().hyphenKerningAt(items.itemStart(i) - 1, items.glyphId(i - 1));
        items.deleteItems(i, 1);
        if (i < endItem) --endItem;
    }
    if (hyphenAt < 0) return endItem;
    if (keep >= 0) return std::max(endItem, keep + 1);
    const int32_t before = endItem - 1;
    if (before < 0) return endItem;
    HyphenKindRecord kind;
    kind.testedCharacter = int16_t(lastCharacter);
    const int32_t hyphen = insertHyphenGlyph(PhaseHyphenGlyphs(sources, hyphenAt - 1), items, before, kind);
    if (hyphen < 0) return endItem;
    items.setItemPosition(hyphen, hyphenAt);
    items.itemAt(hyphen)->flags |= kItemFlagInsertedHyphen;
    items.metricAt(hyphen)->advance = hyphenWidth;
    // The glyph before the hyphen kerns with it.
    if (hyphen > 0 && sources)
        items.metricAt(hyphen - 1)->advance += sources->runSource().hyphenKerningAt(hyphenAt - 1, items.glyphId(hyphen - 1));
    *inserted = true;
    return hyphen + 1;
}

// A line asks the slot finder for no more than the program's least line width, so that it
// is set beside an item wherever that much of its band is free (asking for the whole
// column's width would send every line below any item that covers part of it).
constexpr Fixed kRequiredSlotWidth = 0;

struct VerticalPlace {
    LineProgress progress;
    Fixed top = 0;
    Fixed height = 0;
    LineStatus status = kLinePlaced;
};

// The leading, space above and bottom test of a line of `count` characters, its top at
// `top`.
VerticalPlace placeLine(const LineState& ls, LinePhase& phase, const LineParagraphFormat& fmt,
                        const LineBoxFacts& facts, int32_t start, int32_t count, Fixed top) {
    VerticalPlace v;
    v.top = top;
    v.progress = LineProgress::atLineStart();
    const Fixed height = phase.lineHeightAt(start, count);
    v.height = height;
    const Fixed ascent = phase.lastAscentOffset > 0 && phase.lastAscentOffset <= height ? phase.lastAscentOffset : height;
    LeadingInput leading;
    // Leading and the previous line's depth come from stored formats and may lie anywhere
    // in the 16.16 range: they are held within the composable extent.
    leading.leading = heldComposable(fmt.leading);
    leading.incremental = (fmt.flags & kParagraphIncrementalLeading) != 0;
    leading.ruleA = leadingSetsDepth(facts.propertyWord3, 0);
    leading.afterPreviousLine = !ls.firstLineOfColumn;
    leading.previousDescent = heldComposable(int64_t{ls.lineBottom} - ls.baseline);
    applyLeading(v.progress, ascent, height - ascent, leading);
    v.progress.maxDescent = v.progress.descent + v.progress.extraDescent;

    SpaceAboveInput above;
    above.lineTop = top;
    above.columnTopInset = ls.topInset;
    above.firstLineOfColumn = ls.firstLineOfColumn;
    above.columnTop = ls.linePosition;
    above.gridLock = (fmt.flags & kParagraphLockToGrid) != 0;
    above.gridIncrement = ls.gridIncrement;
    above.boxShapeCode = facts.shapeCode;
    Fixed nextGridLine = ls.topInset;
    placeSpaceAbove(v.progress, above, &nextGridLine);
    v.status = lineBottomStatus(v.progress, top, ls.columnBottom, ls.textAreaBottom, false);
    return v;
}

}  // namespace

int32_t composeLines(ItemObject* box, int32_t startPosition, LineState& ls, ScratchLines& scratchLines,
                     LineSlotFinder& slotFinder, LineItemList& lineItems, LinePhase& phase) {
    (void)box;
    // A. A line to compose again starts where the phase says.
    int32_t start = startPosition;
    if (phase.restartPosition >= 0) {
        if (scratchLines.main.savedExtents) ls.flags |= kLineStateSavedExtents;
        start = phase.restartPosition;
        phase.restartPosition = -1;
    }
    const int16_t version = phase.compositionVersion();
    const PhaseCharacterWindow text(phase);
    const auto* sources = dynamic_cast<const LineComposerSources*>(&phase);
    const PlainRunSource plainRuns;
    const LineRunSource& runs = sources ? sources->runSource() : plainRuns;

    LineScratchItem& main = scratchLines.main;
    const int32_t storyLength = phase.storyLength();
    LineParagraphFormat fmt;
    if (start >= storyLength || !phase.paragraphFormatAt(start, &fmt)) {
        main.reset();
        main.startOffset = start - ls.boxFirstPosition;
        phase.resultPosition = start;
        phase.position = start;
        phase.endOfText = true;
        return start;
    }
    const LineBoxFacts facts = phase.boxFacts();
    const bool justifying = fmt.justifies();
    const SpacingValues& hj = fmt.spacing();

    Fixed top = ls.linePosition;
    int32_t measured = 1;  // the characters the line's height was measured over
    for (int32_t placement = 0;; ++placement) {
        // B. A line attempt.
        ls.flags |= kLineStateAttempt;
        const bool savedExtents = (ls.flags & kLineStateSavedExtents) != 0;
        main.reset();
        main.savedExtents = savedExtents;
        main.startOffset = start - ls.boxFirstPosition;
        main.firstItem = lineFirstItem(lineItems, start);

        VerticalPlace v = placeLine(ls, phase, fmt, facts, start, measured, top);
        if (v.status != kLinePlaced) {
            main.status = v.status;
            phase.setStatus(v.status);
            return start;
        }

        // The line's span: the column less the indents, or the runaround's slot.
        LineIndents indents;
        indents.left = fmt.leftIndent;
        indents.right = fmt.rightIndent;
        indents.firstLine = ls.firstLineIndent;
        indents.indentValue = ls.indentLines != 0 ? ls.indentValue : 0;
        // Indents come from stored formats and may lie anywhere in the 16.16 range.
        Fixed lineStart =
            heldComposable(std::max(int64_t{ls.firstLineIndent} + fmt.leftIndent, int64_t{indents.indentValue}));
        Fixed lineEnd = heldComposable(int64_t{ls.columnRight} - fmt.rightIndent - ls.columnLeft);
        const Fixed lineTop =
            saturateToFixed(int64_t{v.top} + v.progress.extraAbove + v.progress.baselineOffset);
        const Fixed lineBottom = saturateToFixed(int64_t{lineTop} + v.progress.ascent + v.progress.maxDescent);
        if (facts.searchesSlots() &&
            needsSlotSearch(0, kRequiredSlotWidth, ls.columnRight - ls.columnLeft, lineTop, lineBottom,
                            ls.runaroundBounds[0], ls.runaroundBounds[2])) {
            const PlacementRules rules = placementRules(version, false, indents.indentValue != 0);
            bool isIndentValue = false;
            const Fixed slotIndent = slotLeftIndent(indents, &isIndentValue);
            const SlotBand band = lineSlotBand(v.progress, v.top, kRequiredSlotWidth, false);
            Fixed heightTop = band.height, x = band.minimumWidth;
            const Fixed width = slotFinder.findSlot(band.top, &heightTop, &x, rules.slotTakesIndents ? slotIndent : 0,
                                                    rules.slotTakesIndents ? fmt.rightIndent : 0,
                                                    ls.firstLineIndent < 0);
            if (width <= 0) {
                main.status = lineKindColumnEnd;
                phase.setStatus(lineKindColumnEnd);
                return start;
            }
            if (heightTop > band.top) {
                // The slot lies lower: the line is placed again there. A line still not
                // placed after the last placement goes to the next column rather than
                // stand where the box does not show it.
                if (placement + 1 >= kMaximumPlacements) {
                    main.status = lineKindColumnEnd;
                    phase.setStatus(lineKindColumnEnd);
                    return start;
                }
                top = saturateToFixed(int64_t{top} + heightTop - band.top);
                continue;
            }
            const LineSpan span = lineSpanFromSlot(x, width, ls.columnLeft, indents, rules);
            lineStart = span.start;
            lineEnd = span.end;
        }

        // C to F. The items of the line.
        LineFontMeasures font;
        if (sources)
            font = sources->fontMeasuresAt(start);
        else if (!measuresFromFont(phase, hj, start, &font))
            font = measuresFromItems(lineItems, main.firstItem);
        LineBreakSettings s;
        s.compositionVersion = version;
        s.alignment = fmt.alignment;
        s.lineStart = lineStart;
        s.lineEnd = lineEnd;
        s.columnLeft = ls.columnLeft;
        // Tab stops count from the column's left edge.
        ls.tabOrigin = ls.columnLeft;
        s.tabOrigin = ls.tabOrigin;
        s.spacing = hj;
        s.flushZone = fmt.flushZone;
        s.hyphenation.automatic = fmt.autoHyphenation;
        s.hyphenation.minimumBefore = fmt.minimumBefore;
        s.hyphenation.minimumAfter = fmt.minimumAfter;
        s.hyphenation.smallestWord = fmt.smallestWord;
        s.hyphenation.zone = fmt.hyphenationZone;
        s.hyphenation.inRowLimit = fmt.hyphensInRow;
        s.hyphensInRowCounter = ls.hyphensInRow;
        s.hyphenLimitPosition = ls.hyphenLimitPosition;
        s.amounts = spacingAmounts(hj, font, justifying);
        s.spaceWidth = font.spaceWidth;
        s.enSpaceWidth = font.enSpaceWidth;
        s.pilcrowWidth = font.pilcrowWidth;
        s.hyphenWidth = font.hyphenWidth;
        if (sources) s.emDashHyphenates = sources->emDashHyphenates();
        s.box.boxBreakGoesOn = (facts.propertyWord3 & kPropertyBoxBreakGoesOn) != 0;
        s.box.discretionaryNoHyphen = (facts.propertyWord3 & kPropertyDiscretionaryNoHyphen) != 0;
        s.box.indentHereOff = (facts.propertyFlags & kPropertyIndentHereOff) != 0;
        if (sources) s.tabs = sources->tabSettingsAt(start);
        s.tabs.compositionVersion = version;
        s.tabs.leftIndent = fmt.leftIndent;
        s.tabs.firstIndent = fmt.firstLineIndent;
        s.tabs.rightIndent = fmt.rightIndent;
        s.tabs.columnWidth = ls.columnRight - ls.columnLeft;
        if (start == fmt.start && fmt.dropCapLines > 0) s.dropCap = {fmt.dropCapCharacters, fmt.dropCapLines};
        s.start = v.progress;
        s.start.indentLines = ls.indentLines;
        const LineBreakResult r = breakLine(s, text, lineItems, start, runs);
        const int32_t next = r.end.position;
        // A line whose characters stand taller than its first one is placed again.
        if (next - start > measured && placement + 1 < kMaximumPlacements &&
            phase.lineHeightAt(start, next - start) > v.height) {
            measured = next - start;
            continue;
        }

        // Text around the line's end may have to be shaped again first: the range goes to
        // the phase and the same line is composed again.
        int32_t endItem = r.nextItem >= 0 ? r.nextItem : lineItems.itemCount();

        // E.1: the hyphen of an automatic hyphenation point, for phases that shape their
        // glyphs (a phase of fixed advances has none to put in). A new one asks for the word
        // before it to be shaped again without the features that join across the break,
        // and the line is composed again.
        bool newHyphen = false;
        if (sources && !phase.measuringOnly)
            endItem = settleHyphenItems(lineItems, main.firstItem, endItem, r.automaticHyphen ? next : -1,
                                    text.characterAt(next - 1), sources, r.end.state.hyphenWidth, &newHyphen);
        if (newHyphen) {
            ls.hyphenPosition = next;
            ls.wordContinues = 1;
            ls.firstHalfEnd = next - 1;
            ls.wordContinuePosition = next;
            int32_t wordStart = next;
            while (wordStart > start && CharIsClassP(text.characterAt(wordStart - 1))) --wordStart;
            const int32_t firstOfWord = std::max(lineItems.glyphIndexAt(wordStart, nullptr), 0);
            requestMaskedReshape(phase, lineItems, firstOfWord, endItem - 1);
            phase.position = start;
            return start;
        }
        LineEndFacts endFacts;
        endFacts.lineStart = start;
        endFacts.endPosition = next;
        endFacts.currentPosition = r.stopPosition;
        endFacts.limitPosition = phase.limitPosition;
        endFacts.holdsText = next > start;
        endFacts.insideWord = next > start && next < storyLength && CharIsClassP(text.characterAt(next - 1)) &&
                              CharIsClassP(text.characterAt(next));
        endFacts.endsWithHyphen = r.endsWithHyphen;
        endFacts.afterTrailingSpace = r.end.state.trailingSpace > 0;
        endFacts.atStoryEnd = r.outcome == LineBreakOutcome::TextExhausted;
        LineReshapeState reshape{false, ls.continuePosition};
        if (lineNeedsReshape(endFacts, reshape)) {
            ls.continuePosition = reshape.continuePosition;
            auto record = std::make_unique<CompositionResumeRecord>();
            record->resumeCode = kReshapeResumeCode;
            record->awaitedState = kReshapeAwaitedState;
            record->area = {start, next, main.firstItem, endItem};
            phase.handOverRange(std::move(record));
            phase.position = start;
            return start;
        }

        // The line's end: its geometry, rules and indent.
        LineFinishingInput in;
        in.progress = r.end.state;
        in.alignment = fmt.alignment;
        in.justified = r.justified;
        in.atStoryEnd = r.outcome == LineBreakOutcome::TextExhausted;
        in.afterSoftBreak = r.softBreak;
        in.afterForcedBreak = r.forcedBreak && !r.softBreak;
        in.hasTabs = r.tabBeforeEnd;
        in.endsAfterTab = r.endsAfterTab;
        in.tabCount = r.tabCount;
        in.tabCountAtIndent = r.tabCountAtIndent;
        in.columnLeft = ls.columnLeft;
        in.columnRight = ls.columnRight;
        in.firstLineIndent = ls.firstLineIndent;
        in.forcedBreakSpaceWidth = font.spaceWidth;
        in.hj = hj;
        in.hjFlags = fmt.hjFlags;
        in.compositionVersion = version;

        main.top = saturateToFixed(int64_t{v.top} + v.progress.extraAbove);
        main.baseline = saturateToFixed(int64_t{lineTop} + v.progress.ascent);
        main.bottom = saturateToFixed(int64_t{main.baseline} + v.progress.maxDescent);
        main.descent = v.progress.maxDescent;
        main.extents[0] = v.progress.ascent;
        main.extents[1] = v.progress.maxTop;
        main.extents[2] = v.progress.maxBottom;
        const bool firstOfParagraph = start == fmt.start;
        const bool lastOfParagraph = r.paragraphEnd || next >= fmt.end || next >= storyLength;
        scratchLines.ruleAbove = fmt.ruleAbove;
        scratchLines.ruleAbove.active = firstOfParagraph && (fmt.flags & kParagraphRuleAbove);
        scratchLines.ruleBelow = fmt.ruleBelow;
        scratchLines.ruleBelow.active = lastOfParagraph && (fmt.flags & kParagraphRuleBelow);
        finishLineGeometry(in, main, ls, &scratchLines.ruleAbove, &scratchLines.ruleBelow);
        if (r.dropCapEnded) ls.indentValue = r.dropCapRight;
        main.dropCapLines = fmt.dropCapLines;
        main.dropCapChars = 0;
        main.dropCapValue = 0;
        if (firstOfParagraph && fmt.dropCapLines > 0) {
            main.dropCapChars = fmt.dropCapCharacters;
            if (r.dropCapEnded)
                main.dropCapValue = int16_t(std::clamp<int64_t>(int64_t(r.dropCapRight) >> kIndentValueShift, 0, INT16_MAX));
        }

        main.itemCount = main.firstItem >= 0 ? std::max(endItem - main.firstItem, 0) : 0;
        main.status = kLinePlaced;
        main.endsWithForcedBreak = r.forcedBreak;
        main.endsWithHyphen = r.endsWithHyphen;
        main.justified = r.justified;
        main.endsParagraph = lastOfParagraph;
        main.lastLine = next >= storyLength;
        main.gridLocked = (fmt.flags & kParagraphLockToGrid) && ls.gridIncrement > 0;

        // The LineState goes on below the line.
        ls.baseline = main.baseline;
        ls.lineBottom = ls.lineBottomCopy = main.bottom;
        ls.linePosition = main.bottom;
        ls.lastBreakCharacter = r.forcedBreak || r.paragraphEnd ? r.breakCharacter : 0;
        ls.hardBreakMet = ls.lastBreakCharacter != 0 && isHardBreak(ls.lastBreakCharacter);
        ls.flags &= ~kLineStateSavedExtents;

        // Exhausted text (the story's end, or no items left) tells the driver through
        // the end-of-text flag, the phase's position back at the line's start.
        const bool exhausted = r.outcome == LineBreakOutcome::TextExhausted;
        phase.resultPosition = next;
        phase.position = exhausted ? start : next;
        phase.endOfText = exhausted;
        return next;
    }
}
