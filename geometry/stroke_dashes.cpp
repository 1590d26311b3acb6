// Dashes, end trimming and arrowhead preparation of strokes.
#include "geometry/stroke_dashes.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "geometry/arc_pieces.h"
#include "geometry/cubic_measures.h"
#include "geometry/fixed_values.h"
#include "geometry/path_measure.h"
#include "geometry/point_list_orientation.h"
#include "geometry/shape_bounds.h"
#include "geometry/shape_builder.h"
#include "toolbox/fixed_math.h"

namespace {

constexpr Fixed kSampleStep = 6553;        // a tenth of the parameter range
constexpr Fixed kSmallestArrowBase = 2 * kFixedOne;
constexpr Fixed kThinnestDashWidth = 641;
constexpr Fixed kZeroWidthDashes = 8192;   // 0.125
constexpr uint16_t kFactsValidFlag = 0x0400;

bool differsBy64(FixedPoint a, FixedPoint b) { return !pointsNear(a, b); }

// Walks the run from its first anchor until a point of a segment lies farther than d from
// that anchor, and cuts the segment there. The answer is the run from the cut on, or an
// empty run when nothing is left; cut receives the cut point.
std::vector<FixedPoint> cutFromStart(const std::vector<FixedPoint>& run, Fixed d, FixedPoint* cut) {
    // d is the straight distance from the first anchor, not a length along the path: a path that
    // curls round near its start is cut where it is first found beyond d.
    const FixedPoint a = run[0];
    for (size_t i = 0; i + 3 < run.size(); i += 3) {
        const BezierSegment s{run[i], run[i + 1], run[i + 2], run[i + 3]};
        for (Fixed u = kSampleStep; u <= 10 * kSampleStep; u += kSampleStep) {
            const FixedPoint p = segmentPointAt(s, u);
            if (pointDistance(a.v, a.h, p.v, p.h) <= d) continue;
            // The cut is searched between the previous step and this one, the first sample found
            // beyond d.
            const Fixed t = parameterAtDistance(u, u - kSampleStep, a, s, d);
            BezierSegment first, second;
            splitSegmentAt(s, t, &first, &second);
            std::vector<FixedPoint> rest{second.p0, second.p1, second.p2, second.p3};
            // The second half already ends in run[i + 3], so copying starts at i + 4. A run of 7
            // points cut in its first segment stays at 7; cut in its second it comes down to 4.
            rest.insert(rest.end(), run.begin() + static_cast<ptrdiff_t>(i) + 4, run.end());
            *cut = second.p0;
            return rest;
        }
    }
    return {};
}

// Gives a run with anchors at 0, 3, 6 and so on by dropping the outer handle at both ends; before
// receives the first one. In a plain contour each point serves as its own two handles, so A B
// becomes A A A B B B and then A A B B. Fewer than two anchors give an empty run and leave before
// alone.
std::vector<FixedPoint> contourRunTriples(const ShapeContour* contour, FixedPoint* before) {
    const FixedPoint* p = contourPoints(contour);
    const int n = contourPointCount(contour);
    std::vector<FixedPoint> all;
    if (isBezierContour(contour)) {
        all.assign(p, p + n);
    } else {
        for (int i = 0; i < n; ++i) all.insert(all.end(), {p[i], p[i], p[i]});
    }
    if (all.size() < 6) return {};
    *before = all[0];
    return std::vector<FixedPoint>(all.begin() + 1, all.end() - 1);
}

// On a closed path the last dash that runs into the start meets the first dash, which
// starts there: the two become one piece through the start point, so that the corner there
// is joined like every other one instead of showing the butt ends of two pieces.
void joinPiecesAtClosingPoint(ShapeBuilder* b, int first) {
    ShapeHandle s = b->shape;
    const int count = shapeContourCount(s);
    if (count - first < 2) return;
    const ShapeContour* head = shapeContour(s, first);
    const ShapeContour* tail = shapeContour(s, count - 1);
    const int nHead = contourPointCount(head), nTail = contourPointCount(tail);
    if (!isBezierContour(head) || !isBezierContour(tail) || nHead < 6 || nTail < 6) return;
    const FixedPoint* h = contourPoints(head);
    const FixedPoint* t = contourPoints(tail);
    // These are the outer anchors of the two pieces. They lie apart when the path ended in a gap,
    // and then nothing is joined.
    if (!pointsNear(t[nTail - 2], h[1])) return;
    // The tail up to the closing point, then the head after it.
    std::vector<std::vector<FixedPoint>> pieces;
    // The shared anchor is needed once, so the tail loses its last handle and the head its first
    // handle and anchor: two pieces of 6 points give 5 + 4 = 9, three anchors with their handles.
    std::vector<FixedPoint> joined(t, t + nTail - 1);
    joined.insert(joined.end(), h + 2, h + nHead);
    pieces.push_back(std::move(joined));
    std::vector<uint16_t> flags{kContourBezier};
    // The middle pieces are copied out before the contours are dropped, because h, t and c point
    // into the shape that is being rebuilt.
    for (int i = first + 1; i < count - 1; ++i) {
        const ShapeContour* c = shapeContour(s, i);
        pieces.emplace_back(contourPoints(c), contourPoints(c) + contourPointCount(c));
        flags.push_back(c->flags);
    }
    while (shapeContourCount(b->shape) > first) dropLastBuiltContour(b);
    for (size_t i = 0; i < pieces.size(); ++i) {
        const int32_t n = static_cast<int32_t>(pieces[i].size());
        if (beginBuiltContour(b, n) != noErr) return;
        b->current->flags = flags[i];
        if (appendBuiltPoints(b, pieces[i].data(), n) != noErr) return;
    }
}

}  // namespace

