/*
 * Computes distances, normals, offsets, clipping and crossings for points and straight lines held
 * as v, h pairs in 16.16. Coordinate differences go through the fixedSub family, while tests that
 * hang on a sign or on equality widen their products to 64 or 128 bits so that rounding can't flip
 * them. The functions keep no state between calls; clipSegmentToRect alone looks up the current
 * format level and hands it on. Failure is reported by false or by kNoPoint, so callers must check
 * before using a point.
 */
#include "geometry/planar_measures.h"

#include <algorithm>

#include "geometry/fixed_values.h"
#include "geometry/format_rules.h"
#include "geometry/segment_predicates.h"
#include "toolbox/fixed_math.h"

namespace {

using i128 = __int128;

Int128 toInt128(i128 v) { return {static_cast<uint64_t>(v), static_cast<int64_t>(v >> 64)}; }

// value / divisor as 32.32, narrowed to 16.16; false when it does not fit.
bool exactQuotient(i128 value, int64_t divisor, Fixed* out) {
    // The caller has already multiplied the numerator by 65536, which is what makes this quotient
    // 32.32 instead of 16.16.
    int64_t wide = Int128DivideToWide(toInt128(value), divisor);
    if (WideOverflowsFixed(wide)) return false;
    *out = WideToFixed(wide);
    return true;
}

bool saturated(Fixed f) { return f == kFixedMax || f == kFixedMin; }

// The side of p of the line through a and b: the sign of the exact cross product.
int sideOfLine(Fixed va, Fixed ha, Fixed vb, Fixed hb, Fixed vp, Fixed hp) {
    // The coordinate differences are widened first, since they can need 33 bits. With a at (v 0, h
    // 0), b at (0, 10) and p at (5, 3) the sum is -50, so the answer is -1; 0 means p is on the
    // line.
    i128 s = static_cast<i128>(hb) * va - static_cast<i128>(ha) * vb + static_cast<i128>(ha - static_cast<int64_t>(hb)) * vp +
             static_cast<i128>(static_cast<int64_t>(vb) - va) * hp;
    return (s > 0) - (s < 0);
}

}  // namespace

Fixed approximateDistance(Fixed v1, Fixed h1, Fixed v2, Fixed h2, int16_t refine) {
    Fixed dh = fixedAbs(fixedSub(h1, h2)), dv = fixedAbs(fixedSub(v1, v2));
    // For differences 3 and 4 this gives 7 - 1.5 = 5.5 where the true distance is 5. The plain
    // value is never short by more than rounding; the refined one, about 4.92 here, leans low
    // instead, by up to about a tenth along an axis.
    Fixed d = fixedSub(fixedAdd(dv, dh), std::min(dv, dh) >> 1);
    return refine ? FixedMultiply(d, 0xE4F9) : d;
}

bool segmentsAligned(const FixedPoint* s1, const FixedPoint* s2) {
    if ((s1[0] == s2[0] && s1[1] == s2[1]) || (s1[0] == s2[1] && s1[1] == s2[0])) return true;
    FixedPoint d1 = pointSub(s1[1], s1[0]), d2 = pointSub(s2[1], s2[0]);
    // Comparing 64-bit products avoids dividing by a zero difference. A segment of zero length
    // makes both products zero and so counts as aligned with any other.
    int64_t p = static_cast<int64_t>(d1.h) * d2.v, q = static_cast<int64_t>(d2.h) * d1.v;
    return p == q || p == -q;
}

FixedPoint segmentUnitNormal(Fixed v1, Fixed h1, Fixed v2, Fixed h2) {
    Fixed dv = fixedSub(v2, v1), dh = fixedSub(h2, h1);
    // A segment of zero length also ends here and gets (0, 1), so the division by length below
    // never sees zero.
    if (dh == 0) return {0, dv > 0 ? -kFixedOne : kFixedOne};
    if (dv == 0) return {dh > 0 ? kFixedOne : -kFixedOne, 0};
    const Fixed length = fixedHypotAtLevel(dh, dv, kExactFormatLevel);  // the exact 64-bit root
    // Travel by dv 3, dh 4 has length 5 and gives the normal (v 0.8, h -0.6).
    return {FixedDivide(dh, length), FixedDivide(fixedNeg(dv), length)};
}

