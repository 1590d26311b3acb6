// Picture data made from images: the record's fields, the pixel rules of each kind, the
// row sizes and resolutions, refusals, and records read back as the image they came from.
#include "pictures/boxes/picture_export.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

#include "pictures/boxes/picture_data.h"
#include "pictures/boxes/picture_images.h"
#include "toolbox/api_error.h"
#include "toolbox/render_canvas.h"

namespace {

struct OwnedImage {
    ExportImage image;
    std::vector<uint8_t> bytes;
};

// An image of the kind whose pixel (x, y) is given by the function (four bytes; kind 2 uses
// the first three), rows padded as the output pads them.
template <class Pixel>
OwnedImage imageOf(int16_t kind, int32_t width, int32_t height, Pixel pixel) {
    OwnedImage o;
    const int32_t bytesPerPixel = kind == kExportImageRgb ? 3 : 4;
    o.image.kind = kind;
    o.image.width = width;
    o.image.height = height;
    o.image.rowBytes = (width * bytesPerPixel + 3) / 4 * 4;
    o.bytes.assign(size_t(o.image.rowBytes) * size_t(height), 0);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            const std::array<uint8_t, 4> p = pixel(x, y);
            for (int32_t c = 0; c < bytesPerPixel; ++c) o.bytes[size_t(y * o.image.rowBytes + x * bytesPerPixel + c)] = p[size_t(c)];
        }
    o.image.pixels = o.bytes.data();
    return o;
}

std::vector<uint8_t> blockOf(Handle h) { return std::vector<uint8_t>(*h, *h + HandleSize(h)); }

TEST(PictureExport, ResolutionsBecomePixelsPerMetre) {
    struct Case {
        double dpi;
        int32_t want;
    };
    for (const Case& c : {Case{72, 2835}, Case{300, 11811}, Case{72.9, 2835}, Case{1, 40}, Case{0, 0}, Case{-5, 0}}) {
        SCOPED_TRACE(c.dpi);
        EXPECT_EQ(pixelsPerMetre(c.dpi), c.want);
    }
}

TEST(PictureExport, TheRecordHoldsItsHeadersAndPaddedRows) {
    struct Case {
        int16_t kind;
        int32_t rowBytes;
        int16_t bits;
    };
    for (const Case& c : {Case{kExportImageRgb, 16, 24}, Case{kExportImagePresence, 20, 32}}) {
        SCOPED_TRACE(c.kind);
        OwnedImage o = imageOf(c.kind, 5, 3, [](int32_t x, int32_t y) {
            return std::array<uint8_t, 4>{uint8_t(10 + x), uint8_t(20 + y), 30, 255};
        });
        o.image.resolutionAcross = 72;
        o.image.resolutionDown = 300;
        Handle h = exportRgbPicture(o.image);
        ASSERT_NE(h, nullptr);
        const std::vector<uint8_t> b = blockOf(h);
        const int32_t size = (3 + 1) * c.rowBytes + 104;
        ASSERT_EQ(int32_t(b.size()), size);
        EXPECT_EQ(int32_t(recordGet32(&b[0])), size);
        EXPECT_EQ(recordGet16(&b[8]), 5);
        EXPECT_EQ(recordGet16(&b[10]), 3);
        EXPECT_EQ(recordGet16(&b[12]), 0);
        EXPECT_EQ(recordGet16(&b[14]), 1);
        EXPECT_EQ(recordGet16(&b[46]), 0x4D42);
        EXPECT_EQ(int32_t(recordGet32(&b[48])), size - 60);
        EXPECT_EQ(recordGet32(&b[56]), 54u);
        EXPECT_EQ(recordGet32(&b[60]), 40u);
        EXPECT_EQ(recordGet32(&b[64]), 5u);
        EXPECT_EQ(recordGet32(&b[68]), 3u);
        EXPECT_EQ(recordGet16(&b[74]), c.bits);
        EXPECT_EQ(recordGet32(&b[84]), 2835u);
        EXPECT_EQ(recordGet32(&b[88]), 11811u);
        // The image's last row first: row 2 (green byte 22) at 100.
        EXPECT_EQ(b[100], 10);
        EXPECT_EQ(b[101], 22);
        EXPECT_EQ(b[size_t(100 + 2 * c.rowBytes + 1)], 20) << "the first row last";
        HandleDispose(h);
    }
}

