#include <gtest/gtest.h>

#include <filesystem>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "colour/colour_table_queries.h"
#include "colour/tests/colour_test_support.h"
#include "document/tests/layout_fixtures.h"
#include "document/tests/scoped_test_document.h"
#include "document/document_operations.h"
#include "modules/hook_bus.h"
#include "output/output_error.h"
#include "output/output_passes.h"
#include "output/page_information.h"
#include "output/page_list.h"
#include "output/page_resources.h"
#include "output/postscript_job.h"
#include "output/postscript_sheet.h"
#include "output/print_settings.h"
#include "output/progress_tracker.h"
#include "colour/colour_space_stack.h"
#include "output/ps_device_page.h"
#include "output/ps_stream.h"
#include "output/sheet_output.h"
#include "output/sheet_placement.h"
#include "output/tests/postscript_job_fixture.h"
#include "resources/tests/program_resources.h"
#include "toolbox/clock.h"
#include "toolbox/tests/run_program.h"
#include "toolbox/text_string.h"
#include "toolbox/tests/temp_folder.h"

namespace {

constexpr Fixed kPt = 0x10000;

SheetSetup letterSetup(uint32_t printFlags = 0) {
    SheetSetup setup;
    setup.printFlags = printFlags;
    setup.paper = FixedRect{0, 0, 792 * kPt, 612 * kPt};
    return setup;
}

FixedRect extentOf(Fixed width, Fixed height) { return FixedRect{0, 0, height, width}; }

TEST(TileLayoutTest, CountsTilesAlongEachDirection) {
    struct Case {
        const char* why;
        Fixed extentWidth, extentHeight, overlap;
        bool absolute;
        int16_t columns, rows;
    };
    // The usable paper is 612 - 24 by 792 - 24 once the paper must split.
    const Case cases[] = {
        {"fits the paper", 600 * kPt, 780 * kPt, 0, true, 1, 1},
        {"2.5 times the usable width gives 3 columns", 1470 * kPt, 700 * kPt, 0, true, 3, 1},
        {"just over the paper height gives 2 rows", 500 * kPt, 793 * kPt, 0, true, 1, 2},
        {"an overlap shortens each step", 1100 * kPt, 100 * kPt, 100 * kPt, true, 3, 1},
        {"an overlap as wide as the paper leaves no room", 2000 * kPt, 100 * kPt, 588 * kPt, true, 1, 1},
        {"relative overlap keeps the count", 1470 * kPt, 700 * kPt, 0, false, 3, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        SheetSetup setup = letterSetup(kSheetAutomaticTiling | (c.absolute ? kSheetAbsoluteOverlap : 0));
        setup.tileOverlap = c.overlap;
        const TileLayout tiles(setup.paper, extentOf(c.extentWidth, c.extentHeight), setup);
        EXPECT_EQ(tiles.columns, c.columns);
        EXPECT_EQ(tiles.rows, c.rows);
    }
}

TEST(TileLayoutTest, MoreThan128TilesFallBackToOne) {
    // 100 points of usable paper: 128 columns fit 12,800 points, one point more needs 129.
    SheetSetup setup = letterSetup(kSheetAutomaticTiling | kSheetAbsoluteOverlap);
    setup.paper = FixedRect{0, 0, 124 * kPt, 124 * kPt};
    EXPECT_EQ(TileLayout(setup.paper, extentOf(12800 * kPt, 100 * kPt), setup).columns, 128);
    EXPECT_EQ(TileLayout(setup.paper, extentOf(12801 * kPt, 100 * kPt), setup).columns, 1);
    EXPECT_EQ(tileCountAlong(0, 100 * kPt, 0), 1) << "an empty extent";
    EXPECT_EQ(tileCountAlong(kFixedMax, kPt, 0), 1) << "the widest extent on a one-point paper";
}

TEST(TileLayoutTest, StepsAndOriginsOfAutomaticTiles) {
    SheetSetup setup = letterSetup(kSheetAutomaticTiling);
    const TileLayout tiles(setup.paper, extentOf(1470 * kPt, 1000 * kPt), setup);
    ASSERT_EQ(tiles.columns, 3);
    ASSERT_EQ(tiles.rows, 2);
    // The paper is inset by 12 points; the overlap is (n - 1) x paper / (n + 1).
    const FixedRect paper = tiles.paper;
    EXPECT_EQ(paper.left, 12 * kPt);
    EXPECT_EQ(paper.bottom, 780 * kPt);
    EXPECT_EQ(tiles.overlapH, Fixed(int64_t(2) * 588 * kPt / 4));
    EXPECT_EQ(tiles.overlapV, Fixed(int64_t(1) * 768 * kPt / 3));
    EXPECT_EQ(tiles.stepH, 588 * kPt - tiles.overlapH);
    const FixedPoint fifth = tiles.tileOrigin(4);  // column 1, row 1
    EXPECT_EQ(fifth.h, -tiles.stepH);
    EXPECT_EQ(fifth.v, -tiles.stepV);
    const FixedPoint first = tiles.tileOrigin(0);
    EXPECT_EQ(first.h, 0);
    EXPECT_EQ(first.v, 0);
}

TEST(TileLayoutTest, ManualTilesStartAtTheRulerOrigin) {
    SheetSetup setup = letterSetup(kSheetManualTiling);
    setup.rulerH = 100 * kPt;
    setup.rulerV = 50 * kPt;
    const TileLayout tiles(setup.paper, extentOf(2000 * kPt, 2000 * kPt), setup);
    EXPECT_EQ(tiles.tileCount(), 1);
    const FixedPoint origin = tiles.tileOrigin(0);
    EXPECT_EQ(origin.h, -100 * kPt);
    EXPECT_EQ(origin.v, -50 * kPt);
}

TEST(SheetOutputTest, PlacesThePageOnThePaper) {
    struct Case {
        const char* why;
        uint32_t printFlags, position;
        Fixed pageWidth, pageHeight;
        Fixed left, top;  // where the placed page lands
    };
    const Case cases[] = {
        {"top-left without marks", 0, 0, 400 * kPt, 500 * kPt, 0, 0},
        {"centred", 0, 1, 400 * kPt, 500 * kPt, 106 * kPt, 146 * kPt},
        {"centred across only", 0, 2, 401 * kPt, 500 * kPt, Fixed(211 * kPt / 2), 0},
        {"centred down only", 0, 3, 400 * kPt, 501 * kPt, 0, Fixed(291 * kPt / 2)},
        {"marks keep the page clear of the paper's edge", kSheetMarksMask, 0, 400 * kPt, 500 * kPt, 24 * kPt, 24 * kPt},
        {"tiles leave the crop length", kSheetAutomaticTiling, 0, 1000 * kPt, 500 * kPt, 12 * kPt, 12 * kPt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        SheetSetup setup = letterSetup(c.printFlags);
        setup.pagePosition = c.position;
        setup.markLength = 18 * kPt;
        setup.markOffset = 6 * kPt;
        const SheetOutput sheet(setup, c.pageWidth, c.pageHeight, {});
        const FixedRect placed = sheet.placedPageRect();
        EXPECT_EQ(placed.left, c.left);
        EXPECT_EQ(placed.top, c.top);
        EXPECT_EQ(placed.right - placed.left, c.pageWidth);
    }
}

TEST(SheetOutputTest, ScaleAppliesToTheMarkRoom) {
    SheetSetup setup = letterSetup(kSheetMarksMask);
    setup.scale = 2 * kPt;
    setup.markLength = 18 * kPt;
    setup.markOffset = 6 * kPt;
    const SheetOutput sheet(setup, 100 * kPt, 100 * kPt, {});
    EXPECT_EQ(sheet.markArea(), 48 * kPt);
    EXPECT_EQ(sheet.marksRect().left, 0);
    EXPECT_EQ(sheet.countOutputSheets(), 1);
}

// A PostScript job of the document through Ghostscript into a grey raster at 72 dpi.
struct Raster {
    int width = 0, height = 0;
    std::string pixels;
    // A hairline on a pixel edge darkens either side of it.
    bool darkNear(int x, int y) const { return dark(x, y) || dark(x - 1, y) || dark(x, y - 1) || dark(x - 1, y - 1); }
    bool dark(int x, int y) const {
        return x >= 0 && y >= 0 && x < width && y < height && uint8_t(pixels[size_t(y) * width + x]) < 128;
    }
};

std::vector<Raster> renderPages(const std::string& file, const std::string& folder) {
    ProgramLaunch launch;
    launch.program = programOnPath("gs");
    launch.args = {"-q", "-dSAFER", "-dNOPAUSE", "-dBATCH", "-sDEVICE=pgmraw", "-r72",
                   "-sOutputFile=" + folder + "/page%d.pgm", file};
    const ProgramRun run = runProgram(launch);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out + run.err, "");
    std::vector<Raster> pages;
    for (int n = 1;; ++n) {
        std::ifstream in(folder + "/page" + std::to_string(n) + ".pgm", std::ios::binary);
        if (!in) break;
        Raster r;
        std::string magic;
        int maxValue = 0;
        // "P5", then width, height and largest value, with comment lines among them.
        auto word = [&in] {
            std::string w;
            while (in >> w && w[0] == '#') std::getline(in, w);
            return w;
        };
        magic = word();
        r.width = std::stoi(word());
        r.height = std::stoi(word());
        maxValue = std::stoi(word());
        EXPECT_EQ(magic, "P5");
        EXPECT_EQ(maxValue, 255);
        in.get();
        r.pixels.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        EXPECT_EQ(r.pixels.size(), size_t(r.width) * r.height);
        pages.push_back(std::move(r));
    }
    return pages;
}

class SheetJobTest : public ::testing::Test {
protected:
    void SetUp() override {
        startHookBus();
        outputErrorWord() = 0;
        plateBefore = currentPlate();
        giveSpreads(doc.record(), {1}, {1, 1});
    }
    void TearDown() override {
        // A test may make a plate current to see a sheet give it back: the next test starts
        // with the plate it found.
        setCurrentPlate(plateBefore);
        stopHookBus();
    }
    std::string write(PostScriptJobSetup setup, std::vector<int16_t> pages) {
        setup.printSettings = &settings;
        return writeJobFile(doc.record().documentId, pages, setup, dir.pathOf("job.ps"));
    }
    // A 300 by 792 point page on 612 by 1000 point paper, centred, with marks of the kind
    // 18 points long 6 points out, 1 point wide.
    std::string writeMarkedPage(uint32_t marksKind) {
        doc.record().settings.pageWidth = 300 * kPt;
        settings.extraFlags = 1;
        settings.markLength = 18 * kPt;
        settings.markOffset = 6 * kPt;
        settings.markSetting = 1 * kPt;
        PostScriptJobSetup setup;
        setup.paperHeight = 1000 * kPt;
        setup.printFlags = marksKind | kOutputPortrait;  // an upright page
        return write(setup, {1});
    }
    ProgramResources resources;
    ScopedTestDocument doc;
    TempFolder dir;
    PrintSettings settings{};
    int16_t plateBefore = 0;  // the plate current before the test, put back after it
};

TEST_F(SheetJobTest, CropMarksStandOutsideThePageCorners) {
    const std::string ps = writeMarkedPage(kPrintMarksMask);
    EXPECT_NE(ps.find("gMarksDict begin\n"), std::string::npos) << ps;
    const std::vector<Raster> pages = renderPages(dir.pathOf("job.ps"), dir.path());
    ASSERT_EQ(pages.size(), 1u);
    const Raster& page = pages[0];
    EXPECT_EQ(page.width, 612);
    EXPECT_EQ(page.height, 1000);
    // The page spans 156..456 across and 104..896 down.
    const int left = 156, top = 104, right = 456, bottom = 896;
    for (int x : {left - 7, left - 15, left - 23}) EXPECT_TRUE(page.dark(x, top)) << x;
    for (int y : {top - 7, top - 23}) EXPECT_TRUE(page.dark(left, y)) << y;
    for (int x : {right + 7, right + 23}) EXPECT_TRUE(page.dark(x, bottom)) << x;
    for (int y : {bottom + 7, bottom + 23}) EXPECT_TRUE(page.dark(right, y)) << y;
    // Nothing inside the offset, nor beyond the mark's length, nor on the page itself.
    EXPECT_FALSE(page.dark(left - 3, top));
    EXPECT_FALSE(page.dark(left - 27, top));
    EXPECT_FALSE(page.dark(left + 10, top + 10));
    // A registration target sits on the middle of each side, beyond the crop marks' reach.
    EXPECT_TRUE(page.dark((left + right) / 2, top - 18));
    EXPECT_TRUE(page.dark(left - 18, (top + bottom) / 2));
    EXPECT_FALSE(page.dark(left - 18, top - 18));
}

TEST_F(SheetJobTest, TheShiftingMarksKindMovesTheTargets18Points) {
    writeMarkedPage(kSheetMarksShifted);
    const std::vector<Raster> pages = renderPages(dir.pathOf("job.ps"), dir.path());
    ASSERT_EQ(pages.size(), 1u);
    const Raster& page = pages[0];
    const int left = 156, top = 104, right = 456, bottom = 896;
    EXPECT_TRUE(page.dark((left + right) / 2 + 18, top - 18));
    EXPECT_TRUE(page.dark(left - 18, (top + bottom) / 2 + 18));
    EXPECT_FALSE(page.dark((left + right) / 2, top - 18)) << "nothing where the unshifted target stands";
    EXPECT_FALSE(page.dark(left - 18, (top + bottom) / 2));
}

// The page information line stands in the mark area above the page's left edge, upright:
// the document's title, the moment of the output and the page; hook 92's handlers may
// change it.
TEST_F(SheetJobTest, MarkedPagesPrintThePageInformationLineAboveThePage) {
    ClockHoldNow(1798761600);  // 2027-01-01, a moment of the test's own
    ASSERT_EQ(setPageLabel(doc.record(), 1, "A-1"), 0);
    String title;
    documentDisplayTitle(doc.record(), title);
    std::string when;
    ASSERT_TRUE(dateTimeText(when));
    EXPECT_EQ(when, DateToText(ClockNow(), 0) + " " + TimeToText(ClockNow(), 0));
    const std::string ps = writeMarkedPage(kPrintMarksMask);
    const std::string line = std::string(title.view()) + "   " + when + "   Page A-1";
    EXPECT_NE(ps.find(escapePsString(line, true) + " /Courier "), std::string::npos) << ps;
    const std::vector<Raster> pages = renderPages(dir.pathOf("job.ps"), dir.path());
    ASSERT_EQ(pages.size(), 1u);
    // The page's top-left corner is at (156, 104) and the mark area 24 points: the line's
    // baseline is 9 points below the area's top (y 89), from 3 points right of the edge.
    const auto darkIn = [&](int x0, int x1, int y0, int y1) {
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                if (pages[0].dark(x, y)) return true;
        return false;
    };
    EXPECT_TRUE(darkIn(159, 300, 83, 89)) << "the line above its baseline";
    EXPECT_FALSE(darkIn(159, 300, 93, 100)) << "upright: nothing hangs far below the baseline";
    EXPECT_FALSE(darkIn(159, 300, 70, 80)) << "nor above the mark area";

    // A module's text replaces the line.
    uint16_t handle = 0;
    ASSERT_EQ(registerHookHandler(kHookPageInformation, [](void* block) {
        auto* buffer = static_cast<uint8_t*>(block);
        const char text[] = "Proof";
        buffer[0] = uint8_t(sizeof text - 1);
        std::memcpy(buffer + 1, text, sizeof text - 1);
        return int32_t(0);
    }, kHookModeInTurn, kHookPriorityFirst, &handle), 0);
    EXPECT_NE(writeMarkedPage(kPrintMarksMask).find("(Proof) /Courier "), std::string::npos);
    unregisterHookHandler(kHookPageInformation, handle);
    // Without marks a page of one tile has no line.
    EXPECT_EQ(writeMarkedPage(0).find(" /Courier "), std::string::npos);
    ClockHoldNow(0);
}

// The parts of the line: the tile by column and row, the plate by its colour's name; a line
// that a handler's 255-byte buffer could not hold whole is printed as it is.
TEST_F(SheetJobTest, ThePageInformationLineNamesItsTileAndPlate) {
    ClockHoldNow(1798761600);
    std::string when;
    ASSERT_TRUE(dateTimeText(when));
    PageInformation facts;
    facts.title = "Brochure";
    facts.pageLabel = "7";
    facts.tile = 5;
    facts.columns = 3;
    facts.tiles = 6;
    EXPECT_EQ(pageInformationText(facts), "Brochure   " + when + "   Page 7  (tile 3, 2)");
    facts.tiles = 1;
    facts.separations = true;
    facts.plateName = "Cyan";
    EXPECT_EQ(pageInformationText(facts), "Brochure   " + when + "   Page 7   (Plate Cyan)");
    facts.plateLocalName = "Cyan (base)";
    EXPECT_EQ(pageInformationText(facts), "Brochure   " + when + "   Page 7   (Plate Cyan / Cyan (base))");
    facts.plateLocalName.clear();
    uint16_t handle = 0;
    ASSERT_EQ(registerHookHandler(kHookPageInformation, [](void* block) {
        static_cast<uint8_t*>(block)[0] = 0;
        return int32_t(0);
    }, kHookModeInTurn, kHookPriorityFirst, &handle), 0);
    EXPECT_EQ(pageInformationText(facts), "") << "a handler may empty the line";
    facts.title = std::string(300, 'x');
    EXPECT_EQ(pageInformationText(facts).size(), 300 + 3 + when.size() + 3 + 6 + 3 + 12)
        << "too long for the buffer: not cut";
    unregisterHookHandler(kHookPageInformation, handle);
    ClockHoldNow(0);
}

TEST_F(SheetJobTest, AWidePageTilesIntoSectionsWithTileMarks) {
    doc.record().settings.pageWidth = 1470 * kPt;
    settings.tileOverlap = 0;
    PostScriptJobSetup setup;
    setup.printFlags = kSheetAutomaticTiling | kSheetAbsoluteOverlap | kOutputPortrait;
    setup.pageSections = 12;
    const std::string ps = write(setup, {1, 2});
    EXPECT_NE(ps.find("%%Page: 1 3\n"), std::string::npos) << ps;
    // 1,470 by 792 points on letter paper less 12 points a side: 3 columns and 2 rows.
    EXPECT_NE(ps.find("%%Page: 1 6\n"), std::string::npos);
    EXPECT_NE(ps.find("%%Page: 2 7\n"), std::string::npos);
    EXPECT_NE(ps.find("%GalleyPageLabels: 2\n"), std::string::npos);
    // Each tile's line names its column and row.
    EXPECT_NE(ps.find("Page 1  \\(tile 3, 2\\)) /Courier "), std::string::npos);
    const std::vector<Raster> pages = renderPages(dir.pathOf("job.ps"), dir.path());
    ASSERT_EQ(pages.size(), 12u);
    for (const Raster& page : pages) {
        // The corners of the inset paper carry crop marks pointing outwards.
        EXPECT_TRUE(page.darkNear(6, 12));
        EXPECT_TRUE(page.darkNear(12, 6));
        EXPECT_TRUE(page.darkNear(606, 780));
        EXPECT_TRUE(page.darkNear(600, 786));
        EXPECT_FALSE(page.darkNear(18, 18)) << "nothing inside the corner";
        EXPECT_FALSE(page.dark(300, 400));
    }
    // The page structure holds for a reader of the comments: the section that psselect takes
    // out renders as that page of the whole job (the second tile has marks the first lacks).
    ASSERT_NE(pages[1].pixels, pages[0].pixels);
    ProgramLaunch select;
    select.program = programOnPath("psselect");
    select.args = {"-q", "-p2", dir.pathOf("job.ps"), dir.pathOf("second.ps")};
    const ProgramRun run = runProgram(select);
    ASSERT_EQ(run.status, 0) << run.err;
    std::filesystem::create_directory(dir.pathOf("second"));
    const std::vector<Raster> second = renderPages(dir.pathOf("second.ps"), dir.pathOf("second"));
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0].pixels, pages[1].pixels);
}

