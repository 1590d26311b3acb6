#include "fileformat/code_page_resources.h"

#include <gtest/gtest.h>

#include "fileformat/code_page.h"
#include "modules/program_startup.h"
#include "toolbox/resources.h"

TEST(CodePageResources, StartUpInstallsTheTablesAndStopPutsIdentityBack) {
    ASSERT_EQ(startProgram(), noErr);
    EXPECT_EQ(macToWindowsTable()[0x8E], 0xE9) << "Mac e-acute";
    EXPECT_EQ(windowsToMacTable()[0xE9], 0x8E);
    stopProgram();
    EXPECT_EQ(macToWindowsTable()[0x8E], 0x8E);
    EXPECT_EQ(loadCodePageResources(), resNotFound) << "no resource file is open";
}
