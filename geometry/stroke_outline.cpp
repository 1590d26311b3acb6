// Stroke outlines of one contour, with dash patterns aligned to the corners of the path.
#include "geometry/stroke_outline.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "geometry/arc_pieces.h"
#include "geometry/cubic_measures.h"
#include "geometry/fixed_values.h"
#include "geometry/format_rules.h"
#include "geometry/path_measure.h"
#include "geometry/point_list_orientation.h"
#include "geometry/shape_builder.h"
#include "geometry/shape_scratch.h"
#include "geometry/stroke_dashes.h"
#include "geometry/stroke_pieces.h"
#include "toolbox/fixed_math.h"

namespace {

constexpr Fixed kDotRatio = 2000;  // half a dash below this share of the width: the dashes are dots
constexpr Fixed kSquareDotWidth = 4 * kFixedOne;
constexpr Fixed kWholeRun = 0x7FFFFFFF;

// Bit 0 of the scratch record's first byte in memory.
bool centreLineMode() { return reinterpret_cast<const uint8_t*>(&shapeScratchBuffer().modeWord)[0] & 1; }

bool documentIsCurrent() { return geometryFormatLevel() != kExactFormatLevel; }

// Never answers noErr: when the last memory error reads as none, memFullErr is given, so a caller
// that got nothing still reports a failure.
OSErr memoryError() {
    const OSErr err = MemoryLastError();
    return err != noErr ? err : static_cast<OSErr>(memFullErr);
}

// Appends the run (anchors at 0, 3, 6, ...) as an open Bezier contour, its first and last
// anchors repeated as retracted handles.
OSErr addOpenContour(ShapeBuilder* b, const FixedPoint* run, int32_t n) {
    // A run too short for a segment counts as success with nothing added. Otherwise 3k + 1 points
    // become n + 2, which is whole triples; on failure the half-filled contour is taken out again.
    if (n < 4) return noErr;
    OSErr err = beginBuiltContour(b, n + 2);
    if (err != noErr) return err;
    b->current->flags = kContourBezier;
    err = appendBuiltPoints(b, run, 1);
    if (err == noErr) err = appendBuiltPoints(b, run, n);
    if (err == noErr) err = appendBuiltPoints(b, run + n - 1, 1);
    if (err != noErr) dropLastBuiltContour(b);
    return err;
}

bool handlesRetracted(const FixedPoint* s) { return pointsNear(s[0], s[1]) && pointsNear(s[2], s[3]); }

// The end point e moved by d into the path, towards q.
FixedPoint movedToward(FixedPoint e, FixedPoint q, Fixed d) {
    const Fixed length = pointDistance(e.v, e.h, q.v, q.h);
    // With no direction to follow the point stays. Otherwise e = (0, 0), q = (0, 10.0) and d = 4.0
    // give (0, 4.0); a d above the distance goes beyond q.
    if (length <= 0) return e;
    return {fixedAdd(e.v, FixedMulDiv(fixedSub(q.v, e.v), d, length)),
            fixedAdd(e.h, FixedMulDiv(fixedSub(q.h, e.h), d, length))};
}

// A cut that ran past the end of its run stands at the end of its last segment.
void settleCut(Fixed* t, BezierSegment* rest, const FixedPoint* piece, int32_t n) {
    // The parameter becomes 1.0 and the rest shrinks to the end point, so later steps can treat
    // this like an ordinary cut at a segment's end.
    if (*t != kLengthNotReached) return;
    *t = kFixedOne;
    const FixedPoint e = piece[n - 1];
    *rest = BezierSegment{e, e, e, e};
}

void segmentPoints(const BezierSegment& s, FixedPoint* out) {
    out[0] = s.p0;
    out[1] = s.p1;
    out[2] = s.p2;
    out[3] = s.p3;
}

}  // namespace

