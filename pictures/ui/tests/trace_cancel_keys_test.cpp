// Cancelling a long contour operation from the window thread's queue: Escape or Cancel
// among the keys typed meanwhile (all of which are taken), or a waiting left click when
// clicks may cancel.
#include <gtest/gtest.h>

#include "pictures/trace_progress.h"
#include "toolbox/interface_requests.h"
#include "toolbox/ui/message_queue.h"
#include "toolbox/ui/window_messages.h"

namespace {

// The progress state, cancel word, operation error and message queue outlive a single poll, so
// each test starts with an empty queue and TearDown puts all four back.
class TraceCancelKeysTest : public testing::Test {
protected:
    void SetUp() override { MessageQueueReset(); }
    // Also called by hand at the end of each loop round, so it has to stand being run twice in a
    // row.
    void TearDown() override {
        progressOff();
        setTraceCancelWord(0);
        setPictureOperationError(0);
        MessageQueueReset();
    }
    // Window 0 posts to the calling thread's own queue, the one the poll reads; each key leaves a
    // down and an up message.
    static void key(WPARAM code) {
        ASSERT_TRUE(PostMessageA(0, WM_KEYDOWN, code, 0));
        ASSERT_TRUE(PostMessageA(0, WM_KEYUP, code, 0));
    }
    // PM_NOREMOVE leaves the message queued, so a check does not disturb later polls or checks.
    static bool waiting(uint32_t message) {
        QueuedMessage m{};
        return PeekMessageA(&m, 0, message, message, PM_NOREMOVE);
    }
};

TEST_F(TraceCancelKeysTest, EscapeOrCancelAmongTheKeysCancelsAndEveryKeyIsTaken) {
    for (WPARAM cancelKey : {WPARAM(VK_ESCAPE), WPARAM(VK_CANCEL)}) {
        SCOPED_TRACE(cancelKey);
        progressOn(true, false);
        SetCursorById(-1);  // busy while the contour is made
        key('A');
        key(cancelKey);
        // Typed after the cancel key, to show that the poll goes on emptying the keys once it has
        // found one.
        key('B');
        EXPECT_EQ(traceProgressAndCancel(-1, 0), kUserCancelled);
        EXPECT_EQ(CursorCurrentId(), 0) << "the normal cursor is back";
        EXPECT_EQ(traceCancelWord(), kUserCancelled);
        EXPECT_EQ(pictureOperationError(), kUserCancelled);
        EXPECT_FALSE(waiting(WM_KEYDOWN));
        EXPECT_FALSE(waiting(WM_KEYUP));
        // Once cancelled, the next poll answers at once and leaves the queue alone.
        key('C');
        EXPECT_EQ(traceProgressAndCancel(-1, 0), kUserCancelled);
        EXPECT_TRUE(waiting(WM_KEYDOWN));
        // Without this the cancel word would still be set, and the next round's first poll would
        // answer from it without reading its keys.
        TearDown();
    }
}

TEST_F(TraceCancelKeysTest, OtherKeysAreSwallowedAndTheOperationGoesOn) {
    progressOn(true, true);
    key('A');
    // Clicks may cancel here, but a button release does not count as one.
    ASSERT_TRUE(PostMessageA(0, WM_LBUTTONUP, 0, 0));
    EXPECT_EQ(traceProgressAndCancel(1, 4), noErr);
    EXPECT_FALSE(waiting(WM_KEYDOWN));
    EXPECT_TRUE(waiting(WM_LBUTTONUP)) << "only key messages are taken";
    EXPECT_EQ(traceCancelWord(), 0);
    EXPECT_EQ(pictureOperationError(), 0);
}

TEST_F(TraceCancelKeysTest, AClickCancelsOnlyWhenClicksMayAndStaysForItsWindow) {
    struct Case {
        bool keys, mouse;
        OSErr want;
    };
    for (const Case& c : {Case{true, false, noErr}, Case{false, true, kUserCancelled}, Case{true, true, kUserCancelled}}) {
        SCOPED_TRACE(testing::Message() << c.keys << c.mouse);
        progressOn(c.keys, c.mouse);
        ASSERT_TRUE(PostMessageA(0, WM_LBUTTONDOWN, 0, 0));
        EXPECT_EQ(traceProgressAndCancel(-1, 0), c.want);
        EXPECT_TRUE(waiting(WM_LBUTTONDOWN));
        TearDown();
    }
}

TEST_F(TraceCancelKeysTest, WithoutAWayToCancelOrWhileNotShownTheQueueIsNotLookedAt) {
    progressOn(false, false);
    key(VK_ESCAPE);
    EXPECT_EQ(traceProgressAndCancel(-1, 0), noErr);
    EXPECT_TRUE(waiting(WM_KEYDOWN));
    // The Escape posted above is still queued and both ways to cancel are now on, so only
    // hideProgress keeps this poll from cancelling.
    progressOn(true, true);
    hideProgress();
    EXPECT_EQ(traceProgressAndCancel(-1, 0), noErr);
    EXPECT_TRUE(waiting(WM_KEYDOWN));
}

}  // namespace
