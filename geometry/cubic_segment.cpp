/*
 * Evaluates, splits and analyses one cubic Bezier segment in 16.16 coordinates or in a 64-bit form
 * with 32 more fraction bits. The split functions share one de Casteljau template and differ
 * mainly in how they interpolate between two points. Cutting at several parameters works by
 * splitting off a front piece and carrying on with the rest, so later parameters are rescaled to
 * what remains. Root finding works in 128-bit integers and feeds the search for extrema. No state
 * is kept between calls; results go to the caller's storage, except for one function that
 * allocates a block.
 */
#include "geometry/cubic_segment.h"

#include <algorithm>
#include <cstring>

#include "geometry/fixed_values.h"
#include "geometry/point_list_orientation.h"
#include "geometry/segment_predicates.h"
#include "toolbox/fixed_math.h"

namespace {

using i128 = __int128;

Fixed clampToFixed(i128 v) { return static_cast<Fixed>(std::clamp<i128>(v, kFixedMin, kFixedMax)); }

// num / den in 16.16, rounded to nearest like FixedDivide but without 32-bit limits on
// the operands.
Fixed ratio(i128 num, i128 den) {
    // A zero denominator saturates by the sign of the numerator, which puts the result outside the
    // parameter range, so the range checks in derivativeRoots reject it.
    if (den == 0) return num == 0 ? 0 : num > 0 ? kFixedMax : kFixedMin;
    i128 n = num * 65536;
    bool negative = (n < 0) != (den < 0);
    i128 an = n < 0 ? -n : n, ad = den < 0 ? -den : den;
    // Rounding is done on magnitudes and the sign put back afterwards, so halves go away from
    // zero. For 1 / 3 this is (65536 + 1) / 3 = 21845.
    i128 q = (an + ad / 2) / ad;
    return clampToFixed(negative ? -q : q);
}

FixedPoint pointAverage(FixedPoint a, FixedPoint b) { return {fixedAverage(a.v, b.v), fixedAverage(a.h, b.h)}; }

ExtendedPoint extendedAverage(ExtendedPoint a, ExtendedPoint b) {
    ExtendedPoint m;
    wideAverage(a.v, b.v, &m.v);
    wideAverage(a.h, b.h, &m.h);
    return m;
}

// One de Casteljau construction for every point form: lerp(a, b) is the point at t.
template <class Point, class Segment, class Lerp>
void deCasteljau(const Segment& s, Lerp lerp, Segment* first, Segment* second) {
    Point q0 = lerp(s.p0, s.p1), q1 = lerp(s.p1, s.p2), q2 = lerp(s.p2, s.p3);
    Point r0 = lerp(q0, q1), r1 = lerp(q1, q2);
    Point m = lerp(r0, r1);
    // Both halves are complete in locals before either output is written, so an output may be the
    // same object as s; splitSegmentAtMany relies on this. The two halves share m exactly, so no
    // gap can open at the join.
    Segment a{s.p0, q0, r0, m}, b{m, r1, q2, s.p3};
    *first = a;
    *second = b;
}

// Sums weighted differences from p0. The four Bernstein weights add up to one, so the weight of p0
// is not needed, and a coordinate equal in all four points comes back unchanged. The weights carry
// 31 fraction bits, which the final shift removes.
Fixed segmentCoordinateAt(Fixed p0, Fixed p1, Fixed p2, Fixed p3, Fixed w1, Fixed w2, Fixed w3) {
    i128 S = 3 * static_cast<i128>(static_cast<int64_t>(p1) - p0) * w1 +
             3 * static_cast<i128>(static_cast<int64_t>(p2) - p0) * w2 +
             static_cast<i128>(static_cast<int64_t>(p3) - p0) * w3;
    return static_cast<Fixed>(static_cast<int64_t>(p0) + static_cast<int64_t>(S >> 31));
}

bool isZero(FixedPoint p) { return p.v == 0 && p.h == 0; }

// Keeps the roots of one coordinate that lie more than 64 from both ends; false when the
// coordinate has no such root.
bool innerRoots(int16_t count, Fixed t1, Fixed t2, int16_t* outCount, Fixed* out) {
    // Both limits are exclusive: 65 and 65471 pass, 64 and 65472 do not.
    auto inner = [](Fixed t) { return t > 64 && t < kParameterOne - 64; };
    if (count == 1) {
        if (!inner(t1)) return false;
        *outCount = 1;
        out[0] = t1;
        return true;
    }
    if (count != 2) return false;
    bool i1 = inner(t1), i2 = inner(t2);
    if (!i1 && !i2) return false;
    if (i1 && i2) {
        *outCount = 2;
        // derivativeRoots gives its two roots in an order that depends on the sign of the leading
        // coefficient, so they are sorted here.
        out[0] = std::min(t1, t2);
        out[1] = std::max(t1, t2);
    } else {
        *outCount = 1;
        out[0] = i1 ? t1 : t2;
    }
    return true;
}

}  // namespace

