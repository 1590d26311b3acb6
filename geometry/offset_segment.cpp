// Parallel curves of cubic segments: end points moved along the end normals, handles
// fitted through the offset midpoint (or scaled for gentle curves), checked by sampling
// and halved where the check fails.
#include "geometry/offset_segment.h"

#include <cstring>

#include "geometry/cubic_measures.h"
#include "geometry/fixed_values.h"
#include "geometry/format_rules.h"
#include "geometry/point_list_orientation.h"
#include "toolbox/fixed_math.h"

namespace {

constexpr Fixed kOffsetTolerance = 6000;
constexpr Fixed kNoMatch = 0x7FFFFFFF;
// Sample places of the error test, in percent of the parameter range.
constexpr uint8_t kSamplePercents[6] = {8, 23, 39, 55, 71, 90};
// The format level from which a differing extrema count is accepted for tiny curves.
constexpr int16_t kExtremaRuleLevel = 13;

FixedPoint negate(FixedPoint p) { return {fixedNeg(p.v), fixedNeg(p.h)}; }

// p moved by d along the left normal of direction f, (-fh, fv) / |f|.
FixedPoint moveAlongNormal(FixedPoint p, FixedPoint f, Fixed d) {
    Fixed len = fixedHypot(f.h, f.v);
    if (len == 0) return p;
    return {fixedAdd(p.v, FixedMulDiv(d, fixedNeg(f.h), len)), fixedAdd(p.h, FixedMulDiv(d, f.v, len))};
}

// p + f * a / b per coordinate, f kept when b is 0.
FixedPoint addScaled(FixedPoint p, FixedPoint f, Fixed a, Fixed b) {
    if (b == 0) return p;
    return {fixedAdd(p.v, FixedMulDiv(f.v, a, b)), fixedAdd(p.h, FixedMulDiv(f.h, a, b))};
}

FixedPoint* moveAlongChord(const BezierSegment& s, Fixed d, FixedPoint* out) {
    const FixedPoint chord = pointSub(s.p3, s.p0);
    const FixedPoint* src = &s.p0;
    for (int i = 0; i < 4; ++i) out[i] = moveAlongNormal(src[i], chord, d);
    return out + 4;
}

int64_t wide(Fixed a) { return a; }

// The two handle lengths (as factors of the given direction vectors) that make the
// segment q0, q0 + a f0, q3 + b f1, q3 pass through mid at t = 1/2. False when a
// resulting coordinate does not fit.
bool solveHandles(FixedPoint q0, FixedPoint q3, FixedPoint mid, FixedPoint f0, FixedPoint f1, FixedPoint* q1,
                  FixedPoint* q2) {
    // 3 a f0 + 3 b f1 = 8 mid - 4 q0 - 4 q3.
    const int64_t rv = 8 * wide(mid.v) - 4 * wide(q0.v) - 4 * wide(q3.v);
    const int64_t rh = 8 * wide(mid.h) - 4 * wide(q0.h) - 4 * wide(q3.h);
    const __int128 det = static_cast<__int128>(3) * (wide(f0.v) * f1.h - wide(f0.h) * f1.v);
    if (det == 0) return false;
    const __int128 na = static_cast<__int128>(rv) * f1.h - static_cast<__int128>(rh) * f1.v;
    const __int128 nb = static_cast<__int128>(f0.v) * rh - static_cast<__int128>(f0.h) * rv;
    auto coordinate = [&](Fixed anchor, Fixed dir, const __int128& n, Fixed* out) {
        // n is below 2^100 and dir below 2^32, so the product stays inside 128 bits.
        __int128 v = anchor + (static_cast<__int128>(dir) * n) / det;
        if (v >= kFixedMax || v <= kFixedMin) return false;
        *out = static_cast<Fixed>(v);
        return true;
    };
    return coordinate(q0.v, f0.v, na, &q1->v) && coordinate(q0.h, f0.h, na, &q1->h) &&
           coordinate(q3.v, f1.v, nb, &q2->v) && coordinate(q3.h, f1.h, nb, &q2->h);
}

Fixed cosineWithChord(FixedPoint f, FixedPoint chord, Fixed fLength, Fixed m) {
    if (fLength == 0 || m == 0) return 0;
    Fixed sum = fixedAdd(FixedMulDiv(f.v, chord.v, fLength), FixedMulDiv(f.h, chord.h, fLength));
    return FixedDivide(sum, m);
}

int64_t dot(FixedPoint a, FixedPoint b) { return exactDot(a, b); }

FixedPoint* subdivide(const BezierSegment& s, Fixed d, FixedPoint* out, int16_t depth) {
    BezierSegment first, second;
    splitSegmentHalf(s, &first, &second);
    FixedPoint* joint = offsetSegment(first, d, out, static_cast<int16_t>(depth - 1));
    FixedPoint* end = offsetSegment(second, d, joint, static_cast<int16_t>(depth - 1));
    const FixedPoint a = joint[-1], b = joint[0];
    const FixedPoint m{fixedAdd(a.v, fixedSub(b.v, a.v) >> 1), fixedAdd(a.h, fixedSub(b.h, a.h) >> 1)};
    joint[-2] = pointAdd(joint[-2], pointSub(m, a));
    joint[-1] = m;
    joint[1] = pointAdd(joint[1], pointSub(m, b));
    std::memmove(joint, joint + 1, sizeof(FixedPoint) * static_cast<size_t>(end - joint - 1));
    return end - 1;
}

}  // namespace

