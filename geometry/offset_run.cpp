// Offsetting runs of segments with their joints resolved.
#include "geometry/offset_run.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "geometry/arc_pieces.h"
#include "geometry/cubic_measures.h"
#include "geometry/fixed_values.h"
#include "geometry/offset_segment.h"
#include "geometry/planar_measures.h"
#include "geometry/point_list_orientation.h"
#include "geometry/segment_intersection.h"
#include "geometry/shape_bounds.h"
#include "geometry/shape_builder.h"
#include "geometry/shape_normalise.h"
#include "geometry/shape_scratch.h"
#include "toolbox/fixed_math.h"

namespace {

// Builds the parallel curve of a run of cubic segments at a given distance and appends it to a
// shape builder. offsetContourSide turns a contour into such a run and completes the handles at
// its ends; offsetRun offsets segment by segment and lets joinOffsetSegments decide whether a
// joint needs nothing, a join or a cut. Cuts and loop removal read their pieces from the one
// shared crossing scratch record, which must be used before the next intersection search. Runs
// hold 3k + 1 points, neighbouring segments sharing a point. removeTinyLoops works separately, on
// a contour already in a shape.
constexpr Fixed kCrossingPrecision = 1024 * kFixedOne;
constexpr Fixed kOffsetPrecision = 64 * kFixedOne;
constexpr Fixed kSmallestOffset = 16;
constexpr Fixed kAverageDistance = 6000;  // pieces closer than this are averaged, not bridged
constexpr Fixed kMiterLimit = 0x80000;    // 8 times the distance
constexpr Fixed kShortMiterLimit = 171254;
// As 16.16 values the two limits are 8 and about 2.61, and the two sines about 0.248 and 0.707.
// Each limit is used with its own sine, so change them in pairs.
constexpr Fixed kMiterSine = 16255;
constexpr Fixed kShortMiterSine = 46341;
constexpr Fixed kSlightBendSine = 9121;
constexpr Fixed kNoCrossingCoordinate = 0x75300000;
constexpr uint16_t kBezierFlag = 0x0020;
constexpr uint16_t kKindsFlag = 0x0040;
constexpr uint16_t kReversedFlag = 0x0004;
// The first point of an offset contour, replaced before the contour is finished.
constexpr FixedPoint kPlaceholderPoint{0, 0};

// One axis is enough to count as far: 6000 is about 0.09 units. The differences are taken in 64
// bits so that distant points cannot overflow.
bool farApart(FixedPoint a, FixedPoint b) {
    return std::llabs(static_cast<int64_t>(a.v) - b.v) > kAverageDistance ||
           std::llabs(static_cast<int64_t>(a.h) - b.h) > kAverageDistance;
}
bool differsBy64(FixedPoint a, FixedPoint b) { return !pointsNear(a, b); }
bool bothRetracted(const BezierSegment& s) { return startHandleRetracted(s) && endHandleRetracted(s); }
// Sums in 64 bits and rounds down: 3 and 6 give 4.
FixedPoint average(FixedPoint a, FixedPoint b) {
    return {static_cast<Fixed>((static_cast<int64_t>(a.v) + b.v) >> 1),
            static_cast<Fixed>((static_cast<int64_t>(a.h) + b.h) >> 1)};
}

BezierSegment segmentAt(const FixedPoint* p) { return segmentFromPoints(p); }
void storeSegment(FixedPoint* p, const BezierSegment& s) { segmentToPoints(s, p); }
// The crossings of the segments starting at a and b, into the crossing scratch record.
int16_t crossingsOf(const FixedPoint* a, const FixedPoint* b, int16_t* count) {
    const BezierSegment sa = segmentAt(a), sb = segmentAt(b);
    FixedRect ra, rb;
    segmentControlBounds(sa, &ra);
    segmentControlBounds(sb, &rb);
    return intersectSegments(sa, &ra, sb, &rb, kCrossingPrecision, count);
}
BezierSegment reversedSegment(const BezierSegment& s) { return {s.p3, s.p2, s.p1, s.p0}; }

// p moved by d to the left of direction f (of length len).
FixedPoint leftOf(FixedPoint p, FixedPoint f, Fixed len, Fixed d) {
    return {fixedSub(p.v, FixedMulDiv(f.h, d, len)), fixedAdd(p.h, FixedMulDiv(f.v, d, len))};
}
// Takes a direction that points back along the path, so its signs are the opposite of leftOf and
// both land on the same side of the path.
FixedPoint rightOfBack(FixedPoint p, FixedPoint f, Fixed len, Fixed d) {
    return {fixedAdd(p.v, FixedMulDiv(f.h, d, len)), fixedSub(p.h, FixedMulDiv(f.v, d, len))};
}

// The segments of a run in walking order: from the first, or from the last taken
// reversed when the offset is negative.
struct RunWalk {
    const FixedPoint* run;
    int32_t segments;
    bool backward;
    BezierSegment at(int32_t j) const {
        if (!backward) return segmentAt(run + 3 * j);
        return reversedSegment(segmentAt(run + 3 * (segments - 1 - j)));
    }
};

}  // namespace

