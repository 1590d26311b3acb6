// The import of raster pictures into bands: cell sizes, the tone table, the step protocol
// on hooks 250 and 251 with the reader's nesting, and bands of files that ImageMagick
// writes compared with ImageMagick's own decode of them, box-filtered to the same cells.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "colour/colour_model_registry.h"
#include "fileformat/handle_file.h"
#include "modules/app_preferences.h"
#include "modules/hook_bus.h"
#include "modules/module_callback_table.h"
#include "pictures/raster/scitex_pictures.h"
#include "pictures/raster/tiff_import.h"
#include "pictures/raster/tiff_reader.h"
#include "pictures/raster/tiff_tag_table.h"
#include "pictures/tests/raster_fixtures.h"
#include "toolbox/memory.h"
#include "toolbox/tests/run_program.h"
#include "toolbox/tests/temp_folder.h"

namespace {

// One dot per inch in 16.16 fixed point, so 72 * kDpi is 0x480000.
constexpr Fixed kDpi = 0x10000;

// Each test runs with freshly started colour model services and leaves no picture in the reader,
// whose state is shared by the whole program.
class TiffImportTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(startColourModelServices(), 1); }
    void TearDown() override {
        // The reader is released while the colour model services still run, and only then are they
        // stopped.
        releaseTiffReader();
        stopColourModelServices();
    }
};

// An 8-bit grey picture (WhiteIsZero, so its bytes are ink already) at a resolution.
std::vector<uint8_t> greyPicture(uint32_t width, uint32_t height, const std::vector<uint8_t>& bytes, uint32_t dpi) {
    // All rows lie in one strip, one byte a pixel, so `bytes` must hold width x height values. The
    // resolution decides, against the import's target, how many pixels go into a cell.
    StripTiff t;
    t.width = width;
    t.height = height;
    t.photometric = 0;
    t.strips = {bytes};
    t.more = resolutionEntries(dpi);
    return t.bytes();
}

// Parameters of an import at 72 dpi of several lines a band (the general steps' own
// callers fill them so).
TiffImportParameters bandParameters(int16_t kind, uint32_t colourSpace, uint32_t output, uint8_t depth) {
    // Everything not set here is zero, options and kept channel included. The budget of 1000 is
    // enough for the small pictures of these tests to arrive with all their lines in one band.
    TiffImportParameters p{};
    p.xResolution = p.yResolution = 72 * kDpi;
    p.outputKind = kind;
    p.colourSpace = colourSpace;
    p.outputColourSpace = output;
    p.format.depth = depth;
    p.bandBudget = 1000;
    return p;
}

