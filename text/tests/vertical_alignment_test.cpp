/*
 * Checks how the lines of a text column are moved down to use up its free height. The first tests
 * feed plain numbers to the helpers that choose a mode, round the free space, halve it and share
 * it out. The later ones build small line lists by hand, run the whole pass over them in place and
 * compare the resulting tops. The last one lets a hook handler answer with offsets of its own.
 * Expected values use the same fixed-point integer arithmetic as the results, so comparisons are
 * exact.
 */
#include "text/composition/vertical_alignment.h"

#include <gtest/gtest.h>

#include <vector>

#include "items/item_property_tables.h"
#include "items/text_box_item.h"
#include "modules/hook_bus.h"
#include "text/composition/line_state.h"
#include "text/line_item_list.h"
#include "text/tests/line_test_values.h"
#include "toolbox/memory.h"

namespace {

using line_test::pt;

// Gives the box a property record of its own for the test's length.
class PropertyRecordScope {
public:
    // Creates the shared property table if there is none yet and notes that in made_, so that the
    // destructor frees a table of its own making and leaves one that was there before. The box
    // holds the record by index, so it must not be used for a property lookup once the scope has
    // ended.
    explicit PropertyRecordScope(TextBoxItem& box, uint32_t word3) {
        made_ = textBoxPropertyTable == nullptr;
        if (made_) initTextBoxPropertyTable();
        TextBoxPropertyRecord record{};
        record.words[3] = word3;
        box.textBoxPropertyIndex = int16_t(appendTextBoxPropertyRecord(&record));
    }
    // Takes off the last record of the table, whichever that is. Scopes must therefore end in the
    // reverse order of their making, with no other record appended while one is open.
    ~PropertyRecordScope() {
        removeLastTextBoxPropertyRecord();
        if (made_) freeTextBoxPropertyTable();
    }

private:
    bool made_ = false;
};

TEST(VerticalAlignmentMode, DisabledModesFallBackToTheFirstEnabled) {
    // Disable bits: 1 top, 2 bottom, 4 centred, 8 justified.
    struct Case {
        uint8_t alignment;
        uint16_t disabled;
        int16_t expected;
        const char* why;
    };
    // Modes and bits are numbered in different orders: mode 1 is centred with bit 4, mode 2 is
    // bottom with bit 2. The fallback tries top, then centred, then bottom: for mode 3 with bits
    // 8, 1 and 4 set, just bottom is left. With all four bits set the answer is top, although its
    // own bit is set.
    const Case cases[] = {
        {2, 0, kAlignBottom, "nothing disabled"},
        {0, 0x1, kAlignCentre, "top disabled: centred"},
        {0, 0x1 | 0x4, kAlignBottom, "top and centre disabled"},
        {1, 0x4, kAlignTop, "centre disabled: top"},
        {2, 0x2, kAlignTop, "bottom disabled: top"},
        {3, 0x8 | 0x1 | 0x4, kAlignBottom, "only bottom left"},
        {3, 0xF, kAlignTop, "all disabled"},
        {9, 0, kAlignTop, "a byte out of range reads as top"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(verticalAlignmentMode(c.alignment, c.disabled), c.expected);
    }
}

TEST(VerticalAlignmentMode, ReadsTheBoxAndItsPropertyRecord) {
    TextBoxItem box;
    box.field25Value = kAlignTop;
    EXPECT_EQ(verticalAlignmentMode(&box), kAlignTop);
    box.field25Value = kAlignJustified;
    EXPECT_EQ(verticalAlignmentMode(&box), kAlignJustified);
    EXPECT_EQ(verticalAlignmentMode(nullptr), kAlignTop);

    // The record's 16-bit word at offset 14 disables top: a top box is centred.
    box.field25Value = kAlignTop;
    PropertyRecordScope record(box, 0x1u << 16);
    EXPECT_EQ(verticalAlignmentMode(&box), kAlignCentre);
}

TEST(BoxTextMode, RestrictionsFallBackAlongOneZeroThree) {
    // Restriction bits: 1 disables 0, 2 disables 1, 4 disables 3.
    struct Case {
        int16_t value;
        uint16_t restriction;
        int16_t recordValue, expected;
        const char* why;
    };
    // The chain runs 1, 0, 3 and is entered at the value itself, or at 1 for a value of 2. With
    // value 1 and restriction 3, both 1 and 0 are barred and 3 is taken. Running off the end gives
    // 1, as for value 3 with bit 4. A restriction of 7 would leave no step allowed, so there the
    // record's value decides.
    const Case cases[] = {
        {2, 0, 1, 2, "no restriction keeps the value"},
        {2, 7, 1, 1, "7 forces the record's value"},
        {0, 7, 3, 3, "forced 3"},
        {0, 0x1, 0, 3, "0 disabled: on to 3"},
        {1, 0x2, 0, 0, "1 disabled: on to 0"},
        {1, 0x2 | 0x1, 0, 3, "1 and 0 disabled: 3"},
        {3, 0x4, 0, 1, "3 disabled, chain ends: 1"},
        {2, 0x4, 0, 1, "2 enters the chain at 1"},
        {2, 0x2, 0, 0, "2 enters at 1, which is disabled"},
        {0, 0x1 | 0x4, 0, 1, "everything after 0 disabled: 1"},
        {3, 0x1, 0, 3, "3 allowed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(boxTextMode(c.value, c.restriction, c.recordValue), c.expected);
    }
}

TEST(BoxTextMode, ReadsTheTwoBytesAndTheRecordWord) {
    TextBoxItem box;
    box.field31Flag = 1;
    box.field32Flag = 0;
    EXPECT_EQ(boxTextMode(&box), 2);
    // Bits 12 to 14 at 7 force the record's bits 21 and 22 (here 3).
    PropertyRecordScope record(box, 7u << 12 | 3u << 21);
    EXPECT_EQ(boxTextMode(&box), 3);
}

TEST(VerticalAlignmentSpace, GridRoundingByDivisionAndOnlyWithAPositiveIncrement) {
    struct Case {
        Fixed space, increment, expected;
    };
    const Case cases[] = {
        {pt(30), pt(12), pt(24)},
        {pt(24), pt(12), pt(24)},
        {pt(11), pt(12), 0},
        {pt(30), 0, pt(30)},            // grid off: no rounding (and no endless loop)
        {pt(30), -pt(12), pt(30)},      // a negative increment is no grid either
        {pt(30000), 1, pt(30000)},      // far from the increment: division, not steps
        {pt(30) + 5, pt(10), pt(30)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.space << " by " << c.increment);
        EXPECT_EQ(wholeIncrements(c.space, c.increment), c.expected);
    }
}

TEST(VerticalAlignmentSpace, CentringRoundsToTheGridWithGridLockedLines) {
    struct Case {
        Fixed space, increment;
        bool locked;
        Fixed expected;
        const char* why;
    };
    // The first two rows differ in nothing but the lock, without which the increment has no
    // effect. With it, 22 takes one increment of 12, and the 10 left are over 6, so one more is
    // added. The 10 of the fourth row are over 6 too, but stay at 0 because no increment was taken
    // before.
    const Case cases[] = {
        {pt(30), pt(12), false, pt(15), "not locked: half"},
        {pt(30), pt(12), true, pt(12), "15 rounds down to 12 (3 left, below half)"},
        {pt(44), pt(12), true, pt(24), "22: 12 taken, 10 left over half an increment: 24"},
        {pt(20), pt(12), true, 0, "10: no whole increment taken, none added"},
        {pt(36), pt(12), true, pt(12), "18: 6 left is not over half"},
        {pt(30), 0, true, pt(15), "grid off"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(centringOffset(c.space, c.increment, c.locked), c.expected);
    }
}

TEST(VerticalAlignmentSpace, JustificationShares) {
    struct Case {
        Fixed space;
        int32_t lines, gaps;
        Fixed maximum, gap, line;
        const char* why;
    };
    // Ten lines have nine spaces between them, three of which are also paragraph gaps. In the
    // first row 60 over 3 gaps is 20 each, cut to 12; the 24 points left go over all nine spaces,
    // a little under 2.67 points each. A paragraph gap thus receives both shares.
    const Case cases[] = {
        {pt(60), 10, 3, pt(12), pt(12), Fixed((int64_t(pt(60)) - 3 * pt(12)) / 9), "gaps capped at the maximum"},
        {pt(30), 10, 3, pt(12), pt(10), 0, "gaps under the maximum take it all"},
        {pt(30), 4, 0, pt(12), 0, pt(10), "no gaps: between the lines"},
        {pt(30), 1, 0, pt(12), 0, 0, "one line and no gap stays"},
        {pt(30), 4, 2, 0, 0, pt(10), "no maximum (record flag): all between the lines"},
        {pt(10), 4, 0, pt(12), 0, pt(10) / 3, "integer division drops the remainder"},
        {-pt(10), 4, 1, pt(12), 0, 0, "no free space: nothing moves"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const JustificationShares s = justificationShares(c.space, c.lines, c.gaps, c.maximum);
        EXPECT_EQ(s.gap, c.gap);
        EXPECT_EQ(s.line, c.line);
    }
}

// Columns of 12-point lines in a 100-point column: a line's top, baseline and bottom
// follow from its top.
LineRecord textLine(Fixed top, bool endsParagraph = false, bool gridLocked = false) {
    LineRecord l;
    l.kind = 0;
    l.top = top;
    l.baseline = top + pt(9);
    l.bottom = top + pt(12);
    l.ascent = pt(9);
    l.descent = pt(3);
    l.endsParagraph = endsParagraph;
    l.gridLocked = gridLocked;
    return l;
}
// The bottom of the end item is where its column ends, and the free space is measured up to it.
// The default of 100 matches the areaHeight that settings gives; a test with another column end
// passes its own value.
LineRecord endItem(LineStatus kind, Fixed bottom = pt(100)) {
    LineRecord l;
    l.kind = kind;
    l.top = 0;
    l.bottom = bottom;
    return l;
}
LineItemList listOf(std::vector<LineRecord> lines) {
    LineItemList list;
    list.lines = std::move(lines);
    return list;
}
// Positions here differ from those in list.lines once a rule or a column end stands in between:
// with a column end at index 1, the second entry is list.lines[2].
std::vector<Fixed> tops(const LineItemList& list) {
    std::vector<Fixed> out;
    for (const LineRecord& l : list.lines)
        if (isTextLineKind(l.kind)) out.push_back(l.top);
    return out;
}
VerticalAlignmentSettings settings(int16_t mode, Fixed grid = 0, Fixed maximum = 0) {
    VerticalAlignmentSettings s;
    s.mode = mode;
    s.gridIncrement = grid;
    s.paragraphMaximum = maximum;
    s.areaHeight = pt(100);
    return s;
}

TEST(VerticalAlignmentPass, EachModeWithAndWithoutTheGrid) {
    // Three lines, 0 to 36: 64 points free; the last line ends its paragraph.
    struct Case {
        int16_t mode;
        Fixed grid;
        bool locked;
        std::vector<Fixed> expected;
        const char* why;
    };
    // The free space is rounded to the grid before the mode shares it out. For justified with a
    // grid of 12, 64 becomes 60 and the two spaces take 30 each, so the tops go from 0, 12 and 24
    // to 0, 42 and 84.
    const Case cases[] = {
        {kAlignTop, 0, false, {0, pt(12), pt(24)}, "top: unchanged"},
        {kAlignCentre, 0, false, {pt(32), pt(44), pt(56)}, "centred, grid off"},
        {kAlignCentre, pt(10), false, {pt(30), pt(42), pt(54)}, "centred: 60 on the grid, halved"},
        {kAlignCentre, pt(10), true, {pt(30), pt(42), pt(54)}, "centred, locked: 30 stays 30"},
        {kAlignCentre, pt(14), true, {pt(28), pt(40), pt(52)}, "centred, locked: 56 / 2 = 28 on the grid"},
        {kAlignBottom, 0, false, {pt(64), pt(76), pt(88)}, "bottom, grid off: no endless rounding"},
        {kAlignBottom, -pt(12), false, {pt(64), pt(76), pt(88)}, "bottom, negative increment"},
        {kAlignBottom, pt(12), false, {pt(60), pt(72), pt(84)}, "bottom: 64 rounded to 60"},
        {kAlignJustified, 0, false, {0, pt(44), pt(88)}, "justified: 32 between each two lines"},
        {kAlignJustified, pt(12), false, {0, pt(42), pt(84)}, "justified: 60 on the grid"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        LineItemList list = listOf({textLine(0, false, c.locked), textLine(pt(12), false, c.locked),
                                    textLine(pt(24), true, c.locked), endItem(lineKindStoryEnd)});
        alignLinesVertically(list, settings(c.mode, c.grid), nullptr);
        EXPECT_EQ(tops(list), c.expected);
        // alignOffset records how far the line was moved, and the baseline has to move with the
        // top. For bottom with a grid of 12 the last line goes from 24 to 84: offset 60, baseline
        // 93.
        EXPECT_EQ(list.lines[2].alignOffset, c.expected[2] - pt(24));
        EXPECT_EQ(list.lines[2].baseline, c.expected[2] + pt(9));
    }
}

TEST(VerticalAlignmentPass, ATopInsetMovesTheAreaNotItsFreeSpace) {
    // A 100-point area below a 10-point top inset: the lines start at 10, the column end
    // lies at 110, and 64 points stay free whatever the inset; a top-aligned last line
    // near the area's bottom keeps its bottom.
    struct Case {
        int16_t mode;
        std::vector<Fixed> expected;
        const char* why;
    };
    const Case cases[] = {
        {kAlignTop, {pt(10), pt(22), pt(34)}, "top: unchanged"},
        {kAlignCentre, {pt(42), pt(54), pt(66)}, "centred: half of 64"},
        {kAlignBottom, {pt(74), pt(86), pt(98)}, "bottom: the last line ends at the area's bottom"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        LineItemList list = listOf({textLine(pt(10)), textLine(pt(22)), textLine(pt(34), true),
                                    endItem(lineKindStoryEnd, pt(110))});
        VerticalAlignmentSettings s = settings(c.mode);
        s.areaTop = pt(10);
        s.topInset = pt(10);
        alignLinesVertically(list, s, nullptr);
        EXPECT_EQ(tops(list), c.expected);
        EXPECT_EQ(list.lines[2].bottom, c.expected[2] + pt(12));
    }
    // A top-aligned line that ends 5 points above the area's bottom is not cut to 100.
    LineItemList low = listOf({textLine(pt(93), true), endItem(lineKindStoryEnd, pt(110))});
    VerticalAlignmentSettings s = settings(kAlignTop);
    s.areaTop = pt(10);
    alignLinesVertically(low, s, nullptr);
    EXPECT_EQ(low.lines[0].bottom, pt(105));
}

TEST(VerticalAlignmentPass, BottomWithGridLockedLinesKeepsThemOnTheGrid) {
    // A locked paragraph, then an unlocked line that does not end a paragraph: the locked
    // lines move by whole increments, the line after them takes the whole free space.
    LineItemList list = listOf({textLine(0, false, true), textLine(pt(12), true, true), textLine(pt(24)),
                                endItem(lineKindStoryEnd)});
    // The lines end at 36, so 64 points are free. The locked lines move by 60, six increments of
    // 10, and the third by 64, which widens the step between the second and third line from 12 to
    // 16 points and brings the last bottom to exactly 100.
    alignLinesVertically(list, settings(kAlignBottom, pt(10)), nullptr);
    EXPECT_EQ(tops(list), (std::vector<Fixed>{pt(60), pt(72), pt(88)}));
}

TEST(VerticalAlignmentPass, JustificationCapsTheParagraphGaps) {
    // Ten lines, gaps after lines 2, 5 and 8, 60 points free, a 12-point maximum: each gap
    // takes 12 points and each line space (60 - 36) / 9.
    std::vector<LineRecord> lines;
    // Tops are 4 points apart, so the last line runs from 36 to 48 and a column end of 108 leaves
    // the 60 points. The line with index 9 ends a paragraph too, but nothing follows it, so it
    // makes no gap.
    for (int i = 0; i < 10; ++i) lines.push_back(textLine(pt(4) * i, i == 2 || i == 5 || i == 8 || i == 9));
    lines.push_back(endItem(lineKindStoryEnd, pt(108)));
    LineItemList list = listOf(lines);
    VerticalAlignmentSettings s = settings(kAlignJustified, 0, pt(12));
    s.areaHeight = pt(108);
    alignLinesVertically(list, s, nullptr);
    const Fixed lineShare = (pt(60) - 3 * pt(12)) / 9;
    const std::vector<Fixed> t = tops(list);
    ASSERT_EQ(t.size(), 10u);
    EXPECT_EQ(t[1] - t[0], pt(4) + lineShare);
    EXPECT_EQ(t[3] - t[2], pt(4) + lineShare + pt(12));
    // Adds up the rounded shares instead of stating 96 points, since nine shares that were each
    // rounded down can fall a few units short of 24 points.
    EXPECT_EQ(t[9], pt(36) + 9 * lineShare + 3 * pt(12));
}

TEST(VerticalAlignmentPass, OneLineAndNoGapIsNotJustified) {
    LineItemList list = listOf({textLine(0, true), endItem(lineKindStoryEnd)});
    alignLinesVertically(list, settings(kAlignJustified, pt(12)), nullptr);
    EXPECT_EQ(tops(list), std::vector<Fixed>{0});
}

TEST(VerticalAlignmentPass, ColumnsAlignApartAndARunAgainChangesNothing) {
    // Column 1: one line, 40-point column end; column 2: two lines, box bottom 100.
    LineItemList list = listOf({textLine(0, true), endItem(lineKindColumnEnd, pt(40)), textLine(0),
                                textLine(pt(12), true), endItem(lineKindStoryEnd)});
    const VerticalAlignmentSettings s = settings(kAlignBottom);
    alignLinesVertically(list, s, nullptr);
    const std::vector<Fixed> expected = {pt(28), pt(76), pt(88)};
    EXPECT_EQ(tops(list), expected);
    // The lines already touch the column bottoms here. The run must still leave alignOffset at the
    // full distance, 28 in the first column and 76 in the second: if it wrote 0 for lines that
    // need no further move, the shift back below would leave them at 28, 76 and 88.
    alignLinesVertically(list, s, nullptr);
    EXPECT_EQ(tops(list), expected);
    // Back to the top by each line's own offset.
    TextBoxItem box;
    box.field25Value = kAlignBottom;
    shiftLinesByOwnOffset(&box, list);
    EXPECT_EQ(tops(list), (std::vector<Fixed>{0, 0, pt(12)}));
    EXPECT_EQ(list.lines[3].alignOffset, 0);
}

TEST(VerticalAlignmentPass, RuleOverlapBytes) {
    // A rule 4 points thick centred 1 point below the first line's bottom meets that line
    // (2) and the next one (1).
    LineRecord rule;
    rule.kind = lineKindRule;
    rule.baseline = pt(13);
    rule.ruleThickness = pt(4);
    // The rule covers 11 to 15, so it meets the line from 0 to 12 before it and the one from 14 to
    // 26 after it, and ends well short of 40.
    LineItemList list = listOf({textLine(0), rule, textLine(pt(14)), textLine(pt(40)), endItem(lineKindStoryEnd)});
    alignLinesVertically(list, settings(kAlignTop), nullptr);
    EXPECT_EQ(list.lines[0].ruleOverlap, 2);
    EXPECT_EQ(list.lines[2].ruleOverlap, 1);
    EXPECT_EQ(list.lines[3].ruleOverlap, 0);  // the open band does not reach it
}

// The test and the handler share static members: answerSize goes in, given comes out. Statics
// outlast a test, hence the reset in SetUp. TearDown merely forgets the handle, which the pass has
// to have freed by then.
class ModuleOffsets : public testing::Test {
protected:
    void SetUp() override {
        startHookBus();
        answerSize = 0;
        given = nullptr;
    }
    void TearDown() override {
        stopHookBus();
        given = nullptr;
    }
    // Ownership of the new handle passes to the caller through the block, so the handler must not
    // dispose it. The copy in given serves to ask later whether it was freed.
    static int32_t answer(void* block) {
        auto* b = static_cast<VerticalOffsetsBlock*>(block);
        given = HandleNewClear(answerSize);
        for (int32_t i = 0; i < answerSize / 4; ++i) reinterpret_cast<int32_t*>(*given)[i] = pt(5) * i;
        b->offsets = given.ref();
        return 0;
    }
    static inline int32_t answerSize = 0;
    static inline Handle given;
};

TEST_F(ModuleOffsets, AModuleAnswerOfOneOffsetPerLineIsUsedAndAnyOtherIgnored) {
    ASSERT_EQ(registerHookHandler(kHookVerticalOffsets, answer, kHookModeInTurn, kHookPriorityFirst, nullptr), 0);
    // The list below has three items, the story end included. 12 bytes are three offsets and
    // match, so the second line moves by its 5 points from 12 to 17; 8 bytes cover the two text
    // lines alone and are ignored, leaving 12.
    for (int32_t size : {12, 8}) {
        SCOPED_TRACE(size);
        answerSize = size;
        TextBoxItem box;
        box.field25Value = kAlignTop;
        LineItemList list = listOf({textLine(0), textLine(pt(12)), endItem(lineKindStoryEnd)});
        alignColumnsVertically(&box, list, 0);
        const std::vector<Fixed> expected = size == 12 ? std::vector<Fixed>{0, pt(17)} : std::vector<Fixed>{0, pt(12)};
        EXPECT_EQ(tops(list), expected);
        // The answer is freed either way.
        EXPECT_FALSE(HandleIsValid(given));
    }
}

}  // namespace
