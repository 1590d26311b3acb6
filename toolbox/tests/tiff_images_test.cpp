// TIFF images read from memory and from files, and refused when they cannot be read.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "toolbox/tests/temp_file.h"
#include "toolbox/tests/tiff_fixture.h"
#include "toolbox/tiff_images.h"

namespace {

// A 3 x 2 image of 16-bit grey in two strips, with a cell of 16 x 8.
TiffFixture greyFixture() {
    TiffFixture f;
    f.width = 3;
    f.height = 2;
    f.rowsPerStrip = 1;
    f.shortTags = {{264, 16}, {265, 8}};
    // One row per strip: strip 0 holds 0, 1000 and 65535, strip 1 holds 7, 8 and 9.
    for (uint16_t v : {0, 1000, 65535, 7, 8, 9}) f.add16(v);
    return f;
}

void expectGreyImage(const TiffImage& image) {
    EXPECT_EQ(image.width(), 3u);
    EXPECT_EQ(image.height(), 2u);
    EXPECT_EQ(image.bitsPerSample(), 16);
    EXPECT_EQ(image.samplesPerPixel(), 1);
    // Three samples of two bytes each.
    EXPECT_EQ(image.rowBytes(), 6);
    EXPECT_EQ(image.tagValue(264), 16u);
    EXPECT_EQ(image.tagValue(265), 8u);
    EXPECT_EQ(image.tagValue(277), 1u);
    EXPECT_EQ(image.tagValue(315), 0u) << "a tag the image does not have";
    ASSERT_EQ(image.stripCount(), 2);
    Handle strip;
    int32_t rows = 0;
    ASSERT_EQ(image.readStrip(1, &strip, &rows), noErr);
    EXPECT_EQ(rows, 1);
    // Must hold before the memcpy below, which reads six bytes from the handle.
    ASSERT_EQ(HandleSize(strip), 6);
    uint16_t samples[3];
    std::memcpy(samples, *strip, 6);
    EXPECT_EQ(samples[0], 7);
    EXPECT_EQ(samples[2], 9);
    HandleDispose(strip);
    // Strips count from 0, so 2 is the first past the end. The variable still holds the disposed
    // handle, so the failing call itself has to clear it.
    EXPECT_EQ(image.readStrip(2, &strip, &rows), paramErr);
    EXPECT_FALSE(strip);
}

TEST(TiffImages, ReadsTagsAndStripsFromMemoryAndFiles) {
    const std::vector<uint8_t> bytes = greyFixture().bytes();
    std::unique_ptr<TiffImage> image;
    ASSERT_EQ(TiffImage::openMemory(bytes.data(), bytes.size(), &image), noErr);
    expectGreyImage(*image);

    char path[] = "/tmp/galley_tiff_XXXXXX";
    makeTempFile(path);
    FILE* f = std::fopen(path, "wb");
    ASSERT_TRUE(f);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    std::unique_ptr<TiffImage> fromFile;
    // EXPECT rather than ASSERT, so that a failed open still reaches the removal of the file
    // below.
    EXPECT_EQ(TiffImage::open(path, &fromFile), noErr);
    if (fromFile) expectGreyImage(*fromFile);
    removeTempFile(path);
    EXPECT_EQ(TiffImage::open(path, &fromFile), fnfErr);
}

TEST(TiffImages, RefusesWhatCannotBeRead) {
    const std::vector<uint8_t> good = greyFixture().bytes();
    TiffFixture twelveBits = greyFixture();
    twelveBits.bitsPerSample = 12;
    TiffFixture huge = greyFixture();
    // At two bytes a sample a row would take 4,294,967,294 bytes, more than a signed 32-bit size
    // can express.
    huge.width = 0x7FFFFFFF;
    huge.samples.clear();
    struct Case { std::vector<uint8_t> bytes; const char* why; };
    const Case cases[] = {
        {{}, "no bytes"},
        {{'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0}, "not a TIFF"},
        {std::vector<uint8_t>(good.begin(), good.begin() + 20), "cut inside its directory"},
        {twelveBits.bytes(), "12-bit samples"},
        {huge.bytes(), "rows longer than a buffer can hold"},
    };
    // The cut case keeps 20 bytes: the 8-byte header, the 2-byte entry count and 10 of the first
    // entry's 12 bytes. Each refusal must also leave the image pointer empty.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        std::unique_ptr<TiffImage> image;
        EXPECT_EQ(TiffImage::openMemory(c.bytes.data(), c.bytes.size(), &image), paramErr);
        EXPECT_FALSE(image);
    }
    // Strip data cut short: the image opens, the strip is refused whole.
    const std::vector<uint8_t> cut(good.begin(), good.end() - 4);
    // The four bytes dropped are the samples 8 and 9, so strip 0 is whole and strip 1 has two of
    // its six bytes left.
    std::unique_ptr<TiffImage> image;
    ASSERT_EQ(TiffImage::openMemory(cut.data(), cut.size(), &image), noErr);
    Handle strip;
    int32_t rows = -1;
    EXPECT_EQ(image->readStrip(0, &strip, &rows), noErr);
    HandleDispose(strip);
    // The earlier read succeeded with the same variables, so the row count of 0 expected next has
    // to come from this refused call.
    EXPECT_EQ(image->readStrip(1, &strip, &rows), paramErr);
    EXPECT_EQ(rows, 0);
}

}  // namespace
