// Region algebra checked against brute-force pixel coverage.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <utility>
#include <vector>

#include "toolbox/regions.h"

namespace {
// Checks the region functions against answers worked out one pixel at a time. coverageOf turns a
// region into a grid of booleans by asking PtInRegion, while randomRegion fills the same kind of
// grid straight from the rectangles' edges, so the expected answer does not pass through the code
// under test. The polygon, inset and transform tests likewise compute each pixel on their own.
// Regions are handles, and each test deletes those it made.
constexpr int kGrid = 40;
using Coverage = std::vector<bool>;

// The grid shows pixels -5 to 34 both ways, so index 0 is pixel -5, -5. The shift by 5 must match
// the one in randomRegion, or the two grids would not line up.
Coverage coverageOf(HRGN rgn) {
    Coverage c(kGrid * kGrid);
    for (int y = 0; y < kGrid; ++y)
        for (int x = 0; x < kGrid; ++x) c[y * kGrid + x] = PtInRegion(rgn, x - 5, y - 5);
    return c;
}

// A region of a few random rectangles, and its coverage built pixel by pixel.
HRGN randomRegion(std::mt19937& rng, Coverage* cov) {
    // Both ends are included. Right and bottom edges are exclusive, so the last pixel filled is 33
    // and the index stays inside the grid without a check.
    std::uniform_int_distribution<int> coord(-5, 34);
    HRGN r = CreateRectRgn(0, 0, 0, 0);
    cov->assign(kGrid * kGrid, false);
    for (int k = 0; k < 4; ++k) {
        int l = coord(rng), t = coord(rng), rt = coord(rng), b = coord(rng);
        // The edges may come out reversed or equal. The region orders them, the loops below do the
        // same with min and max, and equal edges add nothing to either.
        HRGN piece = CreateRectRgn(l, t, rt, b);
        CombineRgn(r, r, piece, kCombineOr);
        DeleteObject(piece);
        for (int y = std::min(t, b); y < std::max(t, b); ++y)
            for (int x = std::min(l, rt); x < std::max(l, rt); ++x) (*cov)[(y + 5) * kGrid + x + 5] = true;
    }
    return r;
}
}  // namespace

TEST(Regions, CombineMatchesPixelCoverage) {
    // A fixed seed repeats the same regions on each run, so a failure can be reproduced.
    std::mt19937 rng(7);
    for (int round = 0; round < 60; ++round) {
        Coverage ca, cb;
        HRGN a = randomRegion(rng, &ca);
        HRGN b = randomRegion(rng, &cb);
        struct Mode { int mode; bool (*op)(bool, bool); } modes[] = {
            {kCombineAnd, [](bool p, bool q) { return p && q; }},
            {kCombineOr, [](bool p, bool q) { return p || q; }},
            {kCombineXor, [](bool p, bool q) { return p != q; }},
            {kCombineDiff, [](bool p, bool q) { return p && !q; }},
            {kCombineCopy, [](bool p, bool) { return p; }},
        };
        for (const Mode& m : modes) {
            SCOPED_TRACE(m.mode);
            HRGN d = CreateRectRgn(0, 0, 0, 0);
            int kind = CombineRgn(d, a, b, m.mode);
            Coverage want(kGrid * kGrid);
            bool any = false;
            // The assignment is done first, and its value is then gathered into any.
            for (size_t i = 0; i < want.size(); ++i) any |= want[i] = m.op(ca[i], cb[i]);
            EXPECT_EQ(coverageOf(d), want);
            // The returned kind must be the null one exactly when no pixel is covered.
            EXPECT_EQ(kind == kRegionNull, !any);
            EXPECT_EQ(RegionIsEmpty(d), !any);
            DeleteObject(d);
        }
        // The destination may be an operand.
        HRGN copy = CreateRectRgn(0, 0, 0, 0);
        CombineRgn(copy, a, 0, kCombineCopy);
        // Here the destination is also the first operand, so the result must not overwrite edges
        // that are still to be read.
        CombineRgn(copy, copy, b, kCombineDiff);
        Coverage want(kGrid * kGrid);
        for (size_t i = 0; i < want.size(); ++i) want[i] = ca[i] && !cb[i];
        EXPECT_EQ(coverageOf(copy), want);
        DeleteObject(copy);
        DeleteObject(a);
        DeleteObject(b);
    }
}

