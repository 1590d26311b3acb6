// The spread extent tracker's redraw bands and the hook 38 text handler.
#include "document/ui/spread_extent_tracker.h"

#include <gtest/gtest.h>

#include <string>

#include "modules/hook_bus.h"

namespace {

class SpreadExtentTrackerTest : public ::testing::Test {
protected:
    // Each test starts its own hook bus. TearDown forgets the hook 38 handlers before the bus
    // stops, so the next test registers them afresh.
    void SetUp() override { startHookBus(); }
    void TearDown() override {
        forgetHook38Handlers();
        stopHookBus();
    }
    // Calls the handler directly, without the bus. The block starts zeroed, so an empty result
    // means the handler left the buffer alone. The parameter selects the word: 0 answers to
    // "untitled" with the even list strings, 1 to "Sample" in any case with the odd ones.
    static std::string answer(const char* text, intptr_t parameter) {
        ResourceDialogTextBlock block{};
        block.text = text;
        hook38TextHandler(&block, reinterpret_cast<void*>(parameter));
        return block.buffer;
    }
};

TEST_F(SpreadExtentTrackerTest, TheHandlersAreRegisteredOnceAndCycleThroughTheList) {
    SpreadExtentTracker first;
    SpreadExtentTracker second;
    EXPECT_EQ(countHookHandlers(kHookResourceDialogText), 2) << "two trackers, one registration of both";

    std::vector<std::string> given;
    for (int i = 0; i < 6; ++i) given.push_back(answer("untitled", 0));
    const std::vector<std::string> want = {nthListString(2), nthListString(4), nthListString(6),
                                           nthListString(8), nthListString(10), nthListString(2)};
    EXPECT_EQ(given, want);
    // Six calls used strings 2, 4, 6, 8, 10 and 2 again, leaving the cycle at its second step. The
    // unmatched text does not advance it, so the other word gets string 3, not 1.
    EXPECT_EQ(answer("Other", 0), "") << "a different text changes nothing";
    EXPECT_EQ(answer("SAMPLE", 1), nthListString(3)) << "the cycle started again";
    EXPECT_EQ(answer(nullptr, 1), nthListString(1));

    // Raised as a hook, both handlers see the block; the other word's handler does not
    // break the cycle.
    for (const char* want : {"Sample 2", "Sample 3"}) {
        ResourceDialogTextBlock block{};
        block.text = "Sample";
        callHookHandlers(kHookAllModules, kHookResourceDialogText, &block, 0, nullptr);
        EXPECT_EQ(std::string(block.buffer), want);
    }
}

TEST_F(SpreadExtentTrackerTest, OnlyTheBandsBetweenOldAndNewExtentsAreRedrawn) {
    SpreadExtentTracker tracker;
    const IntRect spread{10, 20, 400, 300};
    EXPECT_EQ(tracker.update(nullptr, 200, 250, spread).size(), 2u);
    EXPECT_TRUE(tracker.update(nullptr, 200, 250, spread).empty()) << "unchanged";
    // Only the right extent moves, from 200 to 260, so there is one band, widened by one on each
    // side: 199 to 261.
    const std::vector<IntRect> bands = tracker.update(nullptr, 260, 250, spread);
    ASSERT_EQ(bands.size(), 1u);
    EXPECT_EQ(bands[0], (IntRect{199, 20, 261, 300})) << "across the spread's full height";
    // Moving back works the same way: 250 to 240 gives 239 to 251, from the smaller value to the
    // larger.
    const std::vector<IntRect> lower = tracker.update(nullptr, 260, 240, spread);
    ASSERT_EQ(lower.size(), 1u);
    EXPECT_EQ(lower[0], (IntRect{10, 239, 400, 251}));
    EXPECT_EQ(tracker.right(), 260);
}

}  // namespace
