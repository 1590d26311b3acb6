// Growing and shrinking whole shapes.
#include "geometry/shape_offset.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "geometry/contour_direction.h"
#include "geometry/cubic_measures.h"
#include "geometry/curve_flattening.h"
#include "geometry/fixed_polygon.h"
#include "geometry/fixed_values.h"
#include "geometry/format_rules.h"
#include "geometry/geometry_context.h"
#include "geometry/offset_run.h"
#include "geometry/planar_measures.h"
#include "geometry/shape_boolean.h"
#include "geometry/shape_bounds.h"
#include "geometry/shape_builder.h"
#include "geometry/shape_normalise.h"
#include "geometry/shape_system_region.h"
#include "geometry/shape_transform.h"
#include "toolbox/fixed_math.h"

namespace {

// In 16.16 units this is 16/65536, about 0.00024. offsetShapeOutline ignores distances up to it,
// and offsetPolygonShapeByParts adds it as slack when testing whether contours are close.
constexpr Fixed kSmallestShapeOffset = 16;
// Keeps the capacity of 4 * points asked of the builder in offsetShapeOutline at 32000 or less.
constexpr int32_t kMostCurvedPoints = 8000;
constexpr int16_t kPolygonRouteLevel = 10;
constexpr int32_t kWindingDroppingWrongTurns = 1;
constexpr uint16_t kOffsetPieceFlags = 0x80A0;
constexpr uint16_t kOpenClosedFlags = 0x1060;
constexpr uint16_t kBandStripFlags = 0x0300;
constexpr int32_t kSmallestUsefulPolygon = 49;  // bytes: four points and more
constexpr int32_t kSweepStepsPerPoint = 5;
// Round joins of polygon offsets are flattened finely: their chords must not cut visibly
// into the distance.
constexpr Fixed kJoinFlattening = 8 * kFixedOne;

bool cancelled(OSErr e) { return e != noErr; }
OSErr progress(int32_t done, int32_t total) {
    return geometryContext().progressAndCancel(done, total);
}

// The points of a contour in Bezier triples (a polygon's points each three times).
std::vector<FixedPoint> contourTriples(const ShapeContour* c) {
    const FixedPoint* p = contourPoints(c);
    const int n = contourPointCount(c);
    if (isBezierContour(c)) return std::vector<FixedPoint>(p, p + n);
    std::vector<FixedPoint> t;
    t.reserve(3 * static_cast<size_t>(n));
    // Tripling gives the in-handle, anchor, out-handle layout with both handles on the anchor, so
    // every edge becomes a straight Bezier segment and polygons can share the code for curves.
    for (int i = 0; i < n; ++i) t.insert(t.end(), {p[i], p[i], p[i]});
    return t;
}

// Replaces s by the inset of its rectangle (empty when nothing is left).
void insetRectangleShape(ShapeHandle s, Fixed d) {
    FixedRect r;
    shapeBounds(s, &r);
    // A negative d grows the rectangle, a positive one shrinks it from all four sides.
    RectInset(&r, d, d);
    if (r.top >= r.bottom || r.left >= r.right) clearShape(s);
    else setRectShape(s, r);
}

// A one-contour polygon shape of n points, or null.
ShapeHandle polygonShape(const FixedPoint* points, int32_t n) {
    // The contour's point count is 16 bits wide, so longer lists are refused before the cast. The
    // caller owns the returned handle.
    if (n < 0 || n > INT16_MAX) return nullptr;
    ShapeHandle s = newOneContourShape(static_cast<int16_t>(n));
    if (!s) return nullptr;
    shapeHeader(s)->flags = kOffsetPieceFlags;
    std::memcpy(contourPoints(shapeContour(s, 0)), points, 8 * static_cast<size_t>(n));
    return s;
}

const FixedPoint* polygonPoints(Handle polygon) {
    return reinterpret_cast<const FixedPoint*>(*polygon + kFixedPolygonHeaderSize);
}

Handle newFixedPolygon(const std::vector<FixedPoint>& pts) {
    // The header keeps the byte size in 16 bits, so the count is checked before anything is
    // allocated.
    if (pts.size() > static_cast<size_t>(kFixedPolygonMaxPoints)) return nullptr;
    const int32_t size = kFixedPolygonHeaderSize + 8 * static_cast<int32_t>(pts.size());
    Handle h = HandleNew(size);
    if (!h) return nullptr;
    HandleAs<FixedPolygonHeader>(h)->size = static_cast<int16_t>(size);
    if (!pts.empty()) std::memcpy(*h + kFixedPolygonHeaderSize, pts.data(), 8 * pts.size());
    FixedPolygonUpdateBounds(h);
    return h;
}

// Normalises s by the winding rule into itself.
OSErr normaliseWinding(ShapeHandle* ref, int32_t fillMode, int32_t outerOnly) {
    return normaliseShape(NormaliseRequest{ref, fillMode, outerOnly, 1});
}

// The contours' bounds meet when each is grown by the margin.
bool contourBoundsMeet(ShapeHandle s, Fixed margin) {
    const int n = shapeContourCount(s);
    std::vector<FixedRect> r(n);
    for (int i = 0; i < n; ++i) {
        contourBounds(shapeContour(s, i), &r[i]);
        // Both rectangles grow, so the margin counts twice: with a margin of 10, contours 15 apart
        // meet because each reaches 10 towards the other.
        RectInset(&r[i], fixedNeg(margin), fixedNeg(margin));
    }
    for (int i = 0; i < n; ++i) {
        for (int j = i + 1; j < n; ++j) {
            FixedRect x;
            if (RectIntersect(r[i], r[j], &x)) return true;
        }
    }
    return false;
}

// Offsets whose points would not fit 16.16 coordinates are refused (paramErr, the shape
// unchanged): moved points would wrap around. An inset of half the narrower side of the
// bounds or more leaves nothing (offset edges would cross over into a turned-over copy).
constexpr Fixed kOffsetCoordinateLimit = 0x7FFF0000;
// Only judges the distance and leaves s alone. It works on the bounds including control points,
// since handles are moved too and must also stay within 16.16.
OSErr checkOffsetRange(ShapeHandle s, Fixed d, bool* nothingLeft) {
    *nothingLeft = false;
    FixedRect r;
    shapeBoundsWithControls(s, &r);
    // Widened to 64 bits because the difference of two far-apart Fixed coordinates can overflow 32
    // bits. A shape 10.0 wide with d = 5.0 gives 10.0 >= 10.0 and counts as used up.
    const int64_t width = int64_t{r.right} - r.left, height = int64_t{r.bottom} - r.top;
    // An inset takes d off each side: from half the narrower side on, nothing is left.
    if (d > 0 && (2 * int64_t{d} >= width || 2 * int64_t{d} >= height)) {
        *nothingLeft = true;
        // Not an error: the caller empties the shape and reports success.
        return noErr;
    }
    // The limit is 32767.0 either way: a right edge at 32760.0 with a distance of 10.0 would reach
    // 32770.0 and is refused, for insets as well as growth.
    const int64_t grow = d < 0 ? -int64_t{d} : int64_t{d};
    // Inner offsets move points inward, but their pieces reach as far out before they are cut.
    if (int64_t{r.top} - grow < -kOffsetCoordinateLimit || int64_t{r.left} - grow < -kOffsetCoordinateLimit ||
        int64_t{r.bottom} + grow > kOffsetCoordinateLimit || int64_t{r.right} + grow > kOffsetCoordinateLimit) {
        return paramErr;
    }
    return noErr;
}

// The cases every route shares: a rectangle is inset as a rectangle, an offset beyond the
// coordinate range is refused, an inset deeper than the shape empties it. True when that
// settled it; the answer is in result.
bool settledBeforeOffset(ShapeHandle s, Fixed d, OSErr* result) {
    *result = noErr;
    // Runs before the range check, so a plain rectangle never gets paramErr here.
    if (isShapeRectangle(s) && !shapeHasCurves(s)) {
        insetRectangleShape(s, d);
        return true;
    }
    bool nothingLeft = false;
    *result = checkOffsetRange(s, d, &nothingLeft);
    if (nothingLeft) clearShape(s);
    // On paramErr the shape has not been touched; when nothing is left it has already been
    // emptied. Callers must return in both cases.
    return *result != noErr || nothingLeft;
}

}  // namespace

