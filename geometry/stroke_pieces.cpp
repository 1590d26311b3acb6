// Outlines of stroke pieces, closed contours and stripes.
#include "geometry/stroke_pieces.h"

#include <algorithm>
#include <cstring>

#include "geometry/arc_pieces.h"
#include "geometry/cubic_measures.h"
#include "geometry/fixed_values.h"
#include "geometry/format_rules.h"
#include "geometry/offset_run.h"
#include "geometry/point_list_orientation.h"
#include "geometry/shape_bounds.h"
#include "geometry/shape_builder.h"
#include "geometry/shape_normalise.h"
#include "geometry/shape_scratch.h"
#include "geometry/shape_system_region.h"
#include "geometry/contour_direction.h"
#include "toolbox/fixed_math.h"

namespace {

// Holds the first slot of an outline whose incoming control point isn't known until the outline
// has come round; the code that closes the outline then writes the real point over it.
constexpr FixedPoint kPlaceholder{0, 0};
constexpr uint16_t kBoundsValidHeader = kShapeBoundsValid;
// The dot limits are compared with sizes that have been multiplied by the scale when
// kStrokeAtScale is set, and with plain sizes otherwise.
constexpr Fixed kDotLength = 2 * kFixedOne;
constexpr Fixed kSquareDotWidth = 4 * kFixedOne;
constexpr Fixed kThinStripe = 2 * kFixedOne;
constexpr Fixed kThinnestBand = 65552;  // 1.0002

// Gives every vertex as three points: incoming control, anchor, outgoing control. A polygon vertex
// is repeated three times, so its edges become cubics with their controls on the anchors. Index 1
// is therefore the first anchor, and a run of r segments from there has 3r + 1 points.
std::vector<FixedPoint> triplesOf(const ShapeContour* c) {
    const FixedPoint* p = contourPoints(c);
    const int n = contourPointCount(c);
    if (isBezierContour(c)) return std::vector<FixedPoint>(p, p + n);
    std::vector<FixedPoint> t;
    for (int i = 0; i < n; ++i) t.insert(t.end(), {p[i], p[i], p[i]});
    return t;
}

// The extra half width is w/32 + 1 or w/4, whichever is smaller, divided by the scale. At scale 1
// a width of 8 gives 1.25 (against 2) and a width of 2 gives 0.5 (against 1.0625), so narrow lines
// aren't swollen by the whole unit. A scale of zero or less counts as 1.
Fixed overlapOf(Fixed w, Fixed scale) {
    const Fixed a = fixedAdd(w / 32, kFixedOne), b = w / 4;
    return FixedDivide(std::min(a, b), scale > 0 ? scale : kFixedOne);
}

// The first of the three points next to the end anchor that lies more than 64 from it.
FixedPoint directionPoint(const FixedPoint* anchor, int step) {
    // Controls that sit on the anchor give no direction for a cap, so the search moves on, up to
    // the far anchor of the segment. That one is used even if it is near too.
    for (int i = 1; i <= 3; ++i) {
        if (!pointsNear(anchor[step * i], *anchor)) return anchor[step * i];
    }
    return anchor[step * 3];
}

// The count and the write cursor must step back together, or the next append would land one point
// away from where the count says it is.
void takeLastPoint(ShapeBuilder* b) {
    if (b->current->pointCount <= 0) return;
    --b->current->pointCount;
    b->cursor -= sizeof(FixedPoint);
}

FixedPoint* builtPoints(ShapeBuilder* b) { return contourPoints(b->current); }

// Takes the unfinished contour off the shape before passing the error on, so that only completed
// contours remain.
OSErr failPiece(ShapeBuilder* b, OSErr err) {
    dropLastBuiltContour(b);
    return err;
}

// The outline of the run q (r segments) at half width d, with the end and start caps.
OSErr outlineRun(ShapeBuilder* b, const FixedPoint* q, int32_t r, Fixed d, int16_t join, int16_t endCap,
                 int16_t startCap, int32_t flags, Fixed scale, int32_t contourPoints4) {
    OSErr err = beginBuiltContour(b, contourPoints4);
    if (err != noErr) return err;
    b->current->flags = kContourBezier;
    // This point shifts the rest by one: the first anchor of the outline is at index 1 and its
    // outgoing control at index 2, which the closing steps below rely on.
    if ((err = appendBuiltPoints(b, &kPlaceholder, 1)) != noErr) return failPiece(b, err);
    // The outline is filled by winding: an inner joint that a short segment leaves open is
    // bridged through the joint.
    const int32_t sides = join >= 0 ? join | kOffsetThroughJoint : join;
    if ((err = offsetRun(b, q, 3 * r + 1, d, sides, false, false)) != noErr) return failPiece(b, err);
    const FixedPoint* e = q + 3 * r;
    err = appendLineCap(*e, directionPoint(e, -1), b, 0, d, endCap, true, flags & kStrokeAtScale, scale);
    if (err != noErr) return failPiece(b, err);
    // The end cap finishes on the anchor where the second side starts. The cap's copy is removed,
    // and remembered, so that the anchor appears once.
    const FixedPoint removed = builtPoints(b)[b->current->pointCount - 1];
    takeLastPoint(b);
    const int32_t capEnd = b->current->pointCount;
    // The second side is the same run offset by the negative half width and walked backwards,
    // which carries the outline from the end cap back to the start.
    if ((err = offsetRun(b, q, 3 * r + 1, fixedNeg(d), sides, false, true)) != noErr) return failPiece(b, err);
    FixedPoint* p = builtPoints(b);
    // Where the side's first anchor differs from the removed one, the control before it moves by
    // the same amount and the cap keeps its tangent. If the cap ended at (10, 0) and the side
    // begins at (10, 1), the control moves by (0, 1). A side that added no points is left alone.
    if (b->current->pointCount > capEnd) p[capEnd - 1] = pointAdd(p[capEnd - 1], pointSub(p[capEnd], removed));
    err = appendLineCap(q[0], directionPoint(q, 1), b, 1, d, startCap, true, flags & kStrokeAtScale, scale);
    if (err != noErr) return failPiece(b, err);
    // The points are fetched again because the appends may have moved the shape's block.
    p = builtPoints(b);
    const int m = b->current->pointCount;
    // The start cap must end exactly on the first anchor, p[1]. Its last control is shifted with
    // it, then copied over the placeholder as that anchor's incoming control.
    p[m - 2] = pointAdd(p[m - 2], pointSub(p[1], p[m - 1]));
    p[m - 1] = p[1];
    p[0] = p[m - 2];
    // Repeating the outgoing control completes a last triple equal to the first one. It is copied
    // to a local because p points into the block that the append may move.
    const FixedPoint closing = p[2];
    if ((err = appendBuiltPoints(b, &closing, 1)) != noErr) return failPiece(b, err);
    shapeHeader(b->shape)->flags &= ~kBoundsValidHeader;
    return closeBuiltContour(b, false, false);
}

}  // namespace

