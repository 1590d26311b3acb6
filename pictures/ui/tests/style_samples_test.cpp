// Samples of dash patterns and stripes: bands, dash pieces, the solid fallbacks, the name
// beside the sample in wide cells, and a sheet of samples written for a person to look at.
#include "pictures/ui/style_samples.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "geometry/shape_builder.h"
#include "toolbox/device_context.h"
#include "toolbox/drawing_tools.h"
#include "toolbox/raster.h"
#include "toolbox/fixed_math.h"
#include "toolbox/tests/memory_canvas.h"
#include "toolbox/tests/run_program.h"
#include "toolbox/tests/temp_folder.h"

namespace {

constexpr Fixed kOne = 0x10000;
constexpr uint32_t kWhite = 0xFFFFFF;

DashStripeRecord record(const char* name, uint8_t kind, std::vector<Fixed> elements, Fixed repeat, uint8_t relative,
                        int16_t cap = 0) {
    DashStripeRecord r{};
    std::strncpy(r.name, name, sizeof r.name - 1);
    r.kind = kind;
    r.elementCount = static_cast<int16_t>(elements.size());
    for (size_t i = 0; i < elements.size(); ++i) r.elements[i] = elements[i];
    r.patternLength = repeat;
    r.relative = relative;
    r.capStyle = cap;
    return r;
}

// The rows of the raster's column x that are not white, from top to bottom.
std::vector<int32_t> inkedRows(Raster& raster, int32_t x, int32_t top, int32_t bottom) {
    std::vector<int32_t> rows;
    for (int32_t y = top; y < bottom; ++y)
        if ((raster.rgb(x, y) & 0xFFFFFF) != kWhite) rows.push_back(y);
    return rows;
}

int64_t inkIn(Raster& raster, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    int64_t n = 0;
    for (int32_t y = top; y < bottom; ++y)
        for (int32_t x = left; x < right; ++x)
            if ((raster.rgb(x, y) & 0xFFFFFF) != kWhite) ++n;
    return n;
}

class StyleSamples : public ::testing::Test {
protected:
    StyleSamples() : canvas(220, 40) { clear(); }
    void clear() { canvas.raster().fillRaw(canvas.raster().rawOfRgb(kWhite)); }
    Raster& raster() { return canvas.raster(); }
    MemoryCanvas canvas;
};

TEST_F(StyleSamples, AStripeWithoutElementsIsOneSolidBandOfTheWholeWidth) {
    const DashStripeRecord empty = record("Empty", kStripe, {}, 0, 0);
    drawStyleSample({0, 0, 200, 20}, empty, 10 * kOne, canvas.dc);
    const std::vector<int32_t> rows = inkedRows(raster(), 100, 0, 20);
    ASSERT_EQ(rows.size(), 10u) << "one band as high as the width";
    EXPECT_EQ(rows.back() - rows.front(), 9) << "without a gap";
    EXPECT_EQ(inkIn(raster(), 0, 0, 3, 20), 0) << "the sample keeps 3 pixels off the cell's sides";
}

TEST_F(StyleSamples, AStripeShowsItsBandsWithElementZeroAtTheTop) {
    // Three bands: a thick, a gap, a thin one (fractions of the width, adding up to 1).
    const DashStripeRecord bands = record("Bands", kStripe, {kOne / 2, kOne / 4, kOne / 4}, 0, 0);
    drawStyleSample({0, 0, 200, 40}, bands, 16 * kOne, canvas.dc);
    const std::vector<int32_t> rows = inkedRows(raster(), 100, 0, 40);
    ASSERT_EQ(rows.size(), 12u) << "8 + 4 inked rows of 16";
    EXPECT_EQ(rows[7] - rows[0], 7) << "the outer band first, 8 rows";
    EXPECT_EQ(rows[8] - rows[7], 5) << "a gap of 4 rows";
}

TEST_F(StyleSamples, ADashPatternIsCutIntoPiecesAndShortGapsDrawSolid) {
    // Dashes of 3 line widths and gaps of 2 at 5 pt: pieces of 15 and gaps of 10 pixels.
    const DashStripeRecord dashes = record("Dashes", kDashPattern, {3 * kOne / 5, 2 * kOne / 5}, 5 * kOne, 1);
    drawStyleSample({0, 0, 200, 20}, dashes, 5 * kOne, canvas.dc);
    std::vector<int32_t> runs;  // the lengths of the inked runs along the centre row
    int32_t run = 0;
    for (int32_t x = 0; x < 200; ++x) {
        if ((raster().rgb(x, 10) & 0xFFFFFF) != kWhite) {
            ++run;
        } else if (run) {
            runs.push_back(run);
            run = 0;
        }
    }
    ASSERT_GE(runs.size(), 6u);
    for (size_t i = 0; i + 1 < runs.size(); ++i) EXPECT_NEAR(runs[i], 15, 1) << i;
    EXPECT_EQ(inkedRows(raster(), 12, 0, 20).size(), 5u) << "5 pixels across";

    clear();
    // Gaps of 1 pt at this width are below 1.5 pt: the sample is one solid line.
    const DashStripeRecord tight = record("Tight", kDashPattern, {kOne, kOne}, 2 * kOne, 0);
    drawStyleSample({0, 0, 200, 20}, tight, 5 * kOne, canvas.dc);
    EXPECT_EQ(inkIn(raster(), 5, 10, 195, 11), 190) << "no gap along the line";
}

// A segment widened by half the width on each side, and a piece through a corner filled
// with its offset edges meeting there (the same outline), so that the outer corner is full.
TEST_F(StyleSamples, APieceIsItsSegmentsWidenedAndMitred) {
    struct Case { Fixed x1, y1, x2, y2, width; bool want; std::vector<std::pair<int32_t, int32_t>> corners; };
    const Case cases[] = {
        {0, 0, 10 * kOne, 0, 4 * kOne, true, {{0, -2}, {10, -2}, {10, 2}, {0, 2}}},
        {0, 0, 0, 10 * kOne, 4 * kOne, true, {{2, 0}, {2, 10}, {-2, 10}, {-2, 0}}},
        {5 * kOne, 5 * kOne, 5 * kOne + 64, 5 * kOne, 4 * kOne, false, {{5, 5}, {5, 5}, {5, 5}, {5, 5}}},
        {0, 0, 65, 0, 2 * kOne, true, {{0, -1}, {0, -1}, {0, 1}, {0, 1}}},
        {0, 0, 0, 0x60000000, 4 * kOne, true, {{2, 0}, {2, 0x6000}, {-2, 0x6000}, {-2, 0}}},
    };
    for (const Case& c : cases) {
        SysPoint out[4];
        EXPECT_EQ(dashPieceOutline(c.x1, c.y1, c.x2, c.y2, c.width, out), c.want);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(out[i].x, c.corners[static_cast<size_t>(i)].first) << i;
            EXPECT_EQ(out[i].y, c.corners[static_cast<size_t>(i)].second) << i;
        }
    }

