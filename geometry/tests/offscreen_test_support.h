// Test helpers of offscreen bitmaps: an owner that disposes the bitmap, and a guard that
// puts the program-wide byte limit back.
#pragma once

#include "geometry/offscreen_bitmap.h"
#include "toolbox/bitmaps.h"
#include "toolbox/raster.h"

struct BitmapOwner {
    OffscreenBitmap h;
    explicit BitmapOwner(OffscreenBitmap b) : h(b) {}
    ~BitmapOwner() { disposeOffscreenBitmap(h); }
    BitmapOwner(const BitmapOwner&) = delete;
    BitmapOwner& operator=(const BitmapOwner&) = delete;
    OffscreenBitmapRecord* rec() const { return HandleAs<OffscreenBitmapRecord>(h); }
    Raster* raster() const { return BitmapRaster(rec()->bitmap); }
};

struct LimitGuard {
    uint32_t saved = offscreenByteLimit();
    ~LimitGuard() { setOffscreenByteLimit(saved); }
};