// Runs parallel to the contours made in centre-line mode: outlineStripes appends, for each
// contour, the index of its stripe's element in the pattern (0, 2, 4 and so on). Entries stay from
// one call to the next.
std::vector<int16_t>& centreLineStripeList() {
    static std::vector<int16_t> list;  // program-wide, as the scratch records are
    return list;
}

// Makes a band from two closed contours, the second reversed so that it bounds the band from the
// other side. Fewer than two vertices add nothing and give no error.
OSErr outlineClosedContour(int32_t /*flags*/, ShapeBuilder* b, ShapeHandle s, const Fixed* /*scale*/, int16_t c,
                           Fixed w, int16_t join) {
    const ShapeContour* contour = shapeContour(s, c);
    if (!contour) return noErr;
    const std::vector<FixedPoint> pts = triplesOf(contour);
    const int32_t n = static_cast<int32_t>(pts.size());
    if (n < 6) return noErr;
    // The orientation call takes a 16-bit count, so a longer list is judged by its first 32767
    // points.
    const bool against = pointListContourOrientation(pts.data(), static_cast<int16_t>(std::min(n, 32767)), true) == 1;
    // One side lies one unit out and the other the full width to the opposite side: a width of 5
    // gives offsets of 1 and -5.
    const struct { Fixed d; bool reversed; } sides[2] = {{kFixedOne, false}, {fixedNeg(w), true}};
    for (const auto& side : sides) {
        OSErr err = beginBuiltContour(b, n + 4);
        if (err != noErr) return err;
        b->current->flags = kContourBezier;
        err = appendBuiltPoints(b, &kPlaceholder, 1);
        if (err == noErr) err = offsetRun(b, pts.data() + 1, n - 2, side.d, join, true, side.reversed);
        if (err != noErr) return failPiece(b, err);
        FixedPoint* p = builtPoints(b);
        const int m = b->current->pointCount;
        // A side that shrank to fewer than three points has no p[2] to close with. It is dropped,
        // and the other side still stands.
        if (m < 3) {
            dropLastBuiltContour(b);
            continue;
        }
        p[0] = p[m - 2];
        const FixedPoint after = p[2];
        if ((err = appendBuiltPoints(b, &after, 1)) != noErr) return failPiece(b, err);
        if ((err = closeBuiltContour(b, against, side.reversed)) != noErr) return err;
    }
    shapeHeader(b->shape)->flags &= ~kBoundsValidHeader;
    return noErr;
}

