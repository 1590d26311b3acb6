// Simplification of traced polygons: points go only on the inner side, within the tolerance.
#include <gtest/gtest.h>

#include <algorithm>

#include "geometry/point_in_shape.h"
#include "geometry/polygon_simplify.h"
#include "geometry/tests/geometry_test_support.h"
#include "geometry/tests/shape_test_support.h"

namespace {

// A 100 by 60 outline, clockwise on the page, whose top edge carries a bump of 0.5 points
// at h 25: outward (up) or inward.
std::vector<FixedPoint> bumpyOutline(double bump) {
    // The last point repeats the first to close the contour. v grows down the page and the top
    // edge lies at v 0, so a bump of -0.5 lifts the point at h 25 out of the outline and 0.5 dents
    // it.
    return {P(60, 0), P(0, 0), P(0, 20), P(bump, 25), P(0, 30), P(0, 100), P(60, 100), P(60, 0)};
}

// Compares exactly, so a vertex is found only if simplification left it where it was.
bool has(const std::vector<FixedPoint>& pts, FixedPoint p) { return std::find(pts.begin(), pts.end(), p) != pts.end(); }

std::vector<FixedPoint> allPoints(ShapeHandle s) {
    std::vector<FixedPoint> out;
    for (int c = 0; c < shapeContourCount(s); ++c) {
        std::vector<FixedPoint> p = contourPointList(s, c);
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

TEST(PolygonSimplify, RecursiveRemovesOnlyInnerPoints) {
    struct Case { double bump; Fixed tolerance; bool kept; const char* why; };
    const Case cases[] = {
        {-0.5, F(1), true, "a bump outward stays"},
        {0.5, F(1), false, "a bump inward within the tolerance goes"},
        {0.5, F(0.25), true, "a bump inward beyond the tolerance stays"},
        {0.5, F(-1), true, "a negative tolerance removes nothing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        ShapeOwner s(makeShape({{bumpyOutline(c.bump)}}));
        simplifyPolygonShape(s.s, c.tolerance);
        const std::vector<FixedPoint> pts = allPoints(s.s);
        EXPECT_EQ(has(pts, P(c.bump, 25)), c.kept);
        EXPECT_TRUE(has(pts, P(0, 0)) && has(pts, P(0, 100)));
    }
}

TEST(PolygonSimplify, ThinContoursDisappear) {
    for (auto simplify : {simplifyPolygonShape, simplifyPolygonShapeBanded}) {
        // The first contour is 0.5 points high, under the tolerance of 1; the second is 60 high.
        ShapeOwner s(makeShape({{rectPolygon(0, 0, 0.5, 40)}, {bumpyOutline(0.5)}}));
        simplify(s.s, F(1));
        for (int c = 0; c < shapeContourCount(s.s); ++c) {
            FixedRect r{kFixedMax, kFixedMax, kFixedMin, kFixedMin};
            for (FixedPoint p : contourPointList(s.s, c)) r = {std::min(r.top, p.v), std::min(r.left, p.h),
                                                               std::max(r.bottom, p.v), std::max(r.right, p.h)};
            EXPECT_GE(D(r.bottom - r.top), 1.0);
        }
    }
}

TEST(PolygonSimplify, BandFittingContainsTheInput) {
    // A wobbly traced circle of one point per pixel edge.
    std::vector<FixedPoint> ring;
    // The circle is about 251 points round, so 400 samples rounded to whole coordinates repeat
    // some points: i = 1 and i = 2 both land on (51, 90).
    for (int i = 0; i < 400; ++i) {
        const double a = 2 * M_PI * i / 400;  // clockwise on the page
        const double r = 40 + 0.4 * std::sin(i * 1.7);
        ring.push_back(P(std::round(50 + r * std::sin(a)), std::round(50 + r * std::cos(a))));
    }
    ring.push_back(ring.front());
    ShapeOwner original(makeShape({{ring}}));
    ShapeOwner s(makeShape({{ring}}));
    simplifyPolygonShapeBanded(s.s, F(1.5));
    // The ring has 401 points with its closing one, so fewer than 200 may remain.
    EXPECT_LT(allPoints(s.s).size(), ring.size() / 2);
    for (double v = 5; v < 95; v += 0.9) {
        for (double h = 5; h < 95; h += 0.9) {
            // The check runs one way: the simplified outline may grow outward past the original
            // but may not lose a point of it.
            if (pointInShape(F(v), F(h), original.s, nullptr, nullptr, false)) {
                ASSERT_TRUE(pointInShape(F(v), F(h), s.s, nullptr, nullptr, false)) << v << ", " << h;
            }
        }
    }
}

TEST(PolygonSimplify, StaircaseLosesACornerPerStep) {
    // One-unit steps rising to the right (up the page), closed under the stairs.
    std::vector<FixedPoint> stairs{P(10, 0)};
    // Step i adds the tread from h = i to i + 1 at v = 10 - i, so (10, 0), (10, 1), (9, 1), (9, 2)
    // and on to (6, 5). The first of these repeats the starting point.
    for (int i = 0; i < 5; ++i) stairs.insert(stairs.end(), {P(10 - i, i), P(10 - i, i + 1)});
    stairs.insert(stairs.end(), {P(5, 5), P(10, 5), P(10, 0)});
    ShapeOwner s(makeShape({{stairs}}));
    const size_t before = stairs.size();
    removeStairSteps(s.s, F(1));
    // The 14 points listed must come down to 11 or fewer.
    EXPECT_LT(contourPointList(s.s, 0).size(), before - 2);
}

}  // namespace
