// Small uncompressed TIFF files written byte by byte for tests, independent of the reader:
// one image, little-endian, its strips stored one after the other (the samples as given,
// so that a test may claim more than it stores).
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

struct TiffFixture {
    uint32_t width = 1, height = 1, rowsPerStrip = 0;  // 0: one strip
    uint16_t bitsPerSample = 16, samplesPerPixel = 1, photometric = 1, extraSamples = 0;
    std::vector<std::pair<uint16_t, uint16_t>> shortTags;  // more tags of one SHORT each
    std::vector<std::pair<uint16_t, uint32_t>> wholeRationalTags;  // RATIONAL tags of value / 1
    std::vector<uint8_t> samples;                           // the rows, packed

    std::vector<uint8_t> bytes() const {
        const uint32_t rps = rowsPerStrip ? rowsPerStrip : height;
        const uint32_t rowBytes = (width * samplesPerPixel * bitsPerSample + 7) / 8;
        const uint32_t strips = (height + rps - 1) / rps;
        struct Entry { uint16_t tag, type; uint32_t count, value; };
        std::vector<Entry> e = {
            {256, 4, 1, width}, {257, 4, 1, height}, {258, 3, 1, bitsPerSample}, {259, 3, 1, 1},
            {262, 3, 1, photometric}, {273, 4, strips, 0}, {277, 3, 1, samplesPerPixel}, {278, 4, 1, rps},
            {279, 4, strips, 0},
        };
        if (extraSamples) e.push_back({338, 3, 1, 2});  // unassociated alpha
        for (auto [tag, value] : shortTags) e.push_back({tag, 3, 1, value});
        for (auto [tag, value] : wholeRationalTags) e.push_back({tag, 5, 1, value});
        std::sort(e.begin(), e.end(), [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
        const uint32_t ifdSize = 2 + 12 * uint32_t(e.size()) + 4;
        const uint32_t arrays = 8 + ifdSize, rationals = arrays + (strips > 1 ? 8 * strips : 0);
        const uint32_t data = rationals + 8 * uint32_t(wholeRationalTags.size());
        std::vector<uint32_t> rationalValues;
        std::vector<uint8_t> out;
        auto u16 = [&](uint16_t v) { out.insert(out.end(), {uint8_t(v), uint8_t(v >> 8)}); };
        auto u32 = [&](uint32_t v) { u16(uint16_t(v)); u16(uint16_t(v >> 16)); };
        out.insert(out.end(), {'I', 'I', 42, 0});
        u32(8);
        u16(uint16_t(e.size()));
        for (const Entry& x : e) {
            u16(x.tag);
            u16(x.type);
            u32(x.count);
            uint32_t value = x.value;
            if (x.tag == 273) value = strips > 1 ? arrays : data;
            if (x.tag == 279) value = strips > 1 ? arrays + 4 * strips : rowBytes * height;
            if (x.type == 5) {
                u32(rationals + 8 * uint32_t(rationalValues.size()));
                rationalValues.push_back(value);
            } else if (x.type == 3 && x.count == 1) {
                u16(uint16_t(value));
                u16(0);
            } else {
                u32(value);
            }
        }
        u32(0);
        if (strips > 1) {
            for (uint32_t s = 0; s < strips; ++s) u32(data + s * rps * rowBytes);
            for (uint32_t s = 0; s < strips; ++s) u32(std::min(rps, height - s * rps) * rowBytes);
        }
        for (uint32_t value : rationalValues) {
            u32(value);
            u32(1);
        }
        out.insert(out.end(), samples.begin(), samples.end());
        return out;
    }
    // Appends a 16-bit sample in the file's byte order.
    void add16(uint16_t v) { samples.insert(samples.end(), {uint8_t(v), uint8_t(v >> 8)}); }
};
