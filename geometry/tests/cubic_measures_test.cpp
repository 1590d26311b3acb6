/*
 * Checks the fixed-point measures of cubic segments and contours: bounds, flattening, length,
 * straightness, corners and conversion to Bezier form. Bounds, flattening and lengths run over one
 * constant table of curves and are compared with the same curves sampled densely in double
 * precision. The remaining tests use small hand-made figures whose answers can be worked out on
 * paper, often right at a tolerance. Points are written (v, h), and bare integers in braces are
 * raw units of 1/65536 point. The tests share no changing state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "geometry/cubic_measures.h"
#include "geometry/fixed_values.h"
#include "geometry/tests/geometry_test_support.h"
#include "geometry/tests/shape_test_support.h"

namespace {

// Sums 200000 chords. The sum falls short of the true length by an amount that shrinks with the
// square of the step, far below the tolerances it is used with. prev saves evaluating each joint
// twice.
double referenceLength(const BezierSegment& s) {
    double total = 0;
    RefPoint prev = reference(s, 0);
    for (int i = 1; i <= 200000; ++i) {
        RefPoint p = reference(s, i / 200000.0);
        total += std::hypot(p.v - prev.v, p.h - prev.h);
        prev = p;
    }
    return total;
}

// The distance in points from (v, h) to the polyline.
double distanceToPolyline(const std::vector<FixedPoint>& line, double v, double h) {
    double best = 1e300;
    for (size_t i = 0; i + 1 < line.size(); ++i) {
        double av = D(line[i].v), ah = D(line[i].h), bv = D(line[i + 1].v), bh = D(line[i + 1].h);
        double dv = bv - av, dh = bh - ah, len2 = dv * dv + dh * dh;
        // Projects the point on the piece and clamps to its ends, so beyond an end the distance is
        // to that end. A piece of no length, as repeated points give, takes t = 0 instead of
        // dividing by zero.
        double t = len2 == 0 ? 0 : std::clamp(((v - av) * dv + (h - ah) * dh) / len2, 0.0, 1.0);
        best = std::min(best, std::hypot(v - (av + t * dv), h - (ah + t * dh)));
    }
    return best;
}

// The curves differ in how they meet their bounds. The first is monotone on both axes, so its box
// is that of its end points. The second turns twice in h. The third has v slope 300 * (1 - 2t)^2,
// which touches zero at the middle without turning. The fourth starts and ends at v = 10 and
// swings to both sides between.
const BezierSegment kCurves[] = {
    seg(P(0, 0), P(0, 50), P(100, 50), P(100, 100)),
    seg(P(-250.5, 10.25), P(300, -40), P(-120, 600.75), P(400, 380)),
    seg(P(0, 0), P(100, 0), P(0, 0), P(100, 100)),
    seg(P(10, 10), P(12, 30), P(8, 50), P(10, 70)),
};

TEST(CubicMeasures, Bounds) {
    for (const BezierSegment& s : kCurves) {
        FixedRect exact, control;
        segmentBounds(s, &exact);
        segmentControlBounds(s, &control);
        // The limits start inverted, so the first sample replaces all four. A sampled box can only
        // lie within the true one, and near a turning point it misses by a second-order amount.
        double top = 1e300, left = 1e300, bottom = -1e300, right = -1e300;
        for (int i = 0; i <= 100000; ++i) {
            RefPoint p = reference(s, i / 100000.0);
            top = std::min(top, p.v), bottom = std::max(bottom, p.v);
            left = std::min(left, p.h), right = std::max(right, p.h);
        }
        EXPECT_NEAR(D(exact.top), top, 3.0 / 65536);
        EXPECT_NEAR(D(exact.left), left, 3.0 / 65536);
        EXPECT_NEAR(D(exact.bottom), bottom, 3.0 / 65536);
        EXPECT_NEAR(D(exact.right), right, 3.0 / 65536);
        // The control box encloses the curve because a cubic stays within the hull of its four
        // points.
        EXPECT_LE(control.top, exact.top);
        EXPECT_GE(control.right, exact.right);
        FixedRect wide;
        extendedSegmentControlBounds(widenSegment(s), &wide);
        EXPECT_EQ(wide, control);
    }
    FixedRect r;
    // The first handle is 40 raw units from its anchor, not on it: near enough to count as
    // retracted.
    segmentBounds(seg(P(0, 0), {40, 40}, P(5, 5), P(5, 5)), &r);
    EXPECT_EQ(r, (FixedRect{0, 0, F(5), F(5)})) << "retracted handles: the chord's rectangle";
}

TEST(CubicMeasures, FlatteningCounts) {
    // flattenSegment is given no buffer length, so the caller must provide enough room. 70000
    // points cover 16 levels, 2^16 + 1 = 65537.
    FixedPoint out[70000];
    EXPECT_EQ(flattenSegment(seg(P(0, 0), P(0, 0), P(3, 3), P(3, 3)), F(1), out), 2);
    EXPECT_EQ(out[0], P(0, 0));
    EXPECT_EQ(out[1], P(3, 3));
    const BezierSegment nearly = seg(P(0, 0), {40, -40}, {F(3) + 30, F(3)}, P(3, 3));
    EXPECT_EQ(flattenLevels(nearly, F(1)), 0);
    EXPECT_EQ(flattenSegment(nearly, F(1), out), 2) << "0 levels: 2^0 + 1 points";

    // A control polygon whose largest leg spans one point, at the search precision.
    const BezierSegment onePoint = seg(P(0, 0), P(0, 1), P(0.5, 1.5), P(0.5, 2));
    EXPECT_EQ(flattenLevels(onePoint, 0x40000000), 8);
    // Eight levels halve the parameter range into 2^8 = 256 pieces, which have 257 points.
    EXPECT_EQ(flattenSegment(onePoint, 0x40000000, out), 257);

    for (const BezierSegment& s : kCurves) {
        for (Fixed precision : {F(1), F(16), F(300)}) {
            SCOPED_TRACE(D(precision));
            int n = flattenLevels(s, precision);
            int32_t count = flattenSegment(s, precision, out);
            // Long runs are written in batches. If the point where two batches meet were written
            // twice, the count would exceed 2^n + 1 and later points would move off their
            // parameters i / 2^n.
            ASSERT_EQ(count, (1 << n) + 1) << "runs of more than 32 pieces write shared points once";
            EXPECT_EQ(out[0], s.p0);
            EXPECT_EQ(out[count - 1], s.p3);
            // Each point is the curve's own point at i / 2^n.
            for (int i = 0; i < count; i += std::max(1, count / 16)) {
                // count is at least 2, as n = 0 still gives both ends, so the division is never by
                // zero.
                RefPoint want = reference(s, static_cast<double>(i) / (count - 1));
                EXPECT_NEAR(D(out[i].v), want.v, 8.0 / 65536) << i;
                EXPECT_NEAR(D(out[i].h), want.h, 8.0 / 65536) << i;
            }
        }
    }
}

TEST(CubicMeasures, FlatteningStaysWithinThePrecisionAsked) {
    // At precision factor f the pieces stay within 2 / f points of the curve.
    static FixedPoint out[70000];
    for (const BezierSegment& s : kCurves) {
        for (double f : {1.0, 4.0, 64.0, 1024.0}) {
            SCOPED_TRACE(testing::Message() << f);
            int32_t count = flattenSegment(s, F(f), out);
            // Only the points just written are copied; beyond count the buffer still holds those
            // of earlier, longer runs.
            std::vector<FixedPoint> line(out, out + count);
            double worst = 0;
            for (int i = 0; i <= 2000; ++i) {
                RefPoint p = reference(s, i / 2000.0);
                worst = std::max(worst, distanceToPolyline(line, p.v, p.h));
            }
            // The extra 2 / 65536 allows for rounding to fixed point. At f = 1024 the bound itself
            // is 128 units, so the allowance stays small beside it.
            EXPECT_LE(worst, 2.0 / f + 2.0 / 65536);
        }
    }
}

TEST(CubicMeasures, Lengths) {
    for (const BezierSegment& s : kCurves) {
        double want = referenceLength(s);
        // The relative part takes over above about 2.4 points, so it governs for the whole table:
        // a curve 100 points long may be off by 0.02.
        EXPECT_NEAR(D(segmentLength(s)), want, std::max(32.0 / 65536, want * 2e-4));
    }
    const BezierSegment straight = seg(P(1, 1), P(1, 1), P(4, 5), P(4, 5));
    // A straight segment must give exactly the chord's length, here 5 from sides 3 and 4, with no
    // tolerance.
    EXPECT_EQ(segmentLength(straight), pointDistance(F(1), F(1), F(4), F(5)));

    // Seven points are two segments sharing index 3. The second is straight from (100, 100) to
    // (100, 200), which adds exactly 100.
    const FixedPoint run[7] = {kCurves[0].p0, kCurves[0].p1, kCurves[0].p2, kCurves[0].p3, P(100, 150), P(100, 150), P(100, 200)};
    EXPECT_EQ(segmentRunLength(run, 7), fixedAdd(segmentLength(kCurves[0]), F(100)));
    // Three points do not make up a segment, so the length is 0.
    EXPECT_EQ(segmentRunLength(run, 3), 0);

    // The same run in triple form: the ends are doubled to fill the control before the first
    // anchor and the one after the last, which belong to no segment.
    std::vector<FixedPoint> triples = {run[0], run[0], run[1], run[2], run[3], run[4], run[5], run[6], run[6]};
    ShapeOwner shape(makeShape({{triples, kContourBezier}, {rectPolygon(0, 0, 2, 3)}}));
    // The contours are added up: the curve's run and the 2 by 3 rectangle's perimeter of 10.
    EXPECT_EQ(shapeLength(shape.s), fixedAdd(segmentRunLength(run, 7), F(10)));
    ShapeOwner open(makeShape({{{P(0, 0), P(0, 4)}}}));
    EXPECT_EQ(shapeLength(open.s), F(4)) << "the closing edge counts only when stored";
}

TEST(CubicMeasures, Straightness) {
    // The cases sit on both sides of the rule. 2000 raw units are 0.03 point along h, about 0.02
    // square to the diagonal chord, and still pass. When the ends nearly coincide the chord gives
    // no direction, so the handles decide: opening apart they make a loop, nearly parallel they
    // run out and back along one line.
    struct Case { BezierSegment s; bool want; const char* why; };
    const Case cases[] = {
        {seg(P(0, 0), P(0, 0), P(10, 10), P(10, 10)), true, "retracted handles"},
        {seg(P(0, 0), P(3, 3), P(7, 7), P(10, 10)), true, "controls on the chord"},
        {seg(P(0, 0), P(0, 50), P(100, 50), P(100, 100)), false, "a real curve"},
        {seg(P(0, 0), {F(3), F(3) + 2000}, P(7, 7), P(10, 10)), true, "a control 0.02 point off the chord"},
        {seg(P(0, 0), P(-2, -2), P(10, 10), P(10, 10)), true, "a handle back along the chord's line"},
        {seg(P(0, 0), P(0, 5), P(10, 10), P(10, 10)), false, "a handle off the chord"},
        {seg({0, 0}, P(5, 5), P(-5, 5), {40, 40}), false, "a loop closing on its start"},
        {seg({0, 0}, P(5, 5), P(5, 5.001), {40, 40}), true, "a loop of parallel handles"},
        {seg({0, 0}, {30, 0}, P(50, 30), {0, 63}), true, "ends within 64 units, a handle retracted"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(isSegmentStraight(c.s), c.want);
    }
}

TEST(CubicMeasures, CornersOfContours) {
    // A closed Bezier square-ish contour: vertex 1 smooth, vertex 2 a corner; the last
    // triple repeats the first.
    std::vector<FixedPoint> points = {
        P(0, -1), P(0, 0), P(0, 1),       // vertex 0
        P(0, 9), P(0, 10), P(0, 11),      // vertex 1: controls in line
        P(9, 10), P(10, 10), P(10, 9),    // vertex 2: a right angle
        P(0, -1), P(0, 0), P(0, 1),       // closing repeat of vertex 0
    };
    ShapeOwner shape(makeShape({{points, kContourBezier}}));
    EXPECT_FALSE(isContourCorner(shape.s, 0, 1));
    EXPECT_TRUE(isContourCorner(shape.s, 0, 2));
    EXPECT_FALSE(isContourCorner(shape.s, 0, 0)) << "smooth: (0,-1), (0,0), (0,1)";

    // Vertex 0 with its control before retracted reads point count - 4 (vertex 2's control after).
    std::vector<FixedPoint> retracted = points;
    // Index 0 and index 9 are the same control, once in the first triple and once in its closing
    // repeat, so both are retracted together.
    retracted[0] = retracted[1];
    retracted[9] = retracted[10];
    ShapeOwner r(makeShape({{retracted, kContourBezier}}));
    EXPECT_TRUE(isContourCorner(r.s, 0, 0)) << "(10,9) before, (0,1) after: a corner";
    // Index 8 is 12 - 4, the control now read as the one before vertex 0. Moving it to (0, -5)
    // puts it opposite (0, 1), and the corner disappears.
    retracted[8] = P(0, -5);  // now in line with the outgoing control
    ShapeOwner r2(makeShape({{retracted, kContourBezier}}));
    EXPECT_FALSE(isContourCorner(r2.s, 0, 0));

    ShapeOwner poly(makeShape({{rectPolygon(0, 0, 2, 3)}}));
    EXPECT_TRUE(isContourCorner(poly.s, 0, 1)) << "polygon vertices are corners";
    EXPECT_FALSE(isContourCorner(shape.s, 1, 0)) << "no such contour";
    EXPECT_FALSE(isContourCorner(shape.s, 0, 9)) << "no such vertex";
}

TEST(CubicMeasures, PointTests) {
    // In raw units this row steps 5 and 5 again, leaving its ends 10 apart, and passes; the row
    // below steps 5 and then 6, and fails.
    const FixedPoint close[3] = {{0, 0}, {3, 4}, {6, 8}};
    EXPECT_TRUE(pointsAllClose(close, 3));
    const FixedPoint apart[3] = {{0, 0}, {3, 4}, {3, 10}};
    EXPECT_FALSE(pointsAllClose(apart, 3));

    EXPECT_TRUE(pointNearLine(P(5, 5), P(0, 0), P(10, 10), 0));
    EXPECT_TRUE(pointNearLine(P(0, 1), P(0, 0), P(10, 0), F(1)));
    // The tolerance is inclusive: a distance of exactly one point passes at F(1) and fails one raw
    // unit below.
    EXPECT_FALSE(pointNearLine(P(0, 1), P(0, 0), P(10, 0), F(1) - 1));
    EXPECT_TRUE(pointNearLine(P(3, 0), P(0, 0), P(10, 0), 0)) << "on the line";
    EXPECT_TRUE(pointNearLine(P(10, 0), P(0, 0), P(10, 0), 0)) << "an end point";
    EXPECT_TRUE(pointNearLine(P(1, 1), P(1, 1.5), P(1, 1.5), F(0.5))) << "a line of no length";
    EXPECT_FALSE(pointNearLine(P(1, 1), P(1, 1.5), P(1, 1.5), F(0.25)));
    // A diagonal across nearly the whole coordinate range: its squared length needs more
    // than 64 bits.
    const FixedPoint far1 = P(-30000, -30000), far2 = P(30000, 30000);
    EXPECT_TRUE(pointNearLine(P(0, 0), far1, far2, 0));
    EXPECT_TRUE(pointNearLine(P(1, 0), far1, far2, F(0.71))) << "0.7071 from the line";
    EXPECT_FALSE(pointNearLine(P(1, 0), far1, far2, F(0.70)));

    const BezierSegment a = seg(P(0, 0), P(1, 1), P(2, 2), P(3, 3));
    // The limit of 640 holds for v and h separately: b.p1 is off by 640 in both, about 905 in a
    // straight line, and still matches. One unit more in v fails.
    BezierSegment b = seg(P(3, 3), {F(2) + 640, F(2) - 640}, {F(1), F(1) + 600}, P(0, 0));
    EXPECT_TRUE(sameInnerControls(a, b)) << "swapped order, within 640";
    b.p1.v += 1;
    EXPECT_FALSE(sameInnerControls(a, b));

    // With v growing downward, (0, 0), (0, 1), (1, 0) goes right and then down to the left,
    // clockwise on the page.
    const FixedPoint clockwise[3] = {P(0, 0), P(0, 1), P(1, 0)};
    const FixedPoint counter[3] = {P(0, 0), P(1, 0), P(0, 1)};
    EXPECT_TRUE(triangleTurnsPositive(clockwise));
    EXPECT_FALSE(triangleTurnsPositive(counter));
    const FixedPoint rotated[3] = {P(0, 1), P(1, 0), P(0, 0)};
    EXPECT_TRUE(triangleTurnsPositive(rotated)) << "the same triangle from another start";
}

TEST(CubicMeasures, ContourConversions) {
    ShapeOwner square(makeShape({{rectPolygon(0, 0, 2, 3), 0}}));
    ShapeOwner target(newEmptyShape());
    ASSERT_EQ(contourToBezier(square.s, 0, target.s), 0);
    // A vertex takes three points of 8 bytes, 24 in all, and 44 bytes are left for the headers: 24
    // * 5 + 44 = 164.
    ASSERT_EQ(HandleSize(target.s), 24 * 5 + 44);
    const ShapeContour* c = shapeContour(target.s, 0);
    ASSERT_TRUE(c);
    EXPECT_TRUE(isBezierContour(c));
    EXPECT_EQ(c->pointCount, 15);
    EXPECT_EQ(shapeHeader(target.s)->contourCount, 1);
    for (int i = 0; i < 5; ++i)
        for (int k = 0; k < 3; ++k) EXPECT_EQ(contourPoints(c)[3 * i + k], rectPolygon(0, 0, 2, 3)[i]);

    ShapeOwner four(makeShape({{{P(0, 0), P(0, 1), P(1, 1), P(1, 0)}, kContourHasKinds}}));
    ShapeOwner t4(newEmptyShape());
    ASSERT_EQ(contourToBezier(four.s, 0, t4.s), 0);
    EXPECT_EQ(HandleSize(t4.s), 140) << "a 4-point polygon: 12 points, 140 bytes";
    // The source has its kinds flag set; the Bezier form must drop it, and the size of 140 leaves
    // no room for kinds.
    EXPECT_EQ(shapeContour(t4.s, 0)->flags & kContourHasKinds, 0);
    // Converting in place must not overwrite source points before they are read, as the result is
    // three times as long.
    EXPECT_EQ(contourToBezier(four.s, 0, four.s), 0) << "the target may be the source";
    EXPECT_EQ(shapeContour(four.s, 0)->pointCount, 12);
    EXPECT_EQ(contourToBezier(four.s, 3, t4.s), paramErr);

    std::vector<FixedPoint> triples = asTriples({P(0, 0), P(0, 10), P(10, 10)});
    ShapeOwner curve(makeShape({{triples, kContourBezier}}));
    ExtendedPoint* points = nullptr;
    // Three triples are nine points; leaving out the control before the first anchor and the one
    // after the last gives 7, a run of two segments. The caller disposes of the array.
    ASSERT_EQ(contourToExtendedPoints(curve.s, 0, &points), 7);
    EXPECT_EQ(narrowPoint(points[0]), P(0, 0)) << "from the first anchor";
    EXPECT_EQ(narrowPoint(points[6]), P(10, 10)) << "to the last anchor";
    PtrDispose(points);

    ExtendedSegment e;
    ExtendedPoint* end = contourSegmentExtended(curve.s, 0, 1, false, &e);
    // The return value points just past the last point written, so it also tells success from the
    // null given for a missing segment.
    EXPECT_EQ(end, &e.p3 + 1);
    EXPECT_EQ(narrowPoint(e.p0), P(0, 10));
    EXPECT_EQ(narrowPoint(e.p3), P(10, 10));
    contourSegmentExtended(curve.s, 0, 0, true, &e);
    EXPECT_EQ(narrowPoint(e.p0), P(10, 10)) << "reversed: the last segment, backwards";
    EXPECT_EQ(narrowPoint(e.p3), P(0, 10));
    // Three vertices have two segments, 0 and 1, as the contour is not closed by itself; 2 is
    // refused.
    EXPECT_EQ(contourSegmentExtended(curve.s, 0, 2, false, &e), nullptr);
}

}  // namespace
