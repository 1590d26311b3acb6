// Resizing a picture box by a handle: with Control held the picture is scaled with the box
// (its scales and offsets by the box's growth on each axis, the scales held to 10 % to
// 1000 %), in outline and in live mode alike; without it the picture keeps its own
// placement. Each resize is one undo step that gives the picture back whole. On the input
// timeline.
#include <gtest/gtest.h>

#include <memory>

#include "items/item_hit_testing.h"
#include "items/item_accessors.h"
#include "items/picture_box_item.h"
#include "items/picture_content.h"
#include "items/tracked_item_state.h"
#include "items/ui/item_resize_tracker.h"
#include "items/ui/tests/tracker_window_fixture.h"
#include "modules/app_preferences.h"
#include "pictures/boxes/picture_placement.h"
#include "pictures/clip_source_state.h"
#include "pictures/picture_contours.h"
#include "pictures/tests/picture_box_fixtures.h"
#include "shared/tests/shared_fixture.h"
#include "toolbox/clock.h"
#include "toolbox/memory.h"
#include "toolbox/object_refs.h"
#include "toolbox/ui/input_timeline.h"
#include "undo/tests/item_undo_fixture.h"
#include "undo/undo_commands.h"
#include "undo/undo_stack.h"

namespace {

class PictureBoxResize : public TrackerWindowOver<ItemUndoTest> {
protected:
    void SetUp() override {
        TrackerWindowOver<ItemUndoTest>::SetUp();
        preferences_ = std::make_unique<ScopedFreshPreferences>();
        makeSpreads(1);
        spread(0).shapeCode = 5;
        placeItem(spread(0), rectPts(0, 0, 792, 612));
    }
    void TearDown() override {
        liveItemDrag = 0;
        preferences_.reset();
        TrackerWindowOver<ItemUndoTest>::TearDown();
    }
    void live(bool on) {
        uint8_t& byte = reinterpret_cast<uint8_t*>(*preferences_->record())[kPrefLiveDragByte];
        byte = on ? byte | kPrefLiveDragBit : byte & ~kPrefLiveDragBit;
        setPreferenceWord(preferences_->record(), kPrefLiveDragDelay, 10);
    }
    // A box 100 x 50 points at (100, 100) holding a picture at 50 %, 10 and 6 points from
    // the box's corner.
    PictureBoxItem* pictureBox(int32_t id) {
        PictureBoxItem* box = putPicture(0, id);
        placeItem(*box, rectPts(100, 100, 150, 200));
        PictureContent* picture = placedPictureOf(box);
        EXPECT_NE(picture, nullptr);
        if (picture) {
            picture->scaleAcross = picture->scaleDown = 0x8000;
            picture->offsetAcross = 10 << 16, picture->offsetDown = 6 << 16;
        }
        return box;
    }
    // The bottom-right handle pressed at (200, 150), rested, dragged by (dh, dv) with the
    // modifiers, released.
    void resize(ItemObject* item, int dh, int dv, uint8_t modifiers, uint32_t rest) {
        const uint32_t t = TickCountMillis();
        InputScriptSet({{t, {200, 150}, kButtonLeft, modifiers, {}},
                        {t + rest, {200, 150}, kButtonLeft, modifiers, {}},
                        {t + rest + 50, {200 + dh, 150 + dv}, kButtonLeft, modifiers, {}},
                        {t + rest + 100, {200 + dh, 150 + dv}, 0, modifiers, {}}});
        ItemHitRecord hit{};
        hit.item = ObjectRefOf(item);
        hit.vertex = 8;
        ItemResizeTracker tracker(nullptr, item, false, window, 0, hit);
        tracker.track();
    }

    std::unique_ptr<ScopedFreshPreferences> preferences_;
};

TEST_F(PictureBoxResize, ControlScalesThePictureWithItsBoxAndUndoGivesItBack) {
    struct Case {
        const char* what;
        bool live;
        uint8_t modifiers;
        int dh, dv;
        Fixed across, down, offsetAcross, offsetDown;
    } const cases[] = {
        // Twice as wide and half again as high: 100 % and 75 %, 20 and 9 points in.
        {"outline mode, Control", false, kModControl, 100, 25, 0x10000, 0xC000, 20 << 16, 9 << 16},
        {"live mode, Control", true, kModControl, 100, 25, 0x10000, 0xC000, 20 << 16, 9 << 16},
        {"no Control: the picture keeps its place", false, 0, 100, 25, 0x8000, 0x8000, 10 << 16, 6 << 16},
        {"live, no Control", true, 0, 100, 25, 0x8000, 0x8000, 10 << 16, 6 << 16},
        // A twentieth as wide: 2.5 % held at 10 %; the offset follows the box.
        {"held to 10 %", false, kModControl, -95, 0, 6553, 0x8000, 1 << 15, 6 << 16},
    };
    int32_t id = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        live(c.live);
        PictureBoxItem* box = pictureBox(++id);
        const std::string before = serialise();
        breakUndoMerge(1);
        resize(box, c.dh, c.dv, c.modifiers, c.live ? 400 : 0);
        liveItemDrag = 0;
        box = static_cast<PictureBoxItem*>(item(id));
        EXPECT_EQ(box->outline[3], pts(200 + c.dh)) << "the box took the handle";
        const PictureContent& picture = *placedPictureOf(box);
        EXPECT_EQ(picture.scaleAcross, c.across);
        EXPECT_EQ(picture.scaleDown, c.down);
        EXPECT_EQ(picture.offsetAcross, c.offsetAcross);
        EXPECT_EQ(picture.offsetDown, c.offsetDown);
        EXPECT_FALSE(isUndoActionOpen());
        // One step, undone and redone whole: every stored byte of the layout comes back.
        expectUndoRedoCycles(before, 2);
    }
    // A locked picture keeps its placement while its box grows.
    live(false);
    PictureBoxItem* box = pictureBox(++id);
    box->content()->registry.setLocked(true);
    resize(box, 100, 25, kModControl, 0);
    box = static_cast<PictureBoxItem*>(item(id));
    EXPECT_EQ(box->outline[3], pts(300));
    EXPECT_EQ(placedPictureOf(box)->scaleAcross, 0x8000);
    EXPECT_EQ(placedPictureOf(box)->offsetAcross, 10 << 16);
    box->content()->registry.setLocked(false);
}

