// The TIFF pipeline's 16-bit row conversions, on strips read from small TIFF files.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "colour/colour_model_registry.h"
#include "modules/hook_bus.h"
#include "pictures/raster/tiff_reader.h"
#include "pictures/tests/raster_fixtures.h"
#include "pictures/tiff_rows.h"
#include "toolbox/tests/tiff_fixture.h"

namespace {

// Opens the fixture and loads its strip into the reader; the reader is reset afterwards.
// Pixel formats take their channels from the colour-model services.
class TiffRows : public ::testing::Test {
protected:
    // A fatal assertion here makes gtest skip the test body, so no test runs without the
    // colour-model services.
    void SetUp() override { ASSERT_EQ(startColourModelServices(), 1); }
    // One test also calls this halfway through, so it has to be repeatable. The reader lets go of
    // its state before the picture is destroyed, and each handle is nulled after disposal so that
    // a second pass does not dispose it again.
    void TearDown() override {
        resetTiffReaderState();
        releaseTiffReader();
        picture_.reset();
        stopColourModelServices();
        for (Handle& h : step_.buffers) {
            if (h) HandleDispose(h);
            h = nullptr;
        }
    }
    // The assertions here leave only this helper when they fail; the calling test carries on. The
    // reader's failing tag is printed to show where opening stopped.
    void load(const TiffFixture& f) {
        bytes_ = f.bytes();
        picture_ = std::make_unique<RasterBytes>(bytes_);
        ASSERT_EQ(picture_->open(), noErr) << tiffReaderGlobals().failingTag;
        ASSERT_EQ(loadTiffStrip(0), noErr);
    }
    // The step from the strip's 16-bit format to a final one.
    TiffStepContext& step(ColourModelCode model, bool alpha, uint8_t finalDepth, ColourModelCode finalModel) {
        // Needs a loaded strip, because width and height come from the reader. Both formats are
        // cleared on each call, but `channels`, `codes` and the buffers keep what an earlier call
        // in the same test left in them. The final format starts without alpha, trailing byte or
        // inversion; a test that adds a channel or a trailing byte must call `preparePixelFormat`
        // again.
        step_.position = 0;
        std::memset(static_cast<void*>(&step_.current), 0, sizeof step_.current);
        step_.current.width = tiffTagValue(kTagImageWidth);
        step_.current.height = tiffReaderState().rows;
        step_.current.model = model;
        step_.current.depth = 16;
        step_.current.extraChannels = alpha ? 1 : 0;
        step_.current.extraPlacement = kExtraAfterColour;
        step_.current.tableKind = kWordTable;
        preparePixelFormat(&step_.current);
        std::memset(static_cast<void*>(&step_.final), 0, sizeof step_.final);
        step_.final.width = step_.current.width;
        step_.final.height = step_.current.height;
        step_.final.model = finalModel;
        step_.final.depth = finalDepth;
        preparePixelFormat(&step_.final);
        return step_;
    }
    // Follows the handle anew on each call, so a test sees the block that buffer 0 refers to now,
    // not one from an earlier conversion.
    const uint8_t* result() const { return *step_.buffers[0]; }

