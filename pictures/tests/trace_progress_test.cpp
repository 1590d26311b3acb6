// The progress display of contour operations: the sub-step scale, the throttled bar, the
// cancel word, and the result word that never cancels.
#include <gtest/gtest.h>

#include "pictures/trace_progress.h"
#include "toolbox/clock.h"

namespace {

struct ProgressScope {
    ProgressScope() { progressOn(true, true); }
    ~ProgressScope() {
        progressOff();
        setTraceCancelWord(0);
        setPictureOperationError(0);
        setProgressScale(0);
    }
};

TEST(TraceProgress, ScaleOutsideItsRangeStoresZero) {
    ProgressScope scope;
    setProgressScale(0x8000);
    EXPECT_EQ(progressScale(), 0x8000);
    setProgressScale(0x10001);
    EXPECT_EQ(progressScale(), 0);
    setProgressScale(-1);
    EXPECT_EQ(progressScale(), 0);
}

TEST(TraceProgress, TheBarFollowsDoneOfTotal) {
    ProgressScope scope;
    EXPECT_EQ(progressEnabled(), 1);
    // done x 65536 is taken in 64 bits: large counts give the right fraction.
    EXPECT_EQ(traceProgressAndCancel(100000, 200000), noErr);
    EXPECT_EQ(traceProgressShown(), 0x4000);
    EXPECT_EQ(lastProgress(), 0x8000);
    // A pure poll draws nothing, and a total of 0 divides nothing.
    EXPECT_EQ(traceProgressAndCancel(-1, 0), noErr);
    EXPECT_EQ(traceProgressAndCancel(5, 0), noErr);
    EXPECT_EQ(traceProgressShown(), 0x4000);
    // A step smaller than 150/65536 is not drawn.
    traceProgressAndCancel(100001, 200000);
    EXPECT_EQ(traceProgressShown(), 0x4000);
    traceProgressAndCancel(3, 4);
    EXPECT_EQ(traceProgressShown(), 0x6000);
    // Negative values are fractions of the current sub-step, added to the last whole one.
    setProgressScale(0x4000);
    setProgressFraction(-0x8000);
    EXPECT_EQ(traceProgressShown(), (0xC000 + 0x2000) / 2);
    // An empty status hides the bar.
    setProgressStatus("");
    EXPECT_EQ(traceProgressShown(), -1);
}

TEST(TraceProgress, ANewOperationShowsItsFirstStep) {
    {
        ProgressScope scope;
        traceProgressAndCancel(1, 2);
        EXPECT_EQ(traceProgressShown(), 0x4000);
    }
    // The next operation stands at the same fraction: its bar is drawn all the same.
    ProgressScope scope;
    EXPECT_EQ(traceProgressShown(), -1);
    traceProgressAndCancel(1, 2);
    EXPECT_EQ(traceProgressShown(), 0x4000);
}

TEST(TraceProgress, SubStepUpdatesWaitFifteenTicks) {
    ClockSetVirtual(true);
    ClockAdvanceMillis(10000);
    {
        ProgressScope scope;
        setProgressStatus("Tracing");  // the bar starts at 0
        setProgressScale(0x8000);
        // The first sub-step update comes at once (the last tick is 0 after progressOn).
        EXPECT_EQ(lastProgressTick(), 0u);
        EXPECT_EQ(progressFlags(), kProgressShown | kProgressKeysCancel | kProgressMouseCancels);
        traceProgressAndCancel(-0x4000, 0x10000);
        EXPECT_EQ(traceProgressShown(), 0x1000);
        EXPECT_EQ(lastProgressTick(), uint32_t(TickCountMillis() * 3u / 50u));
        // 14 ticks later (233 ms) a larger fraction waits; at 15 ticks (250 ms) it is drawn.
        ClockAdvanceMillis(233);
        traceProgressAndCancel(-0x8000, 0x10000);
        EXPECT_EQ(traceProgressShown(), 0x1000);
        EXPECT_EQ(lastProgressTick(), uint32_t((TickCountMillis() - 233) * 3u / 50u)) << "a held-back update keeps its tick";
        ClockAdvanceMillis(17);
        traceProgressAndCancel(-0x8000, 0x10000);
        EXPECT_EQ(traceProgressShown(), 0x2000);
        // Whole fractions are never held back.
        traceProgressAndCancel(1, 2);
        EXPECT_EQ(traceProgressShown(), 0x4000);
    }
    ClockSetVirtual(false);
}

TEST(TraceProgress, OnlyTheCancelWordCancels) {
    ProgressScope scope;
    // The tracer's 80 and the TIFF reader's codes in the result word stop nothing.
    setPictureOperationError(80);
    EXPECT_EQ(traceProgressAndCancel(1, 2), noErr);
    cancelTraceOperation();
    EXPECT_EQ(pictureOperationError(), 80) << "a result already held stays";
    EXPECT_EQ(traceProgressAndCancel(1, 2), kUserCancelled);
    // Once cancelled, every poll answers -27 at once, shown or not.
    hideProgress();
    EXPECT_EQ(traceProgressAndCancel(-1, 0), kUserCancelled);
    setTraceCancelWord(0);
    setPictureOperationError(0);
    cancelTraceOperation();
    EXPECT_EQ(pictureOperationError(), kUserCancelled);
}

TEST(TraceProgress, NotShownAnswersZeroWithoutDrawing) {
    progressOff();
    EXPECT_EQ(traceProgressAndCancel(1, 2), noErr);
    EXPECT_EQ(traceProgressShown(), -1);
    setProgressStatus("Tracing");
    EXPECT_EQ(progressStatusText(), "");
}

TEST(TraceProgress, TheProgressDialogsCancelButton) {
    ProgressScope scope;
    EXPECT_TRUE(progressDialogHandler(0x80000000u));
    EXPECT_FALSE(progressDialogHandler(7));
    EXPECT_TRUE(progressDialogHandler(0x08000004u));
    EXPECT_EQ(traceCancelWord(), kUserCancelled);
    EXPECT_EQ(pictureOperationError(), kUserCancelled);
}

}  // namespace
