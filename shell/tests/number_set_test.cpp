// Number sets: the bitmap and its growth, the overflow list, closed and inverted sets, and
// blocks that cannot grow (allocation failures injected), as a table of steps.
#include "shell/commands/number_set.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Returns a copy, so the values stay good even if the set's block moves or is disposed of later.
NumberSetHeader headerOf(Handle set) { return *HandleAs<NumberSetHeader>(set); }

// One call on the set. A put answers whether the number was a member before, 0 or 1, or -1 when it
// is refused.
struct Step {
    int32_t number;
    int8_t member;  // -2: only test membership
    int8_t answer;  // what numberSetPut answers, or the membership (0/1)
};
// The two counts at the end are what the header must hold after all the steps, not after creation.
struct SetCase {
    const char* what;
    uint32_t flags;
    int32_t size, limit;
    std::vector<Step> steps;
    int32_t bitmapWords, overflowCount;
};

constexpr int8_t kTest = -2;

TEST(NumberSet, TheCasesOfEachKindOfSet) {
    // Words hold 32 bits: size 40 needs two, covering 0 to 63, and number 100 lies in the fourth,
    // so the bitmap grows to four. An inverted set stores the numbers that are missing, so taking
    // out -7 adds an overflow entry and putting 5 back answers 0.
    const SetCase cases[] = {
        {"size 40: two words; 63 lies in them", 0, 40, 64, {{63, 1, 0}, {63, kTest, 1}, {62, kTest, 0}}, 2, 0},
        {"100 with limit 200 grows the bitmap to four words behind the list", 0, 40, 200,
         {{-5, 1, 0}, {300, 1, 0}, {100, 1, 0}, {100, kTest, 1}, {-5, kTest, 1}, {300, kTest, 1}, {99, kTest, 0}}, 4, 2},
        {"a number of the range taken out answers whether it was there", 0, 64, 0,
         {{3, 1, 0}, {3, 0, 1}, {3, 0, 0}, {3, kTest, 0}}, 2, 0},
        {"taking out a number beyond the bitmap changes nothing", 0, 0, 100, {{90, 0, 0}, {90, kTest, 0}}, 0, 0},
        {"closed: -1 and limit refused", kNumberSetClosed, 32, 0,
         {{-1, 1, -1}, {32, 1, -1}, {-1, kTest, 0}, {32, kTest, 0}}, 1, 0},
        {"closed and inverted: outside the range is a member", kNumberSetClosed | kNumberSetInverted, 32, 0,
         {{-1, kTest, 1}, {32, kTest, 1}, {32, 1, -1}}, 1, 0},
        {"an overflow number stored once", 0, 8, 0,
         {{1000, 1, 0}, {1000, 1, 1}, {1000, 0, 1}, {1000, kTest, 0}, {1000, 0, 0}}, 1, 0},
        {"the list keeps its order when an entry goes", 0, 0, 0,
         {{-1, 1, 0}, {-2, 1, 0}, {-3, 1, 0}, {-2, 0, 1}, {-1, kTest, 1}, {-3, kTest, 1}, {-2, kTest, 0}}, 0, 2},
        {"inverted and empty: every number; taking one out stores it", kNumberSetInverted, 32, 0,
         {{5, kTest, 1}, {-7, kTest, 1}, {5, 0, 1}, {5, kTest, 0}, {-7, 0, 1}, {-7, kTest, 0}, {5, 1, 0}}, 1, 1},
        {"a negative size counts as 0", 0, -10, 0, {{0, 1, 0}, {0, kTest, 1}}, 0, 1},
        {"the edges of 32 bits", 0, 0, 0, {{INT32_MAX, 1, 0}, {INT32_MIN, 1, 0}, {INT32_MAX, kTest, 1}, {INT32_MIN, kTest, 1}}, 0, 2},
    };
    for (const SetCase& c : cases) {
        SCOPED_TRACE(c.what);
        Handle set = newNumberSet(c.flags, c.size, c.limit);
        ASSERT_TRUE(set);
        for (const Step& s : c.steps) {
            SCOPED_TRACE(s.number);
            if (s.member == kTest) EXPECT_EQ(numberSetContains(set, s.number), s.answer != 0);
            else EXPECT_EQ(numberSetPut(set, s.number, static_cast<uint8_t>(s.member)), s.answer);
        }
        const NumberSetHeader h = headerOf(set);
        EXPECT_EQ(h.bitmapWords, c.bitmapWords);
        EXPECT_EQ(h.overflowCount, c.overflowCount);
        // The block is five header words and then the larger of the reserved and the used words,
        // four bytes each. The set grown for 100 uses 4 + 2 words, so it takes at least 4 * (5 +
        // 6) = 44 bytes.
        EXPECT_EQ(HandleSize(set), 4 * (5 + std::max(h.capacityWords, h.bitmapWords + h.overflowCount)));
        disposeNumberSet(set);
    }
    // A null handle is refused by a put and has no members.
    EXPECT_EQ(numberSetPut(Handle(), 1, 1), -1);
    EXPECT_FALSE(numberSetContains(Handle(), 1));
}

TEST(NumberSet, ABlockThatCannotGrowLeavesTheSetAsItWas) {
    Handle set = newNumberSet(0, 40, 200);
    ASSERT_TRUE(set);
    // An overflow entry stored beforehand shows that a failed growth of the bitmap does not damage
    // the list behind it.
    ASSERT_EQ(numberSetPut(set, -4, 1), 0);
    // With true the failure lasts, so this one call makes both puts below fail.
    MemoryFailAllocation(1, true);
    EXPECT_EQ(numberSetPut(set, 150, 1), -1) << "the bitmap cannot grow";
    EXPECT_EQ(numberSetPut(set, 500, 1), -1) << "the list cannot grow";
    EXPECT_EQ(numberSetPut(set, 10, 1), 0) << "a word present needs no memory";
    MemoryFailAllocation(0, false);
    // The header must still show the two words of size 40 and the single entry -4.
    const NumberSetHeader h = headerOf(set);
    EXPECT_EQ(h.bitmapWords, 2);
    EXPECT_EQ(h.overflowCount, 1);
    EXPECT_TRUE(numberSetContains(set, -4));
    EXPECT_FALSE(numberSetContains(set, 150));
    EXPECT_FALSE(numberSetContains(set, 500));
    EXPECT_TRUE(numberSetContains(set, 10));
    disposeNumberSet(set);

    MemoryFailAllocation(1, false);
    EXPECT_FALSE(newNumberSet(0, 64, 0)) << "no block: no set";
    // Failures are switched off again so that later tests can allocate.
    MemoryFailAllocation(0, false);
}

}  // namespace
