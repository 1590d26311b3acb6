/*
 * Measures cubic Bezier segments and contours in 16.16 coordinates: bounds, length, flattening,
 * and tests for straightness, corners and nearness. Lengths come from halving a segment until
 * control polygon and chord agree, flattening from a number of levels chosen beforehand. The
 * contour functions rely on one layout: a Bezier vertex takes three points, incoming control,
 * anchor and outgoing control, and the last vertex repeats the first, so segments start at point 1
 * in steps of three. The last functions copy contours out as extended points or as a one-contour
 * Bezier shape.
 */
#include "geometry/cubic_measures.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "geometry/fixed_values.h"
#include "geometry/point_list_orientation.h"
#include "toolbox/fixed_math.h"

namespace {

// Deeper halving than this cannot shorten the control polygon further in 16.16.
constexpr int kMaxLengthDepth = 32;

void widenRect(FixedRect* r, FixedPoint p) {
    if (p.v < r->top) r->top = p.v;
    else if (p.v > r->bottom) r->bottom = p.v;
    if (p.h < r->left) r->left = p.h;
    else if (p.h > r->right) r->right = p.h;
}

Fixed distance(FixedPoint a, FixedPoint b) { return pointDistance(a.v, a.h, b.v, b.h); }

// |sin| of the angle between u and w of the given lengths: the exact cross product divided
// by one length, then by the other.
Fixed absSine(FixedPoint u, FixedPoint w, Fixed lu, Fixed lw) {
    int64_t cross = exactCross(u, w);
    if (cross == 0 || lu == 0 || lw == 0) return 0;
    // A 32.32 product over a 16.16 length leaves 16.16: two perpendicular vectors of length 2.0 go
    // from 4.0 to 2.0 to 1.0. The clamp below keeps a large quotient from wrapping round to a
    // small sine.
    int64_t q = WideDivide(cross, lu);
    Fixed s = FixedDivide(static_cast<Fixed>(std::clamp<int64_t>(q, kFixedMin + 1, kFixedMax)), lw);
    return fixedAbs(s) == kFixedMin ? kFixedMax : fixedAbs(s);
}

// Exact forward differencing of 2^n pieces: the coordinates are kept scaled by 2^3n, so
// every point is the curve's own value at i / 2^n, rounded once.
void forwardDifference(const BezierSegment& s, int n, FixedPoint* out, int32_t* count) {
    const int shift = 3 * n;
    const int64_t k = int64_t{1} << n;
    struct Axis { int64_t x, d1, d2, d3; };
    auto axis = [&](Fixed p0, Fixed p1, Fixed p2, Fixed p3) {
        int64_t A = static_cast<int64_t>(p3) - 3 * static_cast<int64_t>(p2) + 3 * static_cast<int64_t>(p1) - p0;
        int64_t B = 3 * (static_cast<int64_t>(p2) - 2 * static_cast<int64_t>(p1) + p0);
        int64_t C = 3 * (static_cast<int64_t>(p1) - p0);
        // Scaled by k^3 the curve is A i^3 + B k i^2 + C k^2 i + p0 k^3, and these are its value
        // and differences at i = 0. For controls 0, 0, 8, 8 and k = 2, A = -16, B = 24 and C = 0,
        // so d1 = -16 + 48 = 32 and the middle point is (32 + 4) >> 3 = 4.
        return Axis{static_cast<int64_t>(p0) * (k * k * k), A + B * k + C * k * k, 6 * A + 2 * B * k, 6 * A};
    };
    Axis v = axis(s.p0.v, s.p1.v, s.p2.v, s.p3.v), h = axis(s.p0.h, s.p1.h, s.p2.h, s.p3.h);
    const int64_t half = (int64_t{1} << shift) >> 1;
    // Only the first piece writes its start, so pieces in a row store their joint once. The end is
    // stored as given, not computed, which makes neighbours meet exactly.
    if (*count == 0) out[(*count)++] = s.p0;
    for (int64_t i = 1; i < k; ++i) {
        for (Axis* a : {&v, &h}) {
            a->x += a->d1;
            a->d1 += a->d2;
            a->d2 += a->d3;
        }
        out[(*count)++] = {static_cast<Fixed>((v.x + half) >> shift), static_cast<Fixed>((h.x + half) >> shift)};
    }
    out[(*count)++] = s.p3;
}

void flattenPieces(const BezierSegment& s, int n, FixedPoint* out, int32_t* count) {
    // Up to 5 levels the scale in forwardDifference stays within 2^15. With n = 7 the segment is
    // split into four quarters of 32 pieces each, 129 points in all; the first half goes first to
    // keep the points in curve order.
    if (n <= 5) {
        forwardDifference(s, n, out, count);
        return;
    }
    BezierSegment first, second;
    splitSegmentHalf(s, &first, &second);
    flattenPieces(first, n - 1, out, count);
    flattenPieces(second, n - 1, out, count);
}

Fixed lengthOf(const BezierSegment& s, int depth) {
    Fixed around = fixedAdd(fixedAdd(distance(s.p0, s.p1), distance(s.p1, s.p2)), distance(s.p2, s.p3));
    Fixed chord = distance(s.p0, s.p3);
    // A curve is no longer than its control polygon and no shorter than its chord, so once these
    // differ by less than 16/65536 their mean is close enough.
    if (fixedSub(around, chord) < 16 || depth >= kMaxLengthDepth) return fixedAverage(around, chord);
    BezierSegment first, second;
    splitSegmentHalf(s, &first, &second);
    return fixedAdd(lengthOf(first, depth + 1), lengthOf(second, depth + 1));
}

// Point i of a contour of count stored points, wrapping around a closed Bezier run whose
// last vertex repeats the first.
int wrapIndex(int i, int count) {
    // With 12 stored points, -1 goes to 8 and 12 goes to 3, which steps over the repeated vertex.
    if (i < 0) return i + count - 3;
    if (i >= count) return i - count + 3;
    return i;
}

// The first of up to three points, from the anchor's own control outward, that lies more
// than 64 units from the anchor.
FixedPoint referencePoint(const FixedPoint* points, int count, int anchor, int step) {
    FixedPoint a = points[anchor], p = a;
    for (int d = 1; d <= 3; ++d) {
        p = points[wrapIndex(anchor + step * d, count)];
        if (!pointsNear(p, a)) break;
    }
    return p;
}

}  // namespace

