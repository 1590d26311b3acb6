// Pixel formats made from fuzz input: mostly small, sometimes any size (sizes past 32
// bits must be refused), with every field a format can carry.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "colour/pixel_rows.h"

constexpr size_t kPixelFormatInputBytes = 19;

inline PixelFormat pixelFormatFromInput(const uint8_t* b) {
    static const uint32_t models[] = {0, kGreyModel, kRgbModel, kHsbModel, kLabModel, kXyzModel, kCmykModel,
                                      kSixColourModel};
    PixelFormat f;
    int32_t w, h;
    memcpy(&w, b, 4);
    memcpy(&h, b + 4, 4);
    f.width = (b[8] & 0x80) ? w : w % 64;
    f.height = (b[8] & 0x40) ? h : h % 16;
    f.model = models[b[9] % 8];
    const uint8_t depths[] = {1, 8, 16, 3};
    f.depth = depths[b[10] % 4];
    f.extraChannels = b[11] % 5;
    f.extraPlacement = b[12] % 4;
    f.maskChannel = b[13] % 6;
    f.leadBytes = b[14] % 4;
    f.trailBytes = b[15] % 4;
    f.rowAlignment = b[16] % 9;
    f.inverted = b[17] & 1;
    f.fillMode = b[17] >> 1 & 3;
    for (int i = 0; i < 8; ++i) f.extraKinds[i] = b[18] >> (i % 4) & 3;
    return f;
}

inline uint8_t indexIn(const uint32_t* values, size_t count, uint32_t value) {
    for (size_t i = 0; i < count; ++i)
        if (values[i] == value) return uint8_t(i);
    return 0;
}

// The input bytes that pixelFormatFromInput reads back as `f` (for the seeds): the size
// taken whole, the extra kinds from the first one.
inline std::vector<uint8_t> pixelFormatInput(const PixelFormat& f) {
    static const uint32_t models[] = {0, kGreyModel, kRgbModel, kHsbModel, kLabModel, kXyzModel, kCmykModel,
                                      kSixColourModel};
    static const uint32_t depths[] = {1, 8, 16, 3};
    std::vector<uint8_t> b(kPixelFormatInputBytes, 0);
    memcpy(b.data(), &f.width, 4);
    memcpy(b.data() + 4, &f.height, 4);
    b[8] = 0xC0;
    b[9] = indexIn(models, 8, f.model);
    b[10] = indexIn(depths, 4, f.depth);
    b[11] = f.extraChannels;
    b[12] = f.extraPlacement;
    b[13] = f.maskChannel;
    b[14] = f.leadBytes;
    b[15] = f.trailBytes;
    b[16] = f.rowAlignment;
    b[17] = uint8_t((f.inverted & 1) | (f.fillMode & 3) << 1);
    b[18] = uint8_t(f.extraKinds[0] & 3);
    return b;
}
