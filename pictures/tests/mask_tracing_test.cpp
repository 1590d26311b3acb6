// Tracing 1-bit masks into outlines: edge chains, contour assembly and the driver. Every
// traced mask filled back by the even-odd rule must equal the mask pixel for pixel; with
// curve fitting the area stays within 1% of the pixel count.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "document/document_geometry_context.h"
#include "geometry/geometry_context.h"
#include "geometry/point_in_shape.h"
#include "geometry/shape_system_region.h"
#include "pictures/clip_source_state.h"
#include "pictures/mask_edge_chains.h"
#include "pictures/mask_tracing.h"
#include "pictures/trace_progress.h"
#include "toolbox/gdi_objects.h"
#include "toolbox/regions.h"
#include "toolbox/tests/run_program.h"
#include "toolbox/tests/temp_folder.h"

namespace {

using Grid = std::vector<std::string>;  // '#' set

// A depth-1 bitmap of the grid, top row first in the picture (rows stored bottom-up).
// Bits past the width are set, to show they are ignored.
OffscreenBitmap maskOf(const Grid& g) {
    // The width is taken from the first row, so every row of a grid must be as long as that one.
    // An empty grid gives a width of 0, and neither side may pass 32767.
    const int16_t h = int16_t(g.size()), w = int16_t(g.empty() ? 0 : g[0].size());
    IntRect bounds{0, 0, w, h};
    OffscreenBitmap m = newOffscreenBitmap(0x0401, &bounds, 0, nullptr, true, 0, nullptr);
    EXPECT_NE(m, nullptr);
    // The record and its bits are used only between this lock and the unlock below.
    OffscreenBitmapRecord* r = lockOffscreenBitmap(m);
    uint8_t* bits = offscreenBits(r);
    // The top bit of rowBytes is not part of the count, so it is masked off before any row is
    // addressed.
    const int32_t rowBytes = r->rowBytes & 0x7FFF;
    for (int32_t j = 0; j < h; ++j) {
        // Picture row j is stored as row h - 1 - j: in a mask three rows high, the top row is the
        // last one in memory.
        uint8_t* row = bits + int64_t(h - 1 - j) * rowBytes;
        std::fill(row, row + rowBytes, 0);
        for (int32_t x = 0; x < w; ++x)
            if (g[size_t(j)][size_t(x)] == '#') row[x >> 3] |= uint8_t(0x80 >> (x & 7));
        // From the first bit after the width to the end of the stored row: for a width of 3 that
        // starts at bit 3 of the first byte. A tracer that read these bits would find areas the
        // grid does not have.
        for (int32_t x = w; x < rowBytes * 8; ++x) row[x >> 3] |= uint8_t(0x80 >> (x & 7));
    }
    unlockOffscreenBitmap(m);
    return m;
}

// The even-odd rule over the polygon contours at a point.
bool insidePolygons(ShapeHandle s, double x, double y) {
    // Counts the edges crossed by a ray going right from the point, over all contours together, so
    // a hole turns its inside back to outside. Points are joined by straight lines, which is why
    // fitted outlines are tested with pointInShape instead.
    bool inside = false;
    for (int c = 0; c < contourCount(s); ++c) {
        const ShapeContour* contour = shapeContour(s, c);
        const FixedPoint* p = contourPoints(contour);
        const int n = contourPointCount(contour);
        // k starts at the last point, so the contour is closed whether or not its first point is
        // repeated; a repeated one only adds an edge of no length, which never counts.
        for (int i = 0, k = n - 1; i < n; k = i++) {
            const double yi = p[i].v / 65536.0, xi = p[i].h / 65536.0, yk = p[k].v / 65536.0, xk = p[k].h / 65536.0;
            // One end must lie strictly below y and the other not, so a corner shared by two edges
            // is not counted twice. Level edges fail this test too, which keeps yk - yi from being
            // zero in the division.
            if ((yi > y) != (yk > y) && x < (xk - xi) * (y - yi) / (yk - yi) + xi) inside = !inside;
        }
    }
    return inside;
}

// The pixels whose centres lie inside the shape.
Grid fillBack(ShapeHandle s, int32_t w, int32_t h) {
    // A null shape gives a grid with nothing set. Sampling at half pixels keeps the points off
    // outlines that follow whole pixel edges, where inside and outside would be a matter of
    // rounding.
    Grid g(size_t(h), std::string(size_t(w), '.'));
    for (int32_t j = 0; j < h; ++j)
        for (int32_t x = 0; x < w; ++x)
            if (s && insidePolygons(s, x + 0.5, j + 0.5)) g[size_t(j)][size_t(x)] = '#';
    return g;
}

// Owns a traced shape and disposes of it when the scope ends, also when an ASSERT leaves the test
// early. It must not be copied, since both copies would dispose of the same handle.
struct TraceResult {
    ShapeHandle shape = nullptr;
    ~TraceResult() {
        if (shape) HandleDispose(shape);
    }
};

// The bitmap lives only for the call, so the shape must stand on its own afterwards. The caller
// owns the result, which may be null. Mind the argument order: here keepInner comes before fit and
// minimum, while traceBitmapMask takes minimum, fit and then keepInner.
ShapeHandle trace(const Grid& g, Fixed tolerance, bool keepInner, bool fit = false, Fixed minimum = 0) {
    OffscreenBitmap m = maskOf(g);
    ShapeHandle s = traceBitmapMask(m, tolerance, minimum, fit, keepInner);
    disposeOffscreenBitmap(m);
    return s;
}

Grid randomGrid(uint32_t seed, int w, int h, int percent) {
    // The standard fixes the sequence of mt19937 but not that of its distributions, so a plain
    // remainder gives the same grid for a seed on every platform.
    std::mt19937 random(seed);
    Grid g(size_t(h), std::string(size_t(w), '.'));
    for (auto& row : g)
        for (char& c : row)
            if (int(random() % 100) < percent) c = '#';
    return g;
}

Grid discGrid(int size, double radius) {
    Grid g(size_t(size), std::string(size_t(size), '.'));
    // With an even size the centre falls on a corner between four pixels, for example 150.0 for a
    // size of 300, so the disc is symmetrical in both directions.
    const double c = size / 2.0;
    for (int j = 0; j < size; ++j)
        for (int x = 0; x < size; ++x)
            if (std::hypot(x + 0.5 - c, j + 0.5 - c) < radius) g[size_t(j)][size_t(x)] = '#';
    return g;
}

int32_t setCount(const Grid& g) {
    int32_t n = 0;
    for (const auto& row : g) n += int32_t(std::count(row.begin(), row.end(), '#'));
    return n;
}

TEST(MaskTracing, FilledBackEqualsTheMaskPixelForPixel) {
    struct Case {
        const char* name;
        Grid grid;
    };
    const std::vector<Case> cases = {
        {"one pixel", {"#"}},
        {"one pixel inside", {"...", ".#.", "..."}},
        {"rectangle", {"......", ".####.", ".####.", "......"}},
        {"ring", {"#####", "#...#", "#.#.#", "#...#", "#####"}},
        {"corners touching", {"#..", ".#.", "..#"}},
        {"split and merge", {"#####", "#.#.#", "#####", "#.#.#", "#####"}},
        {"comb", {"#.#.#.#", "#######", ".#.#.#.", "#.#.#.#"}},
        {"width not a multiple of 8", {"###########", "#.........#", "###########"}},
        {"touching every edge", {"##.##", "#####", "##.##"}},
        {"nested islands", {"#########", "#.......#", "#.#####.#", "#.#...#.#", "#.#.#.#.#", "#.#...#.#",
                            "#.#####.#", "#.......#", "#########"}},
    };
    for (const Case& c : cases) {
        // A tolerance of 0x4000 is a quarter of a pixel. Inner outlines are kept, as without them
        // the ring and the nested islands would fill back solid.
        TraceResult t{trace(c.grid, 0x4000, true)};
        ASSERT_NE(t.shape, nullptr) << c.name;
        EXPECT_EQ(fillBack(t.shape, int32_t(c.grid[0].size()), int32_t(c.grid.size())), c.grid) << c.name;
    }
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        // Widths run from 37 to 41, heights from 23 to 29 and the share of set pixels from 21 to
        // 60 percent. Width 40 ends on a byte boundary and the others do not. As 5 and 7 have no
        // common factor, the first 35 seeds meet every pair of sizes.
        const Grid g = randomGrid(seed, 37 + int(seed % 5), 23 + int(seed % 7), 20 + int(seed % 50));
        // Tolerance 0 cuts corners at 1.0: only a tolerance below one half keeps every step.
        TraceResult exact{trace(g, 0x7FFF, true)};
        ASSERT_NE(exact.shape, nullptr) << seed;
        EXPECT_EQ(fillBack(exact.shape, int32_t(g[0].size()), int32_t(g.size())), g) << "seed " << seed;
    }
}