// Answers 0 when the joint can stay as it is, -1 when the offset sides must be cut or bridged by
// the caller, and otherwise the number of points written, at most 10 for bevels and miters. The
// first written point is the offset end of s, the last the offset start of n.
int16_t joinOffsetSegments(FixedPoint* out, const BezierSegment& s, const BezierSegment& n, bool sStraight,
                           bool nStraight, Fixed d, int16_t kind, const FixedPoint* snap) {
    const FixedPoint joint = s.p3;
    FixedPoint a = s.p0;
    // A handle lying on the joint gives no direction, so the next control point away is used, and
    // the far end if both are too near.
    if (!sStraight) {
        if (differsBy64(s.p2, joint)) a = s.p2;
        else if (differsBy64(s.p1, joint)) a = s.p1;
    }
    FixedPoint b = n.p3;
    if (!nStraight) {
        if (differsBy64(n.p1, n.p0)) b = n.p1;
        else if (differsBy64(n.p2, n.p0)) b = n.p2;
    }
    // p points along the path into the joint and q points back into it from the far side. On a
    // straight path they are opposite, so dot is negative.
    const FixedPoint p = pointSub(joint, a), q = pointSub(joint, b);
    const int64_t cross = static_cast<int64_t>(p.h) * q.v - static_cast<int64_t>(p.v) * q.h;
    const int64_t dot = static_cast<int64_t>(p.v) * q.v + static_cast<int64_t>(p.h) * q.h;
    if (cross == 0 && dot < 0) return 0;
    const Fixed lp = fixedHypot(p.h, p.v), lq = fixedHypot(q.h, q.v);
    if (lp == 0 || lq == 0) return 0;
    const FixedPoint u{FixedDivide(p.v, lp), FixedDivide(p.h, lp)}, w{FixedDivide(q.v, lq), FixedDivide(q.h, lq)};
    if (fixedAbs(fixedAdd(u.h, w.h)) <= 16 && fixedAbs(fixedAdd(u.v, w.v)) <= 16) return 0;
    const Fixed sine = fixedSub(FixedMultiply(u.h, w.v), FixedMultiply(w.h, u.v));
    // About 0.139, or 8 degrees: slight bends to either side are left to averaging. The test comes
    // before the sign of cross, so gentle inner bends do not ask for a cut.
    if (fixedAbs(sine) <= kSlightBendSine && dot < 0) return 0;
    // The path turns towards the offset side, so the two offset pieces overlap there instead of
    // leaving a gap.
    if (cross > 0) return -1;
    const FixedPoint q0 = leftOf(joint, p, lp, d), q1 = rightOfBack(joint, q, lq, d);
    int16_t written = 0;
    switch (kind) {
        case kJoinBevel:
            // The doubled ends are retracted handles, which makes this one straight segment.
            out[0] = out[1] = q0;
            out[2] = out[3] = q1;
            written = 4;
            break;
        case kJoinRound:
            written = static_cast<int16_t>(arcToBezier(out, joint, q0, q1) - out);
            break;
        case kJoinMiter:
        case kJoinMiterShort: {
            const Fixed limit = kind == kJoinMiter ? kMiterLimit : kShortMiterLimit;
            const Fixed threshold = kind == kJoinMiter ? kMiterSine : kShortMiterSine;
            // Turns below a right angle have dot < 0 and get the full point. For sharper ones the
            // sine shrinks as the path nears doubling back, and below the threshold the point
            // would run too far, so it is cut off.
            if (fixedAbs(sine) > threshold || dot < 0) {
                const FixedPoint a2 = leftOf(a, p, lp, d), b2 = rightOfBack(b, q, lq, d);
                // Crosses the two offset lines. Coming in along +h to (h 100, v 0) and leaving
                // along +v with d 10, q0 is (100, -10), q1 is (110, 0) and t is (110, -10).
                const FixedPoint t = lineIntersection(a2.v, a2.h, q0.v, q0.h, b2.v, b2.h, q1.v, q1.h);
                if (t.v > kNoCrossingCoordinate || t.v < -kNoCrossingCoordinate || t.h > kNoCrossingCoordinate ||
                    t.h < -kNoCrossingCoordinate) {
                    return -1;
                }
                // Two straight segments, q0 to t and t to q1. offsetRun recognises this form by
                // its count of 7 and uses positions 2 to 6.
                const FixedPoint pts[7] = {q0, q0, t, t, t, q1, q1};
                std::copy(pts, pts + 7, out);
                written = 7;
            } else {
                const FixedPoint sum = pointAdd(u, w);
                const Fixed ls = fixedHypot(sum.h, sum.v);
                if (ls == 0) return 0;
                const FixedPoint bis{FixedDivide(sum.v, ls), FixedDivide(sum.h, ls)};
                // c1 and c2 are the sine and cosine of half the angle between the sides. y is the
                // length by which each side runs on until it reaches the line across the bisector
                // at limit times d from the joint. When the path doubles straight back, c1 is 0
                // and c2 is 1, so d 10 with limit 8 gives y 80.
                const Fixed c1 = fixedSub(FixedMultiply(bis.h, u.v), FixedMultiply(bis.v, u.h));
                const Fixed c2 = fixedAdd(FixedMultiply(bis.v, u.v), FixedMultiply(bis.h, u.h));
                const Fixed y = FixedMultiply(
                    d, fixedSub(FixedMultiply(limit, c2), FixedMulDiv(fixedSub(kFixedOne, FixedMultiply(limit, c1)), c1, c2)));
                const FixedPoint e0{fixedAdd(q0.v, FixedMultiply(y, u.v)), fixedAdd(q0.h, FixedMultiply(y, u.h))};
                const FixedPoint e1{fixedAdd(q1.v, FixedMultiply(y, w.v)), fixedAdd(q1.h, FixedMultiply(y, w.h))};
                // Three straight segments: along one side, across the cut, and back along the
                // other side.
                const FixedPoint pts[10] = {q0, q0, e0, e0, e0, e1, e1, e1, q1, q1};
                std::copy(pts, pts + 10, out);
                written = 10;
            }
            break;
        }
        default:
            return 0;
    }
    // Moves the last handle with the last point, so the join meets snap exactly and keeps its end
    // direction.
    if (snap && written > 0 && out[written - 1] != *snap) {
        const FixedPoint delta = pointSub(*snap, out[written - 1]);
        out[written - 2] = pointAdd(out[written - 2], delta);
        out[written - 1] = pointAdd(out[written - 1], delta);
    }
    return written;
}

