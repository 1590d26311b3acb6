// Offscreen bitmaps: relocatable records, like pixel maps, that own a toolbox bitmap (a
// device-independent section or a device bitmap) and describe it. Add-on modules get the
// record by handle, so its bytes are a format. The one offscreen port makes a bitmap the
// current drawing port. Window thread only.
#pragma once

#include <cstdint>

#include "geometry/region_ref.h"
#include "toolbox/memory.h"
#include "toolbox/platform_types.h"
#include "toolbox/record_layout.h"
#include "toolbox/types.h"

// Background colours: three 16-bit components.
#define OFFSCREEN_COLOUR_FIELDS(FIELD) \
    FIELD(red, 0, uint16_t, swap)      \
    FIELD(green, 2, uint16_t, swap)    \
    FIELD(blue, 4, uint16_t, swap)
GALLEY_RECORD(OffscreenColour, 6, OFFSCREEN_COLOUR_FIELDS)

// The record's fixed part. The three inner "addresses" (bits, bitmap info, mask region)
// are 32-bit values in a 64-bit program: bits holds the object reference of the pixel
// data (toolbox/object_refs.h), bitmap info and mask region the byte offset of those
// parts inside the record (0: none); offscreenBits, offscreenBitmapInfo and
// offscreenMaskRegion give the addresses. Every lock refreshes them.
#define OFFSCREEN_BITMAP_FIELDS(FIELD)         \
    FIELD(bits, 0, uint32_t, swap)             \
    FIELD(rowBytes, 4, uint16_t, swap)         \
    FIELD(left, 6, int16_t, swap)              \
    FIELD(top, 8, int16_t, swap)               \
    FIELD(right, 10, int16_t, swap)            \
    FIELD(bottom, 12, int16_t, swap)           \
    FIELD(hRes, 14, int32_t, swap)             \
    FIELD(vRes, 18, int32_t, swap)             \
    FIELD(depth, 22, uint16_t, swap)           \
    FIELD(colourTable, 24, uint32_t, swap)     \
    FIELD(bitmap, 28, uint32_t, swap)          \
    FIELD(bitmapInfo, 32, uint32_t, swap)      \
    FIELD(flags, 36, uint16_t, swap)           \
    FIELD(self, 38, uint32_t, swap)            \
    FIELD(memory, 42, uint32_t, swap)          \
    FIELD(background, 46, OffscreenColour, swap) \
    FIELD(fill, 52, uint16_t, swap)            \
    FIELD(locked, 54, uint8_t, keep)           \
    FIELD(limitMode, 55, uint8_t, keep)        \
    FIELD(ownsTable, 56, uint8_t, keep)        \
    FIELD(keepColours, 57, uint8_t, keep)      \
    FIELD(spare, 58, uint8_t[6], keep)         \
    FIELD(reserved, 64, uint16_t, swap)        \
    FIELD(maskRegion, 66, uint32_t, swap)
GALLEY_RECORD(OffscreenBitmapRecord, 70, OFFSCREEN_BITMAP_FIELDS)

using OffscreenBitmap = Handle;

// Creation flags: the low 6 bits are the depth (0: the screen's).
enum : uint16_t {
    kOffscreenDepthMask = 0x003F,
    kOffscreenBlackWhite = 0x0040,   // depth 1: colour 0 black, 1 white, no table
    kOffscreenConverted = 0x0080,    // set by format conversions
    kOffscreenHasMask = 0x0100,      // the record carries a mask RegionRef
    kOffscreenDib = 0x0400,          // device-independent section
    kOffscreenShapeMask = 0x1000,    // one-bit masks of the shape and region code
    kOffscreenFormatBits = 0x04BF,
};
constexpr uint16_t kRowBytesColour = 0x8000;
constexpr uint16_t kFillBackground = 0xFFFF;
constexpr int32_t kOffscreenTailStart = 70;

// Colour tables are handles of 0x00RRGGBB entries (4 bytes each).
Handle newColourTable(const uint32_t* colours, int32_t count);
int32_t colourTableCount(Handle table);

// The cap of bitmaps made with limit mode 1 (program-wide).
uint32_t offscreenByteLimit();
void setOffscreenByteLimit(uint32_t limit);

// The program-wide default background colour (white).
OffscreenColour offscreenDefaultColour();

OffscreenBitmap createOffscreenBitmap(uint16_t flags, const IntRect* bounds, uint8_t limitMode, Handle table,
                                      bool fill, uint16_t fillValue, const OffscreenColour* colour);
OffscreenBitmap newOffscreenBitmap(uint16_t flags, const IntRect* bounds, uint8_t limitMode, Handle table,
                                   bool fill, uint16_t fillValue, const OffscreenColour* colour);
OffscreenBitmap newOffscreenBitmapLike(OffscreenBitmap source, const IntRect* bounds, uint8_t limitMode, bool fill);
void disposeOffscreenBitmap(OffscreenBitmap h);

// Add-on entries.
OffscreenBitmapRecord* lockOffscreenBitmap(OffscreenBitmap h);
void unlockOffscreenBitmap(OffscreenBitmap h);
void endOffscreenDrawing();
OffscreenBitmapRecord* beginOffscreenDrawing(OffscreenBitmap h);

OffscreenBitmap beginOffscreenPort(uint16_t flags, Handle table, const IntRect* bounds, uint8_t limitMode,
                                   const OffscreenColour* colour);
void scaleOffscreenBitmap(OffscreenBitmap h, Fixed s);

// The inner parts of a locked record, or null.
uint8_t* offscreenBits(const OffscreenBitmapRecord* r);
struct DibHeader;
DibHeader* offscreenBitmapInfo(OffscreenBitmapRecord* r);
RegionRef* offscreenMaskRegion(OffscreenBitmapRecord* r);
// Whether the first colour of a locked bitmap's palette is black: its DIB palette, else
// its colour table; a bitmap without either has black at 0.
bool offscreenFirstColourIsBlack(OffscreenBitmapRecord* r);
// The record's bounds.
IntRect offscreenBounds(const OffscreenBitmapRecord* r);
// Turns over every bit of the bitmap's rows (its colours stay).
void invertOffscreenBits(OffscreenBitmap h);
