// Recursive subdivision of two segments with bounding-box pruning down to chords, which
// are intersected as straight segments.
#include "geometry/segment_intersection.h"

#include <algorithm>
#include <cstdlib>

#include "geometry/cubic_measures.h"
#include "geometry/fixed_values.h"
#include "geometry/format_rules.h"
#include "geometry/point_list_orientation.h"
#include "geometry/segment_predicates.h"
#include "geometry/shape_scratch.h"
#include "toolbox/fixed_math.h"

namespace {

constexpr Fixed kOne = 0x10000;
// The parameter 1.0 as an interval end. The high word is the 16.16 value; the low 32 bits keep the
// fractions that repeated halving produces.
constexpr int64_t kWholeEnd = static_cast<int64_t>(kOne) << 32;

// Read by the search: whether collinear chords are recorded as crossings.
uint8_t gCollectOverlaps = 0;
// Grows by one in each call of intersectExtendedSegments and is not reset here, so the cost of one
// search is the difference of two readings.
uint64_t gSearchSteps = 0;

Fixed high(int64_t t) { return static_cast<Fixed>(t >> 32); }

// Boxes that miss each other by up to 64 units (1/1024) still meet, so rounding does not lose a
// touching pair: a.top 1064 against b.bottom 1000 passes. The subtraction is 64-bit because it
// would wrap at the lowest Fixed.
bool rectsMeet(const FixedRect& a, const FixedRect& b) {
    auto le = [](Fixed x, Fixed y) { return static_cast<int64_t>(x) - 64 <= y; };
    return le(a.top, b.bottom) && le(b.top, a.bottom) && le(a.left, b.right) && le(b.left, a.right);
}

// A cubic lies within the hull of its control points, so pieces whose control boxes are apart
// cannot cross and need no further subdivision.
bool controlRectsMeet(const ExtendedSegment& a, const ExtendedSegment& b) {
    FixedRect ra, rb;
    extendedSegmentControlBounds(a, &ra);
    extendedSegmentControlBounds(b, &rb);
    return rectsMeet(ra, rb);
}

// The coordinate in which the chord from s to e is longer (v on a tie).
bool useV(FixedPoint s, FixedPoint e) {
    return std::llabs(static_cast<int64_t>(e.v) - s.v) >= std::llabs(static_cast<int64_t>(e.h) - s.h);
}

// t0 + (p - s) (t1 - t0) / (e - s) along the chord's longer coordinate.
Fixed chordParameter(FixedPoint p, FixedPoint s, FixedPoint e, Fixed t0, Fixed t1) {
    bool v = useV(s, e);
    Fixed num = v ? p.v - s.v : p.h - s.h, den = v ? e.v - s.v : e.h - s.h;
    // The longer coordinate is zero only when both ends coincide. Otherwise a point a quarter of
    // the way along a chord covering 0.5 to 1.0 gets 0.625. The result is not limited to t0..t1.
    if (den == 0) return t0;
    return t0 + FixedMulDiv(num, t1 - t0, den);
}

FixedPoint meanPoint(FixedPoint a, FixedPoint b) {
    return {static_cast<Fixed>((static_cast<int64_t>(a.v) + b.v) >> 1), static_cast<Fixed>((static_cast<int64_t>(a.h) + b.h) >> 1)};
}

// The three arrays share one index, which intersectSegments later uses to get from a parameter
// back to its crossing point. There is no bounds check here; intersectChords makes it first.
void record(int16_t* count, FixedPoint p, Fixed ta, Fixed tb) {
    CurveIntersectionScratch& s = curveIntersectionScratch();
    s.crossings[*count] = p;
    s.firstParameters[*count] = ta;
    s.secondParameters[*count] = tb;
    ++*count;
}

// The leaf of the search: both pieces are taken as their chords.
int16_t intersectChords(const ExtendedSegment& a, const ExtendedSegment& b, int64_t a0, int64_t a1, int64_t b0,
                        int64_t b1, int16_t* count) {
    FixedPoint A0 = narrowPoint(a.p0), A3 = narrowPoint(a.p3), B0 = narrowPoint(b.p0), B3 = narrowPoint(b.p3);
    FixedPoint p{};
    int16_t level = geometryFormatLevel();
    int16_t answer = segmentIntersection(level, A0, A3, B0, B3, &p);
    if (answer == kSegmentsApart) return 0;
    // Tested before anything is written, so a full record stays intact and the code travels up
    // through the recursion.
    if (*count >= CurveIntersectionScratch::kMaxCrossings) return kTooManyCrossings;
    Fixed ta0 = high(a0), ta1 = high(a1), tb0 = high(b0), tb1 = high(b1);
    if (answer == kSegmentsCross) {
        // An end hit takes the exact interval end, so neighbouring pieces agree on it. An
        // undivided segment is solved on the curve itself, since even a flat cubic need not
        // advance evenly along its chord; shorter pieces are interpolated.
        auto parameter = [&](const ExtendedSegment& s, FixedPoint s0, FixedPoint s3, int64_t t0, int64_t t1) {
            if (p == s0) return high(t0);
            if (p == s3) return high(t1);
            if (t0 != 0 || t1 != kWholeEnd) return chordParameter(p, s0, s3, high(t0), high(t1));
            return solveSegmentCoordinate(s, p.v, p.h);
        };
        Fixed ta = parameter(a, A0, A3, a0, a1);
        Fixed tb = parameter(b, B0, B3, b0, b1);
        record(count, p, ta, tb);
        return 0;
    }
    // findSegmentLoop turns this off, so collinear chords count as no crossing and the search goes
    // on.
    if (!gCollectOverlaps) return 0;
    // Chords with identical ends were already answered as apart, so a degenerate one here still
    // has some length, but too little to interpolate along.
    bool degenerateA = pointsNear(A0, A3), degenerateB = pointsNear(B0, B3);
    if (degenerateA || degenerateB) {
        p = degenerateA ? meanPoint(A0, A3) : meanPoint(B0, B3);
        Fixed midA = static_cast<Fixed>((static_cast<int64_t>(ta0) + ta1) >> 1);
        Fixed midB = static_cast<Fixed>((static_cast<int64_t>(tb0) + tb1) >> 1);
        // Below level 11 both segments get the middle of their interval; from 11 on a chord of
        // real length gets the parameter that belongs to p.
        if (level < 11) {
            record(count, p, midA, midB);
        } else {
            record(count, p, degenerateA ? midA : chordParameter(p, A0, A3, ta0, ta1),
                   degenerateB ? midB : chordParameter(p, B0, B3, tb0, tb1));
        }
        return 0;
    }
    FixedRect ra, rb, o;
    rectFromPoints(A0.v, A0.h, A3.v, A3.h, &ra);
    rectFromPoints(B0.v, B0.h, B3.v, B3.h, &rb);
    o = {std::max(ra.top, rb.top), std::max(ra.left, rb.left), std::min(ra.bottom, rb.bottom), std::min(ra.right, rb.right)};
    auto isCorner = [&](FixedPoint q) {
        return (q.v == o.top && q.h == o.left) || (q.v == o.bottom && q.h == o.right);
    };
    // True ends of the input segments (parameter 0 or 1.0) lying on a tested corner of the overlap
    // are preferred to its centre, in the order A0, A3, B0, B3. The match fixes its own segment's
    // parameter exactly; the other one is interpolated from p.
    bool fixedA = false, fixedB = false;
    Fixed ta = 0, tb = 0;
    if ((ta0 == 0 || ta0 == kOne) && isCorner(A0)) {
        p = A0, ta = ta0, fixedA = true;
    } else if ((ta1 == 0 || ta1 == kOne) && isCorner(A3)) {
        p = A3, ta = ta1, fixedA = true;
    } else if ((tb0 == 0 || tb0 == kOne) && isCorner(B0)) {
        p = B0, tb = tb0, fixedB = true;
    } else if ((tb1 == 0 || tb1 == kOne) && isCorner(B3)) {
        p = B3, tb = tb1, fixedB = true;
    } else {
        p = {fixedAverage(o.top, o.bottom), fixedAverage(o.left, o.right)};
    }
    if (!fixedA) ta = chordParameter(p, A0, A3, ta0, ta1);
    if (!fixedB) tb = chordParameter(p, B0, B3, tb0, tb1);
    record(count, p, ta, tb);
    return 0;
}

}  // namespace