// A cell of n pixels reads the file at resolution / n. At 300 dpi, 4 pixels give 75 and 5 give 60;
// 75 is 3 away from a target of 72 and 60 is 12 away, so 4 wins.
TEST(TiffCellSizes, TargetResolutions) {
    struct Case {
        int32_t cell;
        Fixed resolution, target;
        bool atOrAbove;
        int32_t want;
        const char* why;
    };
    const Case cases[] = {
        {1, 300 * kDpi, 72 * kDpi, false, 4, "75 dpi is nearer 72 than 60"},
        {1, 300 * kDpi, 72 * kDpi, true, 4, "75 stays above 72, 60 would not"},
        {1, 300 * kDpi, 300 * kDpi, false, 1, "the file's own resolution"},
        {1, 300 * kDpi, 300 * kDpi, true, 1, "at the target already"},
        {1, 72 * kDpi, 300 * kDpi, true, 1, "a target above the file keeps single pixels"},
        {2, 300 * kDpi, 40 * kDpi, false, 8, "cells grow in steps of the tag's cell"},
        {1, 300 * kDpi, 0, false, 50, "no target: as coarse as the side allows"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // The last argument is the side that limits the cell. It decides only the row without a
        // target; in the row with a cell of 2 the candidates are 2, 4, 6 and 8, and 300 / 8 = 37.5
        // is nearer to 40 than 300 / 6 = 50.
        EXPECT_EQ(chooseTiffCellSize(c.cell, c.resolution, c.target, c.atOrAbove, 50), c.want);
    }
}

// 144 dpi read at 72 makes 2 x 2 cells, so the picture becomes a single output pixel.
TEST_F(TiffImportTest, SumsAndToneTableOfTwoByTwoCells) {
    RasterBytes file(greyPicture(2, 2, {10, 20, 30, 40}, 144));
    ASSERT_EQ(file.open(), noErr);
    ASSERT_EQ(beginTiffImport(72 * kDpi, 72 * kDpi, kImportGrey, 0), noErr);
    const TiffImport& im = tiffImport();
    EXPECT_EQ(im.cellWidth, 2);
    EXPECT_EQ(im.cellLength, 2);
    // The table has one entry for each shifted sum from 0 to 510, and the highest sum of a cell is
    // 4 x 255 = 1020. The cell here sums to 100, which is entry 50 and gives 25, the mean of its
    // four pixels.
    ASSERT_EQ(im.toneTable.size(), 511u);  // c = 1020 >> 1
    EXPECT_EQ(im.toneShift, 1);
    EXPECT_EQ(im.toneTable[50], 50 * 255 / 510);
    // The call delivers raw cell sums, before the tone table is applied, and so 100 and not 25.
    uint16_t sums[2] = {};
    ASSERT_EQ(accumulateTiffLine(sums), noErr);
    EXPECT_EQ(sums[0], 100);
    EXPECT_EQ(endTiffImport(), noErr);
}

// The import's colour state is on the stack while it runs and off it after.
TEST_F(TiffImportTest, TheImportsColourStateIsOnTheStackWhileItRuns) {
    ASSERT_EQ(initColourStateStack(), 0);
    // The depth is measured and not taken to be zero, so the test checks only what the import
    // itself adds and removes.
    const int32_t before = colourStateDepth();
    RasterBytes file(greyPicture(2, 2, {10, 20, 30, 40}, 144));
    ASSERT_EQ(file.open(), noErr);
    ASSERT_EQ(beginTiffImport(72 * kDpi, 72 * kDpi, kImportGrey, 0), noErr);
    EXPECT_EQ(colourStateDepth(), before + 1);
    EXPECT_EQ(endTiffImport(), noErr);
    EXPECT_EQ(colourStateDepth(), before);
    disposeColourStateStack();
}

TEST_F(TiffImportTest, BilevelCellsThresholdAtHalf) {
    // 4 x 4 cells of a 1-bit picture at 288 dpi read at 72: nine ink pixels in the first
    // cell, seven in the second.
    StripTiff t;
    // Four rows of one byte hold the two cells side by side. The high halves F, E, 2, 1 have 4 + 3
    // + 1 + 1 = 9 bits set, the low halves 7, 3, 1, 1 have 3 + 2 + 1 + 1 = 7.
    t.width = 8;
    t.height = 4;
    t.bits = 1;
    t.photometric = 0;  // 1 is black: ink
    t.strips = {{0xF7, 0xE3, 0x21, 0x11}};
    t.more = resolutionEntries(288);
    RasterBytes file(t.bytes());
    ASSERT_EQ(file.open(), noErr);
    ASSERT_EQ(beginTiffImport(72 * kDpi, 72 * kDpi, kImportBilevel, 0), noErr);
    const TiffImport& im = tiffImport();
    ASSERT_EQ(im.cellWidth, 4);
    ASSERT_EQ(im.outputWidth, 2);
    // A cell of 16 pixels can hold 0 to 16 ink pixels, which makes 17 entries, and the table turns
    // to full ink at 8, half of the cell.
    EXPECT_EQ(im.toneTable.size(), 17u);
    EXPECT_EQ(im.toneTable[7], 0);
    EXPECT_EQ(im.toneTable[8], 255);
    uint16_t sums[2] = {};
    ASSERT_EQ(accumulateTiffLine(sums), noErr);
    EXPECT_EQ(sums[0], 9);
    EXPECT_EQ(sums[1], 7);
    // The only output line has been read by now. Ending the import and beginning another on the
    // same open picture starts again at the first line.
    endTiffImport();
    // Through a band: the band's bits are white where there is no ink.
    ASSERT_EQ(beginTiffImport(72 * kDpi, 72 * kDpi, kImportBilevel, 0), noErr);
    TiffBandRequest request;
    ASSERT_EQ(deliverTiffBand(&request), noErr);
    ASSERT_EQ(request.lines, 1);
    // The mask keeps the two leftmost bits, one for each cell; the rest of the byte is not part of
    // the picture.
    EXPECT_EQ((*request.band)[0] & 0xC0, 0x40) << "the first cell is ink (0), the second white (1)";
    TiffBandRequest after;
    // The end of the picture is not an error: the call answers noErr with no band and no lines.
    // The loops in these tests stop on the missing band for that reason.
    EXPECT_EQ(deliverTiffBand(&after), noErr);
    EXPECT_FALSE(after.band);
    EXPECT_EQ(after.lines, 0);
    endTiffImport();
}

// 1200 dpi read at 10 would ask for cells of 120 pixels. The picture is 64 x 32, so a cell of 32
// would still fit, and it is the limit for bilevel cells that gives 16.
TEST_F(TiffImportTest, BilevelCellsStopAtSixteen) {
    StripTiff t;
    t.width = 64;
    t.height = 32;
    t.bits = 1;
    t.photometric = 0;
    t.strips = {std::vector<uint8_t>(8 * 32, 0)};
    t.more = resolutionEntries(1200);
    RasterBytes file(t.bytes());
    ASSERT_EQ(file.open(), noErr);
    ASSERT_EQ(beginTiffImport(10 * kDpi, 10 * kDpi, kImportBilevel, 0), noErr);
    EXPECT_EQ(tiffImport().cellWidth, 16);
    EXPECT_EQ(tiffImport().cellLength, 16);
    endTiffImport();
}

TEST_F(TiffImportTest, SumsOfLabDeepAndDisplayPictures) {
    // Lab (50, -10, +20) as bytes: the a and b samples are offset into unsigned sums.
    StripTiff lab;
    // Photometric 8 is CIE Lab, whose a and b samples are signed bytes. Adding 128 turns -10 into
    // 118 and 20 into 148, while the lightness of 50 stays as it is.
    lab.width = 1;
    lab.samples = 3;
    lab.photometric = 8;
    lab.strips = {{50, uint8_t(-10), 20}};
    RasterBytes labFile(lab.bytes());
    ASSERT_EQ(labFile.open(), noErr);
    ASSERT_EQ(beginTiffImport(72 * kDpi, 72 * kDpi, kImportColour, 0), noErr);
    uint16_t sums[3] = {};
    ASSERT_EQ(accumulateTiffLine(sums), noErr);
    EXPECT_EQ(std::vector<uint16_t>(sums, sums + 3), (std::vector<uint16_t>{50, 118, 148}));
    endTiffImport();

    // A 16-bit sample 0x1234 of an 'II' file adds its high byte.
    StripTiff deep;
    // The array still holds the Lab sums when this picture is read into it. Getting 0x12 and not
    // 50 + 0x12 shows that the call sets a line's sums and does not add to what the caller left
    // there.
    deep.width = 1;
    deep.bits = 16;
    deep.photometric = 0;
    deep.strips = {{0x34, 0x12}};
    RasterBytes deepFile(deep.bytes());
    ASSERT_EQ(deepFile.open(), noErr);
    ASSERT_EQ(beginTiffImport(72 * kDpi, 72 * kDpi, kImportGrey, 0), noErr);
    ASSERT_EQ(accumulateTiffLine(sums), noErr);
    EXPECT_EQ(sums[0], 0x12);
    endTiffImport();

    // Grey display output: a cell without ink maps to 1, never to 0; a DotRange of the
    // whole range leaves the table a plain ramp.
    StripTiff grey;
    // Two single-pixel cells, so a sum is just the sample and the table has one entry for each of
    // the 256 levels.
    grey.width = 2;
    grey.photometric = 0;
    grey.strips = {{0, 200}};
    TiffBuilder dots;
    // Tag 336 is DotRange, the sample values that stand for no ink and for full ink.
    dots.add(336, 3, {0, 255});
    grey.more = dots.entries;
    RasterBytes greyFile(grey.bytes());
    ASSERT_EQ(greyFile.open(), noErr);
    TiffImportParameters p{};
    p.xResolution = p.yResolution = 72 * kDpi;
    p.outputKind = kImportGrey;
    p.outputColourSpace = fourCC("VDSP");
    ASSERT_EQ(runTiffImport(&p), noErr);
    // The reference points into the running import, so the table is checked before the import
    // ends.
    const std::vector<uint16_t>& table = tiffImport().toneTable;
    ASSERT_EQ(table.size(), 256u);
    EXPECT_EQ(table[0], 1);
    for (int i = 1; i < 256; ++i) ASSERT_EQ(table[size_t(i)], i);
    endTiffImport();
}

// At 600 dpi a target of 72 would be met best by cells of 8 pixels, which give 75 dpi. The picture
// is 8 x 8 and has room for such a cell, so its size is not what keeps the cells at 1.
TEST_F(TiffImportTest, SixteenBitGreyKeepsSinglePixelCells) {
    StripTiff t;
    t.width = 8;
    t.height = 8;
    t.bits = 16;
    t.photometric = 1;
    t.strips = {std::vector<uint8_t>(8 * 8 * 2, 0x80)};
    t.more = resolutionEntries(600);
    RasterBytes file(t.bytes());
    ASSERT_EQ(file.open(), noErr);
    ASSERT_EQ(beginTiffImport(72 * kDpi, 72 * kDpi, kImportGrey, 1), noErr);
    EXPECT_EQ(tiffImport().cellWidth, 1);
    EXPECT_EQ(tiffImport().cellLength, 1);
    endTiffImport();
}

TEST_F(TiffImportTest, WindowOutsideTheOutputStartsAtZero) {
    RasterBytes file(greyPicture(4, 4, std::vector<uint8_t>(16, 7), 72));
    ASSERT_EQ(file.open(), noErr);
    ASSERT_EQ(beginTiffImport(72 * kDpi, 72 * kDpi, kImportGrey, 0), noErr);
    const TiffImportWindow window{9, 1, 3, 9};
    ASSERT_EQ(setTiffImportWindow(&window), noErr);
    const TiffImport& im = tiffImport();
    EXPECT_EQ(im.firstColumn, 0);
    EXPECT_EQ(im.firstLine, 1);
    EXPECT_EQ(im.columns, 3);
    EXPECT_EQ(im.endLine, 4);
    TiffBandRequest request;
    int32_t lines = 0;
    while (deliverTiffBand(&request) == noErr && request.band) lines += request.lines;
    EXPECT_EQ(lines, 3);
    endTiffImport();
}

// A module that takes step 20 and counts every step announced.
struct StepLog {
    // The steps offered before they run and the steps announced after, each in order and with
    // repeats.
    std::vector<int32_t> offered, done;
    // The step the module takes; -1 matches none, so by default the module only listens.
    int32_t take = -1;
    int16_t error = 0;  // the taking module's answer
};
// The handlers below are plain functions and reach the running test's log through this pointer.
// They use it without a check, so it must be set for as long as they are registered.
StepLog* gLog = nullptr;
// Taking a step is told through the block: `done` stops the program's own work for it and `error`
// becomes the step's result. The returned 0 is the same whether the step is taken or not.
int32_t offered(void* block, void*) {
    auto* b = static_cast<TiffImportStepBlock*>(block);
    gLog->offered.push_back(b->step);
    if (b->step == gLog->take) {
        b->done = 1;
        b->error = gLog->error;
    }
    return 0;
}
// Only records the step, so a test can see that the announcement comes after taken steps as well.
int32_t announced(void* block, void*) {
    gLog->done.push_back(static_cast<TiffImportStepBlock*>(block)->step);
    return 0;
}

// Adds the hook bus, the reader's nesting handler and the two logging handlers to the plain
// fixture, so every step of an import passes through the test's log.
class TiffImportHooks : public TiffImportTest {
protected:
    void SetUp() override {
        // The colour model services are started first, then the bus, and the handlers are
        // registered once the bus runs and the log they write to is in place.
        TiffImportTest::SetUp();
        startHookBus();
        gLog = &log_;
        ASSERT_EQ(installTiffNestingHandler(), 0);
        ASSERT_EQ(registerCodeHandler(kProgramOwnerCode, kImportStepHook, offered, kHookModeInTurn, 100, nullptr,
                                      nullptr),
                  0);
        ASSERT_EQ(registerCodeHandler(kProgramOwnerCode, kImportStepDoneHook, announced, kHookModeInTurn, 100,
                                      nullptr, nullptr),
                  0);
    }
    void TearDown() override {
        // The reader goes first, while the bus and the log are still there: an import that a
        // failed test left open may offer its closing step to the handlers, which write to the
        // log.
        releaseTiffReader();
        stopHookBus();
        gLog = nullptr;
        TiffImportTest::TearDown();
    }
    StepLog log_;
};

TEST_F(TiffImportHooks, EveryStepIsOfferedAndAnnounced) {
    RasterBytes file(greyPicture(4, 2, std::vector<uint8_t>(8, 7), 72));
    ASSERT_EQ(file.open(), noErr);
    ASSERT_EQ(beginTiffImport(72 * kDpi, 72 * kDpi, kImportGrey, 0), noErr);
    // Step 3 is the set-up as a whole and is offered first; the steps after it run inside it. Step
    // 2, which frees the bands of the import before, therefore comes second.
    const std::vector<int32_t> setUp = {3, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
    EXPECT_EQ(log_.offered, setUp);
    EXPECT_TRUE(tiffReaderNested());
    // A module that takes step 20 stops the program's own reading; 251 still comes.
    log_ = StepLog{};
    // The log is reset in place, so the pointer the handlers use stays valid, and the module now
    // takes the reading of a band.
    log_.take = 20;
    TiffBandRequest request;
    ASSERT_EQ(deliverTiffBand(&request), noErr);
    EXPECT_FALSE(request.band);
    // The line counter has not moved, since none of the program's own reading ran.
    EXPECT_EQ(tiffImport().nextLine, 0);
    EXPECT_EQ(log_.done, std::vector<int32_t>{20});
    // Closing the reader during the import ends it (step 21) and the nesting with it.
    log_ = StepLog{};
    // No end is called for the import here: closing the reader must do that by itself.
    closeTiffReader();
    EXPECT_FALSE(tiffReaderNested());
    EXPECT_FALSE(tiffImport().active);
    EXPECT_NE(std::find(log_.offered.begin(), log_.offered.end(), 21), log_.offered.end());
}

// Takes the steps from 2 to 21 one after the other, each with an import of its own, and checks
// that the program leaves the step's work undone and still announces it.
TEST_F(TiffImportHooks, AModuleCanTakeEachStep) {
    RasterBytes file(greyPicture(4, 2, std::vector<uint8_t>(8, 7), 72));
    ASSERT_EQ(file.open(), noErr);
    for (int32_t step = 2; step <= 21; ++step) {
        SCOPED_TRACE(step);
        log_ = StepLog{};
        // Step 3 is the set-up call itself and is made in its own case below. Every other step
        // first gets an import that is set up with nothing taken.
        if (step != 3) {
            ASSERT_EQ(beginTiffImport(72 * kDpi, 72 * kDpi, kImportGrey, 0), noErr);
        }
        // Cleared again after the set-up, so that the check at the end of the pass sees only steps
        // announced while the module was taking them.
        log_ = StepLog{};
        log_.take = step;
        const TiffImportWindow window{1, 0, 2, 1};
        TiffBandRequest request;
        switch (step) {
        case 3: EXPECT_EQ(beginTiffImport(72 * kDpi, 72 * kDpi, kImportGrey, 0), noErr);
                EXPECT_FALSE(tiffImport().active) << "the program's set-up did not run";
                break;
        case 15: {
            // The entry is offered but not inserted, so the length of the chain before the call is
            // the measure.
            const int16_t before = tiffImport().chain.count;
            const StepChainEntry entry{};
            EXPECT_EQ(insertTiffConversionEntry(&entry), noErr);
            EXPECT_EQ(tiffImport().chain.count, before);
            break;
        }
        case 18: EXPECT_EQ(keepTiffBandChannel(), noErr);
                 break;
        case 16: EXPECT_EQ(setTiffImportWindow(&window), noErr);
                 // The window asked for two columns of the four; all four remain because the
                 // module took the step and did nothing.
                 EXPECT_EQ(tiffImport().columns, 4) << "the window stays whole";
                 break;
        case 20: EXPECT_EQ(deliverTiffBand(&request), noErr);
                 EXPECT_FALSE(request.band);
                 break;
        case 21: EXPECT_EQ(endTiffImport(), noErr);
                 EXPECT_TRUE(tiffImport().active) << "the module ended it, not the program";
                 // The module has to let go of step 21 here. The common end below would otherwise
                 // be taken as well, and the import would stay active into the next step's pass.
                 log_.take = -1;
                 break;
        default:
            // The other steps run inside step 3 and band delivery. A module that takes the
            // decode line, the tone table or the bands without making them leaves an
            // import that answers -108 rather than reading what is not there.
            endTiffImport();
            // The import set up above was made without interference, so it is ended and set up
            // again with the module taking its step from the beginning.
            ASSERT_EQ(beginTiffImport(72 * kDpi, 72 * kDpi, kImportGrey, 0), noErr);
            // The steps whose product the band delivery cannot do without.
            const bool missing = step == 10 || step == 12 || step == 13;
            EXPECT_EQ(deliverTiffBand(&request), missing ? -108 : noErr);
            break;
        }
        EXPECT_NE(std::find(log_.done.begin(), log_.done.end(), step), log_.done.end()) << "251 follows a taken step";
        log_.take = -1;
        endTiffImport();
        // Opened anew for the next step, so that nothing a taken step left undone carries over.
        ASSERT_EQ(file.open(), noErr);
    }
    // A module's error is the step's.
    log_ = StepLog{};
    log_.take = 7;
    log_.error = -192;
    // The error of step 7, deep inside the set-up, must come out as the result of the whole call.
    EXPECT_EQ(beginTiffImport(72 * kDpi, 72 * kDpi, kImportGrey, 0), -192);
    log_.take = -1;
    // The end is called after the failed set-up too, to give up what the steps before step 7 had
    // made.
    endTiffImport();
}

TEST_F(TiffImportHooks, BandsAModuleKeptAreFreedBySetUp) {
    // A module that takes step 2 keeps the program from freeing the last import's bands;
    // the next set-up frees them before making its own.
    RasterBytes file(greyPicture(4, 2, std::vector<uint8_t>(8, 7), 72));
    ASSERT_EQ(file.open(), noErr);
    ASSERT_EQ(beginTiffImport(72 * kDpi, 72 * kDpi, kImportGrey, 0), noErr);
    endTiffImport();
    // Counted after one complete import, so handles that the first use makes and keeps are already
    // in the number.
    const int32_t live = MemoryLiveHandleCount();
    ASSERT_EQ(beginTiffImport(72 * kDpi, 72 * kDpi, kImportGrey, 0), noErr);
    log_.take = 2;
    // The second set-up follows without an end between them. With step 2 taken, the bands of the
    // first import are still there when the new ones are made.
    ASSERT_EQ(beginTiffImport(72 * kDpi, 72 * kDpi, kImportGrey, 0), noErr);
    log_.take = -1;
    // Both set-ups counted as imports: both are ended.
    endTiffImport();
    endTiffImport();
    EXPECT_FALSE(tiffReaderNested());
    // The count must come back to the handles alive before the two set-ups; a band forgotten on
    // the way would leave it higher.
    EXPECT_EQ(MemoryLiveHandleCount(), live);
}

// ImageMagick's files against its own decode, box-filtered to the import's cells.
class TiffImportPeer : public TiffImportTest {
protected:
    void SetUp() override {
        TiffImportTest::SetUp();
        convert_ = findTool({"convert-im6.q16", "magick", "convert"});
        ASSERT_FALSE(convert_.empty()) << "ImageMagick (scripts/install-deps.sh) is needed";
        // A binary PPM is a short text header followed by three bytes a pixel. The stream closes
        // when this function returns, before a test starts ImageMagick.
        std::ofstream out(folder_.pathOf("source.ppm"), std::ios::binary);
        out << "P6\n" << kWidth << " " << kHeight << "\n255\n";
        for (uint32_t y = 0; y < kHeight; ++y)
            for (uint32_t x = 0; x < kWidth; ++x) {
                // A hash of the position adds fixed noise to the gradients, so neighbouring pixels
                // differ and a cell read from the wrong place changes its mean. The three channels
                // take their noise from separate bits: 0 to 4, 5 to 10 and 11 to 14.
                uint32_t h = x * 2654435761u ^ y * 40503u;
                h ^= h >> 13;
                out.put(char((x * 255 / kWidth + (h & 31)) & 0xFF)).put(char((y * 11 + (h >> 5 & 63)) & 0xFF));
                out.put(char(((x + y) * 3 + (h >> 11 & 15)) & 0xFF));
            }
    }
    // An ASSERT needs a function that returns nothing, so a failing tool is reported with EXPECT
    // and the test goes on to fail where the output is used.
    std::string run(std::vector<std::string> args) {
        ProgramRun r = runProgram({convert_, args, ".", {}});
        EXPECT_EQ(r.status, 0) << r.err;
        return r.out;
    }
    // The file, and ImageMagick's 8-bit samples of it in `form` (gray, rgb, cmyk).
    std::vector<uint8_t> make(const std::string& name, std::vector<std::string> options, const std::string& form,
                              std::vector<uint8_t>* decoded) {
        const std::string tif = folder_.pathOf(name + ".tif");
        // Every file says 300 dpi, so a target of 150 gives cells of 2 pixels, 100 gives 3, and 72
        // gives 4.
        std::vector<std::string> args = {folder_.pathOf("source.ppm"), "-units", "PixelsPerInch", "-density", "300"};
        args.insert(args.end(), options.begin(), options.end());
        args.push_back("tiff:" + tif);
        run(args);
        const std::string raw = folder_.pathOf(name + ".raw");
        // The samples to compare with are decoded from the TIFF just written and not from the
        // source picture, so colour conversion, palette and lost depth are the same on both sides.
        run({tif, "-depth", "8", form + ":" + raw});
        const std::string d = readWholeFile(raw);
        decoded->assign(d.begin(), d.end());
        const std::string s = readWholeFile(tif);
        return std::vector<uint8_t>(s.begin(), s.end());
    }
    // The mean of channel c over the cell at (x, y).
    static double cellMean(const std::vector<uint8_t>& d, int32_t channels, int32_t c, int32_t x, int32_t y,
                            int32_t cw, int32_t cl) {
        // The samples of a pixel lie together, rows have no padding, and nothing checks the range:
        // the cell must lie wholly inside the picture. The import's own output size guarantees
        // that, because it counts whole cells only.
        int64_t sum = 0;
        for (int32_t j = 0; j < cl; ++j)
            for (int32_t i = 0; i < cw; ++i) sum += d[(size_t(y * cl + j) * kWidth + size_t(x * cw + i)) * channels + c];
        return double(sum) / (cw * cl);
    }

    // Both sides are prime, so cells larger than one pixel never fill the picture. With cells of 4
    // the output is 15 x 7, and a column and a row of the source are left over.
    static constexpr uint32_t kWidth = 61, kHeight = 29;
    TempFolder folder_;
    std::string convert_;
};

// Each file is written by ImageMagick, imported at the case's target and compared sample by sample
// with the mean of the same cell in the decode. The cases vary depth, byte order, compression,
// strips, planes, palette and extra samples.
TEST_F(TiffImportPeer, BandsMatchTheBoxFilteredDecode) {
    struct Case {
        const char* name;
        std::vector<std::string> options;
        const char* form;
        int32_t channels;
        // `deep` goes to the import as its last argument, next to the kind of output.
        int16_t kind, deep;
        Fixed target;
    };
    const Case cases[] = {
        {"grey", {"-colorspace", "Gray", "-type", "Grayscale", "-depth", "8"}, "gray", 1, kImportGrey, 0, 300 * kDpi},
        {"grey-75", {"-colorspace", "Gray", "-type", "Grayscale", "-depth", "8"}, "gray", 1, kImportGrey, 0, 72 * kDpi},
        {"grey-100", {"-colorspace", "Gray", "-type", "Grayscale", "-depth", "8"}, "gray", 1, kImportGrey, 0, 100 * kDpi},
        {"rgb", {"-depth", "8"}, "rgb", 3, kImportColour, 0, 300 * kDpi},
        {"rgb-150", {"-depth", "8"}, "rgb", 3, kImportColour, 0, 150 * kDpi},
        {"rgb-60", {"-depth", "8", "-compress", "RLE"}, "rgb", 3, kImportColour, 0, 60 * kDpi},
        {"cmyk-deep", {"-colorspace", "CMYK", "-depth", "8"}, "cmyk", 4, kImportColour, 1, 100 * kDpi},
        {"grey16-deep", {"-colorspace", "Gray", "-type", "Grayscale", "-depth", "16"}, "gray", 1, kImportGrey, 1,
         72 * kDpi},
        {"rgb16", {"-depth", "16"}, "rgb", 3, kImportColour, 0, 100 * kDpi},
        // Several strips, each compressed on its own.
        {"grey-rle-strips", {"-colorspace", "Gray", "-type", "Grayscale", "-depth", "8", "-compress", "RLE",
                             "-define", "tiff:rows-per-strip=4"},
         "gray", 1, kImportGrey, 0, 150 * kDpi},
        {"rgb-rle-strips", {"-depth", "8", "-compress", "RLE", "-define", "tiff:rows-per-strip=5"}, "rgb", 3,
         kImportColour, 0, 100 * kDpi},
        {"cmyk-rle-deep", {"-colorspace", "CMYK", "-depth", "8", "-compress", "RLE", "-define",
                           "tiff:rows-per-strip=3"},
         "cmyk", 4, kImportColour, 1, 300 * kDpi},
        // 16-bit samples of either byte order.
        {"grey16-mm-deep", {"-colorspace", "Gray", "-type", "Grayscale", "-depth", "16", "-endian", "MSB"}, "gray",
         1, kImportGrey, 1, 300 * kDpi},
        {"rgb16-mm-deep", {"-depth", "16", "-endian", "MSB"}, "rgb", 3, kImportColour, 1, 100 * kDpi},
        {"rgb16-mm", {"-depth", "16", "-endian", "MSB", "-compress", "RLE"}, "rgb", 3, kImportColour, 0, 72 * kDpi},
        // Grey of 4 and 2 bits a sample, and 4-bit colours.
        {"grey4", {"-colorspace", "Gray", "-type", "Grayscale", "-depth", "4"}, "gray", 1, kImportGrey, 0, 100 * kDpi},
        {"grey2", {"-colorspace", "Gray", "-type", "Grayscale", "-depth", "2"}, "gray", 1, kImportGrey, 0, 150 * kDpi},
        {"rgb4", {"-depth", "4"}, "rgb", 3, kImportColour, 0, 72 * kDpi},
        // Colours through a palette, and colours in separate planes.
        {"palette", {"-type", "Palette", "-colors", "64"}, "rgb", 3, kImportColour, 0, 100 * kDpi},
        {"rgb-planes", {"-depth", "8", "-interlace", "Plane", "-define", "tiff:rows-per-strip=6"}, "rgb", 3,
         kImportColour, 0, 150 * kDpi},
        // An alpha sample beside the colours: the colours are read as they are.
        {"rgba", {"-depth", "8", "(", "+clone", "-colorspace", "Gray", ")", "-compose", "CopyOpacity", "-composite"},
         "rgb", 3, kImportColour, 0, 100 * kDpi},
        {"grey-alpha", {"-colorspace", "Gray", "-depth", "8", "(", "+clone", "-negate", ")", "-compose",
                        "CopyOpacity", "-composite"},
         "gray", 1, kImportGrey, 0, 150 * kDpi},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> decoded;
        RasterBytes file(make(c.name, c.options, c.form, &decoded));
        // The decode must have exactly the expected size, because the means below are read from it
        // without a range check.
        ASSERT_EQ(decoded.size(), size_t(kWidth) * kHeight * c.channels);
        ASSERT_EQ(file.open(), noErr);
        ASSERT_EQ(beginTiffImport(c.target, c.target, c.kind, c.deep), noErr);
        const TiffImport& im = tiffImport();
        const int32_t cw = im.cellWidth, cl = im.cellLength;
        // One level, and what the sums lose when they are shifted to index the table.
        const double cellSum = double(cw) * cl * 255;
        // A shift of s bits drops at most 2^s - 1 from a sum, which is scaled here to levels. For
        // 2 x 2 cells with a shift of 1 that is 1 x 255 / 1020 = 0.25, so 1.25 levels are allowed.
        const double allowed = 1.0 + ((1 << im.toneShift) - 1) * 255 / cellSum;
        int32_t line = 0;
        double worst = 0;
        TiffBandRequest request;
        // `line` counts through all the bands and `y` starts again in each, so the output line is
        // found whatever number of lines a band holds.
        while (deliverTiffBand(&request) == noErr && request.band) {
            const PixelFormat& f = im.chain.destination;
            ASSERT_EQ(f.channels, c.channels);
            for (int32_t y = 0; y < request.lines; ++y, ++line)
                for (int32_t x = 0; x < im.outputWidth; ++x)
                    for (int32_t k = 0; k < c.channels; ++k) {
                        // Addresses the pixel through the band's own format, since rows may be
                        // padded and a pixel may carry bytes before its colours.
                        const uint8_t* px = *request.band + int64_t(y) * f.rowBytes + int64_t(x) * f.bytesPerPixel +
                                            f.colourOffset;
                        // Of a 16-bit sample only the second byte is compared, which is the high
                        // one on a little-endian host.
                        const int32_t got = f.depth == 16 ? px[2 * k + 1] : px[k];
                        worst = std::max(worst, std::abs(got - cellMean(decoded, c.channels, k, x, line, cw, cl)));
                    }
        }
        // Rows that do not fill a cell are dropped: 29 rows in cells of 4 make 7 lines.
        EXPECT_EQ(line, int32_t(kHeight) / cl);
        EXPECT_LE(worst, allowed) << "cells " << cw << " x " << cl;
        EXPECT_EQ(endTiffImport(), noErr);
    }
}

TEST_F(TiffImportPeer, BilevelBandsMatchTheThresholdOfTheDecode) {
    // Fax codes of one and two dimensions (white is 0), packed bits and plain rows (black
    // is 0), in one strip or several; and an 8-bit picture of black and white. A 1-bit
    // picture's cells go through the direct threshold (ink past half of the cell); the
    // 8-bit one's through the tone table (ink from half of the cell on).
    struct Case {
        std::vector<std::string> compression;
        // Which side a cell with exactly half its pixels inked falls on: true makes it ink, false
        // white.
        bool inkFromHalf;
    };
    const Case cases[] = {
        {{"-compress", "Group4"}, false},
        {{"-compress", "Fax", "-define", "tiff:rows-per-strip=7"}, false},
        {{"-compress", "RLE", "-depth", "1", "-define", "tiff:rows-per-strip=5"}, false},
        {{"-compress", "None", "-depth", "1", "-define", "tiff:rows-per-strip=3"}, false},
        {{"-compress", "None", "-depth", "8", "-define", "tiff:rows-per-strip=4"}, true},
    };
    for (size_t n = 0; n < std::size(cases); ++n) {
        SCOPED_TRACE(n);
        // The threshold makes the picture pure black and white before the case's compression and
        // depth are applied, so even the 8-bit file holds only two levels.
        std::vector<std::string> options = {"-colorspace", "Gray", "-threshold", "50%", "-type", "Bilevel"};
        options.insert(options.end(), cases[n].compression.begin(), cases[n].compression.end());
        std::vector<uint8_t> decoded;
        RasterBytes file(make("bilevel" + std::to_string(n), options, "gray", &decoded));
        ASSERT_EQ(file.open(), noErr);
        // The targets give cells of 1, 3 and 4 pixels a side. Only the 4 x 4 cells have an even
        // number of pixels and can be inked by exactly half.
        for (Fixed target : {300 * kDpi, 100 * kDpi, 72 * kDpi}) {
            SCOPED_TRACE(target >> 16);
            ASSERT_EQ(beginTiffImport(target, target, kImportBilevel, 0), noErr);
            const TiffImport& im = tiffImport();
            const int32_t cw = im.cellWidth, cl = im.cellLength;
            int32_t line = 0, wrong = 0;
            TiffBandRequest request;
            while (deliverTiffBand(&request) == noErr && request.band) {
                const PixelFormat& f = im.chain.destination;
                for (int32_t y = 0; y < request.lines; ++y, ++line)
                    for (int32_t x = 0; x < im.outputWidth; ++x) {
                        int32_t ink = 0;
                        // Black decodes to 0 in ImageMagick's grey samples, so the zeros are the
                        // ink.
                        for (int32_t j = 0; j < cl; ++j)
                            for (int32_t i = 0; i < cw; ++i)
                                ink += decoded[size_t(line * cl + j) * kWidth + size_t(x * cw + i)] == 0;
                        // Eight pixels share a byte with the leftmost in the top bit, and a set
                        // bit is white.
                        const bool white = (*request.band)[int64_t(y) * f.rowBytes + (x >> 3)] & (0x80 >> (x & 7));
                        // The count is doubled to avoid halving the cell. With 8 of 16 pixels
                        // inked, 2 x 8 >= 16 holds and 2 x 8 > 16 does not, so the two rules part
                        // exactly at the tie.
                        const bool inked = cases[n].inkFromHalf ? 2 * ink >= cw * cl : 2 * ink > cw * cl;
                        // A pixel is wrong when it is both white and inked, or neither. Counting
                        // them gives one failure for each target instead of one for each pixel.
                        if (white == inked) ++wrong;
                    }
            }
            EXPECT_EQ(line, int32_t(kHeight) / cl);
            EXPECT_EQ(wrong, 0);
            endTiffImport();
            // Opened again for the next target, so each import begins with a freshly read
            // directory.
            ASSERT_EQ(file.open(), noErr);
        }
    }
}

}  // namespace

namespace {
// The reader takes pictures in strips; a tiled one is refused at the open, and no import
// starts on it.
TEST_F(TiffImportPeer, TiledPictureIsRefusedAtTheOpen) {
    std::vector<uint8_t> decoded;
    RasterBytes file(make("tiled", {"-depth", "8", "-define", "tiff:tile-geometry=16x16"}, "rgb", &decoded));
    // The file itself is sound, as ImageMagick has just decoded it above; it is the tile layout
    // that the open answers with an error.
    EXPECT_EQ(file.open(), kTiffBadTag);
    EXPECT_EQ(beginTiffImport(72 * kDpi, 72 * kDpi, kImportColour, 0), -108);
    endTiffImport();
}

TEST_F(TiffImportTest, ScitexPictureImportsFromItsFirstRowEachTime) {
    // A continuous-tone picture of 4 x 2 grey pixels; the set-up's reset of the strip
    // counters must not leave its rows unreadable, and a second import reads them again.
    std::vector<uint8_t> file(kScitexDataOffset, ' ');
    // The part before the pixels is filled with blanks, and only the parameter block is cleared
    // and filled in.
    uint8_t* p = file.data() + kScitexParameterOffset;
    std::memset(p, 0, kScitexParameterBytes);
    p[0] = 1;
    p[1] = 1;
    p[3] = 0x8;
    // The numbers are stored as text of fixed length: these 14 characters read 1.0 and are copied
    // without a terminating zero.
    std::memcpy(p + 4, "+.10000000E+01", 14);
    std::memcpy(p + 18, "+.10000000E+01", 14);
    // Twelve characters, right-aligned, give the 2 rows; the 13th byte is the terminator snprintf
    // writes. It lands on the first byte of the next field, which the following line overwrites,
    // so the two must stay in this order.
    std::snprintf(reinterpret_cast<char*>(p + 32), 13, "%12u", 2u);
    std::snprintf(reinterpret_cast<char*>(p + 44), 13, "%12u", 4u);
    file.insert(file.end(), {10, 20, 30, 40, 50, 60, 70, 80});
    RasterBytes bytes(file);
    ASSERT_EQ(bytes.open(kContinuousToneFileType), noErr);
    // The file is not opened again between the passes, so the second import has to find its way
    // back to the first row by itself.
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        // Asking for the picture's own resolutions keeps cells of one pixel, so the bytes that
        // come out are the ones put in.
        ASSERT_EQ(beginTiffImport(tiffTagValue(kTagXResolution), tiffTagValue(kTagYResolution), kImportGrey, 0), noErr);
        EXPECT_EQ(tiffImport().outputWidth, 4);
        std::vector<uint8_t> line(64);
        EXPECT_EQ(readTiffBand(line.data()), noErr);
        // The first byte tells the rows apart: 10 begins the first and 50 the second.
        EXPECT_EQ(line[0], 10);
        EXPECT_EQ(readTiffBand(line.data()), noErr);
        EXPECT_EQ(line[0], 50);
        endTiffImport();
    }
}
}  // namespace

