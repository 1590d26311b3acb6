// The JVIC image component: a stream the writer makes reads back with every field, its rows
// in order from the top; a stream whose header or counts do not hold is refused, and a
// regular file is read as a buffer is while anything else is not opened.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <vector>

#include "colour/colour_model.h"
#include "pictures/raster/jvic_images.h"
#include "toolbox/tests/special_files.h"
#include "toolbox/tests/temp_folder.h"

namespace {

std::vector<uint8_t> pixelsOf(int32_t count) {
    std::vector<uint8_t> p;
    for (int32_t i = 0; i < count; ++i) p.push_back(uint8_t(i * 7));
    return p;
}

TEST(JvicImages, AStreamReadsBackWithEveryFieldAndItsRows) {
    const JvicColourInfo info{4, 2, true, kCmykModel};
    // The largest colour id, and a spot count that fills the channels the component takes.
    const std::vector<int16_t> spots = {32767, 9};
    const std::vector<uint8_t> pixels = pixelsOf(3 * 2 * 7);
    std::unique_ptr<JvicImageSource> source =
        JvicImageSource::overBuffer(makeJvicStream(info, spots, 3, 2, 300 << 16, 0x7FFFFFFF, pixels));
    ASSERT_TRUE(source);
    std::unique_ptr<JvicImage> image = JvicImage::make(*source);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->colourInfo().channels, 4);
    EXPECT_EQ(image->colourInfo().extraChannels, 2);
    EXPECT_TRUE(image->colourInfo().alpha);
    EXPECT_EQ(image->colourInfo().model, kCmykModel);
    EXPECT_EQ(image->spotCount(), 2);
    EXPECT_EQ(image->spotColour(0), 32767);
    EXPECT_EQ(image->spotColour(1), 9);
    EXPECT_EQ(image->spotColour(2), -1);
    EXPECT_EQ(image->spotColour(-1), -1);
    EXPECT_EQ(image->width(), 3);
    EXPECT_EQ(image->height(), 2);
    EXPECT_EQ(image->horizontalResolution(), 300 << 16);
    EXPECT_EQ(image->verticalResolution(), 0x7FFFFFFF);
    EXPECT_EQ(image->pixelBytes(), 7);
    std::unique_ptr<JvicRowReader> reader = JvicRowReader::make(*image);
    ASSERT_TRUE(reader);
    ASSERT_EQ(reader->rowLength(), 21u);
    ASSERT_TRUE(reader->firstRow());
    EXPECT_EQ(std::vector<uint8_t>(reader->row(), reader->row() + 21), std::vector<uint8_t>(pixels.begin(), pixels.begin() + 21));
    ASSERT_TRUE(reader->nextRow());
    EXPECT_EQ(std::vector<uint8_t>(reader->row(), reader->row() + 21), std::vector<uint8_t>(pixels.begin() + 21, pixels.end()));
    EXPECT_FALSE(reader->nextRow());
}

TEST(JvicImages, StreamsWhoseHeaderOrCountsDoNotHoldAreRefused) {
    const std::vector<uint8_t> good = makeJvicStream({3, 0, false, kRgbModel}, {}, 2, 2, 72 << 16, 72 << 16, pixelsOf(12));
    struct Case {
        const char* what;
        size_t at;
        std::vector<uint8_t> bytes;  // put at `at`; empty: the stream cut there
    };
    const Case cases[] = {
        {"another magic", 0, {'J', 'V', 'I', 'D'}},
        {"another version", 4, {2, 0}},
        {"no colour channel", 6, {0, 0}},
        {"more channels than taken", 6, {64, 0}},
        {"spots the stream lacks", 8, {1, 0}},
        {"a width of none", 16, {0, 0, 0, 0}},
        {"the largest width", 16, {0xFF, 0xFF, 0xFF, 0x7F}},
        {"a width past 31 bits", 16, {0, 0, 0, 0x80}},
        {"a height past the rows", 20, {3, 0, 0, 0}},
        {"a resolution of none", 24, {0, 0, 0, 0}},
        {"a negative resolution", 28, {0, 0, 0, 0x80}},
        {"a row cut short", good.size() - 1, {}},
        {"the header cut short", 20, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes = good;
        if (c.bytes.empty())
            bytes.resize(c.at);
        else
            std::copy(c.bytes.begin(), c.bytes.end(), bytes.begin() + std::ptrdiff_t(c.at));
        std::unique_ptr<JvicImageSource> source = JvicImageSource::overBuffer(bytes);
        ASSERT_TRUE(source);
        EXPECT_FALSE(JvicImage::make(*source));
    }
    // 32-bit pixels over a buffer that holds them, and not over one a byte short.
    std::unique_ptr<JvicImageSource> pixels = JvicImageSource::overBuffer(pixelsOf(4 * 6));
    EXPECT_TRUE(JvicImage::overPixels(*pixels, 3, 2));
    EXPECT_FALSE(JvicImage::overPixels(*pixels, 5, 1));
    EXPECT_FALSE(JvicImage::overPixels(*pixels, 0, 2));
}

TEST(JvicImages, ARegularFileReadsAsItsBytesAndNothingElseOpens) {
    TempFolder dir;
    const std::vector<uint8_t> bytes = makeJvicStream({1, 0, false, kGreyModel}, {}, 3, 1, 72 << 16, 72 << 16, {1, 2, 3});
    const std::string path = dir.pathOf("grey.jvic");
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    std::unique_ptr<JvicImageSource> file = JvicImageSource::overFile(path);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->size(), bytes.size());
    std::unique_ptr<JvicImage> image = JvicImage::make(*file);
    ASSERT_TRUE(image);
    std::unique_ptr<JvicRowReader> reader = JvicRowReader::make(*image);
    ASSERT_TRUE(reader && reader->firstRow());
    EXPECT_EQ(std::vector<uint8_t>(reader->row(), reader->row() + 3), (std::vector<uint8_t>{1, 2, 3}));
    uint8_t past = 0;
    EXPECT_FALSE(file->read(bytes.size(), &past, 1));
    const std::string fifo = dir.pathOf("pipe.jvic");
    ASSERT_TRUE(makeFifo(fifo));
    EXPECT_FALSE(JvicImageSource::overFile(fifo));
    EXPECT_FALSE(JvicImageSource::overFile(dir.pathOf("missing.jvic")));
    EXPECT_FALSE(JvicImageSource::overFile(dir.path()));
}

}  // namespace