int16_t cutSegmentsAtCrossing(BezierSegment* a, const FixedRect* boundsA, BezierSegment* b, const FixedRect* boundsB,
                              int16_t* found) {
    *found = 0;
    int16_t count = 0;
    const int16_t err = intersectSegments(*a, boundsA, *b, boundsB, kCrossingPrecision, &count);
    if (err != 0) return err;
    // Keeps a up to the crossing and b from it onwards. With no crossing or several, both segments
    // stay as they were and found stays 0.
    if (count == 1) {
        const CurveIntersectionScratch& s = curveIntersectionScratch();
        *a = segmentAt(s.firstSplit);
        *b = segmentAt(s.secondSplit + 3);
        *found = 1;
    }
    return 0;
}

// Looks for the place where the end of the previous piece crosses the start of the next, and trims
// both in place. The caller drops the points outside the two kept counts: the first keptPrevious
// of previous and the last keptPiece of piece remain.
int16_t cutJointOverlap(int32_t m, FixedPoint* previous, FixedPoint* piece, int32_t n, bool* found,
                        int32_t* keptPrevious, int32_t* keptPiece) {
    *found = false;
    if (m < 4 || n < 4) return 0;
    // Starts at the two segments that touch the joint.
    int32_t a = m - 4, b = 0;
    for (;;) {
        int16_t count = 0;
        const int16_t err = crossingsOf(previous + a, piece + b, &count);
        if (err != 0) return err;
        if (count == 1) {
            const CurveIntersectionScratch& s = curveIntersectionScratch();
            std::memcpy(previous + a, s.firstSplit, sizeof(BezierSegment));
            std::memcpy(piece + b, s.secondSplit + 3, sizeof(BezierSegment));
            *found = true;
            *keptPrevious = a + 4;
            *keptPiece = n - b;
            return 0;
        }
        // Steps back through previous first, then forward through piece. With m 10 and n 7 the
        // pairs are (6, 0), (3, 0), (0, 0) and (0, 3).
        if (a > 0) a -= 3;
        else if (b < n - 4) b += 3;
        else return 0;
    }
}

