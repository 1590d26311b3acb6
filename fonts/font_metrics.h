// FontMetrics: the 164-byte metrics block of a font cache entry, copied whole into the
// composition's text state when the entry is applied.
#pragma once

#include <cstddef>
#include <cstdint>

#include "toolbox/memory.h"
#include "toolbox/types.h"

#pragma pack(push, 1)
struct FontMetrics {
    Handle kerningData;  // family record or module data; null or kNoKerningData for none
    int32_t flags;       // bit 0: ask add-on modules for pair kerning
    int32_t kerningDataInfo;
    Fixed spaceWidth;
    Fixed ascent, descent, leading, maxWidth;
    uint32_t portWidths;  // reference of the port's width table (old formats)
    uint8_t caps;
    uint8_t reserved1;
    int16_t ascent16;
    int16_t reservedMinus1;
    int16_t portSize;
    int16_t slanted;
    uint8_t specialSpaces;
    uint8_t fontInfoFlag;
    uint8_t reserved2[2];
    Fixed xHeightLike;
    Fixed firstLineAscent;
    Fixed height;
    Fixed sizeH, sizeV;
    Fixed deviceSizeH, deviceSizeV;
    Fixed superiorSizeH, superiorSizeV;
    Fixed widthFactor, superiorWidthFactor;
    Fixed smallCapsDrop;
    Fixed baselineShift;
    Fixed nominalSize;
    Fixed verticalSize;
    Fixed charAscent, charDescent;
    Fixed tracking;
    Fixed extraWidth;
    Fixed enBasis;
    int32_t pairListOffset;
    uint16_t pairListCount;
    uint16_t firstKernedCode;
    uint32_t portWidthTable;
    int16_t reserved3;
    int16_t maxWidth16;
    int16_t ascentRounded, descentRounded;
    int16_t hookValue;
    uint8_t reserved4[12];
};
#pragma pack(pop)
static_assert(sizeof(FontMetrics) == 164);
static_assert(offsetof(FontMetrics, xHeightLike) == 50);
static_assert(offsetof(FontMetrics, pairListOffset) == 130);
static_assert(offsetof(FontMetrics, hookValue) == 150);

// Metrics flag bit 0: pair kerning comes from add-on modules (hook 213).
constexpr int32_t kMetricsModuleKerning = 0x01;
