// One-bit masks of pictures and of their extra channels: against ImageMagick's threshold
// of the channel, the sample a channel number names, and the complement of bilevel rows.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "colour/colour_model_registry.h"
#include "modules/hook_bus.h"
#include "pictures/raster/tiff_import.h"
#include "pictures/raster/tiff_masks.h"
#include "pictures/raster/tiff_reader.h"
#include "pictures/tests/raster_fixtures.h"
#include "toolbox/tests/run_program.h"
#include "toolbox/tests/temp_folder.h"

namespace {

class TiffMaskTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(startColourModelServices(), 1); }
    void TearDown() override {
        releaseTiffReader();
        stopColourModelServices();
    }
    // The bit of picture line y, column x of a mask bitmap.
    static bool bitAt(OffscreenBitmap mask, int32_t x, int32_t y, int32_t height) {
        OffscreenBitmapRecord* r = lockOffscreenBitmap(mask);
        const int32_t rowBytes = r->rowBytes & ~kRowBytesColour;
        const bool set = offscreenBits(r)[int64_t(height - 1 - y) * rowBytes + (x >> 3)] & (0x80 >> (x & 7));
        unlockOffscreenBitmap(mask);
        return set;
    }
};

TEST_F(TiffMaskTest, ChannelTwoReadsTheFifthSample) {
    // RGB with two extra samples: the second extra sample is 10 in column 0, 200 elsewhere.
    StripTiff t;
    t.width = 4;
    t.height = 2;
    t.samples = 5;
    t.photometric = 2;
    std::vector<uint8_t> bytes;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) bytes.insert(bytes.end(), {9, 9, 9, 255, uint8_t(x == 0 ? 10 : 200)});
    t.strips = {bytes};
    TiffBuilder extra;
    extra.add(338, 3, {0, 0});
    t.more = extra.entries;
    RasterBytes file(t.bytes());
    ASSERT_EQ(file.open(), noErr);
    const int16_t alphaBefore = tiffReaderGlobals().alphaIndex;
    OffscreenBitmap mask = tiffMaskBitmap(50, 2, 0, 1, nullptr, nullptr);
    ASSERT_TRUE(mask) << tiffReaderGlobals().lastError;
    EXPECT_TRUE(bitAt(mask, 0, 0, 2));
    EXPECT_FALSE(bitAt(mask, 1, 0, 2));
    EXPECT_FALSE(bitAt(mask, 3, 1, 2));
    EXPECT_EQ(tiffReaderGlobals().alphaIndex, alphaBefore);
    disposeOffscreenBitmap(mask);
    // A channel the picture does not have is refused, not read from the next pixel.
    EXPECT_FALSE(tiffMaskBitmap(50, 3, 0, 1, nullptr, nullptr));
    EXPECT_EQ(tiffReaderGlobals().lastError, paramErr);
}

TEST_F(TiffMaskTest, BilevelMaskIsTheComplementOfTheBand) {
    StripTiff t;
    t.width = 12;
    t.height = 2;
    t.bits = 1;
    t.photometric = 0;
    t.strips = {{0xF0, 0x30, 0x0F, 0x00}};
    RasterBytes file(t.bytes());
    ASSERT_EQ(file.open(), noErr);
    OffscreenBitmap mask = tiffMaskBitmap(50, 0, 0, 1, nullptr, nullptr);
    ASSERT_TRUE(mask);
    for (int x = 0; x < 12; ++x) {
        SCOPED_TRACE(x);
        EXPECT_EQ(bitAt(mask, x, 0, 2), x < 4 || x == 10 || x == 11);
        EXPECT_EQ(bitAt(mask, x, 1, 2), x >= 4 && x < 8);
    }
    disposeOffscreenBitmap(mask);
    // Read as grey, the same picture's levels are thresholded into the same mask.
    ASSERT_EQ(file.open(), noErr);
    mask = tiffMaskBitmap(50, 0, kImportGrey, 1, nullptr, nullptr);
    ASSERT_TRUE(mask);
    for (int x = 0; x < 12; ++x) {
        SCOPED_TRACE(x);
        EXPECT_EQ(bitAt(mask, x, 0, 2), x < 4 || x == 10 || x == 11);
        EXPECT_EQ(bitAt(mask, x, 1, 2), x >= 4 && x < 8);
    }
    disposeOffscreenBitmap(mask);
}

