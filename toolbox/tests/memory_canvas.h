// A memory device context with a compatible bitmap selected into it, for drawing tests;
// put back and freed at the end of the scope.
#pragma once

#include "toolbox/bitmaps.h"
#include "toolbox/device_context.h"

struct MemoryCanvas {
    HDC dc = CreateCompatibleDC(0);
    HBITMAP bitmap;
    HGDIOBJ old;
    MemoryCanvas(int w, int h) : bitmap(CreateCompatibleBitmap(0, w, h)) { old = SelectObject(dc, bitmap); }
    ~MemoryCanvas() {
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    MemoryCanvas(const MemoryCanvas&) = delete;
    MemoryCanvas& operator=(const MemoryCanvas&) = delete;
    Raster& raster() { return *BitmapRaster(bitmap); }
};
