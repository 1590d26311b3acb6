/*
 * Builds small shapes in memory, turns their Bezier contours into polygons or polygons into Bezier
 * contours, and inspects the resulting handle: points, flags, stored bounds and byte size. The
 * conversions work in place, so tests that expect no change copy the bytes or points first.
 * Accuracy is measured by sampling the true curve densely against the polygon. Failure tests cap
 * the memory and check the state left behind: a failed flattenShapeCurves empties the shape, while
 * the conversions that return an error keep it.
 */
#include "geometry/curve_flattening.h"

#include "geometry/fixed_polygon.h"

#include <gtest/gtest.h>

#include <cmath>

#include "geometry/shape_bounds.h"
#include "geometry/shape_builder.h"
#include "geometry/tests/shape_test_support.h"
#include "geometry/vertex_kinds.h"

namespace {

// Both bits must be set for a shape to count as known simple; with kShapeSimpleKnown alone, as in
// a case below, an open curve is kept.
constexpr uint16_t kKnownSimple = kShapeSimpleKnown | kShapeSimple;

TEST(CurveFlattening, PolygonShapesAreLeftAlone) {
    // The second contour encloses nothing and would be dropped from a shape with curves; without
    // any curve the whole handle must stay as it is, byte for byte.
    ShapeOwner o(makeShape({{rectPolygon(0, 0, 10, 10)}, {{pt(1, 1), pt(2, 2), pt(1, 1)}}}));
    std::vector<uint8_t> before(*o.s, *o.s + HandleSize(o.s));
    flattenShapeCurves(o.s);
    EXPECT_EQ(std::vector<uint8_t>(*o.s, *o.s + HandleSize(o.s)), before);
}

TEST(CurveFlattening, RetractedHandlesGiveTheAnchors) {
    ShapeOwner o(makeShape({{asTriples(rectPolygon(0, 0, 10, 10)), kContourBezier | kContourHasKinds,
                             {0, 0, 0, 0, 0}}}));
    // Starting out locked shows that the caller's lock state survives although the data changes
    // size.
    HandleLock(o.s);
    flattenShapeCurves(o.s);
    EXPECT_TRUE(HandleGetState(o.s) & kHandleLocked);
    HandleUnlock(o.s);
    ASSERT_EQ(shapeHeader(o.s)->contourCount, 1);
    EXPECT_EQ(contourPointList(o.s, 0), rectPolygon(0, 0, 10, 10));
    // Kinds and stored bounds described the Bezier contour, so their flags must go along with the
    // curve flag.
    EXPECT_EQ(shapeContour(o.s, 0)->flags & (kContourBezier | kContourHasKinds | kContourBoundsValid), 0);
    EXPECT_FALSE(shapeHasCurves(o.s));
    EXPECT_TRUE(isShapeRectangle(o.s));
    EXPECT_EQ(HandleSize(o.s), shapeDataSize(o.s));
}

TEST(CurveFlattening, ContoursThatCannotBoundAreDropped) {
    std::vector<FixedPoint> open = asTriples({pt(0, 0), pt(0, 10), pt(5, 5)});
    std::vector<FixedPoint> closed = circle(50, 10);
    std::vector<FixedPoint> sliver = {pt(1, 1), pt(2, 2), pt(1, 1)};
    // contours is the number left of three: the three-point sliver goes in both cases, the open
    // curve only when the header says the shape is simple.
    struct Case { uint16_t header; int contours; const char* why; };
    const Case cases[] = {
        {kBuildingShapeFlags | kKnownSimple, 1, "a simple shape keeps only closed curves"},
        {kBuildingShapeFlags | kShapeSimpleKnown, 2, "not known simple: the open curve stays"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        ShapeOwner o(makeShape({{open, kContourBezier}, {sliver}, {closed, kContourBezier | kContourCrossingKnown}},
                               c.header));
        flattenShapeCurves(o.s);
        ASSERT_EQ(shapeHeader(o.s)->contourCount, c.contours);
        const ShapeContour* last = shapeContour(o.s, c.contours - 1);
        EXPECT_GT(last->pointCount, 8);
        EXPECT_EQ(contourPoints(last)[0], contourPoints(last)[last->pointCount - 1]);
        // Facts stored about the old outline can't be relied on once contours are dropped and
        // replaced, so their flags must be cleared.
        EXPECT_FALSE(shapeHeader(o.s)->flags & (kShapeSimpleKnown | kShapeBoundsValid | kShapeFactsValid));
    }
}

// The largest distance from the true curve (sampled densely) to the flattened polygon.
double flatteningError(const std::vector<FixedPoint>& bezier, const std::vector<FixedPoint>& polygon) {
    auto segDist = [](double v, double h, FixedPoint a, FixedPoint b) {
        double av = a.v / 65536.0, ah = a.h / 65536.0, bv = b.v / 65536.0, bh = b.h / 65536.0;
        double dv = bv - av, dh = bh - ah, l2 = dv * dv + dh * dh;
        // Clamping keeps the nearest point on the edge; an edge of zero length has no direction
        // and counts as its first point.
        double t = l2 > 0 ? std::clamp(((v - av) * dv + (h - ah) * dh) / l2, 0.0, 1.0) : 0;
        return std::hypot(v - (av + t * dv), h - (ah + t * dh));
    };
    double worst = 0;
    // A contour is stored in triples of handle, anchor, handle, so the first segment starts at
    // index 1 and takes k to k + 3; two anchors, or six points, make one segment.
    for (size_t k = 1; k + 3 < bezier.size(); k += 3) {
        const FixedPoint* p = &bezier[k];
        for (int i = 0; i <= 200; ++i) {
            double t = i / 200.0, u = 1 - t;
            auto at = [&](Fixed a, Fixed b, Fixed c, Fixed d) {
                return (u * u * u * a + 3 * u * u * t * b + 3 * u * t * t * c + t * t * t * d) / 65536.0;
            };
            double v = at(p[0].v, p[1].v, p[2].v, p[3].v), h = at(p[0].h, p[1].h, p[2].h, p[3].h);
            double best = 1e300;
            for (size_t j = 0; j + 1 < polygon.size(); ++j) best = std::min(best, segDist(v, h, polygon[j], polygon[j + 1]));
            worst = std::max(worst, best);
        }
    }
    return worst;
}

TEST(CurveFlattening, ErrorStaysWithinThePrecisionAsked) {
    // The pieces are about the square root of the control polygon's extent times the
    // precision, which bounds the error by 1.5 / precision points.
    const std::vector<FixedPoint> shapes[] = {
        circle(100, 80),
        circle(1000, 900),
        {pt(0, 0), pt(0, 0), pt(-300, 50), pt(300, 150), pt(0, 200), pt(0, 200)},  // an S
    };
    for (const std::vector<FixedPoint>& bezier : shapes) {
        double previous = 1e300;
        // The error limits that follow from these factors are 6, 1.5 and 0.375 points.
        for (Fixed precision : {kFixedOne / 4, kFixedOne, 4 * kFixedOne}) {
            SCOPED_TRACE(precision);
            ShapeOwner o(makeShape({{bezier, kContourBezier}}));
            flattenShape(o.s, precision);
            std::vector<FixedPoint> polygon = contourPointList(o.s, 0);
            EXPECT_EQ(polygon.front(), bezier[1]);
            EXPECT_EQ(polygon.back(), bezier[bezier.size() - 2]);
            double error = flatteningError(bezier, polygon);
            EXPECT_LE(error, 1.5 * 65536.0 / precision);
            EXPECT_LE(error, previous) << "finer with a larger factor";
            previous = error;
        }
    }
}

TEST(CurveFlattening, LargePrecisionsGetTheRoomTheyNeed) {
    // Far above 1.0 one segment gives more points than the margin left before each.
    ShapeOwner o(makeShape({{circle(1000, 900), kContourBezier}}));
    // The factor is 32767.0, close to the largest 16.16 value. The size check at the end shows
    // that no spare room stays in the handle.
    flattenShape(o.s, 0x7FFF0000);
    ASSERT_EQ(shapeHeader(o.s)->contourCount, 1);
    std::vector<FixedPoint> polygon = contourPointList(o.s, 0);
    EXPECT_GT(polygon.size(), 4u * 1000u);
    EXPECT_EQ(polygon.front(), polygon.back());
    EXPECT_EQ(HandleSize(o.s), shapeDataSize(o.s));
}

TEST(CurveFlattening, FlattenedContoursStayWithinTheirPointCount) {
    // 5,000 steep arcs: about 41,000 points at precision 1.0, more than a contour counts.
    std::vector<FixedPoint> zigzag;
    // Each step jumps 300 in v over 10 in h, so a segment needs about eight points; 4,999 segments
    // then exceed the 32,767 that a signed 16-bit count can hold.
    for (int k = 0; k < 5000; ++k) {
        double v = k % 2 ? 300 : 0, h = 10.0 * k;
        zigzag.insert(zigzag.end(), {pt(v, h - 5), pt(v, h), pt(v, h + 5)});
    }
    ShapeOwner o(makeShape({{zigzag, kContourBezier}}));
    flattenShapeCurves(o.s);
    EXPECT_TRUE(isEmptyShape(o.s)) << "fails as when out of memory, not with a wrapped count";
    EXPECT_EQ(HandleSize(o.s), 20);

    // The search for a vertex count takes such a trial for one with too many vertices.
    ShapeOwner q(makeShape({{zigzag, kContourBezier}}));
    // An overflowing trial must push the search towards fewer points, not end it. The target
    // needn't be met exactly: a count above 20,000 is accepted.
    EXPECT_EQ(flattenShapeToVertexCount(q.s, 30000), noErr);
    ASSERT_EQ(shapeHeader(q.s)->contourCount, 1);
    EXPECT_FALSE(isBezierContour(shapeContour(q.s, 0)));
    EXPECT_GT(shapeContour(q.s, 0)->pointCount, 20000);
    EXPECT_EQ(HandleSize(q.s), shapeDataSize(q.s));
}

TEST(CurveFlattening, ToAVertexCount) {
    ShapeOwner probe(makeShape({{circle(100, 80), kContourBezier}}, kBuildingShapeFlags | kShapeStoredClosed));
    flattenShape(probe.s, kFixedOne / 2);
    // The closing point repeats the first and isn't counted as a vertex. The count found at
    // precision 0.5 plus the rectangle's 4 is a target the search can hit exactly.
    int16_t atHalf = static_cast<int16_t>(shapeContour(probe.s, 0)->pointCount - 1);

    ShapeOwner o(makeShape({{circle(100, 80), kContourBezier}, {rectPolygon(0, 0, 5, 5)}},
                           kBuildingShapeFlags | kShapeStoredClosed));
    EXPECT_EQ(flattenShapeToVertexCount(o.s, static_cast<int16_t>(atHalf + 4)), noErr);
    ASSERT_EQ(shapeHeader(o.s)->contourCount, 2);
    EXPECT_EQ(shapeContour(o.s, 0)->pointCount - 1 + shapeContour(o.s, 1)->pointCount - 1, atHalf + 4);
    EXPECT_FALSE(shapeHasCurves(o.s));
}

TEST(CurveFlattening, PolygonsBecomeBezierContours) {
    ShapeOwner o(makeShape({{circle(50, 10), kContourBezier}, {rectPolygon(0, 0, 10, 10), kContourBoundsValid}}));
    // The new handles land on their anchors, so the outline keeps its extent and the stored bounds
    // must come through unchanged.
    shapeContour(o.s, 1)->bounds = FixedRect{0, 0, 10 << 16, 10 << 16};
    EXPECT_EQ(convertToBezierContours(o.s, 0), noErr);
    EXPECT_EQ(contourPointList(o.s, 0), circle(50, 10));
    EXPECT_EQ(contourPointList(o.s, 1), asTriples(rectPolygon(0, 0, 10, 10)));
    EXPECT_TRUE(shapeContour(o.s, 1)->flags & kContourBezier);
    EXPECT_EQ(shapeContour(o.s, 1)->bounds, (FixedRect{0, 0, 10 << 16, 10 << 16}));
    EXPECT_EQ(HandleSize(o.s), shapeDataSize(o.s));
    EXPECT_TRUE(isShapeRectangle(o.s) == false);

    // In place, every contour moving up over the old places of the ones after it.
    std::vector<FixedPoint> tri = {pt(0, 0), pt(0, 4), pt(3, 0), pt(0, 0)};
    // The triangle grows from 4 points to 12, at 8 bytes each, which puts 64 more bytes of points
    // ahead of the later contours. Kinds belong to anchors and stay at four.
    ShapeOwner mixed(makeShape({{tri, 0, {1, 1, 1, 1}}, {circle(50, 10), kContourBezier}, {rectPolygon(1, 1, 2, 2)}}));
    ShapeOwner want(makeShape({{asTriples(tri), kContourBezier, {1, 1, 1, 1}},
                               {circle(50, 10), kContourBezier},
                               {asTriples(rectPolygon(1, 1, 2, 2)), kContourBezier}}));
    EXPECT_EQ(convertToBezierContours(mixed.s, 0), noErr);
    EXPECT_TRUE(shapesIdentical(mixed.s, want.s));
    EXPECT_EQ(HandleSize(mixed.s), HandleSize(want.s));
    for (int k = 0; k < 4; ++k) EXPECT_EQ(shapeVertexKind(mixed.s, 0, static_cast<int16_t>(k)), 1);

    // A layout with spare slots and bytes, kinds and all.
    ShapeBuilder b;
    ASSERT_TRUE(newShapeBuilder(&b, 10, 100));
    std::vector<FixedPoint> square = rectPolygon(0, 0, 4, 4);
    ASSERT_EQ(beginBuiltContour(&b, 5), noErr);
    ASSERT_EQ(appendBuiltPoints(&b, square.data(), 5), noErr);
    HandleUnlock(b.shape);
    ShapeOwner built(b.shape);
    // With 1 as the second argument the result is expected to carry kinds, here for a vertex
    // followed by a straight edge.
    EXPECT_EQ(convertToBezierContours(built.s, 1), noErr);
    EXPECT_EQ(contourPointList(built.s, 0), asTriples(square));
    EXPECT_TRUE(shapeContour(built.s, 0)->flags & kContourHasKinds);
    EXPECT_EQ(shapeVertexKind(built.s, 0, 0), kVertexStraightAfter);
}

TEST(CurveFlattening, MemoryFailures) {
    ShapeOwner o(makeShape({{circle(50, 10), kContourBezier}}));
    {
        // The limit holds until the inner block ends, so shapes built afterwards get their memory.
        // flattenShapeCurves is called without a result to check, and the emptied shape is the
        // sign of failure.
        AllocationLimit limit(1000);
        flattenShapeCurves(o.s);
    }
    EXPECT_TRUE(isEmptyShape(o.s)) << "a failed flattening leaves the shape empty";

    ShapeOwner p(makeShape({{rectPolygon(0, 0, 10, 10)}}));
    std::vector<FixedPoint> before = contourPointList(p.s, 0);
    {
        AllocationLimit limit(0);
        EXPECT_EQ(convertToBezierContours(p.s, 0), memFullErr);
    }
    EXPECT_EQ(contourPointList(p.s, 0), before);

    // A polygon too long to triple within its 16-bit count is refused like a lack of room.
    std::vector<FixedPoint> many;
    for (int i = 0; i < 11000; ++i) many.push_back(FixedPoint{i % 7, i});
    ShapeOwner r(makeShape({{rectPolygon(0, 0, 1, 1)}, {many}}));
    std::vector<uint8_t> bytes(*r.s, *r.s + HandleSize(r.s));
    // 11,000 points would become 33,000, above 32,767. The small first contour could be converted,
    // but a refusal must leave nothing changed, so the bytes are compared as a whole.
    EXPECT_EQ(convertToBezierContours(r.s, 1), memFullErr);
    EXPECT_EQ(std::vector<uint8_t>(*r.s, *r.s + HandleSize(r.s)), bytes);

    // The search for a vertex count keeps the Bezier form when a trial flattening has no
    // room, instead of taking the emptied trial for the answer.
    ShapeOwner q(makeShape({{circle(50, 10), kContourBezier, {0, 0, 0, 0, 0}}}));
    std::vector<FixedPoint> curve = contourPointList(q.s, 0);
    {
        AllocationLimit limit(2000);
        // Flattening empties a shape it fails on, so the search has to keep the curve intact until
        // a trial succeeds.
        EXPECT_EQ(flattenShapeToVertexCount(q.s, 40), memFullErr);
    }
    ASSERT_EQ(shapeHeader(q.s)->contourCount, 1);
    EXPECT_EQ(contourPointList(q.s, 0), curve);
}

}  // namespace

namespace {

TEST(CurveFlattening, ContoursBecomeFixedPolygons) {
    ShapeOwner o(makeShape({{rectPolygon(0, 0, 10, 20)}, {circle(50, 10), kContourBezier},
                            {asTriples(rectPolygon(0, 0, 10, 20)), kContourBezier}}));
    Handle poly = contourToFixedPolygon(shapeContour(o.s, 0));
    ASSERT_TRUE(poly);
    // The 18 bytes before the points are a 2-byte size and a rectangle of four 4-byte coordinates;
    // five points of 8 bytes make 58 in all.
    EXPECT_EQ(HandleAs<FixedPolygonHeader>(poly)->size, 18 + 5 * 8);
    EXPECT_EQ(HandleAs<FixedPolygonHeader>(poly)->bounds, (FixedRect{0, 0, 10 << 16, 20 << 16}));
    EXPECT_EQ(memcmp(*poly + 18, contourPoints(shapeContour(o.s, 0)), 40), 0);
    HandleDispose(poly);

    poly = contourToFixedPolygon(shapeContour(o.s, 2));
    ASSERT_TRUE(poly);
    EXPECT_EQ(HandleSize(poly), 18 + 5 * 8) << "straight segments give their anchors once";
    EXPECT_EQ(memcmp(*poly + 18, contourPoints(shapeContour(o.s, 0)), 40), 0);
    HandleDispose(poly);

    poly = contourToFixedPolygon(shapeContour(o.s, 1));
    ASSERT_TRUE(poly);
    // The header holds no point count; it follows from the size.
    int n = (HandleSize(poly) - 18) / 8;
    EXPECT_GT(n, 13);
    EXPECT_EQ(HandleAs<FixedPolygonHeader>(poly)->size, HandleSize(poly));
    const FixedPoint* p = reinterpret_cast<const FixedPoint*>(*poly + 18);
    EXPECT_EQ(p[0], p[n - 1]);
    FixedRect b = HandleAs<FixedPolygonHeader>(poly)->bounds;
    // Centre 50 and radius 10 put the top at 40 and the right edge at 60.
    EXPECT_NEAR(b.top / 65536.0, 40, 0.01);
    EXPECT_NEAR(b.right / 65536.0, 60, 0.01);
    HandleDispose(poly);
}

}  // namespace