// Centres a dash on the path's corners, gives an open path a dash at both ends, and records where
// these pieces start and end so that strokeContourDashed can fill the stretches between. Dashes go
// to pieces, dots to dots. The caller frees the returned block with PtrDispose; null means
// unusable input or a failure.
CornerPiece* dashCornerPieces(ShapeHandle source, const ExtendedPoint* run, Fixed width, const DashStripeRecord* style,
                              ShapeHandle dots, ShapeHandle pieces, int16_t c, int32_t count, int32_t flags,
                              Fixed scale) {
    if (!source || !run || !style || !pieces || count < 4 || style->elementCount <= 1) return nullptr;
    // Anchors stand at 0, 3, 6 and so on in the run: count 10 gives 4 vertices and 3 segments.
    const int32_t vertices = (count + 2) / 3;
    const int32_t segments = vertices - 1;
    const Fixed h = dashSegmentLength(*style, 0, width), u = h / 2;
    HandleLockScope sourceLock(source);
    HandleLock(source);
    auto* records = static_cast<CornerPiece*>(PtrNewClear(vertices * static_cast<int32_t>(sizeof(CornerPiece))));
    if (!records) return nullptr;
    for (int32_t i = 0; i < vertices; ++i) {
        // A negative startSegment marks a vertex without a piece; strokeContourDashed skips those
        // when it looks for the next one.
        records[i].startParameter = records[i].endParameter = kSkippedVertex;
        records[i].startSegment = records[i].endSegment = -1;
    }
    // The run reversed, freed however the walk ends.
    struct ReversedRun {
        Handle h;
        ~ReversedRun() {
            if (h) HandleDispose(h);
        }
    } reversedBlock{reversedExtendedCopy(run, count)};
    if (!reversedBlock.h) {
        PtrDispose(records);
        return nullptr;
    }
    HandleLock(reversedBlock.h);
    const ExtendedPoint* reversed = HandleAs<ExtendedPoint>(reversedBlock.h);

    const bool open = !shapeStoredClosed(source);
    const int16_t cap = style->capStyle;
    // 2000 is about 0.03 of 1.0: at width 10.0 a half dash under about 0.3 is so short that the
    // round caps make up nearly the whole mark, and a dot is drawn instead.
    const bool dotMode = (cap == kCapRound || cap == kCapRoundShortened) && u < FixedMultiply(width, kDotRatio);
    // Dots narrower than 4.0 are square, judged at the given scale when the flag asks for it; in
    // centre-line mode they stay round.
    const Fixed judged = (flags & kStrokeMeasureAtScale) ? FixedMultiply(width, scale) : width;
    const bool squareDots = judged < kSquareDotWidth && !centreLineMode();
    HandleLockScope piecesLock(pieces), dotsLock(dots);
    ShapeBuilder pb{}, db{};
    beginShapeBuild(&pb, pieces);
    if (dotMode && dots) beginShapeBuild(&db, dots);
    auto dot = [&](FixedPoint p) {
        if (squareDots) appendSquareDot(p.v, p.h, width / 2, &db);
        else appendRoundDot(p.v, p.h, width / 2, &db);
    };

    bool failed = false;
    int32_t v = 0;
    // The last vertex is the end of an open path (cut with vertex 0) or vertex 0 again.
    while (v < segments && !failed) {
        // At a corner half a dash goes to either side. An open path's two ends, both handled with
        // vertex 0, take a whole dash, or half a dash plus half the width with the shortened round
        // cap. Dash 12.0 and width 4.0 give 6.0 at a corner, 12.0 at an open end and 8.0 with the
        // shortened cap.
        Fixed length = u;
        if (open && v == 0) length = cap == kCapRoundShortened ? fixedAdd(u, width / 2) : h;
        else if (open && dotMode && cap != kCapRoundShortened) length = h;
        Fixed tAfter = 0, tBefore = 0;
        int32_t nAfter = 0, nBefore = 0;
        BezierSegment restAfter{}, restBefore{};
        FixedPoint* after = cutRunAtLength(count - 3 * v, run + 3 * v, length, &tAfter, &nAfter, &restAfter, false);
        // The piece before vertex 0 is the far end of the run (the path's end, or the
        // segments that close it).
        const int32_t from = v == 0 ? 0 : count - 1 - 3 * v;
        // In the reversed run vertex v stands at count - 1 - 3v: with count 10, vertex 1 is at
        // run[3] and reversed[6]. Cutting forward from there walks back along the path.
        FixedPoint* before =
            after ? cutRunAtLength(count - from, reversed + from, length, &tBefore, &nBefore, &restBefore, false)
                  : nullptr;
        if (!after || !before) {
            PtrDispose(after);
            failed = true;
            break;
        }
        settleCut(&tAfter, &restAfter, after, nAfter);
        settleCut(&tBefore, &restBefore, before, nBefore);
        // A cut piece of 7 points passes one whole segment and ends in the next. From v = 1 that
        // is segment 2 counted from 0, stored as 3, since the records count segments from 1.
        const int32_t afterSegment = v + (nAfter - 4) / 3;
        const int32_t beforeSegment = (v == 0 ? segments : v) - 1 - (nBefore - 4) / 3;
        CornerPiece& r = records[v];
        r.endParameter = tAfter;
        r.endSegment = static_cast<int16_t>(afterSegment + 1);
        // tBefore was measured against the path's direction, so it is turned round here, and
        // restBefore likewise below.
        r.startParameter = fixedSub(kFixedOne, tBefore);
        r.startSegment = static_cast<int16_t>(beforeSegment + 1);
        r.lengthBefore = r.lengthAfter = length;
        segmentPoints(restAfter, r.restAfter);
        segmentPoints(BezierSegment{restBefore.p3, restBefore.p2, restBefore.p1, restBefore.p0}, r.restBefore);
        // From here before runs along the path and ends at the vertex, or at the path's end for an
        // open start, as the dots and dashes below expect.
        std::reverse(before, before + nBefore);

        // Dot mode adds no dashes to pieces, but the records are already filled, so the stretches
        // between the dots can still be found.
        if (dotMode) {
            if (dots && open && v == 0) {
                FixedPoint start = after[0], end = before[nBefore - 1], q;
                if (cap == kCapRoundShortened) {
                    if (endDirectionPoint(after, true, &q)) start = movedToward(start, q, width / 2);
                    if (endDirectionPoint(before + nBefore - 4, false, &q)) end = movedToward(end, q, width / 2);
                }
                dot(start);
                if (!pointsNear(start, end)) dot(end);
            } else if (dots) {
                dot(after[0]);
            }
        } else if (open && v == 0) {
            failed = addOpenContour(&pb, after, nAfter) != noErr || addOpenContour(&pb, before, nBefore) != noErr;
        } else {
            // One piece through the corner: the piece before ends at the vertex, where the
            // piece after begins.
            std::vector<FixedPoint> through(before, before + nBefore);
            // Starts at after + 1, as the vertex is already the last point of before. Pieces of 4
            // and 7 points give 10.
            through.insert(through.end(), after + 1, after + nAfter);
            failed = addOpenContour(&pb, through.data(), static_cast<int32_t>(through.size())) != noErr;
        }
        PtrDispose(after);
        PtrDispose(before);
        // The search starts at the vertex that ends the cut segment. Vertices that the piece has
        // already run through are passed over, as are those that are not corners, and they keep
        // their negative markers.
        int32_t next = afterSegment + 1;
        while (next < segments && !isContourCorner(source, c, static_cast<int16_t>(next))) ++next;
        v = next;
    }
    shapeHeader(pieces)->flags &= ~kShapeBoundsValid;
    if (dotMode && dots) shapeHeader(dots)->flags &= ~kShapeBoundsValid;
    if (failed) {
        PtrDispose(records);
        return nullptr;
    }
    return records;
}

