// Shapes drawn through the drawing conversions, compared pixel by pixel with a
// double-precision even-odd reference: a pixel counts when its centre lies inside; pixels
// within two pixels of the reference's edge may go either way (curves are flattened to
// within a point and vertices rounded to whole points).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "geometry/shape_drawing.h"
#include "geometry/shape_system_region.h"
#include "geometry/tests/geometry_test_support.h"
#include "geometry/tests/scoped_geometry_facts.h"
#include "geometry/tests/shape_test_support.h"
#include "toolbox/bitmaps.h"
#include "toolbox/drawing_port.h"
#include "toolbox/drawing_tools.h"
#include "toolbox/regions.h"
#include "toolbox/tests/memory_canvas.h"

namespace {

using Inside = std::function<bool(double v, double h)>;

// Disposes the bitmap at the end of the scope, also when an ASSERT leaves the test early. A copy
// would dispose the same bitmap twice, so build it in place. rec and raster read through h, which
// the tests therefore assert first.
struct Owned {
    OffscreenBitmap h;
    ~Owned() { disposeOffscreenBitmap(h); }
    OffscreenBitmapRecord* rec() const { return HandleAs<OffscreenBitmapRecord>(h); }
    Raster& raster() const { return *BitmapRaster(rec()->bitmap); }
};

// Pairs the contours handed to the code under test with an independent answer in doubles; both
// must describe the same outline, or expectMatches compares unlike things.
struct Figure {
    std::string name;
    std::vector<ContourData> contours;
    Inside inside;  // in page points
};

std::vector<RefPoint> refOf(const std::vector<FixedPoint>& p, double scale = 1) {
    std::vector<RefPoint> out;
    for (FixedPoint q : p) out.push_back({D(q.v) * scale, D(q.h) * scale});
    return out;
}

std::vector<Figure> figures() {
    std::vector<Figure> out;
    const std::vector<FixedPoint> tri = {pt(5, 4), pt(30, 40), pt(44, 9), pt(5, 4)};
    // The reference is captured by value because the returned figure outlives the local point
    // list.
    out.push_back({"triangle", {{tri}}, [r = refOf(tri)](double v, double h) { return inPolygon(r, v, h); }});
    // A square with a square hole: even-odd leaves the hole open.
    const std::vector<FixedPoint> outer = rectPolygon(3, 3, 40, 40), inner = rectPolygon(12, 12, 30, 30);
    // Unequal answers mean inside exactly one square: (20, 20) lies in both and so in the hole,
    // while (5, 5) lies in the outer one alone.
    out.push_back({"frame", {{outer}, {inner}}, [o = refOf(outer), i = refOf(inner)](double v, double h) {
                       return inPolygon(o, v, h) != inPolygon(i, v, h);
                   }});
    const std::vector<FixedPoint> round = circle(24, 18);
    std::vector<RefPoint> ring;
    // Points come in triples of control, vertex, control, so the segment leaving triple k uses
    // points k + 1 to k + 4. Stopping at k + 3 < size makes the last triple serve just as an end
    // point and keeps k + 4 in range.
    for (size_t k = 0; k + 3 < round.size(); k += 3)
        for (int i = 0; i < 64; ++i)
            ring.push_back(reference(seg(round[k + 1], round[k + 2], round[k + 3], round[k + 4]), i / 64.0));
    out.push_back({"circle", {{round, kContourBezier}}, [ring](double v, double h) { return inPolygon(ring, v, h); }});
    return out;
}

// Compares painted pixels (origin at page point (top, left)) with the reference.
void expectMatches(const Inside& inside, const std::function<bool(int x, int y)>& painted, int width, int height,
                   int left, int top) {
    int wrong = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Half a point leads from a pixel's corner to its centre: with top at -4, row 0 is
            // tested at v = -3.5.
            const double v = top + y + 0.5, h = left + x + 0.5;
            const bool want = inside(v, h);
            bool firm = true;
            // Tries the 25 points up to two pixels away in each direction; one that disagrees with
            // the centre puts the pixel near the edge, where either answer passes.
            for (int dy = -2; dy <= 2 && firm; ++dy)
                for (int dx = -2; dx <= 2 && firm; ++dx) firm = inside(v + dy, h + dx) == want;
            // The order matters: ++wrong runs just for a firm pixel that differs, so all such
            // pixels are counted although messages stop after five.
            if (firm && painted(x, y) != want && ++wrong <= 5) ADD_FAILURE() << "pixel " << x << "," << y;
        }
    EXPECT_EQ(wrong, 0);
}

