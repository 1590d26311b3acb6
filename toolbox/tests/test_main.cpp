// Test main shared by every folder's test program: blocks move on every resize, so a
// stale data pointer shows up under the sanitizers.
#include <gtest/gtest.h>

#include "toolbox/memory.h"

int main(int argc, char** argv) {
    MemorySetMoveOnResize(true);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
