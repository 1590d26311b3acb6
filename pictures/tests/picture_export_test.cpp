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

// The image's pixel pointer aims into the bytes vector beside it, so the two must travel together.
// Returning or moving the pair keeps the vector's heap block and with it the pointer; a copy would
// still point into the source's block.
struct OwnedImage {
    ExportImage image;
    std::vector<uint8_t> bytes;
};

// An image of the kind whose pixel (x, y) is given by the function (four bytes; kind 2 uses
// the first three), rows padded as the output pads them.
template <class Pixel>
OwnedImage imageOf(int16_t kind, int32_t width, int32_t height, Pixel pixel) {
    // Kind 2 takes three bytes a pixel and any other kind four, even the indexed kind and kinds
    // outside the range, so those images carry ample row bytes when a test expects a refusal.
    OwnedImage o;
    const int32_t bytesPerPixel = kind == kExportImageRgb ? 3 : 4;
    o.image.imageKind = kind;
    o.image.width = width;
    o.image.height = height;
    // Rounds the row up to a multiple of four bytes: 5 pixels of 3 bytes are 15, and (15 + 3) / 4
    // * 4 gives 16; 7 pixels are 21 and become 24; 8 pixels are 24 and stay so.
    o.image.rowBytes = (width * bytesPerPixel + 3) / 4 * 4;
    // Zeroes the whole block first, so the padding bytes behind the last pixel of a row have a
    // known value.
    o.bytes.assign(size_t(o.image.rowBytes) * size_t(height), 0);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            const std::array<uint8_t, 4> p = pixel(x, y);
            for (int32_t c = 0; c < bytesPerPixel; ++c) o.bytes[size_t(y * o.image.rowBytes + x * bytesPerPixel + c)] = p[size_t(c)];
        }
    // Taken after the vector has its final size; resizing it later could move the block and leave
    // this pointer dangling.
    o.image.pixels = o.bytes.data();
    return o;
}

// Copies the block out of the handle, so offsets can be checked on a plain vector that stays valid
// after the handle is disposed of. The handle is dereferenced unchecked, which is why the tests
// assert it is not null first.
std::vector<uint8_t> blockOf(Handle h) { return std::vector<uint8_t>(*h, *h + HandleSize(h)); }

// The wanted values fit whole dots per inch times 39.37, rounded up: 72 gives 2834.64 and so 2835,
// 300 gives exactly 11811, 1 gives 39.37 and so 40. The fraction of the input goes first, since
// 72.9 unshortened would give 2871. Zero and negative resolutions become 0.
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

// Checks the fixed offsets one by one. The Windows bitmap file header starts at 46, its 40-byte
// info header at 60 and the pixels at 100. Both kinds run through the same checks, since just the
// row size and the bit count differ.
TEST(PictureExport, TheRecordHoldsItsHeadersAndPaddedRows) {
    struct Case {
        int16_t kind;
        int32_t rowBytes;
        int16_t bits;
    };
    for (const Case& c : {Case{kExportImageRgb, 16, 24}, Case{kExportImagePresence, 20, 32}}) {
        SCOPED_TRACE(c.kind);
        // Blue encodes the column and green the row, so a single byte tells which pixel landed at
        // an offset.
        OwnedImage o = imageOf(c.kind, 5, 3, [](int32_t x, int32_t y) {
            return std::array<uint8_t, 4>{uint8_t(10 + x), uint8_t(20 + y), 30, 255};
        });
        // The two resolutions differ, so swapping across and down would show at offsets 84 and 88.
        o.image.resolutionAcross = 72;
        o.image.resolutionDown = 300;
        Handle h = exportRgbPicture(o.image);
        ASSERT_NE(h, nullptr);
        const std::vector<uint8_t> b = blockOf(h);
        // The unmasked record is one row longer than its image, plus 104 bytes: with 16-byte rows
        // 4 * 16 + 104 = 168, with 20-byte rows 184. A masked record has no such surplus; see
        // maskedLayout.
        const int32_t size = (3 + 1) * c.rowBytes + 104;
        ASSERT_EQ(int32_t(b.size()), size);
        EXPECT_EQ(int32_t(recordGet32(&b[0])), size);
        EXPECT_EQ(recordGet16(&b[8]), 5);
        EXPECT_EQ(recordGet16(&b[10]), 3);
        EXPECT_EQ(recordGet16(&b[12]), 0);
        EXPECT_EQ(recordGet16(&b[14]), 1);
        EXPECT_EQ(recordGet16(&b[46]), 0x4D42);
        EXPECT_EQ(int32_t(recordGet32(&b[48])), size - 60);
        // Counted from the bitmap file header at 46, not from the start of the record: 46 + 54 =
        // 100, where the rows begin.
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
        // With 16-byte rows this is offset 100 + 32 + 1 = 133, the green byte of the image's row
        // 0, stored behind rows 2 and 1.
        EXPECT_EQ(b[size_t(100 + 2 * c.rowBytes + 1)], 20) << "the first row last";
        HandleDispose(h);
    }
}

