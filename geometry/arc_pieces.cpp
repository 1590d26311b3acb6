// Arcs, dots, caps and arrowheads of stroke outlines.
#include "geometry/arc_pieces.h"

#include <algorithm>
#include <cstring>

#include "geometry/fixed_values.h"
#include "geometry/shape_builder.h"
#include "toolbox/fixed_math.h"

namespace {

// Builds the curved and pointed parts of stroke outlines as cubic control points, with points and
// vectors held v first, then h. Dots and line caps go into a ShapeBuilder: a dot opens its own
// contour, while a cap carries on the contour being built from its last point. Round dots get
// their points from arcToBezier, which halves wide arcs until the 45-degree handle rules apply;
// round caps place four such arcs directly. Arrowheads bypass the builder and are added to a
// finished shape as straight-sided contours scaled from the point tables.
constexpr Fixed kHandle45 = 17380;      // handle factor of a 45-degree arc
constexpr Fixed kSqrt2 = 92682;
constexpr Fixed kRadiusPer45Handle = 247112;  // r / 3.7706 is a 45-degree handle
constexpr Fixed kCos45 = 46341;
constexpr Fixed kHundredPercent = 100 * kFixedOne;
constexpr uint16_t kRoundDotFlags = 0x0328;
constexpr uint16_t kSquareDotFlags = 0x032A;
constexpr uint16_t kArrowContourFlag = 0x0200;
constexpr Fixed kSmallestRoundCap = 3 * kFixedOne;  // below it round caps are octagons
constexpr Fixed kSmallestArrowScale = 2 * kFixedOne;

// Arrowhead and tail points in sixteenths of the scale: along the line, then across it.
struct TablePoint {
    int16_t along, across;
};
constexpr TablePoint kHeadPoints[5] = {{-24, 0}, {50, 20}, {43, 6}, {43, -6}, {50, -20}};
// Added to each along value, this puts the head's tip at 0, exactly on the line end, and its barbs
// at 50 + 24 = 74 sixteenths behind it.
constexpr int16_t kHeadShift = 24;
constexpr TablePoint kTailPoints[7] = {{-18, -7}, {-18, 7}, {0, 16}, {50, 16}, {40, 0}, {50, -16}, {0, -16}};
// Moves the tail's two outer corners from 50 to 0, level with the line end; its other points then
// lie inside, the farthest at -18 - 50 = -68.
constexpr int16_t kTailShift = -50;

FixedPoint scaled(FixedPoint p, Fixed k) { return {FixedMultiply(k, p.v), FixedMultiply(k, p.h)}; }
// The arc's direction of travel at the point whose unit radius vector is p.
FixedPoint tau(FixedPoint p) { return {p.h, fixedNeg(p.v)}; }
FixedPoint unitOf(FixedPoint p, Fixed r) { return {FixedDivide(p.v, r), FixedDivide(p.h, r)}; }
Fixed dotOf(FixedPoint a, FixedPoint b) { return fixedAdd(FixedMultiply(a.v, b.v), FixedMultiply(a.h, b.h)); }
// For unit radius vectors this is the sine of the turn from a to b, positive when the turn is
// clockwise on the page.
Fixed crossOf(FixedPoint a, FixedPoint b) { return fixedSub(FixedMultiply(a.h, b.v), FixedMultiply(a.v, b.h)); }

// Relies on the cursor standing just past the newest point of the current contour. A contour
// without points has none to read there, so the caller's substitute is answered.
FixedPoint lastBuiltPoint(const ShapeBuilder* b, FixedPoint otherwise) {
    if (!b->current || b->current->pointCount <= 0) return otherwise;
    FixedPoint p;
    std::memcpy(&p, b->cursor - sizeof p, sizeof p);
    return p;
}

// The bounds come straight from centre and radius, so they need no walk over the curve. Call it
// only after beginBuiltContour has succeeded, since it writes to the current contour.
void startDot(ShapeBuilder* b, uint16_t flags, Fixed v, Fixed h, Fixed r) {
    b->current->flags = flags;
    b->current->pointCount = 0;
    b->current->bounds = {fixedSub(v, r), fixedSub(h, r), fixedAdd(v, r), fixedAdd(h, r)};
}

}  // namespace

// A cubic polynomial evaluated by Horner's rule in 16.16 steps. For 45 degrees, s = 0.7071 gives
// about 26.51 percent, in line with kHandle45 (0.2652).
Fixed arcHandlePercent(Fixed s) {
    Fixed p = fixedSub(FixedMultiply(797698, s), 290102);
    p = fixedAdd(FixedMultiply(p, s), 229559);
    p = fixedAdd(FixedMultiply(p, s), 2156612);
    return fixedAdd(FixedMultiply(p, s), 852);
}