namespace {
TEST_F(TiffImportTest, GrayResponseCurveGivesGreyLevels) {
    // A 4-bit picture whose curve gives density i / 5 for sample i, in hundredths.
    StripTiff t;
    t.width = 2;
    t.bits = 4;
    t.photometric = 0;
    // One byte holds both pixels, sample 5 in the high half and sample 15 in the low one.
    t.strips = {{0x5F}};
    TiffBuilder curve;
    std::vector<uint32_t> entries;
    // With a unit of hundredths, entry i is i x 20 / 100 = i / 5, and a 4-bit sample needs 16
    // entries.
    for (uint32_t i = 0; i < 16; ++i) entries.push_back(i * 20);
    curve.add(291, 3, entries);
    curve.shortTag(290, 2);
    t.more = curve.entries;
    RasterBytes file(t.bytes());
    // The preferences are all zero but for one bit of byte 28, which switches the use of the
    // curve.
    Handle prefs = HandleNewClear(kAppPreferencesSize);
    for (const bool wanted : {true, false}) {
        SCOPED_TRACE(wanted);
        (*prefs)[28] = wanted ? 0x40 : 0;
        setAppPreferences(prefs);
        // The picture is opened in each pass because the pass without the curve drops it from the
        // open picture's tags.
        ASSERT_EQ(file.open(), noErr);
        ASSERT_EQ(beginTiffImport(72 * kDpi, 72 * kDpi, kImportGrey, 0), noErr);
        const std::vector<int32_t>& levels = tiffImport().grayCurve;
        uint16_t sums[2] = {};
        ASSERT_EQ(accumulateTiffLine(sums), noErr);
        if (wanted) {
            // The curve is turned into ink levels from 0 to 15: a density lets 10^-density of the
            // light through, and the rest is ink. Sample 5 has density 1.0, so its level is 15 -
            // 15 x 25 / 256 = 15 - 1 = 14, the first sum below.
            ASSERT_EQ(levels.size(), 16u);
            EXPECT_EQ(levels[0], 0) << "no density, no ink";
            EXPECT_EQ(levels[2], 15 - 15 * 102 / 256) << "density 0.4: 10^-0.4 is 102/256";
            EXPECT_EQ(levels[5], 15 - 15 * 25 / 256) << "density 1.0";
            EXPECT_EQ(levels[15], 15) << "density 3 and above: full ink";
            EXPECT_EQ(sums[0], 14);
            EXPECT_EQ(sums[1], 15);
        } else {
            EXPECT_TRUE(levels.empty());
            EXPECT_FALSE(tiffTagHoldsHandle(291)) << "the curve is dropped";
            // Without the curve the sample is its own ink level.
            EXPECT_EQ(sums[0], 5);
        }
        endTiffImport();
    }
    // The handle is taken out of use before it is disposed of, so the program never holds
    // preferences that are gone.
    setAppPreferences(Handle());
    HandleDispose(prefs);
}
}  // namespace