TEST(MaskTracing, OutlineCounts) {
    // A rectangle: one outer contour of four corners (the closing point repeats the first).
    TraceResult rectangle{trace({"....", ".##.", ".##.", "...."}, 0, false)};
    ASSERT_EQ(contourCount(rectangle.shape), 1);
    EXPECT_EQ(contourPointCount(shapeContour(rectangle.shape, 0)), 5);
    // A ring: the hole only with inner outlines kept.
    const Grid ring = {"#####", "#...#", "#...#", "#...#", "#####"};
    TraceResult outer{trace(ring, 0x4000, false)};
    EXPECT_EQ(contourCount(outer.shape), 1);
    TraceResult both{trace(ring, 0x4000, true)};
    ASSERT_EQ(contourCount(both.shape), 2);
    // Corners touching diagonally are one outline (one ring of chains); the driver's
    // normalisation then parts it at the touching corners.
    OffscreenBitmap m = maskOf({"#..", ".#.", "..#"});
    // The state and the parameters carry the result of the first stage into the second, so both
    // calls must get the same pair, and the bitmap and the chains must last until the contours are
    // assembled.
    ClipSourceState state;
    TraceParameters parameters;
    parameters.tolerance = 0x4000;
    ASSERT_EQ(buildEdgeChains(m, &parameters, &state), noErr);
    ShapeHandle assembled = nullptr;
    ASSERT_EQ(assembleContours(&assembled, parameters, m, &state), noErr);
    EXPECT_EQ(contourCount(assembled), 1);
    HandleDispose(assembled);
    resetClipPathState(true, &state);
    disposeOffscreenBitmap(m);
}

