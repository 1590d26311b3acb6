// Vertex kinds and handle constraints. A smooth vertex keeps its handles opposite, a
// symmetric one also of equal length; a straight segment keeps its handles on its anchors.
#include "geometry/vertex_kinds.h"

#include <cmath>
#include <numbers>

#include "geometry/fixed_values.h"
#include "geometry/cubic_segment.h"
#include "geometry/shape_bounds.h"
#include "toolbox/fixed_math.h"

namespace {

// On a closed shape vertex 0 has a predecessor too, so callers then ask the accessors for vertex
// -1.
bool hasPrevious(ShapeHandle s, int k) { return k > 0 || shapeStoredClosed(s); }

// Answers -1 when the contour doesn't exist, which matches no real vertex index.
int lastVertex(ShapeHandle s, int16_t c) {
    const ShapeContour* contour = shapeContour(s, c);
    return contour ? contourVertexCount(contour) - 1 : -1;
}

// Clears the smooth and symmetric bits together and leaves the others, such as the straight flag,
// as they are.
void makeCorner(ShapeHandle s, int16_t c, int16_t k, uint8_t kind) {
    if (kind & kVertexSmoothOrSymmetric) setShapeVertexKind(s, c, k, kVertexSmoothOrSymmetric, kKindClear);
}

// The handle H of anchor A re-aimed straight away from the reference point R: it keeps its
// length, or takes R's for a symmetric vertex. Answers false when H stays as it is.
bool reaimedHandle(FixedPoint h, FixedPoint a, FixedPoint r, bool symmetric, FixedPoint* out) {
    Fixed e = pointDistance(h.v, h.h, a.v, a.h);
    Fixed f = pointDistance(r.v, r.h, a.v, a.h);
    // With R on the anchor there is no direction to aim along. A symmetric handle must match R's
    // zero length, so it collapses onto the anchor; a smooth one is left alone.
    if (f == 0) {
        if (!symmetric) return false;
        *out = a;
        return true;
    }
    if (symmetric) e = f;
    // The unit vector runs from R through A and is then scaled to the wanted length. For A (10,
    // 10) and R (7, 6), f is 5 and the vector (0.6, 0.8), so a handle 10 long lands on (16, 18).
    Fixed uv = FixedDivide(a.v - r.v, f), uh = FixedDivide(a.h - r.h, f);
    *out = FixedPoint{a.v + FixedMultiply(uv, e), a.h + FixedMultiply(uh, e)};
    return true;
}

// Wraps into the range above -180 up to and including 180, so 270 becomes -90 and -180 becomes
// 180. Wrapping comes first so that the product stays well within Fixed.
Fixed degreesToFixed(double degrees) {
    while (degrees > 180.0) degrees -= 360.0;
    while (degrees <= -180.0) degrees += 360.0;
    return static_cast<Fixed>(degrees * 65536.0);
}

// Zero points right along h and 90 points down the page, because v is passed as the sine side and
// grows downwards.
double angleOf(double v, double h) { return std::atan2(v, h) * 180.0 / std::numbers::pi; }

// Stands for a tangent that can't be had because the contour or the segment is missing.
constexpr FixedPoint kNoTangent{-kFixedOne, -kFixedOne};

// Whether the last point triple repeats the first: the contour closes on its first vertex.
bool lastTripleRepeatsFirst(const ShapeContour* c) {
    // All three points must match, handles included. The size test keeps a single triple from
    // being compared with itself.
    int n = contourPointCount(c);
    const FixedPoint* p = contourPoints(c);
    return n > 3 && p[0] == p[n - 3] && p[1] == p[n - 2] && p[2] == p[n - 1];
}

// The angle of a retracted handle, from the directions of the segments at its vertex.
// `before` asks for the control before the vertex; the other handle is `other`.
Fixed retractedHandleAngle(ShapeHandle s, int16_t c, int16_t k, bool before) {
    const ShapeContour* contour = shapeContour(s, c);
    int n = contourPointCount(contour);
    // A lone vertex has no segments to take a direction from, so its handles are reported as
    // pointing left and right.
    if (n == 3) return degreesToFixed(before ? 180.0 : 0.0);
    bool closedLike = n <= 3 || lastTripleRepeatsFirst(contour);
    int last = contourVertexCount(contour) - 1;
    FixedPoint in = kNoTangent, out = kNoTangent;
    // An end vertex has segments on both sides only if the contour closes on itself. Where one
    // side is missing, it borrows the other side's direction below.
    bool haveIn = k > 0 || closedLike, haveOut = k != last || closedLike;
    if (haveIn) in = tangentIntoVertex(s, c, k);
    if (haveOut) out = tangentOutOfVertex(s, c, k);
    if (!haveIn) in = out;
    if (!haveOut) out = in;
    FixedPoint anchor = shapeVertexPoint(s, c, k);
    FixedPoint other = before ? shapeVertexControlAfter(s, c, k) : shapeVertexControlBefore(s, c, k);
    uint8_t kind = shapeVertexKind(s, c, k);
    if (kind & kVertexSmoothOrSymmetric) {
        // With both handles retracted, the pair is laid at right angles to the bisector of the two
        // segments. On a straight run to the right, in is 180 and out is 0, the bisector is 90,
        // and the handles come out at 180 and 0.
        if (other == anchor) {
            double bisector = bisectorAngle(in, out) * 180.0 / std::numbers::pi;
            return degreesToFixed(before ? bisector + 90.0 : bisector - 90.0);
        }
        // The other handle does have a direction, and a smooth vertex puts this one exactly
        // opposite.
        return degreesToFixed(angleOf(static_cast<double>(other.v) - anchor.v, static_cast<double>(other.h) - anchor.h) +
                              180.0);
    }
    // A corner's handle simply follows the segment on its own side.
    FixedPoint t = before ? in : out;
    return degreesToFixed(angleOf(t.v, t.h));
}

// A handle off its anchor gives its own direction; only a retracted one needs the neighbouring
// segments. A missing contour answers 0.
Fixed handleAngle(ShapeHandle s, int16_t c, int16_t k, bool before) {
    if (!shapeContour(s, c)) return 0;
    FixedPoint anchor = shapeVertexPoint(s, c, k);
    FixedPoint handle = before ? shapeVertexControlBefore(s, c, k) : shapeVertexControlAfter(s, c, k);
    if (!(handle == anchor))
        return degreesToFixed(angleOf(static_cast<double>(handle.v) - anchor.v, static_cast<double>(handle.h) - anchor.h));
    return retractedHandleAngle(s, c, k, before);
}

}  // namespace