TEST(ShapeDrawing, MaskMatchesTheReference) {
    for (const Figure& f : figures()) {
        SCOPED_TRACE(f.name);
        ShapeHandle s = makeShape(f.contours);
        FixedMatrix shift;
        // Through a matrix and a scale of 2: the reference scales with it.
        translationMatrix(F(3), F(-2), &shift);
        Owned mask{shapeMaskBitmap(s, &shift, true, false, F(2))};
        ASSERT_TRUE(mask.h);
        OffscreenBitmapRecord* r = mask.rec();
        EXPECT_EQ(r->flags, 0x1041);
        EXPECT_EQ((r->right - r->left) % 16, 0);
        Raster& px = mask.raster();
        // expectMatches turns x into a page position by adding r->left, so the raster and the
        // record's bounds must agree on the width.
        ASSERT_EQ(px.width(), r->right - r->left);
        // Every edge pixel lies 2 pixels inside the mask.
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < px.width(); ++x) EXPECT_EQ(px.rgb(x, y), 0u);
        // Maps a mask position back to the page. A page point goes to (2 * (v - 2), 2 * (h + 3)),
        // so the triangle's corner (5, 4) lands at (6, 14), and (6 + 4) / 2 = 5 and (14 - 6) / 2 =
        // 4 return it.
        auto inside = [&](double v, double h) { return f.inside((v + 2 * 2) / 2, (h - 2 * 3) / 2); };
        // Inside pixels are white on black here, the reverse of the fill test below.
        expectMatches(inside, [&](int x, int y) { return px.rgb(x, y) == 0xFFFFFF; }, px.width(), px.height(),
                      r->left, r->top);
        disposeHandleRef(&s);
    }
}

TEST(ShapeDrawing, FillOnPortMatchesTheReference) {
    for (const Figure& f : figures()) {
        SCOPED_TRACE(f.name);
        ShapeHandle s = makeShape(f.contours);
        MemoryCanvas canvas(60, 60);
        // The canvas starts white, so a black pixel afterwards can be counted as painted.
        PatBlt(canvas.dc, 0, 0, 60, 60, kWhiteness);
        DrawingPort* port = PortNew(canvas.dc);
        DrawingPort* before = PortCurrent();
        PortSetCurrent(port);
        HGDIOBJ brush = SelectObject(canvas.dc, GetStockObject(kBlackBrush));
        // EXPECT instead of ASSERT lets the restoring lines below run even when the fill fails.
        EXPECT_TRUE(fillShapeOnPort(s));
        SelectObject(canvas.dc, brush);
        // The earlier port becomes current again before this one is disposed, so that the current
        // port is not left pointing at a disposed one.
        PortSetCurrent(before);
        PortDispose(port);
        expectMatches(f.inside, [&](int x, int y) { return canvas.raster().rgb(x, y) == 0; }, 60, 60, 0, 0);
        disposeHandleRef(&s);
    }
}