// The premultiplied kind divides by alpha and drops the fraction: 64 * 255 / 128 = 127.5 becomes
// 127, and 32 * 255 / 128 = 63.75 becomes 63; the stored fourth byte becomes 255. The presence
// kinds treat a pixel as absent when its four bytes are all zero, so black with alpha 255 stays
// black, and a colour with alpha 0 is copied unchanged.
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
        // A one-pixel image puts its four bytes straight at offset 100, with no padding and no row
        // order to consider.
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
    // Starting again from the good image before each change keeps an earlier change out of the
    // next case. The copy shares the pixel block with o, which must therefore outlive it.
    ExportImage bad = o.image;
    bad.imageKind = kExportImageIndexed;
    EXPECT_EQ(exportRgbPicture(bad), nullptr) << "an indexed image";
    bad = o.image;
    // Two pixels of four bytes need 8 bytes a row, so 7 is one short.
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
        // The three channels follow different formulas and stay within a byte (at most 240, 150
        // and 200), so a swapped channel, a flipped row order or a skewed row changes some pixel.
        // Alpha 255 keeps the presence kind from taking a pixel for absent.
        const auto colour = [](int32_t x, int32_t y) {
            return std::array<uint8_t, 4>{uint8_t(x * 40), uint8_t(y * 50), uint8_t(200 - x * 10), 255};
        };
        // At 3 bytes a pixel, 7 columns are 21 bytes padded to 24, so the reader has to step over
        // padding; at 4 bytes there is none.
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
    // The entries are 0xRRGGBB numbers, while the record stores them as blue, green, red, 0; the
    // checks below shift each entry apart for that reason.
    const uint32_t table[4] = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};
    const int32_t width = 5, height = 3, rowBytes = 8;
    std::vector<uint8_t> pixels(size_t(rowBytes * height), 0);
    // The index pattern moves by one per row and per column, so a row stored in the wrong place
    // shows. The three bytes behind the five pixels of a row stay 0 as padding.
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) pixels[size_t(y * rowBytes + x)] = uint8_t((x + y) % 4);
    ExportImage image;
    image.imageKind = kExportImageIndexed;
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
    // A lower bound of 100 + 16 + 24 = 140 bytes: it makes the indexing below valid without fixing
    // the exact size.
    ASSERT_GE(b.size(), size_t(100 + 4 * 4 + rowBytes * height));
    EXPECT_EQ(recordGet16(&b[46]), 0x4D42);
    EXPECT_EQ(recordGet16(&b[74]), 8);
    EXPECT_EQ(recordGet32(&b[84]), 11811u);
    EXPECT_EQ(recordGet32(&b[88]), 2835u);
    // The count is the image's own 4 entries, not the 256 that 8 bits allow, so the rows begin
    // right after them at 100 + 4 * 4 = 116.
    EXPECT_EQ(recordGet32(&b[92]), 4u);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ((std::array<uint8_t, 4>{b[100 + 4 * i], b[101 + 4 * i], b[102 + 4 * i], b[103 + 4 * i]}),
                  (std::array<uint8_t, 4>{uint8_t(table[i]), uint8_t(table[i] >> 8), uint8_t(table[i] >> 16), 0}))
            << i;
    // The last row first: row 2 begins with index 2.
    EXPECT_EQ(b[116], 2);
    // Row 0 lies two rows of 8 bytes further, at 132, and begins with index 0.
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
    // Restores a valid index, so the refusals that follow come from the table and not from this
    // pixel.
    pixels[0] = 0;
    // Both sides of the valid range: no entry at all, and one more than a byte can index.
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

// Columns 0 and 1 are black and white, the extremes; from column 2 on the channels vary
// separately. At the widest use, x = 7 and y = 2, red is 217, green 122 and blue 137, so no
// channel spills into its neighbour.
uint32_t patchwork(int32_t x, int32_t y) {
    if (x == 0) return 0x000000;  // black stays black: the surface's fourth byte is no alpha
    if (x == 1) return 0xFFFFFF;
    return uint32_t(x * 31) << 16 | uint32_t(y * 61) << 8 | uint32_t(200 - x * 9);
}

}  // namespace

