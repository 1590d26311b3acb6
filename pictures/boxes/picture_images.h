// The images that the screen draws of a picture box's picture data: an 8-bit image with
// its colour table for pictures of 1, 4 and 8 bits, else the picture drawn into a 32-bit
// image whose size a byte limit may reduce; and the colourisation palette that mixes a
// picture's two colours. The data come from document files: every header field, offset
// and size is checked against the block (in 64 bits), and damaged data give no image.
// Window thread only (the picture reader's state is program-wide).
#pragma once

#include <cstdint>
#include <memory>

#include "toolbox/memory.h"
#include "toolbox/raster.h"
#include "toolbox/types.h"

// The byte limit of a picture's image at 72 dpi, and the word of the preference record
// that holds the picture preview resolution (0: 72).
constexpr uint32_t kPictureImageByteLimit = 5242880;
constexpr int32_t kPrefPicturePreviewResolution = 132;

// At exactly 72.0 dpi (16.16), when width x height x bytes per pixel (unsigned) is above
// the limit, both sides shrink by the square root of limit / that product (rounded).
// Nothing changes at any other resolution.
void capPixelCount(uint32_t byteLimit, Fixed resolution, int32_t bytesPerPixel, int32_t* height, int32_t* width);

// An 8-bit image with a colour table of 2^bits entries from a kind-0 record holding a
// bitmap of 1, 4 or 8 bits (plain, or run-length for 8 and 4 bits) whose size is the one
// given; null for any other kind, a size other than the header's, a header, palette or
// rows that do not lie inside the block, or a size beyond the bound of one raster.
std::unique_ptr<Raster> imageFromIndexedPictureData(Handle data, int32_t height, int32_t width);

// The image of the record at the size its bounds give: the indexed path for 8 bits or
// fewer (not for kind 1, a metafile), else the picture drawn into a white 32-bit image at
// the preference resolution's pixel count. Null when the data do not make an image.
std::unique_ptr<Raster> drawPictureScaled(Handle data);

// Entry k (0 to 255) mixes the first colour (k = 0) into the second (k = 255) for each
// colour byte, the alpha byte mixing the two shades (16.16, 0x10000 = full) likewise;
// with noBackground the second shade counts as 0. Entries are red, green, blue, alpha.
// greyRamp, when given, gets the 256 entries (k, k, k, k).
void colourisationPalette(const uint8_t first[3], Fixed firstShade, const uint8_t second[3], Fixed secondShade,
                          bool noBackground, uint8_t palette[256][4], uint8_t greyRamp[256][4]);

// Recolours an indexed image's colour table between two colours (three 16-bit
// components each): an entry whose first colour byte is v takes, with G = v x 257, each
// component (second x G + first x (65535 - G)) >> 24, so black entries take the first
// colour and white ones the second. The table keeps colours only (0x00RRGGBB), so the
// colours' opacities are not carried. Nothing for an image without a colour table.
void colouriseImageColourTable(Raster& image, const uint16_t first[3], const uint16_t second[3]);

// The colour transform of a picture's content, as the image exporters read it. It is the
// identity when kind is 1, the word is 0 and the four 16.16 values are all 0x10000.
struct PictureColourTransform {
    int16_t kind = 1;  // 1: plain
    Fixed scaleA = 0x10000;
    int16_t word = 0;  // -3: no background
    Fixed scaleB = 0x10000;
    Fixed firstShade = 0x10000;
    Fixed secondShade = 0x10000;
    const uint8_t* firstColour = nullptr;  // red, green, blue; null counts as black
    const uint8_t* secondColour = nullptr;
    bool compareFourBytes = false;  // match four bytes instead of three
    bool makeMask = false;
};
constexpr int16_t kTransformNoBackground = -3;
bool isColourTransformActive(const PictureColourTransform& transform);
// The transform's colourisation palette (entries red, green, blue, alpha).
void transformColourisationPalette(const PictureColourTransform& transform, uint8_t palette[256][4]);

// count grey entries, each 32-bit entry holding its byte four times, in steps of
// 255 / (count - 1) (whole) from 0 up or from 255 down. A single entry is 0, or 255
// descending.
void fillGreyRamp(uint32_t* entries, int32_t count, bool descending);
