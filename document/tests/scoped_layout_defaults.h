// A fresh new-layout defaults record for the length of a test, reset as start-up resets it.
#pragma once

#include "document/new_layout_defaults.h"

class ScopedLayoutDefaults {
public:
    ScopedLayoutDefaults() : defaults_(HandleNewClear(kNewLayoutDefaultsSize)) {
        resetNewLayoutDefaults(defaults_);
        setNewLayoutDefaults(defaults_);
    }
    ~ScopedLayoutDefaults() {
        setNewLayoutDefaults(nullptr);
        HandleDispose(defaults_);
    }
    ScopedLayoutDefaults(const ScopedLayoutDefaults&) = delete;
    ScopedLayoutDefaults& operator=(const ScopedLayoutDefaults&) = delete;

private:
    Handle defaults_;
};