ExtendedPoint widenPoint(FixedPoint p) { return {static_cast<int64_t>(p.v) * (int64_t{1} << 32), static_cast<int64_t>(p.h) * (int64_t{1} << 32)}; }

FixedPoint narrowPoint(ExtendedPoint p) { return {static_cast<Fixed>(p.v >> 32), static_cast<Fixed>(p.h >> 32)}; }

BezierSegment narrowSegment(const ExtendedSegment& s) {
    return {narrowPoint(s.p0), narrowPoint(s.p1), narrowPoint(s.p2), narrowPoint(s.p3)};
}

ExtendedSegment widenSegment(const BezierSegment& s) {
    return {widenPoint(s.p0), widenPoint(s.p1), widenPoint(s.p2), widenPoint(s.p3)};
}

bool startHandleRetracted(const BezierSegment& s) { return pointsNear(s.p1, s.p0); }
bool endHandleRetracted(const BezierSegment& s) { return pointsNear(s.p2, s.p3); }

// Computes the weights 3(1-t)^2 t, 3(1-t)t^2 and t^3, leaving the factor 3 to segmentCoordinateAt.
FixedPoint segmentPointAt(const BezierSegment& s, Fixed t) {
    if (t == 0) return s.p0;
    // Besides giving the exact anchor, this return is needed for range: at t = 1 the weight w3
    // would be 2^31, one more than a Fixed can hold.
    if (t == kParameterOne) return s.p3;
    // Shifted as unsigned words: an add-on module may pass any parameter.
    Fixed u = static_cast<Fixed>(static_cast<uint32_t>(t) << 5);
    Fixed v = static_cast<Fixed>(static_cast<uint32_t>(fixedSub(kParameterOne, t)) << 5);
    // The shift by 5 gives u and v 21 fraction bits. A FixedMultiply drops 16, so squares have 26
    // and the cubic weights 31. For t = 0x8000, u is 2^20, uu is 2^24 and w3 is 2^28, which is 1/8
    // of 2^31.
    Fixed uu = FixedMultiply(u, u), vv = FixedMultiply(v, v);
    Fixed w1 = FixedMultiply(vv, u), w2 = FixedMultiply(v, uu), w3 = FixedMultiply(uu, u);
    return {segmentCoordinateAt(s.p0.v, s.p1.v, s.p2.v, s.p3.v, w1, w2, w3),
            segmentCoordinateAt(s.p0.h, s.p1.h, s.p2.h, s.p3.h, w1, w2, w3)};
}

// Evaluates on the high words alone, so the low words of the result are zero even when those of s
// are not.
ExtendedPoint* extendedSegmentPointAt(ExtendedPoint* out, const ExtendedSegment& s, Fixed t) {
    *out = widenPoint(segmentPointAt(narrowSegment(s), t));
    return out;
}