namespace {
// A file in memory that counts the bytes read from it.
class CountingFile : public HandleFile {
public:
    using HandleFile::HandleFile;
    // The count is added after the base class has read, because the call goes through the pointer
    // and may change the number asked for into the number read.
    OSErr read(int32_t* count, void* buffer) override {
        const OSErr e = HandleFile::read(count, buffer);
        bytesRead += *count;
        return e;
    }
    // Open to the test, which sets it back to zero before the part it wants to measure.
    int64_t bytesRead = 0;
};

TEST_F(TiffImportTest, LargeCellsOfOnlyFirstRowsReadOneRowACell) {
    // 10 x 10 cells of 4000-byte rows: 36,000 bytes of each cell lie past its first row.
    // The first row of each cell holds its column's level, the others 0xEE.
    constexpr uint32_t kWidth = 4000, kHeight = 60;
    std::vector<uint8_t> bytes(size_t(kWidth) * kHeight, 0xEE);
    // Ten blocks of 400 columns step by 20 and the six rows of cells by 1, so levels run from 0 to
    // 185 and stay clear of 0xEE, which is 238. A cell is 10 columns wide, so its first row has
    // one single level.
    auto level = [](uint32_t x, uint32_t y) { return uint8_t(x / 400 * 20 + y / 10); };
    for (uint32_t y = 0; y < kHeight; y += 10)
        for (uint32_t x = 0; x < kWidth; ++x) bytes[size_t(y) * kWidth + x] = level(x, y);
    const std::vector<uint8_t> tiff = greyPicture(kWidth, kHeight, bytes, 72);
    Handle image = HandleNew(int32_t(tiff.size()));
    std::memcpy(*image, tiff.data(), tiff.size());
    // The reader is given this file by address, so `file` and the image it reads must outlive the
    // open picture.
    CountingFile file(image);
    Handle prefs = HandleNewClear(kAppPreferencesSize);
    // First rows only, then every row again on the same open picture: the buffer that held
    // one row a cell is not taken for the file's bytes.
    for (const bool firstRows : {true, false}) {
        SCOPED_TRACE(firstRows ? "first rows" : "every row");
        (*prefs)[28] = firstRows ? 0x02 : 0;
        setAppPreferences(prefs);
        // Opened in the first pass only; the second import runs on the same open picture to find
        // anything left over from the first.
        if (firstRows) {
            ASSERT_EQ(openTiffPicture(nullptr, 0, 0, 0, kTiffFileType, 0, &file), noErr);
        }
        // Reset after the open, so that reading the header and the directory is not counted.
        file.bytesRead = 0;
        // A tenth of the file's 72 dpi, which makes the cells 10 x 10.
        ASSERT_EQ(beginTiffImport(72 * kDpi / 10, 72 * kDpi / 10, kImportGrey, 0), noErr);
        const TiffImport& im = tiffImport();
        ASSERT_EQ(im.cellWidth, 10);
        ASSERT_EQ(im.cellLength, 10);
        int32_t worst = 0;
        for (uint32_t line = 0; line < kHeight / 10; ++line) {
            TiffBandRequest request;
            ASSERT_EQ(deliverTiffBand(&request), noErr);
            ASSERT_TRUE(request.band);
            const PixelFormat& f = im.chain.destination;
            for (uint32_t x = 0; x < kWidth / 10; ++x) {
                const int32_t first = level(x * 10, line * 10);
                // The band is grey for the screen: 255 is no ink.
                const int32_t wanted = 255 - (firstRows ? first : (first + 9 * 0xEE + 5) / 10);
                const int32_t got = (*request.band)[int64_t(x) * f.bytesPerPixel + f.colourOffset];
                worst = std::max(worst, std::abs(got - wanted));
            }
        }
        EXPECT_LE(worst, 1);
        if (firstRows) {
            // Six rows of 4,000 bytes are needed, 24,000 of about 240,000. The limit of a fifth
            // leaves room for some reading ahead but not for whole cells.
            EXPECT_LT(file.bytesRead, int64_t(tiff.size()) / 5) << "one row of each cell is read";
        } else {
            EXPECT_GE(file.bytesRead, int64_t(bytes.size()));
        }
        endTiffImport();
    }
    // The reader is closed first, as it still holds the file; the preferences and the image are
    // disposed of only after that.
    closeTiffReader();
    setAppPreferences(Handle());
    HandleDispose(prefs);
    HandleDispose(image);
}

TEST_F(TiffImportTest, AModuleDrivesAnImportThroughTheFunctionTable) {
    // The table is kept on the heap and filled as modules receive it. Each call below goes through
    // a slot's typed function and never straight to the import's own functions.
    auto table = std::make_unique<ModuleCallbackTable>();
    fillModuleCallbackTable(table.get());
    RasterBytes file(greyPicture(4, 2, {1, 2, 3, 4, 5, 6, 7, 8}, 72));
    ASSERT_EQ(file.open(), noErr);
    ASSERT_EQ(moduleSlotFunction<moduleSlot::tiffPictureColourSpace>(*table)(), kGreyModel);
    ASSERT_EQ(moduleSlotFunction<moduleSlot::beginTiffImport>(*table)(72 * kDpi, 72 * kDpi, kImportGrey, 0), noErr);
    EXPECT_TRUE(tiffImport().active);
    TiffBandRequest request;
    ASSERT_EQ(moduleSlotFunction<moduleSlot::deliverTiffBand>(*table)(&request), noErr);
    EXPECT_TRUE(request.band);
    EXPECT_EQ(request.lines, 1);
    std::vector<uint8_t> line(16);
    // The picture has two lines. The band above took the first, and this call reads the second
    // straight into the caller's buffer.
    ASSERT_EQ(moduleSlotFunction<moduleSlot::readTiffBand>(*table)(line.data()), noErr);
    ASSERT_EQ(moduleSlotFunction<moduleSlot::endTiffImport>(*table)(), noErr);
    EXPECT_FALSE(tiffImport().active);
}
}  // namespace