TEST(PictureExport, PixelsAreUnmultipliedAndAbsentOnesTurnWhite) {
    struct Case {
        int16_t kind;
        std::array<uint8_t, 4> in, out;
        const char* why;
    };
    const Case cases[] = {
        {kExportImagePremultiplied, {64, 32, 0, 128}, {127, 63, 0, 255}, "un-multiplied, truncated"},
        {kExportImagePremultiplied, {255, 255, 255, 255}, {255, 255, 255, 255}, "full scale stays"},
        {kExportImagePremultiplied, {0, 0, 0, 0}, {255, 255, 255, 255}, "transparent black: white"},
        {kExportImagePresence, {0, 0, 0, 0}, {255, 255, 255, 255}, "absent: white"},
        {kExportImagePresenceOther, {0, 0, 0, 0}, {255, 255, 255, 255}, "absent: white"},
        {kExportImagePresence, {0, 0, 0, 255}, {0, 0, 0, 255}, "present black stays"},
        {kExportImagePresence, {9, 8, 7, 0}, {9, 8, 7, 0}, "copied as it is"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        OwnedImage o = imageOf(c.kind, 1, 1, [&](int32_t, int32_t) { return c.in; });
        Handle h = exportRgbPicture(o.image);
        ASSERT_NE(h, nullptr);
        const std::vector<uint8_t> b = blockOf(h);
        EXPECT_EQ((std::array<uint8_t, 4>{b[100], b[101], b[102], b[103]}), c.out);
        HandleDispose(h);
    }
}

TEST(PictureExport, ImagesARecordCannotHoldAreRefused) {
    OwnedImage o = imageOf(kExportImagePresence, 2, 2, [](int32_t, int32_t) { return std::array<uint8_t, 4>{}; });
    ExportImage bad = o.image;
    bad.kind = kExportImageIndexed;
    EXPECT_EQ(exportRgbPicture(bad), nullptr) << "an indexed image";
    bad = o.image;
    bad.rowBytes = 7;
    EXPECT_EQ(exportRgbPicture(bad), nullptr) << "rows shorter than the output's";
    bad = o.image;
    bad.width = kPictureMaxSide + 1;
    EXPECT_EQ(exportRgbPicture(bad), nullptr) << "wider than a record";
    bad = o.image;
    bad.height = 0;
    EXPECT_EQ(exportRgbPicture(bad), nullptr) << "empty";
    bad = o.image;
    bad.pixels = nullptr;
    EXPECT_EQ(exportRgbPicture(bad), nullptr);
}

TEST(PictureExport, ARecordReadsBackAsTheSameImage) {
    for (int16_t kind : {kExportImageRgb, kExportImagePresence}) {
        SCOPED_TRACE(kind);
        const auto colour = [](int32_t x, int32_t y) {
            return std::array<uint8_t, 4>{uint8_t(x * 40), uint8_t(y * 50), uint8_t(200 - x * 10), 255};
        };
        OwnedImage o = imageOf(kind, 7, 4, colour);
        Handle h = exportRgbPicture(o.image);
        ASSERT_NE(h, nullptr);
        std::unique_ptr<Raster> back = drawPictureScaled(h);
        ASSERT_NE(back, nullptr);
        ASSERT_EQ(back->width(), 7);
        ASSERT_EQ(back->height(), 4);
        for (int32_t y = 0; y < 4; ++y)
            for (int32_t x = 0; x < 7; ++x) {
                const auto p = colour(x, y);  // blue, green, red in memory order
                EXPECT_EQ(back->rgb(x, y), uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]) << x << "," << y;
            }
        HandleDispose(h);
    }
}

TEST(PictureExport, AnIndexedImageBecomesAnEightBitRecordWithItsTable) {
    const uint32_t table[4] = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};
    const int32_t width = 5, height = 3, rowBytes = 8;
    std::vector<uint8_t> pixels(size_t(rowBytes * height), 0);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) pixels[size_t(y * rowBytes + x)] = uint8_t((x + y) % 4);
    ExportImage image;
    image.kind = kExportImageIndexed;
    image.width = width;
    image.height = height;
    image.pixels = pixels.data();
    image.rowBytes = rowBytes;
    image.colourTable = table;
    image.colourCount = 4;
    image.resolutionAcross = 300;
    image.resolutionDown = 72;
    Handle h = exportIndexedPicture(image);
    ASSERT_NE(h, nullptr);
    // The record's header: 8 bits, both resolutions, the table's count and its entries
    // (blue, green, red, 0) after the info header, then rows of 8 bytes.
    const std::vector<uint8_t> b = blockOf(h);
    ASSERT_GE(b.size(), size_t(100 + 4 * 4 + rowBytes * height));
    EXPECT_EQ(recordGet16(&b[46]), 0x4D42);
    EXPECT_EQ(recordGet16(&b[74]), 8);
    EXPECT_EQ(recordGet32(&b[84]), 11811u);
    EXPECT_EQ(recordGet32(&b[88]), 2835u);
    EXPECT_EQ(recordGet32(&b[92]), 4u);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ((std::array<uint8_t, 4>{b[100 + 4 * i], b[101 + 4 * i], b[102 + 4 * i], b[103 + 4 * i]}),
                  (std::array<uint8_t, 4>{uint8_t(table[i]), uint8_t(table[i] >> 8), uint8_t(table[i] >> 16), 0}))
            << i;
    // The last row first: row 2 begins with index 2.
    EXPECT_EQ(b[116], 2);
    EXPECT_EQ(b[size_t(116 + 2 * rowBytes)], 0);
    EXPECT_EQ(exportRgbPicture(image), nullptr) << "the direct-colour exporter takes no indexed image";
    std::unique_ptr<Raster> back = drawPictureScaled(h);
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->width(), width);
    ASSERT_EQ(back->height(), height);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) EXPECT_EQ(back->rgb(x, y), table[(x + y) % 4]) << x << "," << y;
    HandleDispose(h);

    // An index past the table, no table, or a table of no or too many entries: nothing.
    pixels[0] = 4;
    EXPECT_EQ(exportIndexedPicture(image), nullptr);
    pixels[0] = 0;
    for (int32_t count : {0, 257}) {
        image.colourCount = count;
        EXPECT_EQ(exportIndexedPicture(image), nullptr) << count;
    }
    image.colourCount = 4;
    image.colourTable = nullptr;
    EXPECT_EQ(exportIndexedPicture(image), nullptr);
}

}  // namespace