// Works on unit radius vectors, whose dot product is the cosine of the turn and whose cross
// product gives its direction. Consecutive segments share their anchor, so one segment writes 4
// points and two write 7.
FixedPoint* arcToBezier(FixedPoint* out, FixedPoint c, FixedPoint start, FixedPoint end) {
    const FixedPoint sr = pointSub(start, c), er = pointSub(end, c);
    const Fixed r = fixedHypot(sr.h, sr.v);
    const FixedPoint s = unitOf(sr, r), e = unitOf(er, r);
    const Fixed cosine = dotOf(s, e), u = crossOf(s, e);
    if (cosine < -16) {
        // More than a quarter turn: split at the point beside the chord's middle.
        const FixedPoint chord = pointSub(end, start);
        const Fixed len = fixedHypot(chord.h, chord.v);
        if (len == 0) return arcToBezier(out, c, start, start);
        // The chord turned a quarter and brought to length r leads from the centre to the arc's
        // middle on the clockwise side. A half turn from right to left therefore passes through
        // the bottom.
        const FixedPoint m{fixedAdd(c.v, FixedMulDiv(r, fixedNeg(chord.h), len)),
                           fixedAdd(c.h, FixedMulDiv(r, chord.v, len))};
        // The second half starts on the last point of the first, so the shared middle is written
        // once.
        FixedPoint* next = arcToBezier(out, c, start, m);
        return arcToBezier(next - 1, c, m, end);
    }
    FixedPoint* o = out;
    // Under 45 degrees one segment is accurate enough; wider turns up to a quarter get two, joined
    // at the bisecting direction b.
    if (cosine > kCos45) {
        Fixed k = FixedMulDiv(r, arcHandlePercent(fixedAbs(u)), kHundredPercent);
        if (u < 0) k = fixedNeg(k);
        *o++ = start;
        *o++ = pointAdd(start, scaled(tau(s), k));
        *o++ = pointSub(end, scaled(tau(e), k));
        *o++ = end;
        return o;
    }
    FixedPoint b;
    Fixed k;
    // In a quarter turn s + e has length √2 and each half is exactly 45 degrees, so constants
    // replace the root and the polynomial: r = 100 gives a handle of 26.52.
    if (fixedAbs(cosine) < 16) {
        b = {FixedDivide(fixedAdd(s.v, e.v), kSqrt2), FixedDivide(fixedAdd(s.h, e.h), kSqrt2)};
        k = FixedDivide(r, kRadiusPer45Handle);
    } else {
        const FixedPoint sum = pointAdd(s, e);
        b = unitOf(sum, fixedHypot(sum.h, sum.v));
        // The sine is that of half the turn, since each segment covers only that: a 60-degree arc
        // uses s = 0.5, about 17.55 percent of r.
        k = FixedMulDiv(r, arcHandlePercent(fixedAbs(crossOf(b, e))), kHundredPercent);
    }
    // tau points clockwise, so a counter-clockwise arc needs its handles reversed.
    if (u < 0) k = fixedNeg(k);
    const FixedPoint bp = pointAdd(c, scaled(b, r));
    *o++ = start;
    *o++ = pointAdd(start, scaled(tau(s), k));
    *o++ = pointSub(bp, scaled(tau(b), k));
    *o++ = bp;
    *o++ = pointAdd(bp, scaled(tau(b), k));
    *o++ = pointSub(end, scaled(tau(e), k));
    *o++ = end;
    return o;
}

void appendRoundDot(Fixed v, Fixed h, Fixed r, ShapeBuilder* b) {
    // The 27 points are the 25 of the circle and one extra handle at either end. If the contour
    // cannot be begun, the dot is left out without a report.
    if (beginBuiltContour(b, 27) != noErr) return;
    startDot(b, kRoundDotFlags, v, h, r);
    const FixedPoint c{v, h};
    const FixedPoint quarter[5] = {
        {fixedAdd(v, r), h}, {v, fixedSub(h, r)}, {fixedSub(v, r), h}, {v, fixedAdd(h, r)}, {fixedAdd(v, r), h}};
    FixedPoint arcs[32];
    FixedPoint* o = arcs;
    // Each later quarter overwrites the previous one's last anchor, giving 7 + 3 * 6 = 25 points.
    for (int i = 0; i < 4; ++i) o = arcToBezier(i == 0 ? o : o - 1, c, quarter[i], quarter[i + 1]);
    const int n = static_cast<int>(o - arcs);  // 25 for four two-segment quarters
    FixedPoint points[34];
    points[0] = arcs[n - 2];
    std::copy(arcs, arcs + n, points + 1);
    // The closing anchor's outgoing handle is that of the first anchor, just as points[0] is the
    // handle arriving there; the curve thus closes smoothly.
    points[n + 1] = arcs[1];
    appendBuiltPoints(b, points, n + 2);
}

