// The item drag tracker driven through the input timeline: a drag of many small moves
// ends as one direct move, a refused move goes back, a box turns over and the drag goes on.
#include "items/ui/item_drag_tracker.h"

#include <gtest/gtest.h>

#include <vector>

#include "items/item_edit_copy.h"
#include "items/item_edit_state.h"
#include "items/tests/tracking_fixture.h"
#include "items/ui/tests/tracker_window_fixture.h"
#include "items/tracked_item_state.h"
#include "items/tracker_geometry.h"
#include "toolbox/clock.h"
#include "toolbox/ui/input_timeline.h"
#include "toolbox/ui/message_queue.h"
#include "toolbox/ui/windows.h"

namespace {

using ItemDragTrackerTest = TrackerWindowTest;

// timeline, ending (dv, dh) points from where it started and held there before the
// button comes up.
void dragAlong(ItemDragTracker& tracker, FixedPoint startPoint, double dv, double dh) {
    // FixedPoint holds 16.16 values, so the shift leaves whole points. The points below are
    // written {h, v}, the horizontal coordinate first.
    const int sv = int(startPoint.v >> 16), sh = int(startPoint.h >> 16);
    const uint32_t t0 = TickCountMillis();
    constexpr uint32_t kStep = 100;  // several polls per entry
    std::vector<InputEvent> events{{t0, {sh, sv}, kButtonLeft, 0, {}}};
    constexpr int kMoves = 200;
    for (int i = 1; i <= kMoves; ++i) {
        // A wobble of up to 3 points down and 2 across makes the path jitter instead of running
        // straight. The last entry has none, so the drag ends exactly (dv, dh) from the start.
        const int v = sv + int(dv * i / kMoves) + (i == kMoves ? 0 : (i % 7) - 3);
        const int h = sh + int(dh * i / kMoves) + (i == kMoves ? 0 : (i % 2 ? 2 : -2));
        events.push_back({t0 + kStep * uint32_t(i), {h, v}, kButtonLeft, 0, {}});
    }
    // The button comes up at the end point, 200 ms after the last move, so the release adds no
    // movement of its own.
    events.push_back({t0 + kStep * (kMoves + 2), {sh + int(dh), sv + int(dv)}, 0, 0, {}});
    InputScriptSet(events);
    trackMouse(tracker);
}

TEST_F(ItemDragTrackerTest, TwoHundredScriptedMovesEndAsOneDirectMove) {
    // Two identical scenes: one dragged through the timeline, one moved once.
    auto scene = [&] {
        // Each call builds new items, so a scene can be changed without touching another. The
        // rotated box must stay second in the group: the cases reach it as members[1].
        ShapeHandle s = makeShape({{{pt(300, 300), pt(300, 380), pt(360, 340), pt(300, 300)}, 0, {}}});
        ItemObject* turned = box(rectPts(200, 200, 260, 320), kItemPictureBox, false);
        turned->rotation = pts(20);
        return group({box(rectPts(150, 150, 250, 250), kItemPictureBox, false), turned,
                      line({pts(280), pts(160)}, {pts(330), pts(240)}, false), outlineItem(s, false)});
    };
    // With whole set the group itself is tracked, otherwise its rotated member. Handle 0 moves the
    // item, the others resize it; dv and dh are in points.
    struct Case { uint16_t handle; bool whole; double dv, dh; const char* why; };
    const Case cases[] = {
        {8, true, 60, 90, "the group resized by its bottom-right handle"},
        {0, true, -40, 70, "the group moved"},
        {3, false, -30, 50, "a rotated box resized by its top-right handle"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        GroupItem* dragged = scene();
        GroupItem* direct = scene();
        ItemObject* a = c.whole ? dragged : dragged->members[1];
        ItemObject* b = c.whole ? direct : direct->members[1];
        TrackerShapeRecord record;
        record.item = a;
        record.handle = c.handle;
        const FixedPoint start = trackerHandlePoint(record);
        ItemDragTracker tracker(window, record, 0, 1);
        // The mouse stands on whole points while the direct move below starts from the unrounded
        // handle. Where the handle has a fraction, the results agree only if the drag carries it
        // along.
        dragAlong(tracker, {start.v & ~0xFFFF, start.h & ~0xFFFF}, c.dv, c.dh);
        EXPECT_GE(tracker.moves, 200);
        EXPECT_EQ(tracker.refusals, 0);
        EXPECT_FALSE(itemEditStateTable) << "the tracker cleared the edit state";

        record.item = b;
        TrackerShapeRecord opposite = record;
        // Opposite handles add up to 9: bottom-right 8 pairs with top-left 1, top-right 3 with
        // bottom-left 6. A move has no opposite and keeps 0.
        opposite.handle = uint16_t(c.handle == 0 ? 0 : 9 - c.handle);
        // Read before the transform, as the point comes from the item's present geometry.
        const FixedPoint anchor = trackerHandlePoint(opposite);
        // The direct move bypasses the tracker, so the edit state has to be built and cleared by
        // hand around it.
        ASSERT_TRUE(buildItemEditState(b, true));
        applyTrackedTransform(&record, start.v + pts(c.dv), start.h + pts(c.dh), 0, 0, nullptr, Handle{});
        clearItemEditState();
        const FixedPoint anchorNow = trackerHandlePoint(opposite);
        const FixedPoint handleNow = trackerHandlePoint(record);
        if (c.handle == 0) {
            EXPECT_EQ(anchorNow.v - anchor.v, pts(c.dv)) << "moved by the drag";
            EXPECT_EQ(anchorNow.h - anchor.h, pts(c.dh));
        } else {
            EXPECT_NEAR(anchorNow.v, anchor.v, pts(0.05)) << "the opposite handle stays";
            EXPECT_NEAR(anchorNow.h, anchor.h, pts(0.05));
            EXPECT_NEAR(handleNow.v, start.v + pts(c.dv), pts(0.05)) << "the handle goes to the mouse";
            EXPECT_NEAR(handleNow.h, start.h + pts(c.dh), pts(0.05));
        }
        EXPECT_EQ(snapshot(dragged), snapshot(direct));
        // Guards against both scenes matching merely because neither changed.
        EXPECT_NE(snapshot(dragged), snapshot(scene())) << "and the drag did change the scene";
    }
}

TEST_F(ItemDragTrackerTest, ARefusedMoveGoesBackToTheLastAcceptedPoint) {
    ItemObject* item = box(rectPts(100, 400, 200, 500));
    TrackerShapeRecord record;
    record.item = item;
    record.handle = 0;
    ItemDragTracker tracker(window, record, 0, 0);
    // The left edge is asked to go from 400 to 800. Entry 101 already wants 400 + 202 + 2 = 604,
    // past the limit of 602, and the later ones end far beyond it.
    dragAlong(tracker, {pts(100), pts(400)}, 0, 400);
    EXPECT_GT(tracker.refusals, 0);
    // Moving on 1-point steps, the box stops where its left edge is 10 points inside the
    // page's right edge (612 points), give or take a wobble of 2.
    EXPECT_LE(item->outline[1], pts(602));
    EXPECT_GE(item->outline[1], pts(598));
    EXPECT_EQ(item->outline[3] - item->outline[1], pts(100));
}

TEST_F(ItemDragTrackerTest, ABoxDraggedPastItsOppositeEdgeTurnsOverAndTheDragGoesOn) {
    ItemObject* item = box(rectPts(100, 300, 200, 400));
    TrackerShapeRecord record;
    record.item = item;
    record.handle = 5;  // middle right
    ItemDragTracker tracker(window, record, 0, 1);
    // The right edge goes from 400 to 150, past the fixed left edge at 300. The wobble carries it
    // over more than once: entries 79 to 82 ask for 304, 298, 301 and 296.
    dragAlong(tracker, {pts(150), pts(400)}, 0, -250);
    EXPECT_EQ(trackedBounds(item), rectPts(100, 150, 200, 300)) << "from the mouse to the old left edge";
    // The tracker's own record changes handle, because the edge under the mouse is now the left
    // one.
    EXPECT_EQ(tracker.record.handle, 4) << "the middle-left handle of the same row";
    EXPECT_EQ(tracker.refusals, 0);
}

}  // namespace
