// The move tracker driven through the input timeline over a window at the screen's origin
// (no view: its pixels are page points): a drag moves the item by its travel once, at the
// release; a place the item's limits refuse, and a press without 5 pixels of movement,
// leave it where it was; in live mode the item itself follows. Drags of a selection, a
// group and a group member undo and redo as one step.
#include "items/ui/item_move_tracker.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "document/current_document.h"
#include "items/current_item.h"
#include "items/document_switch.h"
#include "items/group_structure.h"
#include "items/item_edit_state.h"
#include "items/tests/tracking_fixture.h"
#include "items/ui/tests/tracker_window_fixture.h"
#include "modules/hook_bus.h"
#include "toolbox/clock.h"
#include "toolbox/ui/input_timeline.h"
#include "toolbox/ui/message_queue.h"
#include "toolbox/ui/windows.h"
#include "undo/tests/item_undo_fixture.h"
#include "undo/undo_commands.h"
#include "undo/undo_stack.h"

namespace {

// A press at (v, h), a move halfway, on by (dv, dh) and the release there.
int16_t dragBy(ItemMoveTracker& tracker, int v, int h, int dv, int dh) {
    const uint32_t t = TickCountMillis();
    InputScriptSet({{t, {h, v}, kButtonLeft, 0, {}},
                    {t + 50, {h + dh / 2, v + dv / 2}, kButtonLeft, 0, {}},
                    {t + 100, {h + dh, v + dv}, kButtonLeft, 0, {}},
                    {t + 150, {h + dh, v + dv}, 0, 0, {}}});
    return tracker.track();
}

// A press at (v, h), a move 40 and 30 pixels away, back to the press and the release there.
void outAndBack(int v, int h) {
    const uint32_t t = TickCountMillis();
    InputScriptSet({{t, {h, v}, kButtonLeft, 0, {}},
                    {t + 50, {h + 40, v + 30}, kButtonLeft, 0, {}},
                    {t + 100, {h, v}, kButtonLeft, 0, {}},
                    {t + 150, {h, v}, 0, 0, {}}});
}

class ItemMoveTrackerTest : public TrackerWindowTest {
protected:
    void SetUp() override {
        TrackerWindowTest::SetUp();
        switchToDocumentIndex(index_);
    }
    void TearDown() override {
        liveItemDrag = 0;
        TrackerWindowTest::TearDown();
    }
    int16_t drag(ItemMoveTracker& tracker, int v, int h, int dv, int dh) { return dragBy(tracker, v, h, dv, dh); }
};

TEST_F(ItemMoveTrackerTest, TheItemMovesByTheTravelAtTheRelease) {
    struct Case {
        FixedRect start;
        int dv, dh;
        bool live;
        Fixed wantDv, wantDh;
        int32_t finish;
        const char* why;
    } const cases[] = {
        {rectPts(100, 100, 200, 200), 30, 50, false, pts(30), pts(50), 0, "a plain drag"},
        {rectPts(100, 100, 200, 200), 30, 50, true, pts(30), pts(50), 0, "the same, live"},
        {rectPts(100, 100, 200, 200), 3, -4, false, 0, 0, -1, "below the threshold nothing moves"},
        {rectPts(100, 400, 200, 500), 0, 400, false, 0, 0, 37, "past the spread's right edge: refused"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        ItemObject* item = box(c.start);
        liveItemDrag = c.live ? 1 : 0;
        ItemMoveTracker tracker(nullptr, item, false, window);
        EXPECT_EQ(drag(tracker, (c.start.top >> 16) + 5, (c.start.left >> 16) + 5, c.dv, c.dh), kEndWhenButtonUp);
        EXPECT_EQ(item->outline[0] - c.start.top, c.wantDv);
        EXPECT_EQ(item->outline[1] - c.start.left, c.wantDh);
        EXPECT_EQ(item->outline[2] - item->outline[0], c.start.bottom - c.start.top) << "the size is kept";
        EXPECT_EQ(tracker.finishCode != 0 && tracker.finishCode != -1, c.finish > 0);
        if (c.finish <= 0) {
            EXPECT_EQ(tracker.finishCode, c.finish);
        }
        EXPECT_EQ(liveItemDrag, 0) << "cleared when the drag ends";
        EXPECT_EQ(itemEditStateTable, Handle{}) << "the edit state goes with the drag";
        EXPECT_FALSE(isUndoActionOpen()) << "the tracker closes the undo it opened";
    }
}

// Dragged out and brought back to the press, the item is released where it was, live or
// not; without live mode the move is not even finished (no undo step).
TEST_F(ItemMoveTrackerTest, ADragBroughtBackToItsStartChangesNothing) {
    for (const bool live : {false, true}) {
        SCOPED_TRACE(live);
        ItemObject* item = box(rectPts(100, 100, 200, 200));
        liveItemDrag = live ? 1 : 0;
        outAndBack(105, 105);
        ItemMoveTracker tracker(nullptr, item, false, window);
        EXPECT_EQ(tracker.track(), kEndWhenButtonUp);
        EXPECT_EQ(item->outline[0], pts(100));
        EXPECT_EQ(item->outline[1], pts(100));
        EXPECT_EQ(tracker.stepped, 1) << "the drag did step";
        EXPECT_FALSE(isUndoActionOpen());
        if (!live) {
            EXPECT_EQ(tracker.finishCode, -1) << "the move was not finished";
        }
    }
}

TEST_F(ItemMoveTrackerTest, ALockedItemIsRefusedAtTheStart) {
    ItemObject* item = box(rectPts(100, 100, 200, 200));
    ASSERT_EQ(item->moveLock.setState(1, 0), 0);
    ItemMoveTracker tracker(nullptr, item, false, window);
    EXPECT_EQ(drag(tracker, 105, 105, 40, 40), 0) << "the loop never ran";
    EXPECT_EQ(tracker.beginRefused, 1);
    EXPECT_EQ(item->outline[0], pts(100));
    EXPECT_EQ(tracker.pageIndex, kTrackerNoPage) << "no step was taken";
    item->moveLock.setState(0, 0);
}

}  // namespace

namespace {

TEST_F(ItemMoveTrackerTest, TheToolShapeIsAskedOnlyWhenHookOneHasHandlers) {
    const auto answer = [](void* block) -> int32_t {
        auto* b = static_cast<ToolShapeBlock*>(block);
        b->answer = b->tool * 10;
        return 0;
    };
    const auto nothing = [](void*) -> int32_t { return 0; };
    uint16_t shapeHandle = 0, gateHandle = 0;
    ASSERT_EQ(registerHookHandler(kHookToolShape, answer, kHookModeInTurn, 900, &shapeHandle), 0);
    EXPECT_EQ(askToolShape(7), 0) << "hook 1 without handlers: nothing is raised";
    ASSERT_EQ(registerHookHandler(kHookToolShapeGate, nothing, kHookModeInTurn, 900, &gateHandle), 0);
    EXPECT_EQ(askToolShape(7), 70);
    unregisterHookHandler(kHookToolShapeGate, gateHandle);
    unregisterHookHandler(kHookToolShape, shapeHandle);
}

}  // namespace

namespace {

// Drags undone and redone over a layout whose spreads the document holds, so that undo
// finds the spread to put items back on.
class MoveTrackerUndoTest : public TrackerWindowOver<ItemUndoTest> {
protected:
    // Spread 0: boxes 10 and 30, group 20 [21 22], each 100 points square or smaller.
    void SetUp() override {
        TrackerWindowOver<ItemUndoTest>::SetUp();
        makeSpreads(1);
        spread(0).shapeCode = 5;
        placeItem(spread(0), rectPts(0, 0, 792, 612));
        placeItem(*put(0, kItemPlain, 10), rectPts(100, 100, 200, 200));
        GroupItem* group = putGroup(0, 20, {21, 22});
        placeItem(*group->members[0], rectPts(300, 100, 350, 150));
        placeItem(*group->members[1], rectPts(350, 150, 400, 200));
        recalcGroupBounds(group, true, false);
        placeItem(*put(0, kItemPlain, 30), rectPts(100, 300, 200, 400));
    }
    void TearDown() override {
        liveItemDrag = 0;
        storeCurrentItem(nullptr);
        TrackerWindowOver<ItemUndoTest>::TearDown();
    }
    // Items 10 and 30 selected together, as the program gathers a selection.
    ItemObject* selectTenAndThirty() {
        GroupItem* selection = nullptr;
        if (newGroupOnSpread(&spread(0), &selection) != 0) return nullptr;
        registerItemId(selection, layoutId(), 90);
        {
            CurrentItemSwitch building(selection);
            for (int32_t id : {10, 30}) addItemToCurrentGroup(item(id), false);
        }
        recalcGroupBounds(selection, true, false);
        storeCurrentItem(selection);
        return selection;
    }
};

// A drag of a selection, of a group and of one member of a group is one undo step; undo
// and redo give back the layout as it was and as the drag left it, with every item once.
TEST_F(MoveTrackerUndoTest, DragsUndoAndRedoWithEachItemOnce) {
    struct Case {
        int32_t dragged;  // 90: the selection of 10 and 30
        bool memberMove, live;
        int pressV, pressH;
        const char* why;
    } const cases[] = {
        {90, false, false, 150, 150, "a selection of two items"},
        {90, false, true, 150, 150, "the same, live"},
        {20, false, false, 320, 120, "a group"},
        {20, false, true, 320, 120, "a group, live"},
        {21, true, false, 320, 120, "a member of a group"},
        {21, true, true, 320, 120, "a member of a group, live"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        if (c.dragged == 90) {
            ASSERT_NE(selectTenAndThirty(), nullptr);
        }
        ItemObject* dragged = item(c.dragged);
        ASSERT_NE(dragged, nullptr);
        // The cases go on from where the last left the layout: group 20 takes its bounds
        // from its members first, as the program leaves a group after a member's drag.
        recalcGroupBounds(item(20), true, false);
        const std::string before = serialise();
        breakUndoMerge(1);
        liveItemDrag = c.live ? 1 : 0;
        {
            ItemMoveTracker tracker(nullptr, dragged, c.memberMove, window);
            EXPECT_EQ(dragBy(tracker, c.pressV, c.pressH, 30, 50), kEndWhenButtonUp);
            EXPECT_EQ(tracker.finishCode, 0);
        }
        liveItemDrag = 0;
        EXPECT_FALSE(isUndoActionOpen());
        expectUndoRedoCycles(before, 10);
        size_t count = 0;
        const std::function<void(const ItemObject*)> countIn = [&](const ItemObject* at) {
            ++count;
            for (const ItemObject* m : at->members) countIn(m);
        };
        for (ItemObject* at = spread(0).firstItem; at; at = at->next) countIn(at);
        EXPECT_EQ(count, c.dragged == 90 ? 6u : 5u) << "every item once";
        if (ItemObject* selection = item(90)) ungroupItemOrCurrent(selection);
        clearUndoAndHistory();
    }
}

}  // namespace

namespace {

// A live drag brought back to its start has moved nothing: it leaves no undo step.
TEST_F(MoveTrackerUndoTest, ALiveDragBroughtBackLeavesNoUndoStep) {
    ItemObject* dragged = item(10);
    ASSERT_FALSE(topEntryIsUndoable());
    liveItemDrag = 1;
    outAndBack(150, 150);
    {
        ItemMoveTracker tracker(nullptr, dragged, false, window);
        tracker.track();
    }
    liveItemDrag = 0;
    EXPECT_EQ(dragged->outline[0], pts(100));
    EXPECT_FALSE(isUndoActionOpen());
    EXPECT_FALSE(topEntryIsUndoable()) << "nothing to undo";
}

}  // namespace