TEST_F(TiffMaskTest, ProgressAnswerStopsTheRead) {
    StripTiff t;
    t.height = 4;
    t.strips = {std::vector<uint8_t>(32, 0)};
    RasterBytes file(t.bytes());
    ASSERT_EQ(file.open(), noErr);
    std::vector<int32_t> seen;
    static std::vector<int32_t>* gSeen;
    gSeen = &seen;
    EXPECT_FALSE(tiffMaskBitmap(50, 0, 0, 1, [](int32_t done, int32_t) { gSeen->push_back(done); return done >= 2 ? -27 : 0; },
                                nullptr));
    EXPECT_EQ(tiffReaderGlobals().lastError, -27);
    EXPECT_EQ(seen, (std::vector<int32_t>{0, 1, 2}));
    EXPECT_FALSE(tiffImport().active);
}

TEST_F(TiffMaskTest, AlphaChannelMatchesImageMagicksThreshold) {
    const std::string convert = findTool({"convert-im6.q16", "magick", "convert"});
    ASSERT_FALSE(convert.empty()) << "ImageMagick (scripts/install-deps.sh) is needed";
    TempFolder folder;
    const std::string tif = folder.pathOf("alpha.tif"), raw = folder.pathOf("alpha.raw");
    // 8-bit samples and 16-bit ones of either byte order. A 16-bit channel is thresholded
    // by its high byte: at 25 % and 75 % that is ImageMagick's own threshold (at 50 % it
    // leaves 0x8000 black).
    struct Case {
        const char* depth;
        const char* endian;
        std::vector<int> thresholds;
    };
    const Case cases[] = {{"8", "LSB", {25, 50, 70}}, {"16", "LSB", {25, 75}}, {"16", "MSB", {25, 75}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.depth) + " " + c.endian);
        // A gradient with a radial alpha channel.
        ProgramRun r = runProgram({convert, {"-size", "53x31", "gradient:red-blue", "(", "-size", "53x31",
                                             "radial-gradient:", ")", "-alpha", "off", "-compose", "CopyOpacity",
                                             "-composite", "-depth", c.depth, "-endian", c.endian, "tiff:" + tif},
                                   ".", {}});
        ASSERT_EQ(r.status, 0) << r.err;
        for (int threshold : c.thresholds) {
            SCOPED_TRACE(threshold);
            r = runProgram({convert, {tif, "-alpha", "extract", "-threshold", std::to_string(100 - threshold) + "%",
                                      "-depth", "8", "gray:" + raw}, ".", {}});
            ASSERT_EQ(r.status, 0) << r.err;
            const std::string expected = readWholeFile(raw);
            ASSERT_EQ(expected.size(), 53u * 31u);
            const std::string s = readWholeFile(tif);
            RasterBytes file(std::vector<uint8_t>(s.begin(), s.end()));
            ASSERT_EQ(file.open(), noErr);
            ASSERT_EQ(tiffReaderGlobals().extraCount, 1);
            OffscreenBitmap mask = tiffMaskBitmap(threshold, 1, 0, 1, nullptr, nullptr);
            ASSERT_TRUE(mask);
            int wrong = 0;
            for (int y = 0; y < 31; ++y)
                for (int x = 0; x < 53; ++x)
                    wrong += bitAt(mask, x, y, 31) != (uint8_t(expected[size_t(y * 53 + x)]) == 0);
            EXPECT_EQ(wrong, 0);
            disposeOffscreenBitmap(mask);
            closeTiffReader();
        }
    }
}

}  // namespace

