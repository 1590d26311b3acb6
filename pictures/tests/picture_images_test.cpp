// The images the screen draws of picture data: pictures of 1, 4 and 8 bits (plain and
// run-length) as 8-bit images with their colour tables, 24-bit pictures drawn whole,
// damaged records that give no image, the pixel cap at 72 dpi and the colourisation palette.
#include "pictures/boxes/picture_images.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "pictures/boxes/picture_data.h"
#include "pictures/boxes/picture_import.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Stores the low byte first, as Windows bitmap headers do. It writes in place and does not grow b,
// so b must already hold at + 2 bytes, or at + 4 for put32.
void put16(Bytes& b, size_t at, uint16_t v) { b[at] = uint8_t(v), b[at + 1] = uint8_t(v >> 8); }
void put32(Bytes& b, size_t at, uint32_t v) { put16(b, at, uint16_t(v)), put16(b, at + 2, uint16_t(v >> 16)); }

// Five pixels do not fill whole bytes at 4 bits or 1 bit: a 4-bit row needs three bytes with half
// of the third unused, a 1-bit row one byte with three bits unused.
constexpr int32_t kWidth = 5, kHeight = 3;
// The index of a pixel (row 0 at the top) at a depth.
uint8_t indexAt(int32_t x, int32_t y, uint16_t bits) { return uint8_t((x * 3 + y * 7 + 1) % (1 << bits)); }
// Palette entry k: red 255 - k, green 2k, blue k.
uint32_t paletteRgb(uint32_t k) { return (255 - k) << 16 | ((2 * k) & 0xFF) << 8 | k; }

// A packed bitmap of the test pixels at a depth: plain, or run-length (8 and 4 bits).
Bytes packedPicture(uint16_t bits, uint32_t compression) {
    // The 40 bytes are a bitmap info header with no file header before it. Fields not set below
    // stay 0, among them the colour count at offset 32, where 0 stands for the full 2^bits
    // entries.
    Bytes b(40, 0);
    put32(b, 0, 40), put32(b, 4, kWidth), put32(b, 8, kHeight);
    put16(b, 12, 1), put16(b, 14, bits), put32(b, 16, compression);
    // Pixels per metre across and down: 2835 x 0.0254 is 72 per inch.
    put32(b, 24, 2835), put32(b, 28, 2835);
    // Entries are stored blue, green, red, zero, the reverse of the order in paletteRgb. Green
    // wraps at a byte in both: entry 200 gets 400 - 256 = 144.
    for (uint32_t k = 0; k < (1u << bits); ++k) b.insert(b.end(), {uint8_t(k), uint8_t(2 * k), uint8_t(255 - k), 0});
    for (int32_t y = kHeight - 1; y >= 0; --y) {  // bottom row first
        if (compression == kBitmapPlain) {
            // The row starts as zeros because the 4-bit and 1-bit pixels are ORed into it, and the
            // bytes after the last pixel stay as padding.
            Bytes row(size_t(pictureRowBytes(bits, kWidth)), 0);
            for (int32_t x = 0; x < kWidth; ++x) {
                const uint8_t v = indexAt(x, y, bits);
                if (bits == 8) row[x] = v;
                else if (bits == 4) row[x / 2] |= uint8_t(v << (x & 1 ? 0 : 4));
                else row[x / 8] |= uint8_t(v << (7 - x % 8));
            }
            b.insert(b.end(), row.begin(), row.end());
        } else {
            for (int32_t x = 0; x < kWidth; ++x) {
                const uint8_t v = indexAt(x, y, bits);
                // Each pixel is a run of length 1. At 4 bits the value byte holds two pixels that
                // a run takes in turn, so the index goes into both halves.
                b.insert(b.end(), {1, uint8_t(bits == 4 ? v << 4 | v : v)});
            }
            // 0, 0 ends a row and 0, 1 ends the picture. The top row is written last, so y == 0
            // gets the end of the picture.
            b.insert(b.end(), {0, uint8_t(y == 0 ? 1 : 0)});
        }
    }
    // Run-length data has no size that follows from width and height, so the header must state it.
    // Here three rows of 5 x 2 + 2 bytes make 36.
    if (compression != kBitmapPlain) put32(b, 20, uint32_t(b.size() - 40 - 4 * (1u << bits)));
    return b;
}

// The caller owns the handle that comes back and has to dispose of it; an empty one means the
// bitmap was refused.
Handle recordOf(const Bytes& packed) { return pictureDataFromPackedDib(packed.data(), packed.size()); }

struct IndexedCase {
    const char* name;
    uint16_t bits;
    uint32_t compression;
};

