/*
 * Makes and frees graphics devices and tracks the current one. The screen is a static object made
 * on first use, while other devices live on the heap until disposed of. A null current pointer
 * stands for the screen, so there is a current device even before one is set.
 */
#include "toolbox/graphics_device.h"

#include <algorithm>

namespace {
GraphicsDevice* gCurrent = nullptr;

std::vector<uint32_t> standardColours(int32_t depth) {
    std::vector<uint32_t> t;
    if (depth > 8 || depth < 1) return t;
    uint32_t n = 1u << depth;
    if (depth < 8) {
        // A ramp from white to black, as the classic tables of small depths run.
        for (uint32_t i = 0; i < n; ++i) {
            // Depth 2 has n = 4 and gives the greys 255, 170, 85 and 0.
            uint32_t v = 255 - i * 255 / (n - 1);
            t.push_back(v << 16 | v << 8 | v);
        }
        return t;
    }
    // Six levels a channel, then greys to fill 256 entries.
    for (uint32_t r = 0; r < 6; ++r)
        for (uint32_t g = 0; g < 6; ++g)
            for (uint32_t b = 0; b < 6; ++b) t.push_back((r * 51) << 16 | (g * 51) << 8 | b * 51);
    // The cube fills 216 entries, leaving 40 greys: i runs from 0 to 39, so v spans 0 to 255.
    for (uint32_t i = 0; t.size() < 256; ++i) {
        uint32_t v = (i * 255) / 39;
        t.push_back(v << 16 | v << 8 | v);
    }
    return t;
}
}  // namespace

GraphicsDevice* DeviceScreen() {
    static GraphicsDevice screen;
    return &screen;
}

int32_t ScreenDepth() { return DeviceScreen()->depth; }
int32_t ScreenDibDepth() { return DeviceScreen()->depth; }

GraphicsDevice* DeviceNew(int32_t depth, const uint32_t* colours, int32_t count) {
    if (depth != 1 && depth != 2 && depth != 4 && depth != 8 && depth != 16 && depth != 24 && depth != 32)
        return nullptr;
    auto* d = new GraphicsDevice;
    d->depth = depth;
    if (depth <= 8) {
        // Colours beyond what the depth can index are cut off, 16 at depth 4; a shorter table is
        // not padded.
        if (colours && count > 0) d->colours.assign(colours, colours + std::min<int32_t>(count, 1 << depth));
        else d->colours = standardColours(depth);
    }
    return d;
}

void DeviceDispose(GraphicsDevice* device) {
    if (!device || device == DeviceScreen()) return;
    // Cleared before the delete, so that DeviceCurrent never returns the freed device.
    if (gCurrent == device) gCurrent = nullptr;
    delete device;
}

GraphicsDevice* DeviceCurrent() { return gCurrent ? gCurrent : DeviceScreen(); }
void DeviceSetCurrent(GraphicsDevice* device) { gCurrent = device; }
