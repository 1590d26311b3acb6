/*
 * Checks one shared stack of pointers that is built on first use: repeated calls give the same
 * list until the clean-up callbacks run, and the next call builds an empty one.
 */
#include <gtest/gtest.h>

#include "items/composition_scratch.h"
#include "resources/resource_tables.h"

namespace {

TEST(CompositionScratchList, BuiltOnceAsAnEmptyStackAndFreedAtExit) {
    // Run first so that a list left by earlier code in the process cannot spoil the check for
    // emptiness.
    runCleanupCallbacks();
    CompositionScratchList* list = compositionScratchList();
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->empty());
    EXPECT_EQ(compositionScratchTop(*list), nullptr);
    EXPECT_EQ(compositionScratchList(), list);

    int a = 0, b = 0;
    list->push_back(&a);
    list->push_back(&b);
    EXPECT_EQ(compositionScratchTop(*list), &b);
    list->pop_back();
    EXPECT_EQ(compositionScratchTop(*list), &a);

    runCleanupCallbacks();
    EXPECT_FALSE(compositionScratchListBuilt());
    EXPECT_EQ(a, 0) << "the entries' objects are not touched";
    CompositionScratchList* again = compositionScratchList();
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->empty()) << "a call after the clean-up builds a new, empty list";
    runCleanupCallbacks();
}

}  // namespace
