// Hit testing of the shapes being edited: anchors and shown handles first, then segments
// with the closest point found by recursive halving.
#include "geometry/shape_hit_test.h"

#include <algorithm>
#include <vector>

#include "geometry/cubic_measures.h"
#include "geometry/fixed_values.h"
#include "geometry/planar_measures.h"
#include "geometry/shape_bounds.h"
#include "geometry/vertex_kinds.h"
#include "toolbox/fixed_math.h"

namespace {

// Half a point in 16.16 fixed point. A handle nearer to its anchor than this gives no dependable
// direction, so hitTestShape looks to a neighbouring or opposite handle for one.
constexpr Fixed kHalfPoint = 0x8000;
constexpr Fixed kMissingHandleReach = 10 * kFixedOne;
constexpr Fixed kFlatSlack = 6553;  // 0.1 point
// Bounds the halving in closestPointOnSegment: at most 2^14 = 16384 pieces, each spanning 4 units
// of the 16.16 parameter. The box test drops far halves early, so few of these are visited.
constexpr int16_t kClosestDepth = 14;
constexpr int16_t kMostFlattenLevels = 10;

// Shared by every hit test in the program and kept until the next setShapeHitInputState, so it
// must be current before hitTestShape runs.
uint16_t gInputState = 0;

FixedRect squareAround(Fixed v, Fixed h, Fixed r) {
    return {fixedSub(v, r), fixedSub(h, r), fixedAdd(v, r), fixedAdd(h, r)};
}
bool rectsMeet(const FixedRect& a, const FixedRect& b) {
    return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}
Fixed approx(FixedPoint a, Fixed v, Fixed h) { return approximateDistance(a.v, a.h, v, h, 0); }
Fixed exact(FixedPoint a, FixedPoint b) { return pointDistance(a.v, a.h, b.v, b.h); }
// The starting best distance, 1.5 r, deliberately lies outside the tolerance: with r = 4 points it
// is 6, so a result counts as a hit only after best is compared with r. The product is formed in
// 64 bits because 3 * r can overflow a Fixed.
int32_t startBest(Fixed r) { return static_cast<int32_t>((3 * int64_t{r}) / 2); }

void record(ShapeHit* hit, const HitCandidate& c, int32_t best, uint8_t part, Fixed t) {
    hit->best = best;
    hit->shape = c.shape;
    hit->contour = c.contour;
    hit->vertex = c.vertex;
    hit->part = part;
    hit->t = t;
}

// A point at distance r from the anchor toward p: where a handle too short to grab is shown.
FixedPoint atReach(FixedPoint a, FixedPoint p, Fixed r) {
    const Fixed len = exact(a, p);
    if (len == 0) return a;
    const Fixed k = FixedDivide(r, len);
    return {fixedAdd(a.v, FixedMultiply(fixedSub(p.v, a.v), k)), fixedAdd(a.h, FixedMultiply(fixedSub(p.h, a.h), k))};
}
FixedPoint mirrored(FixedPoint a, FixedPoint p) { return {fixedSub(fixedAdd(a.v, a.v), p.v), fixedSub(fixedAdd(a.h, a.h), p.h)}; }

// The distinct vertices of a contour (the repeated last one of closed storage left out).
int distinctVertices(ShapeHandle s, const ShapeContour* c) {
    // A closed triangle is stored as 4 vertices and yields 3 here; a lone vertex still counts as
    // 1.
    const int n = contourVertexCount(c);
    return shapeStoredClosed(s) && n > 1 ? n - 1 : n;
}

// One bit per side of the square that p lies beyond. If the codes of two ends share a bit, both
// are beyond the same side and the line between them cannot enter the square.
int outcode(FixedPoint p, const FixedRect& square) {
    return (p.h < square.left ? 1 : 0) | (p.h > square.right ? 2 : 0) | (p.v < square.top ? 4 : 0) |
           (p.v > square.bottom ? 8 : 0);
}

// Whether (v, h) lies in the box of the segment's four points widened by r.
bool nearSegmentBox(const FixedPoint* seg, Fixed v, Fixed h, Fixed r) {
    FixedRect box = kEmptyFixedRect;
    for (int i = 0; i < 4; ++i) {
        box.top = std::min(box.top, seg[i].v);
        box.left = std::min(box.left, seg[i].h);
        box.bottom = std::max(box.bottom, seg[i].v);
        box.right = std::max(box.right, seg[i].h);
    }
    RectInset(&box, fixedNeg(r), fixedNeg(r));
    return pointInRect(v, h, box);
}

}  // namespace