namespace {

// An image surface whose pixel (x, y) is the colour of the function: black, white and
// colours between.
std::unique_ptr<ImageSurface> surfaceOf(int32_t width, int32_t height, uint32_t (*colour)(int32_t, int32_t)) {
    std::unique_ptr<ImageSurface> s = ImageSurface::create(width, height);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) s->raster().setRaw(x, y, s->raster().rawOfRgb(colour(x, y)));
    return s;
}

uint32_t patchwork(int32_t x, int32_t y) {
    if (x == 0) return 0x000000;  // black stays black: the surface's fourth byte is no alpha
    if (x == 1) return 0xFFFFFF;
    return uint32_t(x * 31) << 16 | uint32_t(y * 61) << 8 | uint32_t(200 - x * 9);
}

}  // namespace

// The module entry: an image surface of the graphics layer becomes a 24-bit record that
// reads back as the same image, also at an odd width whose rows are padded.
TEST(PictureExport, AnImageSurfaceBecomesATwentyFourBitRecordThatReadsBackAsItself) {
    for (const int32_t width : {1, 7, 8}) {
        SCOPED_TRACE(width);
        std::unique_ptr<ImageSurface> surface = surfaceOf(width, 3, patchwork);
        Handle h = nullptr;
        ASSERT_EQ(apiPictureHandleFromImage(surface.get(), &h), 0);
        ASSERT_NE(h, nullptr);
        const std::vector<uint8_t> b = blockOf(h);
        EXPECT_EQ(recordGet16(&b[74]), 24);
        EXPECT_EQ(recordGet32(&b[84]), 2835u) << "72 dots per inch";
        EXPECT_EQ(int32_t(b.size()), (3 + 1) * ((width * 3 + 3) / 4 * 4) + 104);
        std::unique_ptr<Raster> back = drawPictureScaled(h);
        ASSERT_NE(back, nullptr);
        ASSERT_EQ(back->width(), width);
        ASSERT_EQ(back->height(), 3);
        for (int32_t y = 0; y < 3; ++y)
            for (int32_t x = 0; x < width; ++x) EXPECT_EQ(back->rgb(x, y), patchwork(x, y)) << x << "," << y;
        HandleDispose(h);
    }
    Handle h = nullptr;
    EXPECT_EQ(apiPictureHandleFromImage(nullptr, &h), kApiNoObject);
    std::unique_ptr<ImageSurface> surface = surfaceOf(2, 2, patchwork);
    EXPECT_EQ(apiPictureHandleFromImage(surface.get(), nullptr), kApiOutOfRange);
}

// The exporter follows the image's kind: direct colour, indexed, or none for a kind
// outside 0 to 4.
TEST(PictureExport, TheImagesKindChoosesTheExporter) {
    const uint32_t table[2] = {0x000000, 0xFFFFFF};
    uint8_t pixels[4] = {0, 1, 1, 0};
    ExportImage image;
    image.width = 2;
    image.height = 1;
    image.pixels = pixels;
    image.rowBytes = 4;
    image.colourTable = table;
    image.colourCount = 2;
    struct Case {
        int16_t kind;
        int16_t bits;  // 0: no record
    };
    for (const Case& c : {Case{-1, 0}, Case{kExportImagePresence, 32}, Case{kExportImagePremultiplied, 32},
                          Case{kExportImageIndexed, 8}, Case{5, 0}}) {
        SCOPED_TRACE(c.kind);
        image.kind = c.kind;
        image.rowBytes = c.kind == kExportImageIndexed ? 4 : 8;
        std::vector<uint8_t> wide(16, 0x80);
        image.pixels = c.kind == kExportImageIndexed ? pixels : wide.data();
        Handle h = pictureHandleFromImage(image);
        if (c.bits == 0) {
            EXPECT_EQ(h, nullptr);
            continue;
        }
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(recordGet16(&blockOf(h)[74]), c.bits);
        HandleDispose(h);
    }
}
