// Preview records of raster pictures: the open picture read through an import at a
// resolution into a picture data record (a bitmap of 1, 4, 8 or 24 bits, or a placeable
// metafile that draws the bitmap through a 1-bit mask when the picture's alpha channel is
// a mask), and the standard 8-bit palette those previews use. Window thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "pictures/raster/tiff_import.h"
#include "toolbox/bitmaps.h"
#include "toolbox/memory.h"
#include "toolbox/types.h"

class PictureBoxItem;

// Preview kinds.
enum : int16_t { kPreviewBilevel = 1, kPreviewGrey = 2, kPreviewPalette = 3, kPreviewColour = 4 };

// Hooks: a module that reads the preview itself (228), that makes grey previews 24-bit
// (795), that does the palette dithering (275), and that skips the chain set-up (940).
constexpr int16_t kTiffPreviewHook = 228;
constexpr int16_t kDeepGreyPreviewHook = 795;
constexpr int16_t kPaletteDitherHook = 275;
constexpr int16_t kPreviewChainHook = 940;

// The answer of a quiet read that the user cancelled.
constexpr OSErr kPreviewCancelled = 0x7FFF;

// The record out is a picture data record (the caller owns it); the scales out are the
// effective resolution over the one asked for. A negative resolution asks for a quiet read.
OSErr readTiffPreview(Fixed resolution, Fixed* scaleAcross, Fixed* scaleDown, Handle* record, int16_t kind,
                      int16_t moduleWord, int16_t deep, uint8_t* masked);
OSErr readTiffPreviewBitmap(Fixed resolution, Fixed* scaleAcross, Fixed* scaleDown, Handle* record, int16_t kind,
                            int16_t moduleWord, int16_t deep, uint8_t* masked);
void initPreviewParameters(int16_t kind, Fixed resolution, TiffImportParameters* parameters, int16_t deep);

// Where the two bitmaps' bits lie in a masked metafile record.
struct MaskedMetafileBits {
    int32_t imageBits = 0;  // offset of the picture's rows
    int32_t maskBits = 0;   // offset of the mask's rows
};
// A placeable metafile record of a width x height picture at a depth drawn through its
// mask; null when memory fails or a side is outside 1..32767.
Handle buildMaskedPictureMetafile(int32_t width, int32_t height, int32_t depth, Fixed resolution,
                                  MaskedMetafileBits* bits, bool palette = false);

// A picture data record of a bitmap (header, file header, info header, colour table: the
// standard palette or a grey ramp) with rows to fill; their offset in *bits. The flag
// byte and mode word 64 are set when flagged. Null past 32767 pixels or without memory.
Handle newPreviewBitmapRecord(int32_t width, int32_t height, int32_t depth, int32_t dpi, bool palette, bool flagged,
                              int32_t* bits);
// Writes count pixels of a converted band line from column first on as a bitmap row of
// the depth: 1-bit rows shifted to the row's start, grey bytes or nibbles, the standard
// palette's entries, or blue, green, red.
void writeBitmapRow(const PixelFormat& format, const uint8_t* in, int32_t first, int32_t count, int32_t depth,
                    bool palette, uint8_t* out);

// Error diffusion along a line of a preview shown on screen, for the standard palette
// and for 4-bit grey: each pixel's rounding error is carried to the next pixel.
class PreviewDither {
public:
    // No table (and no use) for other depths.
    PreviewDither(int32_t depth, bool palette);
    void writeRow(const PixelFormat& format, const uint8_t* in, int32_t count, uint8_t* out) const;

private:
    uint8_t level(int32_t value) const;
    std::vector<uint8_t> table_;
    int32_t offset_ = 0;
};

// The entry nearest a colour of 4 bits a component (r << 8 | g << 4 | b).
uint8_t standardPaletteIndex(uint16_t rgb12);
constexpr uint8_t kStandardWhiteIndex = 215;

// A preview record of the raster picture file that a box's content names, read at the
// preview's scales (at most at the file's resolution) with the resolution its pixels have
// (the caller owns it); null when the box names none or it cannot be read.
Handle rasterPreviewOfBox(PictureBoxItem& box, Fixed scaleAcross, Fixed scaleDown, Fixed* dpiAcross, Fixed* dpiDown);
