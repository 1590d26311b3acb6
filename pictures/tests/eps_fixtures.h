// Test files of EPS pictures: a DOS binary EPS with Photoshop's image resources (a saved
// clipping path) and a TIFF preview, as the contour tests of the pictures and the palette
// read them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "pictures/tests/raster_fixtures.h"

// One saved path "Clip" (a square from a quarter to three quarters of the picture each
// way, straight sides) and the clipping name naming it, big-endian as Photoshop writes.
inline std::vector<uint8_t> clippingPathBlock() {
    std::vector<uint8_t> b;
    auto be16 = [&b](uint32_t v) { b.insert(b.end(), {uint8_t(v >> 8), uint8_t(v)}); };
    auto be32 = [&be16](uint32_t v) { be16(v >> 16), be16(v & 0xFFFF); };
    const std::string name = "Clip";
    b.insert(b.end(), {'8', 'B', 'I', 'M', 0x07, 0xD0});
    b.push_back(uint8_t(name.size()));
    b.insert(b.end(), name.begin(), name.end());
    if (b.size() & 1) b.push_back(0);
    be32(5 * 26);
    // A closed-subpath length record of four knots, then the knots (v then h, each of
    // before, anchor and after at the anchor: straight sides).
    be16(0), be16(4);
    for (int i = 0; i < 11; ++i) be16(0);
    constexpr int32_t quarter = 1 << 22, three = 3 << 22;
    const int32_t corners[4][2] = {{quarter, quarter}, {quarter, three}, {three, three}, {three, quarter}};
    for (const auto& c : corners) {
        be16(1);
        for (int k = 0; k < 3; ++k) be32(uint32_t(c[0])), be32(uint32_t(c[1]));
    }
    appendClippingPathName(b, name);
    return b;
}

// A DOS binary EPS file: a 32-byte header, the PostScript section (a 40 by 30 point
// bounding box, the image resources as hex), then the TIFF preview. previewAt and
// previewLength replace the header's words when not 0.
inline std::vector<uint8_t> dosEps(const std::vector<uint8_t>& resources, const std::vector<uint8_t>& preview,
                            uint32_t previewAt = 0, uint32_t previewLength = 0) {
    std::string ps = "%!PS-Adobe-3.0 EPSF-3.0\r%%BoundingBox: 0 0 40 30\r";
    if (!resources.empty()) {
        ps += "%BeginPhotoshop: " + std::to_string(resources.size()) + "\r";
        static const char digits[] = "0123456789ABCDEF";
        for (size_t i = 0; i < resources.size(); i += 32) {
            ps += "% ";
            for (size_t k = i; k < std::min(resources.size(), i + 32); ++k) {
                ps += digits[resources[k] >> 4];
                ps += digits[resources[k] & 15];
            }
            ps += "\r";
        }
        ps += "%EndPhotoshop\r";
    }
    ps += "%%EndComments\rnewpath 0 0 moveto 40 0 lineto 40 30 lineto closepath fill\r%%EOF\r";
    std::vector<uint8_t> file;
    file.reserve(32 + ps.size() + preview.size());
    file.resize(32, 0);
    auto word = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) file[at + size_t(i)] = uint8_t(v >> (8 * i));
    };
    file[0] = 0xC5, file[1] = 0xD0, file[2] = 0xD3, file[3] = 0xC6;
    word(4, 32);
    word(8, uint32_t(ps.size()));
    word(20, previewAt ? previewAt : preview.empty() ? 0 : uint32_t(32 + ps.size()));
    word(24, previewLength ? previewLength : uint32_t(preview.size()));
    file[28] = file[29] = 0xFF;  // no checksum
    for (char c : ps) file.push_back(uint8_t(c));
    for (uint8_t b : preview) file.push_back(b);
    return file;
}

// A 40 by 30 pixel grey preview at 72 dpi, black inside the square from (10, 5) to (30, 25).
inline std::vector<uint8_t> squarePreview() {
    StripTiff t;
    t.width = 40;
    t.height = 30;
    std::vector<uint8_t> pixels;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) pixels.push_back(x >= 10 && x < 30 && y >= 5 && y < 25 ? 0 : 255);
    t.strips = {pixels};
    return t.bytes();
}
