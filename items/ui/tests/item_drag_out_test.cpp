// A picture box dragged out of the frame window: the move tracker hands it to the window
// system's drag (here a drag loop of the test's own, which looks at what it is given and
// answers as a target would), the box stays where it was; the data offered are the box's
// picture as a metafile picture and a bitmap and its object's stored storage, and the drop
// source's answers follow the keys and the window under the mouse.
#include "items/ui/item_move_tracker.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "document/layout_view.h"
#include "document/tests/layout_fixtures.h"
#include "document/ui/tests/project_window_test_support.h"
#include "fileformat/handle_guard.h"
#include "items/ole_object_record.h"
#include "items/picture_box_item.h"
#include "items/prototype_items.h"
#include "pictures/tests/picture_box_fixtures.h"
#include "shell/project_window_object.h"
#include "shell/tests/ole_link_fixtures.h"
#include "toolbox/clock.h"
#include "toolbox/ui/drop_targets.h"
#include "toolbox/ui/input_timeline.h"
#include "toolbox/ui/message_queue.h"
#include "undo/undo_history.h"
#include "view/layout_content_control.h"
#include "view/layout_view_geometry.h"
#include "view/view_selection.h"
#include "view/window_drops.h"

namespace {

// A drag loop that takes the drag at once: it asks the source as a release of the button
// would, tells it the effect, and answers with the result and effect it is given.
struct RecordingDrag : DragSourceBackend {
    HRESULT answer = DRAGDROP_S_DROP;
    uint32_t takes = kDropEffectCopy;
    int runs = 0;
    uint32_t allowed = 0;
    std::vector<uint16_t> formats;
    std::vector<uint8_t> storageBytes, bitmap;
    HRESULT sourceSaid = S_OK;
    HRESULT runDrag(OleDataObject* data, DropSource* source, uint32_t allowedEffects, uint32_t* effect) override {
        ++runs;
        allowed = allowedEffects;
        formats.clear();
        for (int i = 0; i < OleDataObject::kSlots; ++i) {
            const OleDataObject::Slot& slot = data->slots()[i];
            if (!slot.format.format) continue;
            formats.push_back(slot.format.format);
            if (slot.medium.tymed == TYMED_ISTORAGE && slot.medium.storage) slot.medium.storage->save(storageBytes);
            if (slot.format.format == kClipDib)
                bitmap.assign(*slot.medium.global, *slot.medium.global + HandleSize(slot.medium.global));
        }
        sourceSaid = source->QueryContinueDrag(false, 0);
        source->GiveFeedback(takes);
        *effect = takes;
        return answer;
    }
};

class ItemDragOutTest : public WindowedInputTest {
protected:
    void SetUp() override {
        WindowedInputTest::SetUp();
        index_ = newLayoutProject("Fields");
        content_ = openLayoutWindow(projects_[0], index_, {0, 0, 400, 400}, &window_);
        ASSERT_NE(content_, nullptr);
        switchToDocumentIndex(index_);
        item_ = placeBoxOfKind(record(index_), kItemPictureBox, 10, 100, 100, 160, 180);
        box_ = asPictureBox(item_);
        ASSERT_NE(box_, nullptr);
        selectItemInView(*record(index_).layoutView, item_);
        SetDragSourceBackend(&drag_);
        PumpUntilIdle();
    }
    void TearDown() override {
        SetDragSourceBackend(nullptr);
        WindowedInputTest::TearDown();
    }
    // Pressed over the box, moved a little and then to the point, and released there.
    void dragTo(SysPoint to) {
        const SysPoint from = screenPointOverItem(*content_, item_);
        ASSERT_GE(from.x, 0);
        const uint32_t t = TickCountMillis();
        InputScriptSet({{t, from, kButtonLeft, 0, {}},
                        {t + 50, {from.x + 20, from.y}, kButtonLeft, 0, {}},
                        {t + 100, to, kButtonLeft, 0, {}},
                        {t + 300, to, kButtonLeft, 0, {}},
                        {t + 400, to, 0, 0, {}}});
        LayoutView* view = record(index_).layoutView;
        view->setCurrentItem(item_);
        ItemMoveTracker tracker(view, item_, false, content_->window()->window);
        tracker.track();
        draggedOut_ = tracker.draggedOut;
        droppedOut_ = tracker.droppedOut;
    }