TEST(MaskTracing, CornerCuttingOfAStaircase) {
    const Grid stairs = {"#.....", "##....", "###...", "####..", "#####.", "######"};
    TraceResult cut{trace(stairs, kFixedOne, false)};
    TraceResult steps{trace(stairs, 0x4000, false)};
    ASSERT_NE(cut.shape, nullptr);
    ASSERT_NE(steps.shape, nullptr);
    // Every inner step keeps one corner instead of two.
    EXPECT_LT(contourPointCount(shapeContour(cut.shape, 0)), contourPointCount(shapeContour(steps.shape, 0)));
    // The staircase has fourteen corners: two for each of its six steps and two on the straight
    // left side. The five notches between steps each lose their inner corner, as a cut goes
    // outside the area, which leaves nine.
    EXPECT_EQ(contourPointCount(shapeContour(steps.shape, 0)) - contourPointCount(shapeContour(cut.shape, 0)), 5);
}

TEST(MaskTracing, EmptyMasksAndMinimumSize) {
    TraceResult empty{trace({"....", "...."}, 0, true)};
    // A mask with nothing set is a success: a shape without contours and no error, not the null
    // that a failed trace answers.
    EXPECT_EQ(contourCount(empty.shape), 0);
    EXPECT_EQ(pictureOperationError(), 0);
    // An outline exactly as wide as the minimum size is dropped; one pixel more is kept.
    const Grid two = {"##.###", "##.###", "##.###"};
    // The minimum is 2.0. The left area is two pixels wide and goes, the right one is three wide
    // and stays.
    TraceResult kept{trace(two, 0x4000, false, false, 2 * kFixedOne)};
    EXPECT_EQ(contourCount(kept.shape), 1);
}

TEST(MaskTracing, TooManyChainsAnswersEighty) {
    // A checkerboard of isolated pixels needs two chains a pixel: 20,000 are reached.
    Grid g(200, std::string(200, '.'));
    // Every second pixel of every second row makes 100 times 100, or 10,000 pixels, none touching
    // another even at a corner, so no two can share a chain.
    for (int j = 0; j < 200; j += 2)
        for (int x = 0; x < 200; x += 2) g[size_t(j)][size_t(x)] = '#';
    EXPECT_EQ(trace(g, 0, true), nullptr);
    EXPECT_EQ(pictureOperationError(), kPictureTooComplex);
    // The error outlives the call that set it, so it is put back to 0 before a later test reads
    // it.
    setPictureOperationError(0);
}

// Whether a set pixel lies within one pixel (in x and y) of (x, y).
bool nearSetPixel(const Grid& g, int32_t x, int32_t y) {
    // The point may lie outside the grid, as it does for callers that look one pixel past the
    // edge; neighbours off the grid count as clear.
    for (int32_t j = y - 1; j <= y + 1; ++j)
        for (int32_t i = x - 1; i <= x + 1; ++i)
            if (j >= 0 && i >= 0 && j < int32_t(g.size()) && i < int32_t(g[0].size()) && g[size_t(j)][size_t(i)] == '#')
                return true;
    return false;
}

// Cut corners keep the corner outside the area: the polygon holds the whole of every set
// pixel (sampled near its four corners), and whatever else it holds lies within one pixel
// of a set one, holes and islands alike. (Areas one pixel apart can overlap once cut, so
// this holds for outlines apart by more.)
void expectCutOutlineHoldsTheMask(const Grid& g, ShapeHandle s, const std::string& name) {
    const int32_t w = int32_t(g[0].size()), h = int32_t(g.size());
    int32_t lost = 0, far = 0;
    // Starts at -1 and ends at w and h, so the border of one pixel round the grid is sampled too
    // and an outline that strays off the mask is seen.
    for (int32_t y = -1; y <= h; ++y)
        for (int32_t x = -1; x <= w; ++x) {
            const bool set = x >= 0 && y >= 0 && x < w && y < h && g[size_t(y)][size_t(x)] == '#';
            const bool near = nearSetPixel(g, x, y);
            // The samples lie a tenth of a pixel in from the corners, because points exactly on a
            // corner would lie on the outline itself. The totals count samples, up to four for
            // each pixel.
            for (double dy : {0.1, 0.9})
                for (double dx : {0.1, 0.9}) {
                    const bool in = insidePolygons(s, x + dx, y + dy);
                    lost += set && !in;
                    far += in && !near;
                }
        }
    EXPECT_EQ(lost, 0) << name;
    EXPECT_EQ(far, 0) << name;
}