    std::vector<uint8_t> bytes_;
    std::unique_ptr<RasterBytes> picture_;
    TiffStepContext step_;
};

// Height is the sample count divided by the width, so an empty list gives height 0 and the caller
// must set the height and add the samples itself.
TiffFixture grey(std::vector<uint16_t> samples, uint32_t width, uint16_t cell = 16) {
    TiffFixture f;
    f.width = width;
    f.height = uint32_t(samples.size()) / width;
    // Tags 264 and 265 are the TIFF cell width and cell length; half of their product is the
    // threshold the first test expects.
    f.shortTags = {{264, cell}, {265, cell}};
    for (uint16_t v : samples) f.add16(v);
    return f;
}

TEST_F(TiffRows, GreySamplesAboveTheCellThresholdGiveOneBits) {
    // A cell of 16 x 16: the threshold is 128. Nine samples a row fill a second byte from its top.
    load(grey({0, 128, 129, 65535, 5, 200, 127, 300, 129, 200, 0, 0, 0, 0, 0, 0, 0, 0}, 9));
    // Row one compares as 0,0,1,1,0,1,0,1, which is 0x35, and its ninth sample, 129, sets the top
    // bit of the next byte: 0x80. Row two starts with 200, giving 0x80 0x00. A sample of exactly
    // 128 stays 0.
    TiffStepContext& s = step(kGreyModel, false, 1, kGreyModel);
    s.codes = {kDisplayTarget, kGreyModel};
    ASSERT_TRUE(thresholdGreyRows(&s));
    EXPECT_EQ(s.position, 1);
    EXPECT_EQ(s.current.depth, 1);
    const uint8_t want[4] = {0x35, 0x80, 0x80, 0x00};
    EXPECT_EQ(std::memcmp(result(), want, 4), 0);

    // Inverted targets invert every byte of the row.
    TearDown();
    // The services were stopped by the explicit teardown and must run again before the next load;
    // gtest's own teardown then balances this start.
    SetUp();
    load(grey({0, 128, 129, 65535, 5, 200, 127, 300, 129}, 9));
    TiffStepContext& inverted = step(kGreyModel, false, 1, kGreyModel);
    inverted.final.inverted = 1;
    ASSERT_TRUE(thresholdGreyRows(&inverted));
    // 0x35 becomes 0xCA and 0x80 becomes 0x7F, so the seven unused bits of the last byte are
    // inverted too.
    EXPECT_EQ(result()[0], 0xCA);
    EXPECT_EQ(result()[1], 0x7F);
}

TEST_F(TiffRows, StepsThatDoNotApplyLeaveTheRows) {
    load(grey({10, 500}, 2));
    // Each case breaks one condition of the step and leaves the other three as the passing test
    // has them, so a refusal points to that condition.
    struct Case { int16_t channels; uint8_t depth; ColourModelCode model; uint8_t finalDepth; const char* why; };
    for (const Case& c : {Case{2, 16, kGreyModel, 1, "separate planes"}, Case{1, 8, kGreyModel, 1, "8-bit samples"},
                          Case{1, 16, kRgbModel, 1, "not grey"}, Case{1, 16, kGreyModel, 8, "an 8-bit target"}}) {
        SCOPED_TRACE(c.why);
        TiffStepContext& s = step(c.model, false, c.finalDepth, kGreyModel);
        s.channels = c.channels;
        s.current.depth = c.depth;
        EXPECT_FALSE(thresholdGreyRows(&s));
        // An unmoved position shows that a refused step did not count as done.
        EXPECT_EQ(s.position, 0);
    }
}

// The reader's table for a shift of 8: entry i is i.
void identityTable() {
    // A sample of 0x1000 selects entry 0x10 and 0xFFFF selects entry 255, so 256 entries cover the
    // 16-bit range. All entries are rewritten, which also repairs a table that a test has
    // shortened.
    TiffReaderState& r = tiffReaderState();
    r.sampleMode = kTiffTableMapped;
    r.tableShift = 8;
    r.table.resize(256);
    for (int i = 0; i < 256; ++i) r.table[size_t(i)] = uint16_t(i);
}

TEST_F(TiffRows, DisplayGreyInvertsTheTableAndShowsZeroAsWhite) {
    TiffFixture f = grey({}, 3);
    f.height = 1;
    f.samplesPerPixel = 2;
    f.extraSamples = 1;
    for (uint16_t v : {0x1000, 0xFFFF, 0x0000, 0x8000, 0x8000, 0x0000}) f.add16(v);  // (grey, alpha) pairs
    load(f);
    identityTable();
    tiffReaderState().keepAlpha = true;
    TiffStepContext& s = step(kGreyModel, true, 8, kGreyModel);
    s.final.extraChannels = 1;
    s.final.extraPlacement = kExtraAfterColour;
    // The extra channel was added after `step` had prepared the format, so it is prepared again.
    preparePixelFormat(&s.final);
    s.codes = {kDisplayTarget, kGreyModel};
    // The third pixel tells the alpha rule apart: grey 0x8000 alone would give 0x7F through the
    // inverted table, but its alpha of 0 makes it 0xFF.
    ASSERT_TRUE(convertSixteenBitRows(&s));
    // ~0x10 with its alpha; a zero sample is white whatever the table says; no alpha is white.
    const uint8_t want[6] = {0xEF, 0xFF, 0xFF, 0x80, 0xFF, 0x00};
    EXPECT_EQ(std::memcmp(result(), want, 6), 0);

    // A final format without alpha: the rows are converted into it and it becomes current.
    identityTable();
    TiffStepContext& plain = step(kGreyModel, true, 8, kGreyModel);
    plain.codes = {kDisplayTarget, kGreyModel};
    ASSERT_TRUE(convertSixteenBitRows(&plain));
    EXPECT_FALSE(pixelFormatsDiffer(&plain.current, &plain.final));
    EXPECT_EQ(plain.current.extraChannels, 0);
    const uint8_t flat[3] = {0xEF, 0xFF, 0xFF};
    EXPECT_EQ(std::memcmp(result(), flat, 3), 0);

    // Without the table, a 16-bit final format, other codes or a short table: not this step.
    struct Case { void (*spoil)(TiffStepContext*); const char* why; };
    const Case cases[] = {
        {[](TiffStepContext* c) { c->current.tableKind = kNoTable; }, "no table"},
        {[](TiffStepContext* c) { c->final.depth = 16; }, "a 16-bit final format"},
        {[](TiffStepContext* c) { c->codes = {kDisplayTarget, kRgbModel}; }, "to RGB"},
        {[](TiffStepContext*) { tiffReaderState().table.resize(100); }, "a table that misses samples"},
    };
    // Table and step are rebuilt for each case, because the spoilers change shared state that
    // would otherwise carry over. With 100 entries, the sample 0x8000 would need entry 128.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        identityTable();
        TiffStepContext& again = step(kGreyModel, true, 8, kGreyModel);
        again.codes = {kDisplayTarget, kGreyModel};
        c.spoil(&again);
        EXPECT_FALSE(convertSixteenBitRows(&again));
    }
}