namespace {
TEST_F(TiffImportTest, BandsOfSeveralLinesKeepEachLine) {
    // Four lines in one band, converted by the general steps into grey and into RGB.
    RasterBytes file(greyPicture(3, 4, {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120}, 72));
    for (const uint32_t space : {kGreyModel, kRgbModel}) {
        SCOPED_TRACE(space == kGreyModel ? "grey" : "RGB");
        ASSERT_EQ(file.open(), noErr);
        // The same parameters run twice with only the output's colour space changed, so the lines
        // pass through different conversions.
        const TiffImportParameters p = bandParameters(kImportGrey, kGreyModel, space, 0);
        ASSERT_EQ(runTiffImport(&p), noErr);
        TiffBandRequest request;
        ASSERT_EQ(deliverTiffBand(&request), noErr);
        // All four lines have to be in this one band, otherwise the row addressing below would not
        // be tested.
        ASSERT_EQ(request.lines, 4);
        const PixelFormat& f = tiffImport().chain.destination;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 3; ++x) {
                const int ink = 10 + 10 * (3 * y + x);
                // Grey output holds ink as the file does, while RGB holds light, so its first
                // colour is the complement: ink 10 is 245.
                EXPECT_EQ((*request.band)[y * f.rowBytes + x * f.bytesPerPixel + f.colourOffset],
                          space == kGreyModel ? ink : 255 - ink)
                    << "line " << y << " column " << x;
            }
        endTiffImport();
    }
}
}  // namespace
namespace {
TEST_F(TiffImportTest, BilevelBandOfSeveralLinesThroughTheDirectConverter) {
    StripTiff t;
    t.width = 8;
    t.height = 4;
    t.bits = 1;
    t.photometric = 0;
    // The four rows draw a cross and all differ, so a line that is repeated, skipped or moved
    // shows up.
    t.strips = {{0x81, 0x42, 0x24, 0x18}};
    RasterBytes file(t.bytes());
    ASSERT_EQ(file.open(), noErr);
    const TiffImportParameters p = bandParameters(kImportBilevel, kGreyModel, kGreyModel, 1);
    ASSERT_EQ(runTiffImport(&p), noErr);
    TiffBandRequest request;
    ASSERT_EQ(deliverTiffBand(&request), noErr);
    ASSERT_EQ(request.lines, 4);
    const PixelFormat& f = tiffImport().chain.destination;
    const uint8_t want[4] = {0x81, 0x42, 0x24, 0x18};
    // The bits come out as they are in the file, 1 for ink. Rows are found through the format,
    // since a row of the band may be longer than its one byte of pixels.
    for (int y = 0; y < 4; ++y) EXPECT_EQ((*request.band)[y * f.rowBytes], want[y]) << "line " << y;
    endTiffImport();
}
}  // namespace

