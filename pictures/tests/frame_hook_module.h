// For tests of frame styles: a test module that answers hooks 393 (does the style apply)
// and 59 (is it offered) with the handlers given, registered for the scope (the hook bus
// started for it when it is not up).
#pragma once

#include "modules/hook_bus.h"
#include "pictures/frames/frame_style_table.h"

struct FrameHookModule {
    uint16_t applies = 0, offered = 0;
    bool started = !hookBusUp();
    FrameHookModule(HookHandler appliesHandler, HookHandler offeredHandler) {
        if (started) startHookBus();
        registerHookHandler(kFrameStyleAppliesHook, appliesHandler, 1, 100, &applies);
        registerHookHandler(kFrameStyleOfferedHook, offeredHandler, 1, 100, &offered);
    }
    ~FrameHookModule() {
        unregisterHookHandler(kFrameStyleAppliesHook, applies);
        unregisterHookHandler(kFrameStyleOfferedHook, offered);
        if (started) stopHookBus();
    }
    FrameHookModule(const FrameHookModule&) = delete;
    FrameHookModule& operator=(const FrameHookModule&) = delete;
};