FixedPoint segmentTangentAt(const BezierSegment& s, Fixed t) {
    FixedPoint d;
    if (t == 0) {
        d = pointSub(s.p1, s.p0);
        // A retracted handle gives no usable direction, so the next point far enough from the
        // anchor is taken: p2, and failing that p3. The other end mirrors this.
        if (pointsNear(s.p1, s.p0)) d = pointsNear(s.p2, s.p0) ? pointSub(s.p3, s.p0) : pointSub(s.p2, s.p0);
    } else if (t == kParameterOne) {
        d = pointSub(s.p3, s.p2);
        if (pointsNear(s.p2, s.p3)) d = pointsNear(s.p1, s.p3) ? pointSub(s.p3, s.p0) : pointSub(s.p3, s.p1);
    } else {
        // (p1 - p0) + t (2 (p2 - 2 p1 + p0) + t (p3 - 3 p2 + 3 p1 - p0)), in Horner order.
        auto coordinate = [t](Fixed p0, Fixed p1, Fixed p2, Fixed p3) {
            auto triple = [](Fixed x) { return fixedAdd(fixedAdd(x, x), x); };
            Fixed second = fixedAdd(fixedSub(p2, fixedAdd(p1, p1)), p0);
            Fixed third = fixedSub(fixedAdd(fixedSub(p3, triple(p2)), triple(p1)), p0);
            Fixed inner = fixedAdd(fixedAdd(second, second), FixedMultiply(t, third));
            // This is the derivative divided by three; the factor does not matter because the
            // result is scaled to unit length.
            return fixedAdd(fixedSub(p1, p0), FixedMultiply(t, inner));
        };
        d = {coordinate(s.p0.v, s.p1.v, s.p2.v, s.p3.v), coordinate(s.p0.h, s.p1.h, s.p2.h, s.p3.h)};
    }
    // The derivative can vanish inside the curve, as at a cusp; the chord then stands in. If the
    // chord is zero too, the zero vector is returned without being normalised.
    if (isZero(d)) d = pointSub(s.p3, s.p0);
    if (isZero(d)) return d;
    return unitVector(d);
}

bool segmentMidpoint(const FixedPoint* points, FixedPoint* out, bool wantDoubled, bool isCurve) {
    FixedPoint a, b;
    if (isCurve) {
        // The last two de Casteljau points, whose average is the midpoint of the curve, are found
        // here, so curves and lines share the code below.
        FixedPoint m12 = pointAverage(points[1], points[2]);
        a = pointAverage(pointAverage(points[0], points[1]), m12);
        b = pointAverage(m12, pointAverage(points[2], points[3]));
    } else {
        a = points[0];
        b = points[1];
    }
    if (wantDoubled) {
        // The sum keeps the half unit that averaging would lose. It is formed in 64 bits so that
        // overflow can be detected; callers must look at the answer to know which scale they
        // received.
        int64_t v = static_cast<int64_t>(a.v) + b.v, h = static_cast<int64_t>(a.h) + b.h;
        if (v >= kFixedMin && v <= kFixedMax && h >= kFixedMin && h <= kFixedMax) {
            *out = {static_cast<Fixed>(v), static_cast<Fixed>(h)};
            return true;
        }
    }
    *out = pointAverage(a, b);
    return false;
}

void splitSegmentHalf(const BezierSegment& s, BezierSegment* first, BezierSegment* second) {
    deCasteljau<FixedPoint>(s, pointAverage, first, second);
}

void splitExtendedSegmentHalf(const ExtendedSegment& s, ExtendedSegment* first, ExtendedSegment* second) {
    deCasteljau<ExtendedPoint>(s, extendedAverage, first, second);
}