// The module entry: an image surface of the graphics layer becomes a 24-bit record that
// reads back as the same image, also at an odd width whose rows are padded.
TEST(PictureExport, AnImageSurfaceBecomesATwentyFourBitRecordThatReadsBackAsItself) {
    // The widths cover the padding cases: 1 pixel is 3 bytes padded to 4, 7 are 21 padded to 24,
    // and 8 are 24 with no padding.
    for (const int32_t width : {1, 7, 8}) {
        SCOPED_TRACE(width);
        std::unique_ptr<ImageSurface> surface = surfaceOf(width, 3, patchwork);
        Handle h = nullptr;
        ASSERT_EQ(apiPictureHandleFromImage(surface.get(), &h), 0);
        ASSERT_NE(h, nullptr);
        const std::vector<uint8_t> b = blockOf(h);
        EXPECT_EQ(recordGet16(&b[74]), 24);
        EXPECT_EQ(recordGet32(&b[84]), 2835u) << "72 dots per inch";
        // The same size rule as for an image exported directly, height plus one rows and 104
        // bytes: at width 7 it is 4 * 24 + 104 = 200.
        EXPECT_EQ(int32_t(b.size()), (3 + 1) * ((width * 3 + 3) / 4 * 4) + 104);
        std::unique_ptr<Raster> back = drawPictureScaled(h);
        ASSERT_NE(back, nullptr);
        ASSERT_EQ(back->width(), width);
        ASSERT_EQ(back->height(), 3);
        for (int32_t y = 0; y < 3; ++y)
            for (int32_t x = 0; x < width; ++x) EXPECT_EQ(back->rgb(x, y), patchwork(x, y)) << x << "," << y;
        HandleDispose(h);
    }
    // The two missing arguments give different errors: no surface answers kApiNoObject, no place
    // for the result kApiOutOfRange.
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
    // The refused kinds -1 and 5 lie just outside the accepted range on either side, and the kinds
    // between them lead to both exporters.
    for (const Case& c : {Case{-1, 0}, Case{kExportImagePresence, 32}, Case{kExportImagePremultiplied, 32},
                          Case{kExportImageIndexed, 8}, Case{5, 0}}) {
        SCOPED_TRACE(c.kind);
        image.imageKind = c.kind;
        // Two pixels take 2 bytes when indexed, padded to 4, and 8 bytes at four bytes a pixel;
        // the row size has to follow the kind or the direct exporters would refuse the image.
        image.rowBytes = c.kind == kExportImageIndexed ? 4 : 8;
        // Colour and alpha are both 0x80, a valid premultiplied pixel, as no channel exceeds its
        // alpha. The vector lives for one pass of the loop, and the image is pointed at a current
        // buffer again in the next.
        std::vector<uint8_t> wide(16, 0x80);
        image.pixels = c.kind == kExportImageIndexed ? pixels : wide.data();
        Handle h = pictureHandleFromImage(image);
        if (c.bits == 0) {
            EXPECT_EQ(h, nullptr);
            continue;
        }
        ASSERT_NE(h, nullptr);
        // The temporary vector lives until the end of the full expression, so the pointer into it
        // is good for this one read; keeping the pointer for later would not be.
        EXPECT_EQ(recordGet16(&blockOf(h)[74]), c.bits);
        HandleDispose(h);
    }
}

namespace {

// Where a masked record's rows lie: pixels at 100 (after a palette of 1,024 bytes at 8
// bits), the mask rows behind them.
struct MaskedLayout {
    // The sizes are in bytes and the two positions are offsets from the start of the record. The
    // mask has its own row size, as its rows hold one bit a pixel and are padded separately.
    int32_t rowBytes, maskRowBytes, pixelsAt, maskAt, size;
};
// For 9 by 3 pixels of 3 bytes, rows are 27 bytes padded to 28, and mask rows are 2 bytes padded
// to 4. Pixels start at 100, the mask at 100 + 84 = 184, and the size is 196. No extra row is
// counted, unlike in an unmasked record.
MaskedLayout maskedLayout(int32_t width, int32_t height, int32_t bytesPerPixel) {
    MaskedLayout m{};
    m.rowBytes = (width * bytesPerPixel + 3) / 4 * 4;
    m.maskRowBytes = ((width + 7) / 8 + 3) / 4 * 4;
    // At one byte a pixel the palette takes its full 256 entries of 4 bytes, which moves the
    // pixels to 1124.
    m.pixelsAt = 100 + (bytesPerPixel == 1 ? 1024 : 0);
    m.maskAt = m.pixelsAt + height * m.rowBytes;
    m.size = m.maskAt + height * m.maskRowBytes;
    return m;
}

// Bits run from the top of a byte down: x = 0 is 0x80, x = 7 is 0x01, and x = 8 is 0x80 of the
// next byte. The height must be the one the layout was computed with, or the row reversal lands on
// the wrong row.
bool maskBit(const std::vector<uint8_t>& b, const MaskedLayout& m, int32_t height, int32_t x, int32_t y) {
    // The image's last row is stored first.
    return b[size_t(m.maskAt + (height - 1 - y) * m.maskRowBytes + x / 8)] & (0x80 >> (x % 8));
}

}  // namespace

