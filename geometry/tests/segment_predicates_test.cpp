/*
 * Checks geometry helpers on 16.16 fixed-point coordinates against hand-worked answers and, for
 * one group of crossings, against a reference worked out in doubles. P(v, h) builds a point with
 * the vertical coordinate first and v growing downward; F makes a Fixed from a number and D turns
 * one back, so a tolerance such as 2.0 / 65536 counts units in the last place. The tests share no
 * state, and several walk a table of cases. The format level handed to the intersection test
 * matters for nearly parallel segments, where levels 7 and 8 answer differently.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "geometry/format_rules.h"
#include "geometry/segment_predicates.h"
#include "geometry/tests/geometry_test_support.h"
#include "geometry/tests/shape_test_support.h"

namespace {

TEST(SegmentPredicates, SegmentIntersection) {
    // The answer is 0 for no contact, 1 for a crossing written to the output and 2 for a collinear
    // overlap; at counts only beside a want of 1. A zero-length segment answers 0 even where, as
    // here, its point lies on the other segment.
    struct Case { FixedPoint p1, p2, p3, p4; int16_t want; FixedPoint at; const char* why; };
    const Case cases[] = {
        {P(0, 0), P(2, 2), P(2, 2), P(4, 0), 1, P(2, 2), "shared end point (T = D)"},
        {P(0, 0), P(4, 4), P(0, 4), P(4, 0), 1, P(2, 2), "an X of two diagonals"},
        {P(0, 0), P(0, 10), P(-5, 3), P(5, 3), 1, P(0, 3), "horizontal and vertical shortcut"},
        {P(-5, 3), P(5, 3), P(0, 0), P(0, 10), 1, P(0, 3), "vertical and horizontal shortcut"},
        {P(0, 0), P(0, 4), P(0, 2), P(0, 6), 2, {}, "overlapping collinear horizontals"},
        {P(0, 0), P(0, 4), P(1, 0), P(1, 4), 0, {}, "parallel horizontals 1.0 apart"},
        {P(0, 0), P(3, 3), P(0, 4), P(1, 3), 0, {}, "would cross beyond the second's end"},
        {P(0, 0), P(4, 4), P(10, 10), P(11, 9), 0, {}, "bounding boxes apart"},
        {P(1, 1), P(1, 1), P(0, 0), P(2, 2), 0, {}, "a zero-length segment"},
        {P(0, 0), P(1, 3), P(0, 0), P(3, 1), 1, P(0, 0), "shared start point (T = 0)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        for (int16_t level : {int16_t{7}, kExactFormatLevel}) {
            // No expected point has these raw coordinates, so an answer of 1 that leaves the
            // output unwritten fails the comparison below.
            FixedPoint out{12345, 12345};
            EXPECT_EQ(segmentIntersection(level, c.p1, c.p2, c.p3, c.p4, &out), c.want);
            if (c.want == 1) {
                EXPECT_EQ(out, c.at);
            }
        }
    }
}

TEST(SegmentPredicates, CrossingAgainstDoubleReference) {
    struct Case { FixedPoint p1, p2, p3, p4; };
    const Case cases[] = {
        {P(0.3, 0.1), P(97.7, 250.2), P(120.5, 3.25), P(-4, 199)},
        {P(-300, -200), P(400, 500.5), P(250, -250), P(-100, 300)},
        {P(1e-3, 0), P(2e-3, 1), P(0, 0.5), P(1, 0.5)},
    };
    for (const Case& c : cases) {
        double t;
        const RefPoint want = lineCrossing(c.p1, c.p2, c.p3, c.p4, &t);
        // The reference has to cross strictly between the end points, or the row would no longer
        // test an ordinary crossing.
        ASSERT_GT(t, 0);
        ASSERT_LT(t, 1);
        FixedPoint out;
        ASSERT_EQ(segmentIntersection(kExactFormatLevel, c.p1, c.p2, c.p3, c.p4, &out), 1);
        EXPECT_NEAR(D(out.v), want.v, 2.0 / 65536);
        EXPECT_NEAR(D(out.h), want.h, 2.0 / 65536);
    }
}

TEST(SegmentPredicates, NearParallelCrossingDependsOnTheLevel) {
    // A crossing at about 0.1 degree: from above the first segment's line to below it.
    const FixedPoint p1 = P(0, 0), p2 = P(0, 100), p3 = P(-0.05, 0), p4 = P(0.1246, 100);
    FixedPoint out;
    // The second segment falls by 0.1746 over a width of 100 and meets the first at h = 100 * 0.05
    // / 0.1746, about 28.6. Level 8 skips that quotient and answers h = 50, the middle of the
    // shared range 0 to 100, so the two levels lie more than 21 apart here.
    ASSERT_EQ(segmentIntersection(8, p1, p2, p3, p4, &out), 1);
    EXPECT_EQ(out, P(0, 50)) << "treated as parallel: the centre of the overlap box";
    ASSERT_EQ(segmentIntersection(7, p1, p2, p3, p4, &out), 1);
    EXPECT_NEAR(D(out.h), 100.0 * -p3.v / (p4.v - p3.v), 1.0 / 65536) << "level 7 computes the crossing";
    EXPECT_EQ(out.v, 0);
    // Nearly parallel and within 16 units of the line: collinear contact.
    EXPECT_EQ(segmentIntersection(8, p1, p2, {-8, 0}, {F(0.1), F(100)}, &out), 2);
}

TEST(SegmentPredicates, SlopeTurnsAndOrder) {
    // From (0, 0) to (2, 1) dv is 2 and dh is 1, which gives 0.5. With dv = 0 there is no
    // quotient: the sign of dh picks one of the two extreme values, and a point gives 0.
    struct SlopeCase { FixedPoint p, q; Fixed want; const char* why; };
    const SlopeCase slopes[] = {
        {P(0, 0), P(0, 5), kFixedMax, "horizontal, rightward"},
        {P(0, 0), P(0, -5), static_cast<Fixed>(0x80000001), "horizontal, leftward"},
        {P(1, 1), P(1, 1), 0, "a point"},
        {P(0, 0), P(2, 1), F(0.5), "dh / dv"},
    };
    for (const SlopeCase& c : slopes) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(segmentSlope(c.p, c.q), c.want);
    }
    // Right then down is a clockwise turn on the page (v grows downward).
    EXPECT_TRUE(turnsClockwise(P(1, 0), P(0, 0), P(0, 1)));
    // Read as a path, these points go up to the origin and then right, a clockwise turn; swapping
    // the two ends, as in the next check, reverses it.
    EXPECT_FALSE(turnsCounterclockwise(P(1, 0), P(0, 0), P(0, 1)));
    EXPECT_TRUE(turnsCounterclockwise(P(0, 1), P(0, 0), P(1, 0)));
    EXPECT_FALSE(turnsClockwise(P(2, 2), P(0, 0), P(1, 1))) << "collinear";

    const FixedPoint o = P(0, 0), right = P(0, 1), down = P(1, 0), left = P(0, -1), up = P(-1, 0);
    // The result is 1 when a, b, c follow one another clockwise and -1 when they run the other
    // way. The exact and approximate versions part only on three identical directions, 1 against
    // 0.
    struct OrderCase { FixedPoint a, b, c; int16_t exact, approx; const char* why; };
    const OrderCase orders[] = {
        {right, down, left, 1, 1, "right, down, left"},
        {right, left, down, -1, -1, "right, left, down"},
        {right, right, right, 1, 0, "three identical directions"},
        {right, up, left, -1, -1, "right, up, left"},
        {right, o, left, 0, 0, "a zero vector"},
    };
    for (const OrderCase& c : orders) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(cyclicOrder(o, c.a, c.b, c.c), c.exact);
        EXPECT_EQ(cyclicOrderApprox(o, c.a, c.b, c.c), c.approx);
    }
}

TEST(SegmentPredicates, VectorSine) {
    EXPECT_EQ(vectorSine(P(0, 1), P(1, 0)), F(1)) << "from right to down";
    EXPECT_EQ(vectorSine(P(1, 0), P(0, 1)), F(-1));
    EXPECT_EQ(vectorSine(P(2, 3), P(4, 6)), 0) << "parallel";
    Fixed l3 = F(3), l4 = F(4);
    EXPECT_EQ(vectorSine(P(0, 3), P(4, 0), &l3, &l4), F(1));
    // The cross product is 300 * 300 = 90000 and the lengths multiply to about 127279, so the sine
    // is about 0.7071.
    Fixed a = F(300), b = F(300 * std::sqrt(2.0));
    EXPECT_NEAR(D(vectorSine(P(0, 300), P(300, 300), &a, &b)), std::sqrt(0.5), 1e-4)
        << "lengths above 128.0 take the two-step quotient";
    // The true sine is 0.7071, but without given lengths the result matches a length of 1.5 for
    // (1, 1), hence 1 / 1.5.
    EXPECT_NEAR(D(vectorSine(P(0, 1), P(1, 1))), 1 / 1.5, 1e-4) << "approximate lengths";
}

TEST(SegmentPredicates, SignedArea) {
    // Clockwise on the page: positive; the same contour reversed: negative.
    std::vector<FixedPoint> square = rectPolygon(0, 0, 2, 3);
    ShapeOwner cw(makeShape({{square}}));
    // Multiplying two 16.16 numbers leaves 32 fraction bits, so an area of 2 * 3 = 6 reads as 6 <<
    // 32.
    EXPECT_EQ(shapeSignedArea(cw.s), int64_t{6} << 32);
    std::vector<FixedPoint> reversed(square.rbegin(), square.rend());
    ShapeOwner both(makeShape({{square}, {reversed}}));
    EXPECT_EQ(shapeSignedArea(both.s), 0);
    ShapeOwner curve(makeShape({{asTriples(square), kContourBezier}}));
    EXPECT_EQ(shapeSignedArea(curve.s), int64_t{6} << 32) << "control points count as plain points";
    EXPECT_EQ(shapeSignedArea(nullptr), 0);
}

TEST(SegmentPredicates, OutcodesRectanglesAverages) {
    const FixedRect r{F(0), F(0), F(10), F(10)};
    // The code adds 1 for left, 2 for right, 4 for above and 8 for below, so beyond the top left
    // corner is 4 + 1 = 5. Points on the border count as inside.
    struct Case { Fixed v, h; int16_t want; };
    const Case cases[] = {
        {F(5), F(5), 0}, {F(0), F(10), 0}, {F(5), F(-1), 1}, {F(5), F(11), 2},
        {F(-1), F(5), 4}, {F(11), F(5), 8}, {F(-1), F(-1), 5}, {F(11), F(11), 10},
    };
    for (const Case& c : cases) EXPECT_EQ(pointOutcode(r, c.v, c.h), c.want) << D(c.v) << ", " << D(c.h);

    // Each side may differ by up to 16 raw units in either direction; 17 is already too many.
    EXPECT_TRUE(rectsNearlyEqual(r, FixedRect{16, -16, F(10) + 16, F(10)}));
    EXPECT_FALSE(rectsNearlyEqual(r, FixedRect{0, 0, F(10), F(10) + 17}));

    struct AvgCase { int64_t a, b, want; };
    // Averages round towards minus infinity: -1 and 0 give -1, and 1 and 2 give 1. The pairs of
    // extremes need care because their plain sum does not fit in 64 bits.
    const AvgCase averages[] = {{-3, -1, -2}, {1, 2, 1}, {-1, 0, -1}, {INT64_MAX, INT64_MAX, INT64_MAX},
                                {INT64_MIN, INT64_MIN, INT64_MIN}, {INT64_MAX, INT64_MIN, -1}};
    for (const AvgCase& c : averages) {
        int64_t out;
        wideAverage(c.a, c.b, &out);
        EXPECT_EQ(out, c.want) << c.a << " " << c.b;
    }
}

}  // namespace