// Turns the polygon into a run of straight Bezier segments, lets offsetRun move them and add
// joins, then flattens the outcome to a polygon again. Positive d shrinks and negative d grows,
// the reverse of offsetRun's sign, hence the fixedNeg. The input is only read; the caller owns the
// new handle, which is null on failure.
Handle offsetFixedPolygon(Handle polygon, Fixed d, int16_t joinKind) {
    if (!polygon || !*polygon) return nullptr;
    const int32_t n = fixedPolygonPointCount(polygon);
    // A closed polygon repeats its first point, so a triangle already has four.
    if (n < 4) return nullptr;
    std::vector<FixedPoint> run;
    const FixedPoint* p = polygonPoints(polygon);
    for (int32_t i = 0; i < n; ++i) {
        // The first point gets no in-handle and the last no out-handle, leaving 3n - 2 points:
        // five points give 13, which is four segments of three points plus the starting anchor.
        if (i > 0) run.push_back(p[i]);
        run.push_back(p[i]);
        if (i + 1 < n) run.push_back(p[i]);
    }
    const bool closed = p[0] == p[n - 1];
    ShapeBuilder b;
    if (!newShapeBuilder(&b, 1, static_cast<int32_t>(run.size()) + 64)) return nullptr;
    Handle result = nullptr;
    if (beginBuiltContour(&b, 10) == noErr &&
        offsetRun(&b, run.data(), static_cast<int32_t>(run.size()), fixedNeg(d), joinKind, closed, false) == noErr) {
        const ShapeContour* c = b.current;
        const FixedPoint* q = contourPoints(c);
        const int m = contourPointCount(c);
        std::vector<FixedPoint> out;
        if (m >= 4) out.push_back(q[0]);
        FixedPoint flat[1 << 12];
        // Neighbouring segments share an anchor, so the step is three and each turn adds
        // everything after its own start point.
        for (int i = 0; i + 3 < m; i += 3) {
            BezierSegment s{q[i], q[i + 1], q[i + 2], q[i + 3]};
            // A straight segment needs only its end point; what is left to flatten are curves,
            // such as round joins.
            if (startHandleRetracted(s) && endHandleRetracted(s)) {
                out.push_back(s.p3);
                continue;
            }
            // flattenSegment is given no capacity, so the level is limited before the call to suit
            // the 4096-point buffer. A curve above the limit is replaced by its chord.
            if (flattenLevels(s, kJoinFlattening) > 11) {
                out.push_back(s.p3);
                continue;
            }
            const int32_t k = flattenSegment(s, kJoinFlattening, flat);
            // flat[0] is the segment's start, which out already holds from the step before.
            out.insert(out.end(), flat + 1, flat + k);
        }
        result = newFixedPolygon(out);
    }
    // Reached on success and failure alike, since the result is a separate copy of the points.
    HandleUnlock(b.shape);
    disposeHandleRef(&b.shape);
    return result;
}