void splitSegmentAt(const BezierSegment& s, Fixed t, BezierSegment* first, BezierSegment* second) {
    // Such a segment is straight, and its handles are snapped exactly onto the anchors. The cut
    // point still follows the cubic, not the chord fraction: t = 1/4 lies at 3/16 - 2/64 = 0.15625
    // of the chord.
    if (startHandleRetracted(s) && endHandleRetracted(s)) {
        FixedPoint m = segmentPointAt(s, t);
        BezierSegment a{s.p0, s.p0, m, m}, b{m, m, s.p3, s.p3};
        *first = a;
        *second = b;
        return;
    }
    auto lerp = [t](FixedPoint a, FixedPoint b) {
        return FixedPoint{fixedAdd(a.v, FixedMultiply(t, fixedSub(b.v, a.v))),
                          fixedAdd(a.h, FixedMultiply(t, fixedSub(b.h, a.h)))};
    };
    deCasteljau<FixedPoint>(s, lerp, first, second);
}

void splitExtendedSegmentAt(const ExtendedSegment& s, Fixed t, ExtendedSegment* first, ExtendedSegment* second) {
    auto lerp1 = [t](int64_t a, int64_t b) {
        // Drops the low 32 bits of the difference, so the product with t fits in 64 bits. A
        // difference of 3 Fixed units at t = 0x8000 gives 98304, and shifted by 16 that is 1.5 *
        // 2^32: the half unit survives in the low word.
        int64_t high = wideSub(b, a) >> 32;
        return wideAdd(a, static_cast<int64_t>(static_cast<uint64_t>(high * t) << 16));
    };
    auto lerp = [&](ExtendedPoint a, ExtendedPoint b) { return ExtendedPoint{lerp1(a.v, b.v), lerp1(a.h, b.h)}; };
    deCasteljau<ExtendedPoint>(s, lerp, first, second);
}

void splitExtendedSegmentAtExact(const ExtendedSegment& s, Fixed t, ExtendedSegment* first,
                                 ExtendedSegment* second) {
    const int64_t wideT = static_cast<int64_t>(t) << 16;  // t with 32 fraction bits
    auto lerp1 = [wideT](int64_t a, int64_t b) {
        Int128 product;
        // The product has 48 + 32 = 80 fraction bits, more than 64 bits can hold along with the
        // integer part, hence the 128-bit intermediate.
        return wideAdd(a, Int128ToWide(*Int128Multiply(&product, wideSub(b, a), wideT)));
    };
    auto lerp = [&](ExtendedPoint a, ExtendedPoint b) { return ExtendedPoint{lerp1(a.v, b.v), lerp1(a.h, b.h)}; };
    deCasteljau<ExtendedPoint>(s, lerp, first, second);
}

// Here t refers to what is left in s, not to the segment before earlier cuts. The narrowing
// affects the output alone; s keeps its low words, so rounding does not build up over repeated
// cuts, and neighbouring pieces narrow the same join to the same point.
FixedPoint* cutExtendedSegmentAt(ExtendedSegment* s, Fixed t, FixedPoint* out) {
    ExtendedSegment first, rest;
    splitExtendedSegmentAt(*s, t, &first, &rest);
    segmentToPoints(narrowSegment(first), out);
    *s = rest;
    return out + 4;
}

FixedPoint* splitSegmentAtMany(const BezierSegment& s, const Fixed* parameters, int n, FixedPoint* out) {
    if (n <= 0) {
        segmentToPoints(s, out);
        return out + 4;
    }
    BezierSegment rest = s, piece;
    Fixed previous = 0;
    for (int i = 0; i < n; ++i) {
        // Maps the parameter onto the remaining piece. For parameters 0x4000 and 0x8000 the second
        // cut is at 0x4000 / 0xC000, about 1/3 of the rest.
        Fixed t = i == 0 ? parameters[0]
                         : FixedDivide(fixedSub(parameters[i], previous), fixedSub(kParameterOne, previous));
        splitSegmentAt(rest, t, &piece, &rest);
        // Pieces are written 3 points apart though each has 4, so the start of a piece overwrites
        // the end of the one before with the same value.
        segmentToPoints(piece, out + 3 * i);
        previous = parameters[i];
        // Stopping here also avoids dividing by 1 - previous = 0 in the next round.
        if (previous == kParameterOne && i < n - 1) {
            // The run has reached the end: the remaining segments are the end point.
            for (int k = 3 * i + 4; k < 3 * n + 4; ++k) out[k] = s.p3;
            return out + 3 * n + 4;
        }
    }
    // The first point of the rest is already in place as the end of the last piece. With n = 2 the
    // tail fills points 7 to 9 of 10.
    out[3 * n + 1] = rest.p1;
    out[3 * n + 2] = rest.p2;
    out[3 * n + 3] = rest.p3;
    return out + 3 * n + 4;
}