namespace {
// Keeping one channel of a converted band: the channel's bytes of each pixel, from 8-bit
// and from 16-bit bands, as a one-channel grey band; a channel the band lacks is refused.
TEST_F(TiffImportTest, OneChannelOfTheBandIsKept) {
    // An RGB picture of 3 x 2 pixels at 72 dpi.
    std::vector<uint8_t> samples;
    // Values step by 13 from 5 to 226, so they never wrap and no two samples are equal: a channel
    // mixed up with its neighbour is 13 levels off.
    for (uint8_t i = 0; i < 18; ++i) samples.push_back(uint8_t(i * 13 + 5));
    const StripTiff t{.width = 3, .height = 2, .samples = 3, .photometric = 2, .strips = {samples}, .more = {}};
    RasterBytes file(t.bytes());
    for (const uint8_t depth : {uint8_t(8), uint8_t(16)}) {
        SCOPED_TRACE(int(depth));
        // One import from open to end. The band and its format are copied out before the import
        // ends, because both are read from the running import. The result is that of the band
        // delivery.
        auto import = [&](bool oneChannel, int16_t channel, std::vector<uint8_t>* band, PixelFormat* format) {
            EXPECT_EQ(file.open(), noErr);
            TiffImportParameters p = bandParameters(kImportColour, kRgbModel, kRgbModel, depth);
            if (oneChannel) p.options = kImportOneChannel;
            p.keptChannel = channel;
            EXPECT_EQ(runTiffImport(&p), noErr);
            TiffBandRequest request;
            const OSErr e = deliverTiffBand(&request);
            if (!e && request.band) {
                *format = tiffImport().chain.destination;
                // The whole band is copied with its row padding, so the format's row length still
                // fits the copy.
                band->assign(*request.band, *request.band + tiffImport().chain.bandBytes);
            }
            endTiffImport();
            return e;
        };
        std::vector<uint8_t> whole, kept;
        PixelFormat all{}, one{};
        // The band with all its channels comes first and is the reference for the kept one.
        ASSERT_EQ(import(false, 0, &whole, &all), noErr);
        ASSERT_EQ(all.depth, depth);
        ASSERT_EQ(import(true, 1, &kept, &one), noErr);
        EXPECT_EQ(one.model, kGreyModel);
        EXPECT_EQ(one.channels, 1);
        EXPECT_EQ(one.depth, 8);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x) {
                const uint8_t* px = whole.data() + y * all.rowBytes + x * all.bytesPerPixel + all.colourOffset;
                // Green is the second of the three samples. In a 16-bit band it starts at byte 2,
                // and its second byte is the high one on a little-endian host.
                const int green = depth == 16 ? px[2 * 1 + 1] : px[1];
                // One level is allowed for the rounding from 16 bits down to 8. The kept band is
                // indexed by the column alone, one byte a pixel.
                EXPECT_NEAR(kept[size_t(y * one.rowBytes + x)], green, 1) << "pixel " << x << ", " << y;
            }
        // Channels count from 0, so RGB ends at 2. The set-up still succeeds with channel 3, and
        // the refusal comes only with the band.
        EXPECT_EQ(import(true, 3, &kept, &one), -108) << "RGB has no fourth channel";
    }
}
}  // namespace