// A runaround made from the picture's bounds follows the picture that a resize with
// Control scales (outline and live alike), and comes back with the undo; without Control
// the picture and its runaround stay. The 40 x 30 picture at 50 %, 10 and 6 points into
// the box at (100, 100), covers 110 to 130 across and 106 to 121 down; scaled to 100 %
// and 75 % at 20 and 9 points in, 120 to 160 and 109 to 131.5.
TEST_F(PictureBoxResize, ARunaroundMadeFromThePictureFollowsItsScaleWithTheBox) {
    const auto wrapBounds = runaroundWrapBounds;
    struct Case {
        bool live;
        uint8_t modifiers;
        FixedRect want;
    } const cases[] = {
        {false, kModControl, {pts(109), pts(120), pts(131) + 0x8000, pts(160)}},
        {true, kModControl, {pts(109), pts(120), pts(131) + 0x8000, pts(160)}},
        {false, 0, {pts(106), pts(110), pts(121), pts(130)}},
    };
    int32_t id = 40;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.live ? "live" : "outline") << (c.modifiers ? ", Control" : ""));
        live(c.live);
        PictureBoxItem* box = pictureBox(++id);
        box->pictureRect = {0, 0, 30, 40};
        ContourSpec runaround = itemRunaroundContour(*box);
        runaround.type = kContourPictureBounds;
        setItemRunaroundContour(*box, runaround);
        rebuildPictureBoxContours(box, &clipSourceState(), nullptr, nullptr);
        const FixedRect before = wrapBounds(box);
        ASSERT_EQ(before.left, pts(110));
        breakUndoMerge(1);
        resize(box, 100, 25, c.modifiers, c.live ? 400 : 0);
        liveItemDrag = 0;
        box = static_cast<PictureBoxItem*>(item(id));
        const FixedRect after = wrapBounds(box);
        EXPECT_EQ(after.left, c.want.left);
        EXPECT_EQ(after.top, c.want.top);
        EXPECT_EQ(after.right, c.want.right);
        EXPECT_EQ(after.bottom, c.want.bottom);
        undoCommand(1);
        const FixedRect undone = wrapBounds(item(id));
        EXPECT_EQ(undone.left, before.left) << "the undo puts the runaround back";
        EXPECT_EQ(undone.bottom, before.bottom);
        EXPECT_EQ(placedPictureOf(item(id))->scaleAcross, 0x8000);
        redoCommand();
        EXPECT_EQ(wrapBounds(item(id)).right, c.want.right) << "and the redo takes it again";
    }
}


// A member of a turned container is held inside it by a region made when the drag starts.
// A drag whose region could not be made (memory failing at each request in turn) must not
// let the member out: the resize is refused instead of going on free of its limit.
TEST_F(PictureBoxResize, AResizeWhoseLimitsCannotBeMadeNeverLeavesItsTurnedBox) {
    GroupItem* g = putGroup(0, 300, {301, 302});
    ItemObject* frame = item(301);
    ItemObject* member = item(302);
    placeItem(*frame, rectPts(0, 0, 300, 400));
    frame->rotation = pts(30);
    placeItem(*member, rectPts(100, 100, 150, 200));
    recalcGroupBounds(g, true, false);
    g->groupFlags |= 0x0002;
    // Judged afresh: 0 while the member keeps within the turned box.
    const auto code = [&] {
        TrackedItemState state;
        captureTrackedItem(member, 1, &state, nullptr, 0);
        const uint16_t c = trackedItemCode(member, &state, 0, nullptr);
        disposeTrackedItemState(&state);
        return c;
    };
    ASSERT_EQ(code(), 0);
    const int64_t before = MemoryAllocationRequests();
    resize(member, 300, 0, 0, 0);
    const int64_t requests = MemoryAllocationRequests() - before;
    ASSERT_EQ(member->outline[3], pts(200)) << "out of the turned box: the step is refused";
    int refused = 0;
    for (int64_t nth = 1; nth <= requests; ++nth) {
        SCOPED_TRACE(nth);
        const int32_t handles = MemoryLiveHandleCount();
        MemoryFailAllocation(nth, false);
        resize(member, 300, 0, 0, 0);
        MemoryFailAllocation(0, false);
        refused += member->outline[3] == pts(200);
        ASSERT_EQ(code(), 0) << "the member stays in its box";
        EXPECT_EQ(MemoryLiveHandleCount(), handles);
    }
    EXPECT_GT(refused, 0);
}

}  // namespace
