// Memory bitmaps: device-independent sections whose pixels the caller can address,
// one-bit bitmaps and bitmaps compatible with a device context. Each holds one Raster
// that device contexts draw into once it is selected.
#pragma once

#include "toolbox/gdi_objects.h"
#include "toolbox/raster.h"
#include "toolbox/record_layout.h"

// The bitmap information header (40 bytes); in memory it is followed by the colour
// table (4 bytes per entry: blue, green, red, 0) or, with bit fields, three colour masks.
// A positive height: rows run bottom-up. Compression 0 plain, 3 bit fields.
#define DIB_HEADER_FIELDS(FIELD)               \
    FIELD(size, 0, uint32_t, swap)             \
    FIELD(width, 4, int32_t, swap)             \
    FIELD(height, 8, int32_t, swap)            \
    FIELD(planes, 12, uint16_t, swap)          \
    FIELD(bitCount, 14, uint16_t, swap)        \
    FIELD(compression, 16, uint32_t, swap)     \
    FIELD(sizeImage, 20, uint32_t, swap)       \
    FIELD(xPelsPerMeter, 24, int32_t, swap)    \
    FIELD(yPelsPerMeter, 28, int32_t, swap)    \
    FIELD(clrUsed, 32, uint32_t, swap)         \
    FIELD(clrImportant, 36, uint32_t, swap)
GALLEY_RECORD(DibHeader, 40, DIB_HEADER_FIELDS)

// The bytes of a device-independent bitmap's rows of a width, height and depth, each row
// padded to 4 bytes; its row bytes in *rowBytes when given. Wide sizes are kept in 64 bits.
int64_t DibSize(int64_t width, int64_t height, int32_t depth, int64_t* rowBytes = nullptr);
// Bytes of one such row.
inline int64_t DibRowBytes(int64_t width, int32_t depth) { return (width * depth + 31) / 32 * 4; }
// A 40-byte info header of an uncompressed bitmap: width, height, 1 plane, the depth, the
// rows' size and the resolution in pixels per metre on both axes. false, with the header
// cleared, for a negative size or rows whose bytes the 32-bit size field cannot hold.
bool DibInfoHeaderSet(DibHeader* header, int32_t width, int32_t height, int32_t depth, int32_t pixelsPerMetre);
// The colour of an entry of the 256-colour standard palette (6 x 6 x 6 colours, then greys).
void standardPaletteColour(int32_t index, uint8_t* red, uint8_t* green, uint8_t* blue);
// The standard palette's 256 colour-table entries (blue, green, red, 0) into table.
void StandardPaletteFill(uint8_t* table);

// What GetObject tells of a bitmap.
struct BitmapDescription {
    int32_t type;        // 0
    int32_t width, height;
    int32_t widthBytes;  // bytes per row
    uint16_t planes, bitsPixel;
    void* bits;          // pixel data of a device-independent section, else null
};

enum : uint32_t { kDibRgbColours = 0, kDibPaletteColours = 1 };

// Depths 1, 4, 8, 16, 24 and 32. Answers null for another depth, a width or height of 0,
// or a header whose size is not 40; bits (when given) receives the pixel address.
HBITMAP CreateDIBSection(HDC dc, const DibHeader* info, uint32_t usage, void** bits);
// planes x bitsPerPixel must be 1 or 32; bits (rows padded to 2 bytes) may be null.
HBITMAP CreateBitmap(int32_t width, int32_t height, uint32_t planes, uint32_t bitsPerPixel, const void* bits);
HBITMAP CreateCompatibleBitmap(HDC dc, int32_t width, int32_t height);
// For a bitmap: fills a BitmapDescription (size must be at least its size) and answers
// the bytes written; 0 for another object or a short buffer.
int32_t GetObject(HGDIOBJ object, int32_t size, void* out);

// The pixels of a bitmap, or null.
Raster* BitmapRaster(HBITMAP bitmap);
// The 1 x 1 one-bit stock bitmap of fresh memory device contexts.
HBITMAP BitmapStockDefault();