TEST(MaskTracing, CutCornersLieOutsideTheArea) {
    const std::vector<std::pair<std::string, Grid>> cases = {
        {"stairs", {"#.....", "##....", "###...", "####..", "#####.", "######"}},
        {"ring", {"#########", "#########", "###...###", "##.....##", "##.....##", "###...###", "#########"}},
        {"disc", discGrid(60, 21.5)},
        {"disc with a hole", [] {
             // Taking a disc of radius 15 out of one of radius 35 leaves a ring about 20 pixels
             // thick, so the cuts on its outer and inner outlines cannot meet.
             Grid g = discGrid(80, 35);
             const Grid hole = discGrid(80, 15);
             for (size_t j = 0; j < g.size(); ++j)
                 for (size_t x = 0; x < g[j].size(); ++x)
                     if (hole[j][x] == '#') g[j][x] = '.';
             return g;
         }()},
    };
    for (const auto& [name, g] : cases) {
        TraceResult t{trace(g, kFixedOne, true)};
        ASSERT_NE(t.shape, nullptr) << name;
        expectCutOutlineHoldsTheMask(g, t.shape, name);
    }
}

// With curves fitted, the outline moves pixels only at the mask's edges: every pixel whose
// centre it holds lies within one pixel of a set one, and it holds every set pixel whose
// neighbours are all set. At a few hundred pixels across, the area is within 1%.
TEST(MaskTracing, FittedOutlinesMovePixelsOnlyAtTheEdges) {
    for (double radius : {20.0, 45.5, 90.0, 140.0}) {
        const Grid g = discGrid(300, radius);
        TraceResult t{trace(g, kFixedOne, true, true)};
        ASSERT_NE(t.shape, nullptr);
        int32_t inside = 0, far = 0, lost = 0;
        for (int j = 0; j < 300; ++j)
            for (int x = 0; x < 300; ++x) {
                // pointInShape takes the vertical coordinate first, then the horizontal one, both
                // in 16.16 fixed point. It is used here because it follows the fitted curves.
                const bool in = pointInShape(Fixed((j + 0.5) * 65536), Fixed((x + 0.5) * 65536), t.shape, nullptr,
                                             nullptr, false);
                inside += in;
                far += in && !nearSetPixel(g, x, j);
                // Pixels on the rim of the grid have neighbours outside it, so they are never
                // interior. Ruling them out first also keeps the indexes of the loop below in
                // range.
                bool interior = j > 0 && x > 0 && j < 299 && x < 299;
                for (int dj = -1; dj <= 1; ++dj)
                    for (int dx = -1; dx <= 1 && interior; ++dx) interior = g[size_t(j + dj)][size_t(x + dx)] == '#';
                lost += interior && !in;
            }
        EXPECT_EQ(far, 0) << radius;
        EXPECT_EQ(lost, 0) << radius;
        // Smaller discs have too much edge for their area: at radius 20 one percent of some 1,257
        // pixels is 12, with an edge about 126 long. At radius 90 the margin is about 254 pixels.
        if (radius >= 90) {
            EXPECT_NEAR(inside, setCount(g), setCount(g) / 100.0) << radius;
        }
    }
}

TEST(MaskTracing, MasksAtTheEdgesOfTheirSizes) {
    struct Case {
        const char* name;
        Grid grid;
        // Contours expected with inner outlines kept, so a hole counts as one of its own: the
        // block with a one-pixel hole has two.
        int contours;
    };
    const std::vector<Case> cases = {
        {"1x1 set", {"#"}, 1},
        {"1x1 clear", {"."}, 0},
        {"all set", Grid(9, std::string(13, '#')), 1},
        {"all clear", Grid(9, std::string(13, '.')), 0},
        {"one-pixel hole", {"###", "#.#", "###"}, 2},
        {"one-pixel specks", {"#...#", ".....", "..#..", ".....", "#...#"}, 5},
        {"a frame on every edge", {"#####", "#...#", "#...#", "#####"}, 2},
    };
    for (const Case& c : cases) {
        TraceResult t{trace(c.grid, 0x4000, true)};
        ASSERT_NE(t.shape, nullptr) << c.name;
        EXPECT_EQ(contourCount(t.shape), c.contours) << c.name;
        EXPECT_EQ(fillBack(t.shape, int32_t(c.grid[0].size()), int32_t(c.grid.size())), c.grid) << c.name;
    }
    // The widest bitmap a 16-bit rectangle holds, with areas at both of its far edges.
    const int32_t width = 32767;
    Grid g(2, std::string(size_t(width), '.'));
    // One pixel at the far left of the top row and one at the far right of the bottom row; the
    // third, at column 16383, lies between them.
    g[0][0] = g[1][size_t(width - 1)] = '#';
    g[1][size_t(width / 2)] = '#';
    TraceResult t{trace(g, 0x4000, true)};
    ASSERT_NE(t.shape, nullptr);
    ASSERT_EQ(contourCount(t.shape), 3);
    // Compared with == inside EXPECT_TRUE, so that a failure does not print rows of 32,767
    // characters.
    EXPECT_TRUE(fillBack(t.shape, width, 2) == g);
    const FixedRect bounds = shapeHeader(t.shape)->bounds;
    // The right edge is 0x7FFF0000, the largest whole number a 16.16 value holds, so one more
    // pixel of width would overflow it.
    EXPECT_EQ(bounds.right, Fixed(width) << 16);
}

