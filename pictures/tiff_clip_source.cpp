// The open TIFF's image resources and mask for contour tracing.
#include "pictures/tiff_clip_source.h"

#include <cstring>

#include "pictures/embedded_paths.h"
#include "pictures/mask_tracing.h"
#include "pictures/raster/tiff_masks.h"
#include "pictures/raster/tiff_tag_table.h"
#include "pictures/trace_progress.h"

namespace {

int32_t maskProgress(int32_t done, int32_t total) { return traceProgressAndCancel(done, total); }

}  // namespace

void readTiffPhotoshopResources(ClipSourceState* state) {
    for (int32_t tag : {int32_t(kTagIptcResources), int32_t(kTagPhotoshopResources)}) {
        uint8_t isHandle = 0;
        if (!readTiffTagAny(tag, &isHandle, nullptr)) continue;
        Handle resources = isHandle ? tiffTagHandle(tag) : Handle{};
        if (!resources) continue;
        const int32_t size = HandleSize(resources);
        Handle copy = HandleNew(size);
        if (!copy) return;
        if (size > 0) std::memcpy(*copy, *resources, size_t(size));
        if (state->resourceBlock && state->ownsResourceBlock) HandleDispose(state->resourceBlock);
        state->resourceBlock = copy;
        state->resourceBlockSize = size;
        state->ownsResourceBlock = true;
        readEmbeddedPaths(state);
        return;
    }
}

ShapeHandle traceOpenTiffMask(ClipSourceState* state, int16_t channel, int32_t threshold,
                              TraceParameters* parameters) {
    const int32_t width = tiffTagElement(256, 0), height = tiffTagElement(257, 0);
    // Chain values, rows and runs are 16-bit: a larger picture would wrap.
    if (width > kLargestMaskSide || height > kLargestMaskSide) {
        setPictureOperationError(kPictureTooComplex);
        return nullptr;
    }
    // The file's own pixels are read at full size.
    state->flags = uint16_t(state->flags & ~kClipSourceReducedMask);
    OffscreenBitmap mask = tiffMaskBitmap(threshold, channel, 0, 1, maskProgress, nullptr);
    if (!mask) return nullptr;
    const IntRect bounds = offscreenBounds(HandleAs<OffscreenBitmapRecord>(mask));
    const int32_t maskWidth = bounds.right - bounds.left;
    // A channel's mask sets the pixels below the threshold, where the picture is
    // transparent: turned over, its set bits are the picture.
    if (channel > 0) invertMaskBitmap(mask);
    // A tolerance also switches the 3x3 clean-up filter on for TIFF masks.
    if (parameters->tolerance != 0) {
        if (OSErr e = filterBitmap(mask)) {
            disposeOffscreenBitmap(mask);
            setPictureOperationError(int16_t(e));
            return nullptr;
        }
    }
    // Mask pixels to the picture's points, by the width the reader delivered.
    clipModeScale(state) =
        state->pictureWidth > 0 && maskWidth > 0 ? Fixed(int64_t(state->pictureWidth) / maskWidth) : kFixedOne;
    ShapeHandle shape = traceMaskToShape(mask, parameters, state);
    disposeOffscreenBitmap(mask);
    return shape;
}