FixedPoint* offsetSegment(const BezierSegment& s, Fixed d, FixedPoint* out, int16_t depth) {
    if (depth > kMaxOffsetDepth) depth = kMaxOffsetDepth;
    const FixedPoint chord = pointSub(s.p3, s.p0);
    const Fixed m = fixedHypot(chord.h, chord.v);
    if (depth <= 0 || isSegmentStraight(s)) {
        if (m == 0) {
            segmentToPoints(s, out);
            return out + 4;
        }
        return moveAlongChord(s, d, out);
    }

    // Backward end tangents.
    FixedPoint t0, t1;
    if (startHandleRetracted(s)) {
        t0 = pointSub(s.p0, s.p2);
        t1 = pointSub(s.p2, s.p3);
    } else if (pointsNear(s.p2, s.p3)) {
        t0 = pointSub(s.p0, s.p1);
        t1 = pointSub(s.p1, s.p3);
    } else {
        t0 = pointSub(s.p0, s.p1);
        t1 = pointSub(s.p2, s.p3);
    }
    const __int128 x = static_cast<__int128>(3) * (wide(t0.v) * t1.h - wide(t0.h) * t1.v);
    if (x < 0x30000 && x > -0x30000) return subdivide(s, d, out, depth);

    const FixedPoint f0 = negate(t0), f1 = negate(t1);  // forward tangents
    const Fixed len0 = fixedHypot(t0.h, t0.v), len1 = fixedHypot(t1.h, t1.v);
    BezierSegment q;
    q.p0 = moveAlongNormal(s.p0, f0, d);
    q.p3 = moveAlongNormal(s.p3, f1, d);

    const Fixed cos0 = cosineWithChord(f0, chord, len0, m), cos1 = cosineWithChord(f1, chord, len1, m);
    if (cos0 > 64536 && cos1 > 64536) {
        // A gentle curve: G is the sine of the turn between the end tangents.
        const Fixed g = (len0 == 0 || len1 == 0)
                            ? 0
                            : saturateToFixed(static_cast<int64_t>(
                                  (static_cast<__int128>(exactCross(f0, f1)) * kFixedOne) /
                                  (static_cast<__int128>(len0) * len1)));
        if (fixedAbs(g) >= 6553) {
            const Fixed k = FixedMultiply(g, fixedAdd(FixedMultiply(19 * kFixedOne, g), 30 * kFixedOne)) / 100;
            const Fixed r = FixedDivide(m, g);
            const Fixed l = FixedMultiply(saturateToFixed(wide(d) + r), k);
            q.p1 = addScaled(q.p0, f0, l, len0);
            q.p2 = addScaled(q.p3, t1, l, len1);
        } else {
            const FixedPoint qc = pointSub(q.p3, q.p0);
            const Fixed hLength = fixedHypot(qc.h, qc.v);
            q.p1 = len0 >= 64 ? addScaled(q.p0, f0, hLength, m) : q.p0;
            q.p2 = len1 >= 64 ? addScaled(q.p3, t1, hLength, m) : q.p3;
        }
    } else {
        // A real bend: the handles along the input's end tangents, through the offset
        // midpoint.
        FixedPoint mid{static_cast<Fixed>(((wide(s.p0.v) + s.p3.v) >> 3) + ((3 * (wide(s.p1.v) + s.p2.v)) >> 3)),
                       static_cast<Fixed>(((wide(s.p0.h) + s.p3.h) >> 3) + ((3 * (wide(s.p1.h) + s.p2.h)) >> 3))};
        const FixedPoint dir{saturateToFixed((wide(s.p3.v) + s.p2.v - s.p1.v - s.p0.v) >> 2),
                             saturateToFixed((wide(s.p3.h) + s.p2.h - s.p1.h - s.p0.h) >> 2)};
        mid = moveAlongNormal(mid, dir, d);
        if (!solveHandles(q.p0, q.p3, mid, f0, t1, &q.p1, &q.p2)) return subdivide(s, d, out, depth);
    }

    // Clean-up: retracted input handles stay retracted, and a handle turned against both
    // the input's tangent and the chord is mirrored through its anchor.
    if (pointsNear(s.p0, s.p1)) q.p1 = q.p0;
    if (pointsNear(s.p2, s.p3)) q.p2 = q.p3;
    const bool startNear = pointsNear(q.p1, q.p0);
    const FixedPoint v0 = startNear ? pointSub(q.p0, q.p2) : pointSub(q.p0, q.p1);
    const FixedPoint v1 = (pointsNear(q.p2, q.p3) && !startNear) ? pointSub(q.p1, q.p3) : pointSub(q.p2, q.p3);
    const FixedPoint c = pointSub(q.p0, q.p3);
    const bool turned0 = dot(v0, t0) < 0, turned1 = dot(v1, t1) < 0;
    const bool against0 = dot(v0, c) < 0, against1 = dot(v1, c) < 0;
    if (turned0 != turned1 && against0 != against1) {
        if (against0) q.p1 = pointAdd(q.p0, v0);
        else q.p2 = pointSub(q.p3, v1);
    }
    if (offsetCurveError(s, q, d) <= kOffsetTolerance) {
        segmentToPoints(q, out);
        return out + 4;
    }
    return subdivide(s, d, out, depth);
}