// The masked record: 24-bit rows, then mask rows with a bit for each present pixel; absent
// pixels white with the bit clear; premultiplied colour un-multiplied.
TEST(PictureExport, AMaskedRecordKeepsABitForEachPresentPixel) {
    for (const int16_t kind : {kExportImagePresence, kExportImagePremultiplied}) {
        // Widths around the byte boundary of the mask: 7 leaves a bit over, 8 fills the byte
        // exactly, and 9 starts a second one.
        for (const int32_t width : {1, 7, 8, 9}) {
            SCOPED_TRACE(testing::Message() << "kind " << kind << " width " << width);
            const int32_t height = 3;
            // Odd columns absent (black, or a colour the premultiplied kind does not show),
            // the rest present with a colour at half alpha.
            const auto pixel = [&](int32_t x, int32_t y) {
                // In the premultiplied kind alpha 0 alone makes a pixel absent, so its green of 9
                // must still turn white. For the presence kind the four bytes are zero here, the
                // case in which the colour is whitened.
                if (x % 2) return std::array<uint8_t, 4>{0, uint8_t(kind == kExportImagePremultiplied ? 9 : 0), 0, 0};
                return std::array<uint8_t, 4>{64, 32, uint8_t(y), 128};
            };
            OwnedImage o = imageOf(kind, width, height, pixel);
            // Sets the horizontal resolution alone; the check at offset 88 then shows that the
            // masked record copies it to the vertical field and does not read the image's own.
            o.image.resolutionAcross = 300;
            Handle h = exportRgbPictureMaybeMasked(o.image, true);
            ASSERT_NE(h, nullptr);
            const std::vector<uint8_t> b = blockOf(h);
            const MaskedLayout m = maskedLayout(width, height, 3);
            ASSERT_EQ(int32_t(b.size()), m.size);
            EXPECT_EQ(int32_t(recordGet32(&b[0])), m.size);
            EXPECT_EQ(recordGet16(&b[8]), width);
            EXPECT_EQ(recordGet16(&b[10]), height);
            EXPECT_EQ(recordGet16(&b[12]), 1) << "kind 1: with a mask";
            EXPECT_EQ(recordGet16(&b[46]), 0x4D42);
            EXPECT_EQ(int32_t(recordGet32(&b[56])), 54);
            EXPECT_EQ(recordGet16(&b[74]), 24);
            EXPECT_EQ(recordGet32(&b[84]), 11811u);
            EXPECT_EQ(recordGet32(&b[88]), 11811u) << "the horizontal resolution serves both";
            for (int32_t y = 0; y < height; ++y)
                for (int32_t x = 0; x < width; ++x) {
                    SCOPED_TRACE(testing::Message() << x << "," << y);
                    // The same row reversal as in maskBit, applied to the colour rows: image row y
                    // lies at stored row height - 1 - y.
                    const uint8_t* q = &b[size_t(m.pixelsAt + (height - 1 - y) * m.rowBytes + x * 3)];
                    const std::array<uint8_t, 3> got{q[0], q[1], q[2]};
                    if (x % 2) {
                        EXPECT_EQ(got, (std::array<uint8_t, 3>{255, 255, 255}));
                        EXPECT_FALSE(maskBit(b, m, height, x, y));
                    } else {
                        // The half-alpha colour is divided for the premultiplied kind: red y = 2
                        // gives 2 * 255 / 128 = 3.98, truncated to 3. The presence kind stores 64,
                        // 32 and y untouched.
                        const std::array<uint8_t, 3> want =
                            kind == kExportImagePremultiplied
                                ? std::array<uint8_t, 3>{127, 63, uint8_t(y * (255.0 / 128))}
                                : std::array<uint8_t, 3>{64, 32, uint8_t(y)};
                        EXPECT_EQ(got, want);
                        EXPECT_TRUE(maskBit(b, m, height, x, y));
                    }
                }
            // The padding of the mask rows stays clear.
            for (int32_t y = 0; y < height; ++y)
                for (int32_t i = (width + 7) / 8; i < m.maskRowBytes; ++i)
                    EXPECT_EQ(b[size_t(m.maskAt + y * m.maskRowBytes + i)], 0);
            HandleDispose(h);
        }
    }
    // A present pixel of the presence kind keeps a colour of any alpha; an absent one of
    // colour keeps its colour with its bit clear.
    OwnedImage o = imageOf(kExportImagePresence, 2, 1, [](int32_t x, int32_t) {
        return x ? std::array<uint8_t, 4>{5, 6, 7, 0} : std::array<uint8_t, 4>{5, 6, 7, 1};
    });
    Handle h = exportMaskedRgbPicture(o.image);
    ASSERT_NE(h, nullptr);
    const std::vector<uint8_t> b = blockOf(h);
    EXPECT_EQ((std::array<uint8_t, 6>{b[100], b[101], b[102], b[103], b[104], b[105]}),
              (std::array<uint8_t, 6>{5, 6, 7, 5, 6, 7}));
    // Two pixels are 6 bytes padded to 8, so the single mask row starts at 100 + 8 = 108. Pixel 0
    // owns the top bit, which is set; pixel 1 leaves 0x40 clear.
    EXPECT_EQ(b[108], 0x80);
    HandleDispose(h);
}

