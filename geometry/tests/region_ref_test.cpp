// RegionRefs of every kind driven through the one set of operations.
#include <gtest/gtest.h>

#include "geometry/region_ref.h"
#include "geometry/shape_boolean.h"
#include "geometry/shape_bounds.h"
#include "geometry/tests/geometry_test_support.h"
#include "geometry/tests/shape_test_support.h"
#include "toolbox/drawing_port.h"
#include "toolbox/drawing_tools.h"
#include "toolbox/path_object.h"
#include "toolbox/regions.h"
#include "toolbox/tests/memory_canvas.h"

namespace {

// Disposes a RegionRef however a test ends.
struct RegionOwner {
    // Open to the tests, which pass its address to the operations and may replace or dispose what
    // it holds.
    RegionRef r;
    explicit RegionOwner(RegionRef region) : r(region) {}
    // Also runs on a value the test has disposed already, which is harmless because disposal
    // leaves kind kRegionNone and region 0 behind.
    ~RegionOwner() { disposeRegionRef(&r); }
    // Two owners of one region would both dispose it.
    RegionOwner(const RegionOwner&) = delete;
    RegionOwner& operator=(const RegionOwner&) = delete;
};

IntRect boundsOf(const RegionRef& r) {
    IntRect b{};
    // Bounds that are refused fail the test but do not stop it; the caller then gets the zero
    // rectangle.
    EXPECT_TRUE(regionRefBounds(r.kind, r.region, &b));
    return b;
}

TEST(RegionRef, KindFlagsChooseTheKind) {
    struct Case { uint16_t flags; uint16_t kind; };
    // Bit 1 asks for a system region, 2 for a shape, 4 for a path. When several are set the lowest
    // wins: 6 gives a shape and 7 a system region. 0x0200 alone has none of the three and gives no
    // region.
    const Case cases[] = {{0, kRegionNone}, {1, kRegionSystem}, {2, kRegionShape}, {6, kRegionShape},
                          {4, kRegionPath}, {7, kRegionSystem}, {0x0200, kRegionNone}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        RegionOwner r(newRegionRef(c.flags));
        EXPECT_EQ(r.r.kind, c.kind);
        EXPECT_EQ(r.r.region != 0, c.kind != kRegionNone);
        EXPECT_TRUE(regionRefIsEmpty(&r.r));
    }
    // Kind 5 with region 0 is not reported as empty, so the answer does not rest on the region
    // field alone.
    const RegionRef odd{5, 0};
    EXPECT_FALSE(regionRefIsEmpty(&odd));
    // A refusal must leave the caller's rectangle as it was, which recognisable values make
    // visible.
    IntRect untouched{1, 2, 3, 4};
    EXPECT_FALSE(regionRefBounds(kRegionNone, 0, &untouched));
    EXPECT_EQ(untouched, (IntRect{1, 2, 3, 4}));
}

// The same story for every kind: make two rectangles, combine, test, move, draw, dispose.
TEST(RegionRef, EveryKindThroughTheSameOperations) {
    for (uint16_t flags : {kRegionFlagSystem, kRegionFlagShape, kRegionFlagPath}) {
        SCOPED_TRACE(flags);
        // Two squares of 20 points a side that share the square from 20 to 30. FixedRect lists
        // top, left, bottom, right, while IntRect lists left, top, right, bottom; equal sides hide
        // the difference here.
        const FixedRect ra{F(10), F(10), F(30), F(30)}, rb{F(20), F(20), F(40), F(40)};
        RegionOwner a(newRectRegionRef(&ra, flags)), b(newRectRegionRef(&rb, flags));
        RegionOwner both(newRegionRef(flags));
        ASSERT_NE(a.r.kind, kRegionNone);
        EXPECT_FALSE(regionRefIsEmpty(&a.r));
        EXPECT_EQ(boundsOf(a.r), (IntRect{10, 10, 30, 30}));

        EXPECT_TRUE(unionRegionRef(&a.r, &b.r, &both.r));
        EXPECT_EQ(boundsOf(both.r), (IntRect{10, 10, 40, 40}));
        // The outside point (35, 12) lies within the union's bounds of 10 to 40 but in neither
        // square, so a test against the bounds alone would get it wrong.
        const FixedPoint inUnion = P(35, 25), outside = P(35, 12), inA = P(12, 12);
        EXPECT_TRUE(regionRefContainsPoint(&inUnion, &both.r));
        EXPECT_FALSE(regionRefContainsPoint(&outside, &both.r));

        RegionOwner keep(newRegionRef(flags));
        EXPECT_TRUE(regionRefsIntersect(&a.r, &b.r, &keep.r));
        EXPECT_EQ(boundsOf(keep.r), (IntRect{20, 20, 30, 30}));
        // Without a region to receive the result, the call still answers whether the two meet.
        EXPECT_TRUE(regionRefsIntersect(&a.r, &b.r, nullptr));

        RegionOwner diff(newRegionRef(flags));
        EXPECT_TRUE(subtractRegionRef(&a.r, &b.r, &diff.r));
        EXPECT_TRUE(regionRefContainsPoint(&inA, &diff.r));
        const FixedPoint inBoth = P(25, 25);
        EXPECT_FALSE(regionRefContainsPoint(&inBoth, &diff.r));
        // The overlap lies wholly inside the first square, so nothing is left and the answer is
        // false. The target still holds the earlier difference, so this also reuses a filled
        // region.
        EXPECT_FALSE(subtractRegionRef(&keep.r, &a.r, &diff.r));  // nothing left

        RegionOwner x(newRegionRef(flags));
        EXPECT_TRUE(xorRegionRef(&a.r, &b.r, &x.r));
        EXPECT_FALSE(regionRefContainsPoint(&inBoth, &x.r));
        EXPECT_TRUE(regionRefContainsPoint(&inA, &x.r));

        // The first square ends at 30: a rectangle from 28 shares two points with it each way, one
        // from 31 none.
        const IntRect touching{28, 28, 50, 50}, apart{31, 31, 50, 50};
        EXPECT_TRUE(regionRefMeetsIntRect(&touching, &a.r));
        EXPECT_FALSE(regionRefMeetsIntRect(&apart, &a.r));
        const FixedRect near{F(29), F(29), F(50), F(50)};
        EXPECT_TRUE(regionRefMeetsRect(&near, &a.r));

        RegionOwner copy(copyRegionRef(&a.r));
        EXPECT_TRUE(regionRefsEqual(&copy.r, &a.r));
        // The first distance is horizontal and the second vertical: left 10 + 3 = 13, top 10 - 2 =
        // 8. The original must not move along, which the inequality below proves.
        offsetRegionRef(&copy.r, 3, -2);
        EXPECT_EQ(boundsOf(copy.r), (IntRect{13, 8, 33, 28}));
        EXPECT_FALSE(regionRefsEqual(&copy.r, &a.r));
        // The source comes first: the moved copy takes on the original square, which is still at
        // 10 to 30 when it is scaled below.
        assignRegionRef(&a.r, &copy.r);
        EXPECT_TRUE(regionRefsEqual(&copy.r, &a.r));

        FixedMatrix twice;
        uniformScaleMatrix(2 * kFixedOne, &twice);
        RegionOwner big(copyRegionRefTransformed(a.r.kind, a.r.region, &twice));
        // The point (1, 1) stays fixed, so 10 goes to 1 + 2 * 9 = 19 and 30 to 1 + 2 * 29 = 59.
        EXPECT_EQ(boundsOf(big.r), (IntRect{19, 19, 59, 59}));  // scaled about the unit point

        // Painted into a bitmap: the union covers exactly its pixels.
        MemoryCanvas canvas(50, 50);
        const SysRect all{0, 0, 50, 50};
        // White first, so that a pixel counted as 0 below was painted by the region.
        FillRect(canvas.dc, &all, GetStockObject(kWhiteBrush));
        DrawingPort* port = PortNew(canvas.dc);
        // Painting takes no port argument and draws into the current one, so the port has to be
        // made current before the call.
        PortSetCurrent(port);
        paintRegionRef(both.r.kind, both.r.region);
        PortDispose(port);
        int painted = 0;
        for (int y = 0; y < 50; ++y)
            for (int x = 0; x < 50; ++x) painted += canvas.raster().rgb(x, y) == 0;
        // Each square covers 400 pixels and the shared 100 count once: 400 + 400 - 100.
        EXPECT_EQ(painted, 700);

        // Clearing empties the region; disposing goes further and resets both the kind and the
        // region field.
        clearRegionRef(&both.r);
        EXPECT_TRUE(regionRefIsEmpty(&both.r));
        disposeRegionRef(&both.r);
        EXPECT_EQ(both.r.kind, kRegionNone);
        EXPECT_EQ(both.r.region, 0u);
    }
}

// Kind 0, the empty value, goes through the same operations: nothing is in it, nothing is
// made of it, and it stays empty.
TEST(RegionRef, TheEmptyKindAnswersEverythingAsEmpty) {
    RegionOwner none(newRegionRef(0)), other(newRegionRef(0)), into(newRegionRef(0));
    ASSERT_EQ(none.r.kind, kRegionNone);
    const FixedPoint p = P(1, 1);
    const IntRect rect{0, 0, 10, 10};
    EXPECT_TRUE(regionRefIsEmpty(&none.r));
    EXPECT_FALSE(regionRefContainsPoint(&p, &none.r));
    EXPECT_FALSE(regionRefMeetsIntRect(&rect, &none.r));
    EXPECT_FALSE(unionRegionRef(&none.r, &other.r, &into.r));
    EXPECT_FALSE(regionRefsIntersect(&none.r, &other.r, &into.r));
    EXPECT_FALSE(subtractRegionRef(&none.r, &other.r, &into.r));
    IntRect b{1, 2, 3, 4};
    EXPECT_FALSE(regionRefBounds(none.r.kind, none.r.region, &b));
    EXPECT_EQ(b, (IntRect{1, 2, 3, 4}));
    // Moving and painting give no answer to check; they just have to accept a value without a
    // region.
    offsetRegionRef(&none.r, 5, 5);
    paintRegionRef(none.r.kind, none.r.region);
    RegionOwner copy(copyRegionRef(&none.r));
    EXPECT_EQ(copy.r.kind, kRegionNone);
    disposeRegionRef(&none.r);
    EXPECT_EQ(none.r.kind, kRegionNone);
    EXPECT_EQ(none.r.region, 0u);
}

TEST(RegionRef, BoundsRoundOutwardAndGrowForCurves) {
    // Top 10.5 and left 20.25 round down to 10 and 20, bottom 30.5 and right 40.75 round up to 31
    // and 41.
    RegionOwner s(regionRefFromShape(newRectShape({F(10.5), F(20.25), F(30.5), F(40.75)})));
    EXPECT_EQ(boundsOf(s.r), (IntRect{20, 10, 41, 31}));
    ShapeHandle curve = makeShape({{circle(5, 5), kContourBezier}}, kBuildingShapeFlags | kShapeStoredClosed);
    RegionOwner c(regionRefFromShape(curve));
    // The circle reaches from 0 to 10, and the bounds of a curved shape allow one more point on
    // each side.
    EXPECT_EQ(boundsOf(c.r), (IntRect{-1, -1, 11, 11}));
    RegionOwner empty(newRegionRef(kRegionFlagSystem));
    IntRect b{9, 9, 9, 9};
    // An empty system region does have bounds to report, unlike a value of kind kRegionNone, which
    // refuses.
    EXPECT_TRUE(regionRefBounds(empty.r.kind, empty.r.region, &b));
}

// A shape reaching the largest coordinate rounds up to 32768 points: the 32-bit bounds hold
// it, the 16-bit ones refuse rather than wrap, leaving the rectangle as it was; a system
// region past the 16-bit range likewise.
TEST(RegionRef, BoundsPastSixteenBitsAreWideOrRefused) {
    RegionOwner s(regionRefFromShape(newRectShape({F(-32768), F(-1.5), kFixedMax, F(12)})));
    SysRect wide{};
    ASSERT_TRUE(regionRefWideBounds(s.r.kind, s.r.region, &wide));
    // The left side of -1.5 rounds away from the shape to -2, while the whole numbers -32768 and
    // 12 stay.
    EXPECT_EQ(wide, (SysRect{-2, -32768, 12, 32768}));
    IntRect b{1, 2, 3, 4};
    EXPECT_FALSE(regionRefBounds(s.r.kind, s.r.region, &b));
    EXPECT_EQ(b, (IntRect{1, 2, 3, 4}));

    RegionOwner system(newRegionRef(kRegionFlagSystem));
    // Both the top and the bottom lie above 32767, the largest 16-bit coordinate.
    SetRectRgn(regionRefSystem(system.r), -5, 40000, 10, 40010);
    ASSERT_TRUE(regionRefWideBounds(system.r.kind, system.r.region, &wide));
    EXPECT_EQ(wide, (SysRect{-5, 40000, 10, 40010}));
    EXPECT_FALSE(regionRefBounds(system.r.kind, system.r.region, &b));
    SetRectRgn(regionRefSystem(system.r), -5, 4, 10, 32767);
    EXPECT_EQ(boundsOf(system.r), (IntRect{-5, 4, 10, 32767})) << "the largest that fits";
}

TEST(RegionRef, SystemRegionsRoundAndCopyAsAsked) {
    const FixedRect r{F(10), F(10), F(20), F(20)};
    RegionOwner a(newRectRegionRef(&r, kRegionFlagSystem));
    const FixedPoint edge = P(15, 9.5);  // rounds to pixel row 10
    EXPECT_TRUE(regionRefContainsPoint(&edge, &a.r));
    FixedMatrix flat;
    // A scale of 0 leaves no area, and the transformed copy comes back without a region.
    uniformScaleMatrix(0, &flat);
    RegionOwner none(copyRegionRefTransformed(a.r.kind, a.r.region, &flat));
    EXPECT_EQ(none.r.kind, kRegionNone);
    // Made private, the RegionRef holds a copy; the region it copied lives on.
    RegionRef shared = a.r;
    // The plain assignment above shares the region of the first value. Without a private copy,
    // disposing this one would take the region from its owner.
    makeRegionRefPrivate(&shared);
    EXPECT_NE(shared.region, a.r.region);
    EXPECT_FALSE(RegionIsEmpty(regionRefSystem(a.r)));
    disposeRegionRef(&shared);
    // An inset leaves path regions alone and shrinks the others.
    for (uint16_t flags : {kRegionFlagSystem, kRegionFlagShape, kRegionFlagPath}) {
        RegionOwner g(newRectRegionRef(&r, flags));
        insetRegionRefFixed(&g.r, F(2), 0);
        // An inset of 2 brings all four sides in, from 10 and 20 to 12 and 18, though the last
        // argument is 0.
        EXPECT_EQ(boundsOf(g.r), flags == kRegionFlagPath ? (IntRect{10, 10, 20, 20}) : (IntRect{12, 12, 18, 18}));
    }
}

TEST(RegionRef, UnusableShapesAreRefused) {
    ShapeHandle s = newRectShape({F(0), F(0), F(5), F(5)});
    // The owner disposes the shape along with the value wrapped round it.
    RegionOwner ok(regionRefFromShape(s));
    EXPECT_FALSE(regionRefIsUnusable(&ok.r));
    ShapeHandle broken = newRectShape({F(0), F(0), F(5), F(5)});
    // Puts the first contour 100 bytes past the end of the handle, so its offset points at nothing
    // in the shape.
    setContourOffset(*broken, 0, HandleSize(broken) + 100);
    RegionRef bad = regionRefFromShape(broken);
    EXPECT_TRUE(regionRefIsUnusable(&bad));
    // Disposed through the handle, which is why the value wrapping it has no RegionOwner: that
    // would dispose the shape a second time.
    disposeHandleRef(&broken);
    const RegionRef none{};
    EXPECT_TRUE(regionRefIsUnusable(&none));
}

}  // namespace