FixedRect* segmentControlBounds(const BezierSegment& s, FixedRect* out) {
    rectFromPoints(s.p0.v, s.p0.h, s.p3.v, s.p3.h, out);
    widenRect(out, s.p1);
    widenRect(out, s.p2);
    return out;
}

FixedRect* extendedSegmentControlBounds(const ExtendedSegment& s, FixedRect* out) {
    return segmentControlBounds(narrowSegment(s), out);
}

FixedRect* segmentBounds(const BezierSegment& s, FixedRect* out) {
    rectFromPoints(s.p0.v, s.p0.h, s.p3.v, s.p3.h, out);
    if (startHandleRetracted(s) && endHandleRetracted(s)) return out;
    // A coordinate is extreme at an end or where its derivative, a quadratic, is zero, hence room
    // for two roots. The points found lie on the curve, so widening by both of their coordinates
    // cannot make the rectangle too large.
    Fixed t[2];
    int16_t n = derivativeRoots(s.p0.h, s.p1.h, s.p2.h, s.p3.h, &t[0], &t[1]);
    for (int i = 0; i < n; ++i) widenRect(out, segmentPointAt(s, t[i]));
    n = derivativeRoots(s.p0.v, s.p1.v, s.p2.v, s.p3.v, &t[0], &t[1]);
    for (int i = 0; i < n; ++i) widenRect(out, segmentPointAt(s, t[i]));
    return out;
}

// Precision is a factor, not a distance: a larger one gives more levels. Each halving cuts the
// curve's distance from its chord to about a quarter, so two bits of h cost one level. With
// precision 1.0 and a longest leg of 100.0, h is 106, which has 7 bits and gives 4 levels, or 16
// pieces.
int16_t flattenLevels(const BezierSegment& s, Fixed precision) {
    if (startHandleRetracted(s) && endHandleRetracted(s)) return 0;
    auto leg = [](FixedPoint a, FixedPoint b) {
        return std::max(std::abs(static_cast<int64_t>(a.v) - b.v), std::abs(static_cast<int64_t>(a.h) - b.h));
    };
    const int64_t m = std::max({leg(s.p0, s.p1), leg(s.p1, s.p2), leg(s.p2, s.p3)});
    const Fixed F = FixedMultiply(69511, precision);  // 3 / (2 sqrt 2)
    const int64_t h = static_cast<int64_t>((static_cast<__int128>(F) * m) >> 32);
    if (h <= 1) return 0;
    int bits = 0;
    for (int64_t x = h; x > 0; x >>= 1) ++bits;
    return static_cast<int16_t>((bits + 1) / 2);
}

