/*
 * Checks that an edit can be cancelled from a snapshot: a table takes an item and its members, the
 * edit changes them, and applying the table puts them back. An empty handle means the program's
 * own table, while a caller may bring its own table and cursor. Tracked transforms run between
 * building and restoring, so they need a table built first. The edit copy builds on the same
 * state, adding a working item that is begun and ended around an edit. The copy and the table are
 * shared by the program, so each test has to leave both empty.
 */
#include "items/item_edit_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "geometry/shape_bounds.h"
#include "geometry/tests/shape_test_support.h"
#include "items/document_switch.h"
#include "items/item_edit_copy.h"
#include "items/item_geometry.h"
#include "items/item_geometry_services.h"
#include "items/item_kinds.h"
#include "items/item_listeners.h"
#include "items/picture_content.h"
#include "items/prototype_items.h"
#include "items/tests/tracking_fixture.h"
#include "items/tracked_item_state.h"
#include "items/tracker_geometry.h"
#include "modules/hook_bus.h"
#include "toolbox/alerts.h"

namespace {

class EditStateTest : public TrackingTest {
protected:
    // Ends the copy and clears the table while the items still exist, before the base fixture
    // takes them down. Both steps run after every test, also when nothing is held.
    void TearDown() override {
        endItemEditCopy();
        clearItemEditState();
        TrackingTest::TearDown();
    }
};

struct HookCounts {
    int restoring = 0, restored = 0;
};
// The handlers are plain functions, so they reach the running test's counts through this pointer.
// While it is null they count nothing.
HookCounts* hookCounts = nullptr;
// The comma expression counts and then yields 0, so the handler returns 0 whether or not it
// counted.
int32_t countRestoring(void*) { return hookCounts ? ++hookCounts->restoring, 0 : 0; }
int32_t countRestored(void*) { return hookCounts ? ++hookCounts->restored, 0 : 0; }

// Does nothing when told of a change. The tests need only its presence, since having a listener is
// what alters the restore.
struct QuietListener : ItemListener {
    void itemFieldChanged(ItemChangeGroup*, ItemObject*, const void*) override {}
};

TEST_F(EditStateTest, RestoringPutsBackWhatTheEditChangedEvenOnALockedItem) {
    ItemObject* item = box(rectPts(100, 100, 200, 300));
    item->rotation = pts(15);
    item->geometry.words[0] = pts(2);
    const std::vector<int32_t> before = snapshot(item);
    ASSERT_TRUE(buildItemEditState(item, true));
    // The locks are set after the table is built, so the restore meets an item that is locked and
    // was not when its state was taken.
    item->moveLock.setState(1, 0);
    item->resizeLock.setState(1, 0);
    item->editLock.setState(1, 0);
    const Fixed turned = pts(40);
    // Shows that the locks really refuse a change, with code 13. The direct writes that follow
    // bypass this path to leave something to restore.
    ASSERT_EQ(item->setItemField0(&turned, nullptr), 13) << "the locks hold for an ordinary change";
    item->rotation = turned;
    item->geometry.words[0] = pts(7);
    ItemOffsetBy(item, pts(30), pts(-20));
    applyItemEditState(Handle{});
    EXPECT_EQ(snapshot(item), before);
    // The restore raises this count to get past the locks. Left raised, it would let later
    // ordinary changes through as well.
    EXPECT_EQ(item->lockBypassCount, 0) << "the guard is lowered again";
}

TEST_F(EditStateTest, TheRestoreHooksComeInPairsAndOnlyForItemsWithPositionListeners) {
    struct Case { bool listens, restoringHandler, restoredHandler; int wantRestoring, wantRestored; const char* why; };
    // A restore raises 612 only if the item has position listeners, and 613 only if 612 was raised
    // in the same restore. So in the third row the 613 handler hears nothing although it is
    // registered.
    const Case cases[] = {
        {true, true, true, 1, 1, "both hooks"},
        {false, true, true, 0, 0, "no listeners of events 5 or 6"},
        {true, false, true, 0, 0, "613 only follows a 612 of the same restore"},
        {true, true, false, 1, 0, "612 alone"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        ItemObject* item = box(rectPts(100, 100, 200, 300));
        QuietListener listener;
        if (c.listens) addItemListener(*item, kFieldPosition, &listener);
        HookCounts counts;
        hookCounts = &counts;
        uint16_t h612 = 0, h613 = 0;
        if (c.restoringHandler)
            registerHookHandler(kHookEditStateRestoring, countRestoring, kHookModeInTurn, kHookPriorityFirst, &h612);
        if (c.restoredHandler)
            registerHookHandler(kHookEditStateRestored, countRestored, kHookModeInTurn, kHookPriorityFirst, &h613);
        ASSERT_TRUE(buildItemEditState(item, true));
        applyItemEditState(Handle{});
        EXPECT_EQ(counts.restoring, c.wantRestoring);
        EXPECT_EQ(counts.restored, c.wantRestored);
        if (c.restoringHandler) unregisterHookHandler(kHookEditStateRestoring, h612);
        if (c.restoredHandler) unregisterHookHandler(kHookEditStateRestored, h613);
        if (c.listens) removeItemListener(*item, kFieldPosition, &listener);
        // The counts live in this round of the loop, so the pointer is cleared before they go.
        hookCounts = nullptr;
    }
}

TEST_F(EditStateTest, AnEmptyTableRestoresNothingAndRaisesNoHooks) {
    ItemObject* item = box(rectPts(100, 100, 200, 300));
    QuietListener listener;
    addItemListener(*item, kFieldPosition, &listener);
    HookCounts counts;
    hookCounts = &counts;
    uint16_t handle = 0;
    registerHookHandler(kHookEditStateRestoring, countRestoring, kHookModeInTurn, kHookPriorityFirst, &handle);
    applyItemEditState(Handle{});  // no table at all
    // A cleared table has room for entries but holds none. The restore must recognise that and not
    // take the zeros for items.
    Handle empty = HandleNewClear(kEditStateFirstEntries * int32_t(sizeof(ItemEditEntry)));
    applyItemEditState(empty);
    HandleDispose(empty);
    EXPECT_EQ(counts.restoring, 0);
    unregisterHookHandler(kHookEditStateRestoring, handle);
    removeItemListener(*item, kFieldPosition, &listener);
    hookCounts = nullptr;
}

TEST_F(EditStateTest, TheTableGrowsForLargeGroupsAndAFailedGrowthIsShownAndKeepsIt) {
    std::vector<ItemObject*> members;
    for (int i = 0; i < 40; ++i) members.push_back(box(rectPts(10 + i, 10, 20 + i, 20), kItemPictureBox, false));
    GroupItem* g = group(members);
    ASSERT_TRUE(buildItemEditState(g, true));
    // The group itself takes an entry besides its 40 members.
    EXPECT_EQ(itemEditStateCursor, 41);
    // The table holds at least one entry more than the cursor counts: 42 for 41 in use.
    EXPECT_GE(HandleSize(itemEditStateTable), 42 * int32_t(sizeof(ItemEditEntry)));
    const std::vector<int32_t> before = snapshot(g);
    ItemOffsetBy(g, pts(5), pts(5));
    applyItemEditState(Handle{});
    EXPECT_EQ(snapshot(g), before) << "every member restored";

    // The table is dropped first, so that the allocation made to fail is the first one of the new
    // build.
    clearItemEditState();
    AlertLogClear();
    MemoryFailAllocation(1, false);
    EXPECT_FALSE(buildItemEditState(g, true));
    // Switched off straight after the build, before the checks below can allocate anything.
    MemoryFailAllocation(0, false);
    EXPECT_FALSE(itemEditStateTable) << "the failed first allocation leaves no table";
    ASSERT_EQ(AlertLog().size(), 1u) << "the user is told";
    AlertLogClear();
}

TEST_F(EditStateTest, ResizingAnOutlinePastItsOppositeEdgeMirrorsItAndKeepsTwoPoints) {
    struct Case { double h; FixedRect bounds; uint16_t handle; bool mirrored; const char* why; };
    // The edge at 200 is dragged while the one at 100 stays. At 101 the width would be 1 point, so
    // the edge stops at 102. At 99 the outline has turned over and spans 98 to 100, and the
    // dragged edge is now the left one, so handle 5 becomes 4.
    const Case cases[] = {
        {250, rectPts(100, 100, 200, 250), 5, false, "wider"},
        {101, rectPts(100, 100, 200, 102), 5, false, "never narrower than 2 points"},
        {99, rectPts(100, 98, 200, 100), 4, true, "just past the left edge, 2 points wide"},
        {50, rectPts(100, 50, 200, 100), 4, true, "past the left edge: mirrored, the left handle"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // A right triangle with its right angle at the top left.
        ShapeHandle s = makeShape({{{pt(100, 100), pt(100, 200), pt(200, 100), pt(100, 100)}, 0, {}}});
        ItemObject* item = outlineItem(s);
        ASSERT_TRUE(buildItemEditState(item, true));
        TrackerShapeRecord record;
        record.item = item;
        record.shape = s;
        record.mode = kTrackOutlineBounds;
        record.handle = 5;
        // The mouse's vertical position of 150 has no effect: handle 5 moves a side edge only, and
        // top and bottom stay at 100 and 200 in every row.
        applyTrackedTransform(&record, pts(150), pts(c.h), 0, 0, nullptr, Handle{});
        FixedRect bounds;
        // The points were moved in place, so remembered bounds are dropped before asking for them.
        invalidateShapeBounds(s, -1);
        shapeBounds(s, &bounds);
        EXPECT_EQ(bounds, c.bounds);
        EXPECT_EQ(record.handle, c.handle);
        // The right angle goes to the right-hand side when the outline turns over.
        const std::vector<FixedPoint> points = contourPointList(s, 0);
        // The right angle tells a mirrored outline from one merely moved. For h = 50 it must lie
        // at the top right, which is the fixed edge at 100.
        const FixedPoint corner{c.bounds.top, c.mirrored ? c.bounds.right : c.bounds.left};
        EXPECT_NE(std::find(points.begin(), points.end(), corner), points.end());
        // Clears the table so the next row starts from its own item's state.
        clearItemEditState();
    }
}

TEST_F(EditStateTest, ADraggedVertexOfATurnedOutlineEndsUnderTheMouse) {
    for (double degrees : {0.0, 30.0, -135.0}) {
        SCOPED_TRACE(degrees);
        ShapeHandle s = makeShape({{{pt(100, 100), pt(100, 200), pt(180, 160), pt(100, 100)}, 0, {}}});
        ItemObject* item = outlineItem(s);
        item->rotation = pts(degrees);
        ASSERT_TRUE(buildItemEditState(item, true));
        TrackerShapeRecord record;
        record.item = item;
        record.shape = s;
        record.mode = kTrackPoints;
        record.contour = 0;
        // Vertex 2 is the one at (180, 160), given as vertical before horizontal.
        record.handle = 2;
        record.subMode = 0;
        // Remembers where the neighbouring vertex is shown before the drag. It is compared only at
        // 0 degrees.
        const FixedPoint other = trackerHandlePoint({item, s, 0, 1, -1, 0, 0, kTrackPoints});
        applyTrackedTransform(&record, pts(250), pts(260), 0, 0, nullptr, Handle{});
        const FixedPoint now = trackerHandlePoint(record);
        // The allowance is 4 Fixed units, far less than a thousandth of a point, for the rounding
        // of turning the point there and back.
        EXPECT_NEAR(now.v, pts(250), 4);
        EXPECT_NEAR(now.h, pts(260), 4);
        if (degrees == 0.0) { EXPECT_EQ(trackerHandlePoint({item, s, 0, 1, -1, 0, 0, kTrackPoints}), other); }
        applyItemEditState(Handle{});
        EXPECT_EQ(trackerHandlePoint(record), trackerHandlePoint({item, s, 0, 2, -1, 0, 0, kTrackPoints}));
        // The shown point could agree while the outline differs, so the stored vertex is checked
        // as well.
        EXPECT_EQ(shapeVertexPoint(s, 0, 2), pt(180, 160)) << "the restore puts the vertex back";
        clearItemEditState();
    }
}

// Drags the record's handle along a wobbling path of 200 moves through the input
}  // namespace


namespace {

TEST_F(EditStateTest, AnOutlineWhoseListenersHearOfTheRestoreIsStillTheOneEdited) {
    ShapeHandle s = makeShape({{{pt(100, 100), pt(100, 200), pt(180, 160), pt(100, 100)}, 0, {}}});
    ItemObject* item = outlineItem(s);
    QuietListener listener;
    addItemListener(*item, kFieldShapeBlock, &listener);
    ASSERT_TRUE(buildItemEditState(item, true));
    TrackerShapeRecord record{item, s, 0, 2, -1, 0, 0, kTrackPoints};
    applyTrackedTransform(&record, pts(250), pts(260), 0, 0, nullptr, Handle{});
    // From here on the old handle is stale. The transform updates the record's shape to the item's
    // new outline, so callers must go on with that or ask the item again.
    EXPECT_NE(itemShapeHandle(*item), s) << "telling the listeners gave the item a new outline handle";
    EXPECT_EQ(record.shape, itemShapeHandle(*item));
    EXPECT_EQ(shapeVertexPoint(itemShapeHandle(*item), 0, 2), pt(250, 260));
    clearItemEditState();
    removeItemListener(*item, kFieldShapeBlock, &listener);
}

}  // namespace

// The edit copy of a group takes its record in the current document without becoming one
// of its items, and begins with the group's tree in the edit state, so that cancelling
// the pane's edit puts every member back; ending it destroys the copy and the snapshot.
TEST_F(EditStateTest, AnEditCopyBeginsWithTheItemsTreeAndEndsWithNothingHeld) {
    // The copy takes its record in the current document, so the group's document is made current
    // for the whole test.
    DocumentSwitch toDocument = DocumentSwitch::forId(record().documentId);
    ItemObject* a = box(rectPts(10, 10, 50, 50), kItemPictureBox, false);
    ItemObject* b = box(rectPts(60, 60, 90, 90), kItemPictureBox, false);
    GroupItem* g = group({a, b});
    g->rotation = pts(12);
    const std::vector<int32_t> before = snapshot(g);

    ItemObject* copy = beginItemEditCopy(g, false, prototypeItems(), false);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, g);
    EXPECT_EQ(copy->kind, kItemGroup);
    EXPECT_EQ(copy->rotation, pts(12));
    EXPECT_EQ(copy->documentId, record().documentId);
    EXPECT_EQ(itemEditStateCursor, 3) << "the group and its two members";
    // Only one member is changed. The comparison still covers the whole group, so it would also
    // show damage done to the rest by the restore.
    ItemOffsetBy(b, pts(5), pts(5));
    b->rotation = pts(30);
    applyItemEditState(Handle{});
    EXPECT_EQ(snapshot(g), before);

    // Ending the copy also drops the snapshot, so the edit can no longer be cancelled after this.
    endItemEditCopy();
    EXPECT_EQ(itemEditCopy.workingCopy, nullptr);
    EXPECT_EQ(itemEditStateTable, Handle{});
    EXPECT_EQ(g->rotation, pts(12)) << "the edited item keeps its record";
    endItemEditCopy();  // nothing held: nothing happens
}

// Editing a default: the copy is an item of no document of the holder's current kind,
// the edit state starts empty, and ending puts the copy's record into the default. A
// second begin ends the copy still held first.
TEST_F(EditStateTest, AnEditCopyOfADefaultGoesBackIntoTheDefaultOfItsKind) {
    PrototypeItems holder;
    ASSERT_NE(selectPrototypeKind(holder, kItemTextBox), nullptr);
    holder.textBox.rotation = pts(3);
    // Leaves an unrelated item in the table, so the cursor of 0 checked below shows that beginning
    // a default's edit empties it.
    ASSERT_TRUE(buildItemEditState(box(rectPts(0, 0, 5, 5)), true));

    ItemObject* copy = beginItemEditCopy(nullptr, true, holder, false);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->kind, kItemTextBox);
    EXPECT_EQ(copy->documentId, 0);
    EXPECT_EQ(copy->rotation, pts(3));
    EXPECT_EQ(itemEditStateCursor, 0) << "the edit starts with no item";
    copy->rotation = pts(25);
    // The first copy is ended by this call, not by the test, so its angle of 25 must already be in
    // the default when the second copy exists.
    ASSERT_NE(beginItemEditCopy(nullptr, true, holder, false), nullptr);
    EXPECT_EQ(holder.textBox.rotation, pts(25)) << "the first copy ended into the default";
    itemEditCopy.workingCopy->rotation = pts(40);
    // Must come before the holder, a local of this test, goes out of scope, because ending writes
    // the copy's record into it.
    endItemEditCopy();
    EXPECT_EQ(holder.textBox.rotation, pts(40));