namespace {

// The stretch of the contour between the end cut of piece a and the start cut of piece b,
// or nothing when the pieces meet or overlap.
std::vector<FixedPoint> stretchBetween(const CornerPiece& a, const CornerPiece& b, const ExtendedPoint* run,
                                       Fixed* length) {
    std::vector<FixedPoint> pts;
    // Compared by segment first and by parameter within one segment. After the last corner b is
    // piece 0, whose start cut lies near the path's end, so the comparison still holds.
    const bool exists = b.startSegment > a.endSegment ||
                        (b.startSegment == a.endSegment && a.endParameter < b.startParameter);
    if (!exists) return pts;
    if (b.startSegment == a.endSegment) {
        if (handlesRetracted(a.restAfter) && handlesRetracted(b.restBefore)) {
            const FixedPoint p = a.restAfter[0], q = b.restBefore[3];
            pts = {p, p, q, q};
        } else {
            const BezierSegment rest{b.restBefore[0], b.restBefore[1], b.restBefore[2], b.restBefore[3]};
            BezierSegment first, second;
            // restBefore covers the segment from 0 to b's start, so a's end is restated as a share
            // of that part: 0.25 and 0.75 split it at a third. The second half is the stretch.
            splitSegmentAt(rest, FixedDivide(a.endParameter, b.startParameter), &first, &second);
            pts = {second.p0, second.p1, second.p2, second.p3};
        }
        *length = segmentLength(BezierSegment{pts[0], pts[1], pts[2], pts[3]});
        return pts;
    }
    pts.assign(a.restAfter, a.restAfter + 3);
    // Joins the rest of a's segment, the whole segments between and the beginning of b's. With
    // endSegment 1 and startSegment 3 it takes 3 points, run[3] to run[6] and 3 more: 10 points,
    // three segments.
    for (int32_t i = 3 * a.endSegment; i <= 3 * (b.startSegment - 1); ++i) pts.push_back(narrowPoint(run[i]));
    pts.insert(pts.end(), b.restBefore + 1, b.restBefore + 4);
    *length = segmentRunLength(pts.data(), static_cast<int32_t>(pts.size()));
    return pts;
}

}  // namespace