// The buffer needs room for 2^n + 1 points, where n is what flattenLevels answers for the same
// precision.
int32_t flattenSegment(const BezierSegment& s, Fixed precision, FixedPoint* out) {
    if (s.p1 == s.p0 && s.p2 == s.p3) {
        out[0] = s.p0;
        out[1] = s.p3;
        return 2;
    }
    int32_t count = 0;
    flattenPieces(s, flattenLevels(s, precision), out, &count);
    return count;
}

Fixed segmentLength(const BezierSegment& s) { return lengthOf(s, 0); }

Fixed segmentRunLength(const FixedPoint* points, int32_t count) {
    Fixed total = 0;
    for (int32_t i = 0; i < count - 3; i += 3) {
        BezierSegment s = segmentFromPoints(points + i);
        total = fixedAdd(total, segmentLength(s));
    }
    return total;
}

Fixed shapeLength(ShapeHandle shape) {
    if (!shape || HandleSize(shape) < kShapeHeaderSize) return 0;
    Fixed total = 0;
    for (int c = 0; c < shapeHeader(shape)->contourCount; ++c) {
        const ShapeContour* contour = shapeContour(shape, c);
        if (!contour) continue;
        const FixedPoint* p = contourPoints(contour);
        const int n = contourPointCount(contour);
        if (isBezierContour(contour)) {
            // Leaves out the first incoming and the last outgoing control: 9 stored points become
            // a run of 7 with anchors at 0, 3 and 6, two segments.
            total = fixedAdd(total, segmentRunLength(p + 1, n - 2));
        } else {
            for (int i = 0; i + 1 < n; ++i) total = fixedAdd(total, distance(p[i], p[i + 1]));
        }
    }
    return total;
}

bool isSegmentStraight(const BezierSegment& s) {
    const bool startRetracted = startHandleRetracted(s), endRetracted = endHandleRetracted(s);
    if (startRetracted && endRetracted) return true;
    const Fixed startLength = startRetracted ? 0 : distance(s.p0, s.p1);
    const Fixed endLength = endRetracted ? 0 : distance(s.p2, s.p3);
    // When the ends nearly meet, the chord gives no usable direction, so the handles are compared
    // with each other; if they are in line, the curve runs out and back along one line.
    if (pointsNear(s.p0, s.p3)) {
        if (startRetracted || endRetracted || startLength < 64 || endLength < 64) return true;
        return absSine(pointSub(s.p1, s.p0), pointSub(s.p2, s.p3), startLength, endLength) <= 200;
    }
    const Fixed chord = distance(s.p0, s.p3);
    if (chord < 64) return true;
    const FixedPoint chordVector = pointSub(s.p3, s.p0);
    auto onChord = [&](bool retracted, FixedPoint handle, Fixed length) {
        if (retracted) return true;
        Fixed sine = absSine(handle, chordVector, length, chord);
        // The sine limits the angle, and sine times length the sideways offset: at sine 200 a
        // handle of 20.0 gives 4000 and passes, while one of 100.0 gives 20000 and fails.
        return sine <= 200 && FixedMultiply(sine, length) < 6000;
    };
    if (onChord(startRetracted, pointSub(s.p1, s.p0), startLength) &&
        onChord(endRetracted, pointSub(s.p2, s.p3), endLength))
        return true;
    const Fixed around = fixedAdd(fixedAdd(startLength, distance(s.p1, s.p2)), endLength);
    // Otherwise the control polygon may exceed the chord by less than 17 parts in 65536.
    return FixedDivide(around, chord) < 65553;
}

