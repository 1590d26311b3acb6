// Arc-length measuring and cutting of runs and contours.
#include "geometry/path_measure.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "geometry/cubic_measures.h"
#include "geometry/fixed_values.h"
#include "geometry/offset_run.h"
#include "geometry/planar_measures.h"
#include "geometry/point_list_orientation.h"
#include "geometry/shape_bounds.h"
#include "geometry/shape_builder.h"
#include "geometry/shape_normalise.h"
#include "toolbox/fixed_math.h"

namespace {

// Bezier runs are measured by arc length here, and the lengths serve to find points, split runs
// and cut out pieces that become offset contours. Lengths are 64-bit values with a 16.16 number in
// the high word. One search works on a single segment; its callers go through a run three points
// at a time and hand the same running total from segment to segment. Some callers write the uncut
// rest back into the run, so a later step goes on from the last cut.
constexpr int64_t kWideOne = int64_t{1} << 48;            // 1.0 point in the high word
constexpr int64_t kWideUnit = int64_t{1} << 32;           // one unit of the high word
constexpr int64_t kWideTenth = int64_t{6553} << 32;       // 0.1 point
constexpr Fixed kTenth = 6553;
// 65 units are about 0.001 of a point.
constexpr Fixed kShortestPiece = 65;
// As an end, together with a start below one unit, it selects the whole run without measuring.
constexpr Fixed kWholeContour = 0x7FFFFFFF;
constexpr int16_t kDeepestHalving = 24;
// It holds the place of the control before the first anchor until that anchor is known.
constexpr FixedPoint kPlaceholder{0, 0};
constexpr uint16_t kOpenOffsetFlags = 0x8080;
constexpr uint16_t kClosedBandFlags = 0x80A0;

Fixed highWord(int64_t v) { return static_cast<Fixed>(v >> 32); }
// Multiplying also works for negative values, whose left shift was undefined before C++20.
int64_t wideOf(Fixed v) { return static_cast<int64_t>(v) * kWideUnit; }
// A segment whose controls lie elsewhere on its chord is not straight by this test and is measured
// as a curve.
bool straightExtended(const ExtendedSegment& s) { return s.p0 == s.p1 && s.p2 == s.p3; }
ExtendedSegment segmentAtPoint(const ExtendedPoint* p) {
    ExtendedSegment s;
    // Four points must be readable from p. The result is a copy, so a changed segment has to be
    // written back into the run.
    std::memcpy(&s, p, sizeof s);
    return s;
}

// The length of a segment lies between its chord and its control polygon. While the two differ by
// a point or more the segment is halved, and acc collects the length of the pieces passed. A piece
// that is flat enough is either passed whole or searched for the parameter.
Fixed search(const ExtendedSegment& s, int64_t target, int64_t* acc, Fixed t0, Fixed t1, int16_t depth) {
    const int64_t l01 = extendedPointDistance(s.p0, s.p1), l12 = extendedPointDistance(s.p1, s.p2);
    const int64_t l23 = extendedPointDistance(s.p2, s.p3), c = extendedPointDistance(s.p0, s.p3);
    const int64_t sum = wideAdd(wideAdd(l01, l12), l23);
    if (wideSub(sum, c) >= kWideOne && depth > 0 && t1 - t0 > 1) {
        ExtendedSegment first, second;
        splitExtendedSegmentHalf(s, &first, &second);
        // Summed in 64 bits, since t0 + t1 could overflow a Fixed.
        const Fixed mid = static_cast<Fixed>((int64_t{t0} + t1) >> 1);
        const Fixed t = search(first, target, acc, t0, mid, static_cast<int16_t>(depth - 1));
        if (t != kLengthNotReached) return t;
        // acc now includes the first half, so the second goes on from there with the same target.
        return search(second, target, acc, mid, t1, static_cast<int16_t>(depth - 1));
    }
    // The mean of polygon and chord, taken without forming their sum, which could overflow. The
    // last term restores the unit lost when both are odd: 3 and 5 give 1 + 2 + 1 = 4.
    const int64_t length = (sum >> 1) + (c >> 1) + (sum & c & 1);
    if (target >= wideAdd(*acc, length)) {
        *acc = wideAdd(*acc, length);
        return kLengthNotReached;
    }
    const Fixed need = highWord(wideSub(target, *acc));
    const Fixed a = highWord(l01), b = highWord(wideAdd(l01, l12)), whole = highWord(sum);
    auto lengthAt = [&](Fixed x) {
        const Fixed u = kFixedOne - x;
        // The length up to x is modelled as a cubic whose control values are the polygon's running
        // lengths 0, a, b and whole. It is 0 at x = 0 and whole at x = 1.
        return fixedAdd(fixedAdd(FixedMultiply(3 * a, FixedMultiply(x, FixedMultiply(u, u))),
                                 FixedMultiply(3 * b, FixedMultiply(u, FixedMultiply(x, x)))),
                        FixedMultiply(whole, FixedMultiply(x, FixedMultiply(x, x))));
    };
    Fixed lo = 0, hi = kFixedOne, x = kFixedOne, l = lengthAt(kFixedOne);
    int steps = 0;
    // The bisection starts from the far end, so a target within 0.1 of it takes no step at all.
    // The second condition ends the loop when lo and hi are neighbours and no value lies between
    // them.
    while (fixedAbs(fixedSub(l, need)) > kTenth && hi - lo > 1) {
        x = lo + (hi - lo) / 2;
        l = lengthAt(x);
        if (fixedSub(l, need) < 1) lo = x;
        else hi = x;
        ++steps;
    }
    // The target falls on the end of this piece. It counts as passed, with acc set to the target
    // exactly, so the search goes on at the start of what follows.
    if (steps == 0) {
        *acc = target;
        return kLengthNotReached;
    }
    *acc = wideAdd(*acc, wideOf(l));
    // x is a fraction of this piece and is scaled back into t0..t1.
    return fixedAdd(t0, FixedMultiply(fixedSub(t1, t0), x));
}


// The offset of a run (3k + 1 points) by d, in the run's direction or reversed.
OSErr offsetPoints(const std::vector<FixedPoint>& run, Fixed d, int32_t flags, bool reversed, std::vector<FixedPoint>* out) {
    ShapeBuilder b;
    const int32_t g = static_cast<int32_t>(run.size());
    if (!newShapeBuilder(&b, 1, 2 * g + 6)) return memFullErr;
    OSErr err = beginBuiltContour(&b, 2 * g + 6);
    if (err == noErr) err = offsetRun(&b, run.data(), g, d, flags, false, reversed);
    if (err == noErr) {
        // The points are copied out while the builder's shape is still locked, because it is
        // disposed below.
        const FixedPoint* p = contourPoints(b.current);
        out->assign(p, p + b.current->pointCount);
        // Fewer than four points do not make one segment, and the callers read first[1].
        if (out->size() < 4) err = paramErr;
    }
    HandleUnlock(b.shape);
    disposeHandleRef(&b.shape);
    return err;
}

}  // namespace

