// Test main shared by every folder's test program: blocks move on every resize, so a
// stale data pointer shows up under the sanitizers, and the build's resource file is used
// unless GALLEY_RESOURCE_FILE names another; the program's own folder and the system
// folder are fresh ones.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "toolbox/memory.h"
#include "toolbox/tests/build_resources.h"

int main(int argc, char** argv) {
    MemorySetMoveOnResize(true);
    // The program's own folder (settings sets) lies in a fresh folder of the run, never in
    // the user's.
    std::string config = (std::filesystem::temp_directory_path() / "galley-config-XXXXXX").string();
    const bool ownConfig = mkdtemp(config.data()) != nullptr;
    if (ownConfig) setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    // System-wide folders (the PPD folders) are looked for in a folder of the run that
    // holds none, so no test reads the system's files unless it plants them there.
    const std::string systemFolder = ownConfig ? config + "/system" : "/nonexistent-galley-system";
    setenv("GALLEY_SYSTEM_FOLDER", systemFolder.c_str(), 1);
    useBuildResourceFileUnlessSet();
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    if (ownConfig) std::filesystem::remove_all(config);
    return result;
}
