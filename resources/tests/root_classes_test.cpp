/*
 * Exercises three small containers in isolation: a deque capped at a fixed depth, pointer vectors
 * with and without ownership, and a map keyed by signed integers. The tests share no state, so
 * each can be run or changed alone. Deletion is observed through a counter that lives in the test
 * body.
 */
#include "resources/root_classes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace {

TEST(BoundedDeque, KeepsTheNewestEntriesAndPopsOnlyAMatchingTop) {
    struct Case {
        int32_t pushes;
        uint32_t popKey;
        int32_t wantResult;
        uint8_t wantFlag;
        int32_t wantSize;
        const char* why;
    };
    // Push n carries key n and flag n.
    const Case cases[] = {
        {0, 1, 12, 0xEE, 0, "empty"},
        {1, 1, 0, 1, 0, "the only entry"},
        {50, 50, 0, 50, 49, "full, top matches"},
        {51, 1, 12, 0xEE, 50, "push 1 was dropped by push 51"},
        {51, 2, 12, 0xEE, 50, "the oldest kept key lies below the top"},
        {51, 50, 12, 0xEE, 50, "a key just below the top"},
        {51, 51, 0, 51, 49, "the newest entry"},
        {120, 120, 0, 120, 49, "long past the depth"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        BoundedDeque deque(BoundedDeque::kStandardDepth);
        for (int32_t n = 1; n <= c.pushes; ++n) deque.push({static_cast<uint8_t>(n), static_cast<uint32_t>(n)});
        EXPECT_LE(deque.size(), 50);
        if (c.pushes >= 51) { EXPECT_EQ(deque.entries().front().key, static_cast<uint32_t>(c.pushes - 49)); }
        // 0xEE (238) lies above the largest pushed flag, 120, so finding it afterwards proves that
        // a refused pop left the output untouched.
        uint8_t flag = 0xEE;
        EXPECT_EQ(deque.popMatching(c.popKey, flag), c.wantResult);
        EXPECT_EQ(flag, c.wantFlag);
        EXPECT_EQ(deque.size(), c.wantSize);
    }
}

// Holds a reference to the test's counter, so that counter must outlive every instance; declaring
// it before the objects ensures this.
struct Counted {
    explicit Counted(int& alive) : alive(alive) { ++alive; }
    ~Counted() { --alive; }
    int& alive;
};

TEST(PointerVectors, OnlyTheOwningVectorDeletesItsElements) {
    int alive = 0;
    Counted a(alive), b(alive);
    {
        TypedPointerVector<Counted> v;
        EXPECT_EQ(v.append(&a), 0);
        EXPECT_EQ(v.append(&b), 1);
    }
    EXPECT_EQ(alive, 2) << "a typed vector leaves the objects";
    {
        OwningPointerVector<Counted> v;
        v.append(new Counted(alive));
        v.append(new Counted(alive));
        EXPECT_EQ(alive, 4);
    }
    EXPECT_EQ(alive, 2);
}

TEST(IntKeyMap, InsertUniqueKeepsTheFirstValue) {
    IntKeyMap map;
    EXPECT_TRUE(map.insertUnique(-5, 1).second);
    EXPECT_FALSE(map.insertUnique(-5, 2).second);
    EXPECT_EQ(map.valueRef(-5), 1u);
    EXPECT_EQ(map.valueRef(9), 0u) << "absent keys start at 0";
    // Compared as unsigned, -5 would be 0xFFFFFFFB and sort after 9.
    EXPECT_EQ(map.begin()->first, -5) << "signed order";
}

}  // namespace