    // Neither an item nor a default is given, so nothing is begun and no working copy may be left
    // behind.
    EXPECT_EQ(beginItemEditCopy(nullptr, false, holder, false), nullptr) << "no item to copy";
    EXPECT_EQ(itemEditCopy.workingCopy, nullptr);
}

TEST_F(EditStateTest, APictureBoxEditCopyHoldsAnEmptyPictureWithTheSourcesState) {
    // Made by hand rather than through the box helper, so it needs its document and its place in
    // the spread set here.
    auto* source = static_cast<PictureBoxItem*>(newItemOfKind(kItemPictureBox));
    source->documentId = record().documentId;
    spread->appendItem(source);
    // Two entries far apart show that the state is copied as a whole and not just at its start.
    source->pictureState[0] = 7;
    source->pictureState[47] = 9;
    auto content = std::make_unique<PictureContent>(nullptr, 77);
    setPictureContent(source, std::move(content), true);

    auto* copy = asPictureBox(beginItemEditCopy(source, false, prototypeItems(), true));
    ASSERT_NE(copy, nullptr);
    // The copy has plain content while the state array came across, so the state is kept apart
    // from the picture itself.
    EXPECT_NE(copy->plainContent(), nullptr) << "no picture in the copy";
    EXPECT_EQ(copy->pictureState[0], 7);
    EXPECT_EQ(copy->pictureState[47], 9);
    EXPECT_NE(dynamic_cast<PictureContent*>(source->content()), nullptr) << "the source keeps its picture";
}