// Accepts a polygon only if it has at least four points, ends where it starts and does not cross
// itself. The crossing test needs a shape, so a temporary one is built; failing to build it counts
// as invalid.
bool offsetPolygonValid(Handle polygon) {
    if (!polygon || !*polygon) return false;
    const int32_t n = fixedPolygonPointCount(polygon);
    if (n < 4 || polygonPoints(polygon)[0] != polygonPoints(polygon)[n - 1]) return false;
    ShapeHandle s = polygonShape(polygonPoints(polygon), n);
    if (!s) return false;
    const bool crosses = contourCrossesItself(s, 0);
    disposeHandleRef(&s);
    return !crosses;
}

// Makes each open contour closed by running back along its own path, so that it encloses a thin
// outline that can be offset. The new contours are collected in a separate shape and copied over s
// at the end.
void closeOpenContours(ShapeHandle s) {
    if (!s || !*s || allContoursClosed(s)) return;
    const int n = shapeContourCount(s);
    ShapeHandle t = newEmptyShape();
    if (!t) return;
    bool failed = false;
    for (int c = 0; c < n && !failed; ++c) {
        ShapeContour* contour = shapeContour(s, c);
        std::vector<FixedPoint> pts(contourPoints(contour), contourPoints(contour) + contourPointCount(contour));
        // Only the points are carried over, so the flag announcing kinds must not be.
        const uint16_t flags = static_cast<uint16_t>(contour->flags & ~kContourHasKinds);
        if (!isContourClosed(contour) && pts.size() > 1) {
            if (flags & kContourBezier) {
                // Back along the same segments: the triples in reverse, the first anchor last.
                std::vector<FixedPoint> back(pts.rbegin() + 3, pts.rend());
                // Triples a b c become a b c b a, 9 points growing to 15. Reversing point by point
                // also swaps the handles within each repeated triple, as the opposite direction
                // requires.
                pts.insert(pts.end(), back.begin(), back.end());
            } else {
                // Points a b c become a b c b a; the last point is not doubled, and the end falls
                // on the start.
                pts.insert(pts.end(), pts.rbegin() + 1, pts.rend());
            }
        }
        const int before = shapeContourCount(t);
        addShapeContour(t, pts.data(), static_cast<int32_t>(pts.size()), static_cast<int32_t>(pts.size()), 0, flags);
        // Failure to add a contour is recognised by the count staying the same.
        failed = shapeContourCount(t) == before;
    }
    // A failure leaves s empty with memFullErr raised, so callers should test for an empty shape
    // afterwards.
    if (failed) {
        disposeHandleRef(&t);
        clearShape(s);
        MemoryErrorRaise(memFullErr);
        return;
    }
    shapeHeader(t)->flags = kOpenClosedFlags;
    copyShapeData(t, s);
    disposeHandleRef(&t);
}