// Brings the control before the vertex back in line with whatever lies on the other side of it.
// The control after is read but not changed.
void adjustControlBefore(ShapeHandle s, int16_t c, int16_t k) {
    if (!shapeContour(s, c)) return;
    uint8_t kind = shapeVertexKind(s, c, k);
    FixedPoint a = shapeVertexPoint(s, c, k);
    // A straight segment coming in outranks the vertex's kind: the handle goes onto the anchor.
    // The vertex must become a corner at the same time, since a smooth kind can't hold with a
    // handle that has no direction.
    if (hasPrevious(s, k) && (shapeVertexKind(s, c, static_cast<int16_t>(k - 1)) & kVertexStraightAfter)) {
        makeCorner(s, c, k, kind);
        setShapeControlBefore(s, c, k, a.v, a.h);
        return;
    }
    if (!(kind & kVertexSmoothOrSymmetric)) return;
    FixedPoint r;
    // The last vertex of an open contour has no next vertex, so its straight flag is ignored and
    // the control after it is the reference.
    if (!shapeStoredClosed(s) && k == lastVertex(s, c)) {
        r = shapeVertexControlAfter(s, c, k);
    } else if (kind & kVertexStraightAfter) {
        // The handle on a straight segment sits on the anchor and gives no direction, so the next
        // anchor is used to aim along the segment.
        r = shapeVertexPoint(s, c, static_cast<int16_t>(k + 1));
    } else {
        r = shapeVertexControlAfter(s, c, k);
    }
    FixedPoint handle;
    if (reaimedHandle(shapeVertexControlBefore(s, c, k), a, r, kind & kVertexSymmetric, &handle))
        setShapeControlBefore(s, c, k, handle.v, handle.h);
}