void setShapeHitInputState(uint16_t state) { gInputState = state; }
uint16_t shapeHitInputState() { return gInputState; }

void contourBoundsWithHandles(FixedRect* out, ShapeHandle s, int16_t c) {
    ShapeContour* contour = shapeContour(s, c);
    if (!contour) {
        *out = kEmptyFixedRect;
        return;
    }
    contourBoundsWithControls(contour, out);
    // Only selected vertices add their handles, so without a selection, curves or kind bytes the
    // box from contourBoundsWithControls is already the answer.
    if (!(shapeHeader(s)->flags & kShapeHasSelected) || !isBezierContour(contour) || !(contour->flags & kContourHasKinds)) {
        return;
    }
    const int n = distinctVertices(s, contour);
    for (int k = 0; k < n; ++k) {
        if (!(shapeVertexKind(s, c, static_cast<int16_t>(k)) & kVertexSelected)) continue;
        for (FixedPoint p : {shapeVertexControlBefore(s, c, static_cast<int16_t>(k)),
                             shapeVertexControlAfter(s, c, static_cast<int16_t>(k))}) {
            out->top = std::min(out->top, p.v);
            out->left = std::min(out->left, p.h);
            out->bottom = std::max(out->bottom, p.v);
            out->right = std::max(out->right, p.h);
        }
    }
}

// The header is read without a check, so s must be an existing shape; hitTestShape makes sure of
// that before calling.
void shapeBoundsWithHandles(ShapeHandle s, FixedRect* out) {
    shapeBoundsWithControls(s, out);
    if (!(shapeHeader(s)->flags & kShapeHasSelected)) return;
    for (int c = 0; c < shapeContourCount(s); ++c) {
        FixedRect r;
        contourBoundsWithHandles(&r, s, static_cast<int16_t>(c));
        RectUnion(*out, r, out);
    }
}

// Tests one handle shown at (hv, hh) against the pointer (v, h), provided the handle is on show:
// its own vertex or the one at the other end of its segment must be selected, and that segment
// must not be straight. hit->best must already hold a starting distance.
void recordHandleHit(const HitCandidate& candidate, ShapeHit* hit, int which, Fixed hv, Fixed hh, Fixed v, Fixed h) {
    ShapeHandle s = candidate.shape;
    const ShapeContour* contour = shapeContour(s, candidate.contour);
    if (!contour) return;
    const int n = distinctVertices(s, contour);
    const int k = candidate.vertex;
    const bool closed = shapeStoredClosed(s);
    const uint8_t kind = shapeVertexKind(s, candidate.contour, candidate.vertex);
    if (which == kHitControlAfter) {
        if (!(kind & kVertexSelected)) {
            // The last vertex of an open contour has no following segment, so only its own
            // selection can show this handle. In closed storage the index k + 1 wraps to the first
            // vertex.
            const bool hasNext = closed || k < n - 1;
            if (!hasNext || !(shapeVertexKind(s, candidate.contour, static_cast<int16_t>(k + 1)) & kVertexSelected)) return;
        }
        if (kind & kVertexStraightAfter) return;
    } else {
        // The straight bit of a segment sits on its starting vertex, so the handle before k
        // depends on the previous vertex. For k = 0 in a closed triangle that is vertex 2; in an
        // open contour there is none, and kind 0 stands for neither selected nor straight.
        const uint8_t previous =
            k == 0 && !closed ? 0 : shapeVertexKind(s, candidate.contour, static_cast<int16_t>(k == 0 ? n - 1 : k - 1));
        if ((!(kind & kVertexSelected) && !(previous & kVertexSelected)) || (previous & kVertexStraightAfter)) return;
    }
    const Fixed d = approx({hv, hh}, v, h);
    // The strict comparison keeps the earlier candidate on a tie, so an anchor wins over its own
    // handle at equal distance. A t of -kFixedOne marks a hit that has no position along a
    // segment.
    if (d < hit->best) record(hit, candidate, d, static_cast<uint8_t>(which), -kFixedOne);
}