OSErr strokeContourDashed(ShapeHandle source, int16_t c, const DashStripeRecord* style, Fixed width, bool outline,
                          ShapeBuilder* out, const Fixed* scale, int32_t flags) {
    if (!source || !style || !out || !shapeContour(source, c)) return noErr;
    ShapeHandle work = newEmptyShape();
    if (!work) return memoryError();
    shapeHeader(work)->flags &= ~kShapeStoredClosed;
    ExtendedPoint* run = nullptr;
    const int32_t count = contourToExtendedPoints(source, c, &run);
    // A negative count is an error code and is passed on.
    if (count < 0) {
        disposeHandleRef(&work);
        return static_cast<OSErr>(count);
    }
    const bool centre = centreLineMode();
    const bool closed = shapeStoredClosed(source);
    const bool dashed = style->elementCount > 1;
    const int16_t outputBefore = static_cast<int16_t>(shapeContourCount(out->shape));
    int cornerContours = 0;
    OSErr err = noErr;
    ShapeBuilder wb{};
    if (count >= 4 && dashed) {
        CornerPiece* corners = dashCornerPieces(source, run, width, style, out->shape, work, c, count, flags,
                                                scale ? *scale : kFixedOne);
        // dashCornerPieces may have added dots to this shape through a builder of its own, so out
        // is started again before further use.
        beginShapeBuild(out, out->shape);
        if (!corners) {
            err = memoryError();
        } else {
            // Corner pieces come first in work; this count tells them apart from the dashes added
            // later when outlineStrokePiece is called.
            cornerContours = shapeContourCount(work);
            beginShapeBuild(&wb, work);
            const int32_t vertices = (count + 2) / 3;
            const Fixed w = documentIsCurrent() && scale ? *scale : kFixedOne;
            for (int32_t i = 0; err == noErr;) {
                int32_t j = i + 1;
                while (j < vertices && corners[j].startSegment < 0) ++j;
                // After the last corner the stretch runs to piece 0, which closes the round: on an
                // open path that is the dash at the far end, on a closed one the dash around the
                // start.
                const bool last = j >= vertices;
                Fixed length = 0;
                const std::vector<FixedPoint> pts = stretchBetween(corners[i], corners[last ? 0 : j], run, &length);
                const int32_t n = static_cast<int32_t>(pts.size());
                if (n >= 4) {
                    // The pattern is fitted on a fresh copy to the length of this stretch, so one
                    // stretch does not change the next.
                    DashStripeRecord fitted = *style;
                    if (!centre) {
                        fitDashPattern(&fitted, length, width, 1, 4, nullptr, w);
                        mergeShortGaps(&fitted, width, w);
                    }
                    if (!centre && fitted.elementCount > 1) {
                        std::vector<ExtendedPoint> wide;
                        for (FixedPoint p : pts) wide.push_back(widenPoint(p));
                        // Starts with element 1, a gap, because the corner piece before it was the
                        // dash of element 0.
                        walkDashPattern({wide.data(), n, &fitted, width, 1, &wb, false});
                    } else {
                        err = addOpenContour(&wb, pts.data(), n);
                    }
                }
                if (last) break;
                i = j;
            }
            PtrDispose(corners);
        }
    } else if (count >= 4) {
        ExtendedPoint* r = run;
        int32_t n = count;
        std::vector<ExtendedPoint> kept;
        if (style->capStyle == kCapRoundShortened && !closed) {
            // The round caps that lengthen the line are drawn on a line shortened by as much.
            walkRunForLength(width / 2, &r, &n, nullptr, nullptr);
            if (n >= 4) {
                std::vector<ExtendedPoint> back(std::make_reverse_iterator(r + n), std::make_reverse_iterator(r));
                ExtendedPoint* q = back.data();
                int32_t m = n;
                walkRunForLength(width / 2, &q, &m, nullptr, nullptr);
                kept.assign(std::make_reverse_iterator(q + m), std::make_reverse_iterator(q));
            }
            r = kept.data();
            n = static_cast<int32_t>(kept.size());
        }
        if (n >= 4) {
            beginShapeBuild(&wb, work);
            walkRunForLength(kWholeRun, &r, &n, &wb, nullptr);
            if (closed) shapeHeader(work)->flags |= kShapeStoredClosed;
        }
    }
    // Freed only now: the corner stretches read run, and r may point into it.
    PtrDispose(run);
    HandleUnlock(work);
    shapeHeader(work)->flags &= ~kShapeBoundsValid;
    if (err == noErr && outline) {
        const int32_t pieceFlags = dashed && (flags & kStrokeJoinedEnds) ? kStrokeOverlap : 0;
        for (int16_t i = 0; err == noErr && i < shapeContourCount(work); ++i) {
            err = outlineStrokePiece(work, scale, width, style->capStyle, style->joinStyle, i, i < cornerContours, out,
                                     pieceFlags);
        }
    } else if (err == noErr) {
        // Without an outline the pieces are added as they are. The target is unlocked so that it
        // can grow, and the builder is started again on it.
        ShapeHandle target = out->shape;
        HandleUnlock(target);
        if (centre && shapeContourCount(target) == 0) shapeHeader(target)->flags &= ~kShapeStoredClosed;
        for (int16_t i = 0; i < shapeContourCount(work); ++i) copyContourToBuilder(target, work, i);
        beginShapeBuild(out, target);
    }
    if (centre) shapeScratchBuffer().contourCounter = static_cast<int16_t>(shapeContourCount(out->shape) - outputBefore);
    disposeHandleRef(&work);
    return err;
}