TEST(Regions, PolygonsCoverPixelCentresByFillRule) {
    // A five-pointed star: the centre is inside with the winding rule, outside by parity.
    SysPoint star[] = {{20, 2}, {31, 34}, {3, 13}, {37, 13}, {9, 34}};
    HRGN alt = CreatePolygonRgn(star, 5, kFillAlternate);
    HRGN wind = CreatePolygonRgn(star, 5, kFillWinding);
    // Counts the edges crossed by a ray going right from the point. With the winding rule a
    // downward edge counts 1 and an upward one -1; otherwise each counts 1 and an odd total is
    // inside.
    auto crossings = [&](double px, double py, bool winding) {
        int count = 0;
        for (int i = 0; i < 5; ++i) {
            SysPoint a = star[i], b = star[(i + 1) % 5];
            // An edge counts when its ends lie on different sides of the row. This passes over
            // level edges, so the division below is never by zero, and a corner shared by two
            // edges is not counted twice.
            if ((a.y <= py) != (b.y <= py)) {
                double x = a.x + (py - a.y) * (b.x - a.x) / double(b.y - a.y);
                if (x > px) count += winding ? (b.y > a.y ? 1 : -1) : 1;
            }
        }
        return winding ? count != 0 : (count & 1) != 0;
    };
    for (int y = 0; y < kGrid; ++y) {
        for (int x = 0; x < kGrid; ++x) {
            // Adding 0.5 asks about the pixel's centre, which never falls on the star's
            // whole-number corners.
            ASSERT_EQ(PtInRegion(alt, x, y), crossings(x + 0.5, y + 0.5, false)) << x << "," << y;
            ASSERT_EQ(PtInRegion(wind, x, y), crossings(x + 0.5, y + 0.5, true)) << x << "," << y;
        }
    }
    // From the centre 20.5, 18.5 the ray meets two edges, at about x 25.7 and 29.7, both going
    // down. Two is even, so parity leaves the pixel out, while a winding number of 2 takes it in.
    EXPECT_FALSE(PtInRegion(alt, 20, 18));
    EXPECT_TRUE(PtInRegion(wind, 20, 18));
    DeleteObject(alt);
    DeleteObject(wind);
}

TEST(Regions, RectanglePolygonMatchesRectRegion) {
    SysPoint pts[] = {{2, 3}, {12, 3}, {12, 9}, {2, 9}};
    HRGN poly = CreatePolygonRgn(pts, 4, kFillAlternate);
    HRGN rect = CreateRectRgn(2, 3, 12, 9);
    // Both forms leave out the right and bottom edges, column 12 and row 9.
    EXPECT_TRUE(EqualRgn(poly, rect));
    // Two polygons: an outer square with a hole under the parity rule.
    SysPoint two[] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {3, 3}, {7, 3}, {7, 7}, {3, 7}};
    // The counts cut the eight points into two squares of four. Pixel 5, 5 is inside both and so
    // outside by parity.
    int32_t counts[] = {4, 4};
    HRGN holed = CreatePolyPolygonRgn(two, counts, 2, kFillAlternate);
    EXPECT_TRUE(PtInRegion(holed, 1, 1));
    EXPECT_FALSE(PtInRegion(holed, 5, 5));
    DeleteObject(poly);
    DeleteObject(rect);
    DeleteObject(holed);
}

// A polygon's region scanned in a band of rows is the whole region cut to the band: bands
// above, across, inside and below the polygon, empty and reversed, under both rules.
TEST(Regions, APolygonScannedInRowsIsTheWholeRegionCutToThem) {
    SysPoint star[] = {{20, 0}, {32, 38}, {0, 14}, {40, 14}, {8, 38}};
    SysPoint box[] = {{0, 0}, {800, 0}, {800, 600}, {0, 600}};
    // from is included and to is not, so {10, 11} is a single row.
    struct Band { int32_t from, to; const char* why; };
    const Band bands[] = {{-50, -10, "above"}, {-5, 3, "across the top"}, {10, 11, "one row inside"},
                          {13, 15, "across a vertex"}, {30, 700, "across the bottom"}, {599, 600, "the last row"},
                          {600, 900, "below"}, {20, 20, "empty"}, {25, 5, "reversed"},
                          {INT32_MIN, INT32_MAX, "every row"}};
    for (const int rule : {kFillAlternate, kFillWinding})
        for (const auto& [points, count] : {std::pair{star, 5}, std::pair{box, 4}})
            for (const Band& b : bands) {
                SCOPED_TRACE(b.why);
                HRGN whole = CreatePolygonRgn(points, count, rule);
                HRGN cut = CreatePolyPolygonRgnInRows(points, &count, 1, rule, b.from, b.to);
                // The expected answer is cut with a rectangle. Clamping its rows to 1000 either
                // way loses nothing, as both polygons lie between 0 and 800.
                HRGN rows = CreateRectRgn(-1000, std::clamp(b.from, -1000, 1000), 1000, std::clamp(b.to, -1000, 1000));
                // CreateRectRgn puts reversed edges in order, so the band from 25 to 5 would
                // become rows 5 to 24; such a band has to be made empty here.
                if (b.to <= b.from) SetRectRgn(rows, 0, 0, 0, 0);
                CombineRgn(whole, whole, rows, kCombineAnd);
                // Two empty regions may keep different extents.
                const bool bothEmpty = RegionIsEmpty(cut) && RegionIsEmpty(whole);
                EXPECT_TRUE(bothEmpty || EqualRgn(cut, whole)) << "rule " << rule;
                // Both polygons begin at row 0, so a band that ends there or above holds none of
                // their rows.
                if (b.to <= b.from || b.to <= 0) {
                    EXPECT_TRUE(RegionIsEmpty(cut)) << "rule " << rule;
                }
                DeleteObject(whole);
                DeleteObject(cut);
                DeleteObject(rows);
            }
}

