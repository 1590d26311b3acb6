// One-bit masks of the open raster picture, for tracing clipping and runaround paths: the
// picture (ink set) or one of its extra channels (values below the threshold set), read
// through an import at a fraction of the picture's resolution. Window thread only.
#pragma once

#include <cstdint>

#include "geometry/offscreen_bitmap.h"
#include "toolbox/memory.h"
#include "toolbox/types.h"

// Called with (rows done, rows in all); a non-zero answer stops the read with that error.
using MaskProgress = int32_t (*)(int32_t done, int32_t total);

// Starts an import for a mask: kind 0 picks bilevel for 1-bit pictures, grey otherwise;
// channel n > 0 reads extra channel n; resources, when given, receives a copy of the
// picture's Photoshop resources (null when it has none). -50 for a channel the picture
// does not have or a divisor below 1.
OSErr beginTiffMaskImport(int16_t kind, Handle* resources, int16_t channel, int32_t divisor);
// The same at the picture's resolution over a factor of 1.0 or more (-50 below it): the
// row output that readTiffMaskRow then reads, one mask row a call.
OSErr startTiffMaskRows(int16_t kind, int16_t channel, Fixed factor, Handle* resources);
OSErr readTiffMaskRow(uint8_t* row, int16_t channel, int32_t threshold);
// A 1-bit bitmap of the whole picture (rows from the picture's top at the bitmap's top);
// null with the error in the reader's last error (none when a channel is asked of a
// picture without extra samples).
OffscreenBitmap tiffMaskBitmap(int32_t threshold, int16_t channel, int16_t kind, int32_t divisor,
                               MaskProgress progress, Handle* resources);
// One packed row of the mask (output width bits).
// The same with the reduction a Fixed factor of 1.0 or more (a divisor below 1 or a factor
// below 1.0: null, with -50 as the last error).
OffscreenBitmap renderTiffMask(int32_t threshold, int16_t channel, int16_t kind, Fixed factor, MaskProgress progress,
                               Handle* resources);
OSErr tiffMaskRow(uint8_t* row, int16_t channel, int32_t threshold);
// One output line of the channel at the alpha index, a byte a pixel.
OSErr tiffMaskChannelRow(uint8_t* row);
// The level (0..255) a threshold percentage counted from white gives.
int32_t maskThresholdLevel(int32_t threshold);
