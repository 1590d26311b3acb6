// Clipping polygon shapes to rectangles, against Clipper and the even-odd sampler.
#include "geometry/shape_clip.h"

#include <gtest/gtest.h>

#include "geometry/shape_boolean.h"
#include "geometry/shape_bounds.h"
#include "geometry/tests/geometry_test_support.h"
#include "toolbox/fixed_math.h"
#include "geometry/tests/scoped_geometry_facts.h"
#include "geometry/tests/shape_oracles.h"

namespace {

// Arguments run top, left, bottom, right, in points; cases that need single fixed units build the
// FixedRect directly.
FixedRect rectOf(double top, double left, double bottom, double right) { return {F(top), F(left), F(bottom), F(right)}; }

TEST(ShapeClip, StarsAgreeWithClipper) {
    std::mt19937 rng(77);
    for (int trial = 0; trial < 40; ++trial) {
        SCOPED_TRACE(trial);
        DPolygon star{starContour(rng, 100, 100, 80, 5 + trial * 3, 0.6)};
        ShapeOwner s(shapeOf(star)), r(newEmptyShape());
        // The top edge moves down one point per trial, from 40 to 79, while the left edge cycles
        // through 30, 39 and so on up to 84, so the box cuts a different part of each star.
        double t = 40 + trial, l = 30 + trial % 7 * 9;
        DPolygon box{rectContour(t, l, t + 70, l + 90)};
        bool left = clipShapeToRect(rectOf(t, l, t + 70, l + 90), s.s, r.s);
        DPolygon result = polygonOf(r.s);
        double want = clipperArea(star, box, ClipperLib::ctIntersection);
        EXPECT_EQ(left, want > 0);
        // The relative part of the tolerance allows for crossings stored in fixed units; the 0.01
        // keeps it above zero when nothing should remain.
        EXPECT_NEAR(totalSignedArea(result), want, 1e-4 * want + 0.01);
        // Equal areas do not prove equal outlines, so sample points also check where the result
        // lies.
        SampleReport report = sampleAgainst(star, box, result, [](bool a, bool b) { return a && b; }, 40);
        EXPECT_EQ(report.wrong, 0) << "of " << report.tested;
    }
}

TEST(ShapeClip, FastPathsAndThinResults) {
    ShapeOwner rect(newRectShape(rectOf(0, 0, 50, 50))), r(newEmptyShape());
    EXPECT_TRUE(clipShapeToRect(rectOf(10, 20, 100, 100), rect.s, r.s));
    EXPECT_EQ(shapeHeader(r.s)->flags, 0x96E1);
    FixedRect got;
    shapeBounds(r.s, &got);
    EXPECT_TRUE(RectEqual(got, rectOf(10, 20, 50, 50)));

    ShapeOwner tri(shapeOf({{{0, 0}, {0, 10}, {10, 0}, {0, 0}}}));
    // The rectangle reaches 10 fixed units past the triangle on each side, so nothing is cut off.
    EXPECT_TRUE(clipShapeToRect({-10, -10, F(10) + 10, F(10) + 10}, tri.s, r.s));
    EXPECT_TRUE(shapesIdentical(r.s, tri.s)) << "within 17 units: a copy";

    // The rectangle does overlap the corner at (0, 10), but the sliver is just 0.0001 * 65536,
    // about 7 fixed units, wide; a result that thin is answered as empty.
    EXPECT_FALSE(clipShapeToRect({F(0), F(9.9999), F(10), F(20)}, tri.s, r.s));
    EXPECT_TRUE(isEmptyShape(r.s));

    std::vector<FixedPoint> before = contourPointList(tri.s, 0);
    // With no result shape the call still answers whether anything remains, and the source keeps
    // its points.
    EXPECT_TRUE(clipShapeToRect(rectOf(2, 2, 20, 20), tri.s, nullptr));
    EXPECT_EQ(contourPointList(tri.s, 0), before);
}

TEST(ShapeClip, CurvesAreClippedToo) {
    ShapeOwner circle(makeShape({circleContour(50, 50, 30)})), r(newEmptyShape());
    ASSERT_TRUE(clipShapeToRect(rectOf(0, 0, 50, 100), circle.s, r.s));
    // The bottom edge at 50 runs through the centre and leaves half a disc of radius 30, about
    // 1413.7.
    EXPECT_NEAR(totalSignedArea(flattenedPolygonOf(r.s)), M_PI * 900 / 2, 2.0);
}

// A crossing 2/3 of the way from (3, 131074 units) back to the origin: its offset,
// -87382.67 units, rounds to -87383 from format level 10 and truncates to -87382 before.
TEST(ShapeClip, CrossingsRoundFromLevelTenAndTruncateBefore) {
    struct Case { int16_t level; Fixed want; };
    // The exact crossing is at 43691.33. Measured from the far end, 131074 - 87383 gives 43691 and
    // 131074 - 87382 gives 43692.
    const Case cases[] = {{9, 43692}, {1, 43692}, {10, 43691}, {kTodaysFormatLevel, 43691}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        ScopedGeometryFacts facts;
        facts.level = c.level;
        // A triangle from (0, 0) down to (3, 131074 units) and back along the left edge.
        ContourData contour;
        contour.points = {FixedPoint{0, 0}, FixedPoint{F(3), 131074}, FixedPoint{F(3), 0}, FixedPoint{0, 0}};
        ShapeOwner tri(makeShape({contour})), r(newEmptyShape());
        ASSERT_TRUE(clipShapeToRect({F(1), -F(10), F(10), F(10)}, tri.s, r.s));
        bool found = false;
        // Both cut edges leave a point on v = 1. The one on the left edge has h = 0 and is passed
        // over.
        for (FixedPoint p : contourPointList(r.s, 0))
            if (p.v == F(1) && p.h != 0) {
                EXPECT_EQ(p.h, c.want);
                found = true;
            }
        EXPECT_TRUE(found);
    }
}

TEST(ShapeClip, UShapesAgainstTheTopEdge) {
    // Arms pointing down, bridge above the top edge: one contour per arm.
    DPolygon down{{{40, 0}, {0, 0}, {0, 30}, {40, 30}, {40, 20}, {10, 20}, {10, 10}, {40, 10}, {40, 0}}};
    ShapeOwner d(shapeOf(down)), r(newEmptyShape());
    ASSERT_TRUE(clipShapeToRect(rectOf(15, -5, 50, 35), d.s, r.s));
    EXPECT_EQ(polygonOf(r.s).size(), 2u);
    // Each arm is 10 wide and keeps 15 to 40 of its length; the bridge ends at 10 and vanishes.
    EXPECT_NEAR(totalSignedArea(polygonOf(r.s)), 2 * 10 * 25, 1e-6);
    // Arms pointing up, cut by the top edge: one contour running along the edge.
    DPolygon up{{{40, 0}, {0, 0}, {0, 10}, {30, 10}, {30, 20}, {0, 20}, {0, 30}, {40, 30}, {40, 0}}};
    ShapeOwner u(shapeOf(up));
    // r still holds the two arms from above, so the call must replace them rather than add to
    // them.
    ASSERT_TRUE(clipShapeToRect(rectOf(15, -5, 50, 35), u.s, r.s));
    EXPECT_EQ(polygonOf(r.s).size(), 1u);
    EXPECT_NEAR(totalSignedArea(polygonOf(r.s)), 2 * 10 * 25 + 10 * 10, 1e-6);
}

}  // namespace
