/*
 * Holds the state of one display in a function-local static and hands out its screen raster, which
 * is built on first request at the depth then in force. A depth change or a reset drops that
 * raster, so a pointer from DisplayRaster must not be kept across either. The seed moves with the
 * depth and the colour table, so a caller can compare it with a stored value.
 */
#include "toolbox/display.h"

#include <memory>

#include "toolbox/device_context.h"
#include "toolbox/drawing_tools.h"
#include "toolbox/raster.h"

namespace {

struct Display {
    int16_t depth = kScreenDepth;
    uint32_t seed = 1;
    int16_t deviceType = 0;
    HPALETTE realised = 0;
    std::unique_ptr<Raster> raster;
};

Display& display() {
    static Display d;
    return d;
}

bool knownDepth(int16_t depth) {
    return depth == 1 || depth == 4 || depth == 8 || depth == 16 || depth == 24 || depth == 32;
}

void dropRaster(Display& d) {
    // The contexts must hear of it before the raster is freed, or they would go on drawing into
    // released memory.
    if (d.raster) DeviceContextsForgetRaster(d.raster.get());
    d.raster.reset();
}

}  // namespace

int16_t DisplayPixelDepth() { return display().depth; }

bool DisplaySetPixelDepth(int16_t depth) {
    if (!knownDepth(depth)) return false;
    Display& d = display();
    if (d.depth == depth) return true;
    dropRaster(d);
    d.depth = depth;
    d.realised = 0;
    ++d.seed;
    return true;
}

uint32_t DisplayColourTableSeed() { return display().seed; }
int16_t DisplayDeviceType() { return display().deviceType; }
void DisplaySetDeviceType(int16_t type) { display().deviceType = type; }

Raster* DisplayRaster() {
    Display& d = display();
    if (!d.raster) {
        d.raster = std::make_unique<Raster>(kDisplayWidth, kDisplayHeight, d.depth);
        if (d.depth <= 8) {
            // Until a palette is realised: a grey ramp over the screen's entries.
            std::vector<uint32_t>& table = d.raster->palette();
            size_t n = table.size();
            for (size_t i = 0; i < n; ++i) {
                // With 16 entries the steps are 17 apart (1 * 255 / 15), ending at 255.
                uint32_t g = n > 1 ? uint32_t(i * 255 / (n - 1)) : 0;
                table[i] = g << 16 | g << 8 | g;
            }
        }
        d.raster->fillRaw(d.raster->rawOfRgb(0xFFFFFF));
    }
    return d.raster.get();
}

bool DisplayOwnsContext(HDC dc) {
    Display& d = display();
    // Without the d.raster test, a context with no raster would match a screen not yet made, null
    // against null.
    return dc && d.raster && DeviceRaster(dc) == d.raster.get();
}

uint32_t DisplayTakePalette(HPALETTE palette) {
    Display& d = display();
    PaletteObject* p = GdiObjectAs<PaletteObject>(palette);
    if (!p) return 0;
    // Remembered at depths above 8 too, where no table changes.
    d.realised = palette;
    if (d.depth > 8) return 0;
    std::vector<uint32_t>& table = DisplayRaster()->palette();
    uint32_t changed = 0;
    for (size_t i = 0; i < table.size() && i < p->entries.size(); ++i) {
        const PaletteEntry& e = p->entries[i];
        uint32_t rgb = uint32_t(e.red) << 16 | uint32_t(e.green) << 8 | e.blue;
        if (table[i] != rgb) {
            table[i] = rgb;
            ++changed;
        }
    }
    if (changed) ++d.seed;
    return changed;
}

HPALETTE DisplayRealisedPalette() { return display().realised; }

void DisplayReset() {
    Display& d = display();
    dropRaster(d);
    d.depth = kScreenDepth;
    d.deviceType = 0;
    d.realised = 0;
    // Counts on rather than restarting at 1, so a seed stored before the reset does not match.
    ++d.seed;
}