// *accumulated is the length walked before this segment, 0 at the start of a run. When the target
// is not reached it has grown by this segment's length, or equals the target if that lies within
// 0.1 of a measured piece's end.
Fixed parameterAtLength(const ExtendedSegment& s, int64_t target, int64_t* accumulated, Fixed t0, Fixed t1) {
    return search(s, target, accumulated, t0, t1, kDeepestHalving);
}

// Cuts a straight segment: out receives the part up to length, s keeps the rest, and the rest's
// length is returned. On a line of 10 a length of 4 puts the cut at 4 and returns 6. A length
// beyond the line would put the cut past its end, so callers compare first.
int64_t splitExtendedLineAtLength(ExtendedSegment* s, FixedPoint* out, int64_t length) {
    const int64_t full = extendedPointDistance(s->p0, s->p3);
    ExtendedPoint q = s->p0;
    // A line without length has no direction; the cut stays at its start and nothing is divided by
    // zero.
    if (full > 0) {
        // The product of two 64-bit values needs 128 bits before the division.
        q.v = wideAdd(s->p0.v, static_cast<int64_t>(static_cast<__int128>(wideSub(s->p3.v, s->p0.v)) * length / full));
        q.h = wideAdd(s->p0.h, static_cast<int64_t>(static_cast<__int128>(wideSub(s->p3.h, s->p0.h)) * length / full));
    }
    const FixedPoint a = narrowPoint(s->p0), b = narrowPoint(q);
    out[0] = out[1] = a;
    out[2] = out[3] = b;
    s->p0 = s->p1 = q;
    return wideSub(full, length);
}

