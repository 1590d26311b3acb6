/*
 * Checks plane geometry on 16.16 points in (v, h) order: distances, normals, turns, clipping and
 * crossings. The tables hold results worked out by hand, and each row carries a text that names it
 * when a check fails; general line crossings are compared with a double-precision reference
 * instead. Clipping is tried at explicit format levels and through the call that takes its level
 * from the current document. The last test joins the two by setting a document's level and
 * expecting the result of the explicit call.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "geometry/format_rules.h"
#include "geometry/planar_measures.h"
#include "geometry/tests/geometry_test_support.h"
#include "geometry/tests/scoped_geometry_facts.h"

namespace {

TEST(PlanarMeasures, ApproximateDistance) {
    // The true distance is 5. With 0 as the last argument the estimate is 5.5, which fits the
    // larger side plus half the smaller, 4 + 1.5; with 1 it comes closer, to 4.92.
    EXPECT_EQ(approximateDistance(0, 0, F(3), F(4), 0), F(5.5));
    EXPECT_NEAR(D(approximateDistance(0, 0, F(3), F(4), 1)), 4.92, 0.001);
    EXPECT_EQ(approximateDistance(F(-3), F(4), 0, 0, 0), F(5.5)) << "order and sign do not matter";
}

TEST(PlanarMeasures, NormalsAndOffsets) {
    struct Case { FixedPoint a, b, want; const char* why; };
    // The normal is (dh, -dv) divided by the length, which points to the right of travel: for (3,
    // 4) that is (4, -3) / 5 = (0.8, -0.6). A segment of no length has no direction and gets the
    // fixed answer (0, 1).
    const Case cases[] = {
        {P(0, 0), P(2, 0), P(0, -1), "down the page"},
        {P(2, 0), P(0, 0), P(0, 1), "up the page"},
        {P(0, 0), P(0, 2), P(1, 0), "to the right"},
        {P(0, 2), P(0, 0), P(-1, 0), "to the left"},
        {P(1, 1), P(1, 1), P(0, 1), "zero length"},
        {P(0, 0), P(3, 4), P(0.8, -0.6), "3-4-5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        FixedPoint n = segmentUnitNormal(c.a.v, c.a.h, c.b.v, c.b.h);
        EXPECT_NEAR(D(n.v), D(c.want.v), 1.0 / 65536);
        EXPECT_NEAR(D(n.h), D(c.want.h), 1.0 / 65536);
    }
    FixedPoint s, e, n;
    // A positive distance moves a rightward segment down the page here, to the right of travel.
    // The offsetSegment that takes a Bezier segment moves to the left, so the sign cannot be
    // carried from one to the other.
    Fixed a = offsetSegment(0, 0, 0, F(10), F(2), &s, &e, &n);
    EXPECT_EQ(n, P(1, 0));
    EXPECT_EQ(a, F(2));
    EXPECT_EQ(s, P(2, 0));
    EXPECT_EQ(e, P(2, 10));
    EXPECT_EQ(offsetSegment(0, 0, 0, F(10), F(2), nullptr, nullptr, nullptr), F(2)) << "outputs are optional";
}

TEST(PlanarMeasures, TurnsAndLineDistance) {
    // Right then down, (0,0) -> (0,1) -> (1,1) in (v, h), turns clockwise on the page: the
    // turn's sign is negative.
    EXPECT_TRUE(turnsNegative(0, 0, 0, F(1), F(1), F(1)));
    EXPECT_FALSE(turnsPositive(0, 0, 0, F(1), F(1), F(1)));
    EXPECT_TRUE(turnsPositive(0, 0, 0, F(1), F(-1), F(1)));
    // Collinear points turn neither way, so both tests are false and one is not simply the
    // negation of the other.
    EXPECT_FALSE(turnsPositive(0, 0, F(1), F(1), F(2), F(2)));
    EXPECT_FALSE(turnsNegative(0, 0, F(1), F(1), F(2), F(2))) << "collinear";
    // The legs are 60000 points, about 3.9e9 units, which no longer fits in 32 bits; their
    // product, about 1.5e19, is beyond a signed 64-bit integer as well.
    const Fixed big = F(30000);
    EXPECT_TRUE(turnsNegative(-big, -big, -big, big, big, big)) << "exact at the limits";
    EXPECT_FALSE(turnsNegative(-big, -big, 0, 0, big, big));

    // The foot of the perpendicular is at h = 50, far past the end at 10, yet the distance is
    // still 3.
    EXPECT_EQ(pointLineDistance(0, 0, 0, F(10), F(3), F(50)), F(3)) << "to the infinite line";
    EXPECT_EQ(pointLineDistance(0, 0, 0, F(10), F(-3), F(5)), F(3)) << "never negative";
    EXPECT_EQ(pointLineDistance(F(1), F(1), F(1), F(1), F(4), F(5)), F(5)) << "a point: distance to it";
    EXPECT_NEAR(D(pointLineDistance(0, 0, F(10), F(10), 0, F(2))), std::sqrt(2.0), 1e-4);
}

TEST(PlanarMeasures, ClipSegmentToRect) {
    const FixedRect r{F(0), F(0), F(10), F(10)};
    struct Case { FixedPoint a, b; bool want; FixedPoint wantA, wantB; const char* why; };
    // On the corner-cutting row v + h stays 2, so the segment enters at (0, 2) and leaves at (2,
    // 0). On the last row v + h is 21 while the corner (10, 10) has 20: each end is outside a
    // different edge, so neither edge alone rules the segment out.
    const Case cases[] = {
        {P(2, -5), P(8, -1), false, {}, {}, "left of the rectangle"},
        {P(2, 3), P(8, 7), true, P(2, 3), P(8, 7), "inside"},
        {P(5, -5), P(5, 15), true, P(5, 0), P(5, 10), "straight across"},
        {P(-5, -5), P(15, 15), true, P(0, 0), P(10, 10), "corner to corner"},
        {P(-2, 4), P(4, -2), true, P(0, 2), P(2, 0), "cutting a corner"},
        {P(-3, 2), P(2, -3), false, {}, {}, "passing the corner outside"},
        {P(12, 9), P(9, 12), false, {}, {}, "below and right"},
    };
    for (const Case& c : cases) {
        // Both rules must agree on these rows to within 2 units. When nothing is left inside, the
        // end points are not checked.
        for (int16_t level : {int16_t{6}, kExactFormatLevel}) {
            SCOPED_TRACE(testing::Message() << c.why << ", level " << level);
            FixedPoint a = c.a, b = c.b;
            ASSERT_EQ(clipSegmentToRectAtLevel(&a, &b, r, level), c.want);
            if (!c.want) continue;
            EXPECT_NEAR(D(a.v), D(c.wantA.v), 2.0 / 65536);
            EXPECT_NEAR(D(a.h), D(c.wantA.h), 2.0 / 65536);
            EXPECT_NEAR(D(b.v), D(c.wantB.v), 2.0 / 65536);
            EXPECT_NEAR(D(b.h), D(c.wantB.h), 2.0 / 65536);
        }
    }
    // A slope that the older rule rounds: 1/3 through FixedDivide loses the last digits.
    FixedPoint a = P(-3000, 1), b = P(3000, 2);
    // The line gains 1 in h over 6000 in v, so it meets the left edge 1.5 at v = 0. An error of
    // one unit in h would move the crossing by 6000 units in v, far outside the tolerance.
    FixedRect tall{F(-1000), F(1.5), F(1000), F(1000)};
    ASSERT_TRUE(clipSegmentToRect(&a, &b, tall));
    EXPECT_EQ(a.h, F(1.5));
    EXPECT_NEAR(D(a.v), 0, 1.0 / 65536) << "no current document: the exact rule";
}

TEST(PlanarMeasures, LineIntersection) {
    struct Case { FixedPoint p1, p2, p3, p4; bool found; FixedPoint want; const char* why; };
    // The lines are infinite: (4, 4) lies outside the short segment from (4, 0) to (4, 1).
    // Coincident lines have no single crossing and give the average of the four points, such as (0
    // + 10 + 2 + 7) / 4 = 4.75. On the last row the lines meet at v = 501, h = 50100, which a
    // Fixed cannot hold.
    const Case cases[] = {
        {P(-1, -1), P(1, 1), P(1, -1), P(-1, 1), true, P(0, 0), "v = h and v = -h"},
        {P(0, 0), P(0, 10), P(0, 2), P(0, 7), true, P(0, 4.75), "coincident horizontals: the average"},
        {P(0, 0), P(0, 10), P(8.0 / 65536, 0), P(8.0 / 65536, 10), false, {}, "parallel, 8 units apart"},
        {P(0, 0), P(5, 10), P(2, 4), P(4, 8), true, P(11.0 / 4, 5.5), "coincident slanted lines"},
        {P(0, 0), P(5, 10), P(0, 1), P(5, 11), false, {}, "parallel slanted lines"},
        {P(0, 3), P(10, 3), P(2, 0), P(2, 10), true, P(2, 3), "vertical meets horizontal"},
        {P(0, 0), P(10, 10), P(4, 0), P(4, 1), true, P(4, 4), "second horizontal"},
        {P(1, 0), P(1, 10), P(0, 0), P(10, 10), true, P(1, 1), "first horizontal"},
        {P(0, 0), P(1, 100), P(1, 0), P(2, 100.2), false, {}, "crossing beyond 32,768 points"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        FixedPoint got = lineIntersection(c.p1.v, c.p1.h, c.p2.v, c.p2.h, c.p3.v, c.p3.h, c.p4.v, c.p4.h);
        if (!c.found) {
            EXPECT_EQ(got, kNoPoint);
            continue;
        }
        EXPECT_NEAR(D(got.v), D(c.want.v), 1.0 / 65536);
        EXPECT_NEAR(D(got.h), D(c.want.h), 1.0 / 65536);
    }
    // General lines against a double reference, also near-vertical ones.
    struct General { FixedPoint p1, p2, p3, p4; };
    const General generals[] = {
        {P(0.5, 0.25), P(100.75, 300.5), P(250, 10), P(-40, 200)},
        {P(0, 0), P(1000, 3), P(0, 10), P(1000, 2)},
        {P(-612, 100), P(700, 90), P(-500, -30), P(400, 800)},
    };
    for (const General& g : generals) {
        double t;
        const RefPoint want = lineCrossing(g.p1, g.p2, g.p3, g.p4, &t);
        FixedPoint got = lineIntersection(g.p1.v, g.p1.h, g.p2.v, g.p2.h, g.p3.v, g.p3.h, g.p4.v, g.p4.h);
        EXPECT_NEAR(D(got.h), want.h, 1.0 / 65536);
        EXPECT_NEAR(D(got.v), want.v, 4.0 / 65536);
    }
}

TEST(PlanarMeasures, CrossingAndAlignment) {
    struct Case { FixedPoint p1, p2, p3, p4; bool want; const char* why; };
    // Only a true crossing counts: touching, ending on the other segment and overlapping are all
    // false. In the last row the sides of 400 and 500 points multiply to about 8.6e14 in 16.16
    // units, which needs 64 bits.
    const Case cases[] = {
        {P(0, 0), P(4, 4), P(0, 4), P(4, 0), true, "an X of diagonals"},
        {P(0, 0), P(2, 2), P(2, 2), P(4, 0), false, "touching at an end point"},
        {P(0, 0), P(4, 4), P(2, 2), P(4, 0), false, "an end on the other segment"},
        {P(0, 0), P(0, 4), P(0, 1), P(0, 3), false, "collinear overlap"},
        {P(0, 0), P(4, 4), P(5, 0), P(9, -4), false, "apart"},
        {P(100, 100), P(600, 500), P(100, 500), P(600, 100), true, "page-sized coordinates"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(segmentsCross(c.p1.v, c.p1.h, c.p2.v, c.p2.h, c.p3.v, c.p3.h, c.p4.v, c.p4.h), c.want);
    }
    // Only the direction matters, not position, length or sense. The mirror runs (1, -1) against
    // (1, 1), equal in size on each axis, while (2, 1) has a different slope.
    const FixedPoint a[2] = {P(0, 0), P(1, 1)}, reversed[2] = {P(1, 1), P(0, 0)};
    const FixedPoint mirror[2] = {P(5, 5), P(6, 4)}, parallel[2] = {P(3, 0), P(5, 2)}, other[2] = {P(0, 0), P(2, 1)};
    EXPECT_TRUE(segmentsAligned(a, a));
    EXPECT_TRUE(segmentsAligned(a, reversed));
    EXPECT_TRUE(segmentsAligned(a, mirror)) << "mirror directions count as aligned";
    EXPECT_TRUE(segmentsAligned(a, parallel));
    EXPECT_FALSE(segmentsAligned(a, other));
}

TEST(PlanarMeasures, ExtendedPointDistance) {
    // Coordinates have 48 fraction bits here, so these are 3 and 4 points and the distance is 5.
    ExtendedPoint p{0, 0}, q{int64_t{3} << 48, int64_t{4} << 48};
    EXPECT_EQ(extendedPointDistance(p, q), int64_t{5} << 48);
    // One unit of 16.16 is 1 << 32 in this form, so narrowing this distance first would turn it
    // into zero.
    ExtendedPoint r{int64_t{1} << 20, 0};
    EXPECT_EQ(extendedPointDistance(r, p), int64_t{1} << 20) << "below one unit of 16.16";
    // The differences need more than 64 signed bits, so only the sign of the result is checked.
    ExtendedPoint far1{INT64_MIN, INT64_MIN}, far2{INT64_MAX, INT64_MAX};
    EXPECT_GT(extendedPointDistance(far1, far2), 0) << "no overflow into a negative length";
}

}  // namespace

namespace {

TEST(PlanarMeasures, ClippingFollowsTheCurrentDocument) {
    // A slope of 1/3: the older rule multiplies by the rounded quotient.
    const FixedRect r{F(-1000), F(1500), F(2000), F(5000)};
    // Gives the clipped first point at a stated level. The edge h = 1500 is met at v = 500
    // exactly, while a quotient rounded to 21845/65536 gives about 499.992.
    auto clipped = [&](int16_t level) {
        FixedPoint a = P(0, 0), b = P(1000, 3000);
        clipSegmentToRectAtLevel(&a, &b, r, level);
        return a;
    };
    // The two levels must differ on this input; otherwise the loop below could pass without
    // showing which rule was used.
    ASSERT_NE(clipped(6), clipped(7));
    ScopedGeometryFacts document;
    for (int16_t level : {int16_t{6}, int16_t{7}, kTodaysFormatLevel}) {
        SCOPED_TRACE(level);
        // clipSegmentToRect takes no level, so the document is the only way this one can reach it.
        document.level = level;
        FixedPoint a = P(0, 0), b = P(1000, 3000);
        ASSERT_TRUE(clipSegmentToRect(&a, &b, r));
        EXPECT_EQ(a, clipped(level));
    }
}

}  // namespace
