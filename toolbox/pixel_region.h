// A pixman region with value semantics, for the drawing code of the toolbox: the clips
// that device contexts keep and save, and the areas they hand their devices. Toolbox
// sources only; subsystems use region handles (toolbox/regions.h).
#pragma once

#include <pixman.h>

#include <cstdint>

struct PixelRegion {
    pixman_region32_t r;
    PixelRegion() { pixman_region32_init(&r); }
    // The rectangle from (l, t) to (rt, b); empty when it has no area.
    PixelRegion(int32_t l, int32_t t, int32_t rt, int32_t b) : PixelRegion() { setRect(l, t, rt, b); }
    PixelRegion(const PixelRegion& o) { pixman_region32_init(&r); pixman_region32_copy(&r, &o.r); }
    PixelRegion& operator=(const PixelRegion& o) {
        if (this != &o) pixman_region32_copy(&r, &o.r);
        return *this;
    }
    ~PixelRegion() { pixman_region32_fini(&r); }
    void setRect(int32_t l, int32_t t, int32_t rt, int32_t b) {
        pixman_region32_fini(&r);
        if (rt > l && b > t) pixman_region32_init_rect(&r, l, t, unsigned(rt - l), unsigned(b - t));
        else pixman_region32_init(&r);
    }
    void translate(int32_t dx, int32_t dy) { pixman_region32_translate(&r, dx, dy); }
    pixman_region32_t* get() { return &r; }
    const pixman_region32_t* get() const { return &r; }
};

// The rectangle between two corners, whatever their order.
inline PixelRegion orderedRectRegion(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    return PixelRegion(x1 < x2 ? x1 : x2, y1 < y2 ? y1 : y2, x1 < x2 ? x2 : x1, y1 < y2 ? y2 : y1);
}
