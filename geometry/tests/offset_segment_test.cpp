// Parallel curves of single segments, checked against the double-precision curve.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "geometry/offset_segment.h"
#include "geometry/tests/geometry_test_support.h"

namespace {

// The least distance from (v, h) to the segment, by dense sampling, in points.
double distanceToCurve(const BezierSegment& s, double v, double h) {
    // Starts above any distance between 16.16 points, so the first sample replaces it. The result
    // is the nearest of 2001 samples, so it can exceed the true distance slightly but not fall
    // below it.
    double best = 1e300;
    for (int i = 0; i <= 2000; ++i) {
        RefPoint p = reference(s, i / 2000.0);
        best = std::min(best, std::hypot(p.v - v, p.h - h));
    }
    return best;
}

TEST(OffsetSegment, StraightSegmentsMoveAlongTheChordNormal) {
    struct Case { BezierSegment s; Fixed d; FixedPoint shift; const char* why; };
    // A positive distance moves to the left of travel. In the last row, left of westward is down
    // the page, and the distance of -3 turns that into a shift of -3 in v.
    const Case cases[] = {
        {seg(P(10, 0), P(10, 0), P(10, 50), P(10, 50)), F(4), P(-4, 0), "eastward: left is up the page"},
        {seg(P(0, 10), P(0, 10), P(30, 10), P(30, 10)), F(2), P(0, 2), "southward: left is to the east"},
        {seg(P(0, 0), P(0, 0), P(0, -20), P(0, -20)), F(-3), P(-3, 0), "westward, negative distance"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        FixedPoint out[8];
        ASSERT_EQ(offsetSegment(c.s, c.d, out, 5), out + 4);
        // Steps through the four points as an array, which relies on BezierSegment holding them
        // one after another in path order from p0.
        const FixedPoint* in = &c.s.p0;
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(out[i].v, in[i].v + c.shift.v);
            EXPECT_EQ(out[i].h, in[i].h + c.shift.h);
        }
    }
}

TEST(OffsetSegment, CurvesStayAtTheDistance) {
    // Handle length for a quarter circle of radius 50, about 27.6. The centre is (50, 50), so the
    // offsets of 5 and -8 should follow radii of 55 and 42.
    const double k = 0.5522847498 * 50;
    struct Case { BezierSegment s; double d; const char* why; };
    const Case cases[] = {
        {seg(P(0, 50), P(0, 50 + k), P(50 - k, 100), P(50, 100)), 5, "quarter circle, outside"},
        {seg(P(0, 50), P(0, 50 + k), P(50 - k, 100), P(50, 100)), -8, "quarter circle, inside"},
        {seg(P(0, 0), P(-40, 30), P(-40, 70), P(0, 100)), 3, "arch"},
        {seg(P(0, 0), P(0, 30), P(5, 60), P(60, 60)), -6, "uneven bend"},
        {seg(P(0, 0), P(-30, 30), P(30, 70), P(0, 100)), 2, "S-shaped: parallel end tangents"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Each level of halving can double the pieces, and n pieces take 3n + 1 points because
        // neighbours share a joint.
        std::vector<FixedPoint> out(3 * (1 << kMaxOffsetDepth) + 1);
        FixedPoint* end = offsetSegment(c.s, F(c.d), out.data(), 6);
        const int n = static_cast<int>(end - out.data());
        ASSERT_EQ((n - 1) % 3, 0);
        // The offset's ends sit on the normals of the input's ends.
        EXPECT_NEAR(std::hypot(D(out[0].v - c.s.p0.v), D(out[0].h - c.s.p0.h)), std::fabs(c.d), 0.01);
        for (int j = 0; j + 3 < n; j += 3) {
            BezierSegment piece{out[j], out[j + 1], out[j + 2], out[j + 3]};
            for (int i = 0; i <= 20; ++i) {
                RefPoint p = reference(piece, i / 20.0);
                EXPECT_NEAR(distanceToCurve(c.s, p.v, p.h), std::fabs(c.d), 0.2) << "piece " << j / 3 << " t " << i;
            }
        }
    }
}

TEST(OffsetSegment, SShapeIsHalvedAndDepthZeroMovesAlongTheChord) {
    const BezierSegment s = seg(P(0, 0), P(-30, 30), P(30, 70), P(0, 100));
    FixedPoint out[800];
    EXPECT_GT(offsetSegment(s, F(2), out, 4) - out, 4);
    // Depth 0 allows no halving, so one segment comes back, moved as a whole along the normal of
    // its chord. The chord runs eastward, so 2 to the left takes the control point (-30, 30) to
    // (-32, 30).
    ASSERT_EQ(offsetSegment(s, F(2), out, 0), out + 4);
    EXPECT_EQ(out[1], P(-32, 30));
}

TEST(OffsetSegment, MalformedInputEndsWithinTheBuffer) {
    // These are 32767 and -32767 points; their difference, 65534, does not fit in a Fixed.
    const Fixed big = 0x7FFF0000, small = static_cast<Fixed>(0x80010000);
    struct Case { BezierSegment s; Fixed d; const char* why; };
    const Case cases[] = {
        {seg(P(5, 5), P(5, 5), P(5, 5), P(5, 5)), F(3), "all four points coincide"},
        {seg(P(5, 5), P(9, 9), P(9, 9), P(5, 5)), F(3), "a closed loop of zero chord"},
        {seg({big, small}, {small, big}, {big, big}, {small, small}), F(3), "coordinates at the limits"},
        {seg(P(0, 0), P(-40, 30), P(-40, 70), P(0, 100)), kFixedMax, "the largest distance"},
        {seg(P(0, 0), P(-40, 30), P(-40, 70), P(0, 100)), kFixedMin, "the most negative distance"},
        {seg(P(0, 0), P(-40, 30), P(-40, 70), P(0, 100)), 0, "no distance"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        std::vector<FixedPoint> out(3 * (1 << kMaxOffsetDepth) + 1);
        // Asks for depth 30 with room for kMaxOffsetDepth only, so the function has to cap the
        // depth itself. The count of points is checked, not where they lie.
        FixedPoint* end = offsetSegment(c.s, c.d, out.data(), 30);
        EXPECT_GE(end - out.data(), 4);
        EXPECT_LE(end - out.data(), static_cast<ptrdiff_t>(out.size()));
    }
}

TEST(OffsetSegment, ErrorOfAnExactOffsetIsSmallAndOfAWrongOneLarge) {
    const BezierSegment line = seg(P(0, 0), P(0, 0), P(0, 90), P(0, 90));
    const BezierSegment moved = seg(P(-3, 0), P(-3, 0), P(-3, 90), P(-3, 90));
    EXPECT_LE(offsetCurveError(line, moved, F(3)), 1);
    EXPECT_GT(offsetCurveError(line, moved, F(5)), 6000);
    EXPECT_EQ(offsetDistanceError(line, moved, F(3), F(0.5)), 0);
}

}  // namespace