TEST(MaskTracing, AContourOfOver3000FittedTriplesIsReduced) {
    // A band whose top edge has 1,200 teeth: its fitted outline has thousands of triples.
    Grid g(12, std::string(4802, '.'));
    for (int j = 4; j < 11; ++j)
        for (int x = 1; x < 4801; ++x) g[size_t(j)][size_t(x)] = '#';
    // Teeth two pixels wide and three high, with gaps of two: they start at columns 1, 5, 9 up to
    // 4797, which makes 1,200.
    for (int x = 1; x < 4801; x += 4)
        for (int j = 1; j < 4; ++j) g[size_t(j)][size_t(x)] = g[size_t(j)][size_t(x + 1)] = '#';
    OffscreenBitmap m = maskOf(g);
    ClipSourceState state;
    // The same tolerance, curve fitting and absence of inner outlines as in the full trace further
    // down, so the two counts can be compared. The stages are called directly to see the contour
    // before it is reduced.
    TraceParameters parameters;
    parameters.tolerance = kFixedOne;
    parameters.flags = kTraceFitCurves;
    ASSERT_EQ(buildEdgeChains(m, &parameters, &state), noErr);
    ShapeHandle assembled = nullptr;
    ASSERT_EQ(assembleContours(&assembled, parameters, m, &state), noErr);
    ASSERT_EQ(contourCount(assembled), 1);
    // The assembled contour counts single points, three to a triple.
    const int fittedTriples = contourPointCount(shapeContour(assembled, 0)) / 3;
    EXPECT_GT(fittedTriples, 3000);
    HandleDispose(assembled);
    resetClipPathState(true, &state);
    disposeOffscreenBitmap(m);
    TraceResult t{trace(g, kFixedOne, false, true)};
    ASSERT_NE(t.shape, nullptr);
    int triples = 0;
    // Here contourVertexCount already counts triples. They are summed over every contour, as the
    // finished shape may hold the outline in more than one part.
    for (int c = 0; c < contourCount(t.shape); ++c) triples += contourVertexCount(shapeContour(t.shape, c));
    EXPECT_GT(triples, 0);
    EXPECT_LT(triples, fittedTriples);
    EXPECT_EQ(pictureOperationError(), 0);
}

TEST(MaskTracing, CancelStopsTheTrace) {
    // Progress is switched on before the cancel is asked for, and both come before the trace,
    // which must then give up although the disc itself is easy to trace.
    progressOn(true, false);
    cancelTraceOperation();
    EXPECT_EQ(trace(discGrid(64, 20), 0, true), nullptr);
    EXPECT_EQ(pictureOperationError(), kUserCancelled);
    // The cancel word, the error and the progress state all outlast the trace; left as they are,
    // they would carry over into the next test.
    setTraceCancelWord(0);
    setPictureOperationError(0);
    progressOff();
}

TEST(EdgeChains, AnEmptyMaskMakesNoChainAndFreesThePool) {
    OffscreenBitmap m = maskOf({"....", "...."});
    ClipSourceState state;
    TraceParameters parameters;
    ASSERT_EQ(buildEdgeChains(m, &parameters, &state), noErr);
    // The one chain counted is the reserved chain 0, which exists even when the mask gives no
    // edges.
    EXPECT_EQ(parameters.chainCount, 1);
    EXPECT_FALSE(traceBlockPool().blocks);
    resetClipPathState(true, &state);
    disposeOffscreenBitmap(m);
}

TEST(EdgeChains, ChainsOfOnePixelAndTheirValues) {
    OffscreenBitmap m = maskOf({"...", ".#.", "..."});
    ClipSourceState state;
    TraceParameters parameters;
    ASSERT_EQ(buildEdgeChains(m, &parameters, &state), noErr);
    // The reserved chain, then the pixel's left and right edges, met at top and bottom.
    ASSERT_EQ(parameters.chainCount, 3);
    const TraceRecord* left = edgeChain(state.chainTable, 1);
    const TraceRecord* right = edgeChain(state.chainTable, 2);
    EXPECT_EQ(chainFirstRow(left), 1);
    EXPECT_EQ(chainLastRow(left), 2);
    // These fields hold chain numbers. Chain 1 names chain 2 at both of its ends, and chain 2
    // names chain 1, which closes the outline of the pixel.
    EXPECT_EQ(uint32_t(left->first), 2u);
    EXPECT_EQ(uint32_t(left->second), 2u);
    EXPECT_EQ(uint32_t(right->first), 1u);
    // The values are columns: the pixel in column 1 has its left edge at 1 and its right edge at
    // 2.
    EXPECT_EQ(chainValueBeforeLast(state.chainTable, 1), 1);
    EXPECT_EQ(chainValueBeforeLast(state.chainTable, 2), 2);
    resetClipPathState(true, &state);
    disposeOffscreenBitmap(m);
}