TEST(PictureImages, IndexedPicturesBecomeEightBitImagesWithTheirColourTable) {
    const IndexedCase cases[] = {
        {"1 bit", 1, kBitmapPlain}, {"4 bits", 4, kBitmapPlain}, {"4 bits RLE", 4, kBitmapRle4},
        {"8 bits", 8, kBitmapPlain}, {"8 bits RLE", 8, kBitmapRle8},
    };
    for (const IndexedCase& c : cases) {
        SCOPED_TRACE(c.name);
        Handle record = recordOf(packedPicture(c.bits, c.compression));
        ASSERT_TRUE(record);
        std::unique_ptr<Raster> image = drawPictureScaled(record);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->depth(), 8);
        ASSERT_EQ(image->width(), kWidth);
        ASSERT_EQ(image->height(), kHeight);
        // The header's colour count was 0, so the table must have 2, 16 or 256 entries by depth
        // alone.
        ASSERT_EQ(image->palette().size(), size_t(1) << c.bits) << "2^bits entries";
        for (uint32_t k = 0; k < image->palette().size(); ++k) EXPECT_EQ(image->palette()[k], paletteRgb(k));
        // Row 0 is the top row here although the data began with the bottom one, so this also
        // checks that the rows were turned over.
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x) EXPECT_EQ(image->raw(x, y), indexAt(x, y, c.bits)) << x << "," << y;
        HandleDispose(record);
    }
}

TEST(PictureImages, DamagedRecordsGiveNoImage) {
    Handle good = recordOf(packedPicture(8, kBitmapPlain));
    ASSERT_TRUE(good);
    const int32_t size = HandleSize(good);
    // A copy of the intact record, so that each damage below is applied alone and not on top of
    // the one before.
    const Bytes bytes(*good, *good + size);
    HandleDispose(good);
    struct Damage {
        const char* name;
        // Changes the bytes in place and may also shorten them, as the cut rows do.
        void (*apply)(Bytes&);
    };
    // The offsets are those of the whole record: BM at 46 opens a 14-byte file header, so the info
    // header starts at 60, with width at 64, bits at 74 and colour count at 92. The cut rows also
    // correct the stored size, so that the size test alone cannot catch them. A count of
    // 0x40000000 times 4 bytes is 2^32, which wraps to 0 in 32 bits.
    const Damage damages[] = {
        {"stored size past the block", [](Bytes& b) { put32(b, 0, uint32_t(b.size() + 1)); }},
        {"stored size below the headers", [](Bytes& b) { put32(b, 0, 50); }},
        {"kind 1", [](Bytes& b) { put16(b, 12, 1); }},
        {"no BM", [](Bytes& b) { put16(b, 46, 0x4141); }},
        {"2 bits", [](Bytes& b) { put16(b, 74, 2); }},
        {"RLE4 on 8 bits", [](Bytes& b) { put32(b, 76, kBitmapRle4); }},
        {"width unlike the bounds", [](Bytes& b) { put32(b, 64, kWidth + 1); }},
        {"height unlike the bounds", [](Bytes& b) { put32(b, 68, kHeight + 7); }},
        {"two planes", [](Bytes& b) { put16(b, 72, 2); }},
        {"header past the block", [](Bytes& b) { put32(b, 60, 0x7FFFFFF0); }},
        {"rows cut short", [](Bytes& b) { b.resize(b.size() - 9), put32(b, 0, uint32_t(b.size())); }},
        {"palette count past the block", [](Bytes& b) { put32(b, 92, 0x40000000); }},
        {"palette count at the largest", [](Bytes& b) { put32(b, 92, 0xFFFFFFFF); }},
        {"negative width", [](Bytes& b) { put32(b, 64, uint32_t(-kWidth)); }},
        {"header size below 40", [](Bytes& b) { put32(b, 60, 12); }},
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.name);
        Bytes damaged = bytes;
        d.apply(damaged);
        Handle h = HandleNew(int32_t(damaged.size()));
        std::memcpy(*h, damaged.data(), damaged.size());
        // The bounds are passed height first. They stay those of the intact picture, so a changed
        // width or height in the header disagrees with them.
        EXPECT_FALSE(imageFromIndexedPictureData(h, kHeight, kWidth));
        HandleDispose(h);
    }
    EXPECT_FALSE(drawPictureScaled(Handle()));
    EXPECT_FALSE(imageFromIndexedPictureData(Handle(), kHeight, kWidth));
}

