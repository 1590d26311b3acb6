// Shapes as system regions against brute-force pixel coverage of the shape in doubles,
// the rectangle shortcut, the closing bit, memory failures and region lists; and every
// whole-shape conversion and transform on malformed shapes.
#include <gtest/gtest.h>

#include <cmath>

#include "geometry/path_conversion.h"
#include "geometry/shape_system_region.h"
#include "geometry/shape_transform.h"
#include "geometry/tests/geometry_test_support.h"
#include "geometry/tests/scoped_geometry_facts.h"
#include "geometry/tests/shape_oracles.h"
#include "toolbox/fixed_math.h"
#include "toolbox/regions.h"

namespace {

// Deletes its region on leaving the scope, also when an ASSERT ends the test early; a null region
// is skipped.
struct RegionOwner {
    HRGN r;
    explicit RegionOwner(HRGN region) : r(region) {}
    ~RegionOwner() {
        if (r) DeleteObject(r);
    }
};

struct PathOwner {
    PathObject* p;
    explicit PathOwner(PathObject* path) : p(path) {}
    ~PathOwner() { ShapeDispose(p); }
};

// SysRect lists left, top, right, bottom, while rectPolygon takes top, left, bottom, right, so the
// expected boxes below have their numbers swapped in pairs.
SysRect box(HRGN r) {
    SysRect b;
    GetRgnBox(r, &b);
    return b;
}

// Pixels whose centres the region and the transformed shape disagree on; pixels near the
// outline are exempt, since the region rounds its vertices to whole pixels.
int disagreements(HRGN region, const DPolygon& shape, int extent) {
    int wrong = 0;
    for (int y = -extent; y < extent; ++y) {
        for (int x = -extent; x < extent; ++x) {
            DPoint c{y + 0.5, x + 0.5};
            // Rounding by up to half a pixel on each axis moves a vertex by at most about 0.71, so
            // a band of 1.0 covers it.
            if (distanceToBoundary(shape, c) < 1.0) continue;
            if (PtInRegion(region, x, y) != insideEvenOdd(shape, c.v, c.h)) ++wrong;
        }
    }
    return wrong;
}

// The matrix in doubles: x = a*h + c*v + tx and y = b*h + d*v + ty. Both are computed before q is
// overwritten, because each needs the old h and v.
DPolygon transformed(DPolygon p, const FixedMatrix& m) {
    for (DContour& c : p) {
        for (DPoint& q : c) {
            double x = D(m.a) * q.h + D(m.c) * q.v + D(m.tx), y = D(m.b) * q.h + D(m.d) * q.v + D(m.ty);
            q = {y, x};
        }
    }
    return p;
}

TEST(ShapeToSystemRegion, CoversThePixelsOfTheTransformedShape) {
    const double r = 25 * M_PI / 180;
    FixedMatrix rotate{0, F(std::cos(r)), F(std::sin(r)), F(-std::sin(r)), F(std::cos(r)), F(-20), F(10)};
    // The kind depends on the entries, so it is filled in once they are known.
    rotate.kind = classifyMatrix(rotate);
    FixedMatrix mirror{kMatrixMirrorH, -kFixedOne, 0, 0, kFixedOne, F(40), 0};
    struct Case {
        std::vector<ContourData> contours;
        const FixedMatrix* m;
        const char* why;
    };
    // rectPolygon turns both rectangles the same way, so the inner one is a hole only under the
    // even-odd rule, which the reference point test uses too.
    const Case cases[] = {
        {{{rectPolygon(-30, -40, 20, 35)}, {rectPolygon(-10, -10, 5, 12)}}, nullptr, "rectangle with a hole"},
        {{circleContour(0, 0, 40)}, nullptr, "circle of curves"},
        {{circleContour(5, -5, 35), {rectPolygon(-20, -20, 20, 20)}}, &rotate, "rotated curves and polygon"},
        {{{{pt(-40, -40), pt(30, 10), pt(-40, 40), pt(10, -30), pt(10, 30), pt(-40, -40)}}}, &mirror,
         "mirrored crossing star"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        ShapeOwner o(makeShape(c.contours));
        RegionOwner region(shapeToSystemRegionPlain(o.s, c.m, false));
        ASSERT_TRUE(region.r);
        // The reference is taken from the shape after the conversion. A conversion that
        // transformed the shape in place would therefore show up in the cases with a matrix, where
        // the reference would be transformed twice.
        DPolygon reference = flattenedPolygonOf(o.s);
        if (c.m) reference = transformed(reference, *c.m);
        EXPECT_EQ(disagreements(region.r, reference, 64), 0);
        // Two empty sides would agree on every pixel, so the region must also hold something.
        EXPECT_FALSE(RegionIsEmpty(region.r));
    }
}

TEST(ShapeToSystemRegion, RectangleShortcutAndEmptyShapes) {
    ShapeOwner rect(makeShape({{rectPolygon(10.4, 20.6, 50.5, 80.2)}}));
    // Starts at a value other than 0, so that the check below proves the call wrote it.
    uint8_t flag = 7;
    RegionOwner plain(shapeToSystemRegion(&flag, nullptr, rect.s, false));
    EXPECT_EQ(flag, 0);
    // Each edge rounds to the nearest pixel: left 20.6 to 21, top 10.4 to 10, right 80.2 to 80,
    // and bottom 50.5, the halfway case, up to 51.
    EXPECT_EQ(box(plain.r), (SysRect{21, 10, 80, 51}));
    EXPECT_EQ(GetRegionRects(plain.r, nullptr, 0), 1);

    FixedMatrix move{kMatrixTranslation, kFixedOne, 0, 0, kFixedOne, F(1), F(2)};
    RegionOwner moved(shapeToSystemRegionPlain(rect.s, &move, false));
    // The move is 1 across and 2 down: left 21.6 gives 22, top 12.4 gives 12, right 81.2 gives 81
    // and bottom 52.5 gives 53.
    EXPECT_EQ(box(moved.r), (SysRect{22, 12, 81, 53}));

    // A null handle and a shape without contours both answer a real region that is empty, not a
    // null one, so callers can tell them from a failure.
    for (ShapeHandle s : {ShapeHandle(), newEmptyShape()}) {
        RegionOwner empty(shapeToSystemRegionPlain(s, &move, true));
        EXPECT_TRUE(empty.r);
        EXPECT_TRUE(RegionIsEmpty(empty.r));
        disposeHandleRef(&s);
    }
}

TEST(ShapeToSystemRegion, ViewScaleFollowsTheCurrentDocument) {
    ShapeOwner rect(makeShape({{rectPolygon(10, 20, 50, 80)}}));
    FixedMatrix move{kMatrixTranslation, kFixedOne, 0, 0, kFixedOne, F(1), F(2)};
    // No current document: the view scale is 1.0.
    RegionOwner unscaled(shapeToSystemRegionPlain(rect.s, nullptr, true));
    EXPECT_EQ(box(unscaled.r), (SysRect{20, 10, 80, 50}));

    ScopedGeometryFacts view;
    view.scale = F(2);
    // Scaling about the unit point: c becomes (c - 1) x 2 + 1.
    RegionOwner scaled(shapeToSystemRegionPlain(rect.s, nullptr, true));
    RegionOwner movedThenScaled(shapeToSystemRegionPlain(rect.s, &move, true));
    RegionOwner ignored(shapeToSystemRegionPlain(rect.s, nullptr, false));
    EXPECT_EQ(box(scaled.r), (SysRect{39, 19, 159, 99}));
    // The matrix goes first, then the scale: left (20 + 1 - 1) x 2 + 1 = 41. The other order would
    // give 39 + 1 = 40.
    EXPECT_EQ(box(movedThenScaled.r), (SysRect{41, 23, 161, 103}));
    // With the last argument false the view scale of 2 has no effect.
    EXPECT_EQ(box(ignored.r), (SysRect{20, 10, 80, 50}));
}

TEST(ShapeToSystemRegion, ClosingBitRepeatsTheFirstAnchorOfOpenContours) {
    // Three corners with no repeat of the first; the edge back along the diagonal v = h is left
    // implied.
    const std::vector<FixedPoint> open = {pt(0, 0), pt(0, 40), pt(40, 40)};
    ShapeOwner without(makeShape({{open}}));
    ShapeOwner with(makeShape({{open}}, kBuildingShapeFlags | kShapeCloseForRegion));
    RegionOwner a(shapeToSystemRegionPlain(without.s, nullptr, false));
    RegionOwner b(shapeToSystemRegionPlain(with.s, nullptr, false));
    // The region service fills both the same way; the closing point must not change it.
    EXPECT_TRUE(EqualRgn(a.r, b.r));
    // PtInRegion takes x first. The triangle lies where h exceeds v, so x 30, y 10 is inside and
    // the swapped point is outside, which would also catch exchanged axes.
    EXPECT_TRUE(PtInRegion(b.r, 30, 10));
    EXPECT_FALSE(PtInRegion(b.r, 10, 30));
}

// The shape has a small rectangle first and then a circle of 2001 points, so memory runs out after
// one contour is complete.
TEST(ShapeToSystemRegion, MemoryFailureKeepsTheCompletedContours) {
    std::vector<FixedPoint> big;
    for (int i = 0; i < 2000; ++i) {
        double t = 2 * M_PI * i / 2000;
        big.push_back(pt(200 + 20 * std::sin(t), 200 + 20 * std::cos(t)));
    }
    big.push_back(big.front());
    ShapeOwner o(makeShape({{rectPolygon(0, 0, 10, 10)}, {big}}));
    HRGN region;
    {
        // Allows 4160 more bytes, while 2001 points of 8 bytes need 16008. The shape is built
        // before the limit starts, and the inner scope lifts it again before the checks.
        AllocationLimit limit(8 * 512 + 64);
        region = shapeToSystemRegionPlain(o.s, nullptr, false);
    }
    RegionOwner owner(region);
    ASSERT_TRUE(region);
    EXPECT_TRUE(PtInRegion(region, 5, 5)) << "the first contour was completed";
    EXPECT_FALSE(PtInRegion(region, 200, 200)) << "the contour that ran out adds nothing";
}

TEST(RegionList, DisposesEveryRegionUpToTheNullEntry) {
    // Four cleared entries: 0 and 1 are filled below, 2 stays null and ends the list, and 3 lies
    // beyond that end.
    Handle list = HandleNewClear(4 * sizeof(HRGN));
    HandleAs<HRGN>(list)[0] = CreateRectRgn(0, 0, 5, 5);
    HandleAs<HRGN>(list)[1] = CreateRectRgn(5, 5, 9, 9);
    HRGN after = CreateRectRgn(1, 1, 2, 2);
    HandleAs<HRGN>(list)[3] = after;  // past the null entry: not part of the list
    EXPECT_FALSE(drawRegionList(Handle()));
    disposeRegionList(&list);
    EXPECT_FALSE(list);
    // Deleting succeeds only if the region still exists, so this shows that the disposal stopped
    // at entry 2.
    EXPECT_TRUE(DeleteObject(after));
    // Neither a null pointer nor a list that is already null may cause trouble.
    disposeRegionList(nullptr);
    disposeRegionList(&list);
}

}  // namespace

namespace {

// Short and degenerate contours through every conversion and transform of whole shapes:
// each answers safely, and the sanitizer builds see any read past a contour.
TEST(MalformedShapes, TransformsAndConversionsAnswerSafely) {
    struct Malformed {
        std::vector<ContourData> contours;
        const char* why;
    };
    const Malformed shapes[] = {
        {{{{}}}, "one contour of no points"},
        {{{{pt(1, 1)}}}, "one-point polygon"},
        {{{{pt(1, 1), pt(1, 1), pt(1, 1)}, kContourBezier}}, "one Bezier vertex"},
        {{{{pt(1, 1), pt(2, 2), pt(3, 3), pt(4, 4)}, kContourBezier}}, "Bezier count not a multiple of 3"},
        {{{{}, kContourBezier}, {{pt(1, 1)}}, {rectPolygon(10, 10, 12, 12)}}, "empty contours beside a real one"},
    };
    const FixedMatrix mirror{kMatrixMirrorH, -kFixedOne, 0, 0, kFixedOne, F(40), 0};
    const FixedRect from{0, 0, F(10), F(10)}, to{0, 0, F(20), F(5)};
    for (const Malformed& m : shapes) {
        // The closing bit is tried as well because it asks for a contour's first anchor, which a
        // contour of no points lacks. The cast keeps both list entries the same type, as the
        // braced list needs.
        for (uint16_t header : {kBuildingShapeFlags, static_cast<uint16_t>(kBuildingShapeFlags | kShapeCloseForRegion)}) {
            SCOPED_TRACE(m.why);
            ShapeOwner o(makeShape(m.contours, header));
            // The conversions run first, on the contours exactly as built; the transforms after
            // them work in turn on the same shape, each taking the previous one's result.
            RegionOwner region(shapeToSystemRegionPlain(o.s, &mirror, false));
            EXPECT_TRUE(region.r);
            PathOwner path(shapeToRegion(&o.s));
            EXPECT_TRUE(path.p);
            ShapeOwner back(pathToShape(path.p));
            transformShape(o.s, &mirror);
            offsetShape(o.s, F(1), F(2));
            scaleShapeAboutUnit(o.s, F(3));
            mapShapeBetweenRects(o.s, &from, &to);
            // Malformed contours must stay in place, since dropping one would shift the indexes of
            // those after it.
            EXPECT_EQ(shapeHeader(o.s)->contourCount, static_cast<int16_t>(m.contours.size()));
        }
    }
}

}  // namespace
