/*
 * Checks the arithmetic on single cubic Bezier segments, in 16.16 fixed point and in a wider
 * 64-bit form, against a double-precision reference. Most tests compute a result for curves from a
 * shared table and compare it with reference() at the matching parameter, within a few units of
 * 1/65536 point. Where two routines must agree or pieces must join, the comparison is exact.
 * Pieces whose parameters may shift by rounding are judged by their distance to the curve instead.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "geometry/cubic_segment.h"
#include "geometry/tests/geometry_test_support.h"

namespace {

// units counts steps of the 16.16 format: 2.5 allows about 0.000038 points of error in each
// coordinate.
void expectNear(FixedPoint got, RefPoint want, double units) {
    EXPECT_NEAR(D(got.v), want.v, units / 65536);
    EXPECT_NEAR(D(got.h), want.h, units / 65536);
}

// Several tests pick entries 0 and 1 by index, so the order matters. Entry 1 brings in fractions
// and negative values; entry 2 spans only about 262 units, where rounding weighs most.
const BezierSegment kCurves[] = {
    seg(P(0, 0), P(0, 50), P(100, 50), P(100, 100)),
    seg(P(-250.5, 10.25), P(300, -40), P(-120, 600.75), P(400, 380)),
    seg(P(1, 1), P(1.001, 1.002), P(1.003, 0.999), P(1.004, 1.004)),
    seg(P(0, 0), P(100, 0), P(0, 0), P(100, 100)),  // a cusp-like S
};

TEST(CubicSegment, PointsAgainstReference) {
    for (const BezierSegment& s : kCurves) {
        EXPECT_EQ(segmentPointAt(s, 0), s.p0);
        EXPECT_EQ(segmentPointAt(s, 0x10000), s.p3);
        for (Fixed t : {1, 0x1000, 0x5555, 0x8000, 0xC000, 0xFFFF}) {
            SCOPED_TRACE(t);
            expectNear(segmentPointAt(s, t), reference(s, t / 65536.0), 2.5);
        }
        BezierSegment a, b;
        splitSegmentHalf(s, &a, &b);
        FixedPoint m = segmentPointAt(s, 0x8000);
        EXPECT_LE(std::abs(m.v - a.p3.v), 3);
        EXPECT_LE(std::abs(m.h - a.p3.h), 3);
        // Outside [0, 1] the answer means nothing, but an add-on module may ask for it
        // without overflowing the arithmetic.
        for (Fixed t : {kFixedMin, -0x4000000, 0x4000000, kFixedMax}) segmentPointAt(s, t);
        ExtendedPoint e;
        extendedSegmentPointAt(&e, widenSegment(s), 0x4000);
        EXPECT_EQ(narrowPoint(e), segmentPointAt(s, 0x4000));
    }
}

TEST(CubicSegment, Tangents) {
    for (const BezierSegment& s : kCurves) {
        for (Fixed t : {0x2000, 0x8000, 0xE000}) {
            SCOPED_TRACE(t);
            double u = t / 65536.0, w = 1 - u;
            // This is a third of the true derivative; the common factor 3 drops out when the
            // vector is divided by its length.
            double dv = w * w * (D(s.p1.v) - D(s.p0.v)) + 2 * w * u * (D(s.p2.v) - D(s.p1.v)) + u * u * (D(s.p3.v) - D(s.p2.v));
            double dh = w * w * (D(s.p1.h) - D(s.p0.h)) + 2 * w * u * (D(s.p2.h) - D(s.p1.h)) + u * u * (D(s.p3.h) - D(s.p2.h));
            double len = std::hypot(dv, dh);
            // Entry 2 of the table is skipped at every t: its consecutive control points lie at
            // most about 0.005 apart and the weights w*w, 2*w*u and u*u add up to 1, so len can't
            // reach 0.01.
            if (len < 0.01) continue;  // rounding dominates tiny derivatives
            FixedPoint got = segmentTangentAt(s, t);
            EXPECT_NEAR(D(got.v), dv / len, 2e-3);
            EXPECT_NEAR(D(got.h), dh / len, 2e-3);
        }
    }
    // Retracted handles fall back to the next point that differs.
    const BezierSegment straight = seg(P(0, 0), P(0, 0), P(3, 4), P(3, 4));
    // At both ends the handle lies on its anchor and the derivative is zero; the direction comes
    // from (3, 4), whose length 5 gives 0.6 and 0.8.
    for (Fixed t : {0, 0x10000}) {
        FixedPoint tangent = segmentTangentAt(straight, t);
        EXPECT_NEAR(D(tangent.v), 0.6, 1.0 / 65536);
        EXPECT_NEAR(D(tangent.h), 0.8, 1.0 / 65536);
    }
    // The raw handle {10, 20} would give a tangent of about (0.447, 0.894); passing over it leaves
    // the direction to (0, 2), which is exactly (0, 1).
    const BezierSegment backToStart = seg(P(0, 0), {10, 20}, P(0, 2), P(0, 2));
    EXPECT_EQ(segmentTangentAt(backToStart, 0), P(0, 1)) << "start handle within 64 units";
    const BezierSegment point = seg(P(1, 1), P(1, 1), P(1, 1), P(1, 1));
    EXPECT_EQ(segmentTangentAt(point, 0x8000), (FixedPoint{0, 0}));
}

TEST(CubicSegment, Midpoints) {
    const BezierSegment s = kCurves[0];
    FixedPoint doubled, plain;
    // The third argument asks for twice the midpoint, and the result tells whether the output
    // really is doubled. The fourth chooses a curve of four points, read from &s.p0 onward, over a
    // line of two.
    EXPECT_TRUE(segmentMidpoint(&s.p0, &doubled, true, true));
    EXPECT_FALSE(segmentMidpoint(&s.p0, &plain, false, true));
    expectNear(plain, reference(s, 0.5), 1);
    EXPECT_LE(std::abs(doubled.v - 2 * plain.v), 1);
    // The sum 30000 + 32000 = 62000 exceeds the 16.16 limit just below 32768, so the plain
    // midpoint comes back with false and must not be halved again.
    const FixedPoint line[2] = {P(30000, -30000), P(32000, -32000)};
    EXPECT_FALSE(segmentMidpoint(line, &plain, true, false)) << "the doubled point would overflow";
    EXPECT_EQ(plain, P(31000, -31000));
    const FixedPoint small[2] = {P(1, 2), P(3, 5)};
    EXPECT_TRUE(segmentMidpoint(small, &doubled, true, false));
    EXPECT_EQ(doubled, P(4, 7));
}

// Every point of a piece from ta to tb lies on the original at the matching parameter.
void expectPieceOf(const BezierSegment& piece, const BezierSegment& s, double ta, double tb, double units) {
    for (Fixed u : {0, 0x4000, 0x8000, 0xC000, 0x10000})
        expectNear(segmentPointAt(piece, u), reference(s, ta + u / 65536.0 * (tb - ta)), units);
}

// The distance in points from p to the curve: dense samples, then a local refinement.
double distanceToCurve(const BezierSegment& s, FixedPoint p) {
    auto dist = [&](double t) {
        RefPoint r = reference(s, t);
        return std::hypot(r.v - D(p.v), r.h - D(p.h));
    };
    double best = 0;
    for (int i = 0; i <= 4096; ++i)
        if (dist(i / 4096.0) < dist(best)) best = i / 4096.0;
    double lo = std::max(0.0, best - 1.0 / 4096), hi = std::min(1.0, best + 1.0 / 4096);
    // Each round keeps two thirds of the bracket, so 60 rounds shrink it by a factor of about
    // 3.7e10. This relies on a single minimum between lo and hi.
    for (int i = 0; i < 60; ++i) {
        double a = lo + (hi - lo) / 3, b = hi - (hi - lo) / 3;
        (dist(a) < dist(b) ? hi : lo) = dist(a) < dist(b) ? b : a;
    }
    return dist((lo + hi) / 2);
}

TEST(CubicSegment, Splitting) {
    for (const BezierSegment& s : kCurves) {
        BezierSegment a, b;
        splitSegmentHalf(s, &a, &b);
        expectPieceOf(a, s, 0, 0.5, 4);
        expectPieceOf(b, s, 0.5, 1, 4);
        for (Fixed t : {0x3000, 0xA000}) {
            SCOPED_TRACE(t);
            splitSegmentAt(s, t, &a, &b);
            EXPECT_EQ(a.p3, b.p0);
            expectPieceOf(a, s, 0, t / 65536.0, 6);
            expectPieceOf(b, s, t / 65536.0, 1, 6);
        }
        BezierSegment piece;
        // The range is 0.125 to 0.75. Inner points are tested by distance only, so a slight slide
        // along the curve passes, while leaving it by 12 units fails.
        subSegment(s, 0x2000, 0xC000, &piece);
        expectNear(piece.p0, reference(s, 0.125), 6);
        for (Fixed u : {0x2000, 0x8000, 0xE000}) EXPECT_LT(distanceToCurve(s, segmentPointAt(piece, u)), 12.0 / 65536);
        subSegment(s, 0, 0x10000, &piece);
        EXPECT_EQ(piece, s);
        subSegment(s, 0, 0x4000, &piece);
        splitSegmentAt(s, 0x4000, &a, &b);
        EXPECT_EQ(piece, a);
    }
    // Handles within 64 units split into straight halves with retracted handles.
    const BezierSegment nearlyStraight = seg(P(0, 0), {30, -20}, {F(10) - 64, F(10) + 5}, P(10, 10));
    BezierSegment a, b;
    splitSegmentAt(nearlyStraight, 0x8000, &a, &b);
    // p2 is off by exactly 64 units in v, so the limit itself still counts as near.
    EXPECT_EQ(a.p0, a.p1);
    EXPECT_EQ(a.p2, a.p3);
    EXPECT_EQ(b.p0, b.p1);
    EXPECT_EQ(b.p2, b.p3);
    EXPECT_EQ(a.p3, segmentPointAt(nearlyStraight, 0x8000));
}

TEST(CubicSegment, ExtendedSplittingKeepsPrecision) {
    const BezierSegment s = kCurves[1];
    const ExtendedSegment e = widenSegment(s);
    ExtendedSegment a, b, a2, b2;
    splitExtendedSegmentAtExact(e, 0x5000, &a, &b);
    splitExtendedSegmentAt(e, 0x5000, &a2, &b2);
    // 0x5000 is 0.3125. The divisor 281474976710656 is 2^48: the 64-bit coordinates carry 48
    // fraction bits, 32 more than 16.16.
    const double t = 0x5000 / 65536.0;
    RefPoint m = reference(s, t);
    EXPECT_NEAR(a.p3.v / 281474976710656.0, m.v, 1e-9);
    EXPECT_NEAR(a.p3.h / 281474976710656.0, m.h, 1e-9);
    EXPECT_EQ(a.p3, b.p0);
    EXPECT_NEAR(a2.p3.v / 281474976710656.0, m.v, 4.0 / 65536) << "the cheaper split is close";

    // Thirty halvings of the 64-bit form still land on the curve.
    ExtendedSegment cur = e, first, second;
    // At 2^-30 the curve has moved only about 1.5e-6 points in v, a tenth of a 16.16 unit but well
    // above the 1e-9 tolerance, so rounding to 16.16 on the way would show.
    for (int i = 0; i < 30; ++i) {
        splitExtendedSegmentHalf(cur, &first, &second);
        cur = first;
    }
    RefPoint near0 = reference(s, std::ldexp(1.0, -30));
    EXPECT_NEAR(cur.p3.v / 281474976710656.0, near0.v, 1e-9);
    EXPECT_NEAR(cur.p3.h / 281474976710656.0, near0.h, 1e-9);

    ExtendedSegment rest = e;
    FixedPoint out[4];
    // The cut writes the first piece as four narrow points, returns the position after them and
    // leaves the remainder in rest, whose narrowed start must equal out[3] so that repeated cuts
    // join.
    EXPECT_EQ(cutExtendedSegmentAt(&rest, 0x8000, out), out + 4);
    EXPECT_EQ(out[0], s.p0);
    EXPECT_EQ(narrowPoint(rest.p3), s.p3);
    EXPECT_EQ(narrowPoint(rest.p0), out[3]);
}

TEST(CubicSegment, SplittingAtManyParameters) {
    const BezierSegment s = kCurves[1];
    const Fixed ts[3] = {0x2000, 0x8000, 0xE000};
    // Three cuts give four pieces that share their joints: 3 * 4 + 1 = 13 points, with piece i
    // starting at run[3 * i].
    FixedPoint run[13];
    ASSERT_EQ(splitSegmentAtMany(s, ts, 3, run), run + 13);
    EXPECT_EQ(run[0], s.p0);
    EXPECT_EQ(run[12], s.p3);
    const double bounds[5] = {0, 0.125, 0.5, 0.875, 1};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        BezierSegment piece{run[3 * i], run[3 * i + 1], run[3 * i + 2], run[3 * i + 3]};
        // The remainders are split at 16.16 quotients, so the pieces' ends move along the
        // curve by a rounding of the parameter; their points stay on it.
        RefPoint start = reference(s, bounds[i]);
        EXPECT_NEAR(D(piece.p0.v), start.v, 0.02);
        EXPECT_NEAR(D(piece.p0.h), start.h, 0.02);
        for (Fixed u : {0x2000, 0x8000, 0xE000}) EXPECT_LT(distanceToCurve(s, segmentPointAt(piece, u)), 12.0 / 65536);
    }
    // After a parameter of 1 the remaining points are still written, all as the end point, so the
    // last piece, 9 to 12, collapses to a single point.
    const Fixed early[3] = {0x4000, 0x10000, 0x10000};
    FixedPoint padded[13];
    splitSegmentAtMany(s, early, 3, padded);
    for (int k = 8; k < 13; ++k) EXPECT_EQ(padded[k], s.p3) << k;
    EXPECT_EQ(padded[7], s.p3) << "the piece that ends the run ends at the end point";
}

TEST(CubicSegment, DerivativeRoots) {
    // count says how many of t1 and t2 are compared. For the S, the differences 3, -5, 3 lead to
    // 16t^2 - 16t + 3 = 0, hence 0.25 and 0.75; in the flat case a root at exactly 1 counts.
    struct Case { double a, b, c, d; int16_t count; double t1, t2; const char* why; };
    const Case cases[] = {
        {0, 0, 0, 0, 0, 0, 0, "all equal"},
        {0, 1, 2, 3, 0, 0, 0, "a straight rise"},
        {0, 1, 1, 0, 1, 0.5, 0, "a symmetric hump"},
        {0, 3, -2, 1, 2, 0.25, 0.75, "an S with two turns"},
        {0, 2, 3, 3, 1, 1.0, 0, "flat at the end"},
        {0, 1, 3, 6, 0, 0, 0, "accelerating, no turn"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Fixed t1 = -1, t2 = -1;
        ASSERT_EQ(derivativeRoots(F(c.a), F(c.b), F(c.c), F(c.d), &t1, &t2), c.count);
        if (c.count >= 1) {
            EXPECT_NEAR(D(t1), c.t1, 1e-3);
        }
        if (c.count == 2) {
            EXPECT_NEAR(D(t2), c.t2, 1e-3);
        }
    }
    Fixed t1, t2;
    // The combination d - 3c + 3b - a is 230000 points, about 1.5e10 in 16.16 units, well past the
    // 32-bit limit of 2.1e9.
    EXPECT_EQ(derivativeRoots(F(-30000), F(30000), F(-30000), F(20000), &t1, &t2), 2)
        << "coefficients beyond 32 bits do not overflow";

    int16_t nh = 0, nv = 0;
    Fixed th[2], tv[2];
    // h turns twice (near 0.211 and 0.789), v once (near 0.506).
    EXPECT_TRUE(segmentExtremaParameters(seg(P(0, 0), P(10, 10), P(10, -10), P(0.5, 0)), &nh, &nv, th, tv));
    ASSERT_EQ(nh, 2);
    ASSERT_EQ(nv, 1);
    EXPECT_NEAR(D(th[0]), 0.2113, 1e-3) << "sorted ascending";
    EXPECT_NEAR(D(th[1]), 0.7887, 1e-3);
    EXPECT_NEAR(D(tv[0]), 0.5063, 1e-3);
    EXPECT_FALSE(segmentExtremaParameters(seg(P(0, 0), P(0, 50), P(100, 50), P(100, 100)), &nh, &nv, th, tv))
        << "a monotone segment has none";
    // This segment does turn in h and v, but its ends coincide, so a false result doesn't prove a
    // segment monotone.
    EXPECT_FALSE(segmentExtremaParameters(seg(P(0, 0), P(10, 10), P(10, -10), P(0, 0)), &nh, &nv, th, tv))
        << "closed on itself";
    EXPECT_TRUE(extendedSegmentExtremaParameters(widenSegment(seg(P(0, 0), P(10, 10), P(10, -10), P(0.5, 0))), &nh,
                                                 &nv, th, tv));
}

TEST(CubicSegment, QuadraticsAndReversedHandles) {
    BezierSegment c;
    const FixedPoint q0 = P(0, 0), q1 = P(30, 90), q2 = P(60, 0);
    // Raising the degree keeps the curve: the handles sit two thirds of the way to q1, at (20, 60)
    // and (40, 60).
    quadraticToCubic(q0, q1, q2, &c);
    for (Fixed tf : {0x4000, 0x8000, 0xCCCC}) {
        double t = tf / 65536.0, u = 1 - t;
        RefPoint want{u * u * D(q0.v) + 2 * u * t * D(q1.v) + t * t * D(q2.v),
                      u * u * D(q0.h) + 2 * u * t * D(q1.h) + t * t * D(q2.h)};
        expectNear(segmentPointAt(c, tf), want, 3);
    }

    // A tiny handle pointing back against the chord is retracted; a normal one stays.
    BezierSegment s = seg(P(0, 0), {0, -3000}, P(0, 70), P(0, 100));
    retractReversedHandles(&s);
    EXPECT_EQ(s.p1, s.p0);
    EXPECT_EQ(s.p2, P(0, 70));
    BezierSegment back = seg(P(0, 0), P(0, 30), {0, F(100) + 500}, P(0, 100));
    retractReversedHandles(&back);
    EXPECT_EQ(back.p2, back.p3) << "the end handle overshoots the end a little";
    EXPECT_EQ(back.p1, P(0, 30));
    BezierSegment normal = kCurves[0];
    retractReversedHandles(&normal);
    EXPECT_EQ(normal, kCurves[0]);
}

TEST(CubicSegment, ExtendedPointArrays) {
    std::vector<ExtendedPoint> points = {widenPoint(P(1, 2)), widenPoint(P(3, 4)), widenPoint(P(5, 6))};
    Handle copy = reversedExtendedCopy(points.data(), 3);
    ASSERT_TRUE(copy);
    // Three points of two 64-bit coordinates take 3 * 16 = 48 bytes. The caller disposes of the
    // copy.
    ASSERT_EQ(HandleSize(copy), 48);
    EXPECT_EQ(HandleAs<ExtendedPoint>(copy)[0], points[2]);
    EXPECT_EQ(HandleAs<ExtendedPoint>(copy)[2], points[0]);
    HandleDispose(copy);
    reverseExtendedPoints(points.data(), 3);
    EXPECT_EQ(narrowPoint(points[0]), P(5, 6));
    EXPECT_EQ(narrowPoint(points[2]), P(1, 2));
    // The input stands for -2^-48; truncation toward zero would give 0, while rounding down gives
    // -1.
    EXPECT_EQ(narrowPoint({-1, -1}), (FixedPoint{-1, -1})) << "narrowing rounds toward minus infinity";
    EXPECT_EQ(reversedExtendedCopy(points.data(), -1), nullptr);
}

}  // namespace
