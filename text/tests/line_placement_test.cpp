#include "text/composition/line_placement.h"

#include <gtest/gtest.h>

namespace {

constexpr Fixed pt(int points) { return points * kFixedOne; }

LineProgress lineWith(Fixed ascent, Fixed descent) {
    LineProgress line = LineProgress::atLineStart();
    line.ascent = ascent;
    line.descent = descent;
    line.maxDescent = descent;
    return line;
}

TEST(LinePlacementRules, EachVersionThresholdOnBothSides) {
    struct Case {
        int16_t version;
        bool indentFlag, hasIndentValue;
        bool extras, slotIndents, secondSearch, dropCapEnds;
    };
    const Case cases[] = {
        {9, false, true, true, false, true, false},
        {9, false, false, true, false, false, false},
        {9, true, true, true, true, false, false},
        {10, false, true, true, true, false, true},
        {12, false, false, true, true, false, true},
        {13, false, false, false, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "version " << c.version << " flag " << c.indentFlag);
        const PlacementRules r = placementRules(c.version, c.indentFlag, c.hasIndentValue);
        EXPECT_EQ(r.extrasInExtents, c.extras);
        EXPECT_EQ(r.slotTakesIndents, c.slotIndents);
        EXPECT_EQ(r.secondIndentSearch, c.secondSearch);
        EXPECT_EQ(r.dropCapEndsOnMove, c.dropCapEnds);
    }
}

TEST(LinePlacementGrid, StepsByWholeIncrementsAndNeedsAPositiveOne) {
    struct Case {
        Fixed next, baseline, increment, expected;
    };
    const Case cases[] = {
        {pt(12), pt(10), pt(12), pt(12)},          // already at or below
        {pt(12), pt(12), pt(12), pt(12)},          // exactly on the line
        {pt(12), pt(13), pt(12), pt(24)},
        {pt(12), pt(36), pt(12), pt(36)},
        {pt(6), pt(31), pt(10), pt(36)},
        {pt(12), pt(13), 0, pt(12)},               // grid off
        {pt(12), pt(13), -pt(12), pt(12)},         // a negative increment is no grid
        {0, pt(30000), 1, pt(30000)},              // far away: found by division
        {pt(-100), kFixedMax, pt(7), kFixedMax},   // never past the largest position
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.next << " " << c.baseline << " " << c.increment);
        EXPECT_EQ(gridLineAtOrBelow(c.next, c.baseline, c.increment), c.expected);
    }
}

TEST(LinePlacementGrid, RoundsAMovedLineOntoTheLeadingFromItsOrigin) {
    EXPECT_EQ(roundDownToStep(pt(50), pt(14), pt(14)), pt(56));
    EXPECT_EQ(roundDownToStep(pt(42), pt(14), pt(14)), pt(42));
    EXPECT_EQ(roundDownToStep(pt(15), pt(14), pt(14)), pt(28));
    EXPECT_EQ(roundDownToStep(pt(50), pt(14), 0), pt(50));
    EXPECT_EQ(roundDownToStep(pt(50), pt(14), -pt(3)), pt(50));
}

