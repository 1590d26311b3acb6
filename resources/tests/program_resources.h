// Opens the program's resource file for a test when no test has it open yet, and closes
// it again afterwards (the strings loaded from it go with it).
#pragma once

#include <gtest/gtest.h>

#include "toolbox/resources.h"

class ProgramResources {
public:
    ProgramResources() {
        if (appResourceFile != -1) return;
        EXPECT_EQ(openApplicationResources(), noErr);
        opened_ = appResourceFile != -1;
    }
    ~ProgramResources() {
        if (!opened_) return;
        ResourceCloseFile(appResourceFile);
        appResourceFile = -1;
    }
    ProgramResources(const ProgramResources&) = delete;
    ProgramResources& operator=(const ProgramResources&) = delete;

private:
    bool opened_ = false;
};
