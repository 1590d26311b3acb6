/*
 * Checks how a composed line gets its final edges, spacing, paragraph rules and indent, and when a
 * line must be shaped again before that. The finishing tests start from one standard line, change
 * the few inputs a case is about, and pass it through finish() to finishLineGeometry. Results come
 * back three ways: in the returned result, in the line's scratch item and state, and in the rule
 * items, which are changed in place. The reshape tests call lineNeedsReshape on its own; its state
 * object carries the recheck flag and the continue position from one call to the next.
 */
#include <gtest/gtest.h>

#include "text/composition/line_finishing.h"
#include "text/tests/line_test_values.h"

namespace {

using line_test::hjSet;
using line_test::points;
using line_test::pt;

// A 100 pt slot in a column at x 10: the pen stands at 80 pt, 3 pt of it trailing space,
// so 23 pt are free.
LineFinishingInput lineOf80() {
    // Free space is the slot's end less the line start and the pen, plus the trailing space: 100 -
    // 0 - 80 + 3 = 23. The pen counts from the line start, and slot positions are relative to the
    // column, so 10 is added to get the edges that the tests expect.
    LineFinishingInput in;
    in.progress = LineProgress::atLineStart();
    in.progress.lineStart = 0;
    in.progress.lineEnd = pt(100);
    in.progress.penX = pt(80);
    in.progress.penXOptimum = pt(78);
    in.progress.trailingSpace = pt(3);
    // A space sum above zero marks the line as having word spaces, which keeps the single-word
    // rule out of tests that don't clear it.
    in.progress.spaceSum = pt(12);
    in.columnLeft = pt(10);
    in.columnRight = pt(110);
    in.hj = hjSet();
    return in;
}

struct Finished {
    LineFinishingResult result;
    LineScratchItem main;
    LineState line;
};
// The line state is new on every call, so no indent carries over from an earlier case. A null rule
// pointer means the line has no such rule; a given one is both input and output.
Finished finish(const LineFinishingInput& in, RuleScratchItem* above = nullptr, RuleScratchItem* below = nullptr) {
    Finished f;
    f.main.top = pt(50);
    f.main.bottom = pt(62);
    f.result = finishLineGeometry(in, f.main, f.line, above, below);
    return f;
}

TEST(LineFinishing, AlignmentPlacesTheLineAndChoosesItsSpacing) {
    struct Case {
        int32_t alignment;
        bool justified;
        Fixed wordSpacing, charSpacing;  // the end checkpoint's
        double left, right, anchoredFree;
        Fixed word, character;
        bool stretched;
        const char* why;
    };
    // With 23 pt free, centring starts the line at 10 + 11.5 = 21.5 and ends it 80 pt on, at
    // 101.5. Right alignment starts it at 33, where the pen would reach 113; the 3 pt past the
    // column are the trailing space, and the edge is held at 110. Unjustified lines get the
    // optimum spacing of the H&J set, 0 and 0.0625, whatever the checkpoint says.
    const Case cases[] = {
        {kAlignLeft, false, kSpacingUnset, kSpacingUnset, 10, 90, 0, 0, pt(0.0625), false, "left: at the slot's start"},
        {kAlignCentre, false, kSpacingUnset, kSpacingUnset, 21.5, 101.5, 11.5, 0, pt(0.0625), false,
         "centred: half the free space before it"},
        {kAlignRight, false, kSpacingUnset, kSpacingUnset, 33, 110, 0, 0, pt(0.0625), false,
         "right: the trailing space hangs past the line end, the edge stops there"},
        {kAlignJustify, true, pt(0.2), pt(0.05), 10, 110, 0, pt(0.2), pt(0.05), false,
         "justified: the checkpoint's spacing, the pen at the line end"},
        {kAlignJustify, true, pt(0.6), pt(0.05), 10, 110, 0, pt(0.6), pt(0.05), true,
         "word spacing beyond its maximum: stretched"},
        {kAlignForceJustify, true, pt(0.2), pt(0.2), 10, 110, 0, pt(0.2), pt(0.2), true,
         "character spacing beyond its maximum: stretched"},
        {kAlignJustify, true, kSpacingUnset, kSpacingUnset, 10, 110, 0, pt(-0.25), 0, false,
         "unset spacing: the minimum values"},
        {kAlignJustify, false, pt(0.2), pt(0.05), 10, 90, 23, 0, pt(0.0625), false,
         "a justified paragraph's last line: optimum spacing, all the free space for anchored items"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        LineFinishingInput in = lineOf80();
        in.alignment = c.alignment;
        in.justified = c.justified;
        in.progress.wordSpacing = c.wordSpacing;
        in.progress.charSpacing = c.charSpacing;
        Finished f = finish(in);
        // Free space is measured from the pen before justification, so it is 23 even where the
        // finished line fills the slot.
        EXPECT_EQ(points(f.result.free), 23);
        EXPECT_EQ(points(f.main.left), c.left);
        EXPECT_EQ(points(f.main.right), c.right);
        EXPECT_EQ(points(f.result.freeForAnchoredItems), c.anchoredFree);
        EXPECT_EQ(f.main.spacing.word, c.word);
        EXPECT_EQ(f.main.spacing.character, c.character);
        EXPECT_EQ(f.main.stretched, c.stretched);
    }
}

TEST(LineFinishing, LastCharacterOverhangGoesWhereTheLineEndIsItsEdge) {
    struct Case {
        int32_t alignment;
        bool justified, storyEnd, softBreak;
        double hyphen;
        double free;
        const char* why;
    };
    // The pen gains the hyphen; the 1 pt overhang of the last character is taken off or kept.
    const Case cases[] = {
        {kAlignLeft, false, false, false, 0, 23, "left, inside the story: kept"},
        {kAlignLeft, false, true, false, 0, 24, "left at the story end: taken off"},
        {kAlignCentre, false, false, true, 0, 24, "after a soft break: taken off"},
        {kAlignRight, false, false, false, 0, 24, "right: taken off"},
        {kAlignJustify, true, false, false, 0, 24, "justified without a hyphen: taken off"},
        {kAlignJustify, true, false, false, 2, 21, "justified with a hyphen: the hyphen is the edge"},
        {kAlignForceJustify, true, false, false, 2, 22, "forced justify: always taken off"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        LineFinishingInput in = lineOf80();
        in.alignment = c.alignment;
        in.justified = c.justified;
        in.atStoryEnd = c.storyEnd;
        in.afterSoftBreak = c.softBreak;
        in.progress.lastCharAmount = pt(1);
        // The hyphen moves the pen on and so uses up free space: with 2 pt, 23 falls to 21. Taking
        // off the 1 pt overhang gives that point back, which makes 22 under forced justification.
        in.progress.hyphenWidth = pt(c.hyphen);
        EXPECT_EQ(points(finish(in).result.free), c.free);
    }
}

TEST(LineFinishing, OneWordJustifiedLineThatFitsAtOptimumStaysUnjustified) {
    struct Case {
        uint8_t hjFlags;
        Fixed spaceSum, fixedSpaces, penXOptimum;
        bool justified;
        const char* why;
    };
    // The rule needs the flag, no word space and no fixed space in the line, and an optimum width
    // that fits the 100 pt slot. The first case needs 78 + 1 = 79 pt and fits. The second, at 101,
    // does not, so it stays justified although the flag is set.
    const Case cases[] = {
        {kHjSingleWordUnjustified, 0, 0, pt(78), false, "fits: optimum pen, not justified"},
        {kHjSingleWordUnjustified, 0, 0, pt(101), true, "too wide at optimum: justified"},
        {0, 0, 0, pt(78), true, "the H&J set does not ask for it"},
        {kHjSingleWordUnjustified, pt(4), 0, pt(78), true, "a word space inside"},
        {kHjSingleWordUnjustified, 0, pt(1), pt(78), true, "a fixed space inside"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        LineFinishingInput in = lineOf80();
        in.alignment = kAlignJustify;
        in.justified = true;
        in.hjFlags = c.hjFlags;
        in.progress.spaceSum = c.spaceSum;
        in.progress.fixedSpaceEnSum = c.fixedSpaces;
        in.progress.penXOptimum = c.penXOptimum;
        in.progress.trailingSpace = 0;
        in.progress.enSpaceSum = pt(16);  // 16 ens at 1/16 en more than minimum: 1 pt
        Finished f = finish(in);
        EXPECT_EQ(f.result.justified, c.justified);
        EXPECT_EQ(f.main.stretched, false);
        if (!c.justified) {
            // The pen in the result is the optimum one, 78, no longer the 80 that the line was
            // composed with.
            EXPECT_EQ(points(f.result.penX), 78);
            EXPECT_EQ(f.main.spacing.word, 0);
        }
    }
    // The character room counts: 99 pt at optimum plus 1 pt of en spacing just fits.
    LineFinishingInput in = lineOf80();
    in.alignment = kAlignJustify;
    in.hjFlags = kHjSingleWordUnjustified;
    in.progress.spaceSum = 0;
    in.progress.trailingSpace = 0;
    in.progress.enSpaceSum = pt(16);
    in.progress.penXOptimum = pt(99);
    EXPECT_TRUE(singleWordFitsAtOptimum(in));
    // One more Fixed unit, 1/65536 pt, is already too wide: the comparison has no tolerance, and
    // an exact fit still counts as fitting.
    in.progress.penXOptimum = pt(99) + 1;
    EXPECT_FALSE(singleWordFitsAtOptimum(in));
}

TEST(LineFinishing, VersionThresholds) {
    struct Case {
        int16_t version;
        double forcedBreakRight, centredTabRight, lastTabRight;
    };
    // Forced break: a 4 pt space at 100 % comes off the pen below 13. A centred line of
    // 60 pt (left 31.5, right 91.5) ending after a tab: its edge moves halfway to the line
    // end at 110, from 11 to the end past the 3 pt trailing space. Last tab at 85 pt: from
    // the line's left (20) from 9, else from the column's (10), below the pen's 100.
    const Case cases[] = {
        {8, 86, 100.75, 100},  {9, 86, 100.75, 105},  {10, 86, 100.75, 105},
        {11, 86, 102.25, 105}, {12, 86, 102.25, 105}, {13, 90, 102.25, 105},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        LineFinishingInput in = lineOf80();
        in.compositionVersion = c.version;
        in.afterForcedBreak = true;
        in.forcedBreakSpaceWidth = pt(4);
        Finished f = finish(in);
        EXPECT_EQ(points(f.main.right), c.forcedBreakRight);
        // Below 13 the pen drops to 76 and the trailing space to 3 - 4 = -1, so 100 - 76 - 1 is
        // still 23. Taking the space off the pen alone would make the line look 4 pt emptier.
        EXPECT_EQ(points(f.result.free), 23);  // pen and trailing space lose the same

        in = lineOf80();
        in.compositionVersion = c.version;
        in.alignment = kAlignCentre;
        in.endsAfterTab = true;
        in.progress.penX = pt(60);
        f = finish(in);
        // Free space is 100 - 60 + 3 = 43, so centring puts the line at 31.5 to 91.5. Halfway from
        // 91.5 to 110 is 100.75, and from 11 on, halfway to 113 is 102.25.
        EXPECT_EQ(points(f.main.right), c.centredTabRight);
        EXPECT_FALSE(f.main.rightEdgeAtLineEnd);

        in = lineOf80();
        in.compositionVersion = c.version;
        in.hasTabs = true;
        in.progress.lineStart = pt(10);
        in.progress.lastTabPosition = pt(85);
        // The right edge is the farther of pen and last tab. The pen stands at 10 + 10 + 80 = 100.
        // The tab counts as 10 + 85 = 95 at 8, so the pen wins, and as 20 + 85 = 105 from 9 on.
        EXPECT_EQ(points(finish(in).main.right), c.lastTabRight);
    }
}

TEST(LineFinishing, LineEndingAfterATabTakesItsEdgeFromTheLineEnd) {
    // Centred, no free space: the edge already stands at the end past the trailing space,
    // is flagged there and is then limited to the slot.
    LineFinishingInput in = lineOf80();
    in.alignment = kAlignCentre;
    in.endsAfterTab = true;
    // Free space is 100 - 103 + 3 = 0, so centring moves nothing and the edge starts at 10 + 103 =
    // 113. The flag is decided on that value, before the edge is held at 110.
    in.progress.penX = pt(103);
    Finished f = finish(in);
    EXPECT_TRUE(f.main.rightEdgeAtLineEnd);
    EXPECT_EQ(points(f.main.right), 110);

    // Right-aligned with tabs: the line stays where its tabs put it, its edge at the end.
    in = lineOf80();
    in.alignment = kAlignRight;
    // Moving the line by its free space, as for right alignment without tabs, would start it at 33
    // and pull the text off its tab positions.
    in.hasTabs = true;
    in.endsAfterTab = true;
    f = finish(in);
    EXPECT_EQ(points(f.main.left), 10);
    EXPECT_EQ(points(f.main.right), 110);
    EXPECT_FALSE(f.main.rightEdgeAtLineEnd);
}

TEST(LineFinishing, RulesTakeTheirPlaceAndLength) {
    LineFinishingInput in = lineOf80();
    in.progress.lineStart = pt(6);
    in.progress.penX = pt(74);  // free stays 23
    in.firstLineIndent = pt(6);
    in.progress.maxFontAscent = pt(9);
    in.ruleAboveRoom = pt(30);

    RuleScratchItem above;
    above.active = true;
    above.absoluteOffset = true;
    above.offset = pt(2);
    above.width = pt(1);
    // Copied before finish() runs, so both rules start from the same settings and differ only in
    // the side of the line they are placed on.
    RuleScratchItem below = above;
    Finished f = finish(in, &above, &below);
    // The offset runs from the line's top to the near side of the rule, and the baseline lies in
    // the middle of its width, hence the extra half point. Below, the same sum goes down from the
    // line's bottom.
    EXPECT_EQ(points(above.baseline), 50 - 0.5 - 2);
    // The 1 pt rule covers 47 to 48. Its box begins half a point above that, at 46.5, and ends one
    // Fixed unit short of 49.
    EXPECT_EQ(above.top, pt(47.5 - 0.5) - 0x8000);
    EXPECT_EQ(above.bottom, above.top + pt(1) + 0x17FFF);
    EXPECT_EQ(points(below.baseline), 62 + 2 + 0.5);
    // Indents: from the paragraph's left indent (the first-line indent given back) to the
    // slot's end.
    EXPECT_EQ(points(above.left), 10);
    EXPECT_EQ(points(above.right), 110);

    // A relative offset shares the room above the line's ascent: half of 50 - 30 - 1 - 9.
    RuleScratchItem relative = above;
    // The copy still holds the position worked out for the absolute rule; finishing it again
    // replaces that.
    relative.absoluteOffset = false;
    relative.offset = pt(0.5);
    finish(in, &relative, nullptr);
    // The room is 50 - 30 - 1 - 9 = 10 pt, and an offset of 0.5 takes 5 of it. The baseline then
    // goes up from the line's top by those 5, half the rule's width and the 9 pt ascent, to 35.5.
    EXPECT_EQ(points(relative.baseline), 50 - 5 - 0.5 - 9);

    struct Case {
        int16_t mode;
        double leftInset, rightInset;
        bool kept;
        double left, right;
        const char* why;
    };
    // The line runs from 16 to 16 + 74 = 90, or 87 without its trailing space, which is 71 pt of
    // text. Insets of 40 and 31 use up all 71, so both ends meet at 56 and the rule is dropped; 40
    // and 30 leave 56 to 57.
    const Case cases[] = {
        {kRuleLengthText, 0, 0, true, 16, 87, "text: the line's own extent without its trailing space"},
        {kRuleLengthColumn, 0, 0, true, 10, 110, "column edges"},
        {kRuleLengthIndents, 2, 3, true, 12, 107, "insets shorten it"},
        {kRuleLengthColumn, -5, -5, true, 10, 110, "negative insets stop at the column"},
        {kRuleLengthText, 40, 31, false, 0, 0, "insets that meet: dropped"},
        {kRuleLengthText, 40, 30, true, 56, 57, "insets that leave a point: kept"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        RuleScratchItem rule;
        rule.active = true;
        rule.lengthMode = c.mode;
        rule.leftInset = pt(c.leftInset);
        rule.rightInset = pt(c.rightInset);
        finish(in, nullptr, &rule);
        // Dropping a rule clears its active flag, so its edges mean nothing afterwards and are
        // compared only for rules that were kept.
        EXPECT_EQ(rule.active, c.kept);
        if (c.kept) {
            EXPECT_EQ(points(rule.left), c.left);
            EXPECT_EQ(points(rule.right), c.right);
        }
    }
    // A rule turned off is left alone.
    RuleScratchItem off;
    off.left = pt(3);
    finish(in, &off, nullptr);
    EXPECT_EQ(off.left, pt(3));
    EXPECT_EQ(f.main.left, pt(16));
}

TEST(LineFinishing, IndentValueMovesWithAlignmentAndPassesToTheNextLine) {
    struct Case {
        int32_t alignment;
        int32_t tabCount, tabCountAtIndent;
        int16_t want;  // 1/8 points
        const char* why;
    };
    // An indent at 1 pt (8); 23 pt free.
    const Case cases[] = {
        {kAlignLeft, 0, 0, 8, "left: stays"},
        {kAlignCentre, 0, 0, 8 + 92, "centred: half the free space"},
        {kAlignRight, 0, 0, 8 + 184, "right: all the free space"},
        {kAlignCentre, 2, 1, 8, "a tab after the indent: stays"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        LineFinishingInput in = lineOf80();
        in.alignment = c.alignment;
        in.hasTabs = c.tabCount != 0;
        in.tabCount = c.tabCount;
        in.tabCountAtIndent = c.tabCountAtIndent;
        in.progress.markIndentHere(pt(1));
        Finished f = finish(in);
        EXPECT_EQ(f.main.indentValue, c.want);
        // The scratch item counts eighths of a point, the line state Fixed units, and 65536 / 8 =
        // 8192 converts between them.
        EXPECT_EQ(f.line.indentValue, Fixed(c.want) * 8192);
        EXPECT_EQ(f.line.indentLines, kIndentHereLines);
        EXPECT_EQ(f.main.indentLines, kIndentHereLines);
    }
    // A line without an indent of its own takes the one in force.
    LineScratchItem main;
    LineState line;
    line.indentValue = pt(12.5);
    // Called directly because finish() would supply a fresh state without the indent already in
    // force: 12.5 pt, or 100 eighths.
    finishLineGeometry(lineOf80(), main, line, nullptr, nullptr);
    EXPECT_EQ(main.indentValue, 100);
    EXPECT_EQ(line.indentValue, pt(12.5));
}

TEST(LineFinishing, FixedWidthLineTakesTheMinimumWidth) {
    LineFinishingInput in = lineOf80();
    in.fixedWidth = true;
    in.minimumWidth = pt(200);
    Finished f = finish(in);
    // The minimum width takes the place of the slot's end: 200 - 80 + 3 = 123.
    EXPECT_EQ(points(f.result.free), 123);
    in.alignment = kAlignRight;
    f = finish(in);
    // Not limited to the slot's end.
    EXPECT_EQ(points(f.main.right), 10 + 123 + 80);
}

TEST(LineReshape, LineBreakingAWordIsShapedAgainOnceThenFinished) {
    // "abcdef" broken after "abc": the line ends inside the word at the current position.
    LineEndFacts facts;
    facts.lineStart = 10;
    facts.endPosition = facts.currentPosition = 13;
    facts.limitPosition = 13;
    facts.holdsText = true;
    facts.insideWord = true;
    LineReshapeState state;
    // Any value other than the line's end will do here; a continue position equal to the end would
    // mean that the line has already been shaped for this break.
    state.continuePosition = 40;
    EXPECT_TRUE(lineNeedsReshape(facts, state));
    // The line's end is recorded as the place to continue from. The second call below finds it
    // unchanged and lets the line finish, so the same state object has to be passed again, or the
    // line would ask for shaping without end.
    EXPECT_EQ(state.continuePosition, 13);
    EXPECT_FALSE(state.recheck);
    // Composed again after the shaping, the line ends at the same place and finishes.
    EXPECT_FALSE(lineNeedsReshape(facts, state));
    EXPECT_FALSE(state.recheck);
}

TEST(LineReshape, WhatAsksForShaping) {
    struct Case {
        bool recheck;
        bool holdsText, insideWord, hyphen, trailing, storyEnd;
        int32_t end, current, limit;
        bool reshape, recheckAfter;
        const char* why;
    };
    // Without a recheck only a word broken at the current position asks for shaping, and a hyphen,
    // the story's end or a current position past the line's end rules it out. With a recheck, a
    // hyphen, trailing spaces or an end before the limit is reason enough. A line without text
    // asks for nothing.
    const Case cases[] = {
        {false, true, false, false, true, false, 13, 13, 13, false, false, "a break at a space, no recheck"},
        {false, true, true, false, false, true, 13, 13, 13, false, false, "inside the story's last word"},
        {false, true, true, false, false, false, 13, 14, 13, false, false, "the current position is past the end"},
        {false, true, true, true, false, false, 13, 13, 13, false, false, "a hyphen ends the line"},
        {true, true, false, true, false, false, 13, 13, 13, true, false, "recheck: the hyphenated word"},
        {true, true, false, false, true, false, 13, 13, 13, true, false, "recheck: the word after the spaces"},
        {true, true, false, false, false, false, 12, 12, 13, true, false, "recheck: a line ending before the limit"},
        {true, true, false, false, false, false, 13, 13, 13, false, true, "recheck with nothing around the break"},
        {true, false, true, false, false, false, 13, 13, 13, false, true, "a line without text"},
        {false, false, true, false, false, false, 13, 13, 13, false, true,
         "a word broken in a line without text: the flag stays for the next line"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        LineEndFacts facts{10, c.end, c.current, c.limit, c.holdsText, c.insideWord, c.hyphen, c.trailing, c.storyEnd};
        LineReshapeState state{c.recheck, 40};
        EXPECT_EQ(lineNeedsReshape(facts, state), c.reshape);
        // A reshape uses up the recheck flag. Where nothing is shaped, a set flag stays set, and a
        // word broken in a line without text raises it.
        EXPECT_EQ(state.recheck, c.recheckAfter);
        // The continue position moves only with a reshape; otherwise the 40 it started with is
        // left alone.
        EXPECT_EQ(state.continuePosition, c.reshape ? c.end : 40);
    }
}

}  // namespace