BezierSegment* subSegment(const BezierSegment& s, Fixed ta, Fixed tb, BezierSegment* out) {
    BezierSegment first, second;
    if (ta == 0 && tb == kParameterOne) {
        *out = s;
    } else if (ta == 0) {
        splitSegmentAt(s, tb, &first, &second);
        *out = first;
    } else if (tb == kParameterOne) {
        splitSegmentAt(s, ta, &first, &second);
        *out = second;
    } else {
        // Two cuts give three segments in 10 points; the middle one starts at point 3.
        FixedPoint run[10];
        const Fixed parameters[2] = {ta, tb};
        splitSegmentAtMany(s, parameters, 2, run);
        *out = segmentFromPoints(run + 3);
    }
    return out;
}

// Solves the quadratic in 128-bit integers, since the squares of coefficients built from 32-bit
// coordinates can exceed 64 bits. Outputs beyond the returned count are left untouched.
int16_t derivativeRoots(Fixed a, Fixed b, Fixed c, Fixed d, Fixed* t1, Fixed* t2) {
    // The derivative divided by three is A t^2 + B t + C.
    const i128 A = static_cast<i128>(d) + 3 * static_cast<i128>(b) - 3 * static_cast<i128>(c) - a;
    const i128 B = 2 * (static_cast<i128>(a) - 2 * static_cast<i128>(b) + c);
    const i128 C = static_cast<i128>(b) - a;
    auto inRange = [](Fixed t) { return t >= 0 && t <= kParameterOne; };
    if (A == 0) {
        // The derivative is constant here. That yields no roots even for a constant coordinate,
        // where it vanishes everywhere.
        if (B == 0) return 0;
        // With values 0, 1, 1, 0, A is 0, B is -2 and C is 1, so t is 0x8000.
        Fixed t = ratio(-C, B);
        if (!inRange(t)) return 0;
        *t1 = t;
        return 1;
    }
    const i128 disc = B * B - 4 * A * C;
    if (disc < 0) return 0;
    if (disc == 0) {
        Fixed t = ratio(-B, 2 * A);
        if (!inRange(t)) return 0;
        *t1 = t;
        return 1;
    }
    Int128 wideDisc{static_cast<uint64_t>(disc), static_cast<int64_t>(disc >> 64)};
    const i128 root = Int128SquareRoot(wideDisc);
    // With values 0, 3, -2, 1, A is 16, B is -16 and C is 3; the discriminant is 64 and the roots
    // are 8/32 = 0x4000 and 24/32 = 0xC000. A negative A reverses their order.
    Fixed r1 = ratio(-(B + root), 2 * A), r2 = ratio(root - B, 2 * A);
    bool in1 = inRange(r1), in2 = inRange(r2);
    if (in1 && in2) {
        *t1 = r1;
        *t2 = r2;
        return 2;
    }
    if (in1 || in2) {
        *t1 = in1 ? r1 : r2;
        return 1;
    }
    return 0;
}

// A segment that ends where it starts is refused before any root is sought. On false the outputs
// must not be used: those of h may have been written before v failed.
bool segmentExtremaParameters(const BezierSegment& s, int16_t* countH, int16_t* countV, Fixed* tH, Fixed* tV) {
    if (s.p0 == s.p3) return false;
    Fixed h1 = 0, h2 = 0, v1 = 0, v2 = 0;
    int16_t nh = derivativeRoots(s.p0.h, s.p1.h, s.p2.h, s.p3.h, &h1, &h2);
    int16_t nv = derivativeRoots(s.p0.v, s.p1.v, s.p2.v, s.p3.v, &v1, &v2);
    if (nh == 0 || nv == 0) return false;
    return innerRoots(nh, h1, h2, countH, tH) && innerRoots(nv, v1, v2, countV, tV);
}