struct SeenRow { std::vector<uint8_t> bytes; int16_t rgb; };
// Points to a vector local to the test, so it is set before the handler can run and cleared once
// the bus has stopped.
std::vector<SeenRow>* gSeen = nullptr;

// A colour-management module: records each row and turns CMYK into RGB (1 - C - K, ...).
int32_t manageRow(void* block, void*) {
    // The row is copied before it is changed, so the test sees the bytes as they were handed over.
    // The conversion works in place, four bytes a pixel.
    auto* row = static_cast<ColourManagedRow*>(block);
    gSeen->push_back({std::vector<uint8_t>(row->row, row->row + row->length), row->rgb});
    if (!row->rgb) {
        for (int32_t i = 0; i < row->length; i += 4) {
            uint8_t* p = row->row + i;
            // The sum can go below zero and is clamped: C 0xFF with K 0x10 gives -16, stored as 0.
            // K is read for all three colours, so it is cleared only after the loop.
            for (int c = 0; c < 3; ++c) p[c] = uint8_t(std::max(0, 255 - p[c] - p[3]));
            p[3] = 0;
        }
    }
    return 0;
}

TEST_F(TiffRows, ColourRowsGoToTheColourManagementModules) {
    TiffFixture f = grey({}, 2);
    f.height = 1;
    f.samplesPerPixel = 4;
    f.photometric = 5;
    for (uint16_t v : {0x1000, 0x2000, 0x3000, 0x0000, 0xFF00, 0x0000, 0x0000, 0x1000}) f.add16(v);
    load(f);
    identityTable();
    TiffStepContext& s = step(kCmykModel, false, 8, kRgbModel);
    // The trailing byte makes an RGB pixel four bytes wide, the same as CMYK, which is why the
    // expected rows have a 0 after each triple.
    s.final.trailBytes = 1;
    preparePixelFormat(&s.final);
    s.codes = {kDisplayTarget, kRgbModel};
    // Without a module the general conversion serves.
    startHookBus();
    EXPECT_FALSE(convertSixteenBitRows(&s));
    std::vector<SeenRow> seen;
    gSeen = &seen;
    ASSERT_EQ(registerCodeHandler(kProgramOwnerCode, kColourManageRowsHook, manageRow, kHookModeInTurn, 100, nullptr,
                                  nullptr),
              0);
    // The outcome is kept in a variable so that the bus is stopped and the global cleared before a
    // failing assertion can leave the test.
    const bool applied = convertSixteenBitRows(&s);
    stopHookBus();
    gSeen = nullptr;
    ASSERT_TRUE(applied);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].rgb, 0);
    // These are the high bytes of the samples, not inverted as display grey is.
    EXPECT_EQ(seen[0].bytes, (std::vector<uint8_t>{0x10, 0x20, 0x30, 0x00, 0xFF, 0x00, 0x00, 0x10}));
    const uint8_t want[8] = {0xEF, 0xDF, 0xCF, 0, 0, 0xEF, 0xEF, 0};
    EXPECT_EQ(std::memcmp(result(), want, 8), 0);
}

