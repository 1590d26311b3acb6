// Orientation at the extreme point: the turn from the incoming to the outgoing direction.
// At the leftmost point of a closed outline a standard (clockwise on the page) run travels
// upward, so a straight-through passage there is decided by the direction of travel.
#include "geometry/point_list_orientation.h"

#include "geometry/cubic_segment.h"

namespace {

int sign(__int128 x) { return (x > 0) - (x < 0); }

// The turn of the directions `in` then `out`, given as (dv, dh) differences.
int8_t turnSense(int64_t inV, int64_t inH, int64_t outV, int64_t outH) {
    // In page coordinates (v down) a positive cross product is a clockwise turn. Differences
    // of 32-bit coordinates reach 33 bits, so the products are taken in 128 bits.
    const __int128 cross = __int128{inH} * outV - __int128{inV} * outH;
    if (cross != 0) return static_cast<int8_t>(sign(cross));
    const __int128 dot = __int128{inH} * outH + __int128{inV} * outV;
    if (dot <= 0) return 0;  // a fold back or a missing direction
    return static_cast<int8_t>(-sign(outV));
}

}  // namespace

int8_t pointListOrientation(const FixedPoint* points, int n, bool bezier, FixedPoint* extreme) {
    if (!points || n <= 0) return 0;
    // The closing repeat of the first point is not a point of its own.
    int count = n;
    int step = bezier ? 3 : 1;
    int first = bezier ? 1 : 0;
    if (count > step && points[first] == points[first + count - step]) count -= step;
    int best = first;
    for (int i = first; i < count; i += step) {
        const FixedPoint& p = points[i];
        const FixedPoint& b = points[best];
        if (p.h < b.h || (p.h == b.h && p.v < b.v)) best = i;
    }
    // An inner leftmost point of a curve competes too; there the curve's own direction of
    // travel decides: upward on the page is the standard sense.
    if (bezier) {
        FixedPoint inner{};
        int8_t innerSense = 0;
        bool found = false;
        for (int i = first; i + 3 < n; i += 3) {
            const BezierSegment& seg = *reinterpret_cast<const BezierSegment*>(points + i);
            Fixed t[2];
            int16_t roots = derivativeRoots(seg.p0.h, seg.p1.h, seg.p2.h, seg.p3.h, &t[0], &t[1]);
            for (int r = 0; r < roots; ++r) {
                if (t[r] <= 0 || t[r] >= kFixedOne) continue;
                FixedPoint p = segmentPointAt(seg, t[r]);
                const FixedPoint& b = found ? inner : points[best];
                if (p.h < b.h || (p.h == b.h && p.v < b.v)) {
                    inner = p;
                    Fixed dv = segmentTangentAt(seg, t[r]).v;
                    innerSense = static_cast<int8_t>((dv < 0) - (dv > 0));
                    found = true;
                }
            }
        }
        if (found) {
            if (extreme) *extreme = inner;
            return innerSense;
        }
    }
    if (extreme) *extreme = points[best];
    // Neighbouring points that differ from the extreme one, walking the closed run.
    const FixedPoint a = points[best];
    const FixedPoint* prev = nullptr;
    const FixedPoint* next = nullptr;
    // best lies in [0, count) and d below count: one wrap at most, without dividing.
    for (int d = 1; d < count && !prev; ++d) {
        const FixedPoint& p = points[best - d < 0 ? best - d + count : best - d];
        if (!(p == a)) prev = &p;
    }
    for (int d = 1; d < count && !next; ++d) {
        const FixedPoint& p = points[best + d >= count ? best + d - count : best + d];
        if (!(p == a)) next = &p;
    }
    if (!prev || !next) return 0;
    int8_t sense = turnSense(static_cast<int64_t>(a.v) - prev->v, static_cast<int64_t>(a.h) - prev->h,
                             static_cast<int64_t>(next->v) - a.v, static_cast<int64_t>(next->h) - a.h);
    if (sense != 0 || !bezier) return sense;
    // A cusp: a curve leaves or arrives along the line of the other side, as where a curve
    // touches a straight side. Both sides are followed along themselves until the turn shows.
    int inStart = best != first ? best - 3 : count < n ? count - 2 : -1;
    if (inStart < 0 || best + 3 >= n) return 0;
    const BezierSegment& in = *reinterpret_cast<const BezierSegment*>(points + inStart);
    const BezierSegment& out = *reinterpret_cast<const BezierSegment*>(points + best);
    for (Fixed t = 4096; t < kFixedOne; t += 4096) {
        FixedPoint p = segmentPointAt(in, kFixedOne - t), q = segmentPointAt(out, t);
        sense = turnSense(static_cast<int64_t>(a.v) - p.v, static_cast<int64_t>(a.h) - p.h,
                          static_cast<int64_t>(q.v) - a.v, static_cast<int64_t>(q.h) - a.h);
        if (sense != 0) return sense;
    }
    return 0;
}
