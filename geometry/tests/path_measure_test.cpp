// Arc-length measuring, walking and cutting, against lengths computed in double precision.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "geometry/path_measure.h"
#include "geometry/point_in_shape.h"
#include "geometry/shape_builder.h"
#include "geometry/tests/geometry_test_support.h"
#include "geometry/tests/shape_test_support.h"
#include "toolbox/memory.h"

namespace {

// Handle length that makes one cubic segment approximate a quarter circle of radius 1; it is
// scaled by the radius where used.
constexpr double kK = 0.5522847498;

// The arc length of the segment from 0 to t, by fine sampling.
double arcLength(const BezierSegment& s, double t) {
    // Adds up 4000 chords. The samples are spread over 0 to t, so a short part is measured as
    // finely as the whole. Chords cut corners, so the sum can only fall slightly short.
    double total = 0;
    RefPoint prev = reference(s, 0);
    for (int i = 1; i <= 4000; ++i) {
        RefPoint p = reference(s, t * i / 4000);
        total += std::hypot(p.v - prev.v, p.h - prev.h);
        prev = p;
    }
    return total;
}

// Points to the 64-bit form with 48 fraction bits: 16.16 first, then 32 more zero bits, so one
// point becomes 1 << 48. Digits below 1/65536 are dropped.
int64_t wide(double points) { return static_cast<int64_t>(points * 65536) << 32; }

TEST(PathMeasure, ParameterAtLengthMatchesTheArcLength) {
    const BezierSegment quarter = seg(P(0, 50), P(0, 50 + 50 * kK), P(50 - 50 * kK, 100), P(50, 100));
    const BezierSegment bend = seg(P(0, 0), P(-40, 30), P(-40, 70), P(0, 100));
    for (const BezierSegment& s : {quarter, bend}) {
        const double whole = arcLength(s, 1);
        for (double fraction : {0.1, 0.35, 0.5, 0.8}) {
            SCOPED_TRACE(fraction);
            // The accumulator is both read and written, so it starts at zero for each search; a
            // leftover length would shift the result.
            int64_t acc = 0;
            const Fixed t = parameterAtLength(widenSegment(s), wide(whole * fraction), &acc, 0, kParameterOne);
            ASSERT_NE(t, kLengthNotReached);
            EXPECT_NEAR(arcLength(s, D(t)), whole * fraction, 0.2);
        }
        int64_t acc = 0;
        // One point past the end is not reached. The segment's length is left in the accumulator,
        // which lets a search go on into a following segment.
        EXPECT_EQ(parameterAtLength(widenSegment(s), wide(whole + 1), &acc, 0, kParameterOne), kLengthNotReached);
        EXPECT_NEAR(D(static_cast<Fixed>(acc >> 32)), whole, 0.1);  // its length is added
    }
}

// A run of straight segments with retracted handles through the points.
std::vector<ExtendedPoint> straightRun(const std::vector<FixedPoint>& corners) {
    // Inner corners go in three times, as handle, vertex and handle, and the two ends twice. Three
    // corners give 2 + 3 + 2 = 7 points, the 3n + 1 of two segments.
    std::vector<ExtendedPoint> run;
    for (size_t i = 0; i < corners.size(); ++i) {
        const ExtendedPoint p = widenPoint(corners[i]);
        if (i > 0) run.push_back(p);
        run.push_back(p);
        if (i + 1 < corners.size()) run.push_back(p);
    }
    return run;
}

TEST(PathMeasure, WalkingCopiesWhatItPassesAndKeepsTheRest) {
    std::vector<ExtendedPoint> run = straightRun({P(0, 0), P(0, 60), P(0, 100)});
    ExtendedPoint* at = run.data();
    int32_t count = static_cast<int32_t>(run.size());
    ShapeBuilder b;
    ASSERT_TRUE(newShapeBuilder(&b, 2, 40));
    ShapeOwner owner(b.shape);
    // Passes the first segment of 60 and cuts the second 20 further on. The walk moves the pointer
    // and count forward and writes the cut point into the caller's run, so the run must be
    // writable and must outlive the pointer.
    EXPECT_EQ(walkRunForLength(F(80), &at, &count, &b, nullptr), F(80));
    EXPECT_EQ(count, 4);  // the second segment, now starting at 80
    EXPECT_EQ(narrowPoint(at[0]), P(0, 80));
    std::vector<FixedPoint> piece = contourPointList(b.shape, 0);
    EXPECT_EQ(piece.front(), P(0, 0));
    EXPECT_EQ(piece.back(), P(0, 80));
    EXPECT_EQ(piece.size() % 3, 0u);
    // The run ends before the length: what is left is carried.
    Fixed carried = 0;
    // Only the 20 from 80 to 100 are left, so 50 - 20 = 30 is handed back for the next run.
    EXPECT_EQ(walkRunForLength(F(50), &at, &count, &b, &carried), F(20));
    EXPECT_EQ(carried, F(30));
    EXPECT_EQ(count, 0);
    // A straight segment whose end lies within 0.1 of the length is passed whole.
    std::vector<ExtendedPoint> two = straightRun({P(0, 0), P(0, 60), P(0, 100)});
    // Starts on a fresh run because the first one was altered by the cut. Without a builder the
    // walk only advances.
    at = two.data();
    count = static_cast<int32_t>(two.size());
    walkRunForLength(F(59.95), &at, &count, nullptr, nullptr);
    EXPECT_EQ(count, 4);
    EXPECT_EQ(narrowPoint(at[0]), P(0, 60));
}

// An open contour along the h axis, 100 long with a corner at 60, so h at a place equals the
// length up to it.
ShapeHandle lineShape() {
    std::vector<FixedPoint> p = asTriples({P(0, 0), P(0, 60), P(0, 100)});
    return makeShape({{p, kContourBezier}});
}

// Lengths inside curves are found to 0.1 point; the tests allow 0.15.
TEST(PathMeasure, ContourPartsAndPointsAtLengths) {
    ShapeOwner s(lineShape());
    int32_t n = 0;
    // An end far beyond the contour is cut back to it, so both segments come back whole. The
    // returned block belongs to the caller.
    FixedPoint* whole = contourPartBetween(s.s, 0, 0, 0x7FFFFFFF, false, &n);
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(n, 7);
    PtrDispose(whole);
    FixedPoint* inside = contourPartBetween(s.s, 0, F(10), F(30), false, &n);
    ASSERT_NE(inside, nullptr);
    ASSERT_EQ(n, 4);
    EXPECT_NEAR(D(inside[0].h), 10, 0.15);
    EXPECT_NEAR(D(inside[3].h), 30, 0.15);
    PtrDispose(inside);
    // 40 to 90 runs across the corner at 60, hence two segments and 7 points.
    FixedPoint* across = contourPartBetween(s.s, 0, F(40), F(90), true, &n);
    ASSERT_NE(across, nullptr);
    ASSERT_EQ(n, 7);
    EXPECT_NEAR(D(across[0].h), 90, 0.15);  // reversed
    EXPECT_NEAR(D(across[6].h), 40, 0.15);
    PtrDispose(across);

    // The stops add up to 10, 20 and 75, and the last lies on the second segment.
    const Fixed distances[3] = {F(10), F(10), F(55)};
    FixedPoint* pts = pointsAtLengths(s.s, 0, distances, 3);
    ASSERT_NE(pts, nullptr);
    EXPECT_NEAR(D(pts[0].h), 10, 0.15);
    EXPECT_NEAR(D(pts[1].h), 20, 0.15);  // each measured from the one before
    EXPECT_NEAR(D(pts[2].h), 75, 0.15);
    PtrDispose(pts);
}

TEST(PathMeasure, ShapesAlongContourParts) {
    ShapeOwner s(lineShape());
    ShapeOwner line(shapeFromContourPart(s.s, 0, false, F(2), F(10), F(2), F(90)));
    ASSERT_NE(line.s, ShapeHandle{});
    EXPECT_EQ(shapeHeader(line.s)->flags, 0x8080);
    std::vector<FixedPoint> p = contourPointList(line.s, 0);
    EXPECT_NEAR(D(p[1].v), -2, 0.15);
    // Distances of 3 and -3 enclose an area from -3 to 3 in v and 10 to 90 in h. The probes at v =
    // 4 and h = 95 lie just outside its side and its end.
    ShapeOwner band(shapeFromContourPart(s.s, 0, false, F(3), F(10), F(-3), F(90)));
    ASSERT_NE(band.s, ShapeHandle{});
    EXPECT_TRUE(pointInShape(F(0), F(50), band.s, nullptr, nullptr, false));
    EXPECT_TRUE(pointInShape(F(2.5), F(20), band.s, nullptr, nullptr, false));
    EXPECT_FALSE(pointInShape(F(4), F(50), band.s, nullptr, nullptr, false));
    EXPECT_FALSE(pointInShape(F(0), F(95), band.s, nullptr, nullptr, false));
    // The start at 50 lies after the end at 40, which gives an empty shape.
    ShapeOwner none(shapeFromContourPart(s.s, 0, false, F(3), F(50), F(-3), F(40)));
    EXPECT_TRUE(isEmptyShape(none.s));
}

}  // namespace