namespace {

TEST_F(TiffImportTest, TheOpenPicturesColourModel) {
    // The model of the picture open in the reader, by its photometric interpretation; none
    // before a picture is opened and after it is closed.
    closeTiffReader();
    // 0 stands for no model, so a caller can tell an empty reader from a grey picture.
    EXPECT_EQ(tiffColourModel(), 0u);
    struct Case {
        const char* why;
        uint16_t photometric, samples;
        uint32_t want;
    };
    const Case cases[] = {
        {"white is zero", 0, 1, kGreyModel},
        {"black is zero", 1, 1, kGreyModel},
        {"RGB", 2, 3, kRgbModel},
        {"separated", 5, 4, kCmykModel},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        StripTiff t;
        t.width = 2;
        t.samples = c.samples;
        t.photometric = c.photometric;
        t.strips = {std::vector<uint8_t>(size_t(2) * c.samples, 0x40)};
        const std::vector<uint8_t> tiff = t.bytes();
        // The file is opened directly on a handle made here, so that the test can decide when the
        // reader closes and ask for the model again afterwards.
        Handle image = HandleNew(int32_t(tiff.size()));
        std::memcpy(*image, tiff.data(), tiff.size());
        HandleFile file(image);
        ASSERT_EQ(openTiffPicture(nullptr, 0, 0, 0, kTiffFileType, 0, &file), noErr);
        EXPECT_EQ(tiffColourModel(), c.want);
        // Closed before the handle is disposed of, because the open picture reads from it.
        closeTiffReader();
        EXPECT_EQ(tiffColourModel(), 0u);
        HandleDispose(image);
    }
}

}  // namespace
