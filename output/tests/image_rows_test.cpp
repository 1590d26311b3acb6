#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "colour/colour_conversion.h"
#include "output/image_rows.h"
#include "output/ps_draw_procs.h"
#include "output/ps_stream.h"
#include "output/tests/ghostscript_run.h"
#include "output/tests/ps_stream_capture.h"

namespace {

constexpr uint32_t kSeparations = 1u << 1;

TEST(ImageColourType, FollowsSeparationsMaskProcessInksAndModel) {
    struct Case {
        ColourModelCode model;
        int16_t kind;
        uint32_t options, flags;
        bool twoColour, mask;
        ImageColourType want;
    } cases[] = {
        // Separations: grey whatever the model, the mask form kept.
        {kRgbModel, 0, 0, kSeparations, false, false, kImageTypeGrey},
        {kCmykModel, 2, 1u << 12, kSeparations, true, false, kImageTypeGrey},
        {kSixColourModel, 1, 0, kSeparations, false, true, kImageTypeMask},
        {kRgbModel, 1, 0, 0, false, true, kImageTypeMask},
        // Colours written as process inks: one-bit pictures stay one-bit, a two-colour grey
        // picture is grey of one bit.
        {kCmykModel, 1, 1u << 12, 0, false, false, kImageTypeOneBit},
        {kCmykModel, 1, 1u << 15, 0, false, false, kImageTypeOneBit},
        {kCmykModel, 2, 1u << 14, 0, true, false, kImageTypeGreyOfOneBit},
        {kCmykModel, 2, 1u << 14, 0, false, false, kImageTypeCmyk},
        {kRgbModel, 1, 1u << 13, 0, false, false, kImageTypeRgb},
        {kGreyModel, 0, 0, 0, false, false, kImageTypeGrey},
        {kRgbModel, 0, 0, 0, false, false, kImageTypeRgb},
        {kCmykModel, 0, 0, 0, false, false, kImageTypeCmyk},
        {kSixColourModel, 0, 0, 0, false, false, kImageTypeSixColour},
        {fourCC("JLAB"), 0, 0, 0, false, false, kImageTypeNone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(&c - cases));
        EXPECT_EQ(imageColourTypeOf(c.model, c.kind, {c.options, c.flags}, c.twoColour, c.mask), c.want);
    }
    EXPECT_EQ(imageTypeModel(kImageTypeGreyOfOneBit), kGreyModel);
    EXPECT_EQ(imageTypeModel(kImageTypeNone), 0u);
}

TEST(RowConverter, TurnsPictureRowsIntoTheOutputModel) {
    const std::vector<uint8_t> rgb = {255, 0, 0, 16, 32, 48, 255, 255, 255};
    auto luminance = [](uint8_t r, uint8_t g, uint8_t b) {
        return uint8_t(luminanceOf({uint16_t(r * 257), uint16_t(g * 257), uint16_t(b * 257)}) >> 8);
    };
    auto converted = [&](int16_t kind, ColourModelCode model, const std::vector<uint8_t>& in) {
        auto c = newRowConverter(3, kind, model);
        EXPECT_TRUE(c);
        if (!c) return std::vector<uint8_t>();
        std::copy(in.begin(), in.end(), c->sourceRow());
        const uint8_t* out = c->convert();
        return std::vector<uint8_t>(out, out + 3 * c->components());
    };
    EXPECT_EQ(converted(0, kRgbModel, rgb), rgb);
    EXPECT_EQ(converted(0, kGreyModel, rgb),
              (std::vector<uint8_t>{luminance(255, 0, 0), luminance(16, 32, 48), luminance(255, 255, 255)}));
    std::vector<uint8_t> cmyk;
    for (size_t i = 0; i < rgb.size(); i += 3) {
        const uint16_t in[3] = {uint16_t(rgb[i] * 257), uint16_t(rgb[i + 1] * 257), uint16_t(rgb[i + 2] * 257)};
        uint16_t out[4];
        rgbToCmyk(in, out);
        for (uint16_t v : out) cmyk.push_back(uint8_t(v >> 8));
    }
    EXPECT_EQ(converted(0, kCmykModel, rgb), cmyk);
    // A grey picture's rows: grey as it is, black ink in CMYK, the grey thrice in RGB.
    const std::vector<uint8_t> grey = {0, 128, 255};
    EXPECT_EQ(converted(2, kGreyModel, grey), grey);
    EXPECT_EQ(converted(2, kCmykModel, grey), (std::vector<uint8_t>{0, 0, 0, 255, 0, 0, 0, 127, 0, 0, 0, 0}));
    EXPECT_EQ(converted(2, kRgbModel, grey), (std::vector<uint8_t>{0, 0, 0, 128, 128, 128, 255, 255, 255}));
    // One component kept in place; an index past the components takes the first.
    auto c = newRowConverter(3, 0, kCmykModel);
    ASSERT_TRUE(c);
    std::copy(rgb.begin(), rgb.end(), c->sourceRow());
    c->convert();
    c->extractComponent(4);
    EXPECT_EQ(std::vector<uint8_t>(c->row(), c->row() + 3), (std::vector<uint8_t>{cmyk[0], cmyk[4], cmyk[8]}));
    // No converter for a model it cannot write, an empty row, or a row whose buffer would
    // pass what a 32-bit count holds (counted in 64 bits, never cut).
    EXPECT_FALSE(newRowConverter(3, 0, kSixColourModel));
    EXPECT_FALSE(newRowConverter(0, 0, kRgbModel));
    EXPECT_FALSE(newRowConverter(INT32_MAX / 2, 0, kCmykModel));
}

class LookupTest : public PsStreamCapture {};

TEST_F(LookupTest, TwoColourVectorsMixColourAndBackgroundByLevel) {
    const std::vector<uint16_t> background = {0, 0xFFFF}, colour = {0xFFFF, 0x8000};
    const auto many = buildLookupVectors(background, colour, true);
    ASSERT_EQ(many.size(), 256u);
    EXPECT_EQ(many.front(), (std::vector<uint8_t>{0xFF, 0x7F}));  // full colour, cut to its high byte
    EXPECT_EQ(many.back(), (std::vector<uint8_t>{0x00, 0xFF}));    // the background alone
    EXPECT_EQ(many[128], (std::vector<uint8_t>{uint8_t((uint64_t(0xFFFF - 257 * 128) * 0xFFFF) >> 24),
                                               uint8_t((uint64_t(0xFFFF - 257 * 128) * 0x8000 + uint64_t(257 * 128) * 0xFFFF) >> 24)}));
    EXPECT_EQ(buildLookupVectors(background, colour, false).size(), 1u);
    // Ten-byte vectors break their line after every second vector; Ghostscript reads the
    // string back byte for byte.
    std::vector<std::vector<uint8_t>> ten(5, std::vector<uint8_t>(10));
    for (size_t i = 0; i < ten.size(); ++i)
        for (size_t k = 0; k < 10; ++k) ten[i][k] = uint8_t(i * 16 + k);
    psWriteLookupHex(ten);
    const std::string hex = take();
    EXPECT_EQ(std::count(hex.begin(), hex.end(), '\n'), 3);
    EXPECT_EQ(hex.substr(1, 41), "0001020304050607080910111213141516171819\n");
    const GhostscriptRun run = runGhostscript(hex + "{ = } forall\n");
    ASSERT_EQ(run.status, 0) << run.err;
    std::istringstream in(run.out);
    std::vector<int> read;
    for (int v; in >> v;) read.push_back(v);
    std::vector<int> want;
    for (const auto& v : ten) want.insert(want.end(), v.begin(), v.end());
    EXPECT_EQ(read, want);
    // Small vectors go several to a line: 3-byte vectors ten a line.
    psWriteLookupHex(std::vector<std::vector<uint8_t>>(25, std::vector<uint8_t>(3, 0xAB)));
    const std::string small = take();
    EXPECT_EQ(std::count(small.begin(), small.end(), '\n'), 3);
}

class ImageRowsTest : public PsStreamCapture {
protected:
    void SetUp() override {
        PsStreamCapture::SetUp();
        setPsDataEncoding({1, false});  // raw bytes, so that the rows read back as they are
    }
    void TearDown() override {
        setPsDataEncoding({0, false});
        PsStreamCapture::TearDown();
    }
};

TEST_F(ImageRowsTest, WritesWholePixelsOrOnePlateAndWhiteAfterTheSource) {
    // Two RGB pixels a row; the source gives one row, so the second is white.
    const std::vector<uint8_t> rgb = {255, 0, 0, 0, 0, 255};
    const auto source = [&](int32_t row, uint8_t* at) {
        if (row > 0) return false;
        std::copy(rgb.begin(), rgb.end(), at);
        return true;
    };
    auto c = newRowConverter(2, 0, kCmykModel);
    ASSERT_TRUE(c);
    std::copy(rgb.begin(), rgb.end(), c->sourceRow());
    const std::vector<uint8_t> cmyk(c->convert(), c->convert() + 8);
    const auto bytes = [](const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); };