void appendSquareDot(Fixed v, Fixed h, Fixed r, ShapeBuilder* b) {
    if (beginBuiltContour(b, 15) != noErr) return;
    startDot(b, kSquareDotFlags, v, h, r);
    const FixedPoint corners[5] = {{fixedAdd(v, r), fixedSub(h, r)},
                                   {fixedSub(v, r), fixedSub(h, r)},
                                   {fixedSub(v, r), fixedAdd(h, r)},
                                   {fixedAdd(v, r), fixedAdd(h, r)},
                                   {fixedAdd(v, r), fixedSub(h, r)}};
    FixedPoint points[15];
    // Each corner serves as incoming handle, anchor and outgoing handle, which makes the sides
    // straight. The first corner comes again at the end to close the contour.
    for (int i = 0; i < 15; ++i) points[i] = corners[i / 3];
    appendBuiltPoints(b, points, 15);
}

OSErr appendLineCap(FixedPoint e, FixedPoint p, ShapeBuilder* b, int16_t side, Fixed w, int16_t kind,
                    bool onCentreLine, bool scaleWidth, Fixed scale) {
    const FixedPoint d = pointSub(e, p);
    const Fixed len = fixedHypot(d.h, d.v);
    // An end without a direction gets one along h, so that its cap still has a shape.
    const FixedPoint n = len == 0 ? FixedPoint{0, w} : FixedPoint{FixedMulDiv(w, d.v, len), FixedMulDiv(w, d.h, len)};
    const FixedPoint r{fixedNeg(n.h), n.v};
    // Off the centre line, e lies on one edge of the stroke, and side tells which way the cap's
    // centre lies, one half width across.
    if (!onCentreLine) e = side != 0 ? pointAdd(e, r) : pointSub(e, r);
    const FixedPoint from = pointAdd(e, r), to = pointSub(e, r);
    // The first handle is measured from the point really written last, which may differ slightly
    // from the computed edge point.
    const FixedPoint last = lastBuiltPoint(b, from);
    FixedPoint pts[12];
    int count = 0;
    switch (kind) {
        case kCapButt:
            pts[0] = last;
            pts[1] = pts[2] = to;
            count = 3;
            break;
        case kCapSquare: {
            const FixedPoint a = pointAdd(from, n), z = pointAdd(to, n);
            const FixedPoint seq[9] = {last, a, a, a, z, z, z, to, to};
            std::copy(seq, seq + 9, pts);
            count = 9;
            break;
        }
        case kCapRound:
        case kCapRoundShortened: {
            const FixedPoint d1 = pointAdd(e, unitOf(pointAdd(n, r), kSqrt2));
            const FixedPoint d2 = pointAdd(e, unitOf(pointSub(n, r), kSqrt2));
            const FixedPoint tip = pointAdd(e, n);
            const Fixed widthSeen = scaleWidth ? FixedMultiply(w, scale) : w;
            // The threshold applies to the half width, after scaling if scaleWidth is set: w = 5
            // at scale 0.5 counts as 2.5, below 3. Zero handles then turn the four arcs into
            // chords.
            const Fixed k = fixedAbs(widthSeen) < kSmallestRoundCap ? 0 : kHandle45;
            // Directions of travel at the five points, each of length w.
            const FixedPoint t1 = unitOf(pointSub(n, r), kSqrt2);
            const FixedPoint t2 = unitOf(pointAdd(n, r), kSqrt2);
            const FixedPoint minusR{fixedNeg(r.v), fixedNeg(r.h)}, minusN{fixedNeg(n.v), fixedNeg(n.h)};
            const FixedPoint minusT2{fixedNeg(t2.v), fixedNeg(t2.h)};
            const FixedPoint seq[12] = {
                pointAdd(last, scaled(n, k)),       pointSub(d1, scaled(t1, k)), d1,
                pointAdd(d1, scaled(t1, k)),        pointSub(tip, scaled(minusR, k)), tip,
                pointAdd(tip, scaled(minusR, k)),   pointSub(d2, scaled(minusT2, k)), d2,
                pointAdd(d2, scaled(minusT2, k)),   pointSub(to, scaled(minusN, k)), to};
            std::copy(seq, seq + 12, pts);
            count = 12;
            break;
        }
        // An unknown kind adds no points and still counts as success.
        default:
            return noErr;
    }
    return appendBuiltPoints(b, pts, count);
}