uint64_t curveSearchSteps() { return gSearchSteps; }

// Halves each segment that still has levels and recurses into the pairs whose boxes meet; a
// segment without levels stays whole. Levels 2 and 1 give at most four pairs, then two from each,
// then chords. The caller must zero the count and set gCollectOverlaps beforehand, since neither
// is touched here.
int16_t intersectExtendedSegments(const ExtendedSegment& a, const ExtendedSegment& b, int64_t a0, int64_t a1,
                                  int64_t b0, int64_t b1, int16_t levelsA, int16_t levelsB, int16_t* count) {
    ++gSearchSteps;
    if (levelsA <= 0 && levelsB <= 0) return intersectChords(a, b, a0, a1, b0, b1, count);
    ExtendedSegment a1s, a2s, b1s, b2s;
    int64_t midA = 0, midB = 0;
    if (levelsA > 0) {
        splitExtendedSegmentHalf(a, &a1s, &a2s);
        wideAverage(a0, a1, &midA);
    }
    if (levelsB > 0) {
        splitExtendedSegmentHalf(b, &b1s, &b2s);
        wideAverage(b0, b1, &midB);
    }
    // Points at the local halves or at the caller's segment, all of which outlive the recursive
    // calls below.
    struct Piece {
        const ExtendedSegment* s;
        int64_t t0, t1;
    };
    Piece as[2], bs[2];
    int na = 0, nb = 0;
    if (levelsA > 0) {
        as[na++] = {&a1s, a0, midA};
        as[na++] = {&a2s, midA, a1};
    } else {
        as[na++] = {&a, a0, a1};
    }
    if (levelsB > 0) {
        bs[nb++] = {&b1s, b0, midB};
        bs[nb++] = {&b2s, midB, b1};
    } else {
        bs[nb++] = {&b, b0, b1};
    }
    int16_t la = static_cast<int16_t>(levelsA > 0 ? levelsA - 1 : 0), lb = static_cast<int16_t>(levelsB > 0 ? levelsB - 1 : 0);
    for (int i = 0; i < na; ++i) {
        for (int j = 0; j < nb; ++j) {
            // Only the pieces are tested, not the pair passed in, so intersectSegments checks its
            // own two boxes before starting.
            if (!controlRectsMeet(*as[i].s, *bs[j].s)) continue;
            int16_t r = intersectExtendedSegments(*as[i].s, *bs[j].s, as[i].t0, as[i].t1, bs[j].t0, bs[j].t1, la, lb, count);
            if (r != 0) return r;
        }
    }
    return 0;
}