size_t countOf(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST_F(SheetJobTest, ALabelCannotBreakItsCommentLines) {
    ASSERT_EQ(setPageLabel(doc.record(), 1, "x) showpage (\\"), 0);
    PostScriptJobSetup setup;
    const std::string ps = write(setup, {1});
    EXPECT_NE(ps.find("%%Page: (x\\) showpage \\(\\\\) 1\n"), std::string::npos) << ps;
    EXPECT_EQ(renderPages(dir.pathOf("job.ps"), dir.path()).size(), 1u);
}

TEST_F(SheetJobTest, AnEpsFileIsOnePageWhateverTheTiling) {
    // The marks make the extent larger than the EPS file's paper, its page.
    settings.markLength = 18 * kPt;
    PostScriptJobSetup setup;
    setup.encapsulated = true;
    setup.pageSections = 1;
    setup.paperWidth = 612 * kPt;
    setup.paperHeight = 792 * kPt;
    setup.printFlags = kSheetAutomaticTiling | kPrintMarksMask;
    const std::string ps = write(setup, {1});
    EXPECT_EQ(countOf(ps, "%%Page: "), 1u) << ps;
}

TEST(SheetOutputTest, AnExtentBeyondTheFixedRangeIsAnError) {
    SheetSetup setup = letterSetup(kSheetMarksMask);
    setup.markLength = 18 * kPt;
    EXPECT_THROW(SheetOutput(setup, kFixedMax, 100 * kPt, {}), OutputError);
    EXPECT_THROW(SheetOutput(setup, 100 * kPt, kFixedMax - kPt, {}), OutputError);
    EXPECT_NO_THROW(SheetOutput(setup, 0, 0, {})) << "an empty page";
    EXPECT_NO_THROW(SheetOutput(setup, 8000 * kPt, 8000 * kPt, {}));
    setup.paper.right = kFixedMax;
    EXPECT_THROW(SheetOutput(setup, 100 * kPt, 100 * kPt, {}), OutputError) << "a paper too wide";
}

TEST(SheetOutputTest, PositionModesAboveThreeUseThePageRectangle) {
    SheetSetup setup = letterSetup();
    setup.usesPageRectangle = true;
    setup.pageRect[0] = 30;
    setup.pageRect[1] = 40;
    for (uint32_t position : {0u, 4u, 7u}) {
        setup.pagePosition = position;
        const SheetOutput sheet(setup, 100 * kPt, 100 * kPt, {});
        EXPECT_EQ(sheet.placedPageRect().left, 30 * kPt) << position;
        EXPECT_EQ(sheet.placedPageRect().top, 40 * kPt) << position;
    }
}

TEST_F(SheetJobTest, ManyPagesOfASheetKeepCommentLinesShort) {
    std::vector<SheetPage> pages(200);
    for (size_t i = 0; i < pages.size(); ++i) pages[i] = SheetPage{int16_t(i + 1), std::string(20, 'a')};
    SheetOutput sheet(letterSetup(), 100 * kPt, 100 * kPt, pages);
    PsStream* stream = pushPsStream();
    int32_t ordinal = 0;
    sheet.writeSheet(&ordinal);
    std::istringstream in(stream->bytes);
    popPsStream();
    std::string line;
    size_t labels = 0;
    while (std::getline(in, line)) {
        EXPECT_LE(line.size(), 255u);
        labels += countOf(line, std::string(20, 'a'));
    }
    EXPECT_EQ(labels, 201u) << "every label, and the first in its page comment";
}

class PlateCommentTest : public ApplicationColoursTest {
protected:
    // An error word left by an earlier job would stop the tiles before their first page.
    void SetUp() override {
        ApplicationColoursTest::SetUp();
        outputErrorWord() = 0;
    }
};

TEST_F(PlateCommentTest, APlateIsNamedInItsPageComment) {
    SheetSetup setup = letterSetup(kSheetSeparations);
    SheetOutput sheet(setup, 100 * kPt, 100 * kPt, {SheetPage{1, "1"}});
    PsStream* stream = pushPsStream();
    int32_t ordinal = 0;
    sheet.writeTiles(5, &ordinal);
    sheet.writeTiles(1, &ordinal);
    sheet.writeTiles(8, &ordinal);
    sheet.writeTiles(3, &ordinal);
    const std::string ps = stream->bytes;
    popPsStream();
    EXPECT_NE(ps.find("%%PlateColor: Cyan\n"), std::string::npos) << ps;
    EXPECT_NE(ps.find("%%PlateColor: Black\n"), std::string::npos);
    EXPECT_NE(ps.find("%%PlateColor: Registration\n"), std::string::npos) << "another plate by its colour's name";
    EXPECT_NE(ps.find("%%PlateColor: 3\n"), std::string::npos) << "a colour without a name by its id";
}

TEST_F(SheetJobTest, APageSectionIsNamedByThePageLabel) {
    ASSERT_EQ(setPageLabel(doc.record(), 2, "iv"), 0);
    PostScriptJobSetup setup;
    const std::string ps = write(setup, {1, 2});
    EXPECT_NE(ps.find("%%Page: iv 2\n%%BeginPageSetup\n%GalleyPageLabels: iv\n%GalleyPageNumbers: 2\n"), std::string::npos) << ps;
    EXPECT_EQ(countOf(ps, "%%BeginPageSetup\n"), 2u);
    EXPECT_EQ(countOf(ps, "%%EndPageSetup\n"), 2u) << "each page's set-up opens and closes";
    EXPECT_EQ(renderPages(dir.pathOf("job.ps"), dir.path()).size(), 2u);
}

}  // namespace