TEST(EdgeChains, LongChainsFollowTheirBlocksAndTailsAreShared) {
    // A slanted band 70 rows tall: each edge's values fill three blocks.
    Grid g(70, std::string(80, '.'));
    // The band is five pixels wide and moves right by one every seven rows, so its left edge is at
    // column j / 7, from 0 in the first row to 9 in row 69.
    for (int j = 0; j < 70; ++j)
        for (int x = j / 7; x < j / 7 + 5; ++x) g[size_t(j)][size_t(x)] = '#';
    g[0][70] = '#';  // a second area, ended after one row: its blocks' tails go spare
    OffscreenBitmap m = maskOf(g);
    ClipSourceState state;
    TraceParameters parameters;
    ASSERT_EQ(buildEdgeChains(m, &parameters, &state), noErr);
    // The reserved chain, two edges of the band and two of the lone pixel.
    ASSERT_EQ(parameters.chainCount, 5);
    // Chain 1 is the left edge of the band, the first edge met in the top row. Reading all its
    // values in order shows that the links from block to block hold.
    ChainReader reader(state.chainTable, 1);
    for (int j = 0; j < 70; ++j) ASSERT_EQ(reader.next(), j / 7) << j;
    // The chain ends with one value more than it has rows, and it repeats the last column.
    EXPECT_EQ(reader.next(), 9) << "the closing value";
    EXPECT_NE(traceBlockPool().freeHead, 0u);
    resetClipPathState(true, &state);
    disposeOffscreenBitmap(m);
}

TEST(EdgeChains, ABlockPastSixteenBitsIsTooComplex) {
    ClipSourceState state;
    // The pool comes first, as chains take their blocks from it. The appends then fill the first
    // block of chain 0 exactly, so the next value has to ask for a new one.
    ASSERT_EQ(initChainPool(1024), noErr);
    ASSERT_EQ(newEdgeChain(&state.chainTable, 0), noErr);
    for (int16_t row = 0; row < kTraceValuesPerBlock; ++row) ASSERT_EQ(appendChainValue(&state.chainTable, 0, 1, row), noErr);
    while (traceBlockPool().capacity <= 0x10001) ASSERT_EQ(growChainPool(), noErr);
    // 0x10000 is the first block number that needs more than 16 bits. The pool was grown past it
    // beforehand, so the append below is refused for the number and not for want of room.
    traceBlockPool().nextUnused = 0x10000;
    EXPECT_EQ(appendChainValue(&state.chainTable, 0, 1, kTraceValuesPerBlock), kTraceTooComplex);
    resetClipPathState(true, &state);
}

TEST(EdgeChains, RunsIgnoreBitsPastTheWidth) {
    // At width 11 the set bits are 0, 7 and 8 to 10. The run from bit 7 must go on across the byte
    // boundary and stop at 11; the end of a run is one past its last pixel.
    const uint8_t row[2] = {0x81, 0xFF};
    std::vector<MaskRun> runs;
    scanRowRuns(&runs, row, 11);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].start, 0);
    EXPECT_EQ(runs[0].end, 1);
    EXPECT_EQ(runs[1].start, 7);
    EXPECT_EQ(runs[1].end, 11);
    // 0x1F sets only bits 11 to 15, all past the width. The vector still holds two runs from the
    // first scan, so this also shows that a scan empties it.
    const uint8_t empty[2] = {0, 0x1F};
    scanRowRuns(&runs, empty, 11);
    EXPECT_TRUE(runs.empty());
}

TEST(EdgeChains, InvertingAMaskSwapsItsBitsAndItsColours) {
    // A depth-1 bitmap with a colour table of white and dark red.
    const uint32_t colours[2] = {0x00FFFFFFu, 0x00000080u};
    IntRect bounds{0, 0, 3, 2};
    OffscreenBitmap m = createOffscreenBitmap(0x0401, &bounds, 0, newColourTable(colours, 2), true, 0, nullptr);
    ASSERT_NE(m, nullptr);
    OffscreenBitmapRecord* r = lockOffscreenBitmap(m);
    ASSERT_TRUE(r->colourTable);
    const int32_t rowBytes = r->rowBytes & 0x7FFF;
    offscreenBits(r)[0] = 0x60;             // the bottom row: ".##"
    offscreenBits(r)[rowBytes] = 0x80;      // the top row: "#.."
    // Whole stored rows are copied, padding included, as the inversion must flip every byte and
    // not just the three pixels of the width.
    std::vector<uint8_t> before(offscreenBits(r), offscreenBits(r) + 2 * rowBytes);
    unlockOffscreenBitmap(m);
    invertMaskBitmap(m);
    // The bits are fetched again under a new lock; the pointers from before the unlock are not
    // used any more.
    r = lockOffscreenBitmap(m);
    for (size_t k = 0; k < before.size(); ++k) EXPECT_EQ(offscreenBits(r)[k], uint8_t(~before[k])) << k;
    Handle table = Handle::fromRef(r->colourTable);
    EXPECT_EQ(HandleAs<uint32_t>(table)[0], 0u);
    // The three colour bytes are inverted and the top byte stays 0: 0x80 in the lowest byte
    // becomes 0x7F, and the two zero bytes above it become 0xFF.
    EXPECT_EQ(HandleAs<uint32_t>(table)[1], 0x00FFFF7Fu);
    unlockOffscreenBitmap(m);
    // Traced, the inverted mask is the complement.
    ShapeHandle inverted = traceBitmapMask(m, 0x4000, 0, false, true);
    ASSERT_NE(inverted, nullptr);
    // The top row "#.." has become ".##" and the bottom row ".##" has become "#..".
    EXPECT_EQ(fillBack(inverted, 3, 2), Grid({".##", "#.."}));
    HandleDispose(inverted);
    disposeOffscreenBitmap(m);
}