// Removes the first loop found, at most one per call, by joining the part before the crossing to
// the part after it. count is updated in place.
int16_t removeRunLoops(FixedPoint* run, int32_t* count, bool* found, int32_t* tailCount) {
    if (found) *found = false;
    const int32_t n = *count;
    for (int32_t a = 0; a + 3 < n; a += 3) {
        for (int32_t b = a + 3; b + 3 < n; b += 3) {
            int16_t crossings = 0;
            const int16_t err = crossingsOf(run + a, run + b, &crossings);
            if (err != 0) return err;
            const bool adjacent = b == a + 3;
            // Two crossings are accepted between neighbours alone; the cut then runs from the
            // first crossing to the last.
            if (crossings != 1 && !(crossings == 2 && adjacent)) continue;
            const CurveIntersectionScratch& s = curveIntersectionScratch();
            BezierSegment first = segmentAt(s.firstSplit), after = segmentAt(s.secondSplit + 3 * crossings);
            // The number of points from the cut to the end of the shortened run, which is the same
            // as from b to the end of the old one.
            if (tailCount) *tailCount = n - b;
            storeSegment(run + a, first);
            // Shares point a + 3 with the segment stored just before, so this start point is the
            // one that stays.
            storeSegment(run + a + 3, after);
            // Closes the gap left by the segments between. With n 13, a 0 and b 6, the last 3
            // points move to index 7 and 10 remain. For neighbours the count does not change.
            std::memmove(run + a + 7, run + b + 4, sizeof(FixedPoint) * static_cast<size_t>(n - b - 4));
            *count = n + 3 - (b - a);
            if (found) *found = true;
            return 0;
        }
    }
    return 0;
}

