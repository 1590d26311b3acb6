// Conversions between the images of the drawing code (32-bit image surfaces) and the
// raster records that modules, the picture code and the output keep: pixel maps (a record
// with its bitmap in one Handle), bare device-independent bitmaps and the toolbox's
// bitmaps. Sizes are checked in 64 bits and a size a record field cannot hold gives no
// record, never a cut one. Window thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "toolbox/memory.h"
#include "toolbox/platform_types.h"
#include "toolbox/record_layout.h"

class ImageSurface;
class Raster;

// A pixel map, kept in a Handle that also holds its bitmap: the 40-byte bitmap header
// at `dib`, the palette (1,024 bytes for 8 bits, none for 32), then the rows, bottom row
// first, starting at `pixels`. Both are byte offsets from the Handle's start (addresses
// do not fit the record's 32-bit words). Row bytes carry 0x8000; bounds 0, 0, width,
// height; resolutions in dots per inch (16.16).
#define PIXEL_MAP_RECORD_FIELDS(FIELD)  \
    FIELD(pixels, 0, uint32_t, swap)    \
    FIELD(rowBytes, 4, uint16_t, swap)  \
    FIELD(left, 6, int16_t, swap)       \
    FIELD(top, 8, int16_t, swap)        \
    FIELD(right, 10, int16_t, swap)     \
    FIELD(bottom, 12, int16_t, swap)    \
    FIELD(hRes, 14, int32_t, swap)      \
    FIELD(vRes, 18, int32_t, swap)      \
    FIELD(pixelSize, 22, uint16_t, swap) \
    FIELD(reserved16, 24, uint16_t, swap) \
    FIELD(reserved32, 26, uint32_t, swap) \
    FIELD(dib, 30, uint32_t, swap)
GALLEY_RECORD(PixelMapRecord, 34, PIXEL_MAP_RECORD_FIELDS)
constexpr uint16_t kPixelMapRowFlag = 0x8000;

// The image's pixels as a 32-bit bitmap under a 32-bit pixel map record: the bitmap's
// 40-byte header (the image's resolution as pixels per metre), then the rows, bottom row
// first, each pixel blue, green, red and an opaque alpha. Null when the row bytes
// (15 bits) or the bounds (16 bits) cannot hold the image's size, or without memory.
Handle pixelMapFromImage(const ImageSurface& image);
// Frees a pixel map (its bitmap lies in the same Handle); a null Handle is ignored.
void disposePixelMap(Handle map);
// The record at the start of a pixel map Handle; null when the Handle is too short to
// hold it or its bitmap, its pixel size is not 8 or 32, or its rows are narrower than
// its width.
const PixelMapRecord* pixelMapRecordOf(Handle map);

// An image of a toolbox bitmap of any depth (its palette applied), with the smoothing
// byte given; null for no bitmap or without memory.
std::unique_ptr<ImageSurface> imageFromBitmapHandle(HBITMAP bitmap, uint8_t smoothing);
// The image the screen shows of picture data (drawPictureScaled) as a 32-bit image
// surface; null when the data make no image.
std::unique_ptr<ImageSurface> imageOfPictureData(Handle data);