// Even elements are dashes and odd ones gaps. w is a copy, so the walk moves its own run and
// count; a gap uses up path like a dash but is walked without a builder and leaves no contour.
void walkDashPattern(DashWalk w) {
    if (!w.run || w.count <= 3 || !w.record || !w.builder) return;
    const int16_t n = static_cast<int16_t>(std::clamp<int>(w.record->elementCount, 1, kDashElementsMaximum));
    int16_t index = static_cast<int16_t>(w.firstElement % n);
    Fixed carried = 0;
    bool endedOnDash = false;
    Fixed lastCovered = 0, lastAsked = 0;
    while (w.count > 3) {
        if (index % 2 == 0) {
            const Fixed l = fixedAdd(dashSegmentLength(*w.record, index, w.width), carried);
            lastAsked = l;
            lastCovered = walkRunForLength(l, &w.run, &w.count, w.builder, &carried);
            endedOnDash = true;
            index = static_cast<int16_t>((index + 1) % n);
            // With an odd number of elements the wrap puts two dashes side by side: n = 3 goes 0,
            // 1, 2, 0, so after element 2 no gap is walked. This exit also keeps endedOnDash set
            // when the path ran out on a dash.
            if (index % 2 == 0 || w.count <= 3) continue;
        }
        const Fixed l = fixedAdd(dashSegmentLength(*w.record, index, w.width), carried);
        walkRunForLength(l, &w.run, &w.count, nullptr, &carried);
        endedOnDash = false;
        index = static_cast<int16_t>((index + 1) % n);
    }
    // The length asked for includes the carried part. If 16.0 was asked and 1.5 covered, 1.5 is
    // below 2.0 and the dash goes; one of 2.0 stays.
    if (w.dropStub && endedOnDash && lastCovered > 0 && lastCovered < lastAsked / 8) dropLastBuiltContour(w.builder);
}

bool endDirectionPoint(const FixedPoint* p, bool atStart, FixedPoint* out) {
    const FixedPoint end = atStart ? p[0] : p[3];
    // Candidates run from the chosen end inwards, so a retracted handle passes the choice on to
    // the next point: with p[0] = p[1] the start is judged by p[2].
    const FixedPoint order[3] = {atStart ? p[1] : p[2], atStart ? p[2] : p[1], atStart ? p[3] : p[0]};
    for (int i = 0; i < 2; ++i) {
        if (differsBy64(order[i], end)) {
            if (out) *out = order[i];
            return true;
        }
    }
    if (pointsNear(end, order[2])) return false;
    if (out) *out = order[2];
    return true;
}

