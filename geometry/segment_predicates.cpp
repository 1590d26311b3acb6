/*
 * Answers where two straight segments cross, which way points turn around a centre, and how areas
 * and rectangles compare, in integer arithmetic on 16.16 coordinates. segmentIntersection settles
 * separate boxes and axis-parallel pairs first, then decides by 64-bit cross products, and hands
 * parallel or nearly parallel pairs to parallelSegments. The turning tests come in an exact form,
 * which looks only at signs, and an approximate one, which ignores sines of up to 200 units. The
 * file keeps no state of its own.
 */
#include "geometry/segment_predicates.h"

#include <algorithm>

#include "geometry/fixed_values.h"
#include "geometry/planar_measures.h"
#include "toolbox/fixed_math.h"

namespace {

int sign(int64_t x) { return (x > 0) - (x < 0); }

// The approximate length of a vector: the larger component plus half the smaller.
Fixed approximateLength(FixedPoint u) { return approximateDistance(0, 0, u.v, u.h, 0); }

// c / (lu x lw) in 16.16 for a 32.32 cross product c: directly while both lengths are
// below 128.0, else in two steps so that the product of the lengths cannot overflow.
Fixed sineFromCross(int64_t c, Fixed lu, Fixed lw) {
    // Lengths are not negative, so the combined bits stay below the limit exactly when both do.
    // Two lengths of 200.0 would have the product 40000.0, beyond 16.16, and take the second way.
    if ((lu | lw) < 0x800000) {
        Fixed p = FixedMultiply(lu, lw);
        // Lengths so small that their product rounds to zero are answered with 1.0, which callers
        // take as clearly not parallel.
        return p == 0 ? kFixedOne : saturateToFixed(WideDivide(c, p));
    }
    Fixed larger = std::max(lu, lw), smaller = std::min(lu, lw);
    return FixedDivide(saturateToFixed(WideDivide(c, larger)), smaller);
}

// Parallel or nearly parallel segments: collinear contact, apart, or a grazing crossing
// answered with the centre of the overlap of their bounding boxes.
int16_t parallelSegments(FixedPoint p1, FixedPoint p2, FixedPoint p3, FixedPoint p4, FixedPoint A,
                         FixedPoint B, FixedPoint* out) {
    // Signed offsets, along one axis, of one segment's ends from the line of the other: equal
    // signs put both ends on one side, opposite signs mean the line is crossed.
    Fixed e3, e4;
    if (A.v == 0) {
        e3 = fixedSub(p1.v, p3.v), e4 = fixedSub(p1.v, p4.v);
    } else if (A.h == 0) {
        e3 = fixedSub(p1.h, p3.h), e4 = fixedSub(p1.h, p4.h);
    } else if (B.v == 0) {
        e3 = fixedSub(p3.v, p1.v), e4 = fixedSub(p3.v, p2.v);
    } else if (B.h == 0) {
        e3 = fixedSub(p3.h, p1.h), e4 = fixedSub(p3.h, p2.h);
    } else if (fixedAbs(A.h) > fixedAbs(A.v)) {
        // Interpolates along A's longer component, so the divisor is not zero and the rounding
        // error is not magnified.
        e3 = fixedSub(fixedAdd(p1.v, FixedMulDiv(fixedSub(p3.h, p1.h), A.v, A.h)), p3.v);
        e4 = fixedSub(fixedAdd(p1.v, FixedMulDiv(fixedSub(p4.h, p1.h), A.v, A.h)), p4.v);
    } else {
        e3 = fixedSub(fixedAdd(p1.h, FixedMulDiv(fixedSub(p3.v, p1.v), A.h, A.v)), p3.h);
        e4 = fixedSub(fixedAdd(p1.h, FixedMulDiv(fixedSub(p4.v, p1.v), A.h, A.v)), p4.h);
    }
    // One end within 16 units of the line is enough. The out point is written only for a crossing.
    if (fixedAbs(e3) < 16 || fixedAbs(e4) < 16) return kSegmentsCollinear;
    if ((e3 >= 0) == (e4 >= 0)) return kSegmentsApart;
    FixedRect r1, r2;
    rectFromPoints(p1.v, p1.h, p2.v, p2.h, &r1);
    rectFromPoints(p3.v, p3.h, p4.v, p4.h, &r2);
    // The caller has already rejected boxes that are apart, so this overlap has at least one
    // point.
    Fixed top = std::max(r1.top, r2.top), left = std::max(r1.left, r2.left);
    Fixed bottom = std::min(r1.bottom, r2.bottom), right = std::min(r1.right, r2.right);
    *out = {fixedAverage(top, bottom), fixedAverage(left, right)};
    return kSegmentsCross;
}

// FixedMulDiv(a, b, c) for 0 <= b <= c, 0 < c: the quotient rounded half away from zero,
// which cannot leave a's range. The product of two 32-bit values fits 64 bits, so one
// 64-bit division does.
Fixed scaleByRatio(Fixed a, Fixed b, Fixed c) {
    const int64_t n = static_cast<int64_t>(a) * b;
    // Works on the magnitude so that negative values round the same way: -3 times 1/2 gives (3 +
    // 1) / 2 = 2, so -2.
    const int64_t q = ((n < 0 ? -n : n) + c / 2) / c;
    return static_cast<Fixed>(n < 0 ? -q : q);
}

// The position along the first segment of a crossing at parameter T / D.
Fixed alongSegment(Fixed start, Fixed delta, int64_t T, int64_t D) {
    if (delta == 0) return start;
    int shift = 0;
    int64_t high = D >> 32;
    if (high == 0) shift = 0;
    else if (high < 0x100) shift = 8;
    else if (high < 0x10000) shift = 16;
    else if (high < 0x1000000) shift = 24;
    else shift = 32;
    if (static_cast<int32_t>(D >> shift) < 0) ++shift;
    return fixedAdd(start, scaleByRatio(delta, static_cast<Fixed>(T >> shift), static_cast<Fixed>(D >> shift)));
}

}  // namespace

