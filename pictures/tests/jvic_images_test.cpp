// The JVIC image component: an image over samples in memory answers every field it was
// given and its rows in order from the top; counts that do not suit one another or the
// buffer are refused.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "colour/colour_model.h"
#include "pictures/raster/jvic_images.h"

namespace {

// Byte i is i times 7 cut to eight bits: 0, 7, 14 and so on. As 7 is odd, no value comes back
// within 256 bytes, so a row read from the wrong offset cannot compare equal.
std::vector<uint8_t> pixelsOf(int32_t count) {
    std::vector<uint8_t> p;
    for (int32_t i = 0; i < count; ++i) p.push_back(uint8_t(i * 7));
    return p;
}

TEST(JvicImages, AnImageAnswersEveryFieldAndItsRows) {
    const JvicColourInfo info{4, 2, true, kCmykModel};
    // The largest colour id.
    const std::vector<int16_t> spots = {32767, 9};
    // Three by two pixels of 7 bytes: four colour channels, two extra ones and one for alpha, 42
    // bytes in all.
    const std::vector<uint8_t> pixels = pixelsOf(3 * 2 * 7);
    std::unique_ptr<JvicImageSource> source = JvicImageSource::overBuffer(pixels);
    ASSERT_TRUE(source);
    // Resolutions are 16.16 fixed point: 300 << 16 is 300.0, and 0x7FFFFFFF is the largest value
    // the type holds, which must come back unchanged.
    std::unique_ptr<JvicImage> image = JvicImage::overSamples(*source, info, spots, 3, 2, 300 << 16, 0x7FFFFFFF);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->colourInfo().channels, 4);
    EXPECT_EQ(image->colourInfo().extraChannels, 2);
    EXPECT_TRUE(image->colourInfo().alpha);
    EXPECT_EQ(image->colourInfo().model, kCmykModel);
    EXPECT_EQ(image->spotCount(), 2);
    EXPECT_EQ(image->spotColour(0), 32767);
    EXPECT_EQ(image->spotColour(1), 9);
    // Both sides of the valid range 0 to 1 answer -1, which no spot colour given here uses.
    EXPECT_EQ(image->spotColour(2), -1);
    EXPECT_EQ(image->spotColour(-1), -1);
    EXPECT_EQ(image->width(), 3);
    EXPECT_EQ(image->height(), 2);
    EXPECT_EQ(image->horizontalResolution(), 300 << 16);
    EXPECT_EQ(image->verticalResolution(), 0x7FFFFFFF);
    EXPECT_EQ(image->pixelBytes(), 7);
    std::unique_ptr<JvicRowReader> reader = JvicRowReader::make(*image);
    ASSERT_TRUE(reader);
    // Three pixels of 7 bytes with no padding, so the second row starts at byte 21 of the buffer.
    ASSERT_EQ(reader->rowLength(), 21u);
    ASSERT_TRUE(reader->firstRow());
    EXPECT_EQ(std::vector<uint8_t>(reader->row(), reader->row() + 21), std::vector<uint8_t>(pixels.begin(), pixels.begin() + 21));
    ASSERT_TRUE(reader->nextRow());
    EXPECT_EQ(reader->rowIndex(), 1);
    EXPECT_EQ(std::vector<uint8_t>(reader->row(), reader->row() + 21), std::vector<uint8_t>(pixels.begin() + 21, pixels.end()));
    EXPECT_FALSE(reader->nextRow());
}

TEST(JvicImages, CountsThatDoNotHoldAreRefused) {
    // Twelve bytes hold exactly two by two pixels of three bytes, so the third row of the next
    // case would need 18.
    std::unique_ptr<JvicImageSource> source = JvicImageSource::overBuffer(pixelsOf(12));
    ASSERT_TRUE(source);
    const JvicColourInfo rgb{3, 0, false, kRgbModel};
    struct Case {
        const char* what;
        JvicColourInfo info;
        std::vector<int16_t> spots;
        int32_t width, height;
        Fixed hres, vres;
        bool made;
    };
    // Apart from the first case, every one must be refused. With the largest sizes the byte count
    // is about 3 times 2^62, more than a signed 64-bit integer holds, so a plain product cannot be
    // compared with the buffer's length.
    const Case cases[] = {
        {"every row in the buffer", rgb, {}, 2, 2, 72 << 16, 72 << 16, true},
        {"a row past the buffer", rgb, {}, 2, 3, 72 << 16, 72 << 16, false},
        {"no colour channel", {0, 0, false, 0}, {}, 2, 2, 72 << 16, 72 << 16, false},
        {"more channels than taken", {64, 0, false, 0}, {}, 1, 1, 72 << 16, 72 << 16, false},
        {"a spot channel without its colour", {1, 1, false, kGreyModel}, {}, 2, 2, 72 << 16, 72 << 16, false},
        {"a width of none", rgb, {}, 0, 2, 72 << 16, 72 << 16, false},
        {"the largest sizes", rgb, {}, 0x7FFFFFFF, 0x7FFFFFFF, 72 << 16, 72 << 16, false},
        {"a resolution of none", rgb, {}, 2, 2, 0, 72 << 16, false},
        {"a negative resolution", rgb, {}, 2, 2, 72 << 16, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(bool(JvicImage::overSamples(*source, c.info, c.spots, c.width, c.height, c.hres, c.vres)), c.made);
    }
    // 32-bit pixels over a buffer that holds them, and not over one too short.
    std::unique_ptr<JvicImageSource> pixels = JvicImageSource::overBuffer(pixelsOf(4 * 6));
    // Three by two pixels of four bytes use exactly the 24 in the buffer; seven by one would need
    // 28.
    EXPECT_TRUE(JvicImage::overPixels(*pixels, 3, 2));
    EXPECT_FALSE(JvicImage::overPixels(*pixels, 7, 1));
    EXPECT_FALSE(JvicImage::overPixels(*pixels, 0, 2));
    uint8_t past = 0;
    // Offset 24 is one past the end and offset 23 is the last byte, so the limit is tested from
    // both sides.
    EXPECT_FALSE(pixels->read(24, &past, 1));
    EXPECT_TRUE(pixels->read(23, &past, 1));
}

}  // namespace