// Turns one contour into filled outlines. A plain piece becomes one outline round the whole run. A
// corner piece is split at each joint that needs a join, and every split adds a wedge, so the
// result is several overlapping contours that rely on the winding fill.
OSErr outlineStrokePiece(ShapeHandle s, const Fixed* scaleRef, Fixed w, int16_t cap, int16_t join, int16_t c,
                         bool cornerPiece, ShapeBuilder* b, int32_t flags) {
    const Fixed scale = scaleRef ? *scaleRef : kFixedOne;
    const Fixed h = w / 2;
    const Fixed overlapScale = (flags & kStrokeAtScale) && geometryFollowsDocument() ? scale : kFixedOne;
    const Fixed d = fixedAdd(h, (flags & kStrokeOverlap) ? overlapOf(w, overlapScale) : 0);
    // Closed shapes leave here with the full width; the overlap, the caps and the dot test below
    // apply to open pieces only.
    if (shapeStoredClosed(s)) return outlineClosedContour(flags, b, s, scaleRef, c, w, join);
    const ShapeContour* contour = shapeContour(s, c);
    if (!contour) return noErr;
    const std::vector<FixedPoint> all = triplesOf(contour);
    if (all.size() < 6) return noErr;
    const int32_t n = static_cast<int32_t>(all.size()) / 3 - 1;  // segments
    const FixedPoint* run = all.data() + 1;
    const auto atScale = [&](Fixed v) { return (flags & kStrokeAtScale) ? FixedMultiply(v, scale) : v; };
    if (cap == kCapRound || cap == kCapRoundShortened) {
        const Fixed length = segmentRunLength(run, 3 * n + 1);
        // Both tests must hold: the piece is at most a quarter as long as it is wide, and shorter
        // than 2 units. With a width of 12 and a length of 1 (1 <= 3, 1 < 2) a round dot is
        // placed; with a width of 3 and a length of 0.5 the dot is square, since 3 < 4.
        if (length <= w / 4 && atScale(length) < kDotLength) {
            const FixedPoint a = run[0], z = run[3];
            const Fixed v = fixedAverage(a.v, z.v), hh = fixedAverage(a.h, z.h);
            if (atScale(w) < kSquareDotWidth) appendSquareDot(v, hh, h, b);
            else appendRoundDot(v, hh, h, b);
            ShapeHandle shape = b->shape;
            beginShapeBuild(b, shape);
            return noErr;
        }
    }
    if (n == 0) return noErr;
    const int32_t room = 4 * static_cast<int32_t>(all.size()) + 30;
    int32_t sum = 0;
    const FixedPoint* q = run;
    // Carries the state of the joint between runs from one pass to the next: positive is the
    // number of points already in joinPoints, and -1 means that the join still has to be worked
    // out on the other side.
    int16_t j = -1;
    FixedPoint joinPoints[16];
    auto segmentAt = [](const FixedPoint* p) { return BezierSegment{p[0], p[1], p[2], p[3]}; };
    auto reversedAt = [](const FixedPoint* p) { return BezierSegment{p[3], p[2], p[1], p[0]}; };
    while (sum < n) {
        if (cornerPiece && sum > 0) {
            // The wedge on the outer side of the corner between the runs.
            const BezierSegment next = reversedAt(q), previous = reversedAt(q - 3);
            // Both segments are taken backwards, which puts the offset d on the opposite side of
            // the path, where the outer side of this corner lies.
            if (j == -1) {
                j = joinOffsetSegments(joinPoints, next, previous, isSegmentStraight(next), isSegmentStraight(previous), d,
                                       join, nullptr);
            }
            if (j > 0) {
                OSErr err = beginBuiltContour(b, 30);
                if (err != noErr) return err;
                b->current->flags = kContourBezier;
                const FixedPoint v = q[0];
                // The wedge starts and ends at the corner itself as a full triple. The first and
                // last join points are doubled to serve as their own outer controls, so four join
                // points make 3 + 1 + 4 + 1 + 3 = 12 points, or four triples.
                std::vector<FixedPoint> wedge{v, v, v, joinPoints[0]};
                wedge.insert(wedge.end(), joinPoints, joinPoints + j);
                wedge.insert(wedge.end(), {joinPoints[j - 1], v, v, v});
                if ((err = appendBuiltPoints(b, wedge.data(), static_cast<int32_t>(wedge.size()))) != noErr) {
                    return failPiece(b, err);
                }
                shapeHeader(b->shape)->flags &= ~kBoundsValidHeader;
                if ((err = closeBuiltContour(b, false, false)) != noErr) return err;
            }
        }
        int32_t r = n - sum;
        if (cornerPiece) {
            r = 1;
            j = 0;
            // The run grows over joints that need no join points and stops at the first one that
            // does. That joint's result stays in j and joinPoints for the wedge at the top of the
            // next pass.
            while (sum + r < n) {
                const BezierSegment a = segmentAt(q + 3 * (r - 1)), z = segmentAt(q + 3 * r);
                j = joinOffsetSegments(joinPoints, a, z, isSegmentStraight(a), isSegmentStraight(z), d, join, nullptr);
                if (j != 0) break;
                ++r;
            }
            if (j == 0) j = -1;
        }
        const bool reachesEnd = sum + r == n;
        // Only the two true ends of the path get the caller's cap. Ends made by splitting at a
        // corner are cut square and meet the wedge there.
        const int16_t butt = kCapButt;
        const OSErr err =
            outlineRun(b, q, r, d, join, reachesEnd ? cap : butt, sum == 0 ? cap : butt, flags, scale, room);
        if (err != noErr) return err;
        sum += r;
        q += 3 * r;
    }
    shapeHeader(b->shape)->flags &= ~kBoundsValidHeader;
    return noErr;
}