    // An L from (20, 5) down to (20, 30) and on to (60, 30), 6 pixels wide: the outer corner
    // (17..20, 30..33) is filled, the piece's ends carry no cap of their own.
    ShapeHandle piece = newOneContourShape(3);
    ASSERT_NE(piece, nullptr);
    const FixedPoint points[3] = {{5 * kOne, 20 * kOne}, {30 * kOne, 20 * kOne}, {30 * kOne, 60 * kOne}};
    std::memcpy(contourPoints(shapeContour(piece, 0)), points, sizeof points);
    HGDIOBJ oldBrush = SelectObject(canvas.dc, GetStockObject(kBlackBrush));
    HGDIOBJ oldPen = SelectObject(canvas.dc, GetStockObject(kNullPen));
    drawDashPiece(piece, 0, 6 * kOne, true, 1, canvas.dc);
    SelectObject(canvas.dc, oldBrush);
    SelectObject(canvas.dc, oldPen);
    disposeHandleRef(&piece);
    EXPECT_EQ(inkIn(raster(), 18, 31, 20, 32), 2) << "the mitred outer corner";
    EXPECT_EQ(inkIn(raster(), 18, 10, 22, 11), 4) << "the upright, 6 wide";
    EXPECT_EQ(inkIn(raster(), 10, 10, 16, 11), 0);
    EXPECT_EQ(inkIn(raster(), 64, 20, 70, 40), 0) << "no cap past the piece's end";
}

TEST_F(StyleSamples, TheNameShowsOnlyInCellsWiderThan124Pixels) {
    const DashStripeRecord dashes = record("Dashes", kDashPattern, {kOne / 2, kOne / 2}, 4 * kOne, 1);
    drawDashListCell(canvas.dc, {0, 0, 124, 20}, dashes, true);
    EXPECT_GT(inkIn(raster(), 102, 0, 124, 20), 0) << "124 pixels: the sample runs on, no name";
    const int64_t sampleOnly = inkIn(raster(), 102, 0, 124, 20);
    clear();
    drawDashListCell(canvas.dc, {0, 0, 125, 20}, dashes, true);
    EXPECT_EQ(inkIn(raster(), 96, 0, 100, 20), 0) << "125 pixels: the sample ends 5 pixels before 100";
    EXPECT_NE(inkIn(raster(), 102, 0, 125, 20), sampleOnly) << "the name follows";
    clear();
    drawDashListCell(canvas.dc, {0, 0, 125, 20}, dashes, false);
    EXPECT_GT(inkIn(raster(), 102, 0, 120, 20), 0) << "without the name flag the sample fills the cell";
}