OSErr strokePathOutline(ShapeHandle source, int16_t c, Fixed width, const DashStripeRecord* style, int16_t cap,
                        int16_t join, int16_t arrowStyle, ShapeHandle output, ShapeHandle stripeExtra,
                        const Fixed* scale, int32_t flags) {
    if (!source || !style || !output || !shapeContour(source, c)) return noErr;
    const bool centre = centreLineMode();
    const int16_t outputBefore = static_cast<int16_t>(shapeContourCount(output));
    HandleLockScope sourceLock(source), outputLock(output);
    HandleLock(source);

    DashStripeRecord st = *style;
    st.capStyle = cap;
    st.joinStyle = join;
    // Plain lines of kind 0 lose their dashes. For other kinds with join 0 the record becomes a
    // single stripe of 1.0; this clears its cap too, which trimForArrowheads then reads, while
    // outlineStripes still gets cap and join as passed in.
    if (flags & kStrokeLinePlain) {
        if (st.kind == 0) {
            st.elementCount = 0;
        } else if (join == 0) {
            std::memset(static_cast<void*>(&st), 0, sizeof st);
            st.elements[0] = kFixedOne;
            st.elementCount = 1;
            st.kind = 1;
        }
    } else if (st.kind == 0 && st.elementCount <= 1 && width != 0 && cap == 0 && join == 0) {
        st.elementCount = 0;
    }

    // The arrowheads go to output here, before the line itself. On a null answer the source is
    // stroked as it is.
    ShapeHandle trimmed = trimForArrowheads(source, c, arrowStyle, width, output, &st);
    // An empty answer means the cuts left nothing of the line: the arrowheads stay in output and
    // no stroke is drawn.
    if (trimmed && shapeContourCount(trimmed) == 0) {
        disposeHandleRef(&trimmed);
        if (centre) shapeScratchBuffer().contourCounter = 0;
        return noErr;
    }
    ShapeHandle src = trimmed ? trimmed : source;
    int16_t index = trimmed ? 0 : c;
    ShapeHandle bezier = nullptr;
    OSErr err = noErr;
    // The steps below work on anchors with handles, so a plain contour is converted first. The new
    // shape holds just this contour, so index becomes 0.
    if (!isBezierContour(shapeContour(src, index))) {
        bezier = newEmptyShape();
        err = bezier ? contourToBezier(src, index, bezier) : memoryError();
        src = bezier;
        index = 0;
    }
    if (err == noErr && st.kind == 0) {
        ShapeBuilder b{};
        if (centre) {
            shapeHeader(output)->flags |= kShapeHasCurves;
            if (st.stretchToCorners == 1) {
                beginShapeBuild(&b, output);
                err = strokeContourDashed(src, index, &st, width, false, &b, scale, flags);
            } else {
                copyContourToBuilder(output, src, index);
            }
        } else if (st.stretchToCorners == 1) {
            beginShapeBuild(&b, output);
            err = strokeContourDashed(src, index, &st, width, true, &b, scale, flags);
        } else {
            ShapeHandle work = newEmptyShape();
            if (!work) {
                err = memoryError();
            } else {
                ShapeBuilder wb{};
                beginShapeBuild(&wb, work);
                // The dashes are first gathered as centre lines in work and then outlined one by
                // one into output.
                buildDashPieces({src, index, width, &st, &wb});
                HandleUnlock(work);
                beginShapeBuild(&b, output);
                const int32_t pieceFlags = st.elementCount > 1 && (flags & kStrokeJoinedEnds) ? kStrokeOverlap : 0;
                for (int16_t i = 0; err == noErr && i < shapeContourCount(work); ++i) {
                    err = outlineStrokePiece(work, scale, width, cap, join, i, false, &b, pieceFlags);
                }
                disposeHandleRef(&work);
            }
        }
    } else if (err == noErr) {
        if (centre) shapeHeader(output)->flags &= ~kShapeStoredClosed;
        err = outlineStripes(src, index, width, &st, cap, join, output, stripeExtra, flags,
                             scale && *scale > 0 ? *scale : kFixedOne);
    }
    disposeHandleRef(&bezier);
    disposeHandleRef(&trimmed);
    if (centre) {
        // strokeContourDashed has already set the counter for lines fitted to corners, without
        // arrowheads. In the other cases outputBefore dates from before trimForArrowheads, so the
        // arrowhead contours are counted too.
        if (st.kind != 0 || st.stretchToCorners != 1) {
            shapeScratchBuffer().contourCounter = static_cast<int16_t>(shapeContourCount(output) - outputBefore);
        }
    } else {
        shapeHeader(output)->flags |= kShapeStoredClosed;
    }
    shapeHeader(output)->flags &= ~kShapeBoundsValid;
    return err;
}