OSErr offsetRun(ShapeBuilder* b, const FixedPoint* run, int32_t count, Fixed d, int32_t flags, bool closed,
                bool reversed) {
    if (!b || !b->current || !run || count < 4) return noErr;
    // Drops points that do not complete a segment: 9 points become 7.
    count -= (count - 1) % 3;
    // The low 16 bits are read as signed. A negative value means no joins and no extra flags;
    // otherwise the two option bits are taken out to leave the join kind. Loop clean-up applies to
    // open runs alone.
    int16_t kind = static_cast<int16_t>(flags & 0xFFFF);
    bool cleanup = false, throughJoint = false;
    if (kind >= 0) {
        cleanup = !closed && (kind & kOffsetLoopCleanup);
        throughJoint = kind & kOffsetThroughJoint;
        kind = static_cast<int16_t>(kind & ~(kOffsetLoopCleanup | kOffsetThroughJoint));
    } else {
        kind = kJoinNone;
    }
    if (d == kFixedMin) d = -kFixedMax;  // its magnitude must fit
    // An offset this small copies the run unchanged, in the direction asked for.
    if (fixedAbs(d) < kSmallestOffset) {
        std::vector<FixedPoint> copy(run, run + count);
        if (reversed) std::reverse(copy.begin(), copy.end());
        return appendBuiltPoints(b, copy.data(), count);
    }
    const Fixed ad = fixedAbs(d);
    const RunWalk walk{run, (count - 1) / 3, d < 0};
    // Everything is gathered here and appended at the very end, so a failed intersection search
    // leaves the builder as it was.
    std::vector<FixedPoint> out;  // the points this call writes
    // Room for three points for each of 2^kMaxOffsetDepth pieces and one closing point. The depth
    // is clamped below to match, so raise the two together.
    std::vector<FixedPoint> piece(3 * (1 << kMaxOffsetDepth) + 1);
    FixedPoint join[16];
    // The latest end point is held back here and not in out, because the next joint may still
    // average, move or drop it.
    FixedPoint pending{};
    // The number of points in the last piece, with the pending one, which bounds how far back an
    // overlap is searched.
    int32_t m = 0;
    // The answer of joinOffsetSegments for the joint before the current segment; it is set at the
    // end of one pass and used in the next.
    int16_t j = 0;
    int16_t searchResult = 0;
    auto appendRange = [&out](const FixedPoint* from, const FixedPoint* to) {
        if (to > from) out.insert(out.end(), from, to);
    };

    BezierSegment s = walk.at(0);
    retractReversedHandles(&s);
    bool sStraight = bothRetracted(s);
    BezierSegment previousSource = s;
    for (int32_t i = 0; i < walk.segments; ++i) {
        const int16_t depth = sStraight ? 0 : std::min<int16_t>(flattenLevels(s, kOffsetPrecision), kMaxOffsetDepth);
        const FixedPoint p = pending;
        int32_t n = static_cast<int32_t>(offsetSegment(s, ad, piece.data(), depth) - piece.data());
        // Loops inside a single offset piece are removed unless the source segment is reported to
        // loop itself.
        if (cleanup && n > 4 && !splitSegmentAtLoop(&s, 0, nullptr)) {
            searchResult = removeRunLoops(piece.data(), &n, nullptr, nullptr);
            if (searchResult != 0) return searchResult;
        }
        const FixedPoint q = piece[0];
        bool plain = true;
        if (i > 0 && j == -1) {
            plain = false;
            const FixedPoint last = piece[n - 1];
            // The overlap search needs complete segments, so the held point goes back in for this
            // branch.
            out.push_back(p);
            bool found = false;
            int32_t keptPrevious = 0, keptPiece = 0;
            // Earlier cuts may have left fewer points than m says.
            m = std::min<int32_t>(m, static_cast<int32_t>(out.size()));
            searchResult = cutJointOverlap(m, out.data() + out.size() - m, piece.data(), n, &found, &keptPrevious,
                                           &keptPiece);
            if (searchResult != 0) return searchResult;
            if (found) {
                out.resize(out.size() - m + keptPrevious);
                const FixedPoint* kept = piece.data() + (n - keptPiece);
                // Skips the crossing point, which already ends the kept part of out, and leaves
                // the last point for pending.
                appendRange(kept + 1, piece.data() + n - 1);
            } else if (farApart(p, q)) {
                if (throughJoint) {
                    const FixedPoint joint = s.p0;
                    // With p already at the end of out and q at the start of the piece, this makes
                    // two straight segments, p to the source joint and joint to q.
                    out.insert(out.end(), {p, joint, joint, joint, q});
                } else {
                    // The same with one straight segment from p to q.
                    out.push_back(p);
                    out.push_back(q);
                }
                appendRange(piece.data(), piece.data() + n - 1);
            } else {
                // The ends are close enough to merge. The handles on both sides move with them, so
                // the directions at the joint are kept.
                const FixedPoint mid = average(p, q);
                out.back() = mid;
                if (out.size() >= 2) out[out.size() - 2] = pointAdd(out[out.size() - 2], pointSub(mid, p));
                piece[1] = pointAdd(piece[1], pointSub(mid, q));
                appendRange(piece.data() + 1, piece.data() + n - 1);
            }
            pending = last;
            m = n;
        } else if (i > 0 && j == 7 && (kind == kJoinMiter || kind == kJoinMiterShort) && sStraight) {
            plain = false;
            // After a miter into a straight side, the segment from the corner is stretched to the
            // end of this side, so the offset start of the side does not become a vertex of its
            // own.
            pending = piece[3];
            if (!out.empty()) out.back() = piece[3];
            m = n;
        } else if (i > 0 && j == 0) {
            // p is still pending here, so the last point in out is its handle and moves by the
            // same amount.
            const FixedPoint mid = average(p, q);
            if (!out.empty()) out.back() = pointAdd(out.back(), pointSub(mid, p));
            piece[0] = mid;
            piece[1] = pointAdd(piece[1], pointSub(mid, q));
        }
        if (plain) {
            appendRange(piece.data(), piece.data() + n - 1);
            bool looped = false;
            // At a smooth joint two offset pieces can cross although their sources do not. Such a
            // loop is cut out; one that the sources form themselves stays.
            if (cleanup && j == 0 && i > 0 && (m > 4 || n > 4)) {
                int16_t crossings = 0;
                searchResult = intersectSegments(previousSource, nullptr, s, nullptr, kCrossingPrecision, &crossings);
                if (searchResult != 0) return searchResult;
                if (crossings == 0) {
                    out.push_back(piece[n - 1]);
                    // The two pieces share their joint, hence the 1 taken off.
                    int32_t span = std::min<int32_t>(m + n - 1, static_cast<int32_t>(out.size()));
                    int32_t kept = span, tail = 0;
                    bool found = false;
                    searchResult = removeRunLoops(out.data() + out.size() - span, &kept, &found, &tail);
                    if (searchResult != 0) return searchResult;
                    if (found) {
                        out.resize(out.size() - span + kept);
                        // The next overlap search must not reach back beyond the cut.
                        m = tail;
                        looped = true;
                    }
                    out.pop_back();
                }
            }
            if (!looped) m = n;
            pending = piece[n - 1];
        }
        previousSource = s;
        if (i + 1 < walk.segments) {
            BezierSegment next = walk.at(i + 1);
            retractReversedHandles(&next);
            const bool nStraight = bothRetracted(next);
            j = kind == kJoinNone ? int16_t{-1} : joinOffsetSegments(join, s, next, sStraight, nStraight, ad, kind, nullptr);
            if (j > 0) {
                if ((kind == kJoinMiter || kind == kJoinMiterShort) && j == 7 && sStraight) {
                    // The corner replaces the end of a straight side, so the side runs right up to
                    // it with no vertex at its former end.
                    if (!out.empty()) out.back() = join[2];
                    appendRange(join + 3, join + 6);
                } else {
                    // The first join point repeats the end of the piece, which was held back, so
                    // it takes that place here.
                    appendRange(join, join + j - 1);
                }
                pending = join[j - 1];
            }
            s = next;
            sStraight = nStraight;
        }
    }
    out.push_back(pending);

    if (closed && out.size() >= 4) {
        BezierSegment cs, cn;
        // The seam is judged in walking direction: for a negative distance the walk ended with the
        // run's first segment, reversed.
        if (d > 0) {
            cs = segmentAt(run + count - 4);
            cn = segmentAt(run);
        } else {
            cs = reversedSegment(segmentAt(run));
            cn = reversedSegment(segmentAt(run + count - 4));
        }
        retractReversedHandles(&cs);
        retractReversedHandles(&cn);
        const FixedPoint first = out[0];
        // Passing the first point as snap makes the join end exactly where the contour began.
        const int16_t jc = kind == kJoinNone
                               ? int16_t{-1}
                               : joinOffsetSegments(join, cs, cn, bothRetracted(cs), bothRetracted(cn), ad, kind, &first);
        if (jc == -1) {
            BezierSegment lastSeg = segmentAt(out.data() + out.size() - 4), firstSeg = segmentAt(out.data());
            FixedRect rl, rf;
            segmentControlBounds(lastSeg, &rl);
            segmentControlBounds(firstSeg, &rf);
            int16_t found = 0;
            searchResult = cutSegmentsAtCrossing(&lastSeg, &rl, &firstSeg, &rf, &found);
            if (searchResult != 0) return searchResult;
            if (found) {
                storeSegment(out.data() + out.size() - 4, lastSeg);
                storeSegment(out.data(), firstSeg);
            } else {
                const FixedPoint l = out.back(), f = out[0];
                if (farApart(l, f)) {
                    // With l already last in out, this adds a straight segment from l to f.
                    out.insert(out.end(), {l, f, f});
                } else {
                    const FixedPoint mid = average(l, f);
                    out.back() = mid;
                    out[out.size() - 2] = pointAdd(out[out.size() - 2], pointSub(mid, l));
                    out[0] = mid;
                    out[1] = pointAdd(out[1], pointSub(mid, f));
                }
            }
        } else if (jc > 0) {
            // Point 0 is left out because the end of the last piece is already in out.
            appendRange(join + 1, join + jc);
        }
        // Closes the remaining difference, shifting the last handle along, so that first and last
        // point are equal.
        if (out.back() != out[0]) {
            const FixedPoint delta = pointSub(out[0], out.back());
            out[out.size() - 2] = pointAdd(out[out.size() - 2], delta);
            out.back() = out[0];
        }
    }
    // A negative distance has already produced the points backward, so they are turned round just
    // when that is not the direction asked for.
    if (reversed != (d < 0)) std::reverse(out.begin(), out.end());
    const OSErr err = appendBuiltPoints(b, out.data(), static_cast<int32_t>(out.size()));
    return err != noErr ? err : searchResult;
}