// Lays a band of width |d| along every edge, fills the gaps between bands at corners, and unites
// all of it into strips. Growing then adds the strips to s and shrinking cuts them out. s itself
// is not changed until that last operation.
OSErr offsetBySweptBand(ShapeHandle s, Fixed d) {
    // kFixedMin has no positive counterpart, so fixedAbs needs a distance one step smaller.
    if (d == kFixedMin) d = -kFixedMax;
    if (!s || !*s || isEmptyShape(s)) return noErr;
    if (OSErr settled = noErr; settledBeforeOffset(s, d, &settled)) return settled;
    const Fixed ad = fixedAbs(d);
    // The furthest a pointed corner may reach: eight times the distance, computed in 64 bits and
    // capped, and never below 1.0. A distance of 5.0 gives 40.0, while 0.1 gives 0.8 and is raised
    // to 1.0.
    Fixed limit = static_cast<Fixed>(std::min<int64_t>(8 * static_cast<int64_t>(ad), kFixedMax));
    if (limit < 0xFFF9) limit = kFixedOne;
    ShapeHandle strips = newEmptyShape();
    if (!strips) return memFullErr;
    OSErr last = noErr;
    int32_t total = 0;
    for (int c = 0; c < shapeContourCount(s); ++c) total += contourPointCount(shapeContour(s, c));
    int32_t step = 0;
    for (int c = 0; c < shapeContourCount(s); ++c) {
        const ShapeContour* contour = shapeContour(s, c);
        std::vector<FixedPoint> p(contourPoints(contour), contourPoints(contour) + contourPointCount(contour));
        // The repeated closing point would make a zero-length edge once indices wrap round with %
        // n.
        if (p.size() > 1 && p.front() == p.back()) p.pop_back();
        const size_t n = p.size();
        if (n < 2) continue;
        // The unit normal to the right of the direction of travel, exact along the axes.
        auto normal = [](FixedPoint a, FixedPoint b) {
            // With v pointing down, travel of dh = 3, dv = 4 has length 5 and gives the normal v =
            // 0.6, h = -0.8. Axis-parallel edges skip the division so that their bands stay exact.
            const Fixed dv = fixedSub(b.v, a.v), dh = fixedSub(b.h, a.h);
            if (dv == 0 && dh == 0) return FixedPoint{0, 0};
            if (dv == 0) return FixedPoint{dh > 0 ? kFixedOne : -kFixedOne, 0};
            if (dh == 0) return FixedPoint{0, dv > 0 ? -kFixedOne : kFixedOne};
            const Fixed len = fixedHypot(dh, dv);
            return FixedPoint{FixedDivide(dh, len), FixedDivide(fixedNeg(dv), len)};
        };
        // The sign of d picks the side: positive moves to the right of travel, negative to the
        // left.
        auto moved = [d](FixedPoint a, FixedPoint nrm) {
            return FixedPoint{fixedAdd(a.v, FixedMultiply(d, nrm.v)), fixedAdd(a.h, FixedMultiply(d, nrm.h))};
        };
        for (size_t i = 0; i < n; ++i) {
            // The 20 steps beyond the points' share cover the final union or subtraction. A square
            // stored with five points has a total of 45, and its four edges bring the count to 20.
            last = progress(step += kSweepStepsPerPoint, kSweepStepsPerPoint * total + 20);
            const FixedPoint prev = p[(i + n - 1) % n], at = p[i], next = p[(i + 1) % n];
            // Without length the edge has no direction, and so no band.
            if (at == next) continue;
            const FixedPoint nc = normal(at, next), np = normal(prev, at);
            // The band of this edge.
            std::vector<FixedPoint> strip = {at, next, moved(next, nc), moved(at, nc), at};
            // The corner before it, where the two bands leave a gap.
            const FixedPoint din = pointSub(at, prev), dout = pointSub(next, at);
            const int64_t turn = exactCross(din, dout);
            const FixedPoint a = moved(at, np), b = moved(at, nc);
            std::vector<FixedPoint> corner;
            // A wedge is needed only on the outer side of a bend. When turn and d have the same
            // sign the two bands overlap there, and on a straight run they already touch.
            if (prev != at && turn != 0 && (turn > 0) != (d > 0)) {
                // pa-a and b-nb are the two edges after moving; the point where their lines cross
                // is the tip of the mitred corner.
                const FixedPoint pa = moved(prev, np), nb = moved(next, nc);
                const FixedPoint x = lineIntersection(pa.v, pa.h, a.v, a.h, b.v, b.h, nb.v, nb.h);
                corner = {at, a};
                const FixedPoint diff = pointSub(x, at);
                // The larger coordinate difference is compared in 64 bits first, so pointDistance
                // runs only for points already near the corner.
                const int64_t reach = std::max(std::llabs(int64_t{diff.v}), std::llabs(int64_t{diff.h}));
                const bool within = x != kNoPoint &&
                                    (reach <= limit && pointDistance(x.v, x.h, at.v, at.h) <= limit);
                if (within) {
                    corner.push_back(x);
                } else {
                    // Too sharp a corner is cut off: the incoming moved edge is extended forwards
                    // by limit, the outgoing one backwards, and the two ends are joined by a
                    // straight edge.
                    const FixedPoint ui = unitVector(din), uo = unitVector(dout);
                    corner.push_back({fixedAdd(a.v, FixedMultiply(limit, ui.v)), fixedAdd(a.h, FixedMultiply(limit, ui.h))});
                    corner.push_back({fixedSub(b.v, FixedMultiply(limit, uo.v)), fixedSub(b.h, FixedMultiply(limit, uo.h))});
                }
                corner.push_back(b);
                corner.push_back(at);
            }
            for (const std::vector<FixedPoint>* piece : {&strip, &corner}) {
                // An empty corner list means that no wedge was needed here.
                if (piece->size() < 4) continue;
                ShapeHandle one = polygonShape(piece->data(), static_cast<int32_t>(piece->size()));
                if (!one) {
                    disposeHandleRef(&strips);
                    return memFullErr;
                }
                // Strips turn either way; the standard sense lets them be marked as known.
                orientContour(one, 0);
                shapeContour(one, 0)->flags |= kBandStripFlags;
                unionShapes(strips, one, strips);
                disposeHandleRef(&one);
            }
        }
    }
    if (d <= 0) unionShapes(s, strips, s);
    else subtractShapes(s, strips, s);
    disposeHandleRef(&strips);
    const OSErr shown = progress(kSweepStepsPerPoint * total + 20, kSweepStepsPerPoint * total + 20);
    return shown != noErr ? shown : last;
}