// Takes a piece of the given length off the front of the run and, with a builder, writes it as a
// contour. The run is changed in place, and runRef and count move on, so repeated calls cut
// consecutive pieces. On entry carried is a length to skip first; on return it is the part of
// length that was not covered.
Fixed walkRunForLength(Fixed length, ExtendedPoint** runRef, int32_t* count, ShapeBuilder* b, Fixed* carried) {
    if (!runRef || !*runRef || !count) return 0;
    ExtendedPoint* run = *runRef;
    int32_t n = *count;
    int32_t first = -1;  // the builder's point count where this piece starts
    auto append = [&](const FixedPoint* p, int32_t k) {
        // After a failed append the builder is dropped, while the measuring goes on and the run
        // still advances.
        if (b && appendBuiltPoints(b, p, k) != noErr) b = nullptr;
    };
    if (b) {
        if (beginBuiltContour(b, n + 4) != noErr) {
            b = nullptr;
        } else {
            b->current->flags = kContourBezier;
            first = b->current->pointCount;
            append(&kPlaceholder, 1);
        }
    }
    int64_t acc = 0;
    const int64_t target = wideOf(length);
    bool reached = false;
    if (carried && *carried > 0 && n >= 4) {
        ExtendedSegment s = segmentAtPoint(run);
        const int64_t skip = wideOf(*carried);
        if (straightExtended(s)) {
            FixedPoint dropped[4];
            // The skip stays within the first segment: one that is as long as the segment or
            // longer shrinks it to its end point.
            if (skip < extendedPointDistance(s.p0, s.p3)) splitExtendedLineAtLength(&s, dropped, skip);
            else s.p0 = s.p1 = s.p3;
        } else {
            int64_t skipped = 0;
            const Fixed t = parameterAtLength(s, skip, &skipped, 0, kParameterOne);
            FixedPoint dropped[4];
            if (t == kLengthNotReached) s.p0 = s.p1 = s.p2 = s.p3;
            else cutExtendedSegmentAt(&s, t, dropped);
        }
        std::memcpy(run, &s, sizeof s);
    }
    while (n >= 4 && !reached) {
        ExtendedSegment s = segmentAtPoint(run);
        FixedPoint piece[5];
        if (straightExtended(s)) {
            const int64_t l = extendedPointDistance(s.p0, s.p3);
            // A target of 10 with 6 covered and a line of 4.05 ahead is overshot by 0.05, so the
            // line is not split and the piece becomes 10.05 long. This avoids leaving a sliver for
            // the next piece.
            if (wideSub(wideAdd(acc, l), target) > kWideTenth) {
                splitExtendedLineAtLength(&s, piece, wideSub(target, acc));
                reached = true;
                acc = target;
            } else {
                acc = wideAdd(acc, l);
                if (wideAdd(acc, kWideTenth) >= target) {
                    // Reached within 0.1 of the segment's end: it is passed whole.
                    const FixedPoint whole[5] = {narrowPoint(s.p0), narrowPoint(s.p1), narrowPoint(s.p2),
                                                 narrowPoint(s.p3), narrowPoint(s.p3)};
                    append(whole, 5);
                    run += 3;
                    n -= 3;
                    reached = true;
                    // run has already moved past this segment, so the write-back below must not
                    // happen.
                    break;
                }
            }
        } else {
            const Fixed t = parameterAtLength(s, target, &acc, 0, kParameterOne);
            if (t != kLengthNotReached) {
                cutExtendedSegmentAt(&s, t, piece);
                reached = true;
            }
        }
        if (reached) {
            // The last anchor is doubled to serve as its own outgoing control, which completes the
            // vertex.
            piece[4] = piece[3];
            append(piece, 5);
            // The rest of the cut segment takes its place in the run, and the next call starts
            // exactly at the cut.
            std::memcpy(run, &s, sizeof s);
        } else {
            // The end anchor is left out, since the next segment or the closing step below writes
            // it.
            const FixedPoint pts[3] = {narrowPoint(s.p0), narrowPoint(s.p1), narrowPoint(s.p2)};
            append(pts, 3);
            run += 3;
            n -= 3;
        }
    }
    // The run ended before the length was reached. Its last anchor closes the piece, and the count
    // of 0 tells the caller that nothing is left.
    if (!reached && n >= 1) {
        const FixedPoint last[2] = {narrowPoint(run[0]), narrowPoint(run[0])};
        append(last, 2);
        run += n;
        n = 0;
    }
    Fixed covered = highWord(acc);
    if (b && first >= 0) {
        FixedPoint* pts = contourPoints(b->current);
        // The placeholder becomes a copy of the first anchor.
        if (b->current->pointCount > first + 1) pts[first] = pts[first + 1];
        // With a builder, a piece this short leaves no contour and counts as uncovered.
        if (covered < kShortestPiece) {
            dropLastBuiltContour(b);
            covered = 0;
        }
    }
    *runRef = run;
    *count = n;
    if (carried) *carried = std::max<Fixed>(0, fixedSub(length, covered));
    return covered;
}