Fixed offsetSegment(Fixed v1, Fixed h1, Fixed v2, Fixed h2, Fixed d, FixedPoint* outStart, FixedPoint* outEnd,
                    FixedPoint* outNormal) {
    FixedPoint n = segmentUnitNormal(v1, h1, v2, h2);
    if (outNormal) *outNormal = n;
    // Both ends move by the same vector, which keeps the direction; with the normal (0.8, -0.6)
    // and d = 10 that is about 8 in v and -6 in h. Each output may be null.
    Fixed a = FixedMultiply(n.v, d), b = FixedMultiply(n.h, d);
    if (outStart) *outStart = {fixedAdd(v1, a), fixedAdd(h1, b)};
    if (outEnd) *outEnd = {fixedAdd(v2, a), fixedAdd(h2, b)};
    return a;
}

// (h2 - h1)(v1 - v3) - (h3 - h1)(v1 - v2) is cross(p3 - p1, p2 - p1).
bool turnsPositive(Fixed v1, Fixed h1, Fixed v2, Fixed h2, Fixed v3, Fixed h3) {
    return turnsClockwise({v2, h2}, {v1, h1}, {v3, h3});
}

bool turnsNegative(Fixed v1, Fixed h1, Fixed v2, Fixed h2, Fixed v3, Fixed h3) {
    return turnsCounterclockwise({v2, h2}, {v1, h1}, {v3, h3});
}

Fixed pointLineDistance(Fixed v1, Fixed h1, Fixed v2, Fixed h2, Fixed v, Fixed h) {
    Fixed length = fixedHypot(fixedSub(h1, h2), fixedSub(v1, v2));
    // Coinciding ends define no line, so the distance to that one point is answered.
    if (length == 0) return fixedHypot(fixedSub(h1, h), fixedSub(v1, v));
    Fixed d = fixedSub(FixedMultiply(fixedSub(h, h1), FixedDivide(fixedSub(v2, v1), length)),
                       FixedMultiply(fixedSub(v, v1), FixedDivide(fixedSub(h2, h1), length)));
    // The magnitude of kFixedMin has no Fixed of its own, so the largest value stands for it.
    return d == kFixedMin ? kFixedMax : fixedAbs(d);
}

bool clipSegmentToRect(FixedPoint* start, FixedPoint* end, const FixedRect& r) {
    return clipSegmentToRectAtLevel(start, end, r, geometryFormatLevel());
}

// Both ends are edited as the work goes on, so after false they may already have moved.
bool clipSegmentToRectAtLevel(FixedPoint* start, FixedPoint* end, const FixedRect& r, int16_t level) {
    auto scaled = [level](Fixed x, Fixed a, Fixed b) {
        // The two forms differ in the low bits: 3000 times 1/3 is 1000 by FixedMulDiv, but about
        // 999.985 when the quotient is first cut to 16.16.
        return level >= 7 ? FixedMulDiv(x, a, b) : FixedMultiply(x, FixedDivide(a, b));
    };
    // Taken once from the unclipped ends; the ratio of the two holds for either direction, so the
    // second pass can use them as they are.
    const Fixed dv = fixedSub(end->v, start->v), dh = fixedSub(end->h, start->h);
    FixedPoint* p = start;
    FixedPoint* q = end;
    // Moves p onto an edge that it lies beyond (outside: below the edge for a minimum,
    // above it for a maximum); false when q lies beyond it too.
    auto clipTo = [&scaled](FixedPoint* p, const FixedPoint* q, Fixed FixedPoint::*along, Fixed FixedPoint::*across,
                            Fixed edge, bool minimum, Fixed dAlong, Fixed dAcross) {
        auto beyond = [&](Fixed x) { return minimum ? x < edge : x > edge; };
        if (!beyond(p->*along)) return true;
        if (beyond(q->*along)) return false;
        // Here p is beyond the edge and q is not, so dAlong isn't zero. From (v 0, h 0) to (10,
        // 20) with left = 5, p moves to v 2.5, h 5.
        if (dAcross != 0) p->*across = fixedAdd(p->*across, scaled(fixedSub(edge, p->*along), dAcross, dAlong));
        p->*along = edge;
        return true;
    };
    for (int pass = 0; pass < 2; ++pass) {
        if (!clipTo(p, q, &FixedPoint::h, &FixedPoint::v, r.left, true, dh, dv) ||
            !clipTo(p, q, &FixedPoint::h, &FixedPoint::v, r.right, false, dh, dv) ||
            !clipTo(p, q, &FixedPoint::v, &FixedPoint::h, r.top, true, dv, dh) ||
            !clipTo(p, q, &FixedPoint::v, &FixedPoint::h, r.bottom, false, dv, dh))
            return false;
        // Clipping at top or bottom can carry p past a side edge that was handled before, as when
        // the segment passes outside a corner; then nothing of it lies in r.
        if (!pointInRect(p->v, p->h, r)) return false;
        std::swap(p, q);  // the second pass clips the other end
    }
    return true;
}