// Which record the direct-colour exporters make, and which they refuse.
TEST(PictureExport, MaskedExportsAreForKindsZeroAndThree) {
    struct Case {
        int16_t kind;
        bool mask;
        // Needs a value of its own for no record, because 0 is a valid record kind, the one
        // without a mask.
        int16_t recordKind;  // -1: none
        int16_t bits;
    };
    const Case cases[] = {
        {kExportImagePresence, true, 1, 24},   {kExportImagePremultiplied, true, 1, 24},
        {kExportImagePresenceOther, true, -1, 0}, {kExportImageRgb, true, 0, 24},
        {kExportImagePresence, false, 0, 32},  {kExportImageIndexed, true, -1, 0},
        {5, false, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " mask " << c.mask);
        OwnedImage o = imageOf(c.kind, 3, 2, [](int32_t, int32_t) { return std::array<uint8_t, 4>{1, 2, 3, 4}; });
        Handle h = exportRgbPictureMaybeMasked(o.image, c.mask);
        if (c.recordKind < 0) {
            EXPECT_EQ(h, nullptr);
            continue;
        }
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(recordGet16(&blockOf(h)[12]), c.recordKind);
        EXPECT_EQ(recordGet16(&blockOf(h)[74]), c.bits);
        HandleDispose(h);
    }
    OwnedImage o = imageOf(kExportImagePresenceOther, 3, 2, [](int32_t, int32_t) { return std::array<uint8_t, 4>{}; });
    EXPECT_EQ(exportMaskedRgbPicture(o.image), nullptr) << "a masked kind-1 export answers null";
    // An empty image, or one too wide, gives nothing masked either.
    o.image.imageKind = kExportImagePresence;
    o.image.width = 0;
    EXPECT_EQ(exportMaskedRgbPicture(o.image), nullptr);
    // The first two calls go wrong in the width alone, once below the range and once above it; the
    // third has a valid size but asks for 32 bits, which a masked record does not take.
    EXPECT_EQ(newMaskedPictureData(0, 1, 24, 0x480000, nullptr, nullptr), nullptr);
    EXPECT_EQ(newMaskedPictureData(kPictureMaxSide + 1, 1, 24, 0x480000, nullptr, nullptr), nullptr);
    EXPECT_EQ(newMaskedPictureData(1, 1, 32, 0x480000, nullptr, nullptr), nullptr);
}

// The step is 255 / (count - 1) in whole numbers, repeated in all four bytes of an entry. Three
// entries step by 127, so the ramp ends at 0xFE going up and at 0x01 going down, short of the full
// range. One entry has no step and is just the start value. At 256 entries the step is 1 and the
// ramp is exact.
TEST(PictureExport, GreyRampsStepUpOrDown) {
    struct Case {
        int32_t count;
        bool descending;
        std::vector<uint32_t> want;
    };
    const Case cases[] = {
        {1, false, {0}},
        {1, true, {0xFFFFFFFF}},
        {2, false, {0, 0xFFFFFFFF}},
        {3, false, {0, 0x7F7F7F7F, 0xFEFEFEFE}},
        {3, true, {0xFFFFFFFF, 0x80808080, 0x01010101}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << (c.descending ? " down" : " up"));
        // Filled with a value that no ramp contains, so an entry left unwritten would fail the
        // comparison.
        std::vector<uint32_t> got(size_t(c.count), 0x12345678);
        fillGreyRamp(got.data(), c.count, c.descending);
        EXPECT_EQ(got, c.want);
    }
    std::vector<uint32_t> ramp(256);
    fillGreyRamp(ramp.data(), 256, false);
    for (uint32_t k = 0; k < 256; ++k) EXPECT_EQ(ramp[k], k * 0x01010101u) << k;
    fillGreyRamp(ramp.data(), 256, true);
    for (uint32_t k = 0; k < 256; ++k) EXPECT_EQ(ramp[k], (255 - k) * 0x01010101u) << k;
}

// A default-made transform is the identity. Changing one field at a time shows that each of the
// six listed fields is enough to make it active by itself.
TEST(PictureExport, OnlyAChangedTransformIsActive) {
    PictureColourTransform t;
    EXPECT_FALSE(isColourTransformActive(t));
    // Builds a fresh default transform for each call, so one change cannot carry over into the
    // next check. The parameter is a plain function pointer, which the lambdas below convert to
    // because they capture nothing.
    const auto changed = [](void (*change)(PictureColourTransform&)) {
        PictureColourTransform c;
        change(c);
        return isColourTransformActive(c);
    };
    EXPECT_TRUE(changed([](PictureColourTransform& c) { c.kind = 2; }));
    EXPECT_TRUE(changed([](PictureColourTransform& c) { c.word = kTransformNoBackground; }));
    EXPECT_TRUE(changed([](PictureColourTransform& c) { c.scaleA = 0x8000; }));
    EXPECT_TRUE(changed([](PictureColourTransform& c) { c.scaleB = 0; }));
    EXPECT_TRUE(changed([](PictureColourTransform& c) { c.firstShade = 0xFFFF; }));
    EXPECT_TRUE(changed([](PictureColourTransform& c) { c.secondShade = 0x10001; }));
    EXPECT_FALSE(changed([](PictureColourTransform& c) { c.makeMask = true; })) << "the flags do not count";
}