bool extendedSegmentExtremaParameters(const ExtendedSegment& s, int16_t* countH, int16_t* countV, Fixed* tH,
                                      Fixed* tV) {
    return segmentExtremaParameters(narrowSegment(s), countH, countV, tH, tV);
}

void quadraticToCubic(FixedPoint q0, FixedPoint q1, FixedPoint q2, BezierSegment* out) {
    auto third = [](Fixed control, Fixed anchor) {
        // Degree elevation: two thirds of the quadratic control plus one third of the anchor.
        // Control 90 and anchor 30 give 60 + 10 = 70. Doubling is done in 64 bits because it can
        // exceed a Fixed.
        return static_cast<Fixed>(2 * static_cast<int64_t>(control) / 3 + anchor / 3);
    };
    *out = {q0, {third(q1.v, q0.v), third(q1.h, q0.h)}, {third(q1.v, q2.v), third(q1.h, q2.h)}, q2};
}

void retractReversedHandles(BezierSegment* s) {
    const bool startRetracted = startHandleRetracted(*s), endRetracted = endHandleRetracted(*s);
    if (startRetracted && endRetracted) return;
    const FixedPoint T0 = segmentTangentAt(*s, 0), T1 = segmentTangentAt(*s, kParameterOne);
    const Fixed b = pointDistance(s->p0.v, s->p0.h, s->p1.v, s->p1.h);
    const Fixed d = pointDistance(s->p2.v, s->p2.h, s->p3.v, s->p3.h);
    const Fixed L = pointDistance(s->p0.v, s->p0.h, s->p3.v, s->p3.h);
    const FixedPoint u{FixedDivide(fixedSub(s->p3.v, s->p0.v), L), FixedDivide(fixedSub(s->p3.h, s->p0.h), L)};
    // Both tangents point in the direction of travel, so for either end a negative product with
    // the chord direction means that the handle runs backwards.
    auto dot = [&u](FixedPoint T) { return fixedAdd(FixedMultiply(T.v, u.v), FixedMultiply(T.h, u.h)); };
    auto reversed = [L](Fixed along, Fixed length) {
        // Retracts a handle shorter than 6000 (about 0.09) if it points almost straight back
        // (cosine below about -0.985), or one under about 1.5% of the chord at any backward angle.
        // A handle of length 1 on a chord of 100 has ratio 655, below 1000, so the second test
        // applies.
        return (length < 6000 && along < -64536) || (along < 0 && L > 64 && FixedDivide(length, L) < 1000);
    };
    // Both ends are judged from the unmodified handles before either is moved; retracting the
    // start first could change the tangent found at the other end.
    const bool retractStart = reversed(dot(T0), b), retractEnd = reversed(dot(T1), d);
    if (retractStart) s->p1 = s->p0;
    if (retractEnd) s->p2 = s->p3;
}

void reverseExtendedPoints(ExtendedPoint* points, int32_t count) {
    if (points && count > 1) std::reverse(points, points + count);
}

Handle reversedExtendedCopy(const ExtendedPoint* points, int32_t count) {
    // Bounds the count so that the byte size, 16 per point, cannot overflow 32 bits. A negative or
    // too large count answers null, just as a failed allocation does.
    if (count < 0 || count > INT32_MAX / static_cast<int32_t>(sizeof(ExtendedPoint))) return nullptr;
    Handle copy = HandleNew(count * static_cast<int32_t>(sizeof(ExtendedPoint)));
    if (!copy) return nullptr;
    auto* out = HandleAs<ExtendedPoint>(copy);
    for (int32_t i = 0; i < count; ++i) std::memcpy(out + i, points + count - 1 - i, sizeof(ExtendedPoint));
    return copy;
}