namespace {

// Appends the offset of source by d as a contour of its own (closed or open).
OSErr sideContour(ShapeBuilder* b, const ShapeContour* source, Fixed d, int16_t join, bool closed, bool reversed) {
    OSErr err = beginBuiltContour(b, 500);
    if (err == noErr) err = offsetContourSide(d, b, source, join, closed, reversed);
    return err;
}

// The offset points of source's run by d, in the run's direction or reversed.
OSErr offsetPointsOf(const ShapeContour* source, Fixed d, int16_t join, bool reversed, std::vector<FixedPoint>* out) {
    const std::vector<FixedPoint> pts = triplesOf(source);
    if (pts.size() < 6) return noErr;
    ShapeBuilder t;
    if (!newShapeBuilder(&t, 1, 2 * static_cast<int32_t>(pts.size()) + 8)) return memFullErr;
    OSErr err = beginBuiltContour(&t, 10);
    if (err == noErr) err = offsetRun(&t, pts.data() + 1, static_cast<int32_t>(pts.size()) - 2, d, join, false, reversed);
    if (err == noErr) out->assign(contourPoints(t.current), contourPoints(t.current) + t.current->pointCount);
    HandleUnlock(t.shape);
    disposeHandleRef(&t.shape);
    return err;
}

// On failure the whole shape is emptied, not just the contours of this call. On success the spare
// room taken while building is cut off after the last contour.
void finishOutput(ShapeBuilder* b, ShapeHandle s, bool failed) {
    if (!s) return;
    HandleUnlock(s);
    if (failed) {
        clearShape(s);
        return;
    }
    const int n = shapeContourCount(s);
    if (n > 0) HandleSetSize(s, contourEndOffset(s, n - 1));
    (void)b;
}

}  // namespace