namespace {
TEST_F(TiffMaskTest, RefusedMaskReadLeavesTheNestingAlone) {
    startHookBus();
    ASSERT_EQ(installTiffNestingHandler(), 0);
    StripTiff t;
    t.width = 2;
    t.height = 1;
    t.samples = 2;
    t.strips = {{1, 2, 3, 4}};
    TiffBuilder extra;
    extra.add(338, 3, {0});
    t.more = extra.entries;
    RasterBytes file(t.bytes());
    ASSERT_EQ(file.open(), noErr);
    EXPECT_FALSE(tiffMaskBitmap(50, 2, 0, 1, nullptr, nullptr));
    EXPECT_FALSE(tiffMaskBitmap(50, 1, 0, 0, nullptr, nullptr));
    // A divisor too wide for the reduction's 16.16 factor is refused, not cut.
    EXPECT_FALSE(tiffMaskBitmap(50, 1, 0, 32768, nullptr, nullptr));
    EXPECT_EQ(tiffReaderGlobals().lastError, paramErr);
    EXPECT_EQ(beginTiffMaskImport(0, nullptr, 1, 32768), paramErr);
    EXPECT_FALSE(tiffReaderNested());
    ASSERT_EQ(beginTiffImport(72 << 16, 72 << 16, kImportGrey, 0), noErr);
    EXPECT_TRUE(tiffReaderNested()) << "an import in progress is nested";
    endTiffImport();
    EXPECT_FALSE(tiffReaderNested());
    releaseTiffReader();
    stopHookBus();
}
}  // namespace


namespace {
TEST_F(TiffMaskTest, AChannelIsReadReducedAt8And16Bits) {
    // A grey picture with an alpha sample: opaque in the left half. Reduced by 1, 2 and 4
    // (and by a factor of 2.5, whose cells are 3, the nearest whole size: 24 dpi is nearer
    // 28.8 than 36), the mask keeps the half at every depth, a cell holding any opaque pixel
    // being opaque; a 16-bit picture is reduced like an 8-bit one.
    for (uint16_t bits : {uint16_t(8), uint16_t(16)}) {
        StripTiff t;
        t.width = 40;
        t.height = 20;
        t.samples = 2;
        t.bits = bits;
        std::vector<uint8_t> bytes;
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 40; ++x) {
                const uint8_t alpha = x < 20 ? 255 : 0;
                if (bits == 8) bytes.insert(bytes.end(), {9, alpha});
                else bytes.insert(bytes.end(), {9, 9, alpha, alpha});
            }
        t.strips = {bytes};
        TiffBuilder extra;
        extra.add(338, 3, {0});
        t.more = extra.entries;
        RasterBytes file(t.bytes());
        ASSERT_EQ(file.open(), noErr);
        struct Case {
            Fixed factor;
            int32_t width, height, firstClear;
        };
        for (const Case& c : {Case{0x10000, 40, 20, 20}, Case{0x20000, 20, 10, 10}, Case{0x40000, 10, 5, 5},
                              Case{0x28000, 13, 6, 7}}) {
            SCOPED_TRACE(std::to_string(bits) + " bits, factor " + std::to_string(c.factor / 65536.0));
            OffscreenBitmap mask = renderTiffMask(50, 1, 0, c.factor, nullptr, nullptr);
            ASSERT_TRUE(mask) << tiffReaderGlobals().lastError;
            const IntRect b = offscreenBounds(HandleAs<OffscreenBitmapRecord>(mask));
            EXPECT_EQ(b.right - b.left, c.width);
            EXPECT_EQ(b.bottom - b.top, c.height);
            // Values below the threshold are set: the transparent right half.
            EXPECT_FALSE(bitAt(mask, 0, 0, c.height));
            EXPECT_FALSE(bitAt(mask, c.firstClear - 1, c.height - 1, c.height));
            EXPECT_TRUE(bitAt(mask, c.firstClear, 0, c.height));
            EXPECT_TRUE(bitAt(mask, c.width - 1, c.height - 1, c.height));
            disposeOffscreenBitmap(mask);
        }
        EXPECT_FALSE(renderTiffMask(50, 1, 0, 0x8000, nullptr, nullptr));
        EXPECT_EQ(tiffReaderGlobals().lastError, paramErr);
        closeTiffReader();
    }
}
}  // namespace