// Needs the chosen coordinate to run one way between the ends, or the bisection may settle on
// another solution or on none.
Fixed solveSegmentCoordinate(const ExtendedSegment& s, Fixed v, Fixed h) {
    BezierSegment n = narrowSegment(s);
    bool byV = useV(n.p0, n.p3);
    Fixed target = byV ? v : h;
    bool falling = byV ? n.p3.v < n.p0.v : n.p3.h < n.p0.h;
    Fixed lo = 0, hi = kOne;
    // Fifteen halvings take the interval from 65536 to 2 units. The upper end is never returned: a
    // target at the far end of a rising segment gives 65534, which is why intersectChords compares
    // with the ends first.
    while (hi - lo >= 3) {
        Fixed mid = (lo + hi) >> 1;
        FixedPoint p = segmentPointAt(n, mid);
        Fixed value = byV ? p.v : p.h;
        // For a falling coordinate the comparison is reversed: a value below the target then means
        // that the parameter is already too large.
        if ((value < target) != falling) {
            lo = mid;
        } else {
            hi = mid;
        }
    }
    return lo;
}

// Rejects by boxes, searches, drops contacts that are only shared ends, then splits both segments
// and joins the pieces at the crossings. The count stays 0 on each early return, and the pieces in
// the scratch record are then not those of this pair.
int16_t intersectSegments(const BezierSegment& a, const FixedRect* boundsA, const BezierSegment& b,
                          const FixedRect* boundsB, Fixed precision, int16_t* count) {
    *count = 0;
    FixedRect ra, rb;
    if (boundsA) ra = *boundsA; else segmentControlBounds(a, &ra);
    if (boundsB) rb = *boundsB; else segmentControlBounds(b, &rb);
    if (!rectsMeet(ra, rb)) return 0;
    int16_t n = 0;
    // Set before each search because findSegmentLoop leaves it cleared.
    gCollectOverlaps = 1;
    int16_t r = intersectExtendedSegments(widenSegment(a), widenSegment(b), 0, kWholeEnd, 0, kWholeEnd,
                                          flattenLevels(a, precision), flattenLevels(b, precision), &n);
    // Too many crossings are reported as none, with a normal return code.
    if (r == kTooManyCrossings) return 0;
    if (r != 0) return r;
    // Segments that follow each other in an outline touch at their joint; a single crossing is
    // then taken to be that joint, and splitting there would add nothing.
    if (n == 1 && (pointsNear(a.p0, b.p0) || pointsNear(a.p0, b.p3) || pointsNear(a.p3, b.p0) || pointsNear(a.p3, b.p3))) {
        return 0;
    }
    // The same for two segments joined at both ends, in either direction.
    if (n == 2 && ((pointsNear(a.p0, b.p0) && pointsNear(a.p3, b.p3)) || (pointsNear(a.p3, b.p0) && pointsNear(a.p0, b.p3)))) {
        return 0;
    }
    CurveIntersectionScratch& s = curveIntersectionScratch();
    // Splitting needs ascending parameters, and the order on A may differ from that on B. The
    // unsorted arrays are kept because their index still leads to the crossing.
    CurveIntersectionScratch::sortValues(s.firstParameters, s.firstSorted, n);
    CurveIntersectionScratch::sortValues(s.secondParameters, s.secondSorted, n);
    splitSegmentAtMany(a, s.firstSorted, n, s.firstSplit);
    splitSegmentAtMany(b, s.secondSorted, n, s.secondSplit);
    // Both runs of pieces meet exactly at every crossing.
    auto snap = [&](FixedPoint* pieces, const int32_t* params, const int32_t* sorted) {
        for (int i = 0; i < n; ++i) {
            int k = CurveIntersectionScratch::findLastValue(params, sorted[i], n);
            if (k < 0) continue;
            // Piece i occupies points 3i to 3i + 3, so the first joint is point 3 with control
            // points 2 and 4. Both move by the same amount as the joint, which keeps the
            // directions there.
            FixedPoint* anchor = pieces + 3 * (i + 1);
            FixedPoint d = pointSub(s.crossings[k], *anchor);
            anchor[-1] = pointAdd(anchor[-1], d);
            anchor[0] = s.crossings[k];
            anchor[1] = pointAdd(anchor[1], d);
        }
    };
    snap(s.firstSplit, s.firstParameters, s.firstSorted);
    snap(s.secondSplit, s.secondParameters, s.secondSorted);
    *count = n;
    return 0;
}

