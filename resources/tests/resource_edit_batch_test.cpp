// Resource-edit batches: nested begins and ends raise hooks 875 and 876 once each with the
// outermost opener's project and code and the last end's result; a stray end changes nothing.
#include "resources/resource_edit_batch.h"

#include <gtest/gtest.h>

#include <vector>

#include "modules/hook_bus.h"

namespace {

struct Raised {
    int16_t hook;
    int32_t projectId, editCode;
    uint8_t result;
};
std::vector<Raised> gRaised;

// Each hook gets its own instance of this handler, so the number that is logged comes from the
// template argument and not from the block.
template <int16_t Hook>
int32_t logHook(void* block, void*) {
    const auto* b = static_cast<const ResourceEditHookBlock*>(block);
    // The values are copied while the hook runs, so the log does not depend on the block after the
    // handler returns.
    gRaised.push_back({Hook, b->projectId, b->editCode, b->result});
    return 0;
}

class ResourceEditBatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The log is a global that outlives the fixture, so one test's entries would otherwise
        // count in the next.
        gRaised.clear();
        startHookBus();
        registerCodeHandler(kProgramOwnerCode, kHookResourceEditBegins, logHook<kHookResourceEditBegins>, kHookModeInTurn,
                            kHookPriorityProgram, nullptr, nullptr);
        registerCodeHandler(kProgramOwnerCode, kHookResourceEditEnds, logHook<kHookResourceEditEnds>, kHookModeInTurn,
                            kHookPriorityProgram, nullptr, nullptr);
    }
    // A failed ASSERT can leave a batch open. The depth is counted back to 0 while the bus still
    // runs, so the next test's first begin is an outermost one.
    void TearDown() override {
        while (resourceEditDepth() > 0) endResourceEdit(0);
        stopHookBus();
    }
};

TEST_F(ResourceEditBatchTest, NestedBatchesRaiseEachHookOnceWithTheOutermostOpener) {
    beginResourceEdit(7, 2);
    beginResourceEdit(9, 3);  // nests: its project and code are not kept
    beginResourceEdit(-1, 0);
    ASSERT_EQ(gRaised.size(), 1u);
    EXPECT_EQ(gRaised[0].hook, kHookResourceEditBegins);
    EXPECT_EQ(gRaised[0].projectId, 7);
    EXPECT_EQ(gRaised[0].editCode, 2);
    EXPECT_EQ(gRaised[0].result, 0);
    // Depth counts the begins, 3 here, although one hook has been raised.
    EXPECT_EQ(resourceEditDepth(), 3);

    endResourceEdit(0);
    endResourceEdit(0);
    EXPECT_EQ(gRaised.size(), 1u) << "an inner end raises nothing";
    ASSERT_NE(currentResourceEdit(), nullptr) << "and leaves the batch open";
    EXPECT_EQ(currentResourceEdit()->projectId, 7);

    // This end takes the depth from 1 to 0, so it raises the hook, and its result 1 is reported
    // instead of the zeros of the two inner ends.
    endResourceEdit(1);
    ASSERT_EQ(gRaised.size(), 2u);
    EXPECT_EQ(gRaised[1].hook, kHookResourceEditEnds);
    EXPECT_EQ(gRaised[1].projectId, 7);
    EXPECT_EQ(gRaised[1].editCode, 2);
    EXPECT_EQ(gRaised[1].result, 1);
    EXPECT_EQ(resourceEditDepth(), 0);
    EXPECT_EQ(currentResourceEdit(), nullptr);
}

TEST_F(ResourceEditBatchTest, AnEndWithoutABatchChangesNothingAndTheNextBatchStillOpens) {
    endResourceEdit(1);
    endResourceEdit();
    // Two stray ends in a row leave the depth at 0, not at -2.
    EXPECT_EQ(resourceEditDepth(), 0);
    EXPECT_TRUE(gRaised.empty());
    // Had the depth gone below 0, this begin would have nested into nothing.
    beginResourceEdit(4, kResourceEditPrompt);
    endResourceEdit();
    ASSERT_EQ(gRaised.size(), 2u);
    EXPECT_EQ(gRaised[0].editCode, kResourceEditPrompt);
    EXPECT_EQ(gRaised[1].result, 0) << "the callers that pass no result close with 0";
}

}  // namespace
