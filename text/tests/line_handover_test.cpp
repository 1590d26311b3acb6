#include "text/composition/line_handover.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "items/text_box_item.h"
#include "text/composition/box_ends.h"
#include "text/composition/line_state.h"
#include "text/composition/vertical_alignment.h"
#include "text/line_item_list.h"
#include "text/tests/line_test_values.h"

namespace {

using line_test::pt;

LineRecord line(int32_t position, Fixed top, uint32_t kind = 0) {
    LineRecord l;
    l.kind = kind;
    l.position = position;
    l.top = top;
    l.baseline = top + pt(9);
    l.bottom = top + pt(12);
    return l;
}

// A chain of text boxes; box 0 holds four 10-character lines and a box end, each line
// with two glyph items.
class Chain : public testing::Test {
protected:
    void SetUp() override {
        boxes.clear();
        for (int i = 0; i < 3; ++i) boxes.push_back(std::make_unique<TextBoxItem>());
        for (int i = 0; i < 3; ++i) {
            boxes[size_t(i)]->previousBox = i > 0 ? boxes[size_t(i - 1)].get() : nullptr;
            boxes[size_t(i)]->nextBox = i < 2 ? boxes[size_t(i + 1)].get() : nullptr;
        }
        LineItemList& first = list(0);
        for (int i = 0; i < 4; ++i) {
            LineRecord l = line(10 * i, pt(12) * i);
            l.firstItem = first.appendItem(10 * i, 5);
            first.appendItem(10 * i + 5, 5);
            l.itemCount = 2;
            first.lines.push_back(l);
        }
        first.lines.push_back(line(40, 0, lineKindBoxEnd));
        first.compositionIncomplete = true;
        first.overflowLinesA = 3;
        first.overflowLinesB = 1;
        list(1).settingWord = 40;
        list(2).settingWord = 40;
    }
    void TearDown() override {
        for (auto& b : boxes) b->previousBox = b->nextBox = nullptr;
    }
    LineItemList& list(int i) { return boxes[size_t(i)]->lines; }
    std::vector<int32_t> positions(int i) {
        std::vector<int32_t> out;
        for (const LineRecord& l : list(i).lines) out.push_back(l.position);
        return out;
    }
    std::vector<std::unique_ptr<TextBoxItem>> boxes;
};

TEST_F(Chain, TheLastLinesOfAPendingBoxMoveToTheBoxAfterIt) {
    list(2).settingWord = 50;  // box 2 is not part of the move
    EXPECT_EQ(returnLinesToNextBox(boxes[1].get(), 3, 13), 0);
    // Lines from index 3 - 3 + 2 = 2 on leave; the box end now stands at position 20.
    EXPECT_EQ(positions(0), (std::vector<int32_t>{0, 10, 20}));
    EXPECT_EQ(list(0).lines[2].kind, lineKindBoxEnd);
    EXPECT_EQ(list(0).lines[2].carriedLines, 2);
    EXPECT_EQ(list(0).itemCount(), 4);  // the moved lines' glyphs go with them
    EXPECT_EQ(list(0).overflowLinesA, 0);
    EXPECT_EQ(list(0).overflowLinesB, 0);
    EXPECT_EQ(list(1).textStart(), 20);
    EXPECT_EQ(list(2).textStart(), 50);
}

TEST_F(Chain, EveryBoxThatStartedWithTheReceiverMovesWithIt) {
    // Box 1 starts where box 2 does (it shows nothing): the lines come from box 0 and
    // both boxes start at the moved lines.
    returnLinesToNextBox(boxes[2].get(), 2, 13);
    EXPECT_EQ(positions(0), (std::vector<int32_t>{0, 10, 20, 30}));
    EXPECT_EQ(list(1).textStart(), 30);
    EXPECT_EQ(list(2).textStart(), 30);
}

TEST_F(Chain, ABoxThatIsNotPendingKeepsItsLines) {
    list(0).compositionIncomplete = false;
    EXPECT_EQ(returnLinesToNextBox(boxes[1].get(), 3, 13), 0);
    EXPECT_EQ(list(0).lineCount(), 5);
    EXPECT_EQ(list(1).textStart(), 40);
    // Nor does a first box, or a request for no lines.
    EXPECT_EQ(returnLinesToNextBox(boxes[0].get(), 3, 13), 0);
    list(0).compositionIncomplete = true;
    returnLinesToNextBox(boxes[1].get(), 0, 13);
    EXPECT_EQ(list(0).lineCount(), 5);
}

TEST_F(Chain, RulesOfTheFirstMovedLineGoWithIt) {
    LineRecord rule = line(20, pt(24), lineKindRule);
    list(0).lines.insert(list(0).lines.begin() + 2, rule);  // a rule above the line at 20
    returnLinesToNextBox(boxes[1].get(), 3, 13);
    EXPECT_EQ(positions(0), (std::vector<int32_t>{0, 10, 20}));
    EXPECT_EQ(list(0).lines[2].kind, lineKindBoxEnd);
    EXPECT_EQ(list(0).lines[2].carriedLines, 3);
    // A grid-locked rule above its line stays behind.
    SetUp();
    rule.gridLocked = true;
    list(0).lines.insert(list(0).lines.begin() + 2, rule);
    returnLinesToNextBox(boxes[1].get(), 3, 13);
    EXPECT_EQ(list(0).lines[2].kind, lineKindRule);
}

TEST_F(Chain, TheIndentOfMovedLinesGoesOnFromVersionEight) {
    struct Case {
        int16_t version, indentLines;
        int16_t expected;
    };
    const Case cases[] = {{8, kIndentToParagraphEnd, 40}, {8, kIndentToParagraphEndStart, 40}, {8, 3, 0}, {7, 255, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.version << " " << c.indentLines);
        SetUp();
        list(0).lines[2].indentLines = c.indentLines;
        list(0).lines[2].indentValue = 40;
        EXPECT_EQ(returnLinesToNextBox(boxes[1].get(), 3, c.version), c.expected);
    }
}

TEST_F(Chain, SettlingEmptiesPendingKeepsAndAlignsPendingAlignments) {
    // Box 0 waits for its alignment (bottom of a 100-point area), box 1 for its keep.
    boxes[0]->field25Value = kAlignBottom;
    list(0).compositionStatus = 3;
    list(0).lines.back().bottom = pt(100);
    list(1).compositionIncomplete = true;
    list(1).compositionStatus = 1;
    list(1).lines.push_back(line(40, 0));
    settleBackward(boxes[1].get(), 0);
    EXPECT_FALSE(list(1).compositionIncomplete);
    EXPECT_EQ(list(1).lineCount(), 0);
    EXPECT_EQ(list(1).textStart(), 40);
    EXPECT_FALSE(list(0).compositionIncomplete);
    EXPECT_EQ(list(0).compositionStatus, 0);
    // The box end's bottom limit is 100 and the lowest line ends at 48.
    EXPECT_EQ(list(0).lines[0].alignOffset, pt(52));
    EXPECT_EQ(list(0).lines[3].top, pt(36) + pt(52));
}

TEST_F(Chain, SettlingStopsAtABoxThatIsNotPending) {
    list(0).compositionIncomplete = false;
    list(0).compositionStatus = 1;
    list(1).compositionIncomplete = true;
    settleBackward(boxes[1].get(), 0);
    EXPECT_EQ(list(0).lineCount(), 5);
}

TEST_F(Chain, KeepingFollowingLinesHandsOverWhatTheNextBoxAsksFor) {
    // Box 2 is the last box that starts where box 1 does: its request counts.
    list(2).linesMovedBack = 3;
    int32_t position = 40;
    const ChainKeepResult r = keepFollowingLines(boxes[0].get(), &position, 13, 0);
    EXPECT_EQ(positions(0), (std::vector<int32_t>{0, 10, 20}));
    EXPECT_EQ(list(1).textStart(), 20);
    EXPECT_EQ(list(2).textStart(), 20);  // box 2 started with box 1
    EXPECT_EQ(list(1).linesMovedBack + list(2).linesMovedBack, 0);
    EXPECT_TRUE(r.compositionLeft);
}

TEST_F(Chain, KeepingFollowingLinesWithNothingAsked) {
    // The next box starts where this one ended: the pending box is settled.
    int32_t position = 40;
    list(0).compositionStatus = 0;
    ChainKeepResult r = keepFollowingLines(boxes[0].get(), &position, 13, 0);
    EXPECT_FALSE(r.compositionLeft);
    EXPECT_FALSE(list(0).compositionIncomplete);
    // A next box that is itself pending stops the walk.
    list(0).compositionIncomplete = true;
    list(1).compositionIncomplete = true;
    list(1).linesMovedBack = 2;
    r = keepFollowingLines(boxes[0].get(), &position, 13, 0);
    EXPECT_EQ(list(0).lineCount(), 5);
    EXPECT_TRUE(list(0).compositionIncomplete);
    // The last box of a chain is settled.
    list(2).compositionIncomplete = true;
    list(2).compositionStatus = 1;
    list(2).lines.push_back(line(40, 0));
    keepFollowingLines(boxes[2].get(), &position, 13, 0);
    EXPECT_EQ(list(2).lineCount(), 0);
}

TEST(LineCounters, IndentAndHyphenCounters) {
    struct Case {
        int16_t indentLines;
        bool hold;
        int16_t hyphens;
        bool hyphen;
        int16_t expectIndent;
        bool indentCleared;
        int16_t expectHyphens;
    };
    const Case cases[] = {
        {0, false, 3, false, 0, false, 5},
        {255, false, 3, true, 255, false, 2},
        {254, false, 0, true, 255, false, 0},
        {3, false, 8, true, 2, false, 8},      // 8 is unlimited: never counted down
        {1, false, 1, true, 0, true, 0},       // 1 to 0 clears the indent value
        {3, true, 2, false, 3, false, 5},      // held
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.indentLines << " " << c.hyphens);
        LineState s;
        s.indentLines = c.indentLines;
        s.indentValue = pt(10);
        s.holdIndentCount = c.hold;
        s.hyphensInRow = c.hyphens;
        advanceLineCounters(s, c.hyphen, 5);
        EXPECT_EQ(s.indentLines, c.expectIndent);
        EXPECT_EQ(s.indentValue, c.indentCleared ? 0 : pt(10));
        EXPECT_EQ(s.hyphensInRow, c.expectHyphens);
    }
}

