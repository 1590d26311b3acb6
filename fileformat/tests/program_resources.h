// Test helper: the program's resource file opened and the code-page tables installed, as
// start-up does, once per test program.
#pragma once

#include <gtest/gtest.h>

#include "fileformat/byte_swap.h"
#include "fileformat/code_page_resources.h"
#include "toolbox/resources.h"

inline void useProgramResources() {
    if (appResourceFile < 0) {
        ASSERT_EQ(openApplicationResources(), noErr) << "GALLEY_RESOURCE_FILE names the compiled resources";
        ASSERT_EQ(loadCodePageResources(), noErr);
    }
    ResourceUseFile(appResourceFile);
}

// The program's resource file for one test: opened unless it is open already, and then
// closed again with what was taken from it (the swap templates, the code-page tables), so
// that the tests after it find the program as they would without it.
class ScopedProgramResources {
public:
    ScopedProgramResources() : opened_(appResourceFile < 0) { useProgramResources(); }
    ~ScopedProgramResources() {
        releaseSwapTemplates();
        if (!opened_ || appResourceFile < 0) return;
        unloadCodePageResources();
        ResourceCloseFile(appResourceFile);
    }
    ScopedProgramResources(const ScopedProgramResources&) = delete;
    ScopedProgramResources& operator=(const ScopedProgramResources&) = delete;

private:
    bool opened_;
};
