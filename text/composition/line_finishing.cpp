/*
 * Turns the running values of a line's end checkpoint into positions: pen, free space, left and
 * right edges, rule bounds and the indent value for the next line. finishLineGeometry settles
 * justification first, because the pen depends on it, then the free space, the alignment shift,
 * the rules and last the right edge. The caller must have set the main item's top and bottom
 * already, since the rules are measured from them. lineNeedsReshape is a separate test whose state
 * must outlive the call, or the same line could be asked for again.
 */
#include "text/composition/line_finishing.h"
#include "text/composition/line_placement.h"

#include <algorithm>

#include "geometry/fixed_values.h"
#include "toolbox/fixed_math.h"

namespace {

// The widening of a rule's bounds so that its rounded drawing stays inside them.
constexpr Fixed kRuleTopWidening = 0x8000;
// It is counted from the widened top, so it first makes up for the half point taken there. With
// width 1 and baseline 100, top is 99 and bottom just under 101.5, almost a point below the rule's
// lower edge at 100.5.
constexpr Fixed kRuleBottomWidening = 0x17FFF;
// An indent value is kept in 1/8 points; the LineState holds it as Fixed.
constexpr int32_t kIndentUnitsToFixed = 8192;
// Half and all of a free space in Fixed, as 1/8 points.
constexpr int kHalfFreeToIndentShift = 14;
constexpr int kFreeToIndentShift = 13;

bool isJustifyingAlignment(int32_t alignment) {
    return alignment == kAlignJustify || alignment == kAlignForceJustify;
}

void placeRuleVertically(RuleScratchItem& rule, Fixed baseline) {
    rule.baseline = baseline;
    rule.top = baseline - rule.width / 2 - kRuleTopWidening;
    rule.bottom = rule.top + rule.width + kRuleBottomWidening;
}

// Picks the span by length mode (the column, the indents or the text), applies the insets, then
// clips to the column. The text mode needs main.left after alignment.
void placeRuleHorizontally(RuleScratchItem& rule, const LineFinishingInput& in, const LineScratchItem& main,
                           Fixed textRight) {
    Fixed left = in.columnLeft, right = in.columnRight;
    if (rule.lengthMode == kRuleLengthIndents) {
        left = in.columnLeft + in.progress.lineStart - in.firstLineIndent;
        right = in.columnLeft + in.progress.lineEnd;
    } else if (rule.lengthMode == kRuleLengthText) {
        left = main.left;
        right = textRight;
    }
    left = std::max(left + rule.leftInset, in.columnLeft);
    right = std::min(right - rule.rightInset, in.columnRight);
    // Insets that use up the whole span switch the rule off; its left and right then keep their
    // earlier values.
    if (left >= right) {
        rule.active = false;
        return;
    }
    rule.left = left;
    rule.right = right;
}

}  // namespace

// Version 8 gives only the forced break rule, version 12 all three, and version 13 only the two
// tab rules.
LineFinishingRules lineFinishingRules(int16_t compositionVersion) {
    return LineFinishingRules{
        .tabEdgeFromLineLeft = compositionVersion >= 9,
        .centredTabEdgeWithTrailing = compositionVersion >= 11,
        .forcedBreakSpaceRemoved = compositionVersion < 13,
    };
}

Fixed emptyLineOffset(int32_t alignment, Fixed free) {
    if (alignment == kAlignCentre) return free / 2;
    return alignment == kAlignRight ? free : 0;
}

// Measures the line as if set at optimum spacing. A line with any word space or fixed space is
// refused, because it has places to stretch. A hyphen at the end counts with its full width;
// without one, the last character's overhang is taken off instead.
bool singleWordFitsAtOptimum(const LineFinishingInput& in) {
    const LineProgress& p = in.progress;
    if (in.alignment != kAlignJustify || !(in.hjFlags & kHjSingleWordUnjustified)) return false;
    if (p.spaceSum != 0 || p.fixedSpaceEnSum != 0) return false;
    // In 64 bits: a module's advances may bring the pen to the ends of the 16.16 range.
    const int64_t natural = int64_t{p.hyphenWidth != 0 ? p.hyphenWidth : -int64_t{p.lastCharAmount}} +
                            p.penXOptimum + p.extraWidth - p.lastTracking - p.trailingSpace +
                            FixedMultiply(p.enSpaceSum, in.hj.charOpt - in.hj.charMin);
    return natural <= int64_t{p.lineEnd} - p.lineStart;
}