void hitTestShape(ShapeHit* hit, Fixed v, Fixed h, Fixed r) {
    hit->best = startBest(r);
    hit->t = -kFixedOne;
    hit->contour = hit->vertex = -1;
    hit->part = kHitAnchorOrSegment;
    ShapeHandle s = hit->shape;
    if (!s || !*s) return;
    const FixedRect square = squareAround(v, h, r);
    FixedRect bounds;
    shapeBoundsWithHandles(s, &bounds);
    if (!rectsMeet(bounds, square)) return;
    const bool handlesOnly = (gInputState & kHitInputHandlesOnly) == kHitInputHandlesOnly && hit->mode != kHitModeAllParts;
    const bool closed = shapeStoredClosed(s);
    for (int16_t c = 0; c < shapeContourCount(s); ++c) {
        FixedRect cb;
        contourBoundsWithHandles(&cb, s, c);
        if (!rectsMeet(cb, square)) continue;
        const ShapeContour* contour = shapeContour(s, c);
        const int n = distinctVertices(s, contour);
        for (int16_t k = 0; k < n; ++k) {
            const HitCandidate candidate{hit->owner, s, c, k};
            const FixedPoint a = shapeVertexPoint(s, c, k);
            const Fixed da = approx(a, v, h);
            if (da < hit->best) record(hit, candidate, da, kHitAnchorOrSegment, -kFixedOne);
            if (!isBezierContour(contour)) continue;
            const uint8_t kind = shapeVertexKind(s, c, k);
            if (!(kind & kVertexSelected) && !handlesOnly) continue;
            const FixedPoint b = shapeVertexControlBefore(s, c, k), after = shapeVertexControlAfter(s, c, k);
            const Fixed lb = exact(b, a), la = exact(after, a);
            // Must be taken after the anchor test and before the handle tests: at this point it is
            // true only if this vertex's anchor has just become the best hit within r.
            const bool atThisVertex = hit->contour == c && hit->vertex == k && hit->best <= r;
            FixedPoint shownAfter = after, shownBefore = b;
            if (!(kind & kVertexStraightAfter)) {
                // A handle within r of its anchor would be hidden behind it, so it is tested at
                // distance r instead. Its direction comes from the first source available: the
                // handle itself, the next vertex's handle, the opposite handle mirrored, the
                // previous vertex's handle mirrored, and finally a point straight to the right.
                if (r >= la || (handlesOnly && atThisVertex)) {
                    FixedPoint p;
                    if (la >= kHalfPoint) p = after;
                    else if (closed || k < n - 1) p = shapeVertexControlBefore(s, c, static_cast<int16_t>(k + 1));
                    else if (lb >= kHalfPoint) p = mirrored(a, b);
                    else if (n > 1) p = mirrored(a, shapeVertexControlAfter(s, c, static_cast<int16_t>(k - 1)));
                    else p = {a.v, fixedAdd(a.h, kMissingHandleReach)};
                    shownAfter = atReach(a, p, r);
                }
                if (kind & kVertexSelected) recordHandleHit(candidate, hit, kHitControlAfter, shownAfter.v, shownAfter.h, v, h);
            }
            const bool first = k == 0 && !closed;
            const uint8_t previous = first ? 0 : shapeVertexKind(s, c, static_cast<int16_t>(k == 0 ? n - 1 : k - 1));
            if (first || !(previous & kVertexStraightAfter)) {
                // The same rule for the other side, searching backwards along the contour and
                // ending with a point to the left, so two missing handles of a lone vertex come
                // out on opposite sides.
                if (r >= lb || (handlesOnly && atThisVertex)) {
                    FixedPoint p;
                    if (lb >= kHalfPoint) p = b;
                    else if (k > 0 || closed) p = shapeVertexControlAfter(s, c, static_cast<int16_t>(k == 0 ? n - 1 : k - 1));
                    else if (la >= kHalfPoint) p = mirrored(a, shownAfter);
                    else if (n > 1) p = mirrored(a, shapeVertexControlBefore(s, c, 1));
                    else p = {a.v, fixedSub(a.h, kMissingHandleReach)};
                    shownBefore = atReach(a, p, r);
                }
                if (kind & kVertexSelected) recordHandleHit(candidate, hit, kHitControlBefore, shownBefore.v, shownBefore.h, v, h);
            }
            // In this mode an anchor hit is turned into a hit on the nearer shown handle, with
            // ties going to the one after. With r = 4, anchor (0, 0), handles at (0, -4) and (0,
            // 4) and the pointer at (0, 1), the distances are 5 and 3, so the handle after is
            // chosen.
            if (handlesOnly && hit->part == kHitAnchorOrSegment && hit->best <= r) {
                const FixedPoint q{v, h};
                hit->part = exact(shownBefore, q) >= exact(shownAfter, q) ? kHitControlAfter : kHitControlBefore;
            }
        }
    }
    // Segments are tried only when no anchor or handle lies within r, so these win even over a
    // curve that passes closer to the pointer.
    if (hit->best > r && !handlesOnly) hitTestShapeSegments(hit, v, h, r);
}

