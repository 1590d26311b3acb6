/*
 * Exercises program start and stop, and output start-up, through the one shared list of output
 * sets in the default resource tables. One test adds a set, stops the program so that it lands in
 * an .xml file, empties the list and starts again to read it back. The other fills the list by
 * hand and lets output start-up rename the flagged default sets. Both empty the list before and
 * after use, since leftover sets would shift the indexes and names they check.
 */
#include "output/output_startup.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "colour/colour_space_stack.h"
#include "modules/hook_bus.h"
#include "modules/program_startup.h"
#include "output/settings_folder.h"
#include "resources/output_styles.h"
#include "resources/resource_tables.h"
#include "resources/tests/program_resources.h"
#include "toolbox/files.h"

namespace {

// The program's start and stop bring the sets in from the settings folder and back.
TEST(OutputStartup, TheProgramsSetsOutliveARestart) {
    runCleanupCallbacks();  // a settings folder of its own, found afresh
    ASSERT_EQ(startProgram(), noErr);
    // Copied while the program runs, because the path is needed again after stopProgram.
    const std::string folder = settingsFolder().path();
    ASSERT_EQ(folder.rfind(ProgramFolderPath() + "/", 0), 0u) << "inside the program's own folder";
    OutputStyleList& list = defaultResourceTablesHolder()->tables()->outputStyles;
    list.removeAll(1);
    OutputSettingsDocument set("Across runs", fourCC("VEPS"));
    int32_t at = 0;
    ASSERT_EQ(list.addResource(set, -1, &at), 0);
    stopProgram();
    EXPECT_TRUE(std::filesystem::exists(folder + "/Across runs.xml"));
    // With the list emptied in memory, a match after the second start has to come from the file.
    list.removeAll(1);
    ASSERT_EQ(startProgram(), noErr);
    EXPECT_LT(list.findResourceByName("Across runs"), list.count());
    list.removeAll(1);
    stopProgram();
    std::filesystem::remove(folder + "/Across runs.xml");
}

// Output start-up names the default sets of the kinds that modules registered.
TEST(OutputStartup, DefaultSetsOfRegisteredKindsTakeTheirKindsDefaultName) {
    ProgramResources resources;
    OutputStyleList& list = defaultResourceTablesHolder()->tables()->outputStyles;
    list.removeAll(1);
    // Registered by an earlier start of output, or now.
    if (registerOutputKind(fourCC("VKTR"), kProgramOwnerCode) != 0) {
        // A refused registration is acceptable if the kind already belongs to the program itself.
        ASSERT_EQ(outputSetupStack()->kinds.at(fourCC("VKTR")), moduleIdOfCode(kProgramOwnerCode));
    }
    struct Set {
        std::string name;
        uint32_t kind;
        bool isDefault;
        std::string expected;
    };
    const Set sets[] = {
        {"Old default", fourCC("VKTR"), true, "Default VKTR settings"},
        {"Mine", fourCC("VKTR"), false, "Mine"},
        {"Unregistered", fourCC("QQQQ"), true, "Unregistered"},
        {"Default VKTR settings 2", fourCC("VKTR"), false, "Default VKTR settings 2"},
        {"Second default", fourCC("VKTR"), true, "Second default"},  // the name is taken
    };
    for (const Set& s : sets) {
        OutputSettingsDocument set(s.name, s.kind);
        setSettingsNodeKind(set, kOutputSettingDefaultFlag, s.isDefault);
        int32_t at = 0;
        ASSERT_EQ(list.addResource(set, -1, &at), 0);
    }
    startOutput();
    // Position -1 appended the sets in table order, so index i matches row i. The first default
    // has taken the shared name before the last row is reached.
    for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(list.resourceAtIndex(i)->name(), sets[i].expected);
    list.removeAll(1);
    runCleanupCallbacks();
}

}  // namespace
