// Test helper: a visible top-level window of a class of its own, handled by the procedure
// given (the default one when none is).
#pragma once

#include "toolbox/ui/windows.h"

inline HWND makeTestWindow(const char* className, int x, int y, int width, int height,
                           WindowProc proc = DefWindowProcA, const char* title = "") {
    WindowClass c;
    c.proc = proc;
    c.className = className;
    RegisterClassA(&c);
    return CreateWindowExA(0, className, title, WS_VISIBLE, x, y, width, height, 0, 0, 0, nullptr);
}
