/*
 * Checks how a tracked item is judged: captureTrackedItem stores an item's limits in a
 * TrackedItemState, the test moves or resizes the item, and trackedItemCode answers 0 or a code
 * for the limit it breaks. The capture has to come before the change, and disposeTrackedItemState
 * releases what a successful one holds. Hook handlers get only a notice block, so they share data
 * with their tests through two pointers at namespace scope. The last tests check handle points, a
 * segment dragged at its middle and kept error messages.
 */
#include "items/tracked_item_state.h"

#include <gtest/gtest.h>

#include "geometry/fixed_matrix.h"
#include "geometry/tests/shape_test_support.h"
#include "geometry/vertex_kinds.h"
#include "items/item_edit_state.h"
#include "items/item_geometry.h"
#include "items/item_geometry_services.h"
#include "items/tests/tracking_fixture.h"
#include "items/text_box_item.h"
#include "items/tracker_geometry.h"
#include "modules/hook_bus.h"
#include "toolbox/alerts.h"
#include "toolbox/memory.h"
#include "toolbox/object_refs.h"

namespace {

// Captures the item's limits in the mode, moves it by (dv, dh) points and judges it.
uint16_t codeAfterMove(ItemObject* item, int32_t mode, double dv, double dh, int16_t checkFlag = 0) {
    TrackedItemState state;
    captureTrackedItem(item, mode, &state, nullptr, 0);
    ItemOffsetBy(item, pts(dv), pts(dh));
    const uint16_t code = trackedItemCode(item, &state, checkFlag, nullptr);
    // Negating the same fixed-point offsets brings the item back exactly, so calls on one item do
    // not add up and each row of a table starts from the same place.
    ItemOffsetBy(item, -pts(dv), -pts(dh));
    disposeTrackedItemState(&state);
    return code;
}

TEST_F(TrackingTest, ABoxLeavesItsPageOnlyWhenTenPointsOfItRemain) {
    // The page is 612 points wide; the box is 100 wide, its left edge at 100.
    ItemObject* item = box(rectPts(100, 100, 200, 200));
    struct Case { int32_t mode; double dh; uint16_t want; const char* why; };
    // A move of 502 puts the left edge at 602, exactly 10 points inside 612; 503 leaves 9. The
    // code's high byte is the side and its low byte the reason: 0x425 is side 4, reason 37. In the
    // last row the box spans 550 to 650, which mode 0 would accept but mode 1 refuses.
    const Case cases[] = {
        {0, 400, 0, "inside the page"},
        {0, 502, 0, "left edge exactly 10 points inside the right edge"},
        {0, 503, 0x425, "left edge 9 points inside: off to the right"},
        {0, -190, 0, "right edge exactly 10 points inside the left edge"},
        {0, -191, 0x525, "off to the left"},
        {1, 450, 0x525, "resizing never widens the limit where the item does not cross it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(codeAfterMove(item, c.mode, 0, c.dh), c.want);
    }
    spread->shapeCode = 0;  // a spread whose page area is not known sets no limit
    EXPECT_EQ(codeAfterMove(item, 1, 0, 2000), 0);
}

TEST_F(TrackingTest, AGroupIsJudgedAsAWholeWhenAMemberIsOnlyOffThePage) {
    ItemObject* a = box(rectPts(100, 100, 200, 200), kItemPictureBox, false);
    ItemObject* b = box(rectPts(100, 300, 200, 400), kItemPictureBox, false);
    // The group spans 100 to 400. Moved by 400 it starts at 500, still short of 602, while b alone
    // starts at 700; moved by 600 the group starts at 700 too.
    GroupItem* g = group({a, b});
    EXPECT_EQ(codeAfterMove(b, 0, 0, 400), 0x425) << "the member on its own is off the page";
    EXPECT_EQ(codeAfterMove(g, 0, 0, 400), 0) << "its code 37 is dropped and the group as a whole stays";
    EXPECT_EQ(codeAfterMove(g, 0, 0, 600), 0x425) << "the whole group off the page";
}

TEST_F(TrackingTest, AShortLineIsRefusedOnlyWithTheCheckFlag) {
    // This line runs 0.9 points on both axes, so it is about 1.27 points long and still refused,
    // while the second passes with 1 point on one axis: the extent along an axis counts, not the
    // length.
    ItemObject* item = line({pts(100), pts(100)}, {pts(100.9), pts(100.9)});
    ItemObject* longer = line({pts(300), pts(100)}, {pts(300), pts(101)});
    EXPECT_EQ(codeAfterMove(item, 1, 0, 0, 0), 0);
    EXPECT_EQ(codeAfterMove(item, 1, 0, 0, 1), kTrackLineTooShort);
    EXPECT_EQ(codeAfterMove(longer, 1, 0, 0, 1), 0) << "one point across is long enough";
}

struct SeenNotice {
    uint32_t item = 0;
    uint8_t captureFlag = 0;
    int calls = 0;
};
SeenNotice* seenNotice = nullptr;

int32_t skipOverhang(void* block) {
    auto* notice = static_cast<TrackLimitsNotice*>(block);
    if (seenNotice) *seenNotice = {notice->item, notice->captureFlag, seenNotice->calls + 1};
    // The handler works on the state inside the notice, not on the caller's; the capture has to
    // copy it back for the change to count.
    notice->state.skipOverhangTest = 1;
    return 0;
}

TEST_F(TrackingTest, AHookHandlerMaySkipTheOverhangTestAndTheSizeCeiling) {
    ItemObject* wide = box(rectPts(100, 10, 200, 4010));
    EXPECT_EQ(codeAfterMove(wide, 0, 0, 0), kTrackLeftLimit) << "4000 points is above the ceiling";
    SeenNotice seen;
    seenNotice = &seen;
    uint16_t handle = 0;
    ASSERT_EQ(registerHookHandler(kHookTrackLimits, skipOverhang, kHookModeInTurn, kHookPriorityFirst, &handle), 0);
    EXPECT_EQ(codeAfterMove(wide, 0, 0, 0), 0) << "the widened page limit still holds it";
    TrackedItemState state;
    // codeAfterMove captures with 0 as the last argument, so the flag of 1 seen below can come
    // only from this call, which also replaces what the handler recorded before.
    captureTrackedItem(wide, 1, &state, nullptr, 1);
    EXPECT_EQ(seen.item, ObjectRefOf(wide));
    EXPECT_EQ(seen.captureFlag, 1);
    EXPECT_EQ(state.skipOverhangTest, 1) << "the handler's change is copied back";
    EXPECT_EQ(trackedItemCode(wide, &state, 0, nullptr), 0) << "it crosses the page already: widened there too";
    disposeTrackedItemState(&state);
    unregisterHookHandler(kHookTrackLimits, handle);
    seenNotice = nullptr;
}

RegionRef* handlerRegion = nullptr;

int32_t replaceOutside(void* block) {
    auto* notice = static_cast<TrackLimitsNotice*>(block);
    // The region is only lent: the handler keeps ownership, so the capture has to copy it before
    // putting it in place of its own.
    if (handlerRegion) notice->state.outsideRegion = trackedRegionOf(*handlerRegion);
    return 0;
}

// A turned container is not rectangular: the member it constrains must stay out of the
// region around it.
class TurnedContainer : public TrackingTest {
protected:
    // The member is a 40-point square in the middle of the 200-point frame, so it starts well
    // inside. Both are made off the spread because the group owns them.
    void SetUp() override {
        TrackingTest::SetUp();
        ItemObject* frame = box(rectPts(100, 100, 300, 300), kItemPictureBox, false);
        frame->rotation = pts(30);
        member = box(rectPts(180, 180, 220, 220), kItemPictureBox, false);
        group({frame, member})->groupFlags |= 0x0002;
    }
    ItemObject* member = nullptr;
};

TEST_F(TurnedContainer, AHandlerThatReplacesARegionKeepsItAndTheStateTakesACopy) {
    EXPECT_EQ(codeAfterMove(member, 0, 0, 0), 0);
    EXPECT_EQ(codeAfterMove(member, 0, 0, 150), kTrackLeftBoxLimit) << "out of the turned box";
    const FixedRect theirs = rectPts(0, 0, 50, 50);
    RegionRef region = newRectRegionRef(&theirs, kRegionFlagShape);
    handlerRegion = &region;
    uint16_t handle = 0;
    ASSERT_EQ(registerHookHandler(kHookTrackLimits, replaceOutside, kHookModeInTurn, kHookPriorityFirst, &handle), 0);
    // Counted after the handler's region is made, so the count at the end includes it and must be
    // compared before that region is disposed.
    const int32_t handlesBefore = MemoryLiveHandleCount();
    TrackedItemState state;
    captureTrackedItem(member, 0, &state, nullptr, 0);
    ASSERT_TRUE(state.limitIsRegion);
    const RegionRef held = trackedRegionRef(state.outsideRegion);
    EXPECT_NE(held.region, region.region) << "the state holds a copy";
    EXPECT_TRUE(regionRefsEqual(&held, &region));
    EXPECT_EQ(trackedItemCode(member, &state, 0, nullptr), 0) << "the member lies clear of the handler's region";
    disposeTrackedItemState(&state);
    EXPECT_EQ(MemoryLiveHandleCount(), handlesBefore) << "the replaced region was disposed, the copy too";
    disposeRegionRef(&region);  // still the handler's own
    unregisterHookHandler(kHookTrackLimits, handle);
    handlerRegion = nullptr;
}

TEST_F(TurnedContainer, ACaptureThatCannotMakeItsLimitRegionSaysSoAndHoldsNone) {
    // The member's limit is a region, made as memory allows.
    EXPECT_EQ(codeAfterMove(member, 0, 0, 150), kTrackLeftBoxLimit) << "the outlines are made once, before";
    int failures = 0;
    // Each pass fails a later allocation than the one before, until a capture gets through with
    // none of its allocations failed; that pass checks the limit and ends the loop.
    for (int64_t nth = 1; nth < 200; ++nth) {
        SCOPED_TRACE(nth);
        const int32_t handlesBefore = MemoryLiveHandleCount();
        TrackedItemState state;
        MemoryFailAllocation(nth, true);
        const int32_t answer = captureTrackedItem(member, 0, &state, nullptr, 0);
        MemoryFailAllocation(0, false);
        if (answer == 0) {
            ASSERT_NE(state.outsideRegion.kind, 0);
            ItemOffsetBy(member, 0, pts(150));
            EXPECT_EQ(trackedItemCode(member, &state, 0, nullptr), kTrackLeftBoxLimit);
            ItemOffsetBy(member, 0, -pts(150));
            disposeTrackedItemState(&state);
            EXPECT_EQ(MemoryLiveHandleCount(), handlesBefore);
            break;
        }
        ++failures;
        EXPECT_EQ(answer, memFullErr);
        EXPECT_EQ(state.outsideRegion.kind, 0) << "no region held";
        EXPECT_EQ(MemoryLiveHandleCount(), handlesBefore) << "nothing made is kept";
    }
    // Without this, the test would pass even if the very first capture succeeded and no failure
    // had been tried.
    EXPECT_GT(failures, 0) << "the region's allocations were failed";
}

TEST_F(TrackingTest, AConstrainingBoxKeepsItsMembersAndTheyStayInIt) {
    ItemObject* frame = box(rectPts(100, 100, 300, 300), kItemPictureBox, false);
    ItemObject* member = box(rectPts(150, 150, 200, 200), kItemPictureBox, false);
    GroupItem* g = group({frame, member});
    g->groupFlags |= 0x0002;
    EXPECT_EQ(constrainingBoxOf(member), frame);
    EXPECT_EQ(constrainingBoxOf(frame), nullptr);
    // The member spans 150 to 200 in a frame ending at 300: moved by 90 it ends at 290, by 120 at
    // 320. Unlike the page limit, the box allows no overhang, though 30 points of the member are
    // still inside.
    EXPECT_EQ(codeAfterMove(member, 0, 0, 90), 0);
    EXPECT_EQ(codeAfterMove(member, 0, 0, 120), 0x526) << "out of its box on the right: side 5, reason 38";
    EXPECT_EQ(codeAfterMove(member, 0, -60, 0), 0x226) << "out at the top";

    TrackedItemState state;
    captureTrackedItem(frame, 1, &state, nullptr, 0);
    ASSERT_TRUE(state.membersAsRect);
    EXPECT_EQ(state.membersRect, rectPts(150, 150, 200, 200)) << "the members' bounds, not pulled to the origin";
    // The frame is narrowed after the capture, so its right edge at 180 is judged against the
    // stored members' bounds, which reach 200. In 0x52B the side is 5 and the reason 43.
    frame->outline[3] = pts(180);
    int16_t message = -1;
    EXPECT_EQ(trackedItemCode(frame, &state, 0, &message), 0x52B) << "the box no longer holds its member";
    EXPECT_EQ(message, 0);
    frame->outline[3] = pts(300);
    disposeTrackedItemState(&state);
}

TEST_F(TrackingTest, ATextBoxKeepsRoomForItsInsetsColumnsAndGutters) {
    auto* text = static_cast<TextBoxItem*>(box(rectPts(100, 100, 200, 300), kItemTextBox));
    text->columnCount = 2;
    text->gutterWidth = pts(10);
    // This one inset counts on both sides in each direction: 2 columns of 1, a gutter of 10 and 5
    // + 5 make 22 across, and 1 + 5 + 5 make 11 down.
    text->textInsets.inset[0] = pts(5);
    // Two columns of at least a point, one gutter and the insets: 22 by 11 points.
    struct Case { int32_t mode; double width, height; uint16_t want; };
    const Case cases[] = {
        {1, 22, 11, 0}, {1, 21.5, 11, 0x52A}, {1, 22, 10.5, 0x72A}, {1, 5, 5, 0x72A}, {0, 5, 5, 0}, {2, 5, 5, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " " << c.width << " x " << c.height);
        TrackedItemState state;
        captureTrackedItem(text, c.mode, &state, nullptr, 0);
        // The outline is not put back between rows, so later captures start from the size left by
        // the row before; the expected codes follow from the new size alone.
        text->outline[2] = pts(100 + c.height);
        text->outline[3] = pts(100 + c.width);
        EXPECT_EQ(trackedItemCode(text, &state, 0, nullptr), c.want);
        disposeTrackedItemState(&state);
    }
}

TEST_F(TrackingTest, HandlesAreNumberedByRowAndFollowTheTransformExceptHandleZero) {
    ItemObject* item = box(rectPts(100, 100, 200, 300));
    // The turn separates handle 0 from handle 1: both start from the top left corner, but only
    // handle 1 is expected to go through the transform.
    item->rotation = pts(90);
    FixedMatrix m;
    ItemGetTransform(item, &m);
    const FixedPoint untransformed[9] = {{pts(100), pts(100)}, {pts(100), pts(100)}, {pts(100), pts(200)},
                                         {pts(100), pts(300)}, {pts(150), pts(100)}, {pts(150), pts(300)},
                                         {pts(200), pts(100)}, {pts(200), pts(200)}, {pts(200), pts(300)}};
    TrackerShapeRecord record;
    record.item = item;
    record.mode = kTrackByHandle;
    for (uint16_t n = 0; n < 9; ++n) {
        SCOPED_TRACE(n);
        record.handle = n;
        const FixedPoint want = n == 0 ? untransformed[0] : transformPoint(untransformed[n].v, untransformed[n].h, &m);
        EXPECT_EQ(trackerHandlePoint(record), want);
    }
}

TEST_F(TrackingTest, ASegmentDraggedAtItsMiddleMovesItsVerticesOrItsControls) {
    struct Case { uint8_t kind; FixedPoint anchor0, after0, before1, anchor1; const char* why; };
    const Case cases[] = {
        {kVertexStraightAfter, pt(10, 0), pt(10, 33), pt(10, 66), pt(10, 100), "straight: both vertices by the offset"},
        {0, pt(0, 0), pt(15, 33), pt(15, 66), pt(0, 100), "curved: each control by 1.5 times the offset"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Points come three to a vertex: control before, anchor, control after. Vertex 0 thus has
        // its control after at 33 and vertex 1 its control before at 66.
        ShapeHandle s = makeShape({{{pt(0, 0), pt(0, 0), pt(0, 33), pt(0, 66), pt(0, 100), pt(0, 100)},
                                    kContourBezier,
                                    {c.kind, 0}}});
        ItemObject* item = outlineItem(s);
        // The drag is 10 points in v and none in h, so h stays as made. The straight row moves all
        // four points to v 10; the curved one keeps the anchors and moves the controls by 1.5 x 10
        // = 15.
        moveShapeVertex(item, s, 0, kFixedOne / 2, 0, 2, pts(10), pts(0));
        EXPECT_EQ(shapeVertexPoint(s, 0, 0), c.anchor0);
        EXPECT_EQ(shapeVertexControlAfter(s, 0, 0), c.after0);
        EXPECT_EQ(shapeVertexControlBefore(s, 0, 1), c.before1);
        EXPECT_EQ(shapeVertexPoint(s, 0, 1), c.anchor1);
    }
}

}  // namespace

// A refused change's message is kept until its step ends and shown once: the first one kept
// wins, and a flush with nothing kept shows nothing.
TEST(ItemErrors, TheFirstKeptMessageIsShownOnceWhenFlushed) {
    AlertLogClear();
    EXPECT_FALSE(FlushItemErrors());
    EXPECT_TRUE(AlertLog().empty());
    ReportItemError(37, 255);
    ReportItemError(42, 256);
    EXPECT_TRUE(AlertLog().empty()) << "nothing is shown before the flush";
    EXPECT_TRUE(FlushItemErrors());
    ASSERT_EQ(AlertLog().size(), 1u);
    EXPECT_EQ(AlertLog()[0].message, 37);
    // A false answer here also shows that message 42 was dropped and not queued behind 37.
    EXPECT_FALSE(FlushItemErrors()) << "shown once";
    EXPECT_EQ(AlertLog().size(), 1u);
    AlertLogClear();
}
