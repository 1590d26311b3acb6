// Test main shared by every folder's test program: blocks move on every resize, so a
// stale data pointer shows up under the sanitizers, and the build's resource file is used
// unless GALLEY_RESOURCE_FILE names another.
#include <gtest/gtest.h>

#include "toolbox/memory.h"
#include "toolbox/tests/build_resources.h"

int main(int argc, char** argv) {
    MemorySetMoveOnResize(true);
    useBuildResourceFileUnlessSet();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