    DocumentIndex index_{};
    HWND window_{};
    LayoutContentControl* content_ = nullptr;
    ItemObject* item_ = nullptr;
    PictureBoxItem* box_ = nullptr;
    RecordingDrag drag_;
    uint8_t draggedOut_ = 0, droppedOut_ = 0;
};

TEST_F(ItemDragOutTest, APictureBoxMovedOutOfTheFrameWindowIsDraggedOutAndStays) {
    ASSERT_TRUE(pasteWhitePicture(item_, 60, 80));
    const UndoRecord* before = currentUndoHistory() ? currentUndoHistory()->topEntry(false) : nullptr;
    // The frame covers 800 x 600 from the screen's corner: out past its right edge.
    dragTo({900, 200});
    EXPECT_EQ(drag_.runs, 1);
    EXPECT_TRUE(draggedOut_);
    EXPECT_TRUE(droppedOut_);
    EXPECT_EQ(drag_.allowed, kDropEffectCopy | kDropEffectMove | kDropEffectLink);
    const std::vector<uint16_t> formats = {kClipMetafilePicture, kClipDib};
    EXPECT_EQ(drag_.formats, formats);
    EXPECT_EQ(drag_.sourceSaid, DRAGDROP_S_DROP) << "the button is up";
    EXPECT_EQ(item_->outline[0], 100 << 16) << "the box stays where it was";
    EXPECT_EQ(item_->outline[1], 100 << 16);
    EXPECT_EQ(currentUndoHistory() ? currentUndoHistory()->topEntry(false) : nullptr, before) << "no undo step";

    // Moved within the frame it is an ordinary move.
    SysPoint inside = screenPointOverItem(*content_, item_);
    inside.x += 30;
    dragTo(inside);
    EXPECT_EQ(drag_.runs, 1);
    EXPECT_FALSE(draggedOut_);
    EXPECT_NE(item_->outline[1], 100 << 16) << "moved";
}

TEST_F(ItemDragOutTest, ADragGivenUpWithTheButtonHeldEndsTheMoveThere) {
    ASSERT_TRUE(pasteWhitePicture(item_, 60, 80));
    drag_.answer = DRAGDROP_S_CANCEL;
    const SysPoint from = screenPointOverItem(*content_, item_);
    const uint32_t t = TickCountMillis();
    // The button stays down to the script's end: the tracking must not wait for it.
    InputScriptSet({{t, from, kButtonLeft, 0, {}},
                    {t + 50, {from.x + 20, from.y}, kButtonLeft, 0, {}},
                    {t + 100, {900, 200}, kButtonLeft, 0, {}}});
    LayoutView* view = record(index_).layoutView;
    view->setCurrentItem(item_);
    ItemMoveTracker tracker(view, item_, false, content_->window()->window);
    EXPECT_NO_THROW(tracker.track());
    EXPECT_EQ(drag_.runs, 1);
    EXPECT_TRUE(tracker.draggedOut);
    EXPECT_FALSE(tracker.droppedOut);
    EXPECT_EQ(item_->outline[0], 100 << 16) << "the box stays where it was";
}

TEST_F(ItemDragOutTest, AGivenUpOrRefusedDragAndABoxWithoutPictureAnswerFalse) {
    EXPECT_FALSE(dragItemOut(*box_, frameWindow)) << "no picture: nothing to drag";
    EXPECT_EQ(drag_.runs, 0);
    dragTo({900, 200});
    EXPECT_EQ(drag_.runs, 0) << "an empty box is moved, not dragged out";
    ASSERT_TRUE(pasteWhitePicture(item_, 60, 80));
    struct Case {
        HRESULT answer;
        uint32_t takes;
        bool dropped;
    };
    for (const Case& c : {Case{DRAGDROP_S_DROP, kDropEffectCopy, true}, Case{DRAGDROP_S_DROP, kDropEffectLink, true},
                          Case{DRAGDROP_S_DROP, kDropEffectNone, false},
                          Case{DRAGDROP_S_CANCEL, kDropEffectCopy, false}}) {
        drag_.answer = c.answer;
        drag_.takes = c.takes;
        EXPECT_EQ(dragItemOut(*box_, frameWindow), c.dropped) << c.answer << " " << c.takes;
    }
    EXPECT_EQ(drag_.runs, 4);
}

TEST_F(ItemDragOutTest, AnObjectGoesAsACopyOfItsStoredStorageBesideThePicture) {
    ASSERT_TRUE(pasteWhitePicture(item_, 60, 80));
    newObjectRecord(*box_);
    HandleDispose(loadObjectFromGlobal(*box_, linkBytes()));
    ASSERT_NE(oleRecordOf(box_), nullptr);
    HandleGuard stored(storedObjectData(*box_));
    ASSERT_TRUE(stored.h);
    EXPECT_TRUE(dragItemOut(*box_, frameWindow));
    ASSERT_EQ(drag_.formats.size(), 3u);
    EXPECT_EQ(drag_.formats[2], embedSourceFormat());
    const std::vector<uint8_t> expected(*stored.h, *stored.h + HandleSize(stored.h));
    EXPECT_EQ(drag_.storageBytes, expected) << "the object's bytes unchanged";
    HandleGuard after(storedObjectData(*box_));
    ASSERT_TRUE(after.h);
    EXPECT_EQ(std::vector<uint8_t>(*after.h, *after.h + HandleSize(after.h)), expected) << "the box keeps its object";
}

TEST_F(ItemDragOutTest, TheDropSourceFollowsTheKeysAndTheWindowUnderTheMouse) {
    auto* source = new OleDropSource(frameWindow);
    EXPECT_EQ(source->AddRef(), 1u);
    struct Case {
        bool escape;
        uint32_t keys;
        HRESULT answer;
    };
    for (const Case& c : {Case{false, MK_LBUTTON, S_OK}, Case{false, MK_LBUTTON | MK_SHIFT, S_OK},
                          Case{false, 0, DRAGDROP_S_DROP}, Case{false, MK_CONTROL, DRAGDROP_S_DROP},
                          Case{true, MK_LBUTTON, DRAGDROP_S_CANCEL}, Case{true, 0, DRAGDROP_S_CANCEL}})
        EXPECT_EQ(source->QueryContinueDrag(c.escape, c.keys), c.answer) << c.escape << " " << c.keys;
    // Over the frame window (here its layout window inside it) the program's cursor stays;
    // elsewhere the system's drag cursors show.
    InputEvent at;
    at.point = screenPointOverItem(*content_, item_);
    InputAppendNow(at);
    EXPECT_EQ(source->GiveFeedback(kDropEffectCopy), DRAGDROP_S_CANCEL);
    at.point = SysPoint{900, 200};
    InputAppendNow(at);
    EXPECT_EQ(source->GiveFeedback(kDropEffectCopy), DRAGDROP_S_USEDEFAULTCURSORS);
    void* asked = nullptr;
    EXPECT_EQ(source->QueryInterface(OleInterface::dropSource, &asked), S_OK);
    EXPECT_EQ(asked, source);
    EXPECT_EQ(source->QueryInterface(OleInterface::dataObject, &asked), E_NOINTERFACE);
    EXPECT_EQ(source->Release(), 1u);
    EXPECT_EQ(source->Release(), 0u) << "deleted at its last release";
    EXPECT_TRUE(isAncestorWindow(frameWindow, window_));
    EXPECT_FALSE(isAncestorWindow(window_, frameWindow));
    EXPECT_FALSE(isAncestorWindow(0, window_));
}

}  // namespace