// Copies the run up to the cut into a new block that the caller owns; the run itself is not
// changed. If the run is shorter than length, the whole of it is copied, *parameter is
// kLengthNotReached and remainder is not written.
FixedPoint* cutRunAtLength(int32_t count, const ExtendedPoint* run, Fixed length, Fixed* parameter,
                           int32_t* outCount, BezierSegment* remainder, bool /*noCopy*/) {
    if (!run || count < 4) return nullptr;
    int64_t acc = 0;
    const int64_t target = wideOf(length);
    Fixed t = kLengthNotReached;
    int32_t e = 0;
    for (; e + 3 < count; e += 3) {
        t = parameterAtLength(segmentAtPoint(run + e), target, &acc, 0, kParameterOne);
        if (t != kLengthNotReached) break;
    }
    // The last segment is taken whole: a run of 7 points gives e = 3 and n = 7.
    if (t == kLengthNotReached) e = count - 4;
    const int32_t n = e + 4;
    auto* block = static_cast<FixedPoint*>(PtrNew(8 * n));
    if (!block) return nullptr;
    for (int32_t i = 0; i < n; ++i) block[i] = narrowPoint(run[i]);
    if (t != kLengthNotReached) {
        BezierSegment last{block[e], block[e + 1], block[e + 2], block[e + 3]}, a, b;
        splitSegmentAt(last, t, &a, &b);
        // The cut segment's copied points are replaced by its first part, so the block ends at the
        // cut.
        segmentToPoints(a, block + e);
        if (remainder) *remainder = b;
    }
    if (parameter) *parameter = t;
    if (outCount) *outCount = n;
    return block;
}