TEST(Regions, BoxesOffsetsAndTests) {
    HRGN r = CreateRectRgn(10, 20, 30, 40);
    SysRect box;
    EXPECT_EQ(GetRgnBox(r, &box), kRegionSimple);
    EXPECT_EQ(box, (SysRect{10, 20, 30, 40}));
    EXPECT_EQ(OffsetRgn(r, 3, -2), kRegionSimple);
    GetRgnBox(r, &box);
    EXPECT_EQ(box, (SysRect{13, 18, 33, 38}));
    // The moved region ends before column 33 and row 38. The first rectangle starts on its last
    // pixel, 32, 37, and the second just outside the corner.
    IntRect touching{32, 37, 50, 50}, apart{33, 38, 50, 50};
    EXPECT_TRUE(RectTouchesRegion(&touching, r));
    EXPECT_FALSE(RectTouchesRegion(&apart, r));
    // An empty region answers its box as zeros with the null kind, not an error.
    SetRectRgn(r, 5, 5, 5, 9);
    EXPECT_EQ(GetRgnBox(r, &box), kRegionNull);
    EXPECT_EQ(box, (SysRect{0, 0, 0, 0}));
    // Reversed edges are ordered.
    SetRectRgn(r, 9, 9, 1, 1);
    GetRgnBox(r, &box);
    EXPECT_EQ(box, (SysRect{1, 1, 9, 9}));
    DeleteObject(r);
}

TEST(Regions, InsetShrinksAndGrows) {
    HRGN l = CreateRectRgn(0, 0, 20, 10);
    HRGN leg = CreateRectRgn(0, 10, 6, 30);
    CombineRgn(l, l, leg, kCombineOr);  // an L shape
    HRGN grown = CreateRectRgn(0, 0, 0, 0);
    CombineRgn(grown, l, 0, kCombineCopy);
    // Negative amounts grow: two columns on either side and one row above and below. That is why
    // the boxes below reach 2 across but only 1 down for the grown region.
    RegionInset(grown, -2, -1);
    HRGN shrunk = CreateRectRgn(0, 0, 0, 0);
    CombineRgn(shrunk, l, 0, kCombineCopy);
    RegionInset(shrunk, 2, 2);
    // Brute force: a pixel stays when the whole box around it lies in the L, and is added
    // when any pixel of the box does.
    for (int y = -5; y < 35; ++y) {
        for (int x = -5; x < 25; ++x) {
            bool all = true, any = false;
            for (int dy = -2; dy <= 2; ++dy)
                for (int dx = -2; dx <= 2; ++dx) all &= PtInRegion(l, x + dx, y + dy);
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -2; dx <= 2; ++dx) any |= PtInRegion(l, x + dx, y + dy);
            ASSERT_EQ(PtInRegion(shrunk, x, y), all) << x << "," << y;
            ASSERT_EQ(PtInRegion(grown, x, y), any) << x << "," << y;
        }
    }
    // The shrunk shape is at most 16 columns wide, so taking 10 more from either side leaves
    // nothing.
    RegionInset(shrunk, 10, 10);
    EXPECT_TRUE(RegionIsEmpty(shrunk));
    for (HRGN h : {l, leg, grown, shrunk}) DeleteObject(h);
}

