// Transforming offscreen bitmaps through a matrix: whole into a new bitmap, band by band
// onto a port when memory is short, and into a bitmap of another format. Window thread
// only, like the bitmaps themselves.
#pragma once

#include <cstdint>

#include "geometry/fixed_matrix.h"
#include "geometry/offscreen_bitmap.h"

struct DrawingPort;

// Resampling (the scale option): every destination pixel takes the source pixel under its
// centre, or, smoothed, the blend of the four nearest source pixels (direct colours only).
enum : int16_t { kResampleNearest = 0, kResampleSmooth = 1 };

// The bitmap transformed by m. With whole: a new bitmap over the transformed bounds (cut to
// the clip region's bounds; outside the clip only the background remains), or null.
// Otherwise the transformed bitmap is copied onto dest (null: the current port) with the
// transfer mode, through the clip, in bands that halve until one can be made under a cap
// of 100,000 bytes, and null is answered. The background colour (or null: the bitmap's
// own fill) fills what the source does not cover. Null also for a singular matrix or
// nothing to draw.
OffscreenBitmap transformOffscreenBitmap(OffscreenBitmap h, DrawingPort* dest, const FixedMatrix* m,
                                         int16_t scaleOption, const OffscreenColour* colour, uint16_t clipKind,
                                         uint64_t clip, int16_t mode, bool whole, bool fill);
// The same through a system region (clip kind 1), or no clip for a null region.
OffscreenBitmap transformOffscreenBitmapThroughRegion(OffscreenBitmap h, DrawingPort* dest, const FixedMatrix* m,
                                                      int16_t scaleOption, const OffscreenColour* colour, HRGN region,
                                                      int16_t mode, bool whole, bool fill);
// The whole transformed bitmap in the format of the creation flags (depth, converted and
// section bits); with kOffscreenHasMask its mask region is transformed along.
OffscreenBitmap transformOffscreenBitmapTo(OffscreenBitmap h, const FixedMatrix* m, int16_t scaleOption,
                                           uint16_t flags, const OffscreenColour* colour, uint16_t clipKind,
                                           uint64_t clip, bool disposeSource, bool fillMode);