FixedPoint* contourPartBetween(ShapeHandle s, int16_t c, Fixed start, Fixed end, bool reversed, int32_t* outCount) {
    ShapeContour* contour = shapeContour(s, c);
    // Six points are two vertices, the least that holds one curve.
    if (!contour || !isBezierContour(contour) || contourPointCount(contour) < 6) return nullptr;
    HandleLockScope lock(s);
    HandleLock(s);
    // Fetched again after locking, because an unlocked block may have moved and left the earlier
    // pointer stale.
    contour = shapeContour(s, c);
    const int n = contourPointCount(contour);
    const FixedPoint* pts = contourPoints(contour);
    std::vector<FixedPoint> out;
    if (start < 1 && end == kWholeContour) {
        // The outermost controls are dropped: 9 contour points give a run of 7.
        out.assign(pts + 1, pts + n - 1);
    } else {
        const FixedPoint* runStart = pts + 1;
        const int segments = (n - 3) / 3;
        int64_t acc = 0;
        int j = 0;
        Fixed t = kLengthNotReached;
        for (; j < segments; ++j) {
            t = parameterAtLength(widenSegment(BezierSegment{runStart[3 * j], runStart[3 * j + 1], runStart[3 * j + 2],
                                                             runStart[3 * j + 3]}),
                                  wideOf(start), &acc, 0, kParameterOne);
            if (t != kLengthNotReached) break;
        }
        // The start lies at or beyond the end of the contour, so the part begins at the last
        // segment's end point.
        if (j == segments) {
            j = segments - 1;
            t = kParameterOne;
        }
        auto segmentOf = [&](int k) {
            return BezierSegment{runStart[3 * k], runStart[3 * k + 1], runStart[3 * k + 2], runStart[3 * k + 3]};
        };
        BezierSegment before, rest;
        splitSegmentAt(segmentOf(j), t, &before, &rest);
        // The end is searched from the start point on.
        int64_t acc2 = 0;
        const int64_t span = wideOf(fixedSub(end, start));
        // If the end falls in the segment that also holds the start, the part is a single piece of
        // that segment.
        Fixed te = parameterAtLength(widenSegment(rest), span, &acc2, 0, kParameterOne);
        if (te != kLengthNotReached) {
            BezierSegment a, b;
            splitSegmentAt(rest, te, &a, &b);
            out.assign(&a.p0, &a.p0 + 4);
        } else {
            // Three points without the end anchor, which the next segment or the last push_back
            // supplies. The list thus ends up with 3k + 1 points.
            out.assign(&rest.p0, &rest.p0 + 3);
            int k = j + 1;
            for (; k < segments; ++k) {
                te = parameterAtLength(widenSegment(segmentOf(k)), span, &acc2, 0, kParameterOne);
                if (te != kLengthNotReached) break;
                const BezierSegment whole = segmentOf(k);
                out.insert(out.end(), &whole.p0, &whole.p0 + 3);
            }
            if (k < segments) {
                BezierSegment a, b;
                splitSegmentAt(segmentOf(k), te, &a, &b);
                out.insert(out.end(), &a.p0, &a.p0 + 4);
            } else {
                out.push_back(runStart[3 * segments]);
            }
        }
    }
    // Reversed, the points of a segment read p3, p2, p1, p0, which is the same curve travelled
    // backwards.
    if (reversed) std::reverse(out.begin(), out.end());
    auto* block = static_cast<FixedPoint*>(PtrNew(8 * static_cast<int32_t>(out.size())));
    if (!block) return nullptr;
    std::memcpy(block, out.data(), 8 * out.size());
    if (outCount) *outCount = static_cast<int32_t>(out.size());
    return block;
}