// Clears shape first and lets record put it back, so a null shape afterwards means no segment was
// found. The contour, vertex and part fields are not reset and mean something only when shape is
// set.
void hitTestShapeSegments(ShapeHit* hit, Fixed v, Fixed h, Fixed r) {
    ShapeHandle s = hit->shape;
    hit->shape = nullptr;
    hit->best = startBest(r);
    hit->t = -kFixedOne;
    if (!s || !*s) return;
    const FixedRect square = squareAround(v, h, r);
    FixedRect bounds;
    shapeBounds(s, &bounds);
    if (!rectsMeet(bounds, square)) return;
    // The contour pointers, and the segment pointers of Bezier contours, aim into the block, so it
    // must not move during the walk.
    HandleLockScope lock(s);
    HandleLock(s);
    for (int16_t c = 0; c < shapeContourCount(s); ++c) {
        ShapeContour* contour = shapeContour(s, c);
        FixedRect cb;
        contourBoundsWithControls(contour, &cb);
        if (!rectsMeet(cb, square)) continue;
        const int n = contourVertexCount(contour);
        // Runs over the stored vertices, not the distinct ones: the repeated last vertex supplies
        // the closing segment, so a closed triangle with 4 stored vertices gives segments 0 to 2.
        for (int16_t i = 0; i + 1 < n; ++i) {
            const FixedPoint* p = bezierSegmentPoints(s, c, i);
            if (!p) continue;
            // Copied because for a polygon the returned points are overwritten by the next
            // bezierSegmentPoints call.
            FixedPoint seg[4] = {p[0], p[1], p[2], p[3]};
            hitTestSegment(v, h, seg, r, hit, HitCandidate{hit->owner, s, c, i});
        }
    }
}

void hitTestSegment(Fixed v, Fixed h, const FixedPoint* seg, Fixed r, ShapeHit* hit, const HitCandidate& candidate) {
    if (!nearSegmentBox(seg, v, h, r)) return;
    const ShapeContour* contour = shapeContour(candidate.shape, candidate.contour);
    if (!contour) return;
    if (!shapeStoredClosed(candidate.shape) && candidate.vertex >= contourVertexCount(contour) - 1) return;
    const BezierSegment s{seg[0], seg[1], seg[2], seg[3]};
    // A cheap check on a polyline before the costly recursion. The buffer holds 2^10 + 1 points,
    // enough for 10 levels of halving; a curve needing more skips the check and goes straight to
    // the exact search.
    if (flattenLevels(s, kFixedOne) <= kMostFlattenLevels) {
        std::vector<FixedPoint> flat((1u << kMostFlattenLevels) + 1);
        const int32_t m = flattenSegment(s, kFixedOne, flat.data());
        const FixedRect square = squareAround(v, h, r);
        // The polyline only approximates the curve, so it is checked against 1.5 r rather than r,
        // lest a curve just within reach be dropped.
        const int32_t near = startBest(r);
        const Fixed eighth = r / 8;
        bool close = false;
        for (int32_t i = 0; i + 1 < m && !close; ++i) {
            const FixedPoint p = flat[i], q = flat[i + 1];
            if (outcode(p, square) & outcode(q, square)) continue;
            Fixed e;
            // A piece spanning at most r / 8 in one direction is treated as exactly vertical or
            // horizontal, which reduces the distance to a plain difference of coordinates.
            if (fixedAbs(fixedSub(q.h, p.h)) <= eighth) e = fixedAbs(fixedSub(h, p.h));
            else if (fixedAbs(fixedSub(q.v, p.v)) > eighth) e = pointLineDistance(p.v, p.h, q.v, q.h, v, h);
            else e = fixedAbs(fixedSub(v, p.v));
            close = e < near;
        }
        if (!close) return;
    }
    Fixed t = -kFixedOne, d = kFixedMax;
    closestPointOnSegment(seg, v, h, r, &t, &d, kClosestDepth);
    if (d < hit->best) record(hit, candidate, d, kHitAnchorOrSegment, t);
}