void appendArrowheads(FixedPoint first, FixedPoint firstNeighbour, FixedPoint second, FixedPoint secondNeighbour,
                      bool thinFirst, bool thinSecond, int16_t style, Fixed width, ShapeHandle shape) {
    if (style <= 0 || !shape) return;
    // What each end carries: 0 nothing, 1 a head, 2 a tail.
    const int firstEnd = style == 1 ? 0 : style == 3 ? 2 : 1;
    // Style 1 puts a head on the second end only, 2 on the first only; 3 is tail then head, 4 head
    // then tail, and higher values give two heads.
    const int secondEnd = style == 2 ? 0 : style == 4 ? 2 : 1;
    // One table unit in page units. A width of 4 gives 0.25, so the barbs lie 74 * 0.25 = 18.5
    // behind the tip and 5 to each side. Lines thinner than 2 get the size for 2.
    const Fixed scale = std::max(width, kSmallestArrowScale) >> 4;
    auto addEnd = [&](FixedPoint end, FixedPoint neighbour, bool thin, int what) {
        if (what == 0) return;
        const FixedPoint d = pointSub(end, neighbour);
        FixedPoint outward{0, kFixedOne};
        // Lines along an axis take an exact unit vector; the general case is left for slanted
        // ones. If end and neighbour coincide, the default along h stands.
        if (d.v == 0 && d.h != 0) outward = {0, d.h > 0 ? kFixedOne : -kFixedOne};
        else if (d.h == 0 && d.v != 0) outward = {d.v > 0 ? kFixedOne : -kFixedOne, 0};
        else if (d.v != 0) outward = unitVector(d);
        const bool head = what == 1;
        const TablePoint* table = head ? kHeadPoints : kTailPoints;
        const int n = head ? 5 : 7;
        const int16_t shift = head ? kHeadShift : kTailShift;
        // A head is laid out backwards from its tip into the line, a tail outwards along the
        // line's direction.
        const FixedPoint axis = head ? FixedPoint{fixedNeg(outward.v), fixedNeg(outward.h)} : outward;
        const FixedPoint across{fixedNeg(axis.h), axis.v};
        FixedPoint pts[8];
        for (int i = 0; i < n; ++i) {
            // In 64 bits and saturated: the widest lines' scale overflows an int.
            Fixed along = saturateToFixed(int64_t(table[i].along + shift) * scale);
            Fixed side = saturateToFixed(int64_t(table[i].across) * scale);
            // These are the points where the arrow joins the line: the head's inner notch and the
            // tail's inner end.
            const bool pulled = head ? (i == 2 || i == 3) : (i == 0 || i == 1);
            if (thin && width < kSmallestArrowScale && pulled) {
                // The smallest arrow is too big for such a line, so its joint is set to the line's
                // half width and shifted by 1.5 times the difference. For a head at width 1, side
                // goes from 0.75 to 0.5 and along from 8.375 to 8.
                const Fixed f = width / 2, g = fixedAbs(side);
                along = head ? along - 3 * ((g - f) >> 1) : along - ((3 * (g - f)) >> 1);
                side = side < 0 ? -f : f;
            }
            pts[i] = {fixedAdd(end.v, fixedAdd(FixedMultiply(along, axis.v), FixedMultiply(side, across.v))),
                      fixedAdd(end.h, fixedAdd(FixedMultiply(along, axis.h), FixedMultiply(side, across.h)))};
        }
        // Repeating the first point closes the contour; a tail's 7 points and this one fill pts
        // exactly.
        pts[n] = pts[0];
        addShapeContour(shape, pts, n + 1, n + 1, 0, 0);
        const int c = shapeContourCount(shape) - 1;
        if (ShapeContour* contour = shapeContour(shape, c)) contour->flags |= kArrowContourFlag;
    };
    addEnd(first, firstNeighbour, thinFirst, firstEnd);
    addEnd(second, secondNeighbour, thinSecond, secondEnd);
    if (style != 1 && style != 2) shapeHeader(shape)->flags &= ~kShapeSimpleKnown;
}

// Expects the distance from point to grow from lower to upper, as the halving drops the upper part
// whenever the middle lies too far. A distance outside the range ends close to one of the limits.
Fixed parameterAtDistance(Fixed upper, Fixed lower, FixedPoint point, const BezierSegment& s, Fixed distance) {
    for (int step = 0; step < 100; ++step) {
        const Fixed mid = FixedDivide(fixedAdd(upper, lower), 2 * kFixedOne);
        const FixedPoint at = segmentPointAt(s, mid);
        const Fixed g = pointDistance(point.v, point.h, at.v, at.h);
        // Stops within 64/65536, about 0.001 of a unit, or when the interval can no longer be
        // divided.
        if (fixedAbs(fixedSub(g, distance)) < 64 || fixedSub(upper, lower) < 2) return mid;
        if (g > distance) upper = mid;
        else lower = mid;
    }
    return kParameterOne;
}