TEST(ShapeDrawing, EmptyShapes) {
    ShapeHandle empty = newEmptyShape();
    // An empty shape still gives a real bitmap, with zero bounds, whereas filling answers false
    // and the region call gives a null handle. Callers have to test each result in its own way.
    Owned mask{shapeMaskBitmap(empty, nullptr, false, false, kFixedOne)};
    ASSERT_TRUE(mask.h);
    EXPECT_EQ(offscreenBounds(mask.rec()), (IntRect{0, 0, 0, 0}));
    MemoryCanvas canvas(4, 4);
    DrawingPort* port = PortNew(canvas.dc);
    DrawingPort* before = PortCurrent();
    PortSetCurrent(port);
    EXPECT_FALSE(fillShapeOnPort(empty));
    PortSetCurrent(before);
    PortDispose(port);
    EXPECT_FALSE(regionHandleFromShape(empty, nullptr, false, false, 0));
    disposeHandleRef(&empty);
}

TEST(ShapeDrawing, RegionHandleNormalisesAndClips) {
    ScopedGeometryFacts facts;
    // A bow tie drawn as one crossing contour: even-odd normalising keeps both lobes.
    ShapeHandle s = makeShape({{{pt(0, 0), pt(20, 20), pt(0, 20), pt(20, 0), pt(0, 0)}}});
    HRGN clip = CreateRectRgn(0, 0, 10, 20);
    Handle h = regionHandleFromShape(s, nullptr, false, false, clip);
    ASSERT_TRUE(h);
    // The block holds two 32-bit words, the region and a zero.
    ASSERT_EQ(HandleSize(h), 8);
    HRGN region = HandleAs<uint32_t>(h)[0];
    EXPECT_EQ(HandleAs<uint32_t>(h)[1], 0u);
    // The diagonals cross at (10, 10), so at x = 2 the left lobe runs from about y = 2 to 18,
    // while (10, 3) falls in the gap above the crossing.
    EXPECT_TRUE(PtInRegion(region, 2, 10));    // left lobe
    EXPECT_FALSE(PtInRegion(region, 10, 3));   // the waist
    EXPECT_FALSE(PtInRegion(region, 15, 10));  // right lobe, clipped away
    // The region is a system object apart from the block that names it, so each is released
    // separately; the clip region still belongs to the test.
    DeleteObject(region);
    HandleDispose(h);
    DeleteObject(clip);
    disposeHandleRef(&s);
}

TEST(ShapeDrawing, RegionToBitmapOfEachKind) {
    const SysPoint tri[] = {{12, 5}, {40, 30}, {9, 44}};
    struct Case { const char* name; HRGN region; };
    HRGN rect = CreateRectRgn(7, 5, 30, 21);
    HRGN poly = CreatePolygonRgn(tri, 3, kFillAlternate);
    HRGN holed = CreateRectRgn(0, 0, 20, 20);
    HRGN hole = CreateRectRgn(5, 5, 15, 15);
    // The difference is written back into holed; hole stays a region of its own and is deleted
    // after the loop.
    CombineRgn(holed, holed, hole, kCombineDiff);
    const Case cases[] = {{"rectangle", rect}, {"polygon", poly}, {"with a hole", holed}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SysRect box;
        GetRgnBox(c.region, &box);
        Owned b{regionToBitmap(c.region)};
        ASSERT_TRUE(b.h);
        EXPECT_EQ(b.rec()->flags, 0x1481);
        EXPECT_EQ(offscreenBounds(b.rec()), (IntRect{int16_t(box.left), int16_t(box.top), int16_t(box.right),
                                                     int16_t(box.bottom)}));
        Raster& px = b.raster();
        // The region itself is the reference, so each pixel must agree, with no band near the edge
        // left out. Pixels of the region are black, and adding the box origin turns bitmap
        // positions into region coordinates.
        for (int y = 0; y < px.height(); ++y)
            for (int x = 0; x < px.width(); ++x)
                EXPECT_EQ(px.rgb(x, y) == 0, PtInRegion(c.region, box.left + x, box.top + y)) << x << "," << y;
        DeleteObject(c.region);
    }
    DeleteObject(hole);
    HRGN empty = CreateRectRgn(0, 0, 0, 0);
    Owned none{regionToBitmap(empty)};
    EXPECT_FALSE(none.h);  // a section has no pixels of an empty box
    DeleteObject(empty);
}

}  // namespace