TEST_F(TiffRows, SixteenBitSamplesAreMappedInPlace) {
    TiffFixture f = grey({0x0100, 0x0200}, 2);
    load(f);
    identityTable();
    uint16_t row[2] = {0x0100, 0x0200};
    // With true the samples stay untouched; a table lookup would have turned 0x0100 into 1.
    EXPECT_EQ(mapSixteenBitSamples(row, true), 1);
    EXPECT_EQ(row[0], 0x0100) << "kept";
    EXPECT_EQ(mapSixteenBitSamples(row, false), 1);
    // Entry 1 holds 1, and 0xFFFF - 1 is 0xFFFE. Inverting the sample itself would have given
    // 0xFEFF.
    EXPECT_EQ(row[0], 0xFFFE);
    EXPECT_EQ(row[1], 0xFFFD);
    tiffReaderState().extraSamples = true;
    uint16_t pairs[4] = {0x0300, 0xFFFF, 0x0400, 0x0000};
    // Samples now come in pairs, and only the first of each goes through the table: 0x0300 gives
    // 0xFFFF - 3. The second stays 0xFFFF, where a lookup would have made it 0xFF00.
    EXPECT_EQ(mapSixteenBitSamples(pairs, false), 1);
    EXPECT_EQ(pairs[0], 0xFFFC);
    EXPECT_EQ(pairs[1], 0xFFFF) << "no alpha";
    tiffReaderState().sampleMode = 0;
    EXPECT_EQ(mapSixteenBitSamples(row, false), 0);
}

}  // namespace

namespace {

// Strips come from the raster reader in any order: each holds its own rows, the last one
// the rows left, and a strip past the picture is refused.
TEST(TiffRowsStrips, StripsAreReadThroughTheRasterReader) {
    ASSERT_EQ(startColourModelServices(), 1);
    StripTiff t;
    t.width = 3;
    t.height = 5;
    t.rowsPerStrip = 2;
    t.bits = 16;
    t.bigEndian = true;
    // Five rows at two a strip make strips of 2, 2 and 1 rows, hence 6, 6 and 3 samples. Each
    // strip starts from its own multiple of 0x1234, so rows from the wrong strip would show.
    for (int strip = 0; strip < 3; ++strip) {
        std::vector<uint8_t> bytes;
        for (int i = 0; i < (strip == 2 ? 3 : 6); ++i) {
            const uint16_t v = uint16_t(0x1234 * (strip + 1) + i);
            // High byte first, to match the big-endian file; the samples are later compared as
            // native 16-bit values, so the reader must have put them in machine order.
            bytes.push_back(uint8_t(v >> 8));
            bytes.push_back(uint8_t(v));
        }
        t.strips.push_back(bytes);
    }
    {
        RasterBytes picture(t.bytes());
        ASSERT_EQ(picture.open(), noErr);
        // Starting with the short strip checks that the row count goes back up to 2 for the next
        // one.
        for (int strip : {2, 0, 1}) {
            SCOPED_TRACE(strip);
            ASSERT_EQ(loadTiffStrip(strip), noErr);
            ASSERT_EQ(tiffReaderState().rows, strip == 2 ? 1 : 2);
            EXPECT_EQ(tiffReaderState().rowWidth, 3);
            const uint16_t* samples = reinterpret_cast<const uint16_t*>(*tiffReaderState().strip);
            for (int i = 0; i < 3 * tiffReaderState().rows; ++i) EXPECT_EQ(samples[i], uint16_t(0x1234 * (strip + 1) + i));
        }
        EXPECT_EQ(loadTiffStrip(3), paramErr);
        EXPECT_EQ(loadTiffStrip(-1), paramErr);
        // The reader is reset and released while the picture still exists, in the same order as
        // the fixture's teardown.
        resetTiffReaderState();
        releaseTiffReader();
    }
    EXPECT_EQ(loadTiffStrip(0), paramErr);  // no picture open
    stopColourModelServices();
}

}  // namespace