FixedPoint lineIntersection(Fixed v1, Fixed h1, Fixed v2, Fixed h2, Fixed v3, Fixed h3, Fixed v4, Fixed h4) {
    const Fixed dv1 = fixedSub(v2, v1), dh1 = fixedSub(h2, h1), dv2 = fixedSub(v4, v3), dh2 = fixedSub(h4, h3);
    const int64_t C1 = static_cast<int64_t>(dv1) * dh2, C2 = static_cast<int64_t>(dh1) * dv2;
    auto average = [&]() -> FixedPoint {
        Fixed v = static_cast<Fixed>((static_cast<uint32_t>(v1) + v2 + v3 + v4)) >> 2;
        Fixed h = static_cast<Fixed>((static_cast<uint32_t>(h1) + h2 + h3 + h4)) >> 2;
        return {v, h};
    };
    // Equal products mean parallel directions. Lines that coincide have no single crossing, so the
    // mean of the four points is answered for them.
    if (C1 == C2) {
        if (dv1 == 0 || dh1 == 0) {
            FixedRect box;
            rectFromPoints(v1, h1, v2, h2, &box);
            // The negative inset widens the box by 7/65536 on each side. One of p3 and p4 must
            // fall in it, so collinear points farther off give kNoPoint.
            RectInset(&box, -7, -7);
            return pointInRect(v3, h3, box) || pointInRect(v4, h4, box) ? average() : kNoPoint;
        }
        Fixed D;
        // D compares where the two lines meet an axis, dividing by the larger difference of the
        // first line to keep its slope at 1 or less.
        if (fixedAbs(dh1) > fixedAbs(dv1))
            D = fixedSub(fixedSub(v1, v3), fixedSub(FixedMulDiv(h1, dv1, dh1), FixedMulDiv(h3, dv2, dh2)));
        else
            D = fixedSub(fixedSub(h1, h3), fixedSub(FixedMulDiv(v1, dh1, dv1), FixedMulDiv(v3, dh2, dv2)));
        return D >= -7 && D <= 7 ? average() : kNoPoint;
    }
    // An axis-parallel line gives one coordinate unrounded. C1 != C2 guarantees a nonzero divisor
    // in each of these four cases.
    if (h1 == h2) return {fixedAdd(v3, FixedMulDiv(fixedSub(h1, h3), dv2, dh2)), h1};
    if (dh2 == 0) return {fixedAdd(v1, FixedMulDiv(fixedSub(h3, h1), dv1, dh1)), h3};
    if (v1 == v2) return {v1, fixedAdd(h3, FixedMulDiv(fixedSub(v1, v3), dh2, dv2))};
    if (dv2 == 0) return {v3, fixedAdd(h1, FixedMulDiv(fixedSub(v3, v1), dh1, dv1))};

    const int64_t divisor = C1 - C2;
    Fixed h, v;
    // Lines (0, 0)-(4, 4) and (0, 4)-(4, 0) have C1 = -16 and C2 = 16, so h is -64 / -32 = 2
    // before the scaling by 65536.
    i128 n = (static_cast<i128>(h1) * C1 - static_cast<i128>(h3) * C2 +
              static_cast<i128>(fixedSub(v3, v1)) * dh1 * dh2) * 65536;
    if (!exactQuotient(n, divisor, &h)) return kNoPoint;

    auto absF = [](Fixed x) { return static_cast<int64_t>(x) < 0 ? -static_cast<int64_t>(x) : static_cast<int64_t>(x); };
    const int64_t adh1 = absF(dh1), adv1 = absF(dv1), adh2 = absF(dh2), adv2 = absF(dv2);
    // When both lines are over about 16 times as tall as wide, finding v from h would magnify the
    // rounding of h by that slope, so v gets its own exact quotient.
    if (adh1 < (adv1 >> 4) && adh2 < (adv2 >> 4)) {
        i128 nv = (static_cast<i128>(v3) * C1 - static_cast<i128>(v1) * C2 +
                   static_cast<i128>(fixedSub(h1, h3)) * dv1 * dv2) * 65536;
        if (!exactQuotient(nv, divisor, &v)) return kNoPoint;
        return {v, h};
    }
    // Otherwise v is read off the flatter line, where an error in h grows least. The steepness
    // tests come before the divisions, which then see only moderate slopes.
    bool useFirst;
    if (adv1 < adh1) useFirst = true;
    else if (adv2 < adh2) useFirst = false;
    else if (adh1 < (adv1 >> 4)) useFirst = false;
    else if (adh2 < (adv2 >> 4)) useFirst = true;
    else useFirst = fixedAbs(FixedDivide(dv1, dh1)) < fixedAbs(FixedDivide(dv2, dh2));
    v = useFirst ? fixedAdd(v1, FixedMulDiv(fixedSub(h, h1), dv1, dh1))
                 : fixedAdd(v3, FixedMulDiv(fixedSub(h, h3), dv2, dh2));
    if (saturated(v)) return kNoPoint;
    return {v, h};
}