TEST(EdgeChains, FilterTableDecidesEachPixel) {
    // A table that keeps a pixel only with both horizontal neighbours set.
    std::vector<uint8_t> table(64, 0);
    // A pixel and its eight neighbours make a nine-bit index, so the table holds 512 answers of
    // one bit, highest bit first in each of its 64 bytes. 0x38 selects the middle three bits, the
    // pixel's own row.
    for (uint32_t index = 0; index < 512; ++index)
        if ((index & 0x38) == 0x38) table[index / 8] |= uint8_t(0x80 >> (index % 8));
    const uint8_t zero[1] = {0}, row[1] = {0x7C};
    uint8_t out[1];
    filterRow(out, zero, row, zero, 8, table.data());
    // 0x7C sets pixels 1 to 5. The outer two each lack a neighbour, so pixels 2 to 4 remain, which
    // is 0x38.
    EXPECT_EQ(out[0], 0x38);
}

TEST(ClipSourceStates, Reset) {
    ClipSourceState state;
    state.pathList = HandleNewClear(16);
    state.resourceBlock = HandleNewClear(32);
    // Marks the block as the state's own, so that the full reset below may dispose of it.
    state.ownsResourceBlock = true;
    state.resourceBlockSize = 32;
    state.pathCount = 2;
    state.flags = kClipSourceClipping | kClipSourceAnalysed;
    IntRect bounds{0, 0, 8, 8};
    OffscreenBitmap mask = newOffscreenBitmap(0x0401, &bounds, 0, nullptr, true, 0, nullptr);
    // The state points at the shared slot and not at the mask itself, so the reset can both
    // dispose of the mask and leave the slot null.
    state.cachedMask = &cachedClippingMask();
    cachedClippingMask() = mask;
    state.clippingScale = 3 * kFixedOne;
    // Without clearAll the mask goes and the mode's scale is 1.0; the paths stay.
    EXPECT_EQ(resetClipPathState(false, &state), kClipSourceClipping | kClipSourceAnalysed);
    EXPECT_EQ(cachedClippingMask(), nullptr);
    EXPECT_EQ(state.clippingScale, kFixedOne);
    EXPECT_NE(state.pathList, nullptr);
    EXPECT_EQ(state.pathCount, 2);
    EXPECT_NE(state.resourceBlock, nullptr);
    resetClipPathState(true, &state);
    EXPECT_EQ(state.pathList, nullptr);
    EXPECT_EQ(state.pathCount, 0);
    EXPECT_EQ(state.resourceBlock, nullptr);
    // A full reset sets the scales to 0, where the partial one above set the clipping scale to
    // 1.0.
    EXPECT_EQ(state.clippingScale, 0);
    EXPECT_EQ(state.runaroundScale, 0);
    // A second full reset finds nothing left to dispose of and must do no harm.
    resetClipPathState(true, &state);
    EXPECT_EQ(state.flags, 0);
}

TEST(ShapesFromRegions, TheGeometryLayerTracesThroughItsContext) {
    // Shapes from regions reach the tracer through the current geometry context. The old one is
    // kept, to be put back at the end.
    GeometryContext* before = setGeometryContext(&documentGeometryContext());
    HRGN region = CreateRectRgn(10, 20, 40, 35);
    HRGN notch = CreateRectRgn(15, 25, 20, 30);
    // Cuts a five by five hole out of a region 30 wide and 15 high, well inside its edges, so the
    // traced shape needs an inner outline as well.
    CombineRgn(region, region, notch, kCombineDiff);
    ShapeHandle s = shapeFromRegion(region, 0x4000, 0, false);
    ASSERT_NE(s, nullptr);
    // Fitted curves keep every pixel centre on its side, half a pixel in from the edges.
    for (int y = 15; y < 40; ++y)
        for (int x = 5; x < 45; ++x) {
            // The loops go five pixels past the region on every side. The right and bottom edges
            // of a region are left out, so column 39 is in and column 40 is not.
            const bool in = PtInRegion(region, x, y);
            const bool traced = pointInShape(Fixed((y + 0.5) * 65536), Fixed((x + 0.5) * 65536), s, nullptr, nullptr, false);
            EXPECT_EQ(traced, in) << x << "," << y;
        }
    HandleDispose(s);
    // At a tolerance of 1.0 a pixel changes sides only next to the region's edge.
    s = shapeFromRegion(region, kFixedOne, 0, false);
    ASSERT_NE(s, nullptr);
    for (int y = 15; y < 40; ++y)
        for (int x = 5; x < 45; ++x) {
            const bool in = PtInRegion(region, x, y);
            const bool traced = pointInShape(Fixed((y + 0.5) * 65536), Fixed((x + 0.5) * 65536), s, nullptr, nullptr, false);
            if (traced == in) continue;
            bool edge = false;
            // A pixel that changed sides is accepted only if one of its neighbours lies on the
            // other side of the region's edge.
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) edge = edge || bool(PtInRegion(region, x + dx, y + dy)) != in;
            EXPECT_TRUE(edge) << x << "," << y;
        }
    HandleDispose(s);
    DeleteObject(region);
    DeleteObject(notch);
    // The last check depends on this step: the context put back has no tracer.
    setGeometryContext(before);
    // Without a tracer there is no shape.
    HRGN plain = CreateRectRgn(0, 0, 4, 4);
    EXPECT_EQ(shapeFromRegion(plain, 0, 0, false), nullptr);
    DeleteObject(plain);
}

}  // namespace

