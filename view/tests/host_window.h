// A plain visible window of the default procedure on a white background, at the screen's
// corner, for the view tests that paint a layout window's controls into its raster.
#pragma once

#include "toolbox/drawing_tools.h"
#include "toolbox/ui/windows.h"

inline HWND openHostWindow(const char* className, int16_t width, int16_t height) {
    WindowClass c;
    c.proc = [](HWND w, uint32_t m, WPARAM wp, LPARAM lp) { return DefWindowProcA(w, m, wp, lp); };
    c.className = className;
    c.background = GetStockObject(kWhiteBrush);
    RegisterClassA(&c);
    return CreateWindowExA(0, className, "view", WS_VISIBLE, 0, 0, width, height, 0, 0, 0, nullptr);
}