OSErr offsetContourSide(Fixed d, ShapeBuilder* b, const ShapeContour* source, int16_t kind, bool closed,
                        bool reversed) {
    if (!b || !b->current || !source) return noErr;
    const int n = contourPointCount(source);
    // Points, flags and bounds are copied out first; source is not read again once building
    // starts.
    std::vector<FixedPoint> pts(contourPoints(source), contourPoints(source) + n);
    const uint16_t sourceFlags = source->flags;
    const FixedRect sourceBounds = source->bounds;
    if (!(sourceFlags & kBezierFlag)) {
        // A polygon's points become vertices with retracted handles.
        std::vector<FixedPoint> triples;
        triples.reserve(3 * pts.size());
        // A Bezier contour stores handle, vertex, handle for each vertex, so a triangle becomes 9
        // points.
        for (FixedPoint p : pts) triples.insert(triples.end(), {p, p, p});
        pts.swap(triples);
    }
    const int32_t count = static_cast<int32_t>(pts.size());
    if (d == 0) {
        b->current->flags = static_cast<uint16_t>(sourceFlags & ~kKindsFlag);
        b->current->bounds = sourceBounds;
        if (reversed) std::reverse(pts.begin(), pts.end());
        return appendBuiltPoints(b, pts.data(), count);
    }
    // Fewer than two vertices make no segment.
    if (count < 6) return noErr;
    const FixedPoint placeholder = kPlaceholderPoint;
    OSErr err = appendBuiltPoints(b, &placeholder, 1);
    if (err != noErr) return err;
    b->current->flags = kBezierFlag;
    // Leaves out the first and last handle so that the run starts and ends on vertices: 4 vertices
    // are 12 points, and the run takes 10 of them as 3 segments.
    err = offsetRun(b, pts.data() + 1, count - 2, d, kind, closed, reversed);
    if (err != noErr) return err;
    // Fetched after the run is appended, since the contour has grown in between.
    FixedPoint* built = contourPoints(b->current);
    const int builtCount = b->current->pointCount;
    if (builtCount < 3) return noErr;
    if (closed) {
        // First and last vertex coincide, so the first takes its incoming handle from the last,
        // and the last gets its outgoing handle from the first.
        built[0] = built[builtCount - 2];
        const FixedPoint after = built[2];
        err = appendBuiltPoints(b, &after, 1);
        if (err != noErr) return err;
        return closeBuiltContour(b, sourceFlags & kReversedFlag, reversed);
    }
    // An open contour has no neighbour beyond its ends, so both outer handles are retracted onto
    // their vertices.
    built[0] = built[1];
    const FixedPoint lastAnchor = built[builtCount - 1];
    return appendBuiltPoints(b, &lastAnchor, 1);
}