int16_t intersectAndSplitSegments(const BezierSegment* a, const BezierSegment* b, Fixed precision, int16_t* count,
                                  FixedPoint* piecesA, FixedPoint* piecesB) {
    int16_t n = 0;
    int16_t r = a && b ? intersectSegments(*a, nullptr, *b, nullptr, precision, &n) : 0;
    if (count) *count = n;
    CurveIntersectionScratch& s = curveIntersectionScratch();
    // Without crossings the scratch pieces may be left from another search, so each whole segment
    // is written as one piece of 4 points.
    if (n == 0 && a && b) {
        segmentToPoints(*a, s.firstSplit);
        segmentToPoints(*b, s.secondSplit);
    }
    // Two crossings give three pieces, 10 points or 80 bytes. With a null segment the buffers are
    // left untouched.
    if (a && b && piecesA) memcpy(piecesA, s.firstSplit, 8 * static_cast<size_t>(3 * n + 4));
    if (a && b && piecesB) memcpy(piecesB, s.secondSplit, 8 * static_cast<size_t>(3 * n + 4));
    return r;
}

// Descends into the halves until the point is near a piece's end or close to a last chord. The
// first half is tried first, so a point passed twice gets its smaller parameter. The parameter is
// not written on failure.
bool locatePointOnSegment(FixedPoint p, const ExtendedSegment& s, int16_t levels, int64_t t0, int64_t t1,
                          Fixed* parameter) {
    FixedPoint first = narrowPoint(s.p0), last = narrowPoint(s.p3);
    if (pointsNear(p, first)) {
        *parameter = high(t0);
        return true;
    }
    if (pointsNear(p, last)) {
        *parameter = high(t1);
        return true;
    }
    FixedRect r;
    extendedSegmentControlBounds(s, &r);
    if (static_cast<int64_t>(p.v) < static_cast<int64_t>(r.top) - 64 || static_cast<int64_t>(p.v) > static_cast<int64_t>(r.bottom) + 64 ||
        static_cast<int64_t>(p.h) < static_cast<int64_t>(r.left) - 64 || static_cast<int64_t>(p.h) > static_cast<int64_t>(r.right) + 64) {
        return false;
    }
    if (levels > 0) {
        ExtendedSegment h1, h2;
        splitExtendedSegmentHalf(s, &h1, &h2);
        int64_t mid;
        wideAverage(t0, t1, &mid);
        return locatePointOnSegment(p, h1, static_cast<int16_t>(levels - 1), t0, mid, parameter) ||
               locatePointOnSegment(p, h2, static_cast<int16_t>(levels - 1), mid, t1, parameter);
    }
    // Pieces inside the segment accept a distance of 256 units (1/256); those reaching either end
    // of it accept only 64 (1/1024).
    Fixed tol = (high(t0) != 0 && high(t1) != kOne) ? 256 : 64;
    // A point accepted slightly beyond the chord would interpolate outside the interval, hence the
    // clamp after this test.
    if (!pointNearLine(p, first, last, tol)) return false;
    *parameter = std::clamp(chordParameter(p, first, last, high(t0), high(t1)), high(t0), high(t1));
    return true;
}