int16_t segmentIntersection(int16_t level, FixedPoint p1, FixedPoint p2, FixedPoint p3, FixedPoint p4,
                            FixedPoint* out) {
    // B runs backwards, from p4 to p3, so T / D and U / D below are the positions along the first
    // and second segment.
    const FixedPoint A = pointSub(p2, p1), B = pointSub(p3, p4);
    if ((A.v == 0 && A.h == 0) || (B.v == 0 && B.h == 0)) return kSegmentsApart;
    if (std::max(p1.v, p2.v) < std::min(p3.v, p4.v) || std::max(p3.v, p4.v) < std::min(p1.v, p2.v) ||
        std::max(p1.h, p2.h) < std::min(p3.h, p4.h) || std::max(p3.h, p4.h) < std::min(p1.h, p2.h))
        return kSegmentsApart;
    // For a horizontal and a vertical segment, boxes that meet already prove the crossing, and its
    // coordinates are copied without rounding.
    if (A.v == 0 && B.h == 0) {
        *out = {p1.v, p3.h};
        return kSegmentsCross;
    }
    if (A.h == 0 && B.v == 0) {
        *out = {p3.v, p1.h};
        return kSegmentsCross;
    }
    int64_t D = static_cast<int64_t>(A.v) * B.h - static_cast<int64_t>(A.h) * B.v;
    if (D == 0) return parallelSegments(p1, p2, p3, p4, A, B, out);
    // Above level 7, angles with a sine under 200 units (about 0.003) count as parallel too; up to
    // 7 only an exact zero does.
    if (level > 7) {
        Fixed w = approximateLength(A), x = approximateLength(B);
        if (fixedAbs(sineFromCross(D, w, x)) < 200) return parallelSegments(p1, p2, p3, p4, A, B, out);
    }
    FixedPoint r;
    // Negating D and reversing r together keeps both ratios and makes D positive, so the range
    // test needs no division. For (0,0)-(4,4) against (0,4)-(4,0), D is 32 and T and U are 16:
    // both cross halfway, at (2,2).
    if (D < 0) {
        D = -D;
        r = pointSub(p3, p1);
    } else {
        r = pointSub(p1, p3);
    }
    int64_t T = static_cast<int64_t>(r.h) * B.v - static_cast<int64_t>(r.v) * B.h;
    int64_t U = static_cast<int64_t>(r.v) * A.h - static_cast<int64_t>(r.h) * A.v;
    if (T < 0 || T > D || U < 0 || U > D) return kSegmentsApart;
    if (T == 0) *out = p1;
    else if (T == D) *out = p2;
    else *out = {alongSegment(p1.v, A.v, T, D), alongSegment(p1.h, A.h, T, D)};
    return kSegmentsCross;
}

Fixed segmentSlope(FixedPoint p, FixedPoint q) {
    Fixed dv = fixedSub(q.v, p.v), dh = fixedSub(q.h, p.h);
    // The slope is h per v, so a segment with constant v gets the extreme value of its direction,
    // and coinciding points get 0.
    if (dv == 0) return dh == 0 ? 0 : dh > 0 ? kFixedMax : static_cast<Fixed>(0x80000001);
    return FixedDivide(dh, dv);
}

bool turnsClockwise(FixedPoint p, FixedPoint o, FixedPoint q) {
    // Points in line give zero and so false in both turning tests; neither test is the negation of
    // the other.
    return WideSign(exactCross(pointSub(q, o), pointSub(p, o))) > 0;
}

