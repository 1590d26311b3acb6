/*
 * Checks what colour drags share: noticing the end, locating the mouse, choosing target windows,
 * gathering modifier keys, and the swatch shown while dragging. Input comes from a script read
 * against a virtual clock, so a test moves the drag along by advancing the time. The modifier
 * byte, clock, script, cursor and windows are shared state, and the fixture resets most of it
 * around each test.
 */
#include "colour/ui/colour_tracker_base.h"

#include <gtest/gtest.h>

#include <vector>

#include "colour/tests/colour_test_support.h"
#include "items/text_box_item.h"
#include "toolbox/clock.h"
#include "toolbox/ui/input_timeline.h"
#include "toolbox/interface_requests.h"
#include "toolbox/ui/message_queue.h"
#include "toolbox/ui/windows.h"
#include "undo/undo_stack.h"

namespace {

LRESULT plainProc(HWND w, uint32_t message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(w, message, wParam, lParam);
}

// A palette window and a document window on a virtual clock; the program's resources for
// the display colours.
class ColourTrackerBaseTest : public ColourTest {
protected:
    void SetUp() override {
        ColourTest::SetUp();
        ClockSetVirtual(true);
        InputScriptClear();
        InterfaceRequestLogClear();
        // The byte outlives a single tracker and only gathers bits, so a modifier from an earlier
        // test would show up in the next one.
        dragModifierByte() = 0;
        WindowClass c;
        c.proc = plainProc;
        c.className = "ColourTrackerWindow";
        RegisterClassA(&c);
        palette = CreateWindowExA(0, "ColourTrackerWindow", "Colours", WS_VISIBLE, 0, 0, 100, 100, 0, 0, 0, nullptr);
        document = CreateWindowExA(0, "ColourTrackerWindow", "Doc", WS_VISIBLE, 200, 50, 300, 300, 0, 0, 0, nullptr);
    }
    void TearDown() override {
        dragModifierByte() = 0;
        WindowsReset();
        MessageQueueReset();
        InputScriptClear();
        InterfaceRequestLogClear();
        ClockSetVirtual(false);
        ColourTest::TearDown();
    }
    HWND palette = 0, document = 0;
};

TEST_F(ColourTrackerBaseTest, FinishesWhenTheButtonComesUpAndReadsTheMouseInTheTarget) {
    ColourTrackerBase t(nullptr, palette, 3, 0);
    InputScriptSet({{0, {250, 80}, kButtonLeft}, {10, {250, 80}, 0}});
    EXPECT_EQ(t.pollEnd(), 0);
    // The tracker was made for the palette, so the target has to be set before the point is read.
    // The document starts at (200, 50), which turns the mouse at (250, 80) into 50 across and 30
    // down; TrackerPoint holds the vertical part first.
    t.currentWindow = document;
    TrackerPoint p;
    EXPECT_EQ(t.currentPoint(&p), &p);
    EXPECT_EQ(p, (TrackerPoint{30, 50})) << "in the target's coordinates";
    EXPECT_EQ(lastTrackerPoint(), p);
    // The button comes up at 10 ms, so 20 ms is past the release.
    ClockAdvanceMillis(20);
    EXPECT_EQ(t.pollEnd(), kEndWhenButtonUp);
}

TEST_F(ColourTrackerBaseTest, OnlyLiveShownEnabledWindowsAreTargets) {
    ColourTrackerBase t(nullptr, palette, 3, 0);
    EXPECT_FALSE(t.probeWindow(0));
    EXPECT_TRUE(t.probeWindow(document));
    EnableWindow(document, false);
    EXPECT_FALSE(t.probeWindow(document));
    EnableWindow(document, true);
    ShowWindow(document, SW_HIDE);
    EXPECT_FALSE(t.probeWindow(document));
    EXPECT_FALSE(ColourTrackerBase::isMinimised(document));
    ShowWindow(document, SW_MINIMIZE);
    EXPECT_TRUE(ColourTrackerBase::isMinimised(document));
}

TEST_F(ColourTrackerBaseTest, ModifierKeysAreGatheredAndNeverDropped) {
    // The starting flag 0x100 must survive the gathering. The shared byte checked at the end holds
    // only the modifiers, without that flag.
    ColourTrackerBase t(nullptr, palette, 3, 0x100);
    InputScriptSet({{0, {0, 0}, kButtonLeft, kModAlt}, {1000, {0, 0}, kButtonLeft, kModControl},
                    {2000, {0, 0}, kButtonLeft, 0}});
    t.readModifierKeys();
    EXPECT_EQ(t.flags, 0x100 | kDragModifierAlt);
    ClockAdvanceMillis(1000);
    t.readModifierKeys();
    EXPECT_EQ(t.flags, 0x100 | kDragModifierAlt | kDragModifierControl) << "Alt stays once seen";
    ClockAdvanceMillis(1000);
    t.readModifierKeys();
    EXPECT_EQ(dragModifierByte(), kDragModifierAlt | kDragModifierControl);
}

TEST_F(ColourTrackerBaseTest, FeedbackIsASwatchThatGivesBackTheCursor) {
    SetCursorById(7);
    ColourTrackerBase t(nullptr, palette, -3, 0);
    EXPECT_TRUE(t.begin());
    ASSERT_TRUE(t.feedback);
    EXPECT_EQ(t.feedback->savedCursor, 7);
    EXPECT_EQ(CursorCurrentId(), 0);
    EXPECT_TRUE(isUndoActionOpen()) << "the drag is one undo action";
    // begin leaves the undo action open, so the test has to close it itself.
    endUndoAction();

    // A second swatch replaces the first; the cursor it keeps is the one from before both.
    makeColourDragFeedback(t);
    EXPECT_EQ(t.feedback->savedCursor, 7);
    t.resetForNewTarget();
    EXPECT_EQ(CursorCurrentId(), kColourDragCursor);
    t.ownFlag = 1;
    t.resetForNewTarget();
    EXPECT_EQ(t.ownFlag, 0);
    // Destroying the swatch is what brings cursor 7 back, even after resetForNewTarget has set the
    // drag cursor.
    t.feedback.reset();
    EXPECT_EQ(CursorCurrentId(), 7);
}

TEST_F(ColourTrackerBaseTest, AnItemIsTouchedForUndoOnlyOutsideAGroup) {
    TextBoxItem box;
    // The depth is compared with its value before the call, so the test does not rely on starting
    // at zero.
    const int32_t depth = undoNestingDepth();
    ColourTrackerBase::touchItemForUndo(&box);
    EXPECT_EQ(undoNestingDepth(), depth) << "opened and closed at once";
}

}  // namespace
