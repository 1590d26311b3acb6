#include "geometry/point_in_shape.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "geometry/shape_bounds.h"
#include "geometry/tests/shape_test_support.h"

namespace {

bool inside(ShapeHandle s, FixedPoint p) { return pointInShape(p.v, p.h, s, nullptr, nullptr, false); }

TEST(PointInShape, EdgesAndVerticesOfAPolygonRectangle) {
    ShapeOwner o(makeShape({{rectPolygon(0, 0, 10, 10)}}));
    struct Case { FixedPoint p; bool in; const char* why; };
    const Case cases[] = {
        {pt(5, 5), true, "centre"},
        {pt(5, 0), true, "left edge counts"},
        {pt(5, 10), false, "right edge: both edges count"},
        {pt(0, 5), true, "level with the top: top <= v"},
        {pt(10, 5), false, "level with the bottom"},
        {pt(0, 0), true, "top-left vertex"},
        {pt(10, 10), false, "bottom-right vertex"},
        {pt(5, -1), false, "left of the shape"},
        {pt(5, 11), false, "right of the shape"},
        {FixedPoint{5 << 16, (10 << 16) - 1}, true, "one unit inside the right edge"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(inside(o.s, c.p), c.in);
    }
}

TEST(PointInShape, BezierContoursIncludeTheUpperEnd) {
    // Curve pieces count at their larger-v end, not the smaller, and only when they cross
    // strictly left of the point: the other edges of the rectangle hold its points.
    ShapeOwner o(makeShape({{asTriples(rectPolygon(0, 0, 10, 10)), kContourBezier}}));
    EXPECT_TRUE(inside(o.s, pt(5, 5)));
    EXPECT_FALSE(inside(o.s, pt(5, 0)));
    EXPECT_TRUE(inside(o.s, pt(5, 10)));
    EXPECT_TRUE(inside(o.s, pt(10, 5)));
    EXPECT_FALSE(inside(o.s, pt(0, 5)));
}

TEST(PointInShape, HolesByTheEvenOddRule) {
    ShapeOwner o(makeShape({{rectPolygon(0, 0, 30, 30)}, {rectPolygon(10, 10, 20, 20)}}));
    EXPECT_TRUE(inside(o.s, pt(5, 5)));
    EXPECT_FALSE(inside(o.s, pt(15, 15)));
    int16_t contour = 7;
    uint8_t any = 7;
    EXPECT_TRUE(pointInShape(pt(5, 15).v, pt(5, 15).h, o.s, &contour, &any, false));
    EXPECT_EQ(contour, 0) << "the ring belongs to the outer contour";
    EXPECT_EQ(any, 1);
    // Asked for the contour hit, the answer comes at the first contour (from the last)
    // with the point inside: the hole's own.
    EXPECT_TRUE(pointInShape(pt(15, 15).v, pt(15, 15).h, o.s, &contour, &any, false));
    EXPECT_EQ(contour, 1);
    EXPECT_FALSE(pointInShape(pt(15, 15).v, pt(15, 15).h, o.s, nullptr, &any, false));
    EXPECT_EQ(any, 1) << "inside the inner contour at some step";
    EXPECT_FALSE(pointInShape(pt(40, 40).v, pt(40, 40).h, o.s, &contour, &any, false));
    EXPECT_EQ(any, 0);
}

TEST(PointInShape, MalformedShapesAreAnsweredSafely) {
    ShapeOwner none(makeShape({}));
    ShapeOwner onePoint(makeShape({{{pt(1, 1)}}}));
    ShapeOwner emptyContour(makeShape({{{}}}));
    ShapeOwner oneVertex(makeShape({{asTriples({pt(1, 1)}), kContourBezier}}));
    for (ShapeHandle s : {none.s, onePoint.s, emptyContour.s, oneVertex.s, ShapeHandle{}}) {
        uint8_t any = 7;
        int16_t contour = 7;
        EXPECT_FALSE(pointInShape(pt(1, 1).v, pt(1, 1).h, s, &contour, &any, false));
        EXPECT_EQ(any, 0);
        EXPECT_EQ(contour, -1);
        EXPECT_FALSE(pointInShape(pt(1, 1).v, pt(1, 1).h, s, nullptr, nullptr, true));
    }
    EXPECT_EQ(estimateRegionBytes(none.s), 32);
    EXPECT_EQ(countLineCrossings(onePoint.s, pt(1, 1).v), 0);
}

// A star polygon of n points around (cy, cx), closed, in raw units.
std::vector<FixedPoint> star(int n, double cy, double cx, double r0, double r1, std::mt19937& rng) {
    std::uniform_real_distribution<double> jitter(0.6, 1.0);
    std::vector<FixedPoint> p;
    for (int i = 0; i < n; ++i) {
        double a = 2 * M_PI * i / n;
        double r = (i % 2 ? r0 : r1) * jitter(rng);
        p.push_back(FixedPoint{static_cast<Fixed>(std::lround(cy + r * std::sin(a))),
                               static_cast<Fixed>(std::lround(cx + r * std::cos(a)))});
    }
    p.push_back(p[0]);
    return p;
}

// An independent oracle: even-odd crossings in double precision, with the same half-open
// rule for vertices; `close` is set when a crossing lies within a unit of the point.
bool evenOddOracle(const std::vector<FixedPoint>& p, double v, double h, bool* close) {
    bool odd = false;
    for (size_t i = 0; i + 1 < p.size(); ++i) {
        double v0 = p[i].v, h0 = p[i].h, v1 = p[i + 1].v, h1 = p[i + 1].h;
        if ((v0 <= v) != (v1 <= v)) {
            double hc = h0 + (v - v0) * (h1 - h0) / (v1 - v0);
            if (std::fabs(hc - h) < 1) *close = true;
            if (hc < h) odd = !odd;
        }
    }
    return odd;
}

TEST(PointInShape, AgreesWithAFloatingPointOracle) {
    std::mt19937 rng(7);
    int tested = 0;
    for (int round = 0; round < 20; ++round) {
        std::vector<FixedPoint> p = star(5 + 2 * round, 1e6, -2e6, 3e5, 9e5, rng);
        ShapeOwner o(makeShape({{p}}));
        std::uniform_int_distribution<int> coord(-1000000, 1000000);
        for (int i = 0; i < 200; ++i) {
            Fixed v = 1000000 + coord(rng), h = -2000000 + coord(rng);
            bool close = false;
            bool want = evenOddOracle(p, v, h, &close);
            if (close) continue;
            ++tested;
            ASSERT_EQ(inside(o.s, FixedPoint{v, h}), want) << round << " " << v << " " << h;
        }
    }
    EXPECT_GT(tested, 3900);
}

// The place index must list, in a point's cell, every contour whose box holds the point:
// points on and one unit around every box side, in both modes. The 9 x 9 squares on a
// pitch of 4 points, each one unit short of the next, put their sides where the index's
// 9 x 9 cells meet.
TEST(PointInShape, ContourPlacesAgreeWithTheWholeTest) {
    constexpr Fixed kPitch = 4 << 16;
    std::vector<ContourData> contours;
    for (int r = 0; r < 9; ++r) {
        for (int c = 0; c < 9; ++c) {
            Fixed top = r * kPitch, left = c * kPitch, bottom = top + kPitch - 1, right = left + kPitch - 1;
            contours.push_back({{FixedPoint{bottom, left}, FixedPoint{top, left}, FixedPoint{top, right},
                                 FixedPoint{bottom, right}, FixedPoint{bottom, left}}});
        }
    }
    contours.push_back({rectPolygon(1.5, 1.5, 30.25, 22)});  // over many cells
    contours.push_back({asTriples(rectPolygon(7, 7, 17, 33)), kContourBezier});
    contours.push_back({{pt(2, 2), pt(2, 2)}});  // no area
    ShapeOwner o(makeShape(contours));
    const ContourPlaces places(o.s);
    for (int i = 0; i < shapeContourCount(o.s); ++i) {
        FixedRect box;
        contourBounds(contourAt(*o.s, i), &box);
        for (Fixed v : {box.top, box.bottom, (box.top >> 1) + (box.bottom >> 1)}) {
            for (Fixed h : {box.left, box.right, (box.left >> 1) + (box.right >> 1)}) {
                for (Fixed dv = -1; dv <= 1; ++dv) {
                    for (Fixed dh = -1; dh <= 1; ++dh) {
                        for (bool doubled : {false, true}) {
                            Fixed pv = doubled ? 2 * (v + dv) + 1 : v + dv, ph = doubled ? 2 * (h + dh) - 1 : h + dh;
                            ASSERT_EQ(places.inside(pv, ph, doubled), pointInShape(pv, ph, o.s, nullptr, nullptr, doubled))
                                << i << " " << pv << " " << ph << " " << doubled;
                        }
                    }
                }
            }
        }
    }
}

TEST(PointInShape, DoubledModeTestsHalfUnitPoints) {
    std::mt19937 rng(3);
    std::vector<FixedPoint> p = star(9, 5000, 5000, 2000, 4000, rng);
    std::vector<FixedPoint> twice;
    for (FixedPoint q : p) twice.push_back(FixedPoint{2 * q.v, 2 * q.h});
    ShapeOwner o(makeShape({{p}}));
    ShapeOwner big(makeShape({{twice}}));
    // Edge midpoints and points around them, in half units: the same as the undoubled
    // test on the shape scaled by two.
    for (size_t i = 0; i + 1 < p.size(); ++i) {
        Fixed mv = p[i].v + p[i + 1].v, mh = p[i].h + p[i + 1].h;
        for (int dv = -1; dv <= 1; ++dv) {
            for (int dh = -1; dh <= 1; ++dh) {
                EXPECT_EQ(pointInShape(mv + dv, mh + dh, o.s, nullptr, nullptr, true),
                          pointInShape(mv + dv, mh + dh, big.s, nullptr, nullptr, false));
            }
        }
    }
}

TEST(PointInShape, DoubledModeOnCurves) {
    std::vector<FixedPoint> p = circle(50, 40);
    std::vector<FixedPoint> twice;
    for (FixedPoint q : p) twice.push_back(FixedPoint{2 * q.v, 2 * q.h});
    ShapeOwner o(makeShape({{p, kContourBezier}}));
    ShapeOwner big(makeShape({{twice, kContourBezier}}));
    std::mt19937 rng(5);
    std::uniform_int_distribution<Fixed> coord(2 * pt(5, 5).v, 2 * pt(95, 95).v);
    for (int i = 0; i < 300; ++i) {
        Fixed v = coord(rng), h = coord(rng);
        EXPECT_EQ(pointInShape(v, h, o.s, nullptr, nullptr, true), pointInShape(v, h, big.s, nullptr, nullptr, false));
    }
    // Level with an anchor, on either side of the curve.
    EXPECT_TRUE(pointInShape(2 * pt(50, 11).v, 2 * pt(50, 11).h, o.s, nullptr, nullptr, true));
    EXPECT_FALSE(pointInShape(2 * pt(50, 9).v, 2 * pt(50, 9).h, o.s, nullptr, nullptr, true));
}

TEST(PointInShape, HugeBoundsHalveTheDoubledPointRoundingUp) {
    const Fixed right = 0x50000000;
    ShapeOwner o(makeShape({{{FixedPoint{100, 0}, FixedPoint{0, 0}, FixedPoint{0, right}, FixedPoint{100, right},
                              FixedPoint{100, 0}}}}));
    // Half a unit left of the left edge, rounded up, lands on it: inside.
    EXPECT_TRUE(pointInShape(2 * 50, -1, o.s, nullptr, nullptr, true));
    EXPECT_FALSE(pointInShape(2 * 50, -3, o.s, nullptr, nullptr, true));
}

TEST(PointInShape, CirclesOfCubicArcs) {
    ShapeOwner o(makeShape({{circle(50, 40), kContourBezier}}, kBuildingShapeFlags | kShapeStoredClosed));
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> coord(0, 100);
    for (int i = 0; i < 500; ++i) {
        double v = coord(rng), h = coord(rng);
        double d = std::hypot(v - 50, h - 50);
        if (std::fabs(d - 40) < 0.2) continue;  // the arcs differ from a circle by 0.01
        EXPECT_EQ(inside(o.s, pt(v, h)), d < 40) << v << " " << h;
    }
    // Level with the leftmost and topmost anchors.
    EXPECT_TRUE(inside(o.s, pt(50, 11)));
    EXPECT_TRUE(inside(o.s, pt(11, 50)));
    EXPECT_FALSE(inside(o.s, pt(50, 91)));
}

TEST(PointInShape, RegionEstimates) {
    ShapeOwner rect(makeShape({{rectPolygon(0, 0, 10, 10)}}));
    EXPECT_EQ(estimateRegionBytes(rect.s), 48);
    ShapeOwner bezierRect(makeShape({{asTriples(rectPolygon(0, 0, 10, 10)), kContourBezier}}));
    EXPECT_EQ(estimateRegionBytes(bezierRect.s), 48);
    ShapeOwner diamond(makeShape({{{pt(0, 15), pt(15, 30), pt(30, 15), pt(15, 0), pt(0, 15)}}}));
    EXPECT_EQ(countLineCrossings(diamond.s, pt(15, 0).v), 4) << "both end values count";
    EXPECT_EQ(countLineCrossings(diamond.s, pt(5, 0).v), 2);
    // Height 30 points: three lines of 2 crossings, each worth one span of 30 / 3 rows.
    EXPECT_EQ(estimateRegionBytes(diamond.s), (3 * 10 + 2) * 16);
}

}  // namespace
