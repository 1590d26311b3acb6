#include "text/composition/line_placement.h"

#include <algorithm>

namespace {

// The smallest k with origin + k * step >= position (step > 0), found by division so that
// a far position costs no more than a near one.
Fixed stepAtOrBelow(Fixed origin, Fixed position, Fixed step) {
    const int64_t distance = int64_t(position) - origin;
    int64_t k = distance / step;
    if (k * step < distance)
        ++k;
    const int64_t result = origin + k * int64_t(step);
    return Fixed(std::clamp<int64_t>(result, kFixedMin, kFixedMax));
}

}  // namespace

PlacementRules placementRules(int16_t compositionVersion, bool indentFlag, bool hasIndentValue) {
    PlacementRules rules;
    rules.extrasInExtents = compositionVersion < kExtentExtrasVersion;
    rules.slotTakesIndents = compositionVersion >= kSlotIndentsVersion || indentFlag;
    rules.secondIndentSearch = !rules.slotTakesIndents && hasIndentValue;
    rules.dropCapEndsOnMove = compositionVersion >= kSlotIndentsVersion;
    return rules;
}

bool leadingSetsDepth(uint32_t propertyWord3, uint8_t documentFlags) {
    const uint32_t mode = (propertyWord3 >> 7) & 3;
    return mode == 1 || (mode != 2 && (documentFlags & 1) == 0);
}

void applyLeading(LineProgress& line, Fixed runAscent, Fixed runDescent, const LeadingInput& in) {
    // In 64 bits: the leading comes from stored formats and may lie anywhere in the 16.16
    // range; what it sets is held within the composable extent.
    if (in.incremental) {
        const Fixed descent = in.fontKeepsDescent
                                  ? runDescent
                                  : heldComposable(int64_t{in.leading} + runDescent - in.fontLeadingReference);
        line.ascent = std::max(line.ascent, runAscent);
        line.descent = std::max(line.descent, descent);
        return;
    }
    line.ascent = std::max(line.ascent, runAscent);
    line.descent = std::max(line.descent, runDescent);
    if (in.leading == 0)
        return;
    if (in.ruleA) {
        const int64_t belowAscent = int64_t{in.leading} - line.ascent;
        if (in.fontAllowsExtraDescent && belowAscent >= line.descent) {
            line.extraDescent = heldComposable(belowAscent - line.descent);
            line.extraDescentUsed = 1;
        } else {
            line.descent = heldComposable(belowAscent);
        }
        return;
    }
    if (!in.afterPreviousLine)
        return;
    const int64_t offset = int64_t{in.leading} + in.previousDescent - line.ascent;
    if (offset < 0) {
        // The line keeps its baseline one leading below the previous one; its top meets
        // the previous line's bottom.
        line.ascent = heldComposable(int64_t{line.ascent} + offset);
        line.baselineOffset = 0;
    } else {
        line.baselineOffset = heldComposable(offset);
    }
}

Fixed gridLineAtOrBelow(Fixed nextGridLine, Fixed baseline, Fixed increment) {
    if (increment <= 0 || nextGridLine >= baseline)
        return nextGridLine;
    return stepAtOrBelow(nextGridLine, baseline, increment);
}

Fixed roundDownToStep(Fixed position, Fixed origin, Fixed step) {
    if (step <= 0)
        return position;
    return stepAtOrBelow(origin, position, step);
}

void placeSpaceAbove(LineProgress& line, const SpaceAboveInput& in, Fixed* nextGridLine) {
    // In 64 bits: a box's measures may lie anywhere in the 16.16 range; the space found is
    // held within the composable extent.
    int64_t extra = 0;
    if (in.anchoredItem)
        extra = std::max<int64_t>(0, int64_t{line.maxFontAscent} - line.ascent);
    // From the line's top to its baseline without the extra space.
    const int64_t toBaseline = int64_t{line.baselineOffset} + line.ascent;
    if (in.relativeRuleAbove)
        extra = std::max(extra, in.ruleAboveExtent - toBaseline);
    if (in.spareItem)
        extra = std::max(extra, in.spareExtent - toBaseline);
    if (in.absoluteRuleAbove)
        extra = std::max(extra, int64_t{in.columnTopInset} - in.lineTop - in.absoluteRuleTop);
    // The minimum counts from the column's top, which lies above the box's own top where
    // text at an angle or skewed widens its area: a line moved down must move.
    if (in.firstLineOfColumn && !in.noMinimumFirstBaseline)
        extra = std::max(extra, int64_t{in.columnTop} + in.minimumFirstBaseline - in.lineTop - toBaseline);
    extra = heldComposable(extra);
    if (in.gridLock && in.gridIncrement > 0 && in.boxShapeCode == 0 && nextGridLine) {
        const Fixed baseline = Fixed(std::clamp<int64_t>(in.lineTop + toBaseline + extra, kFixedMin, kFixedMax));
        const Fixed grid = gridLineAtOrBelow(*nextGridLine, baseline, in.gridIncrement);
        extra = heldComposable(extra + grid - baseline);
        *nextGridLine = grid;
    }
    line.extraAbove = Fixed(extra);
}