// The sheet of samples, written beside the test's other output for a person to look at:
// dash patterns with each cap, a dot row, a pattern drawn solid, and stripes of 0 to 7
// bands, each in a list cell with its name.
TEST(StyleSampleSheet, EverySampleKindOnOneSheet) {
    const std::vector<DashStripeRecord> styles = {
        record("Solid", kDashPattern, {}, 0, 0),
        record("Dashes", kDashPattern, {3 * kOne / 5, 2 * kOne / 5}, 5 * kOne, 1),
        record("Dash dot", kDashPattern, {kOne / 2, kOne / 6, kOne / 6, kOne / 6}, 8 * kOne, 1),
        record("Round dashes", kDashPattern, {kOne / 2, kOne / 2}, 6 * kOne, 1, 1),
        record("Square dashes", kDashPattern, {kOne / 2, kOne / 2}, 6 * kOne, 1, 2),
        record("Dots", kDashPattern, {kOne / 100, 99 * kOne / 100}, 2 * kOne, 1, 1),
        record("Too tight (solid)", kDashPattern, {kOne, kOne}, 2 * kOne, 0),
        record("Empty stripe", kStripe, {}, 0, 0),
        record("Double", kStripe, {kOne / 3, kOne / 3, kOne / 3}, 0, 0),
        record("Thick-thin", kStripe, {kOne / 2, kOne / 4, kOne / 4}, 0, 0),
        record("Seven bands", kStripe, {kOne / 7, kOne / 7, kOne / 7, kOne / 7, kOne / 7, kOne / 7, kOne / 7}, 0, 0),
    };
    MemoryCanvas sheet(220, static_cast<int>(styles.size()) * 22 + 4);
    sheet.raster().fillRaw(sheet.raster().rawOfRgb(kWhite));
    for (size_t i = 0; i < styles.size(); ++i) {
        const int32_t top = 2 + static_cast<int32_t>(i) * 22;
        drawDashListCell(sheet.dc, {10, top, 210, top + 20}, styles[i], true);
    }
    const std::string out = ::testing::TempDir() + "style_samples.png";
    ASSERT_EQ(RasterWritePng(sheet.raster(), out.c_str()), noErr) << out;
    std::printf("style samples sheet: %s\n", out.c_str());
    for (size_t i = 0; i < styles.size(); ++i) {
        const int32_t top = 2 + static_cast<int32_t>(i) * 22;
        EXPECT_GT(inkIn(sheet.raster(), 10, top, 110, top + 20), 0) << styles[i].name;
    }
}

}  // namespace