ShapeHandle trimContourEnds(ShapeHandle s, int16_t c, Fixed t1, Fixed t2, FixedPoint* ends) {
    const ShapeContour* contour = shapeContour(s, c);
    if (!contour) return nullptr;
    FixedPoint before{};
    std::vector<FixedPoint> work = contourRunTriples(contour, &before);
    // The trimmed copy takes over the source's header flags, the closed one included, but not the
    // claim that facts are valid, since its points differ.
    const uint16_t headerFlags = static_cast<uint16_t>(shapeHeader(s)->flags & ~kFactsValidFlag);
    const FixedPoint firstAnchor = work.empty() ? FixedPoint{} : work.front();
    const FixedPoint lastAnchor = work.empty() ? FixedPoint{} : work.back();
    FixedPoint e[4] = {firstAnchor, firstAnchor, lastAnchor, lastAnchor};
    if (!work.empty() && t1 < 0) {
        // The lowest Fixed has no positive counterpart, so the largest one is used as its
        // negation.
        work = cutFromStart(work, t1 == kFixedMin ? kFixedMax : -t1, &e[1]);
    } else if (!work.empty() && t1 > 0) {
        const BezierSegment first{work[0], work[1], work[2], work[3]};
        const FixedPoint t = segmentTangentAt(first, 0);
        const FixedPoint p{fixedSub(firstAnchor.v, FixedMultiply(t1, t.v)), fixedSub(firstAnchor.h, FixedMultiply(t1, t.h))};
        std::vector<FixedPoint> longer{p, p, before};
        longer.insert(longer.end(), work.begin(), work.end());
        work.swap(longer);
        e[1] = p;
    }
    if (!work.empty() && t2 < 0) {
        // The far end is cut by turning the run round and cutting its start; turned back, its
        // anchors are again at 0, 3, 6. This works on what the first trim left.
        std::vector<FixedPoint> reversed(work.rbegin(), work.rend());
        reversed = cutFromStart(reversed, t2 == kFixedMin ? kFixedMax : -t2, &e[3]);
        work.assign(reversed.rbegin(), reversed.rend());
    } else if (!work.empty() && t2 > 0) {
        const size_t m = work.size();
        const BezierSegment last{work[m - 4], work[m - 3], work[m - 2], work[m - 1]};
        const FixedPoint t = segmentTangentAt(last, kParameterOne);
        const FixedPoint p{fixedAdd(lastAnchor.v, FixedMultiply(t2, t.v)), fixedAdd(lastAnchor.h, FixedMultiply(t2, t.h))};
        work.insert(work.end(), {work.back(), p, p});
        e[3] = p;
    }
    // Nothing is left between the cuts. Both ends then report the opposite anchor as their cut
    // point, so arrowheads can take their direction from the whole contour. The answer is an empty
    // shape, not null.
    if (work.size() < 4) {
        work.clear();
        e[0] = firstAnchor;
        e[1] = lastAnchor;
        e[2] = lastAnchor;
        e[3] = firstAnchor;
    }
    if (ends) std::copy(e, e + 4, ends);
    ShapeHandle result = newEmptyShape();
    if (!result) return nullptr;
    shapeHeader(result)->flags = headerFlags;
    if (!work.empty()) {
        // The outer anchors are repeated as handles, which brings a run of 3k + 1 points to whole
        // triples: 4 become 6.
        std::vector<FixedPoint> pts{work.front()};
        pts.insert(pts.end(), work.begin(), work.end());
        pts.push_back(work.back());
        const int32_t n = static_cast<int32_t>(pts.size());
        addShapeContour(result, pts.data(), n, n, 0, kContourBezier);
    }
    return result;
}

