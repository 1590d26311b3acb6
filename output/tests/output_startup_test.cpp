#include "output/output_startup.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "modules/program_startup.h"
#include "output/settings_folder.h"
#include "resources/output_styles.h"
#include "resources/resource_tables.h"
#include "toolbox/files.h"

namespace {

// The program's start and stop bring the sets in from the settings folder and back.
TEST(OutputStartup, TheProgramsSetsOutliveARestart) {
    runCleanupCallbacks();  // a settings folder of its own, found afresh
    ASSERT_EQ(startProgram(), noErr);
    const std::string folder = settingsFolder().path();
    ASSERT_EQ(folder.rfind(ProgramFolderPath() + "/", 0), 0u) << "inside the program's own folder";
    OutputStyleList& list = defaultResourceTablesHolder()->tables()->outputStyles;
    list.removeAll(1);
    OutputSettingsDocument set("Across runs", fourCC("VEPS"));
    int32_t at = 0;
    ASSERT_EQ(list.addResource(set, -1, &at), 0);
    stopProgram();
    EXPECT_TRUE(std::filesystem::exists(folder + "/Across runs.xml"));
    list.removeAll(1);
    ASSERT_EQ(startProgram(), noErr);
    EXPECT_LT(list.findResourceByName("Across runs"), list.count());
    list.removeAll(1);
    stopProgram();
    std::filesystem::remove(folder + "/Across runs.xml");
}

}  // namespace