namespace {

// A P4 (raw PBM) picture: rows packed most significant bit first, 1 black.
Grid readPbm(const std::string& bytes) {
    // Answers an empty grid when the picture is not P4 or its data is too short, so callers need
    // only test for empty.
    Grid g;
    size_t at = 0;
    // Answers the next word of the header, passing over white space and comments from # to the end
    // of the line; at the end of the data the word is empty.
    auto token = [&]() {
        while (at < bytes.size() && (std::isspace(uint8_t(bytes[at])) || bytes[at] == '#')) {
            if (bytes[at] == '#')
                while (at < bytes.size() && bytes[at] != '\n') ++at;
            else
                ++at;
        }
        std::string t;
        while (at < bytes.size() && !std::isspace(uint8_t(bytes[at]))) t += bytes[at++];
        return t;
    };
    if (token() != "P4") return g;
    const int w = std::stoi(token()), h = std::stoi(token());
    // Exactly one white space character parts the height from the pixels. Skipping more could
    // swallow pixel bytes that happen to look like white space or a comment.
    ++at;
    // Each row is padded to a whole byte: 300 pixels take 38 bytes.
    const size_t rowBytes = size_t(w + 7) / 8;
    if (bytes.size() < at + rowBytes * size_t(h)) return g;
    for (int y = 0; y < h; ++y) {
        std::string row(size_t(w), '.');
        for (int x = 0; x < w; ++x)
            if (uint8_t(bytes[at + size_t(y) * rowBytes + size_t(x / 8)]) & (0x80 >> (x % 8))) row[size_t(x)] = '#';
        g.push_back(row);
    }
    return g;
}

TEST(MaskTracing, GhostscriptRenderingsOfAnEpsTraceExactly) {
    const std::string gs = findTool({"gs"});
    ASSERT_FALSE(gs.empty()) << "Ghostscript is one of the test set-up's packages";
    TempFolder folder;
    const std::string ps = folder.path() + "/shapes.ps", eps = folder.path() + "/shapes.eps";
    // The stream is a temporary, so the file is written out and closed at the end of this
    // statement, before Ghostscript opens it. The inner circle of the first path runs the other
    // way round, which makes it a hole under PostScript's winding rule.
    std::ofstream(ps) << "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 300 200\n"
                         "newpath 80 100 60 0 360 arc 80 100 30 360 0 arcn fill\n"
                         "newpath 150 20 moveto 290 60 lineto 200 190 lineto closepath fill\n"
                         "/Helvetica-Bold findfont 40 scalefont setfont 20 150 moveto (Galley) show\n"
                         "newpath 230 120 8 0 360 arc fill showpage\n";
    ProgramLaunch toEps;
    toEps.program = gs;
    toEps.args = {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=eps2write", "-sOutputFile=" + eps, ps};
    ASSERT_EQ(runProgram(toEps).status, 0);
    for (const char* resolution : {"-r72", "-r163"}) {
        const std::string pbm = folder.path() + "/shapes.pbm";
        ProgramLaunch render;
        render.program = gs;
        // Cropping to the bounding box makes the picture 300 by 200 pixels at 72 dots an inch and
        // about 679 wide at 163. The pbmraw device writes the P4 form that readPbm takes.
        render.args = {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-dEPSCrop", "-sDEVICE=pbmraw", resolution,
                       "-sOutputFile=" + pbm, eps};
        ASSERT_EQ(runProgram(render).status, 0);
        const Grid g = readPbm(readWholeFile(pbm));
        ASSERT_FALSE(g.empty()) << resolution;
        // Guards against a blank or nearly blank page, which would pass the checks below without
        // testing much.
        ASSERT_GT(setCount(g), 2000) << resolution;
        TraceResult exact{trace(g, 0x7FFF, true)};
        ASSERT_NE(exact.shape, nullptr) << resolution;
        EXPECT_EQ(fillBack(exact.shape, int32_t(g[0].size()), int32_t(g.size())), g) << resolution;
        TraceResult cut{trace(g, kFixedOne, true)};
        ASSERT_NE(cut.shape, nullptr) << resolution;
        expectCutOutlineHoldsTheMask(g, cut.shape, resolution);
        TraceResult fitted{trace(g, kFixedOne, true, true)};
        ASSERT_NE(fitted.shape, nullptr) << resolution;
        // Counts pixels whose centre the fitted outline holds although no set pixel is next to
        // them. Pixels lost are not counted here.
        int32_t far = 0;
        for (size_t y = 0; y < g.size(); ++y)
            for (size_t x = 0; x < g[0].size(); ++x)
                far += pointInShape(Fixed((y + 0.5) * 65536), Fixed((x + 0.5) * 65536), fitted.shape, nullptr, nullptr,
                                    false) &&
                       !nearSetPixel(g, int32_t(x), int32_t(y));
        EXPECT_EQ(far, 0) << resolution;
    }
}

}  // namespace