// Finds which ends lie on the other segment, derives the shared stretch from them and accepts it
// only if the cut-out pieces have matching control points. Returns 0 with the outputs untouched
// when there is no overlap.
int16_t segmentsOverlap(const BezierSegment& a, const FixedRect* boundsA, const BezierSegment& b,
                        const FixedRect* boundsB, Fixed* tA0, Fixed* tA1, Fixed* tB0, Fixed* tB1) {
    FixedRect ra, rb;
    if (boundsA) ra = *boundsA; else segmentControlBounds(a, &ra);
    if (boundsB) rb = *boundsB; else segmentControlBounds(b, &rb);
    if (!rectsMeet(ra, rb)) return 0;
    ExtendedSegment wa = widenSegment(a), wb = widenSegment(b);
    int16_t la = flattenLevels(a, 0x4000000), lb = flattenLevels(b, 0x4000000);
    Fixed u0 = 0, u3 = 0, w0 = 0, w3 = 0;
    bool b0OnA = locatePointOnSegment(b.p0, wa, la, 0, kWholeEnd, &u0);
    bool b3OnA = locatePointOnSegment(b.p3, wa, la, 0, kWholeEnd, &u3);
    bool a0OnB = locatePointOnSegment(a.p0, wb, lb, 0, kWholeEnd, &w0);
    bool a3OnB = locatePointOnSegment(a.p3, wb, lb, 0, kWholeEnd, &w3);
    Fixed outA0 = 0, outA1 = 0, outB0 = 0, outB1 = 0;
    int16_t code = 0;
    // Whether the piece of x from x0 to x1 matches the piece of y from y0 to y1.
    auto match = [](const BezierSegment& x, Fixed x0, Fixed x1, const BezierSegment& y, Fixed y0, Fixed y1) {
        // An empty stretch is a mere touch and no overlap.
        if (x0 >= x1 || y0 >= y1) return false;
        BezierSegment px, py;
        subSegment(x, x0, x1, &px);
        subSegment(y, y0, y1, &py);
        return sameInnerControls(px, py);
    };
    // If B runs from A's 0.75 back to 0.25, A's stretch is still reported as 0.25 to 0.75 and only
    // the code tells the reversal. Equal segments end up here too, as kOverlapBInsideA.
    if (b0OnA && b3OnA) {
        if (!match(a, std::min(u0, u3), std::max(u0, u3), b, 0, kOne)) return 0;
        outA0 = std::min(u0, u3), outA1 = std::max(u0, u3), outB0 = 0, outB1 = kOne;
        code = u0 < u3 ? kOverlapBInsideA : kOverlapBInsideAReversed;
    } else if (a0OnB && a3OnB) {
        if (!match(b, std::min(w0, w3), std::max(w0, w3), a, 0, kOne)) return 0;
        outA0 = 0, outA1 = kOne, outB0 = std::min(w0, w3), outB1 = std::max(w0, w3);
        code = w0 < w3 ? kOverlapAInsideB : kOverlapAInsideBReversed;
    } else if (b0OnA && a0OnB) {
        // The starts overlap, running in opposite directions: along A lie B's end, A's start, B's
        // start and A's end, hence 0x3021.
        if (u0 == 0 || w0 == 0 || !match(a, 0, u0, b, 0, w0)) return 0;
        outA0 = 0, outA1 = u0, outB0 = 0, outB1 = w0, code = 0x3021;
    } else if (b0OnA && a3OnB) {
        // A's tail lies on B's head in the same direction.
        if (u0 >= kOne || w3 == 0 || !match(a, u0, kOne, b, 0, w3)) return 0;
        outA0 = u0, outA1 = kOne, outB0 = 0, outB1 = w3, code = 0x213;
    } else if (b3OnA && a0OnB) {
        // A's head lies on B's tail in the same direction.
        if (u3 == 0 || w0 >= kOne || !match(a, 0, u3, b, w0, kOne)) return 0;
        outA0 = 0, outA1 = u3, outB0 = w0, outB1 = kOne, code = 0x2031;
    } else if (b3OnA && a3OnB) {
        // The two tails overlap, running in opposite directions.
        if (u3 >= kOne || w3 >= kOne || !match(a, u3, kOne, b, w3, kOne)) return 0;
        outA0 = u3, outA1 = kOne, outB0 = w3, outB1 = kOne, code = 0x312;
    } else {
        return 0;
    }
    if (tA0) *tA0 = outA0;
    if (tA1) *tA1 = outA1;
    if (tB0) *tB0 = outB0;
    if (tB1) *tB1 = outB1;
    return code;
}

