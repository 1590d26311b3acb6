// Which box of a chain holds a story position, read from the boxes' composed lines: a
// chain of three boxes showing 10, 8 and 5 characters, each list ending with the entry
// that sends the text on to the next box.
#include <gtest/gtest.h>

#include <memory>

#include "document/item_notification.h"
#include "items/text_box_item.h"
#include "modules/module_callback_table.h"
#include "modules/module_slots.h"
#include "text/composition/recomposition_queue.h"
#include "text/composition/line_state.h"
#include "text/text_composition.h"

namespace {

class BoxHoldingPosition : public ::testing::Test {
protected:
    void SetUp() override {
        const int32_t starts[3] = {0, 10, 18};
        const int32_t lengths[3] = {10, 8, 5};
        for (int i = 0; i < 3; ++i) {
            boxes[i] = std::make_unique<TextBoxItem>(-1);
            LineItemList& lines = boxes[i]->lines;
            lines.settingWord = starts[i];
            lines.state = 1;  // composed
            LineRecord line;
            line.length = lengths[i];
            lines.appendLine(line);
            LineRecord end;
            end.position = lengths[i];
            end.kind = i < 2 ? lineKindBoxEnd : lineKindColumnEnd;
            lines.appendLine(end);
            if (i > 0) {
                boxes[i]->previousBox = boxes[i - 1].get();
                boxes[i - 1]->nextBox = boxes[i].get();
            }
        }
    }
    void TearDown() override {
        for (auto& box : boxes) box->previousBox = box->nextBox = nullptr;
    }
    ItemObject* at(int i) { return boxes[i].get(); }
    std::unique_ptr<TextBoxItem> boxes[3];
};

TEST_F(BoxHoldingPosition, TheBoxWhoseLinesReachThePosition) {
    const struct {
        int from;
        int32_t position;
        int found;
    } cases[] = {
        {0, 0, 0},  {0, 5, 0},  {0, 10, 0} /* a box's end belongs to it without composing */,
        {0, 12, 1}, {2, 3, 0} /* the search goes back first */, {1, 18, 1},
        {0, 21, 2}, {0, 500, 2} /* past the text: the last box */,
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " " << c.position);
        EXPECT_EQ(boxHoldingPosition(at(c.from), c.position, 0), at(c.found));
    }
    ItemObject picture(kItemPictureBox);
    EXPECT_EQ(boxHoldingPosition(&picture, 0, 0), nullptr);
    EXPECT_EQ(boxHoldingPosition(nullptr, 0, 1), nullptr);
}

TEST_F(BoxHoldingPosition, ABoxWithoutAStartGivesWayToItsPreviousBox) {
    boxes[1]->lines.settingWord = -1;
    EXPECT_EQ(boxHoldingPosition(at(0), 12, 0), at(0));
    boxes[0]->lines.settingWord = -1;
    boxes[0]->nextBox = nullptr;
    boxes[1]->previousBox = nullptr;
    EXPECT_EQ(boxHoldingPosition(at(0), 3, 0), at(0)) << "a first box has nothing before it";
}

TEST_F(BoxHoldingPosition, ComposingPassesInsideABoxWithoutRecomposing) {
    EXPECT_EQ(boxHoldingPosition(at(0), 12, 1), at(1));
    EXPECT_EQ(boxHoldingPosition(at(2), 4, 1), at(0));
    EXPECT_EQ(boxes[0]->lines.lineCount(), 2) << "the lines were read as they are";
}

TEST(BoxHoldingPositionSlot, ModulesReachTheLookup) {
    ModuleCallbackTable table{};
    fillModuleCallbackTable(&table);
    EXPECT_EQ(moduleSlotFunction<moduleSlot::boxHoldingPosition>(table), &boxHoldingPosition);
}

}  // namespace

namespace {

// A flush recomposes the deferred boxes, under the hold, and a hold that is set keeps them.
TEST(DeferredFlush, RecomposesTheDeferredBoxesUnderTheHoldAndWaitsWhileHeld) {
    TextBoxItem a(-1), b(-1);
    DeferredCompositionSet& set = deferredCompositionSet();
    set.boxes = {&a, &b};
    setRecompositionHold(1);
    flushPendingRecomposition(0);
    EXPECT_EQ(set.boxes.size(), 2u) << "a held flush recomposes nothing";
    EXPECT_EQ(a.recomposeCount, 0);
    setRecompositionHold(0);
    flushPendingRecomposition(0);
    EXPECT_TRUE(set.boxes.empty());
    EXPECT_EQ(a.recomposeCount, 1);
    EXPECT_EQ(b.recomposeCount, 1);
    EXPECT_EQ(getRecompositionHold(), 0) << "the hold comes back as it was";
}

}  // namespace
