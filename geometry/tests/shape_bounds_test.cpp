/*
 * Checks the bounds and derived facts of shapes, such as closed, rectangle, curved, simple and
 * turning sense. The tests build a shape, ask a question, then compare the answer and often the
 * flag bits left in the shape and contour headers. Those bits are the shared state: a valid bit
 * lets a stored result be used again until an edit or an explicit call makes it stale. Points are
 * vertical then horizontal in 16.16 fixed point, and a Bezier vertex is three points: control,
 * anchor, control.
 */
#include "geometry/shape_bounds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "geometry/tests/shape_test_support.h"

namespace {

FixedRect rect(double top, double left, double bottom, double right) {
    return FixedRect{pt(top, left).v, pt(top, left).h, pt(bottom, right).v, pt(bottom, right).h};
}

// Closedness holds here because no contour is open, while the rectangle and curve tests need a
// contour to say yes. The empty rectangle is a computed result and is marked valid.
TEST(ShapeBounds, ShapeWithoutContours) {
    ShapeOwner o(makeShape({}));
    FixedRect r;
    shapeBounds(o.s, &r);
    EXPECT_EQ(r, kEmptyFixedRect);
    EXPECT_TRUE(shapeHeader(o.s)->flags & kShapeBoundsValid);
    EXPECT_TRUE(allContoursClosed(o.s));
    EXPECT_FALSE(shapeHasCurves(o.s));
    EXPECT_FALSE(isShapeRectangle(o.s));
}

// A polygon needs two points and a Bezier contour two whole vertices before its ends can match,
// and a difference of 1/65536 keeps it open. In the last case the stored ends (0, 0) and (9, 9)
// differ, but the anchors at indexes 1 and 4 are both (1, 1).
TEST(ShapeBounds, ClosednessNeedsEnoughPointsAndExactAnchors) {
    struct Case { std::vector<FixedPoint> points; uint16_t flags; bool closed; const char* why; };
    const Case cases[] = {
        {{pt(1, 1)}, 0, false, "one point"},
        {{pt(1, 1), pt(1, 1)}, 0, true, "two equal points"},
        {{pt(1, 1), pt(2, 2), FixedPoint{1 << 16, (1 << 16) + 1}}, 0, false, "one unit apart"},
        {asTriples({pt(1, 1)}), kContourBezier, false, "one Bezier vertex"},
        {asTriples({pt(1, 1), pt(1, 1)}), kContourBezier, true, "six points, equal anchors"},
        {{pt(0, 0), pt(1, 1), pt(2, 2), pt(3, 3), pt(1, 1), pt(9, 9)}, kContourBezier, true,
         "anchors compared, controls not"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        ShapeOwner o(makeShape({{c.points, c.flags}}));
        EXPECT_EQ(isContourClosed(shapeContour(o.s, 0)), c.closed);
    }
}

// The starting corner is free and the width may be zero, but direction and vertex count matter: a
// reversed or subdivided outline is refused although it covers the same area.
TEST(ShapeBounds, RectangleTest) {
    std::vector<FixedPoint> cw = rectPolygon(0, 0, 10, 20);
    std::vector<FixedPoint> ccw(cw.rbegin(), cw.rend());
    std::vector<FixedPoint> sixPoints = {pt(10, 0), pt(0, 0), pt(0, 10), pt(0, 20), pt(10, 20), pt(10, 0)};
    std::vector<FixedPoint> startTop = {pt(0, 0), pt(0, 20), pt(10, 20), pt(10, 0), pt(0, 0)};
    std::vector<FixedPoint> bezier = asTriples(cw);
    std::vector<FixedPoint> offHandle = bezier;
    // Index 5 is the second control of vertex 1 (points 3 to 5); one fixed-point unit already ends
    // its being retracted.
    offHandle[5].h += 1;
    struct Case { std::vector<FixedPoint> points; uint16_t flags; bool rect; const char* why; };
    const Case cases[] = {
        {cw, 0, true, "clockwise on the page"},
        {ccw, 0, false, "the other way round"},
        {sixPoints, 0, false, "an extra point on an edge"},
        {startTop, 0, true, "starting at the top-left corner"},
        {rectPolygon(0, 5, 10, 5), 0, true, "zero width"},
        {bezier, kContourBezier, true, "Bezier with retracted handles"},
        {offHandle, kContourBezier, false, "one control point off its anchor"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        ShapeOwner o(makeShape({{c.points, c.flags}}));
        EXPECT_EQ(isContourRectangle(shapeContour(o.s, 0)), c.rect);
        EXPECT_EQ(isShapeRectangle(o.s), c.rect);
        updateShapeFlags(o.s);
        EXPECT_EQ(static_cast<bool>(shapeHeader(o.s)->flags & kShapeIsRectangle), c.rect);
        EXPECT_EQ(static_cast<bool>(contourFlags(o.s, 0) & kContourIsRectangle), c.rect);
    }
}

// Fewer than six points hold one whole vertex and no curve. The points at indexes 3 and 4 belong
// to an unfinished vertex and must not widen the box, which shrinks to the anchor at index 1.
TEST(ShapeBounds, BezierBoundsOfShortContoursAreTheAnchor) {
    for (int n : {3, 4, 5}) {
        std::vector<FixedPoint> p = {pt(1, 2), pt(3, 4), pt(5, 6), pt(7, 8), pt(9, 10)};
        p.resize(static_cast<size_t>(n));
        ShapeOwner o(makeShape({{p, kContourBezier}}));
        FixedRect r;
        shapeBounds(o.s, &r);
        EXPECT_EQ(r, rect(3, 4, 3, 4)) << n;
    }
}

TEST(ShapeBounds, BezierBoundsIgnoreControlsThatStayInside) {
    // Controls inside the anchors' box do not widen it.
    std::vector<FixedPoint> p = {pt(0, 0), pt(0, 0), pt(2, 2), pt(8, 8), pt(10, 10), pt(10, 10)};
    ShapeOwner o(makeShape({{p, kContourBezier}}));
    FixedRect r;
    shapeBounds(o.s, &r);
    EXPECT_EQ(r, rect(0, 0, 10, 10));
}

TEST(ShapeBounds, BoundsAreRecomputedOnlyWhenInvalidated) {
    ShapeOwner o(makeShape({{rectPolygon(0, 0, 1, 1)}, {rectPolygon(2, 2, 3, 3)}, {rectPolygon(4, 4, 5, 5)}}));
    FixedRect r;
    shapeBounds(o.s, &r);
    EXPECT_EQ(r, rect(0, 0, 5, 5));
    // Points written behind the cache's back are not seen until the cache is made stale.
    contourPoints(shapeContour(o.s, 0))[0] = pt(-1, -1);
    contourPoints(shapeContour(o.s, 2))[0] = pt(9, 9);
    shapeBounds(o.s, &r);
    EXPECT_EQ(r, rect(0, 0, 5, 5));
    // Naming a contour drops its stored box and the shape's. The next call joins the new box of
    // contour 2 with the old ones of contours 0 and 1, so 9 appears while the -1 stays hidden.
    invalidateShapeBounds(o.s, 2);
    shapeBounds(o.s, &r);
    EXPECT_EQ(r, rect(0, 0, 9, 9)) << "only contour 2 recomputed";
    EXPECT_TRUE(shapeContour(o.s, 0)->flags & kContourBoundsValid);
    invalidateShapeBounds(o.s, -1);
    shapeBounds(o.s, &r);
    EXPECT_EQ(r, rect(-1, -1, 9, 9));

    // Editing through the vertex operations keeps the cache honest.
    setShapeVertexPoint(o.s, 1, 2, 20 << 16, 30 << 16);
    // The vertex moved to v = 20, h = 30 without an explicit invalidation, so the edit itself has
    // to make the stored boxes stale.
    shapeBounds(o.s, &r);
    EXPECT_EQ(r, rect(-1, -1, 20, 30));
}

// A box around the controls can be larger than the curves, so for a Bezier shape it is not marked
// valid; otherwise shapeBounds would later return it as exact. For a polygon both boxes agree and
// the result may be kept.
TEST(ShapeBounds, BoundsWithControlsAreAStaleCache) {
    std::vector<FixedPoint> p = {pt(0, 0), pt(0, 0), pt(-5, 5), pt(15, 5), pt(10, 10), pt(10, 10)};
    ShapeOwner o(makeShape({{p, kContourBezier}}));
    FixedRect r;
    shapeBoundsWithControls(o.s, &r);
    EXPECT_EQ(r, rect(-5, 0, 15, 10));
    EXPECT_FALSE(shapeHeader(o.s)->flags & kShapeBoundsValid);
    EXPECT_FALSE(shapeContour(o.s, 0)->flags & kContourBoundsValid);
    ShapeOwner poly(makeShape({{rectPolygon(0, 0, 2, 3)}}));
    shapeBoundsWithControls(poly.s, &r);
    EXPECT_EQ(r, rect(0, 0, 2, 3));
    EXPECT_TRUE(shapeHeader(poly.s)->flags & kShapeBoundsValid);
}

TEST(ShapeBounds, ContourFactsOfOpenAndReversedContours) {
    std::vector<FixedPoint> open = {pt(0, 0), pt(5, 5), pt(0, 9)};
    std::vector<FixedPoint> cw = rectPolygon(0, 0, 10, 10);
    std::vector<FixedPoint> ccw(cw.rbegin(), cw.rend());
    // The open contour starts with three facts that are wrong for it, so the update must clear old
    // bits as well as set new ones.
    ShapeOwner o(makeShape({{open, kContourIsRectangle | kContourReversed | kContourCrosses}, {ccw}},
                           kBuildingShapeFlags | kShapeSimpleKnown | kShapeSimple));
    updateContourFacts(o.s, 0);
    EXPECT_EQ(shapeContour(o.s, 0)->flags, kContourFactsValid | kContourCrossingKnown);
    EXPECT_EQ(contourOrientation(shapeContour(o.s, 0)), 0);
    EXPECT_EQ(contourOrientation(shapeContour(o.s, 1)), 1);
    updateContourFacts(o.s, 1);
    EXPECT_TRUE(shapeContour(o.s, 1)->flags & kContourReversed) << "a reversed contour of a simple shape";

    ShapeOwner std(makeShape({{cw}}));
    EXPECT_EQ(contourOrientation(shapeContour(std.s, 0)), -1);
    EXPECT_FALSE(contourFlags(std.s, 0) & kContourReversed);
}

TEST(ShapeBounds, ShapeFlagsGatherCurvesAndSelection) {
    std::vector<FixedPoint> b = asTriples({pt(0, 0), pt(0, 5), pt(5, 5), pt(0, 0)});
    // The selected vertex is number 3, which repeats vertex 0 to close the contour and so does not
    // count.
    ShapeOwner o(makeShape({{rectPolygon(0, 0, 1, 1)}, {b, kContourBezier, {0, 0, 0, 0x10}}},
                           kBuildingShapeFlags | kShapeStoredClosed));
    uint16_t f = shapeFlags(o.s);
    EXPECT_TRUE(f & kShapeHasCurves);
    EXPECT_TRUE(f & kShapeFactsValid);
    EXPECT_FALSE(f & kShapeHasSelected) << "the repeated last vertex is not looked at";
    EXPECT_TRUE(shapeHasCurves(o.s));
    // The facts are already cached at this point, so the edit must make them stale or the next
    // call would still report no selection.
    setShapeVertexKind(o.s, 1, 2, 0x10, kKindSet);
    EXPECT_TRUE(shapeFlags(o.s) & kShapeHasSelected);
    EXPECT_FALSE(shapeFlags(o.s) & kShapeIsRectangle);
}

// A closed circle whose anchors lie on the diagonals, so that its leftmost point lies
// inside a curve; clockwise on the page unless reversed.
std::vector<FixedPoint> diagonalCircle(double c, double r, bool reversed) {
    const double k = 0.5522847498 * r;
    std::vector<FixedPoint> p;
    for (int i = 0; i <= 4; ++i) {
        // The modulo gives the fifth anchor the same angle as the first, so both are exactly equal
        // and the contour is closed. Angles -135, -45, 45 and 135 run from top-left clockwise, as
        // the vertical axis grows down.
        double a = (-135 + 90 * (i % 4)) * M_PI / 180;
        double v = c + r * std::sin(a), h = c + r * std::cos(a);
        // The derivative of (sin a, cos a) is (cos a, -sin a), so the handles are tangent to the
        // circle.
        double tv = k * std::cos(a), th = -k * std::sin(a);
        p.insert(p.end(), {pt(v - tv, h - th), pt(v, h), pt(v + tv, h + th)});
    }
    // Reversing the flat list keeps the triples whole: anchors stay in the middle and their
    // controls trade places.
    if (reversed) std::reverse(p.begin(), p.end());
    return p;
}

TEST(ShapeBounds, OrientationAtALeftmostPointInsideACurve) {
    ShapeOwner cw(makeShape({{diagonalCircle(50, 20, false), kContourBezier}}));
    ShapeOwner ccw(makeShape({{diagonalCircle(50, 20, true), kContourBezier}}));
    EXPECT_EQ(contourOrientation(shapeContour(cw.s, 0)), -1);
    EXPECT_EQ(contourOrientation(shapeContour(ccw.s, 0)), 1);
    // Leftmost at an anchor whose handles run straight through it.
    ShapeOwner smooth(makeShape({{circle(50, 20), kContourBezier}}));
    EXPECT_EQ(contourOrientation(shapeContour(smooth.s, 0)), -1);
    FixedRect r;
    // The anchors alone would give a left edge of 50 - 14.14 = 35.86 and the controls about 28.05,
    // so 30 shows that the extreme of the curve itself was found.
    shapeBounds(cw.s, &r);
    EXPECT_NEAR(r.left / 65536.0, 30, 0.01) << "the exact bounds of the curves";
    EXPECT_NEAR(r.bottom / 65536.0, 70, 0.01);
}

}  // namespace

namespace {

// The facts that come from the simplicity and self-crossing tests are computed when they
// are not yet known, and cached.
TEST(ShapeBounds, FlagsAndOrientationComputeSimplicityAndCrossing) {
    // Clockwise on the page: the vertical axis grows down.
    const std::vector<FixedPoint> square = {pt(0, 0), pt(0, 10), pt(10, 10), pt(10, 0), pt(0, 0)};
    // The edges (0, 10) to (10, 0) and (10, 10) to (0, 0) meet at (5, 5).
    const std::vector<FixedPoint> bowTie = {pt(0, 0), pt(0, 10), pt(10, 0), pt(10, 10), pt(0, 0)};
    struct Case { std::vector<FixedPoint> points; bool simple; bool crosses; const char* why; };
    const Case cases[] = {
        {square, true, false, "a closed square"},
        {bowTie, false, true, "a bow tie crosses itself"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        ShapeOwner o(makeShape({ContourData{c.points}}));
        EXPECT_FALSE(shapeHeader(o.s)->flags & kShapeSimpleKnown);
        uint16_t flags = shapeFlags(o.s);
        EXPECT_TRUE(flags & kShapeSimpleKnown);
        EXPECT_EQ(static_cast<bool>(flags & kShapeSimple), c.simple);

        // A second shape is used so that contourOrientation has to work out the crossing itself,
        // with nothing stored by the shapeFlags call.
        ShapeOwner fresh(makeShape({ContourData{c.points}}));
        ShapeContour* contour = contourAt(*fresh.s, 0);
        int8_t sense = contourOrientation(contour);
        EXPECT_TRUE(contour->flags & kContourCrossingKnown);
        EXPECT_EQ(static_cast<bool>(contour->flags & kContourCrosses), c.crosses);
        if (c.crosses) { EXPECT_EQ(sense, 0) << "a contour that crosses itself has no turning sense"; }
    }
}

}  // namespace
