// Crossings of cubic segments against a double-precision subdivision reference, the
// overlap codes, locating points and cutting out loops.
#include "geometry/segment_intersection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "geometry/cubic_measures.h"
#include "geometry/shape_scratch.h"
#include "geometry/tests/geometry_test_support.h"

namespace {

constexpr Fixed kHighPrecision = 0x4000000;

// A point in doubles, v before h as in FixedPoint, for the reference computations.
struct DP {
    double v, h;
};

DP eval(const DP* c, double t) {
    double u = 1 - t;
    // The Bernstein weights, which add up to 1; at t = 1/2 they are 1/8, 3/8, 3/8 and 1/8.
    double a = u * u * u, b = 3 * u * u * t, cc = 3 * u * t * t, d = t * t * t;
    return {a * c[0].v + b * c[1].v + cc * c[2].v + d * c[3].v, a * c[0].h + b * c[1].h + cc * c[2].h + d * c[3].h};
}

void splitHalf(const DP* c, DP* l, DP* r) {
    auto mid = [](DP a, DP b) { return DP{(a.v + b.v) / 2, (a.h + b.h) / 2}; };
    // De Casteljau's construction at t = 1/2: midpoints of midpoints give the control points of
    // both halves, which share the point m. The left output must not be the input array, since
    // c[3] is read after it is filled.
    DP m01 = mid(c[0], c[1]), m12 = mid(c[1], c[2]), m23 = mid(c[2], c[3]);
    DP m012 = mid(m01, m12), m123 = mid(m12, m23), m = mid(m012, m123);
    l[0] = c[0], l[1] = m01, l[2] = m012, l[3] = m;
    r[0] = m, r[1] = m123, r[2] = m23, r[3] = c[3];
}

void boxOf(const DP* c, double* box) {
    // The order is least v, least h, greatest v, greatest h. A cubic stays within the hull of its
    // control points, so this box holds the whole piece without being tight.
    box[0] = box[2] = c[0].v, box[1] = box[3] = c[0].h;
    for (int i = 1; i < 4; ++i) {
        box[0] = std::min(box[0], c[i].v), box[2] = std::max(box[2], c[i].v);
        box[1] = std::min(box[1], c[i].h), box[3] = std::max(box[3], c[i].h);
    }
}

// Crossings of two cubics by subdivision in doubles, as (point, ta, tb).
struct RefCrossing {
    DP p;
    double ta, tb;
};

// Halves both curves together and drops pairs whose boxes are apart, until depth runs out and the
// pieces are short enough to be treated as lines. a0 to a1 and b0 to b1 are the parameter ranges
// of the pieces within the whole curves.
void reference(const DP* a, double a0, double a1, const DP* b, double b0, double b1, int depth,
               std::vector<RefCrossing>* out) {
    double ba[4], bb[4];
    boxOf(a, ba);
    boxOf(b, bb);
    // Strict comparisons keep boxes that merely touch, so a crossing right at a split is not lost.
    if (ba[0] > bb[2] || bb[0] > ba[2] || ba[1] > bb[3] || bb[1] > ba[3]) return;
    if (depth == 0) {
        // Chords.
        double d = (a[3].h - a[0].h) * (b[3].v - b[0].v) - (a[3].v - a[0].v) * (b[3].h - b[0].h);
        // Parallel chords have no single crossing.
        if (d == 0) return;
        // Solves a0 + s * da = b0 + u * db for the two chords by cross products; s and u are the
        // fractions along the chords of a and b.
        double s = ((b[0].h - a[0].h) * (b[3].v - b[0].v) - (b[0].v - a[0].v) * (b[3].h - b[0].h)) / d;
        double u = ((b[0].h - a[0].h) * (a[3].v - a[0].v) - (b[0].v - a[0].v) * (a[3].h - a[0].h)) / d;
        // Both ends of a chord count, so a crossing at a joint may be found in each neighbouring
        // piece; the search for near equals below keeps one of them.
        if (s < 0 || s > 1 || u < 0 || u > 1) return;
        // The fraction is carried back to the whole curve: s = 0.5 on a piece from 0.25 to 0.5
        // gives 0.375.
        RefCrossing c{{a[0].v + s * (a[3].v - a[0].v), a[0].h + s * (a[3].h - a[0].h)}, a0 + s * (a1 - a0), b0 + u * (b1 - b0)};
        for (const RefCrossing& k : *out) {
            if (std::hypot(k.p.v - c.p.v, k.p.h - c.p.h) < 1e-6) return;
        }
        out->push_back(c);
        return;
    }
    DP al[4], ar[4], bl[4], br[4];
    splitHalf(a, al, ar);
    splitHalf(b, bl, br);
    double am = (a0 + a1) / 2, bm = (b0 + b1) / 2;
    // Either half of one curve may meet either half of the other, so all four pairs are followed.
    reference(al, a0, am, bl, b0, bm, depth - 1, out);
    reference(al, a0, am, br, bm, b1, depth - 1, out);
    reference(ar, am, a1, bl, b0, bm, depth - 1, out);
    reference(ar, am, a1, br, bm, b1, depth - 1, out);
}

BezierSegment toSegment(const DP* c) { return {P(c[0].v, c[0].h), P(c[1].v, c[1].h), P(c[2].v, c[2].h), P(c[3].v, c[3].h)}; }

// The angle between the curves' directions in radians, from 0 to pi. Each tangent is a difference
// over a short stretch round the parameter, cut off at 0 and 1; its length does not matter to
// atan2.
double angleBetween(const DP* a, double ta, const DP* b, double tb) {
    auto tangent = [](const DP* c, double t) {
        DP p = eval(c, std::max(0.0, t - 1e-4)), q = eval(c, std::min(1.0, t + 1e-4));
        return DP{q.v - p.v, q.h - p.h};
    };
    DP u = tangent(a, ta), w = tangent(b, tb);
    double cross = u.h * w.v - u.v * w.h, dot = u.h * w.h + u.v * w.v;
    return std::fabs(std::atan2(cross, dot));
}

TEST(SegmentIntersection, CrossingsAgreeWithADoubleSubdivisionReference) {
    std::mt19937 rng(2026);
    std::uniform_real_distribution<double> coord(0, 100);
    int compared = 0;
    for (int trial = 0; trial < 300; ++trial) {
        DP a[4], b[4];
        for (DP& p : a) p = {coord(rng), coord(rng)};
        for (DP& p : b) p = {coord(rng), coord(rng)};
        BezierSegment sa = toSegment(a), sb = toSegment(b);
        // Reads the control points back from their fixed values, so that the reference works on
        // the same curves as the code under test and not on the unrounded ones. This relies on a
        // BezierSegment being four FixedPoints in a row.
        for (int i = 0; i < 4; ++i) a[i] = {D(reinterpret_cast<FixedPoint*>(&sa)[i].v), D(reinterpret_cast<FixedPoint*>(&sa)[i].h)};
        for (int i = 0; i < 4; ++i) b[i] = {D(reinterpret_cast<FixedPoint*>(&sb)[i].v), D(reinterpret_cast<FixedPoint*>(&sb)[i].h)};
        std::vector<RefCrossing> want;
        // After 16 halvings a piece spans 1/65536 of its curve.
        reference(a, 0, 1, b, 0, 1, 16, &want);
        // Grazing crossings and crossings close together are ill-conditioned in 16.16.
        bool clean = want.size() <= 20;
        for (size_t i = 0; i < want.size(); ++i) {
            // Drops pairs that meet at less than 0.05 radians, about 3 degrees; the next line
            // drops crossings within half a point of each other.
            clean &= angleBetween(a, want[i].ta, b, want[i].tb) > 0.05;
            for (size_t j = 0; j < i; ++j) clean &= std::hypot(want[i].p.v - want[j].p.v, want[i].p.h - want[j].p.h) > 0.5;
        }
        if (!clean) continue;
        SCOPED_TRACE(trial);
        int16_t n = -1;
        ASSERT_EQ(intersectSegments(sa, nullptr, sb, nullptr, kHighPrecision, &n), 0);
        ASSERT_EQ(n, static_cast<int16_t>(want.size()));
        ++compared;
        // The call leaves its crossings, parameters and split pieces in this scratch record, so
        // they are read before the next intersection is asked for.
        CurveIntersectionScratch& s = curveIntersectionScratch();
        for (const RefCrossing& w : want) {
            int k = -1;
            for (int i = 0; i < n; ++i) {
                // Matched by position, as the two methods need not list the crossings in the same
                // order.
                if (std::hypot(D(s.crossings[i].v) - w.p.v, D(s.crossings[i].h) - w.p.h) < 0.01) k = i;
            }
            ASSERT_GE(k, 0) << "no crossing near (" << w.p.v << ", " << w.p.h << ")";
            EXPECT_NEAR(D(s.firstParameters[k]), w.ta, 2e-3);
            EXPECT_NEAR(D(s.secondParameters[k]), w.tb, 2e-3);
        }
        // Both runs of pieces pass through every crossing, in parameter order.
        for (int i = 0; i < n; ++i) {
            // n crossings cut a segment into n + 1 cubics that share their ends, 3 * (n + 1) + 1
            // points in all. Crossing i is at index 3 * (i + 1): with two crossings, at 3 and 6,
            // and the end of the segment at 9.
            FixedPoint pa = s.firstSplit[3 * (i + 1)], pb = s.secondSplit[3 * (i + 1)];
            bool onA = false, onB = false;
            // The second segment may pass the crossings in another order than the first, so each
            // joint is compared with all of them.
            for (int k = 0; k < n; ++k) onA |= pa == s.crossings[k], onB |= pb == s.crossings[k];
            EXPECT_TRUE(onA && onB);
        }
        if (n > 0) {
            EXPECT_EQ(s.firstSplit[0], sa.p0);
            EXPECT_EQ(s.firstSplit[3 * n + 3], sa.p3);
            EXPECT_EQ(s.secondSplit[3 * n + 3], sb.p3);
        }
    }
    // More than half of the 300 trials must get past the filter, or the agreement would say
    // little.
    EXPECT_GT(compared, 150);
}

TEST(SegmentIntersection, EndsThatTouchAreNoCrossings) {
    BezierSegment a{P(0, 0), P(0, 30), P(30, 60), P(60, 60)};
    struct Case {
        const char* why;
        BezierSegment b;
    };
    // Touching at one end or at both must give a count of 0, whichever ends they are.
    const Case cases[] = {
        {"shared start", {P(0, 0), P(-20, 10), P(-40, 30), P(-50, 60)}},
        {"start on end", {P(60, 60), P(80, 60), P(90, 90), P(100, 100)}},
        {"lens", {P(0, 0), P(30, 0), P(60, 30), P(60, 60)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        int16_t n = -1;
        EXPECT_EQ(intersectSegments(a, nullptr, c.b, nullptr, kHighPrecision, &n), 0);
        EXPECT_EQ(n, 0);
    }
}

TEST(SegmentIntersection, TooManyCrossingsCountAsNone) {
    // A segment against itself: every leaf meets its twin along a line.
    BezierSegment a{P(0, 0), P(0, 30), P(30, 60), P(60, 60)};
    int16_t n = -1;
    // The call still returns 0, so the count looks the same as for segments that do not meet.
    EXPECT_EQ(intersectSegments(a, nullptr, a, nullptr, kHighPrecision, &n), 0);
    EXPECT_EQ(n, 0);
}

TEST(SegmentIntersection, SplitsBothSegmentsIntoTheCallersBuffers) {
    // The two diagonals of a square, with each inner control point on an end. That makes them
    // straight and symmetric, so they meet at (50, 50), halfway along both.
    BezierSegment a{P(0, 0), P(0, 0), P(100, 100), P(100, 100)}, b{P(0, 100), P(0, 100), P(100, 0), P(100, 0)};
    FixedPoint pa[64], pb[64];
    int16_t n = 0;
    EXPECT_EQ(intersectAndSplitSegments(&a, &b, 0x10000, &n, pa, pb), 0);
    ASSERT_EQ(n, 1);
    EXPECT_EQ(pa[3], P(50, 50));
    EXPECT_EQ(pb[3], P(50, 50));
    // One crossing gives two pieces and seven points, so index 6 holds the end of each segment.
    EXPECT_EQ(pa[6], a.p3);
    EXPECT_EQ(pb[6], b.p3);
    // Straight segments are not subdivided: the parameter comes from the bisection.
    Fixed t = curveIntersectionScratch().firstParameters[0];
    EXPECT_EQ(t, solveSegmentCoordinate(widenSegment(a), F(50), F(50)));
    EXPECT_NEAR(D(t), 0.5, 1e-4);
}

TEST(SegmentIntersection, OverlapCodesNameTheOrderOfTheEnds) {
    BezierSegment a{P(0, 0), P(0, 40), P(40, 80), P(80, 80)};
    BezierSegment reversed{a.p3, a.p2, a.p1, a.p0};
    Fixed ta0, ta1, tb0, tb1;
    EXPECT_EQ(segmentsOverlap(a, nullptr, reversed, nullptr, &ta0, &ta1, &tb0, &tb1), kOverlapBInsideAReversed);
    // The whole of both segments is shared, and each range runs from 0 to 0x10000, which is 1 in
    // 16.16. The ranges rise even though the segments run in opposite directions; the code carries
    // the direction.
    EXPECT_EQ(ta0, 0);
    EXPECT_EQ(ta1, 0x10000);
    EXPECT_EQ(tb0, 0);
    EXPECT_EQ(tb1, 0x10000);

    BezierSegment piece;
    // Cuts out the middle half, from 0x4000 = 0.25 to 0xC000 = 0.75.
    subSegment(a, 0x4000, 0xC000, &piece);
    EXPECT_EQ(segmentsOverlap(a, nullptr, piece, nullptr, &ta0, &ta1, nullptr, nullptr), kOverlapBInsideA);
    EXPECT_LT(ta0, ta1);
    EXPECT_NEAR(D(ta0), 0.25, 2e-3);
    EXPECT_NEAR(D(ta1), 0.75, 2e-3);
    // With the roles swapped, the range within the longer segment comes back in the second pair;
    // ranges that are not wanted may be null.
    EXPECT_EQ(segmentsOverlap(piece, nullptr, a, nullptr, nullptr, nullptr, &tb0, &tb1), kOverlapAInsideB);
    EXPECT_NEAR(D(tb0), 0.25, 2e-3);

    // Partly overlapping: A's second half against the piece from 1/2 on, extended.
    BezierSegment firstHalf, secondHalf;
    subSegment(a, 0, 0x8000, &firstHalf);
    subSegment(a, 0x4000, 0x10000, &secondHalf);
    EXPECT_EQ(segmentsOverlap(firstHalf, nullptr, secondHalf, nullptr, &ta0, &ta1, &tb0, &tb1), 0x213);
    // The pieces cover 0 to 1/2 and 1/4 to 1 of the curve and share 1/4 to 1/2. That starts at
    // (1/4) / (1/2) = 0.5 of the first and ends at (1/4) / (3/4) = 1/3 of the second.
    EXPECT_NEAR(D(ta0), 0.5, 2e-3);
    EXPECT_NEAR(D(tb1), 1.0 / 3, 2e-3);

    // The same curve moved by 10 points in h: alike in shape, but with no stretch in common.
    BezierSegment apart{P(0, 10), P(0, 50), P(40, 90), P(80, 90)};
    EXPECT_EQ(segmentsOverlap(a, nullptr, apart, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
}

TEST(SegmentIntersection, LocatesPointsOnASegment) {
    BezierSegment a{P(0, 0), P(0, 40), P(40, 80), P(80, 80)};
    ExtendedSegment w = widenSegment(a);
    // Includes both ends, where the search has no room on one side.
    for (Fixed t : {0, 0x1000, 0x8000, 0xF000, 0x10000}) {
        SCOPED_TRACE(t);
        Fixed got = -1;
        ASSERT_TRUE(locatePointOnSegment(segmentPointAt(a, t), w, 8, 0, int64_t{0x10000} << 32, &got));
        EXPECT_NEAR(D(got), D(t), 2e-3);
    }
    Fixed got;
    // At h 20 the curve is at v of about 3, far from this point's 40.
    EXPECT_FALSE(locatePointOnSegment(P(40, 20), w, 8, 0, int64_t{0x10000} << 32, &got));
}

// The loop of a cubic in doubles: B(s) = B(u) with s < u gives, for the sum and product
// of s and u, a(sum^2 - product) + b sum + c = 0 in both coordinates (a, b, c the cubic,
// quadratic and linear coefficients). Answers false when the curve has no loop in [0, 1].
bool referenceLoop(const DP* c, double* s, double* u) {
    auto coefficients = [&](double DP::*k, double* a, double* b, double* l) {
        *a = -(c[0].*k) + 3 * (c[1].*k) - 3 * (c[2].*k) + (c[3].*k);
        *b = 3 * (c[0].*k) - 6 * (c[1].*k) + 3 * (c[2].*k);
        *l = 3 * ((c[1].*k) - (c[0].*k));
    };
    double av, bv, lv, ah, bh, lh;
    coefficients(&DP::v, &av, &bv, &lv);
    coefficients(&DP::h, &ah, &bh, &lh);
    // Eliminating the product from the two equations leaves sum * d = ah * lv - av * lh. When d is
    // 0 this does not settle the sum.
    double d = av * bh - ah * bv;
    if (d == 0) return false;
    double sum = -(av * lh - ah * lv) / d;
    // Divides by the larger cubic coefficient; they cannot both be 0 here, as d would be. For the
    // symmetric loop below, sum = 1 and product = 1 - 600 / 700 = 1/7, so s is about 0.173 and u
    // about 0.827.
    double product = std::abs(ah) > std::abs(av) ? sum * sum + (bh * sum + lh) / ah : sum * sum + (bv * sum + lv) / av;
    double disc = sum * sum - 4 * product;
    // s and u are the roots of x^2 - sum * x + product. A discriminant of 0 makes them equal, a
    // cusp and not a loop; a negative one gives no real pair.
    if (disc <= 0) return false;
    *s = (sum - std::sqrt(disc)) / 2;
    *u = (sum + std::sqrt(disc)) / 2;
    // s is the smaller, so these two tests put both in [0, 1]. The outputs are written even when
    // the answer is false.
    return *s >= 0 && *u <= 1;
}

TEST(SegmentIntersection, LoopsAreCutOut) {
    struct Case { DP c[4]; const char* why; };
    const Case cases[] = {
        {{{0, 0}, {-100, 150}, {-100, -50}, {0, 100}}, "symmetric loop"},
        // Both coordinates turn twice; the loop holds only the second turn of each.
        {{{63.5, 68.4375}, {24.875, 91.75}, {75.8125, 20.5}, {31.3125, 99}}, "loop after the first turns"},
        {{{48.6875, 2.0625}, {44.125, 75.3125}, {93.875, 28.5625}, {71.8125, 44.625}}, "loop near the end"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        BezierSegment loop = toSegment(c.c);
        double s = 0, u = 0;
        ASSERT_TRUE(referenceLoop(c.c, &s, &u));
        // Room for three cubics with shared ends: up to the crossing, round the loop, and on to
        // the end.
        FixedPoint out[10];
        ASSERT_TRUE(splitSegmentAtLoop(&loop, 0, out));
        EXPECT_EQ(out[0], loop.p0);
        EXPECT_EQ(out[9], loop.p3);
        // The middle segment starts and ends at the crossing.
        EXPECT_EQ(out[3], out[6]);
        DP p = eval(c.c, s);
        EXPECT_NEAR(D(out[3].v), p.v, 0.05);
        EXPECT_NEAR(D(out[3].h), p.h, 0.05);
        CurveIntersectionScratch& scratch = curveIntersectionScratch();
        // The scratch record holds both passes through the crossing, the earlier parameter in the
        // first list and the later in the second.
        EXPECT_NEAR(D(scratch.firstParameters[0]), s, 1e-3);
        EXPECT_NEAR(D(scratch.secondParameters[0]), u, 1e-3);
    }

    FixedPoint out[10];
    BezierSegment plain{P(0, 0), P(0, 40), P(40, 80), P(80, 80)};
    EXPECT_FALSE(splitSegmentAtLoop(&plain, 0, out));
    BezierSegment straight{P(0, 0), P(0, 0), P(80, 80), P(80, 80)};
    // A straight segment is refused even when no output array is given.
    EXPECT_FALSE(splitSegmentAtLoop(&straight, 0, nullptr));
}

TEST(SegmentIntersection, LoopsOfRandomSegmentsAgreeWithTheReference) {
    // Segments on a 1/16-point grid over 100 points. Loops that come close to an end of
    // the segment, or are tiny, are left out: there the answer rests on tolerances.
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> sixteenths(0, 1600);
    int loops = 0, plain = 0;
    for (int trial = 0; trial < 2000; ++trial) {
        SCOPED_TRACE(trial);
        DP c[4];
        // Sixteenths are exact in doubles and in 16.16, so rounding does not part the two curves.
        for (DP& q : c) q.v = sixteenths(rng) / 16.0, q.h = sixteenths(rng) / 16.0;
        double s = 0, u = 0;
        bool looped = referenceLoop(c, &s, &u);
        BezierSegment g = toSegment(c);
        if (isSegmentStraight(g)) continue;
        if (looped) {
            // p is the crossing, and a and b lie one and two thirds of the way round the loop;
            // their distance tells how large it is.
            DP p = eval(c, s), a = eval(c, (2 * s + u) / 3), b = eval(c, (s + 2 * u) / 3);
            bool clear = s > 0.02 && u < 0.98 && std::hypot(p.v - c[0].v, p.h - c[0].h) > 1 &&
                         std::hypot(p.v - c[3].v, p.h - c[3].h) > 1 && std::hypot(a.v - b.v, a.h - b.h) > 1;
            if (!clear) continue;
        }
        FixedPoint out[10];
        EXPECT_EQ(splitSegmentAtLoop(&g, 0, out), looped);
        // Counts both answers separately, so that the limits below show that each was tried often
        // enough.
        ++(looped ? loops : plain);
    }
    EXPECT_GT(loops, 50);
    EXPECT_GT(plain, 500);
}

}  // namespace
