// Test helper: the program's resource file opened and the code-page tables installed, as
// start-up does, once per test program.
#pragma once

#include <gtest/gtest.h>

#include "fileformat/code_page_resources.h"
#include "toolbox/resources.h"

inline void useProgramResources() {
    if (appResourceFile < 0) {
        ASSERT_EQ(openApplicationResources(), noErr) << "GALLEY_RESOURCE_FILE names the compiled resources";
        ASSERT_EQ(loadCodePageResources(), noErr);
    }
    ResourceUseFile(appResourceFile);
}