// Turns part of a contour into an open offset line when both offsets are equal, and otherwise into
// the closed band between them. An empty shape means that there was nothing to outline, null that
// a step failed.
ShapeHandle shapeFromContourPart(ShapeHandle s, int16_t c, bool reversed, Fixed firstOffset, Fixed start,
                                 Fixed secondOffset, Fixed end) {
    if (start < 0) start = 0;
    if (end < start) return newEmptyShape();
    int32_t count = 0;
    FixedPoint* part = contourPartBetween(s, c, start, end, reversed, &count);
    if (!part) return nullptr;
    // Tiny straight segments would give the offsets nothing to follow.
    std::vector<FixedPoint> run{part[0]};
    for (int32_t i = 0; i + 3 < count; i += 3) {
        const BezierSegment seg{part[i], part[i + 1], part[i + 2], part[i + 3]};
        // Leaving out a segment's three points keeps the run joined: the next segment then starts
        // at the last anchor kept, which is near its own start.
        if (pointsNear(seg.p0, seg.p3) && isSegmentStraight(seg)) continue;
        run.insert(run.end(), {part[i + 1], part[i + 2], part[i + 3]});
    }
    PtrDispose(part);
    if (run.size() < 4) return newEmptyShape();
    std::vector<FixedPoint> first, second;
    const bool line = firstOffset == secondOffset;
    if (offsetPoints(run, firstOffset, line ? kJoinRound | kOffsetLoopCleanup : kJoinRound, false, &first) != noErr) {
        return nullptr;
    }
    // The first point is doubled as the control before the first anchor. With the doubled last
    // point an open line has 3k + 3 points, three for each vertex.
    std::vector<FixedPoint> pts{first.front()};
    pts.insert(pts.end(), first.begin(), first.end());
    if (line) {
        pts.push_back(first.back());
    } else {
        // Back along the second offset, joined to the first by straight pieces at both ends.
        if (offsetPoints(run, secondOffset, kJoinRound, true, &second) != noErr) return nullptr;
        // The two points are the controls of the joining line, each lying on its anchor. The
        // second offset runs backwards, so it begins at the end where the first one stops.
        pts.insert(pts.end(), {first.back(), second.front()});
        pts.insert(pts.end(), second.begin(), second.end());
        // The band returns to its first anchor, and first[1] is that anchor's outgoing control
        // again. Offsets of 4 points each make 1 + 4 + 2 + 4 + 4 = 15 points, or five vertices.
        pts.insert(pts.end(), {second.back(), first.front(), first.front(), first[1]});
    }
    ShapeHandle result = newEmptyShape();
    if (!result) return nullptr;
    const int32_t n = static_cast<int32_t>(pts.size());
    addShapeContour(result, pts.data(), n, n, 0, kContourBezier);
    if (shapeContourCount(result) != 1) {
        disposeHandleRef(&result);
        return nullptr;
    }
    shapeHeader(result)->flags = line ? kOpenOffsetFlags : kClosedBandFlags;
    if (line) return result;
    recomputeShapeBounds(result);
    if (normaliseShape(NormaliseRequest{&result, 1, 0, 1}) != noErr) disposeHandleRef(&result);
    return result;
}

// Each distance counts from the point found before it, not from the contour's start: 3 and 4 on a
// line of 10 give points near 3 and 7. The caller owns the block returned.
FixedPoint* pointsAtLengths(ShapeHandle s, int16_t c, const Fixed* distances, int32_t count) {
    if (!distances || count <= 0) return nullptr;
    ExtendedPoint* run = nullptr;
    const int32_t n = contourToExtendedPoints(s, c, &run);
    if (n < 4 || !run) {
        if (run) PtrDispose(run);
        return nullptr;
    }
    auto* out = static_cast<FixedPoint*>(PtrNew(8 * count));
    if (!out) {
        PtrDispose(run);
        return nullptr;
    }
    int32_t at = 0;
    for (int32_t i = 0; i < count; ++i) {
        // The total starts anew for each distance, while at stays on the segment where the last
        // point was found.
        int64_t acc = 0;
        const int64_t target = wideOf(distances[i]);
        for (; at + 3 < n; at += 3) {
            ExtendedSegment seg = segmentAtPoint(run + at);
            const Fixed t = parameterAtLength(seg, target, &acc, 0, kParameterOne);
            // The passed length stays in acc and the search moves on to the next segment.
            if (t == kLengthNotReached) continue;
            ExtendedPoint p;
            extendedSegmentPointAt(&p, seg, t);
            out[i] = narrowPoint(p);
            FixedPoint dropped[4];
            cutExtendedSegmentAt(&seg, t, dropped);
            // The segment now begins at the point just found, so the next distance is measured
            // from there.
            std::memcpy(run + at, &seg, sizeof seg);
            break;
        }
    }
    PtrDispose(run);
    return out;
}
