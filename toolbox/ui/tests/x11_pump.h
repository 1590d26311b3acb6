// The main loop of a window test on its own X server: reads the server's events,
// dispatches the queued messages and puts what they drew, until the condition holds or a
// few seconds have passed.
#pragma once

#include <chrono>
#include <functional>

#include "toolbox/ui/message_queue.h"
#include "toolbox/ui/native_windows.h"
#include "toolbox/ui/x11_windows.h"

inline bool pumpX11Until(X11WindowSystem& system, const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < end) {
        system.readEvents(10);
        QueuedMessage m;
        while (PeekMessageA(&m, 0, 0, 0, PM_REMOVE)) {
            TranslateMessage(&m);
            DispatchMessageA(&m);
        }
        NativeWindowsSync();
        system.sync();
        if (done()) return true;
    }
    return false;
}