bool isContourCorner(ShapeHandle shape, int16_t c, int16_t a) {
    const ShapeContour* contour = shapeContour(shape, c);
    if (!contour) return false;
    if (!isBezierContour(contour)) return true;
    const int count = contourPointCount(contour);
    if (a < 0 || a >= count / 3 || count < 6) return false;
    const FixedPoint* p = contourPoints(contour);
    const int anchor = 3 * a + 1;
    const FixedPoint u = pointSub(p[anchor], referencePoint(p, count, anchor, -1));
    const FixedPoint w = pointSub(p[anchor], referencePoint(p, count, anchor, 1));
    const int64_t dot = exactDot(u, w);
    // Both vectors point towards the anchor, so on a smooth run they are opposite. The sign of the
    // dot product is needed because a curve that turns back on itself has a cross product of 0
    // too.
    if (exactCross(u, w) == 0 && dot < 0) return false;
    const FixedPoint uu = unitVector(u), uw = unitVector(w), opposite{fixedNeg(uw.v), fixedNeg(uw.h)};
    if (pointsWithin16(&uu, &opposite)) return false;
    const int64_t unitCross = exactCross(uu, uw) >> 16;
    // 9121 is about 0.139 in 16.16, the sine of 8 degrees; bends up to that count as smooth.
    if (std::abs(unitCross) <= 9121 && dot < 0) return false;
    return true;
}

// Compares neighbours only, so a long chain of small steps passes, as do lists of no points or
// one.
bool pointsAllClose(const FixedPoint* points, int32_t count) {
    for (int32_t i = 0; i + 1 < count; ++i)
        if (distance(points[i], points[i + 1]) > 5) return false;
    return true;
}

bool pointNearLine(FixedPoint p, FixedPoint lineStart, FixedPoint lineEnd, Fixed tolerance) {
    if (p == lineStart || p == lineEnd) return true;
    const int64_t dv = static_cast<int64_t>(lineEnd.v) - lineStart.v, dh = static_cast<int64_t>(lineEnd.h) - lineStart.h;
    // Differences of up to 2^32 units: their squares need more than 64 bits.
    Int128 dv2, dh2, squares;
    Int128Add(&squares, *Int128Multiply(&dv2, dv, dv), *Int128Multiply(&dh2, dh, dh));
    const int64_t length = Int128SquareRoot(squares);
    // A line of no length is its start point.
    if (length == 0) return distance(p, lineStart) <= tolerance;
    // Cross product over length gives the distance to the endless line, not to the stretch between
    // its ends. For a line running by v 3, h 4 and a point v 0, h 5 from its start, 3 * 5 - 4 * 0
    // = 15, and over length 5 that is 3.
    const __int128 n = static_cast<__int128>(dv) * (static_cast<int64_t>(p.h) - lineStart.h) -
                       static_cast<__int128>(dh) * (static_cast<int64_t>(p.v) - lineStart.v);
    const __int128 d = (n < 0 ? -n : n) / static_cast<__int128>(length);
    return d <= tolerance;
}

bool sameInnerControls(const BezierSegment& a, const BezierSegment& b) {
    auto near = [](FixedPoint x, FixedPoint y) {
        return std::abs(static_cast<int64_t>(x.v) - y.v) <= 640 && std::abs(static_cast<int64_t>(x.h) - y.h) <= 640;
    };
    // The second pairing accepts controls stored in the opposite direction. End points are not
    // compared.
    return (near(a.p1, b.p1) && near(a.p2, b.p2)) || (near(a.p1, b.p2) && near(a.p2, b.p1));
}

bool triangleTurnsPositive(const FixedPoint* points) {
    // Starting from the point with the least h puts the other two at equal or greater h, so their
    // slopes rank them by angle. For (v, h) = (0, 0), (0, 4), (4, 4) the point before the start
    // has slope -1 and the one after it 0, which answers true. Equal slopes answer false.
    int k = 0;
    for (int i = 1; i < 3; ++i)
        if (points[i].h < points[k].h || (points[i].h == points[k].h && points[i].v < points[k].v)) k = i;
    const FixedPoint pk = points[k];
    auto slope = [&pk](FixedPoint q) {
        if (q.h == pk.h) return q.v >= pk.v ? kFixedMin : kFixedMax;
        return FixedDivide(fixedSub(pk.v, q.v), fixedSub(q.h, pk.h));
    };
    return slope(points[(k + 2) % 3]) < slope(points[(k + 1) % 3]);
}