TEST(Regions, StaleAndWrongHandlesAreRefused) {
    HRGN r = CreateRectRgn(0, 0, 4, 4);
    // The count is compared with itself, as other objects may be alive already.
    int live = GdiObjectLiveCount();
    EXPECT_TRUE(DeleteObject(r));
    EXPECT_EQ(GdiObjectLiveCount(), live - 1);
    EXPECT_FALSE(DeleteObject(r));
    HRGN d = CreateRectRgn(0, 0, 0, 0);
    // d was made after r was deleted, so a newer object must not bring the old handle back to
    // life.
    EXPECT_EQ(CombineRgn(d, r, r, kCombineOr), kRegionError);  // r is gone
    SysRect box;
    EXPECT_EQ(GetRgnBox(r, &box), kRegionError);
    EXPECT_EQ(CreatePolygonRgn(nullptr, 3, kFillAlternate), 0u);
    DeleteObject(d);
}

TEST(Regions, DegenerateAndFarOffPolygonsStayBounded) {
    SysPoint two[] = {{0, 0}, {10, 10}};
    HRGN line = CreatePolygonRgn(two, 2, kFillAlternate);
    ASSERT_NE(line, 0u);
    // Two points enclose nothing, yet that is a valid empty region; the negative count below gives
    // no region at all.
    EXPECT_TRUE(RegionIsEmpty(line));
    int32_t bad[] = {-1};
    EXPECT_EQ(CreatePolyPolygonRgn(two, bad, 1, kFillAlternate), 0u);
    // A polygon from a damaged outline: its far points are cut, not scanned row by row.
    SysPoint far[] = {{-2000000000, -2000000000}, {2000000000, -2000000000}, {0, 2000000000}};
    HRGN big = CreatePolygonRgn(far, 3, kFillWinding);
    ASSERT_NE(big, 0u);
    EXPECT_TRUE(PtInRegion(big, 0, 0));
    SysRect box;
    GetRgnBox(big, &box);
    // The corners lie two thousand million units out, but the box must stay within 131072 rows
    // either way.
    EXPECT_GE(box.top, -(1 << 17));
    EXPECT_LE(box.bottom, 1 << 17);
    DeleteObject(line);
    DeleteObject(big);
}

TEST(Regions, TransformsMapPixelCentresBack) {
    HRGN l = CreateRectRgn(0, 0, 10, 4);
    HRGN leg = CreateRectRgn(0, 4, 3, 12);
    CombineRgn(l, l, leg, kCombineOr);
    // A quarter turn: (x, y) -> (-y, x), then moved by (20, 5).
    DoubleMatrix turn{0, 1, -1, 0, 0, 0}, back{0, -1, 1, 0, 0, 0};
    // Passes the turn together with its inverse, and the move applies after the turn. Source pixel
    // 9, 0 has its centre at 9.5, 0.5, which turns to -0.5, 9.5 and moves to 19.5, 14.5, so it
    // lands in pixel 19, 14.
    HRGN turned = RegionTransform(l, 20, 5, &turn, &back);
    ASSERT_NE(turned, 0u);
    for (int y = -5; y < 30; ++y) {
        for (int x = -5; x < 40; ++x) {
            // The centre of (x, y), moved back and turned back, lands in source pixel (sx, sy).
            double cx = x + 0.5 - 20, cy = y + 0.5 - 5;
            // Undoing the turn gives x = cy and y = -cx. floor is needed because a plain cast
            // rounds towards zero and would put -0.5 into pixel 0.
            int sx = static_cast<int>(std::floor(cy)), sy = static_cast<int>(std::floor(-cx));
            ASSERT_EQ(PtInRegion(turned, x, y), PtInRegion(l, sx, sy)) << x << "," << y;
        }
    }
    // Mapping between boxes scales about the first box's corner onto the second.
    SysRect from{0, 0, 10, 12}, to{100, 100, 120, 106};
    RegionMap(l, &from, &to);
    SysRect box;
    GetRgnBox(l, &box);
    EXPECT_EQ(box, to);
    // Widths double and heights halve. The arm, rows 0 to 3, becomes rows 100 and 101 across the
    // full width; below it only the leg remains, in columns 100 to 105, so 119, 103 is outside.
    EXPECT_TRUE(PtInRegion(l, 119, 101));
    EXPECT_FALSE(PtInRegion(l, 119, 103));
    DoubleMatrix huge{1e6, 0, 0, 1e6, 0, 0}, tiny{1e-6, 0, 0, 1e-6, 0, 0};
    // A scale of a million would make the ten-pixel arm ten million wide; the call answers 0, so
    // there is no further region to delete.
    EXPECT_EQ(RegionTransform(l, 0, 0, &huge, &tiny), 0u);
    for (HRGN h : {l, leg, turned}) DeleteObject(h);
}