// Offsets each contour on its own, unites the outer pieces, then subtracts the holes. When a piece
// cannot be offset cleanly or contours lie too close, the whole shape goes to offsetBySweptBand.
// With noSweepFallback set, neither closeness nor an invalid polygon piece causes that.
OSErr offsetPolygonShapeByParts(ShapeHandle s, Fixed d, int32_t noSweepFallback, Fixed scale) {
    // The pieces keep page coordinates: the view's scale plays no part in a distance.
    (void)scale;
    if (d == kFixedMin) d = -kFixedMax;
    if (!s || !*s || isEmptyShape(s) || (d == 0 && noSweepFallback)) return noErr;
    if (OSErr settled = noErr; settledBeforeOffset(s, d, &settled)) return settled;
    flattenShapeCurves(s);
    closeOpenContours(s);
    // closeOpenContours empties the shape when memory runs out.
    if (isEmptyShape(s)) return noErr;
    const int n = shapeContourCount(s);
    // Contours this near could run into each other when moved. The bounds of a hole lie within
    // those of its outer contour, so a shape with holes goes this way too.
    if (!noSweepFallback && n > 1 && contourBoundsMeet(s, fixedAdd(fixedAbs(d), kSmallestShapeOffset))) {
        return offsetBySweptBand(s, d);
    }
    bool anyHole = false;
    // Contours with orientation 1 are treated as holes throughout this routine.
    for (int c = 0; c < n; ++c) anyHole |= contourOrientation(shapeContour(s, c)) == 1;
    ShapeHandle result = nullptr;
    OSErr shown = noErr;
    bool sweep = false;
    for (int pass = 0; pass < (anyHole ? 2 : 1) && !sweep; ++pass) {
        for (int c = 0; c < n && !sweep; ++c) {
            ShapeContour* contour = shapeContour(s, c);
            const int8_t orientation = contourOrientation(contour);
            // Pass 0 takes the outer contours and pass 1 the holes, because a hole can only be cut
            // out once all outer pieces are united.
            if ((orientation == 1) != (pass == 1)) continue;
            shown = progress((c + 1) << pass, n << 1);
            ShapeHandle piece = nullptr;
            if (isContourRectangle(contour)) {
                FixedRect r;
                contourBounds(contour, &r);
                // A hole grows as the shape shrinks.
                const Fixed inset = pass == 1 ? fixedNeg(d) : d;
                RectInset(&r, inset, inset);
                if (r.top >= r.bottom || r.left >= r.right) {
                    // A hole that closes up leaves nothing to subtract and is skipped. An outer
                    // rectangle that vanishes, such as one 6 wide inset by 3, sends the whole
                    // shape to the swept band.
                    if (pass == 0) {
                        sweep = true;
                        break;
                    }
                    continue;
                }
                piece = newRectShape(r);
            } else {
                Handle polygon = contourToFixedPolygon(contour);
                Handle off = polygon ? offsetFixedPolygon(polygon, d, kJoinMiter) : nullptr;
                disposeHandleRef(&polygon);
                const int32_t m = off ? fixedPolygonPointCount(off) : 0;
                // A changed orientation shows that the edges have passed through each other and
                // turned the contour over, even if it does not cross itself.
                const bool good = off && offsetPolygonValid(off) &&
                                  pointListContourOrientation(polygonPoints(off), static_cast<int16_t>(std::min(m, 32767)),
                                                              false) == orientation;
                if (!good && !noSweepFallback) {
                    disposeHandleRef(&off);
                    sweep = true;
                    break;
                }
                if (off) shapeFromFixedPolygon(&off, nullptr, false, good, kFixedOne, &piece);
                disposeHandleRef(&off);
            }
            if (!piece) continue;
            // The first outer piece becomes the result itself; continue skips the disposal below,
            // as result now owns the handle.
            if (!result && pass == 0) {
                result = piece;
                continue;
            }
            if (!result) {
                // A hole with nothing around it leaves nothing.
            } else if (pass == 0) {
                unionShapes(result, piece, result);
            } else {
                // Turned round, the hole is an ordinary filled area that can be subtracted.
                reverseAllContours(piece);
                subtractShapes(result, piece, result);
            }
            disposeHandleRef(&piece);
        }
    }
    // Apart from flattened curves and closed contours s is still the input, so the band can start
    // afresh from it.
    if (sweep) {
        disposeHandleRef(&result);
        return offsetBySweptBand(s, d);
    }
    if (result) copyShapeData(result, s);
    else clearShape(s);
    disposeHandleRef(&result);
    return shown;
}