// Splits at a coordinate extremum and intersects the two halves. On success, slot 0 of the scratch
// record holds the loop's two parameters, which splitSegmentAtLoop reads. The intervals assume
// that s is a whole segment.
bool findSegmentLoop(const ExtendedSegment& s, int16_t levels, Fixed /*t0*/, Fixed /*t1*/, FixedPoint* point) {
    if (levels <= 0) return false;
    int16_t countH = 0, countV = 0;
    Fixed tH[2] = {0, 0}, tV[2] = {0, 0};
    if (!extendedSegmentExtremaParameters(s, &countH, &countV, tH, tV)) return false;
    // The loop closes on itself, so each coordinate has an extremum inside it: a split
    // there leaves the loop's two parameters on either side. With two extrema in both
    // coordinates the loop may hold only the second ones, which are tried last.
    Fixed tries[4];
    int n = 0;
    if (countH == 1) {
        tries[n++] = tH[0];
    } else if (countV == 1) {
        tries[n++] = tV[0];
    } else {
        tries[n++] = tH[0];
        tries[n++] = tV[0];
        if (countH == 2) tries[n++] = tH[1];
        if (countV == 2) tries[n++] = tV[1];
    }
    CurveIntersectionScratch& scratch = curveIntersectionScratch();
    for (int i = 0; i < n; ++i) {
        Fixed t = tries[i];
        if (t <= 0 || t >= kOne) continue;
        ExtendedSegment h1, h2;
        splitExtendedSegmentAtExact(s, t, &h1, &h2);
        int16_t l1 = flattenLevels(narrowSegment(h1), 0x40000000), l2 = flattenLevels(narrowSegment(h2), 0x40000000);
        gCollectOverlaps = 0;
        int16_t count = 0;
        // The halves keep the parameters of the undivided segment: 0 to t and t to 1.0.
        int64_t tt = static_cast<int64_t>(t) << 32;
        if (intersectExtendedSegments(h1, h2, 0, tt, tt, kWholeEnd, l1, l2, &count) != 0) continue;
        FixedPoint split = narrowPoint(h1.p3);
        // The halves always share the split point, which may be recorded as well. With crossings
        // at (0.5, 0.5) and (0.2, 0.8) the outer pair 0.2 and 0.8 is the loop.
        if (count == 2) {
            int k = scratch.firstParameters[0] <= scratch.firstParameters[1] ? 0 : 1;
            *point = scratch.crossings[k];
            Fixed ta = std::min(scratch.firstParameters[0], scratch.firstParameters[1]);
            Fixed tb = std::max(scratch.secondParameters[0], scratch.secondParameters[1]);
            scratch.crossings[0] = *point;
            scratch.firstParameters[0] = ta;
            scratch.secondParameters[0] = tb;
            return true;
        }
        // A lone crossing within 64 units of the split is just the halves' common end.
        if (count == 1) {
            FixedPoint c = scratch.crossings[0];
            if (std::llabs(static_cast<int64_t>(c.v) - split.v) > 64 || std::llabs(static_cast<int64_t>(c.h) - split.h) > 64) {
                *point = c;
                return true;
            }
        }
    }
    return false;
}