LineFinishingResult finishLineGeometry(const LineFinishingInput& in, LineScratchItem& main, LineState& line,
                                       RuleScratchItem* ruleAbove, RuleScratchItem* ruleBelow) {
    const LineProgress& p = in.progress;
    const LineFinishingRules rules = lineFinishingRules(in.compositionVersion);
    LineFinishingResult r;
    r.justified = in.justified;
    r.lineStart = p.lineStart;
    r.penX = p.penX;
    Fixed trailingSpace = p.trailingSpace;
    // In 1/8 points. Zero means the checkpoint has no indent of its own, and the value carried in
    // the LineState is used at the end.
    main.indentValue = p.indentHere;
    line.indentLines = p.indentLines;

    // This must come before the overhang and free space steps: both read the justified choice, and
    // the pen has to change to its optimum value together with it.
    if (r.justified && singleWordFitsAtOptimum(in)) {
        r.justified = false;
        r.penX = p.penXOptimum;
    }

    // The pen at the line's end: the hyphen and the extra of the last run, less the last
    // character's overhang where the line's end is its visible edge.
    // The sums hold at the 16.16 range's ends: the pen of a line a module's advances filled
    // may stand there.
    r.penX = saturateToFixed(int64_t{r.penX} + p.hyphenWidth + p.extraWidth);
    bool dropOverhang = in.alignment == kAlignRight || in.alignment == kAlignForceJustify ||
                        (!r.justified && (in.atStoryEnd || in.afterSoftBreak)) ||
                        (r.justified && p.hyphenWidth == 0);
    if (dropOverhang) r.penX = saturateToFixed(int64_t{r.penX} - p.lastCharAmount);
    // The space leaves both the pen and the trailing space, so the free space and textRight stay
    // as they were, short of saturation. What moves is main.right, which is taken from the pen
    // alone.
    if (in.afterForcedBreak && rules.forcedBreakSpaceRemoved) {
        Fixed space = FixedMultiply(in.forcedBreakSpaceWidth, 0x10000 + in.hj.wordOpt);
        r.penX = saturateToFixed(int64_t{r.penX} - space);
        trailingSpace = saturateToFixed(int64_t{trailingSpace} - space);
    }

    Fixed lineEnd = in.fixedWidth ? in.minimumWidth : p.lineEnd;
    // The pen counts from the line's start. Trailing space and the last tracking are added back
    // because they may hang past the end. With end 200, start 10, pen 150, trailing space 5 and
    // tracking 1, free is 46. An overfull line gives a negative value.
    r.free = Fixed(std::clamp<int64_t>(int64_t{lineEnd} + p.lastTracking + trailingSpace - r.penX - r.lineStart, INT32_MIN,
                                       INT32_MAX));

    main.spacing = SpacingPair{in.hj.wordOpt, in.hj.charOpt};
    main.stretched = false;
    // The indent shifts with the text only if no tab follows it on the line. For 46 points free,
    // centring adds 184 eighths and right alignment 368.
    bool indentMoves = main.indentValue != 0 && in.tabCount == in.tabCountAtIndent;
    if (in.alignment == kAlignCentre) {
        // A line with tabs keeps its start, since its text was placed against tab positions; the
        // half for anchored items is still answered.
        if (!in.hasTabs) r.lineStart = saturateToFixed(int64_t{r.lineStart} + r.free / 2);
        if (indentMoves) main.indentValue = int16_t(main.indentValue + (r.free >> kHalfFreeToIndentShift));
        r.freeForAnchoredItems = r.free / 2;
    } else if (in.alignment == kAlignRight) {
        if (!in.hasTabs) r.lineStart = saturateToFixed(int64_t{r.lineStart} + r.free);
        if (indentMoves) main.indentValue = int16_t(main.indentValue + (r.free >> kFreeToIndentShift));
    } else if (isJustifyingAlignment(in.alignment) && r.justified) {
        // An unset spacing falls back to the minimum.
        main.spacing.word = p.wordSpacing == kSpacingUnset ? in.hj.wordMin : p.wordSpacing;
        main.spacing.character = p.charSpacing == kSpacingUnset ? in.hj.charMin : p.charSpacing;
        // Absorbs all the free space. In the example above the pen becomes 196, so textRight lands
        // on the line end at 200, while main.right reaches 205 until the cap below.
        r.penX = saturateToFixed(int64_t{r.penX} + r.free);
        main.stretched = main.spacing.word > in.hj.wordMax || main.spacing.character > in.hj.charMax;
    } else if (in.alignment == kAlignJustify) {
        r.freeForAnchoredItems = r.free;
    }

    // A negative start is held at the column's left edge here, but r.lineStart still reports it
    // unclamped.
    main.left = saturateToFixed(int64_t{std::max(r.lineStart, Fixed(0))} + in.columnLeft);
    main.right = saturateToFixed(std::max<int64_t>(int64_t{main.left} + r.penX - p.lastTracking, 0));

    // The end of the line's text without its trailing space, after alignment.
    Fixed textRight = saturateToFixed(int64_t{main.left} + r.penX - p.lastTracking - trailingSpace);
    if (ruleAbove && ruleAbove->active) {
        RuleScratchItem& rule = *ruleAbove;
        // A relative offset is a fraction of the gap between the room limit and the font ascent.
        // With top 100, room 60, width 2 and ascent 10 the gap is 28, so an offset of 0.5 puts the
        // baseline at 75. An absolute offset is the distance from main.top up to the rule's lower
        // edge.
        Fixed baseline = rule.absoluteOffset
                             ? main.top - rule.width / 2 - rule.offset
                             : main.top - FixedMultiply(rule.offset, main.top - in.ruleAboveRoom - rule.width -
                                                                         p.maxFontAscent) -
                                   rule.width / 2 - p.maxFontAscent;
        placeRuleVertically(rule, baseline);
        placeRuleHorizontally(rule, in, main, textRight);
    }
    if (ruleBelow && ruleBelow->active) {
        RuleScratchItem& rule = *ruleBelow;
        placeRuleVertically(rule, main.bottom + rule.offset + rule.width / 2);
        placeRuleHorizontally(rule, in, main, textRight);
    }

    // A line that ends after a tab: its right edge follows the tab's alignment.
    Fixed lineEndEdge = saturateToFixed(int64_t{in.columnLeft} + lineEnd);
    main.rightEdgeAtLineEnd = false;
    if (in.endsAfterTab) {
        if (in.alignment == kAlignCentre) {
            Fixed end = saturateToFixed(int64_t{lineEndEdge} + (rules.centredTabEdgeWithTrailing ? trailingSpace : 0));
            // Moves the edge half of the remaining way: 150 with an end of 200 becomes 175. The
            // flag is set only if the edge had already reached the end.
            main.right = saturateToFixed(int64_t{main.right} + (int64_t{end} - main.right) / 2);
            main.rightEdgeAtLineEnd = main.right >= end;
        } else if (in.alignment == kAlignRight) {
            main.right = lineEndEdge;
        }
    }
    if (in.hasTabs && !r.justified) {
        Fixed tabEdge =
            saturateToFixed(int64_t{p.lastTabPosition} + (rules.tabEdgeFromLineLeft ? main.left : in.columnLeft));
        main.right = std::max(main.right, tabEdge);
    }
    // Comes after the tab steps so that a tab position cannot push the edge past the line end. A
    // fixed-width line is not capped, as its line end is just the minimum width.
    if (!in.fixedWidth) main.right = std::min(main.right, lineEndEdge);

    // The indent value goes on to the next line, or comes from the previous one.
    if (main.indentValue != 0)
        line.indentValue = Fixed(main.indentValue) * kIndentUnitsToFixed;
    else
        main.indentValue = int16_t(line.indentValue / kIndentUnitsToFixed);
    main.indentLines = line.indentLines;
    return r;
}

// With continue position 50, a line ending inside a word at 42 answers true and stores 42.
// Composed again to 42, it is no longer before the continue position and finishes. The strict
// comparison is what stops the repetition.
bool lineNeedsReshape(const LineEndFacts& f, LineReshapeState& state) {
    bool breaksWordHere = f.endPosition == f.currentPosition && f.insideWord && !f.afterTrailingSpace &&
                          !f.endsWithHyphen && !f.atStoryEnd && f.endPosition < state.continuePosition;
    if (breaksWordHere) state.recheck = true;
    if (!state.recheck) return false;
    bool aroundBreak = f.endsWithHyphen || f.afterTrailingSpace || f.endPosition < f.limitPosition || f.insideWord;
    // Leaves the recheck flag set, so the request stays open for a later line that does hold text
    // at a break.
    if (!f.holdsText || !aroundBreak) return false;
    state.continuePosition = f.endPosition;
    state.recheck = false;
    return true;
}