bool turnsCounterclockwise(FixedPoint p, FixedPoint o, FixedPoint q) {
    return WideSign(exactCross(pointSub(q, o), pointSub(p, o))) < 0;
}

int16_t cyclicOrder(FixedPoint c, FixedPoint p1, FixedPoint p2, FixedPoint p3) {
    const FixedPoint u1 = pointSub(p1, c), u2 = pointSub(p2, c), u3 = pointSub(p3, c);
    int sum = sign(exactCross(u1, u2)) + sign(exactCross(u2, u3)) + sign(exactCross(u3, u1));
    // Two vectors in the same direction make one product zero and the other two cancel. Such ties
    // are answered with 1 when p2 lies in the direction of p1 or p3.
    if (sum != 0) return sum > 0 ? 1 : -1;
    auto zero = [](FixedPoint u) { return u.v == 0 && u.h == 0; };
    if (zero(u1) || zero(u2) || zero(u3)) return 0;
    auto sameSigns = [](FixedPoint a, FixedPoint b) { return sign(a.v) == sign(b.v) && sign(a.h) == sign(b.h); };
    return sameSigns(u2, u1) || sameSigns(u2, u3) ? 1 : 0;
}

int16_t cyclicOrderApprox(FixedPoint c, FixedPoint p1, FixedPoint p2, FixedPoint p3) {
    const FixedPoint u1 = pointSub(p1, c), u2 = pointSub(p2, c), u3 = pointSub(p3, c);
    Fixed l1 = approximateLength(u1), l2 = approximateLength(u2), l3 = approximateLength(u3);
    const Fixed sines[3] = {vectorSine(u1, u2, &l1, &l2), vectorSine(u2, u3, &l2, &l3), vectorSine(u3, u1, &l3, &l1)};
    int decided = 0, sum = 0;
    for (Fixed s : sines) {
        if (fixedAbs(s) > 200) ++decided;
        sum += s > 200 ? 1 : s < -200 ? -1 : 0;
    }
    // With fewer than two clear angles the order is left undecided. Each length serves two sines,
    // so all three are computed once beforehand.
    if (decided < 2) return 0;
    return static_cast<int16_t>(sign(sum));
}

Fixed vectorSine(FixedPoint u, FixedPoint w, const Fixed* lengthU, const Fixed* lengthW) {
    int64_t c = exactCross(u, w);
    // A zero vector leaves here, before its length could become a divisor.
    if (c == 0) return 0;
    Fixed lu = lengthU ? *lengthU : approximateLength(u);
    Fixed lw = lengthW ? *lengthW : approximateLength(w);
    return sineFromCross(c, lu, lw);
}

int64_t shapeSignedArea(const ShapeHandle& shape) {
    if (!shape || HandleSize(shape) < kShapeHeaderSize) return 0;
    __int128 sum = 0;
    for (int c = shapeHeader(shape)->contourCount - 1; c >= 0; --c) {
        const ShapeContour* contour = shapeContour(shape, c);
        if (!contour) continue;
        const FixedPoint* p = contourPoints(contour);
        // Sums trapezoids, giving twice the area; there is no closing edge, so a contour must
        // repeat its first point at the end. A unit square passed right, down, left and up sums to
        // 2 and yields +1. The 128-bit sum is limited to 64 bits before halving.
        for (int i = 0; i + 1 < contourPointCount(contour); ++i)
            sum += static_cast<__int128>(static_cast<int64_t>(p[i].v) + p[i + 1].v) *
                   (static_cast<int64_t>(p[i].h) - p[i + 1].h);
    }
    return WideHalve(static_cast<int64_t>(std::clamp<__int128>(sum, INT64_MIN, INT64_MAX)));
}

// Points on an edge count as inside, and a point beyond a corner gets two bits.
int16_t pointOutcode(const FixedRect& r, Fixed v, Fixed h) {
    int16_t code = 0;
    if (h < r.left) code |= kOutLeft;
    else if (h > r.right) code |= kOutRight;
    if (v < r.top) code |= kOutAbove;
    else if (v > r.bottom) code |= kOutBelow;
    return code;
}

bool rectsNearlyEqual(const FixedRect& a, const FixedRect& b) {
    auto near = [](Fixed x, Fixed y) {
        int64_t d = static_cast<int64_t>(x) - y;
        return d >= -16 && d <= 16;
    };
    return near(a.left, b.left) && near(a.top, b.top) && near(a.right, b.right) && near(a.bottom, b.bottom);
}

// Halving first keeps the sum within 64 bits, and the last term restores the unit lost when both
// are odd: 3 and 5 give 1 + 2 + 1 = 4.
void wideAverage(int64_t a, int64_t b, int64_t* out) { *out = WideHalve(a) + WideHalve(b) + (a & b & 1); }
