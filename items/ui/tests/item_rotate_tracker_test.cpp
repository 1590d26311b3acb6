// The rotate tracker driven through the input timeline over a window at the screen's
// origin (its pixels are page points): the item turns about the press towards the mouse
// at the release, not within 10 pixels of the press, in 45-degree steps with Shift, live
// too; a module's veto leaves it alone; each rotation undoes and redoes as one step.
#include "items/ui/item_rotate_tracker.h"

#include <gtest/gtest.h>

#include "items/current_item.h"
#include "items/group_structure.h"
#include "items/tracker_geometry.h"
#include "items/ui/tests/tracker_window_fixture.h"
#include "modules/hook_bus.h"
#include "toolbox/clock.h"
#include "toolbox/ui/input_timeline.h"
#include "undo/tests/item_undo_fixture.h"
#include "undo/undo_stack.h"

namespace {

// The script takes each point as {h, v}, the reverse of the parameter order. The release at 150 ms
// repeats the position of the 100 ms move, so the final angle comes from (v + dv, h + dh). The
// same modifiers go on every event, the release included, so a Shift drag is constrained from
// start to end.
int16_t dragBy(ItemRotateTracker& tracker, int v, int h, int dv, int dh, uint8_t modifiers) {
    const uint32_t t = TickCountMillis();
    InputScriptSet({{t, {h, v}, kButtonLeft, modifiers, {}},
                    {t + 50, {h + dh / 2, v + dv / 2}, kButtonLeft, modifiers, {}},
                    {t + 100, {h + dh, v + dv}, kButtonLeft, modifiers, {}},
                    {t + 150, {h + dh, v + dv}, 0, modifiers, {}}});
    return tracker.track();
}

// Each test starts with spread 0 holding item 10, a 100-point box whose centre is (150, 150).
// Expected positions below are worked out from that centre.
class RotateTrackerTest : public TrackerWindowOver<ItemUndoTest> {
protected:
    void SetUp() override {
        TrackerWindowOver<ItemUndoTest>::SetUp();
        makeSpreads(1);
        spread(0).shapeCode = 5;
        placeItem(spread(0), rectPts(0, 0, 792, 612));
        placeItem(*put(0, kItemPlain, 10), rectPts(100, 100, 200, 200));
    }
    void TearDown() override {
        // A global that outlives the test; clearing it here keeps a live case from changing the
        // next test's drags.
        liveItemDrag = 0;
        storeCurrentItem(nullptr);
        TrackerWindowOver<ItemUndoTest>::TearDown();
    }
};

// Angles count counter-clockwise from a start angle of 0 pointing right, so (0, 100) asks for no
// turn and (100, 100), down and right, gives 315. With Shift, (-100, 90) is atan(100 / 90), about
// 48 degrees, and snaps to 45. The (-8, 8) drags end about 11.3 pixels away in a straight line but
// only 8 along each axis, and must still count as too close to the centre.
TEST_F(RotateTrackerTest, TheItemTurnsAboutThePressTowardsTheMouse) {
    struct Case {
        int pressV, pressH, dv, dh;
        uint8_t modifiers;  // the timeline's keys
        bool live;
        double want;  // degrees; -1 nothing changes
        const char* why;
    } const cases[] = {
        {150, 150, -100, 0, 0, false, 90, "straight up: a quarter turn counter-clockwise"},
        {150, 150, -100, 0, 0, true, 90, "the same, live"},
        {150, 150, 100, 100, 0, false, 315, "down and right"},
        {150, 150, -100, 90, kModShift, false, 45, "Shift snaps 48 degrees to 45"},
        {150, 150, 0, 100, 0, false, -1, "along the start angle: nothing to do"},
        {150, 150, -8, 8, 0, false, -1, "within 10 pixels of the centre"},
        {150, 150, -8, 8, 0, true, -1, "the same, live"},
        {120, 120, 3, -4, 0, false, -1, "below the threshold"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        ItemObject* it = item(10);
        // All cases share item 10, so the box goes back to its start place before the snapshot
        // that undo is compared with.
        placeItem(*it, rectPts(100, 100, 200, 200));
        const std::string before = serialise();
        breakUndoMerge(1);
        liveItemDrag = c.live ? 1 : 0;
        {
            // The pivot is the press point, given as fixed-point {v, h}. The inner scope destroys
            // the tracker before the undo and edit state checks that follow.
            ItemRotateTracker tracker(nullptr, it, window, {pts(c.pressV), pts(c.pressH)});
            EXPECT_EQ(dragBy(tracker, c.pressV, c.pressH, c.dv, c.dh, c.modifiers), kEndWhenButtonUp);
            EXPECT_EQ(tracker.applied != 0, c.want >= 0);
        }
        EXPECT_FALSE(isUndoActionOpen());
        EXPECT_EQ(itemEditStateTable, Handle{});
        // Without a rotation there is no step to cycle through, so these cases stop once the
        // layout is seen to be unchanged.
        if (c.want < 0) {
            EXPECT_EQ(serialise(), before) << "nothing changed";
            clearUndoAndHistory();
            continue;
        }
        EXPECT_NEAR(it->rotation / 65536.0, c.want, 0.01);
        // Turned about the press at the box's centre: the centre stays.
        const FixedRect b = trackedBounds(it);
        // Dividing the sum of two 16.16 edges by 131072 averages them and converts to points at
        // once: edges at 100 and 200 give 150.
        EXPECT_NEAR((b.top + b.bottom) / 131072.0, 150.0, 0.05);
        EXPECT_NEAR((b.left + b.right) / 131072.0, 150.0, 0.05);
        expectUndoRedoCycles(before, 4);
        clearUndoAndHistory();
    }
}

TEST_F(RotateTrackerTest, AnOffCentrePressMovesTheItemAroundIt) {
    ItemObject* it = item(10);
    ItemRotateTracker tracker(nullptr, it, window, {pts(100), pts(100)});
    // About the box's top left corner, a quarter turn counter-clockwise on the screen: the
    // box, below and right of the corner, ends above and right of it.
    dragBy(tracker, 100, 100, -100, 0, 0);
    const FixedRect b = trackedBounds(it);
    EXPECT_NEAR(it->rotation / 65536.0, 90.0, 0.01);
    EXPECT_NEAR((b.top + b.bottom) / 131072.0, 50.0, 0.05);
    EXPECT_NEAR((b.left + b.right) / 131072.0, 150.0, 0.05);
}

TEST_F(RotateTrackerTest, AMemberTurnsItsWholeGroupAsOneStep) {
    GroupItem* group = putGroup(0, 20, {21, 22});
    placeItem(*group->members[0], rectPts(300, 100, 350, 150));
    placeItem(*group->members[1], rectPts(350, 150, 400, 200));
    // The group's bounds come from its members, so this must follow their placing. They become
    // (300, 100, 400, 200), with the middle at (350, 150), where the drag presses.
    recalcGroupBounds(group, true, false);
    const std::string before = serialise();
    breakUndoMerge(1);
    for (bool live : {false, true}) {
        SCOPED_TRACE(live ? "live" : "outline");
        liveItemDrag = live ? 1 : 0;
        {
            ItemRotateTracker tracker(nullptr, item(21), window, {pts(350), pts(150)});
            dragBy(tracker, 350, 150, -100, 0, 0);
            EXPECT_EQ(tracker.itemOrGroup, item(20)) << "the topmost group turns";
        }
        liveItemDrag = 0;
        EXPECT_NEAR(item(21)->rotation / 65536.0, 90.0, 0.01);
        EXPECT_NEAR(item(22)->rotation / 65536.0, 90.0, 0.01);
        // About the group's middle: the members trade places across it.
        const FixedRect first = trackedBounds(item(21));
        // Member 21 starts centred on (325, 125), 25 up and 25 left of the pivot. A
        // counter-clockwise quarter turn makes that 25 left and 25 down, hence (375, 125).
        EXPECT_NEAR((first.top + first.bottom) / 131072.0, 375.0, 0.05);
        EXPECT_NEAR((first.left + first.right) / 131072.0, 125.0, 0.05);
        expectUndoRedoCycles(before, 3);
        // The cycles end with the rotation redone. One more undo brings back the unturned group,
        // so the live pass starts from the same snapshot.
        ASSERT_TRUE(history(a_).undoSteps(1, 1));
        EXPECT_EQ(serialise(), before);
        clearUndoAndHistory();
    }
}

TEST_F(RotateTrackerTest, AVetoLeavesTheItemAndTheHistoryAlone) {
    int ends = 0;
    // The handler captures nothing, and a static local can be used without a capture. The pointer
    // is set again on every run because its initialiser runs only once.
    static int* endsSeen = nullptr;
    endsSeen = &ends;
    const auto veto = [](void* block) -> int32_t {
        static_cast<RotateHookBlock*>(block)->veto = 1;
        return 0;
    };
    const auto countEnd = [](void*) -> int32_t {
        ++*endsSeen;
        return 0;
    };
    uint16_t vetoHandle = 0, endHandle = 0;
    ASSERT_EQ(registerHookHandler(kHookRotateBegins, veto, kHookModeInTurn, 900, &vetoHandle), 0);
    ASSERT_EQ(registerHookHandler(kHookRotateEnds, countEnd, kHookModeInTurn, 900, &endHandle), 0);
    const std::string before = serialise();
    {
        ItemRotateTracker tracker(nullptr, item(10), window, {pts(150), pts(150)});
        EXPECT_EQ(dragBy(tracker, 150, 150, -100, 0, 0), 0) << "the loop never ran";
        EXPECT_EQ(tracker.vetoed, 1);
    }
    EXPECT_EQ(serialise(), before);
    EXPECT_EQ(ends, 0) << "no end hook after a veto";
    // The end handler stays registered, so the next drag shows that it does get called and that
    // the zero above came from the veto.
    unregisterHookHandler(kHookRotateBegins, vetoHandle);
    {
        ItemRotateTracker tracker(nullptr, item(10), window, {pts(150), pts(150)});
        dragBy(tracker, 150, 150, -100, 0, 0);
    }
    EXPECT_EQ(ends, 1);
    // The handler writes through a pointer to a local of this test, so it must be gone before the
    // test returns.
    unregisterHookHandler(kHookRotateEnds, endHandle);
}

// Results lie from 0 up to but not including 360: 1000 loses two full turns and gives 280. With
// Shift, 22.5 rounds up to 45 while 22 falls to 0, and 350 snaps to 360, which must wrap to 0 as
// well. The function takes the event flag kEventShift, not the timeline's kModShift.
TEST(ConstrainTrackAngle, WrapsAndSnaps) {
    struct Case {
        Fixed raw;
        uint16_t modifiers;
        Fixed want;
    } const cases[] = {
        {-90 << 16, 0, 270 << 16}, {360 << 16, 0, 0}, {(22 << 16) + 0x8000, kEventShift, 45 << 16},
        {22 << 16, kEventShift, 0}, {(350 << 16), kEventShift, 0}, {(1000 << 16), 0, 280 << 16},
    };
    for (const Case& c : cases) EXPECT_EQ(constrainTrackAngle(c.raw, c.modifiers), c.want) << c.raw;
}

}  // namespace