TEST(PictureImages, RunsPastARowAndHugeSizesNeverOverrun) {
    // An encoded run of 200 pixels in a row of 4, and an absolute run past the data.
    for (const Bytes& runs : {Bytes{200, 7, 0, 0, 0, 1}, Bytes{0, 200, 1, 2, 3}, Bytes{}}) {
        Bytes b(40, 0);
        put32(b, 0, 40), put32(b, 4, 4), put32(b, 8, 2), put16(b, 12, 1), put16(b, 14, 8), put32(b, 16, kBitmapRle8);
        // 1024 bytes of zeros are the colour table, 256 entries of 4 bytes; the runs must start
        // right after it.
        b.resize(40 + 1024, 0);
        b.insert(b.end(), runs.begin(), runs.end());
        put32(b, 20, uint32_t(runs.size()));
        Handle record = recordOf(b);
        // Refusing the data, giving no image and giving an image of the stated size are all
        // accepted; what must not happen is a size taken from the runs.
        if (!record) continue;
        if (std::unique_ptr<Raster> image = drawPictureScaled(record)) {
            EXPECT_EQ(image->width(), 4);
            EXPECT_EQ(image->height(), 2);
        }
        HandleDispose(record);
    }
}

TEST(PictureImages, TwentyFourBitPicturesAreDrawnWhole) {
    Bytes b(40, 0);
    // At 24 bits there is no colour table, so the rows follow the header directly.
    put32(b, 0, 40), put32(b, 4, 3), put32(b, 8, 2), put16(b, 12, 1), put16(b, 14, 24);
    // Bottom row blue, top row red (blue, green, red bytes; rows padded to 12).
    Bytes bottom = {255, 0, 0, 255, 0, 0, 255, 0, 0, 0, 0, 0}, top = {0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0};
    b.insert(b.end(), bottom.begin(), bottom.end());
    b.insert(b.end(), top.begin(), top.end());
    Handle record = recordOf(b);
    ASSERT_TRUE(record);
    std::unique_ptr<Raster> image = drawPictureScaled(record);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->depth(), 32);
    ASSERT_EQ(image->width(), 3);
    ASSERT_EQ(image->height(), 2);
    // The red row came second in the data but is row 0 of the image.
    EXPECT_EQ(image->rgb(1, 0), 0xFF0000u);
    EXPECT_EQ(image->rgb(2, 1), 0x0000FFu);
    HandleDispose(record);
}

TEST(PictureImages, PixelCountIsCappedAtSeventyTwoDpiOnly) {
    int32_t height = 1000, width = 2000;
    // 2000 x 1000 x 4 is 8000000 bytes against a limit of 1280 x 1024 x 4 = 5242880. Both sides
    // shrink by the square root of the ratio, about 0.8095, which gives 1619 by 810.
    capPixelCount(kPictureImageByteLimit, 72 << 16, 4, &height, &width);
    EXPECT_EQ(width, 1619);
    EXPECT_EQ(height, 810);
    height = 1000, width = 2000;
    capPixelCount(kPictureImageByteLimit, 96 << 16, 4, &height, &width);
    EXPECT_EQ(width, 2000);
    EXPECT_EQ(height, 1000);
    height = 1024, width = 1280;  // exactly the limit
    capPixelCount(kPictureImageByteLimit, 72 << 16, 4, &height, &width);
    EXPECT_EQ(width, 1280);
    // The product in 64 bits: 32767 x 32767 x 4 is not wrapped into a small number.
    height = 32767, width = 32767;
    // In signed 32 bits the product would be -262140, which looks far below the limit.
    capPixelCount(kPictureImageByteLimit, 72 << 16, 4, &height, &width);
    // Rounding a side up can pass the limit a little, so one extra row or column of up to 32767
    // pixels is allowed for. The ideal side is about 1145.
    EXPECT_LE(int64_t(width) * height * 4, int64_t(kPictureImageByteLimit) + 4 * 32767);
    EXPECT_GT(width, 1100);
}

TEST(PictureImages, ColourisationPaletteMixesTheTwoColours) {
    const uint8_t first[3] = {0, 0, 0}, second[3] = {255, 128, 0};
    uint8_t palette[256][4], grey[256][4];
    // The shades are 16.16 fractions, 0x10000 being full. Entries run from the first colour at 0
    // to the second at 255, with the shade in the fourth byte.
    colourisationPalette(first, 0x10000, second, 0x8000, false, palette, grey);
    EXPECT_EQ(palette[0][0], 0);
    EXPECT_EQ(palette[0][3], 255) << "the first shade";
    EXPECT_EQ(palette[255][0], 255);
    EXPECT_EQ(palette[255][1], 128);
    EXPECT_EQ(palette[255][3], 127) << "half of 255, truncated";
    EXPECT_EQ(palette[128][0], 128);
    EXPECT_EQ(grey[77][0], 77);
    EXPECT_EQ(grey[77][3], 77);
    // The grey table may be left out with a null pointer. The flag overrides the shade: the second
    // colour is at full strength, yet entry 255 gets 0.
    colourisationPalette(first, 0x10000, second, 0x10000, true, palette, nullptr);
    EXPECT_EQ(palette[255][3], 0) << "no background: index 255 fully transparent";
}

}  // namespace