// Walks the pattern across the width. Elements alternate stripe and gap as fractions of w, and e
// and f are the near and far edge of the current stripe. For a line of width 12 with elements 1/4,
// 1/2, 1/4 the stripes run from 6 to 3 and from -3 to -6. Each stripe becomes a centre line, a
// thin line or an outline.
OSErr outlineStripes(ShapeHandle s, int16_t index, Fixed w, const DashStripeRecord* record, int16_t /*cap*/,
                     int16_t join, ShapeHandle out, ShapeHandle thinOut, int32_t flags, Fixed scale) {
    const ShapeContour* probe = shapeContour(s, index);
    if (!probe || !out || !record) return noErr;
    // Worked on as a copy, because an empty pattern is replaced by a single stripe of the full
    // width.
    DashStripeRecord r = *record;
    int16_t n = r.elementCount;
    if (n <= 0) {
        n = 1;
        r.elements[0] = kFixedOne;
    }
    n = static_cast<int16_t>(std::min<int>(n, kDashElementsMaximum));
    const Fixed thin = FixedDivide(kThinStripe, scale);
    const Fixed o = (flags & kStrokeOverlap) ? overlapOf(w, scale) : 0;
    contourFlags(s, index);
    ShapeScratch& scratch = shapeScratchBuffer();
    const bool closed = shapeStoredClosed(s);
    // A closed shape counts as a frame only while the scratch frame word is zero. A frame's
    // stripes start on the path (offset 0) and go to one side; everything else is centred on it,
    // starting at w/2.
    const bool frame = closed && scratch.frameWord == 0;
    const bool area = frame && join != 0;
    const Fixed start = frame ? 0 : w / 2;
    // Bit 0 of the mode word's first byte in memory.
    const bool centreLine = reinterpret_cast<const uint8_t*>(&scratch.modeWord)[0] & 1;
    const bool plain = flags & kStrokePlainLine;
    ShapeBuilder ob{}, xb{};
    beginShapeBuild(&ob, out);
    shapeHeader(out)->flags |= kShapeHasCurves;
    if (thinOut) beginShapeBuild(&xb, thinOut);
    // With an even count the last element is a gap, so the walk ends one element earlier; a plain
    // line keeps that gap as part of its width.
    const int16_t walked = (n % 2 == 1 || plain) ? n : static_cast<int16_t>(n - 1);
    // The contour is copied out: the outputs may grow while it is read.
    std::vector<uint8_t> copy(reinterpret_cast<const uint8_t*>(probe),
                              reinterpret_cast<const uint8_t*>(probe) + contourRecordSize(probe));
    const ShapeContour* source = reinterpret_cast<const ShapeContour*>(copy.data());
    ShapeHandle centre = area ? newEmptyShape() : ShapeHandle{};
    OSErr err = noErr;
    Fixed e = start, f = fixedSub(e, FixedMultiply(r.elements[0], w));
    // Counts the elements used so far, the current stripe included, so the stripe's own index is m
    // - 1.
    int16_t m = 1;
    auto el = [&r](int i) { return r.elements[std::min(i, kDashElementsMaximum - 1)]; };
    for (;;) {
        const int16_t stripe = static_cast<int16_t>(m - 1);
        const bool first = m == 1, last = m == n || (m == n - 1 && n % 2 == 0);
        const Fixed mid = frame ? fixedAdd(e, fixedSub(f, e) >> 1) : fixedAverage(e, f);
        if (centreLine) {
            const int before = shapeContourCount(out);
            err = sideContour(&ob, source, mid, 0, closed, false);
            // One offset can yield several contours, and each gets its own entry so that list and
            // contours stay in step.
            for (int k = before; err == noErr && k < shapeContourCount(out); ++k) centreLineStripeList().push_back(stripe);
            if (err == noErr && !closed) removeTinyLoops(out, static_cast<int16_t>(shapeContourCount(out) - 1), w);
        } else if (thinOut && fixedAbs(fixedSub(f, e)) < thin) {
            // A stripe narrower than 2 units at the scale goes to thinOut as a single line along
            // its near edge. At scale 2 the limit is 1.
            err = beginBuiltContour(&xb, 500);
            if (err == noErr) {
                xb.current->flags = kContourBezier;
                shapeHeader(thinOut)->flags |= kShapeHasCurves;
                err = offsetContourSide(e, &xb, source, join, closed, false);
            }
        } else if (!(plain && !first)) {
            // The overlap widens only the outside of the whole pattern, never the edges at a gap.
            // A frame without joins keeps its first edge exactly on the path.
            const Fixed outer = fixedAdd(e, first && (e != 0 || area) ? o : 0);
            Fixed inner = fixedSub(f, last ? o : 0);
            if (plain) {
                // One outline over the whole width: the first stripe's outer side and the last's inner side.
                Fixed far = start;
                for (int i = 0; i < walked; ++i) far = fixedSub(far, FixedMultiply(el(i), w));
                inner = fixedSub(far, o);
            }
            // With joins, a frame's stripe is built from its middle line: that is offset first
            // without a join, then both edges are offset from the result. A full stripe of width
            // 12 has its middle at -6 and, without overlap, its edges 6 to either side of it.
            if (area) {
                clearShape(centre);
                ShapeBuilder cb{};
                beginShapeBuild(&cb, centre);
                err = sideContour(&cb, source, mid, 0, closed, false);
                HandleUnlock(centre);
                invalidateShapeBounds(centre, -1);
                updateShapeFlags(centre);
                for (int k = 0; err == noErr && k < shapeContourCount(centre); ++k) {
                    // Copied because the centre shape is unlocked by now and its block may move
                    // while the output grows.
                    std::vector<uint8_t> tc(reinterpret_cast<const uint8_t*>(shapeContour(centre, k)),
                                            reinterpret_cast<const uint8_t*>(shapeContour(centre, k)) +
                                                contourRecordSize(shapeContour(centre, k)));
                    const ShapeContour* t = reinterpret_cast<const ShapeContour*>(tc.data());
                    err = sideContour(&ob, t, fixedSub(outer, mid), join, closed, false);
                    if (err == noErr) err = sideContour(&ob, t, fixedSub(inner, mid), join, closed, true);
                }
            } else {
                // Keeps a stripe from vanishing when there is no thinOut to take it. At scale 1, a
                // stripe from 6 to 5.5 without overlap gets its inner edge at 4.9998.
                if (fixedAbs(fixedSub(inner, e)) < FixedDivide(kThinnestBand, scale)) {
                    inner = fixedSub(fixedSub(e, last ? o : 0), FixedDivide(kThinnestBand, scale));
                }
                if (closed) {
                    err = sideContour(&ob, source, outer, join, true, false);
                    if (err == noErr) err = sideContour(&ob, source, inner, join, true, true);
                } else {
                    err = sideContour(&ob, source, outer, join, false, false);
                    std::vector<FixedPoint> back;
                    if (err == noErr) err = offsetPointsOf(source, inner, join, true, &back);
                    if (err == noErr && back.size() >= 4) {
                        // The reversed inner side is joined to the outer side by straight ends:
                        // its first and last anchors are doubled as controls, and the outer side's
                        // first triple is repeated to close the outline. These are gathered in
                        // tail before the append, which may move the points behind p.
                        std::vector<FixedPoint> tail{back.front()};
                        tail.insert(tail.end(), back.begin(), back.end());
                        tail.push_back(back.back());
                        const FixedPoint* p = contourPoints(ob.current);
                        tail.insert(tail.end(), {p[0], p[1], p[2]});
                        err = appendBuiltPoints(&ob, tail.data(), static_cast<int32_t>(tail.size()));
                        if (err == noErr) err = closeBuiltContour(&ob, false, false);
                    }
                }
            }
        }
        if (err != noErr || m >= walked) break;
        // The next stripe's edges.
        if (plain && m == 1 && n % 2 == 0) {
            f = fixedSub(f, FixedMultiply(el(1), w));
            m = 2;
            if (n == 2) {
                e = FixedMultiply(el(0), w);
            } else {
                e = fixedSub(f, FixedMultiply(el(2), w));
                m = 3;
                f = fixedSub(e, FixedMultiply(el(3), w));
                m = 4;
            }
        } else {
            // Skips the gap to find the next stripe's near edge, then takes the stripe's width for
            // the far one, so m moves on by two.
            e = fixedSub(f, FixedMultiply(el(m), w));
            ++m;
            f = fixedSub(e, FixedMultiply(el(m), w));
            ++m;
        }
    }
    finishOutput(&ob, out, err != noErr);
    if (err == noErr) shapeHeader(out)->flags &= ~kShapeBoundsValid;
    if (thinOut) {
        finishOutput(&xb, thinOut, err != noErr);
        if (err == noErr) invalidateShapeBounds(thinOut, -1);
    }
    disposeHandleRef(&centre);
    return err;
}

// Runs outlineStripes with the scale of the current view, which then sets the thin-stripe limit
// and the overlap.
OSErr outlineStripesInView(ShapeHandle s, int16_t contour, Fixed width, const DashStripeRecord* record, int16_t cap,
                           int16_t join, ShapeHandle out, ShapeHandle thin, int32_t flags) {
    return outlineStripes(s, contour, width, record, cap, join, out, thin, flags, currentViewScale());
}