Fixed offsetDistanceError(const BezierSegment& x, const BezierSegment& y, Fixed d, Fixed t) {
    const Fixed u = kFixedOne - t;
    const Fixed w[4] = {FixedMultiply(FixedMultiply(u, u), u), FixedMultiply(FixedMultiply(3 * u, u), t),
                        FixedMultiply(FixedMultiply(3 * u, t), t), FixedMultiply(FixedMultiply(t, t), t)};
    auto at = [&w](const BezierSegment& s) {
        const FixedPoint* p = &s.p0;
        FixedPoint r{0, 0};
        for (int i = 0; i < 4; ++i) r = pointAdd(r, {FixedMultiply(w[i], p[i].v), FixedMultiply(w[i], p[i].h)});
        return r;
    };
    const FixedPoint a = at(x), b = at(y);
    return fixedAbs(fixedSub(pointDistance(a.v, a.h, b.v, b.h), fixedAbs(d)));
}

Fixed offsetCurveError(const BezierSegment& input, const BezierSegment& offset, Fixed d) {
    Fixed e = 0;
    for (uint8_t percent : kSamplePercents) {
        e = offsetDistanceError(offset, input, d, percent * kFixedOne / 100);
        if (e > kOffsetTolerance) return e;
    }
    const bool tinyAccepted = geometryFormatLevel() >= kExtremaRuleLevel && pointsAllClose(&offset.p0, 4);
    for (int axis = 0; axis < 2; ++axis) {
        auto coord = [axis](FixedPoint p) { return axis == 0 ? p.h : p.v; };
        Fixed n1 = 0, n2 = 0, i1 = 0, i2 = 0;
        const int16_t newCount =
            derivativeRoots(coord(offset.p0), coord(offset.p1), coord(offset.p2), coord(offset.p3), &n1, &n2);
        const int16_t inCount =
            derivativeRoots(coord(input.p0), coord(input.p1), coord(input.p2), coord(input.p3), &i1, &i2);
        if (newCount != inCount && !tinyAccepted) return kNoMatch;
        const Fixed roots[2] = {n1, n2};
        for (int i = 0; i < newCount && i < 2; ++i) {
            e = offsetDistanceError(offset, input, d, roots[i]);
            if (e > kOffsetTolerance) return e;
        }
    }
    return e;
}
