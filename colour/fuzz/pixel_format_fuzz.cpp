// Fuzz target of pixel-row conversion: two pixel formats and a source buffer from the
// input; any formats convert within the buffers or are refused, never past them.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "colour/colour_curves.h"
#include "colour/colour_model_registry.h"
#include "colour/pixel_rows.h"

namespace {

const uint32_t kModels[] = {0, kGreyModel, kRgbModel, kHsbModel, kLabModel, kXyzModel, kCmykModel, kSixColourModel};

PixelFormat formatFrom(const uint8_t* b) {
    PixelFormat f;
    int32_t w, h;
    memcpy(&w, b, 4);
    memcpy(&h, b + 4, 4);
    // Mostly small sizes, sometimes anything (sizes past 32 bits must be refused).
    f.width = (b[8] & 0x80) ? w : w % 64;
    f.height = (b[8] & 0x40) ? h : h % 16;
    f.model = kModels[b[9] % 8];
    const uint8_t depths[] = {1, 8, 16, 3};
    f.depth = depths[b[10] % 4];
    f.extraChannels = b[11] % 5;
    f.extraPlacement = b[12] % 4;
    f.maskChannel = b[13] % 6;
    f.leadBytes = b[14] % 4;
    f.trailBytes = b[15] % 4;
    f.rowAlignment = b[16] % 9;
    f.inverted = b[17] & 1;
    f.fillMode = b[17] >> 1 & 3;
    for (int i = 0; i < 8; ++i) f.extraKinds[i] = b[18] >> (i % 4) & 3;
    return f;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 38) return 0;
    // The models answer the component counts and sample kinds; one run each, so no state
    // outlives an input.
    if (!startColourModelServices()) return 0;
    PixelFormat src = formatFrom(data), dst = formatFrom(data + 19);
    size_t rest = size - 38;
    if (rest > (1 << 16)) {
        stopColourModelServices();
        return 0;
    }
    Handle s = HandleNew(int32_t(rest));
    if (rest) memcpy(*s, data + 38, rest);
    Handle d = HandleNew(0);
    PixelFormat probe = dst;
    preparePixelFormat(&probe);
    // Keep the destination's growth within what a fuzz run may allocate.
    if (!pixelFormatRefused(probe) && probe.totalBytes <= (1 << 18)) convertPixelRows(&src, s, &dst, d);
    HandleDispose(s);
    HandleDispose(d);
    stopColourModelServices();
    return 0;
}
