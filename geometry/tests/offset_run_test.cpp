// Offset runs with their joins, checked against the geometry in double precision.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "geometry/offset_run.h"
#include "geometry/segment_intersection.h"
#include "geometry/shape_builder.h"
#include "geometry/tests/geometry_test_support.h"
#include "geometry/tests/shape_test_support.h"

namespace {

// Offsets run into a fresh builder's one contour and answers the points written.
std::vector<FixedPoint> offsetOf(const std::vector<FixedPoint>& run, Fixed d, int32_t flags, bool closed,
                                 bool reversed, OSErr* result = nullptr) {
    // A new builder for each call means that the points read back come from this run alone.
    ShapeBuilder b;
    EXPECT_TRUE(newShapeBuilder(&b, 1, 100));
    ShapeOwner owner(b.shape);
    EXPECT_EQ(beginBuiltContour(&b, 10), noErr);
    OSErr err = offsetRun(&b, run.data(), static_cast<int32_t>(run.size()), d, flags, closed, reversed);
    // The points are returned whatever the code is, so a caller that cares about failure has to
    // pass result.
    if (result) *result = err;
    return contourPointList(b.shape, 0);
}

// A polygon as a run of straight segments.
std::vector<FixedPoint> straightRun(const std::vector<FixedPoint>& corners) {
    std::vector<FixedPoint> run;
    // A run is anchor, control, control, anchor and so on, neighbouring segments sharing an
    // anchor. A straight segment has its controls on its own ends, so an inner corner appears
    // three times and an end corner twice: 3 corners give 2 + 3 + 2 = 7 points.
    for (size_t i = 0; i < corners.size(); ++i) {
        if (i > 0) run.push_back(corners[i]);
        run.push_back(corners[i]);
        if (i + 1 < corners.size()) run.push_back(corners[i]);
    }
    return run;
}

std::vector<FixedPoint> anchorsOf(const std::vector<FixedPoint>& run) {
    std::vector<FixedPoint> a;
    // The run has to begin on an anchor, as straightRun makes it, for every third point to be one.
    for (size_t i = 0; i < run.size(); i += 3) a.push_back(run[i]);
    return a;
}

// The run of a closed circle contour: its points from the first anchor to the last.
std::vector<FixedPoint> circleRun() {
    std::vector<FixedPoint> c = circle(50, 30);
    return std::vector<FixedPoint>(c.begin() + 1, c.end() - 2);
}

TEST(OffsetRun, TinyDistanceCopiesTheRun) {
    const std::vector<FixedPoint> run = straightRun({P(0, 0), P(0, 10), P(10, 10)});
    // The distance is in raw fixed-point units, 15 / 65536, too small to move anything, so the
    // points must come back exactly equal.
    EXPECT_EQ(offsetOf(run, 15, kJoinMiter, false, false), run);
    std::vector<FixedPoint> back(run.rbegin(), run.rend());
    // Reversing changes the order of the points even when nothing is offset.
    EXPECT_EQ(offsetOf(run, -15, kJoinMiter, false, true), back);
}

TEST(OffsetRun, JoinsByKind) {
    // Eastward into (0, 10), then on: a right turn puts the left offset outside.
    const BezierSegment east = seg(P(0, 0), P(0, 0), P(0, 10), P(0, 10));
    struct Case { BezierSegment next; int16_t kind; int16_t points; const char* why; };
    // The count includes both ends: 4 points are one segment, 7 are two and 10 are three. Zero
    // means no join is needed and -1 that the offset pieces overlap. The slight bend rises 0.8
    // over 10, about 4.6 degrees.
    const Case cases[] = {
        {seg(P(0, 10), P(0, 10), P(0, 20), P(0, 20)), kJoinMiter, 0, "straight on"},
        {seg(P(0, 10), P(0, 10), P(0.8, 20), P(0.8, 20)), kJoinMiter, 0, "a bend under 8 degrees"},
        {seg(P(0, 10), P(0, 10), P(10, 10), P(10, 10)), kJoinBevel, 4, "right angle, bevel"},
        {seg(P(0, 10), P(0, 10), P(10, 10), P(10, 10)), kJoinMiter, 7, "right angle, miter"},
        {seg(P(0, 10), P(0, 10), P(10, 10), P(10, 10)), kJoinRound, 7, "right angle, round: two arc segments"},
        {seg(P(0, 10), P(0, 10), P(5, 10 - 5 * std::sqrt(3.0)), P(5, 10 - 5 * std::sqrt(3.0))), kJoinMiterShort, 10,
         "30-degree corner, short miter: clipped"},
        {seg(P(0, 10), P(0, 10), P(-10, 10), P(-10, 10)), kJoinMiter, -1, "left turn: the pieces overlap"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // The longest join expected here takes 10 points.
        FixedPoint out[16];
        const int16_t n = joinOffsetSegments(out, east, c.next, true, true, F(2), c.kind, nullptr);
        ASSERT_EQ(n, c.points);
        if (n > 0) {
            // A join starts where the offset of the first segment ends, 2 to the left of (0, 10).
            EXPECT_EQ(out[0], P(-2, 10));
            // At the right-angled corners the next side's offset starts at v = 0 exactly. At the
            // 30-degree corner it starts at 2 cos 30 = 1.73, which the wider range of 1 plus or
            // minus 1 admits.
            EXPECT_NEAR(D(out[n - 1].v), D(c.next.p0.v) + (n == 10 ? 1.0 : 0.0), n == 10 ? 1.0 : 0.0);
        }
        if (c.kind == kJoinMiter && n == 7) { EXPECT_EQ(out[3], P(-2, 12)); }  // d sqrt 2 from the corner
        if (c.kind == kJoinRound) {
            // Stepping by 3 visits the anchors, which must lie on the circle of radius 2 about the
            // corner; the controls of an arc lie off it.
            for (int i = 0; i < n; i += 3) EXPECT_NEAR(std::hypot(D(out[i].v), D(out[i].h) - 10), 2, 0.001);
        }
    }
}

TEST(OffsetRun, ClosedSquaresGrowAndShrinkExactly) {
    // Clockwise on the page: the left offset lies outside.
    const std::vector<FixedPoint> square = straightRun({P(0, 0), P(0, 40), P(40, 40), P(40, 0), P(0, 0)});
    struct Case { Fixed d; int16_t kind; std::vector<FixedPoint> corners; const char* why; };
    const Case cases[] = {
        {F(3), kJoinMiter, {P(-3, -3), P(-3, 43), P(43, 43), P(43, -3)}, "grown, mitered"},
        {F(-3), kJoinMiter, {P(3, 3), P(3, 37), P(37, 37), P(37, 3)}, "shrunk: inner corners cut at the crossing"},
        {F(-3), kJoinNone, {P(3, 3), P(3, 37), P(37, 37), P(37, 3)}, "shrunk without joins"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Starting from a value other than noErr makes sure that the code checked is one offsetOf
        // stored.
        OSErr err = 1;
        std::vector<FixedPoint> out = offsetOf(square, c.d, c.kind, true, false, &err);
        EXPECT_EQ(err, noErr);
        ASSERT_GE(out.size(), 4u);
        EXPECT_EQ(out.front(), out.back());  // closed on its first point
        std::vector<FixedPoint> anchors = anchorsOf(out);
        for (FixedPoint want : c.corners) {
            bool seen = false;
            // Corners are looked for anywhere among the anchors, as the point where the result
            // starts is not fixed, and may be off by 2 raw units.
            for (FixedPoint a : anchors) seen |= std::abs(a.v - want.v) <= 2 && std::abs(a.h - want.h) <= 2;
            EXPECT_TRUE(seen) << D(want.v) << ", " << D(want.h);
        }
        for (FixedPoint a : anchors) {
            // The smallest distance to the four sides is negative outside the square. A grown
            // corner (-3, 43) gives min(-3, 43, 43, -3) = -3, the negated distance. Since all
            // anchors are tested, a leftover one at the wrong distance fails even when the four
            // corners are present.
            const double inset = std::min({D(a.v), D(a.h), 40 - D(a.v), 40 - D(a.h)});
            EXPECT_NEAR(inset, -D(c.d), 0.001);
        }
    }
    std::vector<FixedPoint> bevelled = offsetOf(square, F(3), kJoinBevel, true, false);
    EXPECT_EQ(anchorsOf(bevelled).size(), 9u);  // four sides and four bevels, closed
}

TEST(OffsetRun, NegativeDistanceKeepsTheDirection) {
    const std::vector<FixedPoint> run = straightRun({P(0, 0), P(0, 10), P(10, 10)});
    std::vector<FixedPoint> out = offsetOf(run, F(-2), kJoinMiter, false, false);
    ASSERT_GE(out.size(), 4u);
    // A negative distance goes to the right of the direction of travel: the eastward side moves
    // down to v = 2, and the downward side moves in from h = 10 to h = 8.
    EXPECT_EQ(out.front(), P(2, 0));
    EXPECT_EQ(out.back(), P(10, 8));
    std::vector<FixedPoint> back = offsetOf(run, F(-2), kJoinMiter, false, true);
    // Reversing swaps the ends but keeps the side, so the former last point comes first.
    EXPECT_EQ(back.front(), P(10, 8));
}

TEST(OffsetRun, CircleContourOffsetStaysOnTheCircle) {
    // The radius of 30 becomes 34, 26 and 10, so the largest inset still leaves a circle.
    for (double d : {4.0, -4.0, -20.0}) {
        SCOPED_TRACE(d);
        ShapeOwner src(makeShape({{circle(50, 30), kContourBezier}}, kBuildingShapeFlags | kShapeStoredClosed));
        ShapeBuilder b;
        ASSERT_TRUE(newShapeBuilder(&b, 1, 100));
        ShapeOwner owner(b.shape);
        ASSERT_EQ(beginBuiltContour(&b, 10), noErr);
        ASSERT_EQ(offsetContourSide(F(d), &b, shapeContour(src.s, 0), kJoinRound, true, false), noErr);
        ASSERT_EQ(shapeContourCount(b.shape), 1);
        std::vector<FixedPoint> pts = contourPointList(b.shape, 0);
        ASSERT_EQ(pts.size() % 3, 0u);
        // The stored contour begins with a control point, so the first anchor is at index 1 and
        // the segments follow at steps of 3.
        for (size_t j = 1; j + 3 < pts.size(); j += 3) {
            BezierSegment s{pts[j], pts[j + 1], pts[j + 2], pts[j + 3]};
            for (int i = 0; i <= 10; ++i) {
                RefPoint p = reference(s, i / 10.0);
                // Points between the anchors are tested too, since a cubic curve can only
                // approximate a circle; 0.15 is the allowance for that.
                EXPECT_NEAR(std::hypot(p.v - 50, p.h - 50), 30 + d, 0.15);
            }
        }
    }
}

TEST(OffsetRun, MalformedRunsEndWithACodeOrAResult) {
    // In 16.16 fixed point this is 32767, the largest whole number, so differences between such
    // coordinates exceed the range.
    const Fixed big = 0x7FFF0000;
    struct Case { std::vector<FixedPoint> run; Fixed d; bool closed; const char* why; };
    const Case cases[] = {
        {straightRun({P(5, 5), P(5, 5), P(5, 5)}), F(2), false, "zero-length segments"},
        {straightRun({P(5, 5), P(5, 5), P(5, 5), P(5, 5)}), F(2), true, "a closed run of one point"},
        {straightRun({P(0, 0), P(0, 10), P(0, 0), P(0, 10)}), F(2), false, "a run doubling back on itself"},
        {straightRun({{big, big}, {-big, big}, {-big, -big}, {big, big}}), F(3), true, "coordinates at the limits"},
        {straightRun({P(0, 0), P(0, 10), P(10, 10)}), kFixedMax, false, "the largest distance"},
        {straightRun({P(0, 0), P(0, 10), P(10, 10)}), kFixedMin, true, "the most negative distance"},
        {straightRun({P(0, 0), P(0, 10), P(10, 10)}), 0, false, "no distance"},
        {circleRun(), F(-100), true, "inset beyond the radius"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        for (int16_t kind : {kJoinNone, kJoinMiter, kJoinRound, kJoinBevel, kJoinMiterShort}) {
            OSErr err = 0;
            // The points are ignored here; the call has to return, and with an acceptable code.
            offsetOf(c.run, c.d, kind | kOffsetLoopCleanup, c.closed, false, &err);
            // Positive codes are accepted as a group, while memFullErr is negative and has to be
            // named; any other negative code fails.
            EXPECT_TRUE(err == noErr || err == memFullErr || err > 0) << err;
        }
    }
}

}  // namespace

namespace {

// Whether two segments of the run that do not share an anchor cross.
bool runCrossesItself(const std::vector<FixedPoint>& run) {
    for (size_t a = 0; a + 3 < run.size(); a += 3) {
        // Starting two segments on leaves out the neighbour, which meets this segment at their
        // shared anchor and would count as a crossing. The first and last segments of a closed run
        // would also meet, so the run is expected to be open.
        for (size_t b = a + 6; b + 3 < run.size(); b += 3) {
            BezierSegment sa{run[a], run[a + 1], run[a + 2], run[a + 3]}, sb{run[b], run[b + 1], run[b + 2], run[b + 3]};
            int16_t n = 0;
            intersectSegments(sa, nullptr, sb, nullptr, 1024 * kFixedOne, &n);
            if (n > 0) return true;
        }
    }
    return false;
}

TEST(OffsetRun, LoopCleanupRemovesTheLoopOfATightInnerOffset) {
    // A narrow U-shaped curve offset to its inside by more than its tightest radius: the
    // plain offset makes a swallowtail that crosses itself.
    const std::vector<FixedPoint> run = {P(0, 0), P(0, 60), P(30, 60), P(30, 0)};
    const std::vector<FixedPoint> loose = offsetOf(run, F(-10), kJoinMiter, false, false);
    // This confirms the premise: unless the plain offset crosses itself, the check of the cleaned
    // one would prove nothing.
    EXPECT_TRUE(runCrossesItself(loose));
    const std::vector<FixedPoint> clean = offsetOf(run, F(-10), kJoinMiter | kOffsetLoopCleanup, false, false);
    EXPECT_FALSE(runCrossesItself(clean));
    // The loop has to be cut out, leaving fewer points, and not merely moved.
    EXPECT_LT(clean.size(), loose.size());
}

}  // namespace
