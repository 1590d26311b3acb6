// Curve fitting: the fitted curve against every input point, and the parts of the method.
#include <gtest/gtest.h>

#include <cmath>

#include "geometry/curve_fitting.h"
#include "geometry/tests/freehand_points.h"
#include "geometry/tests/geometry_test_support.h"
#include "geometry/tests/shape_test_support.h"

namespace {

// The distance from (v, h) to the nearest point of the fitted contour, by fine sampling.
double distanceToFit(const std::vector<FixedPoint>& fit, double v, double h) {
    double best = 1e300;
    for (size_t i = 1; i + 3 < fit.size(); i += 3) {
        const BezierSegment s{fit[i], fit[i + 1], fit[i + 2], fit[i + 3]};
        for (int k = 0; k <= 200; ++k) {
            const RefPoint p = reference(s, k / 200.0);
            best = std::min(best, std::hypot(p.v - v, p.h - h));
        }
    }
    return best;
}

TEST(CurveFitting, FreehandStrokeStaysWithinTheTolerance) {
    const std::vector<FixedPoint> stroke = freehandStroke(2000);
    for (double tolerance : {0.5, 2.0}) {
        SCOPED_TRACE(tolerance);
        ShapeOwner src(makeShape({{stroke}}));
        ShapeOwner out(newEmptyShape());
        ASSERT_EQ(fitCurveToPoints(src.s, out.s, F(tolerance)), noErr);
        ASSERT_EQ(shapeContourCount(out.s), 1);
        const std::vector<FixedPoint> fit = contourPointList(out.s, 0);
        ASSERT_EQ(fit.size() % 3, 0u);
        EXPECT_LT(fit.size(), stroke.size() / 4);  // far fewer points than the stroke
        double worst = 0;
        for (FixedPoint p : stroke) worst = std::max(worst, distanceToFit(fit, D(p.v), D(p.h)));
        // The handles' smoothing and the 16.16 rounding may move the curve by a hair.
        EXPECT_LE(worst, tolerance + 0.02);
        // An open stroke's outer controls sit on its end anchors.
        EXPECT_EQ(fit.front(), fit[1]);
        EXPECT_EQ(fit.back(), fit[fit.size() - 2]);
    }
}

TEST(CurveFitting, ShortListsAndTwoPointRanges) {
    ShapeOwner closed3(makeShape({{{P(0, 0), P(0, 10), P(0, 0)}}}));
    ShapeOwner out(newEmptyShape());
    ASSERT_EQ(fitCurveToPoints(closed3.s, out.s, F(1)), noErr);
    EXPECT_EQ(shapeContourCount(out.s), 0);  // a closed contour of three points is dropped
    ShapeOwner open3(makeShape({{{P(0, 0), P(0, 10), P(5, 20)}}}));
    ASSERT_EQ(fitCurveToPoints(open3.s, out.s, F(1)), noErr);
    EXPECT_EQ(shapeContourCount(out.s), 1);

    const FitPoint two[2] = {{0, 0}, {30, 0}};
    FitPointList list;
    std::vector<double> u(2);
    ASSERT_EQ(fitSegmentRange(u, two, &list, 0, 1, {0, 1}, {0, -1}, 1), 0);
    ASSERT_EQ(list.points.size(), 5u);
    EXPECT_DOUBLE_EQ(list.points[2].y, 10);  // a third of the way, along the tangent
    EXPECT_DOUBLE_EQ(list.points[3].y, -10);
    FitPointList flat;
    ASSERT_EQ(fitSegmentRange(u, two, &flat, 0, 1, {0, 0}, {0, 0}, 1), 0);
    EXPECT_DOUBLE_EQ(flat.points[2].x, 0);
    EXPECT_DOUBLE_EQ(flat.points[3].x, 30);
}

TEST(CurveFitting, StraightRunsKeepTheirControlsOnTheChord) {
    std::vector<FitPoint> line;
    for (int i = 0; i <= 50; ++i) line.push_back({i * 2.0, i * 1.0});
    FitPointList list;
    ASSERT_EQ(fitContour(line.data(), &list, 51, 1.0, 0), 0);
    for (const FitPoint& p : list.points) EXPECT_NEAR(p.y, p.x / 2, 1e-9);
    const double chord = std::hypot(100.0, 50.0);
    EXPECT_LE(std::hypot(list.points[2].x - list.points[1].x, list.points[2].y - list.points[1].y), chord + 1e-9);
}

TEST(CurveFitting, CornersAtLongEdgesUnlessCollinear) {
    const FitPoint zig[5] = {{0, 0}, {5, 0}, {10, 5}, {15, 5}, {20, 10}};
    std::vector<int16_t> corners;
    ASSERT_EQ(findCorners(5, &corners, 1.0, zig), 0);
    EXPECT_EQ(corners, (std::vector<int16_t>{1, 2, 3}));
    const FitPoint straight[4] = {{0, 0}, {5, 0}, {10, 0}, {15, 0}};
    ASSERT_EQ(findCorners(4, &corners, 1.0, straight), 0);
    EXPECT_TRUE(corners.empty());
}

TEST(CurveFitting, HandleSmoothing) {
    // A vertex with a tiny handle and one whose handles are 170 degrees apart.
    const double a = 170.0 * M_PI / 180;
    std::vector<FixedPoint> p = {P(0, 0),     P(0, 0),     P(0, 10),
                                 P(0, 20),    P(0, 40),    P(0, 40.001),
                                 P(10 * std::sin(a), 60 + 10 * std::cos(a)), P(0, 60), P(0, 70),
                                 P(0, 90),    P(0, 100),   P(0, 100)};
    p[3] = P(0, 30);
    ShapeOwner s(makeShape({{p, kContourBezier}}));
    smoothFittedHandles(s.s);
    const std::vector<FixedPoint> q = contourPointList(s.s, 0);
    EXPECT_EQ(q[5], q[4]);  // under 160 units: onto the anchor
    // Now exactly opposite, each keeping its length.
    EXPECT_NEAR(D(q[6].v) + D(q[8].v) - 2 * D(q[7].v), 0, 1e-4);
    EXPECT_NEAR(D(q[6].h) + D(q[8].h) - 2 * D(q[7].h), 0, 1e-4);
}

}  // namespace