    // Whole CMYK pixels go as the row's four planes: each ink's bytes of the row in turn.
    psWriteImageRows(*c, source, 2, kWholePixels);
    std::vector<uint8_t> want;
    for (size_t ink = 0; ink < 4; ++ink) want.insert(want.end(), {cmyk[ink], cmyk[4 + ink]});
    want.insert(want.end(), 8, 0);  // white: no ink
    EXPECT_EQ(bytes(take()), want);
    // A plate: its component of each pixel as the plate's grey (full ink dark).
    for (int32_t component = 0; component < 4; ++component) {
        psWriteImageRows(*c, source, 2, component);
        EXPECT_EQ(bytes(take()), (std::vector<uint8_t>{uint8_t(255 - cmyk[size_t(component)]),
                                                       uint8_t(255 - cmyk[size_t(4 + component)]), 255, 255}))
            << component;
    }
    // A plate of no process ink knocks out in white; no rows, nothing; an output error
    // stops the rows.
    psWriteImageRows(*c, source, 2, kNoPlateComponent);
    EXPECT_EQ(bytes(take()), (std::vector<uint8_t>{255, 255, 255, 255}));
    psWriteImageRows(*c, source, 0, kWholePixels);
    EXPECT_EQ(take(), "");
    outputErrorWord() = -108;
    psWriteImageRows(*c, source, 2, kWholePixels);
    EXPECT_EQ(take(), "");
}