namespace {

// An indexed image of 2 x 2 whose indices run 0 to 3 over a table of `count` entries.
struct IndexedImage {
    // Its pixel and table pointers aim into the two vectors below, so those must not be resized or
    // replaced once indexedOf has set the pointers.
    ExportImage image;
    std::vector<uint8_t> pixels = std::vector<uint8_t>(8, 0);
    std::vector<uint32_t> table;
};
std::unique_ptr<IndexedImage> indexedOf(std::vector<uint32_t> table) {
    auto o = std::make_unique<IndexedImage>();
    o->table = std::move(table);
    // Two rows of 4 bytes, of which the first two are indices and the rest padding: row 0 holds 0
    // and 1, row 1 holds 2 and 3. Pixel (1, 1) thus has index 3.
    o->pixels = {0, 1, 0, 0, 2, 3, 0, 0};
    o->image.imageKind = kExportImageIndexed;
    o->image.width = 2;
    o->image.height = 2;
    o->image.rowBytes = 4;
    o->image.pixels = o->pixels.data();
    o->image.colourTable = o->table.data();
    // The count follows the table, which needs at least four entries for the indices 0 to 3 to be
    // valid.
    o->image.colourCount = int32_t(o->table.size());
    return o;
}

// Turns the entries stored as blue, green, red from offset 100 back into 0xRRGGBB numbers and
// ignores the fourth byte. The count comes from the caller, who must not ask for more entries than
// the record has.
std::vector<uint32_t> paletteOf(Handle h, int32_t count) {
    std::vector<uint32_t> out;
    const std::vector<uint8_t> b = blockOf(h);
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* e = &b[size_t(100 + 4 * i)];
        out.push_back(uint32_t(e[2]) << 16 | uint32_t(e[1]) << 8 | e[0]);
    }
    return out;
}

}  // namespace