TEST(LinePlacementLeading, RuleChoiceFromTheBoxAndTheDocument) {
    struct Case {
        uint32_t word3;
        uint8_t docFlags;
        bool ruleA;
    };
    const Case cases[] = {
        {0u << 7, 0, true},  {0u << 7, 1, false}, {1u << 7, 1, true},
        {2u << 7, 0, false}, {3u << 7, 0, true},  {3u << 7, 1, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(leadingSetsDepth(c.word3, c.docFlags), c.ruleA) << c.word3 << " " << int(c.docFlags);
}

TEST(LinePlacementLeading, SetLeadingUnderEachRule) {
    // Rule A with room: the rest of the leading goes below the line.
    LineProgress a = lineWith(0, 0);
    applyLeading(a, pt(9), pt(3), LeadingInput{.leading = pt(14)});
    EXPECT_EQ(a.ascent, pt(9));
    EXPECT_EQ(a.descent, pt(3));
    EXPECT_EQ(a.extraDescent, pt(2));
    EXPECT_EQ(a.extraDescentUsed, 1);

    // Rule A without room (or a font that forbids the extra): the descent is cut.
    LineProgress tight = lineWith(0, 0);
    applyLeading(tight, pt(9), pt(6), LeadingInput{.leading = pt(12)});
    EXPECT_EQ(tight.descent, pt(3));
    EXPECT_EQ(tight.extraDescentUsed, 0);
    LineProgress forbidden = lineWith(0, 0);
    applyLeading(forbidden, pt(9), pt(3), LeadingInput{.leading = pt(14), .fontAllowsExtraDescent = false});
    EXPECT_EQ(forbidden.descent, pt(5));

    // Rule B: the baseline sits one leading below the previous one.
    LineProgress b = lineWith(0, 0);
    applyLeading(b, pt(9), pt(3),
                 LeadingInput{.leading = pt(14), .ruleA = false, .afterPreviousLine = true, .previousDescent = pt(3)});
    EXPECT_EQ(b.baselineOffset, pt(8));
    EXPECT_EQ(b.ascent, pt(9));

    // Rule B with a line taller than the leading: its top meets the previous bottom.
    LineProgress tall = lineWith(0, 0);
    applyLeading(tall, pt(20), pt(3),
                 LeadingInput{.leading = pt(14), .ruleA = false, .afterPreviousLine = true, .previousDescent = pt(3)});
    EXPECT_EQ(tall.baselineOffset, 0);
    EXPECT_EQ(tall.ascent, pt(17));

    // Rule B on the first line leaves the offset alone.
    LineProgress first = lineWith(0, 0);
    applyLeading(first, pt(9), pt(3), LeadingInput{.leading = pt(14), .ruleA = false});
    EXPECT_EQ(first.baselineOffset, 0);
}

TEST(LinePlacementLeading, IncrementalLeadingAndGrowingRuns) {
    LineProgress line = lineWith(pt(8), pt(2));
    const LeadingInput incremental{.leading = pt(4), .incremental = true, .fontLeadingReference = pt(1)};
    applyLeading(line, pt(7), pt(2), incremental);
    EXPECT_EQ(line.ascent, pt(8));   // the larger ascent stays
    EXPECT_EQ(line.descent, pt(5));  // 4 + 2 - 1
    LeadingInput kept = incremental;
    kept.fontKeepsDescent = true;
    LineProgress other = lineWith(0, 0);
    applyLeading(other, pt(7), pt(2), kept);
    EXPECT_EQ(other.descent, pt(2));

    // Automatic leading takes the maxima of the runs.
    LineProgress automatic = lineWith(pt(8), pt(2));
    applyLeading(automatic, pt(10), pt(1), LeadingInput{});
    EXPECT_EQ(automatic.ascent, pt(10));
    EXPECT_EQ(automatic.descent, pt(2));
}

TEST(LinePlacementSpaceAbove, MinimumFirstBaselineOnTheFirstLineOfAColumn) {
    LineProgress line = lineWith(pt(9), pt(3));
    SpaceAboveInput in{.firstLineOfColumn = true, .minimumFirstBaseline = pt(20)};
    placeSpaceAbove(line, in, nullptr);
    EXPECT_EQ(line.extraAbove, pt(11));

    in.noMinimumFirstBaseline = true;
    placeSpaceAbove(line, in, nullptr);
    EXPECT_EQ(line.extraAbove, 0);

    in.noMinimumFirstBaseline = false;
    in.firstLineOfColumn = false;
    placeSpaceAbove(line, in, nullptr);
    EXPECT_EQ(line.extraAbove, 0);

    // A baseline already below the minimum is left where it is.
    in.firstLineOfColumn = true;
    in.minimumFirstBaseline = pt(5);
    placeSpaceAbove(line, in, nullptr);
    EXPECT_EQ(line.extraAbove, 0);

    // The minimum counts from the column's top: a column starting above the box's own top
    // (text at an angle) leaves a line moved down where it was moved, and a minimum there
    // counts from that top.
    in.minimumFirstBaseline = 0;
    in.columnTop = -pt(138);
    in.lineTop = -pt(120);
    placeSpaceAbove(line, in, nullptr);
    EXPECT_EQ(line.extraAbove, 0);
    in.minimumFirstBaseline = pt(30);
    in.lineTop = -pt(138);
    placeSpaceAbove(line, in, nullptr);
    EXPECT_EQ(line.extraAbove, pt(21));
}

TEST(LinePlacementSpaceAbove, RulesAndAnchoredItemsMakeRoom) {
    LineProgress line = lineWith(pt(9), pt(3));
    line.maxFontAscent = pt(12);
    placeSpaceAbove(line, SpaceAboveInput{.anchoredItem = true}, nullptr);
    EXPECT_EQ(line.extraAbove, pt(3));

    placeSpaceAbove(line, SpaceAboveInput{.relativeRuleAbove = true, .ruleAboveExtent = pt(15)}, nullptr);
    EXPECT_EQ(line.extraAbove, pt(6));
    placeSpaceAbove(line, SpaceAboveInput{.spareItem = true, .spareExtent = pt(4)}, nullptr);
    EXPECT_EQ(line.extraAbove, 0);

    // An absolute rule 2 pt above the line's top at 1 pt in a column inset by 4 pt.
    placeSpaceAbove(line,
                    SpaceAboveInput{.lineTop = pt(1), .absoluteRuleAbove = true, .absoluteRuleTop = -pt(2),
                                    .columnTopInset = pt(4)},
                    nullptr);
    EXPECT_EQ(line.extraAbove, pt(5));
}

TEST(LinePlacementSpaceAbove, GridLockPutsEveryBaselineOnAGridLine) {
    // Lines of 9 + 2 with a 12 pt grid starting at 12: each baseline takes the next line.
    Fixed next = pt(12);
    Fixed top = 0;
    const Fixed expected[] = {pt(12), pt(24), pt(36), pt(48)};
    for (Fixed want : expected) {
        LineProgress line = lineWith(pt(9), pt(2));
        placeSpaceAbove(line, SpaceAboveInput{.lineTop = top, .gridLock = true, .gridIncrement = pt(12)}, &next);
        const Fixed baseline = top + line.baselineOffset + line.extraAbove + line.ascent;
        EXPECT_EQ(baseline, want);
        EXPECT_EQ(next, want);
        EXPECT_EQ((baseline - pt(12)) % pt(12), 0);
        top = baseline + line.descent;
    }

    // No grid without lock, without a positive increment, or in a shaped box.
    const SpaceAboveInput off[] = {
        {.lineTop = pt(1), .gridLock = false, .gridIncrement = pt(12)},
        {.lineTop = pt(1), .gridLock = true, .gridIncrement = 0},
        {.lineTop = pt(1), .gridLock = true, .gridIncrement = -pt(12)},
        {.lineTop = pt(1), .gridLock = true, .gridIncrement = pt(12), .boxShapeCode = 5},
    };
    for (const SpaceAboveInput& in : off) {
        LineProgress line = lineWith(pt(9), pt(5));
        Fixed grid = pt(12);
        placeSpaceAbove(line, in, &grid);
        EXPECT_EQ(line.extraAbove, 0);
        EXPECT_EQ(grid, pt(12));
    }
}

TEST(LinePlacementSlot, IndentsBeforeAndFromTheSlotIndentVersion) {
    const LineIndents indents{.left = pt(6), .right = pt(4), .firstLine = pt(10)};
    const Fixed columnLeft = pt(20);
    // Below version 10 the span itself takes the indents.
    LineSpan old = lineSpanFromSlot(pt(20), pt(200), columnLeft, indents, placementRules(9, false, false));
    EXPECT_EQ(old.start, pt(16));
    EXPECT_EQ(old.end, pt(196));
    // From version 10 the slot already lies inside the indents and is taken as it is.
    LineSpan inSlot = lineSpanFromSlot(pt(36), pt(180), columnLeft, indents, placementRules(10, false, false));
    EXPECT_EQ(inSlot.start, pt(16));
    EXPECT_EQ(inSlot.end, pt(196));
    LineIndents hanging = indents;
    hanging.firstLine = -pt(6);
    // Below version 10 a hanging first line may start left of the slot's indent.
    LineSpan hang = lineSpanFromSlot(pt(20), pt(190), columnLeft, hanging, placementRules(9, false, false));
    EXPECT_EQ(hang.start, 0);
    // The indent value is the least start.
    hanging.indentValue = pt(30);
    EXPECT_EQ(lineSpanFromSlot(pt(20), pt(190), columnLeft, hanging, placementRules(10, false, false)).start,
              pt(30));
}

TEST(LinePlacementSlot, LeftIndentGivenToTheSlotSearch) {
    bool isValue = true;
    EXPECT_EQ(slotLeftIndent(LineIndents{.left = pt(6), .firstLine = pt(10), .indentValue = pt(12)}, &isValue),
              pt(16));
    EXPECT_FALSE(isValue);
    EXPECT_EQ(slotLeftIndent(LineIndents{.left = pt(6), .firstLine = pt(10), .indentValue = pt(17)}, &isValue),
              pt(17));
    EXPECT_TRUE(isValue);
}

TEST(LinePlacementBottom, PlacedColumnEndOrBoxEnd) {
    LineProgress line = lineWith(pt(9), pt(3));
    line.extraAbove = pt(2);
    // Top at 80: the line reaches 80 + 2 + 9 + 3 = 94.
    EXPECT_EQ(lineBottomStatus(line, pt(80), pt(94), pt(200), false), kLinePlaced);
    EXPECT_EQ(lineBottomStatus(line, pt(80), pt(93), pt(200), false), lineKindColumnEnd);
    EXPECT_EQ(lineBottomStatus(line, pt(80), pt(93), pt(200), true), kLinePlaced);
    // A fresh column could not hold it either.
    EXPECT_EQ(lineBottomStatus(line, pt(80), pt(93), pt(12), false), lineKindColumnEnd);
    EXPECT_EQ(lineBottomStatus(line, pt(80), pt(93), pt(11), false), lineKindBoxEnd);
    line.ruleAboveHeight = pt(1);
    EXPECT_EQ(lineBottomStatus(line, pt(80), pt(93), pt(12), false), lineKindBoxEnd);
}

TEST(LinePlacementExtents, RunsRaiseTheMaximaAndATallerDescentPlacesAgain) {
    LineProgress line = lineWith(pt(9), pt(3));
    EXPECT_FALSE(addRunExtents(line, RunExtents{.top = pt(9), .bottom = pt(3), .raise = pt(2), .baselineShift = pt(1),
                                                .fontAscent = pt(10), .fontDescent = pt(3), .descent = pt(3)}));
    EXPECT_EQ(line.maxTop, pt(10));
    EXPECT_EQ(line.maxBottom, pt(4));
    EXPECT_EQ(line.maxFontAscent, pt(10));

    EXPECT_TRUE(addRunExtents(line, RunExtents{.top = pt(4), .bottom = pt(6), .descent = pt(6)}));
    EXPECT_EQ(line.maxDescent, pt(6));
    EXPECT_EQ(line.maxDescentSeen, pt(6));
    EXPECT_EQ(line.maxTop, pt(10));
    EXPECT_EQ(line.maxBottom, pt(6));

    // An absolute rule below reaches its own height.
    EXPECT_TRUE(addRunExtents(line, RunExtents{.descent = pt(2), .absoluteRuleBelow = true, .ruleBelowHeight = pt(8)}));
    EXPECT_EQ(line.maxDescent, pt(8));
    EXPECT_FALSE(addRunExtents(line, RunExtents{.descent = pt(8)}));
}

TEST(LinePlacementSlot, SearchOnlyWhereTheRunaroundMeetsTheLine) {
    struct Case {
        uint32_t flags;
        Fixed width, top, bottom;
        bool search;
    };
    // Runaround region from 100 to 200 pt in a 300 pt column.
    const Case cases[] = {
        {0, pt(100), pt(90), pt(110), true},
        {0, pt(100), pt(199), pt(210), true},
        {0, pt(100), pt(200), pt(210), false},  // top at the region's bottom
        {0, pt(100), pt(80), pt(99), false},    // bottom above its top
        {0, pt(100), pt(80), pt(100), true},
        {0x2, pt(100), pt(90), pt(110), false},
        {0x4, pt(100), pt(90), pt(110), false},
        {0x8, pt(100), pt(90), pt(110), true},
        {0, pt(301), pt(90), pt(110), false},   // wider than the column
    };
    for (const Case& c : cases)
        EXPECT_EQ(needsSlotSearch(c.flags, c.width, pt(300), c.top, c.bottom, 100, 200), c.search)
            << c.flags << " " << (c.top >> 16) << " " << (c.bottom >> 16);
}

TEST(LinePlacementSlot, BandOfTheLineAndItsLeastWidth) {
    LineProgress line = lineWith(pt(9), pt(3));
    line.extraAbove = pt(2);
    line.ruleAboveHeight = pt(4);
    line.ruleBelowHeight = pt(1);
    SlotBand band = lineSlotBand(line, pt(50), pt(1), false);
    EXPECT_EQ(band.top, pt(52));
    EXPECT_EQ(band.height, pt(12));
    EXPECT_EQ(band.minimumWidth, kMinimumLineWidth);
    band = lineSlotBand(line, pt(50), pt(40), true);
    EXPECT_EQ(band.top, pt(48));
    EXPECT_EQ(band.height, pt(17));
    EXPECT_EQ(band.minimumWidth, pt(40));
}

TEST(LinePlacementSlot, AMovedLineLandsOnTheLeadingFromThePreviousLine) {
    bool moved = false;
    // Set leading 14 from a previous top of 20: a slot at 45 puts the line at 48.
    EXPECT_EQ(movedLineTop(pt(45), MovedLineInput{.previousTop = pt(20), .lineHeight = pt(12), .leading = pt(14)},
                           &moved),
              pt(48));
    EXPECT_TRUE(moved);
    // Automatic or incremental leading step by the line's height.
    EXPECT_EQ(movedLineTop(pt(45), MovedLineInput{.previousTop = pt(20), .lineHeight = pt(12)}, &moved), pt(56));
    EXPECT_EQ(movedLineTop(pt(45),
                           MovedLineInput{.previousTop = pt(20), .lineHeight = pt(12), .leading = pt(4),
                                          .incremental = true},
                           &moved),
              pt(56));
    // Already on a step, at a column start, or with no height to step by: left as found.
    EXPECT_EQ(movedLineTop(pt(48), MovedLineInput{.previousTop = pt(20), .leading = pt(14)}, &moved), pt(48));
    EXPECT_FALSE(moved);
    EXPECT_EQ(movedLineTop(pt(45), MovedLineInput{.previousTop = pt(20), .leading = pt(14), .keepPosition = true},
                           &moved),
              pt(45));
    EXPECT_FALSE(moved);
    EXPECT_EQ(movedLineTop(pt(45), MovedLineInput{.previousTop = pt(20)}, &moved), pt(45));
    EXPECT_FALSE(moved);
}

}  // namespace