TEST(CopyPixelRun, CopiesARunOfARowAndRefusesOneOutsideTheBuffer) {
    // Three rows of four 3-byte pixels, 12 bytes a row (a stride of 14 with padding).
    std::vector<uint8_t> buffer(3 * 14);
    for (size_t i = 0; i < buffer.size(); ++i) buffer[i] = uint8_t(i);
    struct Case {
        int32_t row, first, count;
        size_t stride;
        bool ok;
        size_t from;
    } cases[] = {
        {0, 0, 4, 14, true, 0},
        {2, 1, 3, 14, true, 2 * 14 + 3},
        {1, 0, 0, 14, true, 14},         // an empty run copies nothing
        {2, 2, 3, 14, false, 0},         // past the row's end
        {3, 0, 1, 14, false, 0},         // past the last row
        {-1, 0, 1, 14, false, 0},
        {0, -1, 1, 14, false, 0},
        {INT32_MAX, INT32_MAX, INT32_MAX, SIZE_MAX / 2, false, 0},  // no wrap in 64 bits
        {INT32_MAX, 0, 1, (SIZE_MAX >> 30) + 1, false, 0},          // a row whose place wraps
        {0, 0, 1, 0, false, 0},                                     // no stride
    };
    for (const Case& c : cases) {
        // Room for the run (a refused huge run gets a small buffer that it must not touch).
        std::vector<uint8_t> out(size_t(std::clamp(c.count, 0, 16)) * 3 + 1, 0xEE);
        EXPECT_EQ(copyPixelRun(buffer.data(), buffer.size(), c.row, c.first, c.count, c.stride, 3, out.data()), c.ok)
            << c.row << " " << c.first;
        if (!c.ok) {
            EXPECT_EQ(out[0], 0xEE);
            continue;
        }
        for (size_t k = 0; k < size_t(c.count) * 3; ++k) EXPECT_EQ(out[k], buffer[c.from + k]);
        EXPECT_EQ(out.back(), 0xEE);
    }
}

}  // namespace