namespace {

int32_t askForTheAnswer(void* block) {
    static_cast<uint8_t*>(block)[12] |= 1;
    return 0;
}
int32_t refuseThePageEnd(void* block) {
    uint8_t* answer = nullptr;
    std::memcpy(&answer, static_cast<uint8_t*>(block) + 8, sizeof answer);
    *answer = 1;
    return 0;
}
int32_t gPageHooks = 0;
int32_t countPageHook(void*) { return ++gPageHooks, 0; }

std::vector<std::vector<int32_t>> gPageBlocks;
int32_t recordPageBlock(void* block) {
    int32_t words[10];
    std::memcpy(words, block, sizeof words);
    gPageBlocks.push_back({words[7], words[8], words[9]});
    return 0;
}

TEST_F(SheetJobTest, ThePageHooksCarryThePlateTheTileAndTheTileCount) {
    gPageBlocks.clear();  // a repeated run starts with none recorded
    uint16_t begins = 0, ends = 0;
    ASSERT_EQ(registerHookHandler(921, recordPageBlock, 1, 100, &begins), 0);
    ASSERT_EQ(registerHookHandler(922, recordPageBlock, 1, 100, &ends), 0);
    // 1,000 points across on letter paper: two tiles.
    SheetOutput sheet(letterSetup(kSheetAutomaticTiling), 1000 * kPt, 500 * kPt, {SheetPage{1, "1"}});
    ASSERT_EQ(sheet.countOutputSheets(), 2);
    pushPsStream();
    int32_t ordinal = 0;
    sheet.writeSheet(&ordinal);
    popPsStream();
    const std::vector<std::vector<int32_t>> expected{{-4, 0, 2}, {-4, 0, 2}, {-4, 1, 2}, {-4, 1, 2}};
    EXPECT_EQ(gPageBlocks, expected);
    unregisterHookHandler(921, begins);
    unregisterHookHandler(922, ends);
}

// A separated sheet's run: every tile on each plate of its list in order (a colour id with
// bit 15 writing nothing), counted below the job's counter as tiles times listed plates and
// complete at its end, the plate being written given back afterwards. A separated sheet with
// no plates writes nothing and its job's counter steps at once; a composite sheet is written
// on plate -4.
TEST_F(SheetJobTest, ASheetRunWritesEachTileOnEachPlateOfItsList) {
    gPageBlocks.clear();
    uint16_t begins = 0;
    ASSERT_EQ(registerHookHandler(921, recordPageBlock, 1, 100, &begins), 0);
    const struct {
        bool separated;
        std::vector<int16_t> plates;
        int32_t sections;
        std::vector<std::vector<int32_t>> written;
    } cases[] = {
        {true, {5, int16_t(0x8001), 1}, 6, {{5, 0, 2}, {5, 1, 2}, {1, 0, 2}, {1, 1, 2}}},
        {true, {}, 0, {}},
        {false, {}, 2, {{-4, 0, 2}, {-4, 1, 2}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.plates.size());
        gPageBlocks.clear();
        SheetOutput sheet(letterSetup(kSheetAutomaticTiling | kSheetSeparations), 1000 * kPt, 500 * kPt,
                          {SheetPage{1, "1"}});
        if (c.separated) sheet.setPlateList(c.plates);
        EXPECT_EQ(sheet.countOutputSheets(), c.sections);
        ProgressTracker job(nullptr, 1);
        setCurrentPlate(7);
        pushPsStream();
        int32_t ordinal = 0;
        sheet.runSheet(&job, &ordinal);
        popPsStream();
        EXPECT_EQ(gPageBlocks, c.written);
        EXPECT_EQ(ordinal, int32_t(c.written.size()));
        EXPECT_EQ(currentPlate(), 7) << "given back";
        if (c.sections == 0) EXPECT_EQ(job.done(), 1.0f) << "a sheet without sections counts at once";
        else EXPECT_TRUE(sheet.progress()) << "counted below the job";
    }
    unregisterHookHandler(921, begins);
}

// A group's placing from its sheet record: a horizontal flip with offset 0 of A from 10 to
// 110 points moves by -120 points and scales x by -1, a vertical one likewise, the turn's
// centre A's before the flips with an odd half rounded towards zero; values a module takes
// to the 16.16 edge are held there, never wrapped.
TEST(GroupPlacing, FlipsFoldIntoOffsetsAndScalesAndHoldAtTheEdge) {
    const struct {
        FixedRect a;
        Fixed h, v, sx, sy;
        uint8_t flips;
        PostScriptDevicePage::Placing want;
    } cases[] = {
        {{0, 10 * kPt, 50 * kPt, 110 * kPt}, 0, 0, kPt, kPt, kFlipAcross, {-kPt, kPt, -120 * kPt, 0, 0, 60 * kPt, 25 * kPt}},
        {{10 * kPt, 0, 110 * kPt, 50 * kPt}, 0, 2 * kPt, kPt, 2 * kPt, kFlipDown, {kPt, -2 * kPt, 0, -122 * kPt, 0, 25 * kPt, 60 * kPt}},
        {{0, 0, 1, 3}, 0, 0, kPt, kPt, 0, {kPt, kPt, 0, 0, 0, 1, 0}},
        {{0, kFixedMax, 0, kFixedMax}, kFixedMax, kFixedMin, kFixedMin, kFixedMin, kFlipAcross | kFlipDown,
         {kFixedMax, kFixedMax, -kFixedMax, kFixedMax, 0, kFixedMax, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.h);
        SheetDrawBlock block;
        block.clipA = block.clipB = c.a;
        block.offsetH = c.h, block.offsetV = c.v, block.scaleH = c.sx, block.scaleV = c.sy, block.flips = c.flips;
        const PostScriptDevicePage::Placing p = groupPlacingOf(block);
        EXPECT_EQ(p.sx, c.want.sx);
        EXPECT_EQ(p.sy, c.want.sy);
        EXPECT_EQ(p.h, c.want.h);
        EXPECT_EQ(p.v, c.want.v);
        EXPECT_EQ(p.turnH, c.want.turnH);
        EXPECT_EQ(p.turnV, c.want.turnV);
    }
}

TEST_F(SheetJobTest, AModuleCanRefuseThePageEnd) {
    gPageHooks = 0;  // a repeated run starts with none counted
    uint16_t ask = 0, refuse = 0, begins = 0;
    ASSERT_EQ(registerHookHandler(151, askForTheAnswer, 1, 100, &ask), 0);
    ASSERT_EQ(registerHookHandler(921, countPageHook, 1, 100, &begins), 0);
    PostScriptJobSetup setup;
    EXPECT_NE(write(setup, {1}).find("%%PageTrailer\n"), std::string::npos) << "asked, but nobody answered";
    EXPECT_EQ(gPageHooks, 1) << "hook 921 once a page section";
    ASSERT_EQ(registerHookHandler(93, refuseThePageEnd, 1, 100, &refuse), 0);
    Handle list = pageListOf(doc.record().documentId, {1});
    PostScriptJob job(doc.record().documentId, list, setup);
    job.beginPostScriptDocument();
    int32_t ordinal = 0;
    try {
        job.writePage(&ordinal, 1);
        ADD_FAILURE() << "the page end was refused";
    } catch (const OutputError& error) {
        EXPECT_EQ(error.code(), kOutputNotAccepted);
        EXPECT_EQ(error.info().line, 782);
    }
    job.endPostScriptDocument(false);
    HandleDispose(list);
    unregisterHookHandler(151, ask);
    unregisterHookHandler(93, refuse);
    unregisterHookHandler(921, begins);
}

// A sheet of two spreads gathers both pages' records: the union of their job usage bits and
// of each of their four sets, each member once in its order, which its own resource record
// gives back whole; it uses exactly the colours those records name.
TEST(PostScriptSheetTest, ASheetGathersItsPagesRecords) {
    PageResourceLists lists;
    uint32_t job = 0;
    PageUsage first, second;
    first.usageFlags = 0x1 | 0x80 | 0x8000;  // cyan, plate 0, and a bit the job does not take
    first.fontUses = {{3, 0}, {4, 1}};
    first.fontNames = {"Serif"};
    first.colourIds = {5, 9};
    second.usageFlags = 0x8 | 0x400 | 0x40;
    second.fontUses = {{4, 1}};
    second.colourIds = {1, 9};
    CustomColourRecord custom;
    custom.setName("Custom");
    second.customColours = {custom};
    const std::vector<uint8_t> a = lists.buildPageResourceRecord(first, &job);
    const std::vector<uint8_t> b = lists.buildPageResourceRecord(second, &job);
    const std::vector<uint8_t> broken(a.begin(), a.end() - 4);
    const PostScriptSheet sheet(SheetOutput(letterSetup(), 100 * kPt, 100 * kPt, {}), &lists, {&a, &b, &broken});
    EXPECT_EQ(sheet.usageFlags(), 0x1u | 0x80 | 0x8 | 0x400 | 0x40);
    PageResourceFields fields;
    ASSERT_TRUE(readPageResourceRecord(sheet.sheetResourceRecord(), &fields));
    EXPECT_EQ(fields.usageFlags, sheet.usageFlags());
    EXPECT_EQ(fields.fontUses, (std::vector<uint32_t>{0, 1}));
    EXPECT_EQ(fields.fontNames, (std::vector<uint32_t>{2}));
    EXPECT_EQ(fields.colourIds, (std::vector<uint32_t>{0, 1, 2}));
    EXPECT_EQ(fields.customColours, (std::vector<uint32_t>{0}));
    for (int16_t id : {5, 9, 1}) EXPECT_TRUE(sheet.hasPlateColour(id)) << id;
    for (int16_t id : {0, 6, 7, -1, 0x7FFF}) EXPECT_FALSE(sheet.hasPlateColour(id)) << id;
    // A sheet whose pages use no colour uses none; without separations it has no plates.
    PostScriptSheet empty(SheetOutput(letterSetup(), 100 * kPt, 100 * kPt, {}), &lists, {});
    EXPECT_FALSE(empty.hasPlateColour(5));
    empty.collectSheetPlates(SheetPlateJob{});
    EXPECT_TRUE(empty.plates().empty());
    fields = {};
    ASSERT_TRUE(readPageResourceRecord(empty.sheetResourceRecord(), &fields));
    EXPECT_EQ(empty.sheetResourceRecord().size(), kSheetResourceHeaderSize);
}

}  // namespace