// Cuts out small loops formed by two neighbouring segments. The vertex between them moves to the
// crossing, so the number of points stays the same.
void removeTinyLoops(ShapeHandle s, int16_t c, Fixed size) {
    if (!s || !shapeHasCurves(s)) return;
    ShapeContour* contour = shapeContour(s, c);
    if (!contour || !isBezierContour(contour)) return;
    const int vertices = contourVertexCount(contour);
    for (int k = 0; k + 2 < vertices; ++k) {
        contour = shapeContour(s, c);
        // Skips the first handle, so p[0], p[3] and p[6] are three vertices in a row and the two
        // segments share p[3].
        FixedPoint* p = contourPoints(contour) + 1 + 3 * k;
        const BezierSegment a = segmentAt(p), bs = segmentAt(p + 3);
        int16_t crossings = 0;
        if (intersectSegments(a, nullptr, bs, nullptr, kCrossingPrecision, &crossings) != 0 || crossings <= 0) continue;
        const CurveIntersectionScratch& sc = curveIntersectionScratch();
        FixedRect box = kEmptyFixedRect, piece;
        // The loop consists of the first segment after its first crossing and the second segment
        // before its last one; the box covers those pieces.
        for (int i = 1; i <= crossings; ++i) RectUnion(box, *segmentBounds(segmentAt(sc.firstSplit + 3 * i), &piece), &box);
        for (int i = 0; i < crossings; ++i) RectUnion(box, *segmentBounds(segmentAt(sc.secondSplit + 3 * i), &piece), &box);
        // A loop has to be smaller than size both ways to be removed.
        if (fixedSub(box.right, box.left) >= size || fixedSub(box.bottom, box.top) >= size) continue;
        const BezierSegment firstPiece = segmentAt(sc.firstSplit);
        const BezierSegment lastPiece = segmentAt(sc.secondSplit + 3 * crossings);
        // p[0] and p[6] keep their places, so the neighbouring segments are not disturbed.
        p[1] = firstPiece.p1;
        p[2] = firstPiece.p2;
        p[3] = firstPiece.p3;
        p[4] = lastPiece.p1;
        p[5] = lastPiece.p2;
    }
    invalidateShapeBounds(s, c);
}
