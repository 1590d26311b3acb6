// Hit testing of anchors, shown handles and segments.
#include <gtest/gtest.h>

#include <cmath>

#include "geometry/shape_hit_test.h"
#include "geometry/tests/geometry_test_support.h"
#include "geometry/tests/shape_test_support.h"
#include "geometry/vertex_kinds.h"

namespace {

ShapeHit hitAt(ShapeHandle s, double v, double h, double r) {
    ShapeHit hit;
    hit.shape = s;
    hitTestShape(&hit, F(v), F(h), F(r));
    return hit;
}

// An open Bezier contour of three vertices along v = 10: (10, 0), (10, 50), (10, 100).
ShapeHandle openCurve(std::vector<uint8_t> kinds, FixedPoint afterMiddle) {
    std::vector<FixedPoint> p = {P(10, 0),  P(10, 0),  P(10, 15), P(10, 35), P(10, 50),
                                 afterMiddle, P(10, 85), P(10, 100), P(10, 100)};
    return makeShape({{p, kContourBezier, kinds}}, kBuildingShapeFlags | kShapeHasSelected);
}

TEST(ShapeHitTest, AnchorsWinOverSegments) {
    ShapeOwner s(makeShape({{rectPolygon(0, 0, 40, 40)}}, kBuildingShapeFlags | kShapeStoredClosed));
    const ShapeHit corner = hitAt(s.s, 1, 1.5, 3);
    EXPECT_EQ(corner.part, kHitAnchorOrSegment);
    EXPECT_EQ(corner.t, -kFixedOne);
    EXPECT_EQ(corner.vertex, 1);  // (0, 0) comes second in the rectangle's polygon
    const ShapeHit middle = hitAt(s.s, 1, 20, 3);
    EXPECT_EQ(middle.part, kHitAnchorOrSegment);
    EXPECT_EQ(middle.vertex, 1);
    EXPECT_NEAR(D(middle.t), 0.5, 0.001);
    EXPECT_NEAR(D(middle.best), 1, 0.001);
    const ShapeHit miss = hitAt(s.s, 20, 20, 3);
    EXPECT_EQ(miss.contour, -1);
    EXPECT_EQ(miss.shape, ShapeHandle{});
}

TEST(ShapeHitTest, TinyAndMissingHandlesAreShownAtTheRadius) {
    // The middle vertex is selected and smooth; its after handle lies 0.2 from it.
    const uint8_t sel = kVertexSelected | kVertexSmooth;
    ShapeOwner s(openCurve({0, sel, 0}, P(10, 50.2)));
    const ShapeHit h = hitAt(s.s, 10, 54, 4);
    EXPECT_EQ(h.vertex, 1);
    EXPECT_EQ(h.part, kHitControlAfter);
    // Nothing is hit where the tiny handle really lies: the anchor wins there.
    EXPECT_EQ(hitAt(s.s, 10, 50.2, 4).part, kHitAnchorOrSegment);
    // The last vertex of an open contour with both handles on it: its after handle is
    // shown at the radius, to the right.
    ShapeOwner last(openCurve({0, 0, kVertexSelected}, P(10, 60)));
    const ShapeHit end = hitAt(last.s, 10, 104, 4);
    EXPECT_EQ(end.vertex, 2);
    EXPECT_EQ(end.part, kHitControlAfter);
}

TEST(ShapeHitTest, SegmentsOfCurvesFindTheClosestPoint) {
    ShapeOwner s(makeShape({{circle(50, 30), kContourBezier}}, kBuildingShapeFlags | kShapeStoredClosed));
    for (double angle : {0.3, 1.2, 2.5, 4.0}) {
        SCOPED_TRACE(angle);
        const double v = 50 + 31.5 * std::sin(angle), h = 50 + 31.5 * std::cos(angle);
        ShapeHit hit;
        hit.shape = s.s;
        hitTestShapeSegments(&hit, F(v), F(h), F(3));
        ASSERT_GE(hit.vertex, 0);
        EXPECT_EQ(hit.shape, s.s);
        EXPECT_NEAR(D(hit.best), 1.5, 0.05);
        // The parameter names a point of the curve next to the query.
        const FixedPoint* seg = bezierSegmentPoints(s.s, 0, hit.vertex);
        const RefPoint at = reference(BezierSegment{seg[0], seg[1], seg[2], seg[3]}, D(hit.t));
        EXPECT_NEAR(std::hypot(at.v - v, at.h - h), 1.5, 0.05);
    }
    EXPECT_TRUE(shapeSegmentsWithin(F(50), F(81), F(2), s.s, nullptr));
    EXPECT_FALSE(shapeSegmentsWithin(F(50), F(50), F(2), s.s, nullptr));
}

TEST(ShapeHitTest, HandlesOnlyPicksTheNearerShownHandle) {
    // Pointing at the selected middle anchor: with the handles-only rule its two handles
    // are shown at the radius on either side, and the nearer one is reported.
    ShapeOwner s(openCurve({0, kVertexSelected, 0}, P(10, 65)));
    struct Case { double h; uint16_t input; uint8_t mode; uint8_t part; const char* why; };
    const Case cases[] = {
        {50.5, kHitInputHandlesOnly, 0, kHitControlAfter, "after handle nearer"},
        {49.5, kHitInputHandlesOnly, 0, kHitControlBefore, "before handle nearer"},
        {50, kHitInputHandlesOnly, 0, kHitControlAfter, "a tie goes to the after handle"},
        {50.5, kHitInputHandlesOnly, kHitModeAllParts, kHitAnchorOrSegment, "the mode turns the rule off"},
        {50.5, 0, 0, kHitAnchorOrSegment, "without the rule the anchor"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        setShapeHitInputState(c.input);
        ShapeHit hit;
        hit.shape = s.s;
        hit.mode = c.mode;
        hitTestShape(&hit, F(10), F(c.h), F(4));
        setShapeHitInputState(0);
        EXPECT_EQ(hit.vertex, 1);
        EXPECT_EQ(hit.part, c.part);
    }
}

}  // namespace