// Leaves out the first and last stored points, so a Bezier contour yields a run from anchor to
// anchor. The caller owns the block; on failure the answer is an error code in place of the count.
int32_t contourToExtendedPoints(ShapeHandle shape, int16_t c, ExtendedPoint** out) {
    *out = nullptr;
    const ShapeContour* contour = shapeContour(shape, c);
    if (!contour) return static_cast<int32_t>(paramErr);
    const int32_t n = std::max(contourPointCount(contour) - 2, 0);
    void* block = PtrNew(n * static_cast<int32_t>(sizeof(ExtendedPoint)));
    if (!block) {
        OSErr err = MemoryLastError();
        return err != 0 ? err : static_cast<OSErr>(memFullErr);
    }
    // The block was made after the last read of the shape; read its points afresh.
    const FixedPoint* p = contourPoints(shapeContour(shape, c));
    auto* points = static_cast<ExtendedPoint*>(block);
    for (int32_t i = 0; i < n; ++i) points[i] = widenPoint(p[i + 1]);
    *out = points;
    return n;
}

ExtendedPoint* contourSegmentExtended(ShapeHandle shape, int16_t c, int16_t j, bool reversed, ExtendedSegment* out) {
    const ShapeContour* contour = shapeContour(shape, c);
    if (!contour) return nullptr;
    const int count = contourPointCount(contour);
    const int segments = isBezierContour(contour) ? count / 3 - 1 : count - 1;
    // Going backwards, j counts from the end: of five segments, j = 0 is segment 4, and its four
    // points are swapped round below.
    const int k = reversed ? segments - 1 - j : j;
    if (k < 0 || k >= segments) return nullptr;
    const FixedPoint* p = bezierSegmentPoints(shape, c, static_cast<int16_t>(k));
    if (!p) return nullptr;
    ExtendedSegment e{widenPoint(p[0]), widenPoint(p[1]), widenPoint(p[2]), widenPoint(p[3])};
    if (reversed) e = {e.p3, e.p2, e.p1, e.p0};
    *out = e;
    return &out->p3 + 1;
}

OSErr contourToBezier(ShapeHandle source, int16_t c, ShapeHandle target) {
    const ShapeContour* contour = shapeContour(source, c);
    if (!contour || !target) return paramErr;
    const bool bezier = isBezierContour(contour);
    const int n = contourPointCount(contour);
    const int stored = bezier ? n : 3 * n;
    // Three points per vertex have to fit the 16-bit count, so a polygon may have at most 10922
    // points.
    if (stored > INT16_MAX) return paramErr;
    // Copy what is needed first: the target may be the source, and resizing moves blocks.
    const ShapeHeader header = *shapeHeader(source);
    const ShapeContour head = *contour;
    std::vector<FixedPoint> points(contourPoints(contour), contourPoints(contour) + n);

    const int32_t size = kShapeHeaderSize + 4 + kContourHeadSize + 8 * stored;
    HandleSetSize(target, size);
    if (HandleSize(target) != size) {
        OSErr err = MemoryLastError();
        return err != 0 ? err : static_cast<OSErr>(memFullErr);
    }
    uint8_t* block = *target;
    ShapeHeader* out = reinterpret_cast<ShapeHeader*>(block);
    *out = header;
    out->contourCount = 1;
    setContourOffset(block, 0, kShapeHeaderSize + 4);
    ShapeContour* record = contourAt(block, 0);
    // The kinds flag is dropped because the kind bytes are not copied.
    record->flags = static_cast<uint16_t>((head.flags & ~kContourHasKinds) | kContourBezier);
    record->pointCount = static_cast<int16_t>(stored);
    record->bounds = head.bounds;
    FixedPoint* dst = contourPoints(record);
    if (bezier) {
        std::copy(points.begin(), points.end(), dst);
    } else {
        // Both handles land on their anchor, which keeps every polygon edge straight in Bezier
        // form.
        for (int i = 0; i < n; ++i) dst[3 * i] = dst[3 * i + 1] = dst[3 * i + 2] = points[i];
    }
    return noErr;
}
