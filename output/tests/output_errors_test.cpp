/*
 * Checks that an output error keeps its details when caught as its base type or copied, and that
 * progress trackers report nested progress through hook 917. The fixture restarts the module
 * system and registers one handler, which appends to a shared list; the tests read that list in
 * call order and clear it between steps.
 */
#include "output/output_error.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <vector>

#include "modules/hook_bus.h"
#include "modules/module_loader.h"
#include "output/progress_tracker.h"
#include "toolbox/object_refs.h"

namespace {

TEST(OutputErrors, CaughtAsApiErrorOrCopiedTheErrorKeepsCodeUnitLineAndStatus) {
    try {
        throw OutputError(kOutputCancelledOrFailed, kUnitProgressTracker, 291, -4101);
    } catch (const ApiError& e) {
        EXPECT_EQ(e.code(), kOutputCancelledOrFailed);
        EXPECT_EQ(e.info().value, kUnitProgressTracker);
        EXPECT_EQ(e.info().line, 291);
        EXPECT_EQ(e.info().text(), nullptr);
        const auto* output = dynamic_cast<const OutputError*>(&e);
        ASSERT_NE(output, nullptr);
        // The copy is taken from the OutputError pointer and not from e: copying through the
        // ApiError reference would slice the object and lose the status.
        const OutputError copy = *output;
        EXPECT_EQ(copy.status(), -4101);
        EXPECT_EQ(copy.info().text(), nullptr) << "null stays null";
    }
    const OutputError a(kOutputCancelledOrFailed, kUnitSettingsFile, 52, kOutputUserStop);
    const OutputError b(kOutputNotAccepted, kUnitSettingsFile, 106, 0);
    EXPECT_EQ(a.info().value, b.info().value);
    EXPECT_NE(a.info().line, b.info().line);
    EXPECT_EQ(a.status(), 0x7FFF);
}

// What hook 917 reported: tracker and fraction of each call.
std::vector<std::pair<uint32_t, float>> reports;
int32_t onProgress(void* block) {
    const auto* b = static_cast<ProgressHookBlock*>(block);
    // The block carries the fraction as the bit pattern of a float, so it is reinterpreted and not
    // converted: 0x3F000000 reads as 0.5.
    reports.emplace_back(b->tracker, std::bit_cast<float>(b->fraction));
    return 0;
}

class ProgressTrackers : public ::testing::Test {
protected:
    void SetUp() override {
        reports.clear();
        stopModuleSystem();
        startModuleSystem();
        ASSERT_EQ(registerHookHandler(kProgressHook, onProgress, 1, 100, &handle), 0);
    }
    void TearDown() override {
        unregisterHookHandler(kProgressHook, handle);
        stopModuleSystem();
    }
    uint16_t handle = 0;
};

TEST_F(ProgressTrackers, AHalfDoneChildShowsInItsParentsFractionAndAFinishedOneAddsAUnit) {
    ProgressTracker outer(nullptr, 4);
    ProgressTracker inner(&outer, 2);
    inner.stepProgress();
    // One step of the inner tracker's 2 gives 0.5, reported first; the outer one then counts half
    // of one of its 4 units, 0.125.
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0], std::make_pair(ObjectRefOf(&inner), 0.5f));
    EXPECT_EQ(reports[1], std::make_pair(ObjectRefOf(&outer), 0.5f / 4)) << "the child's half, unit not done";
    EXPECT_EQ(outer.done(), 0.0f);
    reports.clear();
    inner.finishProgress();
    EXPECT_EQ(outer.done(), 1.0f);
    inner.finishProgress();
    EXPECT_EQ(reports.size(), 2u) << "finishing twice reports once";
    reports.clear();
    // 99 lies past the total of 4, so progress stops there: fraction 1.0, 4 units done.
    outer.setProgress(99);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].second, 1.0f);
    EXPECT_EQ(outer.done(), 4.0f);
}

TEST_F(ProgressTrackers, AZeroTotalIsAnOutputError) {
    try {
        ProgressTracker t(nullptr, 0);
        FAIL();
    } catch (const OutputError& e) {
        EXPECT_EQ(e.code(), kOutputNotAccepted);
        EXPECT_EQ(e.status(), 0);
    }
}

}  // namespace