ShapeHandle trimForArrowheads(ShapeHandle s, int16_t c, int16_t style, Fixed w, ShapeHandle output,
                              const DashStripeRecord* record) {
    if (style <= 0 || !s) return nullptr;
    const Fixed b = std::max(w, kSmallestArrowBase);
    const int16_t cap = record ? record->capStyle : 0;
    // Taken in 64 bits and saturated: the widest lines would overflow an int.
    const int64_t wide = b;
    // For b = 8.0 cut is 34.0, and stop is 26.0 for cap 1, 22.0 for cap 3 and 30.0 otherwise: the
    // line is cut back by cut, then a straight piece runs on until it is about stop from the tip.
    Fixed stop;
    if (cap == 1) stop = saturateToFixed(3 * wide + (wide >> 2));
    else if (cap == 3) stop = saturateToFixed(3 * wide + (wide >> 2) - (wide >> 1));
    else stop = saturateToFixed(4 * wide - (wide >> 2));
    const Fixed cut = saturateToFixed(4 * wide + (wide >> 2));
    // Style 1 has its arrowhead at the second end, 2 at the first, 3 and above at both.
    const bool firstEnd = style >= 2, secondEnd = style == 1 || style >= 3;
    FixedPoint ends[4];
    ShapeHandle trimmed = trimContourEnds(s, c, firstEnd ? -cut : 0, secondEnd ? -cut : 0, ends);
    if (!output && !trimmed) return nullptr;
    bool firstStraight = true, lastStraight = true;
    ShapeHandle answer = trimmed;
    if (trimmed && shapeContourCount(trimmed) > 0 && contourPointCount(shapeContour(trimmed, 0)) > 0) {
        const ShapeContour* t = shapeContour(trimmed, 0);
        const FixedPoint* p = contourPoints(t);
        const int n = contourPointCount(t);
        firstStraight = isSegmentStraight(BezierSegment{p[1], p[2], p[3], p[4]});
        lastStraight = isSegmentStraight(BezierSegment{p[n - 5], p[n - 4], p[n - 3], p[n - 2]});
        // Covers stop / cut of the way from the tip to the cut point. Taking the size first and
        // the sign after makes both directions round alike.
        auto toward = [stop, cut](FixedPoint from, FixedPoint to) {
            auto coord = [&](Fixed a, Fixed z) {
                const Fixed d = fixedSub(z, a);
                const Fixed m = FixedMulDiv(fixedAbs(d), stop, cut);
                return fixedAdd(a, d < 0 ? fixedNeg(m) : m);
            };
            return FixedPoint{coord(from.v, to.v), coord(from.h, to.h)};
        };
        std::vector<FixedPoint> pts;
        if (firstEnd) {
            // A point given three times is an anchor with retracted handles, so the added piece
            // runs straight.
            const FixedPoint q = toward(ends[0], ends[1]);
            pts.insert(pts.end(), {q, q, q});
        }
        pts.insert(pts.end(), p, p + n);
        if (secondEnd) {
            const FixedPoint q = toward(ends[2], ends[3]);
            pts.insert(pts.end(), {q, q, q});
        }
        ShapeHandle made = newEmptyShape();
        if (made) {
            const int32_t m = static_cast<int32_t>(pts.size());
            addShapeContour(made, pts.data(), m, m, 0, kContourBezier);
            shapeHeader(made)->flags = shapeHeader(trimmed)->flags;
            // The longer line replaces the trimmed one, which is freed here; if it could not be
            // made, trimmed itself is the answer. The caller owns either.
            disposeHandleRef(&trimmed);
            answer = made;
        }
    }
    if (output) appendArrowheads(ends[0], ends[1], ends[2], ends[3], firstStraight, lastStraight, style, w, output);
    return answer;
}

void buildDashPieces(DashPieces d) {
    if (!d.shape || !d.record || !d.builder) return;
    ShapeHandle trimmed = nullptr;
    ShapeHandle source = d.shape;
    int16_t index = d.contour;
    if (d.record->capStyle == kCapRoundShortened) {
        trimmed = trimContourEnds(d.shape, d.contour, -(d.width / 2), -(d.width / 2), nullptr);
        if (trimmed && shapeContourCount(trimmed) > 0) {
            // A contour too short for the trim comes back empty, and the untrimmed one is then
            // used.
            source = trimmed;
            index = 0;
        }
    }
    if (d.record->elementCount > 1) {
        ExtendedPoint* run = nullptr;
        const int32_t n = contourToExtendedPoints(source, index, &run);
        if (n > 0 && run) {
            Fixed w = d.width;
            if (w <= 0) w = kZeroWidthDashes;
            else if (w < kThinnestDashWidth) w = kThinnestDashWidth;
            const int firstPiece = shapeContourCount(d.builder->shape);
            walkDashPattern({run, n, d.record, w, 0, d.builder, false});
            if (shapeStoredClosed(source)) joinPiecesAtClosingPoint(d.builder, firstPiece);
        }
        if (run) PtrDispose(run);
    } else {
        ShapeHandle target = d.builder->shape;
        // Copying adds to the target, so it is unlocked to let its block grow, and the builder is
        // started again afterwards because what it held may refer to the old block.
        HandleUnlock(target);
        // A shape that receives its first contour takes over how the source stores it, so
        // that a closed frame is outlined as a ring.
        const bool first = shapeContourCount(target) == 0;
        copyContourToBuilder(target, source, index);
        if (first) shapeHeader(target)->flags |= shapeHeader(source)->flags & kShapeStoredClosed;
        invalidateShapeBounds(target, -1);
        beginShapeBuild(d.builder, target);
    }
    disposeHandleRef(&trimmed);
}