bool segmentsCross(Fixed v1, Fixed h1, Fixed v2, Fixed h2, Fixed v3, Fixed h3, Fixed v4, Fixed h4) {
    // Strict comparisons reject boxes that merely touch, before any 128-bit work is done.
    if (!(std::min(h1, h2) < std::max(h3, h4) && std::min(h3, h4) < std::max(h1, h2) &&
          std::min(v1, v2) < std::max(v3, v4) && std::min(v3, v4) < std::max(v1, v2)))
        return false;
    const FixedPoint p1{v1, h1}, p2{v2, h2}, p3{v3, h3}, p4{v4, h4};
    if (p1 == p3 || p1 == p4 || p2 == p3 || p2 == p4) return false;
    // Opposite sides are required both ways, because p3 and p4 can straddle the line through p1
    // and p2 beyond its ends. A zero, an end lying on the other line, is no crossing.
    int s3 = sideOfLine(v1, h1, v2, h2, v3, h3), s4 = sideOfLine(v1, h1, v2, h2, v4, h4);
    if (s3 == 0 || s4 == 0 || s3 == s4) return false;
    int s1 = sideOfLine(v3, h3, v4, h4, v1, h1), s2 = sideOfLine(v3, h3, v4, h4, v2, h2);
    return s1 != 0 && s2 != 0 && s1 != s2;
}

int64_t extendedPointDistance(ExtendedPoint p, ExtendedPoint q) {
    Int128 dv2, dh2, sum;
    int64_t dv = wideSub(p.v, q.v), dh = wideSub(p.h, q.h);
    // Squaring doubles the fraction bits and the root halves them again, so the distance is in the
    // scale of the coordinates.
    Int128Multiply(&dv2, dv, dv);
    Int128Multiply(&dh2, dh, dh);
    Int128Add(&sum, dv2, dh2);
    if (sum.hi < 0) return INT64_MAX;  // both differences at the 64-bit limit
    return Int128SquareRoot(sum);
}