namespace {

// A gray page of Ghostscript's pgmraw device, dark where below half.
struct GreyPage {
    int width = 0, height = 0;
    std::string pixels;
    bool dark(int x, int y) const {
        return x >= 0 && y >= 0 && x < width && y < height && uint8_t(pixels[size_t(y) * size_t(width) + size_t(x)]) < 128;
    }
};

GreyPage renderWithGhostscript(const std::string& postScript, int dpi) {
    TempFolder dir;
    const std::string file = dir.pathOf("dashes.ps"), out = dir.pathOf("dashes.pgm");
    std::ofstream(file, std::ios::binary) << postScript;
    ProgramLaunch launch;
    launch.program = programOnPath("gs");
    launch.args = {"-q", "-dSAFER", "-dNOPAUSE", "-dBATCH", "-sDEVICE=pgmraw", "-r" + std::to_string(dpi),
                   "-sOutputFile=" + out, file};
    const ProgramRun run = runProgram(launch);
    EXPECT_EQ(run.status, 0) << run.err;
    GreyPage page;
    std::ifstream in(out, std::ios::binary);
    auto word = [&in] {
        std::string w;
        while (in >> w && w[0] == '#') std::getline(in, w);
        return w;
    };
    if (word() != "P5") return page;
    page.width = std::stoi(word());
    page.height = std::stoi(word());
    word();
    in.get();
    page.pixels.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    EXPECT_EQ(page.pixels.size(), size_t(page.width) * size_t(page.height));
    return page;
}

// Dash pieces of a polyline, filled through the platform layer at 300 dpi, against
// Ghostscript's setdash of the same path: every pixel that one inks lies within a pixel of
// one the other inks (Ghostscript inks every pixel a shape touches, this program the
// pixels whose centres it covers). The corners fall inside dashes and in gaps; one is
// sharp enough that the piece's outline folds over itself.
TEST(StyleSampleDashes, PiecesMatchPostScriptDashesAt300Dpi) {
    constexpr int kDpi = 300, kPageW = 216, kPageH = 288;  // points; 900 x 1200 pixels
    struct Case {
        std::vector<std::pair<double, double>> path;  // (h, v) in points, v downward
        std::vector<double> pattern;
        double width;
    };
    const Case cases[] = {
        {{{20, 20}, {201, 20}, {140, 120}, {190, 260}, {30, 200}}, {12, 6, 3, 6}, 4},
        {{{30, 30}, {30, 84}, {180, 84}, {60, 150}}, {27, 9}, 7.5},
        {{{20, 250}, {100, 40}, {180, 250}}, {5, 5}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        std::string ps = "%!PS\n<< /PageSize [" + std::to_string(kPageW) + " " + std::to_string(kPageH) +
                         "] >> setpagedevice\n0 setgray " + std::to_string(c.width) +
                         " setlinewidth 0 setlinecap 0 setlinejoin [";
        for (double e : c.pattern) ps += std::to_string(e) + " ";
        ps += "] 0 setdash newpath\n";
        for (size_t i = 0; i < c.path.size(); ++i)
            ps += std::to_string(c.path[i].first) + " " + std::to_string(kPageH - c.path[i].second) +
                  (i == 0 ? " moveto\n" : " lineto\n");
        ps += "stroke showpage\n";
        const GreyPage theirs = renderWithGhostscript(ps, kDpi);
        ASSERT_EQ(theirs.width, kPageW * kDpi / 72);
        ASSERT_EQ(theirs.height, kPageH * kDpi / 72);

        // The same path in points, cut into one contour per element, the dashes filled in
        // device pixels.
        ShapeHandle path = newOneContourShape(static_cast<int16_t>(c.path.size()));
        ASSERT_NE(path, nullptr);
        FixedPoint* p = contourPoints(shapeContour(path, 0));
        for (size_t i = 0; i < c.path.size(); ++i)
            p[i] = {static_cast<Fixed>(c.path[i].second * kOne), static_cast<Fixed>(c.path[i].first * kOne)};
        DashStripeRecord r{};
        r.elementCount = static_cast<int16_t>(c.pattern.size());
        double total = 0;
        for (size_t i = 0; i < c.pattern.size(); ++i) {
            r.elements[i] = static_cast<Fixed>(c.pattern[i] * kOne);
            total += c.pattern[i];
        }
        r.patternLength = static_cast<Fixed>(total * kOne);
        ShapeHandle pieces = dashPolyline(path, &r, static_cast<Fixed>(c.width * kOne), true);
        ASSERT_NE(pieces, nullptr);
        const Fixed scale = FixedDivide(kDpi * kOne, 72 * kOne);
        for (int16_t k = 0; k < shapeContourCount(pieces); ++k) {
            ShapeContour* contour = shapeContour(pieces, k);
            FixedPoint* q = contourPoints(contour);
            for (int i = 0; i < contourPointCount(contour); ++i) q[i] = {FixedMultiply(q[i].v, scale), FixedMultiply(q[i].h, scale)};
        }
        MemoryCanvas canvas(theirs.width, theirs.height);
        canvas.raster().fillRaw(canvas.raster().rawOfRgb(kWhite));
        HGDIOBJ oldBrush = SelectObject(canvas.dc, GetStockObject(kBlackBrush));
        HGDIOBJ oldPen = SelectObject(canvas.dc, GetStockObject(kNullPen));
        const Fixed width = FixedMultiply(static_cast<Fixed>(c.width * kOne), scale);
        for (int16_t k = 0; k < shapeContourCount(pieces); ++k)
            if ((k % r.elementCount) % 2 == 0) drawDashPiece(pieces, k, width, false, 0, canvas.dc);
        SelectObject(canvas.dc, oldBrush);
        SelectObject(canvas.dc, oldPen);
        disposeHandleRef(&pieces);
        disposeHandleRef(&path);

        auto ours = [&](int x, int y) {
            return x >= 0 && y >= 0 && x < theirs.width && y < theirs.height &&
                   (canvas.raster().rgb(x, y) & 0xFFFFFF) != kWhite;
        };
        auto near = [](auto inked, int x, int y) {
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    if (inked(x + dx, y + dy)) return true;
            return false;
        };
        int64_t inkOurs = 0, inkTheirs = 0, onlyOurs = 0, onlyTheirs = 0;
        for (int y = 0; y < theirs.height; ++y) {
            for (int x = 0; x < theirs.width; ++x) {
                const bool a = ours(x, y), b = theirs.dark(x, y);
                inkOurs += a;
                inkTheirs += b;
                if (a && !near([&](int u, int v) { return theirs.dark(u, v); }, x, y)) ++onlyOurs;
                if (b && !near(ours, x, y)) ++onlyTheirs;
            }
        }
        EXPECT_GT(inkTheirs, 1000);
        EXPECT_GT(inkOurs, 1000);
        EXPECT_EQ(onlyOurs, 0) << "pixels we ink more than a pixel from Ghostscript's";
        EXPECT_EQ(onlyTheirs, 0) << "pixels Ghostscript inks more than a pixel from ours";
    }
}

}  // namespace