// Offsets every contour separately, gathers the pieces in one shape and leaves overlaps and
// turned-over parts to a single winding normalisation. spare is handed on as the join kind. s is
// written only at the end, so cancelling or failing leaves it as it was.
OSErr offsetPolygonContours(ShapeHandle s, Fixed d, int32_t spare, int32_t outerOnly) {
    if (!s || !*s || isEmptyShape(s)) return noErr;
    if (d == kFixedMin) d = -kFixedMax;
    if (OSErr settled = noErr; settledBeforeOffset(s, d, &settled)) return settled;
    ShapeHandle joined = newEmptyShape();
    if (!joined) return memFullErr;
    const int n = shapeContourCount(s);
    OSErr err = noErr;
    for (int c = 0; c < n; ++c) {
        err = progress(c + 1, n);
        if (cancelled(err)) break;
        Handle polygon = contourToFixedPolygon(shapeContour(s, c));
        Handle off = polygon ? offsetFixedPolygon(polygon, d, static_cast<int16_t>(spare)) : nullptr;
        disposeHandleRef(&polygon);
        const int32_t m = off ? fixedPolygonPointCount(off) : 0;
        // Pieces that are too small or do not end where they start are left out.
        if (off && HandleSize(off) > kSmallestUsefulPolygon && polygonPoints(off)[0] == polygonPoints(off)[m - 1]) {
            ShapeHandle piece = polygonShape(polygonPoints(off), m);
            if (piece) joinShapes(joined, piece, joined);
            disposeHandleRef(&piece);
        }
        disposeHandleRef(&off);
    }
    if (cancelled(err)) {
        disposeHandleRef(&joined);
        return err;
    }
    // The pieces may cross one another, so the mark for a known simple shape and the cached bounds
    // must go before normalising.
    shapeHeader(joined)->flags &= ~kShapeSimpleKnown;
    invalidateShapeBounds(joined, -1);
    // Normalising may store a different handle in joined, so the copy and the disposal below must
    // use the variable afterwards.
    err = normaliseWinding(&joined, kWindingDroppingWrongTurns, outerOnly);
    if (err == noErr) copyShapeData(joined, s);
    disposeHandleRef(&joined);
    return err;
}

