/*
 * Starts and stops the program once, checking the code page tables and the composition hook
 * handlers after each step.
 */
#include "fileformat/code_page_resources.h"

#include <gtest/gtest.h>

#include "fileformat/code_page.h"
#include "modules/hook_bus.h"
#include "modules/program_startup.h"
#include "toolbox/resources.h"

TEST(CodePageResources, StartUpInstallsTheTablesAndStopPutsIdentityBack) {
    // A failed start ends the test here, before any table is read.
    ASSERT_EQ(startProgram(), noErr);
    EXPECT_EQ(macToWindowsTable()[0x8E], 0xE9) << "Mac e-acute";
    EXPECT_EQ(windowsToMacTable()[0xE9], 0x8E);
    for (int16_t hook : {755, 867, 756}) EXPECT_EQ(countHookHandlers(hook), 1) << "composition hook " << hook;
    stopProgram();
    for (int16_t hook : {755, 867, 756}) EXPECT_EQ(countHookHandlers(hook), 0) << "composition hook " << hook;
    // Identity maps a byte to itself, so 0x8E no longer gives 0xE9.
    EXPECT_EQ(macToWindowsTable()[0x8E], 0x8E);
    EXPECT_EQ(loadCodePageResources(), resNotFound) << "no resource file is open";
}