// The mirror image of adjustControlBefore. Whether the segment after is straight is noted on this
// vertex itself, while the one before is noted on vertex k - 1.
void adjustControlAfter(ShapeHandle s, int16_t c, int16_t k) {
    if (!shapeContour(s, c)) return;
    uint8_t kind = shapeVertexKind(s, c, k);
    FixedPoint a = shapeVertexPoint(s, c, k);
    if ((kind & kVertexStraightAfter) && (shapeStoredClosed(s) || k != lastVertex(s, c))) {
        makeCorner(s, c, k, kind);
        setShapeControlAfter(s, c, k, a.v, a.h);
        return;
    }
    if (!(kind & kVertexSmoothOrSymmetric)) return;
    FixedPoint r;
    if (hasPrevious(s, k) && (shapeVertexKind(s, c, static_cast<int16_t>(k - 1)) & kVertexStraightAfter)) {
        r = shapeVertexPoint(s, c, static_cast<int16_t>(k - 1));
    } else {
        r = shapeVertexControlBefore(s, c, k);
    }
    FixedPoint handle;
    if (reaimedHandle(shapeVertexControlAfter(s, c, k), a, r, kind & kVertexSymmetric, &handle))
        setShapeControlAfter(s, c, k, handle.v, handle.h);
}

void setControlBeforeKeepingKind(ShapeHandle s, int16_t c, int16_t k, Fixed v, Fixed h) {
    setShapeControlBefore(s, c, k, v, h);
    adjustControlAfter(s, c, k);
    // The kind is read again because the call above may have made the vertex a corner; the
    // straight flag survives that. Where straight segments meet on both sides, this pulls the
    // handle just set back onto the anchor.
    if (shapeVertexKind(s, c, k) & kVertexStraightAfter) adjustControlBefore(s, c, k);
}

void setControlAfterKeepingKind(ShapeHandle s, int16_t c, int16_t k, Fixed v, Fixed h) {
    setShapeControlAfter(s, c, k, v, h);
    adjustControlBefore(s, c, k);
    // With only the segment before straight, the vertex is already a corner by now and the new
    // handle stays where it was put. If the segment after is straight as well, the handle returns
    // to the anchor.
    if (hasPrevious(s, k) && (shapeVertexKind(s, c, static_cast<int16_t>(k - 1)) & kVertexStraightAfter))
        adjustControlAfter(s, c, k);
}

// Gives each contour a kind byte per vertex, worked out from its handles. Room is made first, then
// the kinds are filled in. Contours that already have kinds are skipped unless force is set.
void assignVertexKinds(ShapeHandle s, uint8_t force) {
    if (!s || !*s) return;
    int n = shapeHeader(s)->contourCount;
    int32_t words = 0;
    for (int i = 0; i < n; ++i) {
        const ShapeContour* c = contourAt(*s, i);
        // One byte per vertex, rounded up to whole 4-byte words: 5 vertices take 2 words.
        if (!(c->flags & kContourHasKinds)) words += (contourVertexCount(c) + 3) / 4;
    }
    if (words == 0 && !force) {
        shapeHeader(s)->flags |= kShapeKindsAssigned;
        return;
    }
    if (words > 0) {
        int32_t oldSize = HandleSize(s);
        uint8_t state = HandleStateForResize(s);
        // Resizing may move the block, so pointers into it from before are dead and *s is read
        // again afterwards.
        OSErr err = HandleResize(s, oldSize + 4 * words);
        HandleRestoreAfterResize(s, state);
        if (err != noErr) {
            // The shape stays as it was, without kinds.
            MemoryErrorRaise(err);
            return;
        }
        // Each contour moves up by the kind areas of the contours before it.
        uint8_t* block = *s;
        int32_t shift = 4 * words;
        // Works from the last contour back so that no contour is written over before it has moved.
        // With new areas of 4, 8 and 8 bytes the shift starts at 20, and the contours move by 12,
        // 4 and 0; each one's own area is taken off first, so its room opens up behind it.
        for (int i = n - 1; i >= 0; --i) {
            ShapeContour* c = contourAt(block, i);
            if (!(c->flags & kContourHasKinds)) shift -= kindAreaSize(contourVertexCount(c));
            int32_t off = contourOffset(block, i);
            if (shift > 0) {
                // The old and new places can overlap, which memcpy doesn't allow.
                memmove(block + off + shift, block + off, static_cast<size_t>(contourRecordSize(c)));
                setContourOffset(block, i, off + shift);
            }
        }
    }
    shapeHeader(s)->flags |= kShapeKindsAssigned;
    for (int i = 0; i < n; ++i) {
        ShapeContour* c = contourAt(*s, i);
        if ((c->flags & kContourHasKinds) && !force) continue;
        c->flags |= kContourHasKinds;
        int m = contourVertexCount(c);
        uint8_t* kinds = contourKinds(c);
        if (!isBezierContour(c)) {
            // A polygon has no handles, so all its segments are straight, and its last vertex is
            // flagged too.
            memset(kinds, kVertexStraightAfter, static_cast<size_t>(m));
            continue;
        }
        const FixedPoint* p = contourPoints(c);
        Fixed previousAfter = -1;
        for (int k = 0; k < m; ++k) {
            FixedPoint b = p[3 * k], a = p[3 * k + 1], after = p[3 * k + 2];
            Fixed lb = pointDistance(a.v, a.h, b.v, b.h);
            Fixed la = pointDistance(a.v, a.h, after.v, after.h);
            uint8_t kind = 0;
            if (lb != 0 && la != 0) {
                // Adds the unit vectors from each handle to the anchor. They cancel when the
                // handles are exactly opposite; at a right angle the sum has a length of about
                // 1.4.
                Fixed sv = FixedDivide(a.v - b.v, lb) + FixedDivide(a.v - after.v, la);
                Fixed sh = FixedDivide(a.h - b.h, lb) + FixedDivide(a.h - after.h, la);
                // Allows 16/65536, about 0.00024, for rounding in the Fixed divisions, and the
                // same for the difference in length.
                if (std::abs(sv) <= 16 && std::abs(sh) <= 16) kind = std::abs(lb - la) <= 16 ? kVertexSymmetric : kVertexSmooth;
            }
            kinds[k] = kind;
            // A segment is straight when the handles at both its ends are retracted. That is known
            // only on reaching its far end, so the flag goes back to the vertex where it starts.
            if (k > 0 && previousAfter == 0 && lb == 0) kinds[k - 1] |= kVertexStraightAfter;
            previousAfter = la;
        }
    }
}