// Chooses the route: tiny distances do nothing, the shared cases are settled first, shapes without
// curves go to one of the polygon routines, and curved shapes are offset here segment by segment
// and then normalised. Only success writes the curved result back to s.
OSErr offsetShapeOutline(OffsetRequest request) {
    ShapeHandle s = request.shape;
    // The most negative distance has no magnitude of its own.
    const Fixed d = request.distance == kFixedMin ? -kFixedMax : request.distance;
    if (fixedAbs(d) <= kSmallestShapeOffset) return noErr;
    if (!s || !*s || isEmptyShape(s)) return noErr;
    if (OSErr settled = noErr; settledBeforeOffset(s, d, &settled)) return settled;
    // Open contours are offset as the thin outline of their path there and back.
    closeOpenContours(s);
    if (!shapeHasCurves(s)) {
        // Both routes take the same d; the format level alone decides, with only this one
        // honouring cornerStyle and outerOnly.
        if (geometryFormatLevel() >= kPolygonRouteLevel) {
            return offsetPolygonContours(s, d, request.cornerStyle, request.outerOnly);
        }
        return offsetPolygonShapeByParts(s, d, request.noSweepFallback, currentViewScale());
    }
    const int n = shapeContourCount(s);
    int32_t points = 0;
    for (int c = 0; c < n; ++c) points += contourPointCount(shapeContour(s, c));
    if (points > kMostCurvedPoints) return memFullErr;
    ShapeBuilder b;
    if (!newShapeBuilder(&b, static_cast<int16_t>(n), 4 * points)) return memFullErr;
    OSErr err = noErr;
    for (int c = 0; c < n && err == noErr; ++c) {
        err = progress(c + 1, n);
        if (err != noErr) break;
        const ShapeContour* contour = shapeContour(s, c);
        const bool closed = isContourClosed(contour);
        const std::vector<FixedPoint> pts = contourTriples(contour);
        // Fewer than two triples hold no segment.
        if (pts.size() < 6) continue;
        err = beginBuiltContour(&b, 500);
        if (err != noErr) break;
        // A contour of triples starts with an in-handle, but offsetRun begins at an anchor, so a
        // slot is reserved. A run of three segments gives 10 points; with this one and the one
        // appended at the end that makes 12, or four triples.
        const FixedPoint placeholder{0, 0};
        err = appendBuiltPoints(&b, &placeholder, 1);
        if (err != noErr) break;
        b.current->flags = kContourBezier;
        // The first in-handle and the last out-handle belong to no segment of the run, so four
        // triples pass 10 of their 12 points.
        err = offsetRun(&b, pts.data() + 1, static_cast<int32_t>(pts.size()) - 2, fixedNeg(d),
                        request.cornerStyle, closed, false);
        if (err != noErr) break;
        FixedPoint* built = contourPoints(b.current);
        const int m = b.current->pointCount;
        if (m < 3) continue;
        built[0] = built[m - 1];
        // Copied to a local so that the source of the append does not lie inside the contour being
        // extended.
        const FixedPoint after = built[2];
        err = appendBuiltPoints(&b, &after, 1);
    }
    ShapeHandle result = b.shape;
    // Unlocked before its size is changed below; from here on result is the handle to dispose of.
    HandleUnlock(result);
    if (err != noErr) {
        disposeHandleRef(&result);
        return err;
    }
    // Cuts off the builder's unused capacity after the last contour.
    HandleSetSize(result, static_cast<int32_t>(contourEndOffset(result, shapeContourCount(result) - 1)));
    shapeHeader(result)->flags = kBuildingShapeFlags;
    invalidateShapeBounds(result, -1);
    // Offset curves may loop or overlap, so the raw contours are resolved by winding, with wrongly
    // turning parts dropped, before they replace s.
    err = normaliseWinding(&result, kWindingDroppingWrongTurns, request.outerOnly);
    if (err == noErr) copyShapeData(result, s);
    disposeHandleRef(&result);
    return err;
}
