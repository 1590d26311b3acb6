/*
 * Checks the counts that record why each story is held, using bare numbers for story and reason
 * since no real story is needed. Reasons are added and dropped one use at a time, and the later
 * tests ask what a set of reasons amounts to: whether a drop would leave only temporary holds,
 * whether one reason is the sole one, and which keys belong to others than the program.
 */
#include "text/stories/story_reasons.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr uint32_t kStory = 0x100;
constexpr uint32_t kModule = 0x41424344;

TEST(StoryReasons, CountsAreAddedAndDroppedPerReason) {
    StoryReasons reasons;
    EXPECT_FALSE(reasons.dropReason(kStory, kReasonBoxChain)) << "no entry for the story";
    reasons.addReason(kStory, kReasonBoxChain);
    reasons.addReason(kStory, kReasonBoxChain);
    EXPECT_FALSE(reasons.dropReason(kStory, kReasonTemporaryHold)) << "no entry for the reason";
    EXPECT_TRUE(reasons.dropReason(kStory, kReasonBoxChain));
    // Two adds of one reason make one entry with a count of 2. The entry goes only with the second
    // drop.
    EXPECT_EQ(reasons.count(kStory, kReasonBoxChain), 1);
    EXPECT_TRUE(reasons.dropReason(kStory, kReasonBoxChain));
    EXPECT_FALSE(reasons.storyHasReason(kStory, kReasonBoxChain));
    EXPECT_FALSE(reasons.heldBeyondBase(kStory));
    EXPECT_TRUE(reasons.eraseStoryReasons(kStory)) << "the story's empty map stays until erased";
    EXPECT_FALSE(reasons.eraseStoryReasons(kStory));
}

TEST(StoryReasons, RemovalLeavesBaseOnlyWhenNothingButTemporaryHoldsRemain) {
    // The first flag is a forecast: reasonRemovalLeavesBase changes nothing, so the two questions
    // after it still see everything held. With two chains a drop leaves 2 - 1 = 1, which is still
    // beyond the base; a reason that is not held cannot be dropped, so the answer is false.
    struct Case {
        std::vector<uint32_t> held;
        uint32_t dropped;
        bool leavesBase, onlyChain, beyondBase;
        const char* why;
    };
    const Case cases[] = {
        {{kReasonBoxChain}, kReasonBoxChain, true, true, true, "the one chain goes"},
        {{kReasonBoxChain, kReasonBoxChain}, kReasonBoxChain, false, true, true, "a second chain stays"},
        {{kReasonBoxChain, kReasonTemporaryHold}, kReasonBoxChain, true, false, true, "undo holds remain"},
        {{kReasonBoxChain, kReasonTemporaryHold, kReasonTemporaryHold}, kReasonBoxChain, true, false, true,
         "several undo holds remain"},
        {{kReasonBoxChain, kModule}, kReasonBoxChain, false, false, true, "a module still holds it"},
        {{kReasonBoxChain}, kModule, false, true, true, "the reason is not there"},
        {{kReasonTemporaryHold}, kReasonTemporaryHold, true, false, false, "temporary holds only"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        StoryReasons reasons;
        for (uint32_t r : c.held) reasons.addReason(kStory, r);
        EXPECT_EQ(reasons.reasonRemovalLeavesBase(kStory, c.dropped), c.leavesBase);
        EXPECT_EQ(reasons.storyHasOnlyReason(kStory, kReasonBoxChain), c.onlyChain);
        EXPECT_EQ(reasons.heldBeyondBase(kStory), c.beyondBase);
    }
}

TEST(StoryReasons, AttachmentKeysLeaveOutTheProgramsOwnReasons) {
    StoryReasons reasons;
    for (uint32_t r : {kReasonBoxChain, kReasonTemporaryHold, kReasonItemCopy}) reasons.addReason(kStory, r);
    // With nothing to list the answer is an empty handle and not a null one, and the caller
    // disposes it either way.
    Handle none = reasons.attachmentKeys(kStory);
    ASSERT_TRUE(none);
    EXPECT_EQ(HandleSize(none), 0);
    HandleDispose(none);

    // Two of these lie right beside the program's own values and must still be listed. Three keys
    // of 4 bytes make 12, and they do not come back in the order they were added.
    for (uint32_t r : {kModule, kReasonItemCopy + 1, kReasonTemporaryHold - 1}) reasons.addReason(kStory, r);
    Handle keys = reasons.attachmentKeys(kStory);
    ASSERT_EQ(HandleSize(keys), 12);
    const uint32_t* k = HandleAs<uint32_t>(keys);
    EXPECT_EQ(std::vector<uint32_t>(k, k + 3),
              (std::vector<uint32_t>{kModule, kReasonTemporaryHold - 1, kReasonItemCopy + 1}));
    HandleDispose(keys);
}

}  // namespace