// A caller's table fills like the program's and leaves the program's alone; building
// again without reset appends, with reset starts over.
TEST_F(EditStateTest, ACallersTableIsBuiltAndRestoredOnItsOwn) {
    ItemObject* a = box(rectPts(10, 10, 50, 50), kItemPictureBox, false);
    ItemObject* b = box(rectPts(60, 60, 90, 90), kItemPictureBox, false);
    GroupItem* g = group({a, b});
    ItemObject* lone = box(rectPts(100, 100, 120, 120));
    Handle table;
    int32_t cursor = 0;
    ASSERT_TRUE(buildItemEditStateAt(g, true, &table, &cursor));
    // Passing false for the reset adds to the table: three entries for the group and its members,
    // then a fourth for the lone item.
    ASSERT_TRUE(buildItemEditStateAt(lone, false, &table, &cursor));
    EXPECT_EQ(cursor, 4);
    // The program's table must still be empty. A build that fell back on it would pass the other
    // checks unnoticed.
    EXPECT_EQ(itemEditStateTable, Handle{});
    const std::vector<int32_t> groupBefore = snapshot(g), loneBefore = snapshot(lone);
    ItemOffsetBy(a, pts(9), pts(9));
    ItemOffsetBy(lone, pts(9), pts(9));
    // One restore covers both builds, the group's and the lone item's, since they share the table.
    applyItemEditState(table);
    EXPECT_EQ(snapshot(g), groupBefore);
    EXPECT_EQ(snapshot(lone), loneBefore);
    // With the reset the cursor starts again, leaving one entry instead of five.
    ASSERT_TRUE(buildItemEditStateAt(lone, true, &table, &cursor));
    EXPECT_EQ(cursor, 1);
    // The table belongs to the caller. The fixture's clean-up clears only the program's own.
    HandleDispose(table);
}
