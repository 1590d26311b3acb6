// Fuzz target of pixel-row conversion: two pixel formats and a source buffer from the
// input; any formats convert within the buffers or are refused, never past them.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "colour/colour_curves.h"
#include "colour/colour_model_registry.h"
#include "colour/fuzz/pixel_format_input.h"
#include "colour/pixel_rows.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 * kPixelFormatInputBytes) return 0;
    // The models answer the component counts and sample kinds; one run each, so no state
    // outlives an input.
    if (!startColourModelServices()) return 0;
    PixelFormat src = pixelFormatFromInput(data), dst = pixelFormatFromInput(data + kPixelFormatInputBytes);
    size_t rest = size - 2 * kPixelFormatInputBytes;
    if (rest > (1 << 16)) {
        stopColourModelServices();
        return 0;
    }
    Handle s = HandleNew(int32_t(rest));
    if (rest) memcpy(*s, data + 2 * kPixelFormatInputBytes, rest);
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