TEST(LineCounters, HyphenRunsAfterALine) {
    LineItemList list;
    for (int i = 0; i < 5; ++i) {
        LineRecord l = line(10 * i, pt(12) * i);
        l.endsWithHyphen = i >= 1 && i <= 3;  // lines 1 to 3 end with hyphens
        list.lines.push_back(l);
    }
    EXPECT_TRUE(hyphenRunAllows(3, list, 0));
    EXPECT_FALSE(hyphenRunAllows(2, list, 0));
    EXPECT_TRUE(hyphenRunAllows(2, list, 1));
    EXPECT_TRUE(hyphenRunAllows(0, list, 3));  // the next line has no hyphen
}

TEST(LineCounters, RuleItemsBeforeALine) {
    LineItemList list;
    list.lines.push_back(line(0, 0));
    LineRecord below = line(10, 0, lineKindRule);
    below.ruleBelow = true;
    LineRecord lockedAbove = line(10, 0, lineKindRule);
    lockedAbove.gridLocked = true;
    list.lines.push_back(line(10, 0, lineKindRule));
    list.lines.push_back(below);
    list.lines.push_back(line(10, pt(12)));
    EXPECT_EQ(ruleItemsBefore(list, 3), 2);
    EXPECT_EQ(ruleItemsBefore(list, 1), 0);  // a rule of another position
    list.lines.insert(list.lines.begin() + 2, lockedAbove);
    EXPECT_EQ(ruleItemsBefore(list, 4), 1);  // the locked rule above ends the count
    EXPECT_EQ(ruleItemsBefore(list, 0), 0);
}

}  // namespace