// Returns in t the parameter from 0 to kFixedOne and in d the distance, or -kFixedOne and
// kFixedMax when the point is outside the widened box. Because a box has corners, d can exceed
// tol: 4 across and 4 down with tol 4 gives about 5.66. Callers must therefore still compare d.
void closestPointOnSegment(const FixedPoint* seg, Fixed v, Fixed h, Fixed tol, Fixed* t, Fixed* d, int16_t depth) {
    if (!nearSegmentBox(seg, v, h, tol)) {
        *t = -kFixedOne;
        *d = kFixedMax;
        return;
    }
    const Fixed chord = exact(seg[0], seg[3]);
    const int64_t legs = int64_t{exact(seg[0], seg[1])} + exact(seg[1], seg[2]) + exact(seg[2], seg[3]);
    // A piece is finished when it is no longer than tol and its control legs exceed the chord by
    // less than 0.1 point, or when the depth is used up.
    const bool flat = depth <= 0 || (chord <= tol && std::llabs(chord - legs) < kFlatSlack);
    const FixedPoint q{v, h};
    if (flat) {
        const FixedPoint c = pointSub(seg[3], seg[0]), w = pointSub(q, seg[0]);
        // Projects the point on the chord; 128 bits are needed since the squared lengths are
        // scaled by another 2^16. A chord from (0, 0) to (0, 4) and the point (1, 1) give 4 / 16,
        // so tw is 0x4000. A chord of zero length gives 0, the start of the piece.
        const __int128 len2 = static_cast<__int128>(c.v) * c.v + static_cast<__int128>(c.h) * c.h;
        const __int128 along = static_cast<__int128>(w.v) * c.v + static_cast<__int128>(w.h) * c.h;
        int64_t tw = len2 == 0 ? 0 : static_cast<int64_t>((along * kFixedOne) / len2);
        FixedPoint foot;
        if (tw < 0) {
            foot = seg[0];
            tw = 0;
        } else if (tw > kFixedOne) {
            foot = seg[3];
            tw = kFixedOne;
        } else {
            const BezierSegment s{seg[0], seg[1], seg[2], seg[3]};
            // The chord fraction is used as the curve parameter, so the distance is measured to a
            // point on the curve itself.
            foot = segmentPointAt(s, static_cast<Fixed>(tw));
        }
        *t = static_cast<Fixed>(tw);
        *d = exact(q, foot);
        return;
    }
    BezierSegment first, second;
    splitSegmentHalf(BezierSegment{seg[0], seg[1], seg[2], seg[3]}, &first, &second);
    Fixed t1, d1, t2, d2;
    // Passing the address of p0 as an array relies on BezierSegment keeping its four points
    // consecutively in order.
    closestPointOnSegment(&first.p0, v, h, tol, &t1, &d1, static_cast<int16_t>(depth - 1));
    closestPointOnSegment(&second.p0, v, h, tol, &t2, &d2, static_cast<int16_t>(depth - 1));
    // Maps the winning half's parameter back to the whole: t / 2 for the first, (t + 1) / 2 for
    // the second, so 0.5 in the second becomes 0.75. A miss must be passed on unmapped, because
    // (-1 + 1) / 2 would look like a hit at the start. Equal distances go to the first half.
    if (t1 == -kFixedOne || (t1 >= 0 && t2 >= 0 && d2 < d1)) {
        *d = d2;
        *t = t2 == -kFixedOne ? -kFixedOne : (t2 + kFixedOne) / 2;
    } else {
        *d = d1;
        *t = t1 / 2;
    }
}

bool shapeSegmentsWithin(Fixed v, Fixed h, Fixed radius, ShapeHandle s, void* owner) {
    ShapeHit hit;
    hit.owner = owner;
    hit.shape = s;
    hitTestShapeSegments(&hit, v, h, radius);
    // A miss or a missing shape leaves best at 1.5 times the radius, so the answer is false; a
    // distance exactly equal to the radius is also outside.
    return hit.best < radius;
}