// Kind 4 with options: a grey ramp for an active transform and option 1 or 2, descending
// when the image's first colour is the transform's last colourisation entries.
TEST(PictureExport, AnIndexedImageWithOptionsTakesAGreyRamp) {
    // The transform refers to these arrays and does not hold the colours in itself, so they have
    // to live at least as long as it does.
    static const uint8_t red[3] = {255, 0, 0}, blue[3] = {0, 0, 255};
    PictureColourTransform active;
    active.firstColour = red;
    active.secondColour = blue;
    active.secondShade = 0x8000;
    const std::vector<uint32_t> own = {0x0000FF, 0x112233, 0x445566, 0x778899};
    // Four entries step by 255 / 3 = 85, or 0x55, so this ramp reaches full white exactly.
    const std::vector<uint32_t> up = {0x000000, 0x555555, 0xAAAAAA, 0xFFFFFF};
    const std::vector<uint32_t> down = {0xFFFFFF, 0xAAAAAA, 0x555555, 0x000000};
    PictureColourTransform identity;
    struct Case {
        uint32_t firstColour;
        int32_t option;
        const PictureColourTransform* transform;
        const std::vector<uint32_t>* want;
        const char* why;
    };
    // Red is the transform's entry 0 and blue its entry 255, so a first colour of blue turns the
    // ramp downwards, while red or a colour not in the palette leaves it rising. Option 3, option
    // 0, an inactive transform or none at all leave the image's own table in place.
    const Case cases[] = {
        {0x0000FF, 1, &active, &down, "the first colour is entry 255"},
        {0x0000FF, 2, &active, &down, "option 2 as 1"},
        {0xFF0000, 1, &active, &up, "entry 0"},
        {0x123456, 1, &active, &up, "no entry"},
        {0x0000FF, 3, &active, &own, "option 3 keeps the table"},
        {0x0000FF, 0, &active, &own, "no option"},
        {0x0000FF, 1, &identity, &own, "an identity transform"},
        {0x0000FF, 1, nullptr, &own, "no transform"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        std::vector<uint32_t> table = own;
        table[0] = c.firstColour;
        // The address of own serves as a marker for an unchanged table; the comparison is then
        // made with the table actually passed in, whose first entry the case has set.
        const std::vector<uint32_t>& want = c.want == &own ? table : *c.want;
        std::unique_ptr<IndexedImage> o = indexedOf(table);
        Handle h = pictureHandleFromImageWithOptions(o->image, c.option, c.transform);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(paletteOf(h, 4), want);
        std::unique_ptr<Raster> back = drawPictureScaled(h);
        ASSERT_NE(back, nullptr);
        // Pixel (1, 1) has index 3, so it shows the last palette entry: the pixel indices stay as
        // they were and just the palette is replaced.
        EXPECT_EQ(back->rgb(1, 1), want[3]) << "the record reads back with its palette";
        HandleDispose(h);
    }
    // A table of 256 entries, the first of them the transform's entry 254.
    uint8_t palette[256][4];
    transformColourisationPalette(active, palette);
    std::vector<uint32_t> table(256, 0x123456);
    // The palette rows hold red, green, blue in that order, packed here into the table's 0xRRGGBB
    // form. Entry 254 shows that the descending ramp is not tied to entry 255 alone.
    table[0] = uint32_t(palette[254][0]) << 16 | uint32_t(palette[254][1]) << 8 | palette[254][2];
    std::unique_ptr<IndexedImage> o = indexedOf(table);
    Handle h = exportIndexedPictureGreyRamp(o->image, 1, &active);
    ASSERT_NE(h, nullptr);
    const std::vector<uint32_t> grey = paletteOf(h, 256);
    for (uint32_t k = 0; k < 256; ++k) EXPECT_EQ(grey[k], (255 - k) * 0x010101u) << k;
    HandleDispose(h);
    o->image.imageKind = kExportImagePresence;
    EXPECT_EQ(exportIndexedPictureGreyRamp(o->image, 1, &active), nullptr) << "only kind 4";
}

// Direct colour with options 1 and 2: each pixel indexed by the transform's colourisation
// palette (256 entries), masked when the transform asks.
TEST(PictureExport, ADirectImageWithOptionsIsIndexedByThePalette) {
    static const uint8_t black[3] = {0, 0, 0}, white[3] = {255, 255, 255};
    PictureColourTransform t;
    t.firstColour = black;
    t.secondColour = white;
    t.kind = 2;
    uint8_t palette[256][4];
    transformColourisationPalette(t, palette);
    // Pixel x of a row is palette entry 37 x, blue first; the last pixel of each row
    // matches no entry and is absent.
    for (const int32_t width : {1, 7, 8}) {
        for (const bool makeMask : {false, true}) {
            SCOPED_TRACE(testing::Message() << "width " << width << (makeMask ? " masked" : ""));
            t.makeMask = makeMask;
            const int32_t height = 2;
            // Gives -1 for the absent last column, except at width 1, where the sole pixel stays
            // present. The largest entry used is 37 * 6 = 222 at width 8, inside the palette's
            // 256.
            const auto entryOf = [&](int32_t x) { return x == width - 1 && width > 1 ? -1 : 37 * x; };
            OwnedImage o = imageOf(kExportImagePresence, width, height, [&](int32_t x, int32_t) {
                const int32_t k = entryOf(x);
                if (k < 0) return std::array<uint8_t, 4>{1, 2, 3, 0};
                // The palette is stored red first and the image blue first, hence the reversed
                // subscripts.
                return std::array<uint8_t, 4>{palette[k][2], palette[k][1], palette[k][0], 255};
            });
            Handle h = pictureHandleFromImageWithOptions(o.image, 1, &t);
            ASSERT_NE(h, nullptr);
            const std::vector<uint8_t> b = blockOf(h);
            // The mask follows makeMask alone here: the transform's compareFourBytes is left at
            // its default, which with option 0 would bring a mask by itself, as
            // TheTransformDecidesTheMask shows.
            EXPECT_EQ(recordGet16(&b[12]), makeMask ? 1 : 0);
            EXPECT_EQ(recordGet16(&b[74]), 8);
            EXPECT_EQ(recordGet32(&b[92]), makeMask ? 256u : 0u) << "a palette of 256 (0: all of 8 bits)";
            EXPECT_EQ(paletteOf(h, 256)[255], uint32_t(palette[255][0]) << 16 | uint32_t(palette[255][1]) << 8 |
                                                   palette[255][2]);
            if (makeMask) {
                const MaskedLayout m = maskedLayout(width, height, 1);
                ASSERT_EQ(int32_t(b.size()), m.size);
                EXPECT_EQ(recordGet16(&b[14]), 64);
                for (int32_t y = 0; y < height; ++y)
                    for (int32_t x = 0; x < width; ++x) {
                        const int32_t k = entryOf(x);
                        // An absent pixel is stored as index 0, which is also a real palette
                        // entry, so just the mask bit tells the two apart.
                        EXPECT_EQ(b[size_t(m.pixelsAt + (height - 1 - y) * m.rowBytes + x)], k < 0 ? 0 : k) << x;
                        EXPECT_EQ(maskBit(b, m, height, x, y), k >= 0) << x;
                    }
            } else {
                std::unique_ptr<Raster> back = drawPictureScaled(h);
                ASSERT_NE(back, nullptr);
                for (int32_t x = 0; x < width; ++x) {
                    // Without a mask nothing marks the absent pixel, and it reads back as palette
                    // entry 0. Checking row 0 suffices for the pattern, as the pixel function
                    // ignores y.
                    const int32_t k = entryOf(x) < 0 ? 0 : entryOf(x);
                    EXPECT_EQ(back->rgb(x, 0),
                              uint32_t(palette[k][0]) << 16 | uint32_t(palette[k][1]) << 8 | palette[k][2])
                        << x;
                }
            }
            HandleDispose(h);
        }
    }
    OwnedImage o = imageOf(kExportImagePresence, 2, 2, [](int32_t, int32_t) { return std::array<uint8_t, 4>{}; });
    EXPECT_EQ(pictureHandleFromImageWithOptions(o.image, 1, nullptr), nullptr) << "no transform";
    // The transform passed from here on is a real one, so the refusal comes from the zero width
    // and not from a missing transform, as it did above.
    o.image.width = 0;
    EXPECT_EQ(pictureHandleFromImageWithOptions(o.image, 1, &t), nullptr) << "empty";
}

// With other options the mask follows the transform: its matching flag clear, or its mask
// flag set; the background word does not count.
TEST(PictureExport, TheTransformDecidesTheMask) {
    PictureColourTransform matching;
    matching.compareFourBytes = true;
    PictureColourTransform flagged = matching;
    flagged.makeMask = true;
    PictureColourTransform noBackground = matching;
    noBackground.word = kTransformNoBackground;
    PictureColourTransform positive;
    positive.word = 1;
    PictureColourTransform identity;
    struct Case {
        const PictureColourTransform* transform;
        int16_t recordKind;
        const char* why;
    };
    const Case cases[] = {
        {nullptr, 0, "no transform"},
        {&matching, 0, "the matching flag set"},
        {&flagged, 1, "the mask flag"},
        {&noBackground, 0, "the background word does not count"},
        {&positive, 1, "a positive word with the matching flag clear"},
        {&identity, 1, "the matching flag clear"},
    };
    OwnedImage o = imageOf(kExportImagePresence, 8, 1, [](int32_t, int32_t) { return std::array<uint8_t, 4>{1, 2, 3, 255}; });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Handle h = pictureHandleFromImageWithOptions(o.image, 0, c.transform);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(recordGet16(&blockOf(h)[12]), c.recordKind);
        HandleDispose(h);
    }
    // A kind outside the range gives no record even when the transform asks for a mask.
    o.image.imageKind = 5;
    EXPECT_EQ(pictureHandleFromImageWithOptions(o.image, 0, &flagged), nullptr);
}