Fixed slotLeftIndent(const LineIndents& indents, bool* isIndentValue) {
    const Fixed sum = heldComposable(int64_t{indents.firstLine} + indents.left);
    const bool takeValue = indents.indentValue > sum;
    if (isIndentValue)
        *isIndentValue = takeValue;
    return takeValue ? indents.indentValue : sum;
}

LineSpan lineSpanFromSlot(Fixed slotX, Fixed slotWidth, Fixed columnLeft, const LineIndents& indents,
                          const PlacementRules& rules) {
    LineSpan span;
    int64_t start = int64_t{slotX} - columnLeft;
    // A slot found with the indents already lies inside them: adding the first-line indent
    // again would indent the line twice.
    if (!rules.slotTakesIndents)
        start += int64_t{indents.firstLine} + indents.left;
    span.start = heldComposable(std::max(start, int64_t{indents.indentValue}));
    int64_t end = int64_t{slotX} + slotWidth - columnLeft;
    if (!rules.slotTakesIndents)
        end -= indents.right;
    span.end = heldComposable(end);
    return span;
}

LineStatus lineBottomStatus(const LineProgress& line, Fixed lineTop, Fixed columnBottom, Fixed textAreaBottom,
                            bool force) {
    const int64_t depth = int64_t(lineTop) + line.extraAbove + line.baselineOffset + line.ascent + line.maxDescent;
    if (force || columnBottom >= depth)
        return kLinePlaced;
    const int64_t fresh = int64_t(line.ascent) + line.maxDescent + line.ruleAboveHeight;
    return textAreaBottom >= fresh ? lineKindColumnEnd : lineKindBoxEnd;
}

bool addRunExtents(LineProgress& line, const RunExtents& run) {
    line.maxTop = std::max(line.maxTop, run.top + run.raise - run.baselineShift);
    line.maxBottom = std::max(line.maxBottom, run.bottom + run.lower + run.baselineShift);
    line.maxFontAscent = std::max(line.maxFontAscent, run.fontAscent);
    line.maxFontDescent = std::max(line.maxFontDescent, run.fontDescent);
    Fixed descent = run.descent;
    if (run.absoluteRuleBelow)
        descent = std::max(descent, run.ruleBelowHeight);
    if (descent <= line.maxDescent)
        return false;
    line.maxDescent = descent;
    line.maxDescentSeen = std::max(line.maxDescentSeen, descent);
    return true;
}

bool needsSlotSearch(uint32_t flagWord, Fixed requiredWidth, Fixed columnWidth, Fixed lineTop, Fixed lineBottom,
                     int32_t runaroundTop, int32_t runaroundBottom) {
    if (flagWord & kPlacementColumnOnly)
        return false;
    if (requiredWidth > columnWidth)
        return false;
    // Whole points, rounded towards the top of the page.
    const int32_t top = lineTop >> 16;
    const int32_t bottom = lineBottom >> 16;
    return top < runaroundBottom && bottom >= runaroundTop;
}

SlotBand lineSlotBand(const LineProgress& line, Fixed lineTop, Fixed requiredWidth, bool fullLineBox) {
    SlotBand band;
    int64_t top = int64_t{lineTop} + line.baselineOffset + line.extraAbove;
    int64_t height = int64_t{line.ascent} + line.descent;
    if (fullLineBox) {
        top -= line.ruleAboveHeight;
        height += int64_t{line.ruleAboveHeight} + line.ruleBelowHeight;
    }
    band.top = saturateToFixed(top);
    band.height = saturateToFixed(height);
    band.minimumWidth = std::max(requiredWidth, kMinimumLineWidth);
    return band;
}

Fixed movedLineTop(Fixed slotTop, const MovedLineInput& in, bool* moved) {
    Fixed top = slotTop;
    if (!in.keepPosition) {
        const Fixed step = in.leading != 0 && !in.incremental ? in.leading : in.lineHeight;
        top = roundDownToStep(slotTop, in.previousTop, step);
    }
    if (moved)
        *moved = top != slotTop;
    return top;
}
