// HandleGuard: owns a handle for a scope, so that a read or write that throws half way
// leaves nothing behind; release() hands the handle on.
#pragma once

#include "toolbox/memory.h"

struct HandleGuard {
    Handle h;
    explicit HandleGuard(Handle handle = nullptr) : h(handle) {}
    ~HandleGuard() { HandleDispose(h); }
    HandleGuard(const HandleGuard&) = delete;
    HandleGuard& operator=(const HandleGuard&) = delete;
    Handle release() {
        Handle out = h;
        h = nullptr;
        return out;
    }
};