bool splitSegmentAtLoop(const BezierSegment* seg, int32_t /*ignored*/, FixedPoint* out) {
    if (!seg) return false;
    int16_t countH = 0, countV = 0;
    Fixed tH[2], tV[2];
    if (!segmentExtremaParameters(*seg, &countH, &countV, tH, tV)) return false;
    int16_t levels = flattenLevels(*seg, 0x40000000);
    FixedPoint loop;
    if (!findSegmentLoop(widenSegment(*seg), levels, 0, kOne, &loop)) return false;
    // A loop closing at an end of the segment would leave no proper piece before or after it.
    if (pointsNear(loop, seg->p0) || pointsNear(loop, seg->p3)) return false;
    CurveIntersectionScratch& scratch = curveIntersectionScratch();
    Fixed params[2] = {scratch.firstParameters[0], scratch.secondParameters[0]};
    if (params[0] >= params[1]) return false;
    FixedPoint* p = out ? out : scratch.firstSplit;
    splitSegmentAtMany(*seg, params, 2, p);
    // Points 3 and 6 are the two passes through the crossing and should nearly coincide. The
    // pieces are already written by now, so out may have changed even when the answer is false.
    if (std::llabs(static_cast<int64_t>(p[3].v) - p[6].v) > 6000 || std::llabs(static_cast<int64_t>(p[3].h) - p[6].h) > 6000) {
        return false;
    }
    FixedPoint mean = meanPoint(p[3], p[6]);
    // Both passes move to their mean, and the neighbouring control points follow so that the
    // directions hold.
    for (int anchor : {3, 6}) {
        FixedPoint d = pointSub(mean, p[anchor]);
        p[anchor - 1] = pointAdd(p[anchor - 1], d);
        p[anchor] = mean;
        p[anchor + 1] = pointAdd(p[anchor + 1], d);
    }
    return true;
}