FixedPoint tangentIntoVertex(ShapeHandle s, int16_t c, int16_t k) {
    const ShapeContour* contour = shapeContour(s, c);
    if (!contour) return kNoTangent;
    // Where the last triple repeats the first, the segment into vertex 0 is the one that ends at
    // that repeat.
    if (k == 0 && lastTripleRepeatsFirst(contour)) k = static_cast<int16_t>(contourVertexCount(contour) - 1);
    const FixedPoint* seg = bezierSegmentPoints(s, c, static_cast<int16_t>(k - 1));
    if (!seg) return kNoTangent;
    FixedPoint t = segmentTangentAt(*reinterpret_cast<const BezierSegment*>(seg), kFixedOne);
    // Turned round to point from the vertex back along the segment, so on a straight run it is
    // opposite to the tangent out.
    return FixedPoint{-t.v, -t.h};
}

FixedPoint tangentOutOfVertex(ShapeHandle s, int16_t c, int16_t k) {
    const ShapeContour* contour = shapeContour(s, c);
    if (!contour) return kNoTangent;
    // The repeated last vertex has no segment of its own, so it uses the one leaving vertex 0.
    if (k == contourVertexCount(contour) - 1 && lastTripleRepeatsFirst(contour)) k = 0;
    const FixedPoint* seg = bezierSegmentPoints(s, c, k);
    if (!seg) return kNoTangent;
    return segmentTangentAt(*reinterpret_cast<const BezierSegment*>(seg), 0);
}

// Answers, in radians, the direction halfway along the turn from second to first, going clockwise
// on the page. The order matters: left then right gives 90 degrees, right then left gives 270.
double bisectorAngle(FixedPoint first, FixedPoint second) {
    constexpr double turn = 2 * std::numbers::pi;
    double a = std::atan2(static_cast<double>(first.v), static_cast<double>(first.h));
    double b = std::atan2(static_cast<double>(second.v), static_cast<double>(second.h));
    if (a < 0) a += turn;
    if (b < 0) b += turn;
    // Puts first at or past second, so that halving the difference stays on the intended side. The
    // result can exceed a full turn, which degreesToFixed wraps.
    if (a < b) a += turn;
    return b + (a - b) / 2;
}

Fixed vertexAngleBefore(ShapeHandle s, int16_t c, int16_t k) { return handleAngle(s, c, k, true); }
Fixed vertexAngleAfter(ShapeHandle s, int16_t c, int16_t k) { return handleAngle(s, c, k, false); }
