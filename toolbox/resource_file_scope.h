// A scope that makes the resource file that was current when it began current again when
// it ends, for routines that change the current file on their way.
#pragma once

#include <cstdint>

#include "toolbox/resources.h"

class ResourceCurrentFileScope {
public:
    ResourceCurrentFileScope() : saved_(ResourceCurrentFile()) {}
    ~ResourceCurrentFileScope() {
        if (saved_ >= 0) ResourceUseFile(saved_);
    }
    ResourceCurrentFileScope(const ResourceCurrentFileScope&) = delete;
    ResourceCurrentFileScope& operator=(const ResourceCurrentFileScope&) = delete;

private:
    int16_t saved_;
};

// A scope that makes the program's own resource file current while it lasts, when that
// file is open (else the chain stays as it is), and restores the current file after.
class ProgramResourcesScope : public ResourceCurrentFileScope {
public:
    ProgramResourcesScope() {
        if (appResourceFile >= 0) ResourceUseFile(appResourceFile);
    }
};