// Option 3: each pixel takes a colour of the system palette, the error carried along the
// row, so that a flat colour between the palette's averages out to itself; colours of the
// palette stay exact; the mask marks pixels with alpha.
TEST(PictureExport, OptionThreeDithersToTheSystemPalette) {
    const uint8_t (&system)[256][4] = systemPalette();
    // The sum is 0 just when all three channels are 0; in the next check the bitwise AND is 255
    // just when all three are 255.
    EXPECT_EQ(system[0][0] + system[0][1] + system[0][2], 0) << "black first";
    EXPECT_EQ(system[215][0] & system[215][1] & system[215][2], 255) << "white ends the cube";
    struct Case {
        std::array<uint8_t, 3> rgb;  // red, green, blue
        bool exact;
        const char* why;
    };
    const Case cases[] = {
        {{51, 153, 255}, true, "a colour of the cube"},
        {{0, 0, 0}, true, "black"},
        {{128, 128, 128}, false, "a grey between the palette's"},
        {{200, 30, 90}, false, "a colour between the cube's levels"},
    };
    // The rows are long so that the dithering error averages out, and there are several of them so
    // that each row can be checked separately.
    const int32_t width = 64, height = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        for (const bool masked : {false, true}) {
            PictureColourTransform t;
            t.makeMask = masked;
            // The right half is absent (alpha 0).
            OwnedImage o = imageOf(kExportImagePresence, width, height, [&](int32_t x, int32_t) {
                // Absent pixels keep the colour of the present half, so the unmasked record can be
                // averaged over the full width.
                return std::array<uint8_t, 4>{c.rgb[2], c.rgb[1], c.rgb[0], uint8_t(x < width / 2 ? 255 : 0)};
            });
            Handle h = pictureHandleFromImageWithOptions(o.image, 3, &t);
            ASSERT_NE(h, nullptr);
            const std::vector<uint8_t> b = blockOf(h);
            // As with option 1, makeMask alone decides: the default transform gives no mask here,
            // while with option 0 it does.
            EXPECT_EQ(recordGet16(&b[12]), masked ? 1 : 0);
            EXPECT_EQ(recordGet16(&b[74]), 8);
            EXPECT_EQ(paletteOf(h, 256)[200], uint32_t(system[200][0]) << 16 | uint32_t(system[200][1]) << 8 |
                                                   system[200][2]);
            if (masked) {
                const MaskedLayout m = maskedLayout(width, height, 1);
                for (int32_t y = 0; y < height; ++y)
                    for (int32_t x = 0; x < width; ++x) { EXPECT_EQ(maskBit(b, m, height, x, y), x < width / 2) << x; }
            } else {
                std::unique_ptr<Raster> back = drawPictureScaled(h);
                ASSERT_NE(back, nullptr);
                for (int32_t y = 0; y < height; ++y) {
                    // Summed afresh for each row, because the error is carried along a row and the
                    // average has to hold within it.
                    int64_t sum[3] = {};
                    for (int32_t x = 0; x < width; ++x) {
                        const uint32_t rgb = back->rgb(x, y);
                        const int32_t got[3] = {int32_t(rgb >> 16 & 0xFF), int32_t(rgb >> 8 & 0xFF), int32_t(rgb & 0xFF)};
                        for (int32_t k = 0; k < 3; ++k) {
                            sum[k] += got[k];
                            // For black the right half has four zero bytes, yet it must read back
                            // black: dithering does not turn such pixels white as the
                            // direct-colour export does.
                            if (c.exact) { EXPECT_EQ(got[k], c.rgb[k]) << x << "," << y; }
                        }
                    }
                    // The row's average is the colour asked for, within the start error
                    // spread over the row and one step of the palette at its end.
                    for (int32_t k = 0; k < 3; ++k) EXPECT_NEAR(double(sum[k]) / width, c.rgb[k], 1.5) << y;
                }
            }
            HandleDispose(h);
        }
    }
    OwnedImage o = imageOf(kExportImagePresence, 2, 2, [](int32_t, int32_t) { return std::array<uint8_t, 4>{}; });
    Handle plain = pictureHandleFromImageWithOptions(o.image, 3, nullptr);
    EXPECT_NE(plain, nullptr) << "dithering needs no transform";
    EXPECT_EQ(recordGet16(*plain + 12), 0) << "and without one has no mask";
    HandleDispose(plain);
}
