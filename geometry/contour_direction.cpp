// Contour reversal and the joining of two shapes' contours.
#include "geometry/contour_direction.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "geometry/cubic_segment.h"
#include "geometry/curve_flattening.h"
#include "geometry/fixed_polygon.h"
#include "geometry/fixed_values.h"
#include "geometry/format_rules.h"
#include "geometry/point_in_shape.h"
#include "geometry/point_list_orientation.h"
#include "geometry/segment_intersection.h"
#include "geometry/segment_predicates.h"
#include "geometry/shape_bounds.h"
#include "geometry/shape_builder.h"
#include "geometry/shape_normalise.h"
#include "geometry/shape_transform.h"
#include "geometry/vertex_kinds.h"
#include "toolbox/api_error.h"
#include "toolbox/fixed_math.h"

namespace {

}  // namespace

bool reverseContour(ShapeHandle s, int16_t index) {
    ShapeContour* c = shapeContour(s, index);
    if (!c) return false;
    int n = contourPointCount(c);
    std::reverse(contourPoints(c), contourPoints(c) + n);
    if (c->flags & kContourHasKinds) {
        uint8_t* kinds = contourKinds(c);
        int m = contourVertexCount(c);
        std::reverse(kinds, kinds + m);
        if (m > 0) {
            // Bit 0x01 describes the segment that leaves its vertex, so it moves one place.
            uint8_t firstStraight = kinds[0] & kVertexStraightAfter;
            // With three vertices A, B, C whose bits are a, b, c, the plain reversal leaves the
            // order C, B, A carrying c, b, a. The segment leaving C now runs to B, which b
            // describes, so each vertex takes its successor's bit and the last takes the first
            // one's, giving b, a, c.
            for (int i = 0; i + 1 < m; ++i) {
                kinds[i] = static_cast<uint8_t>((kinds[i] & ~kVertexStraightAfter) | (kinds[i + 1] & kVertexStraightAfter));
            }
            kinds[m - 1] = static_cast<uint8_t>((kinds[m - 1] & ~kVertexStraightAfter) | firstStraight);
        }
    }
    constexpr uint16_t knownSimpleClosed = kShapeSimpleKnown | kShapeSimple | kShapeStoredClosed;
    // The mark flips only while all three shape flags are set, so a caller that clears
    // kShapeSimpleKnown beforehand keeps it as it was.
    if ((shapeHeader(s)->flags & knownSimpleClosed) == knownSimpleClosed) c->flags ^= kContourReversed;
    bool factsValid = c->flags & kContourFactsValid;
    // Being a rectangle depends on the turning sense, so the bit is found afresh from the reversed
    // points. The facts bit returns only if it was set before.
    c->flags &= ~(kContourIsRectangle | kContourFactsValid);
    bool rect = isContourRectangle(c);
    if (rect) c->flags |= kContourIsRectangle;
    if (factsValid) c->flags |= kContourFactsValid;
    return rect;
}

void reverseAllContours(ShapeHandle s) {
    if (isEmptyShape(s)) return;
    // Cleared before the loop, so that reverseContour leaves the contours' reversed marks alone;
    // clearing it afterwards would let them flip.
    shapeHeader(s)->flags &= ~kShapeSimpleKnown;
    for (int i = 0; i < contourCount(s); ++i) {
        reverseContour(s, static_cast<int16_t>(i));
        ShapeContour* c = contourAt(*s, i);
        // A polygon keeps its stored bounds, since reversal moves no point; a Bezier contour has
        // its own and the shape's marked as not valid.
        if (isBezierContour(c)) {
            c->flags &= ~kContourBoundsValid;
            shapeHeader(s)->flags &= ~kShapeBoundsValid;
        }
    }
}

// There is no error result: with too many contours, an oversized sum or too little memory it just
// returns, and the caller can tell only from r.
void joinShapes(ShapeHandle a, ShapeHandle b, ShapeHandle r) {
    if (!r || !*r) return;
    if (isEmptyShape(a)) {
        if (b != r) copyShapeData(b, r);
        return;
    }
    if (isEmptyShape(b)) {
        if (a != r) copyShapeData(a, r);
        return;
    }
    // When r is also an input, resizing it would disturb contours still to be read, so the result
    // grows in a handle of its own and is copied over at the end.
    bool temporary = r == a || r == b;
    ShapeHandle t = temporary ? newEmptyShape() : r;
    if (!t) return;
    int na = contourCount(a), nb = contourCount(b);
    // Summed in 64 bits, as two large shapes can exceed 32. Both inputs bring a header and the
    // result needs one, hence 20 bytes less; the offset tables add up at 4 bytes per contour.
    int64_t size64 = static_cast<int64_t>(shapeDataSize(a)) + shapeDataSize(b) - 20;
    if (na + nb > INT16_MAX || size64 > INT32_MAX) {
        if (temporary) disposeHandleRef(&t);
        return;
    }
    int32_t size = static_cast<int32_t>(size64);
    uint8_t state = HandleStateForResize(t);
    OSErr err = HandleResize(t, size);
    HandleRestoreAfterResize(t, state);
    if (err != noErr || HandleSize(t) != size) {
        if (temporary) disposeHandleRef(&t);
        return;
    }
    ShapeHeader* h = shapeHeader(t);
    h->contourCount = static_cast<int16_t>(na + nb);
    h->flags = 0x80A0;
    h->bounds = kEmptyFixedRect;
    int32_t at = kShapeHeaderSize + 4 * (na + nb);
    int i = 0;
    for (ShapeHandle from : {a, b}) {
        for (int k = 0; k < contourCount(from); ++k, ++i) {
            const ShapeContour* c = contourAt(*from, k);
            int32_t record = contourRecordSize(c);
            setContourOffset(*t, i, at);
            memcpy(*t + at, c, static_cast<size_t>(record));
            FixedRect bounds = contourAt(*t, i)->bounds;
            FixedRect u;
            RectUnion(shapeHeader(t)->bounds, bounds, &u);
            shapeHeader(t)->bounds = u;
            at += record;
        }
    }
    if (temporary) {
        copyShapeData(t, r);
        disposeHandleRef(&t);
    }
}

namespace {

// State of randomUpTo, moved on by each draw. The fixed start makes the same series of calls give
// the same numbers in every run.
uint32_t gRandomSeed = 0x2F6B1E3D;

// Contour sets of joinContours: element k's link at position k + 1; 0 marks a root.
struct ContourSets {
    std::vector<int32_t> link;
    explicit ContourSets(int n) : link(static_cast<size_t>(n) + 1, 0) { link[0] = n; }
    int32_t root(int32_t k) const {
        int32_t at = k + 1;
        while (link[at] != 0) at = link[at];
        return at;
    }
    bool same(int32_t a, int32_t b) const { return root(a) == root(b); }
    // Hangs b's chain under the last element of a's chain.
    void unite(int32_t a, int32_t b) {
        int32_t r = root(b);
        int32_t t = a + 1;
        for (bool moved = true; moved;) {
            moved = false;
            // Starts at 1, since link[0] holds n and would pass for a link to the last element.
            for (size_t i = 1; i < link.size(); ++i) {
                if (link[i] == t) {
                    t = static_cast<int32_t>(i);
                    moved = true;
                    break;
                }
            }
        }
        link[r] = t;
    }
    int count() const {
        int n = 0;
        for (size_t i = 1; i < link.size(); ++i) n += link[i] == 0;
        return n;
    }
};

// A draw count after which joinContours gives up: every pair of contours has had many tries.
constexpr int kMaxBridgeDraws = 20000;

}  // namespace

void orientContour(ShapeHandle s, int16_t c) {
    ShapeContour* contour = shapeContour(s, c);
    if (!contour) return;
    if (pointListContourOrientation(contourPoints(contour), contour->pointCount, isBezierContour(contour)) == 1) {
        reverseContour(s, c);
    }
}

int8_t pointListContourOrientation(const FixedPoint* points, int16_t count, bool bezier) {
    if (!points || count <= 0) return 0;
    return static_cast<int8_t>(-pointListOrientation(points, count, bezier, nullptr));
}

int16_t randomUpTo(int16_t n) {
    // The upper half of the seed is used because the low bits of a linear congruential series
    // repeat after few draws.
    gRandomSeed = gRandomSeed * 1103515245u + 12345u;
    int16_t v = static_cast<int16_t>(gRandomSeed >> 16);
    // -32768 has no positive counterpart in 16 bits. Other negative values lose their sign: -7
    // becomes 7, which with n = 4 gives 7 % 5 = 2. A negative n answers 0, yet the seed has still
    // moved on.
    if (v == INT16_MIN) {
        v = 0;
    } else if (v < 0) {
        v = static_cast<int16_t>(-v);
    }
    return n < 0 ? 0 : static_cast<int16_t>(v % (n + 1));
}

// Tries the straight line from p to q against the segments of every contour. Segments ending
// exactly at p or q are passed over, because the bridge runs between contour vertices and touches
// those neighbours anyway.
bool bridgeCrossesShape(ShapeHandle s, FixedPoint p, FixedPoint q) {
    const BezierSegment bridge{p, p, q, q};
    int n = contourCount(s);
    for (int c = 0; c < n; ++c) {
        const ShapeContour* contour = contourAt(*s, c);
        const FixedPoint* pts = contourPoints(contour);
        int count = contourPointCount(contour);
        if (isBezierContour(contour)) {
            // Stored points come in threes, incoming control, anchor, outgoing control, so anchors
            // sit at 1, 4, 7. With 9 points k takes 1 and 4, the two segments between three
            // anchors.
            for (int k = 1; k < count - 3; k += 3) {
                if (pts[k] == p || pts[k] == q || pts[k + 3] == p || pts[k + 3] == q) continue;
                BezierSegment segment = segmentFromPoints(pts + k);
                int16_t crossings = 0;
                if (intersectSegments(bridge, nullptr, segment, nullptr, 0x4000000, &crossings) == 0 && crossings != 0) {
                    return true;
                }
            }
            continue;
        }
        for (int i = 0; i + 1 < count; ++i) {
            if (pts[i] == p || pts[i] == q || pts[i + 1] == p || pts[i + 1] == q) continue;
            FixedPoint out;
            if (segmentIntersection(geometryFormatLevel(), p, q, pts[i], pts[i + 1], &out) != kSegmentsApart) return true;
        }
    }
    return false;
}

namespace {

// Inserts the whole of contour b into w after w's vertex a, over a bridge to b's vertex j
// and back; w's record needs room for (vertices of b + 1) x stride more points.
void spliceContourAtBridge(ShapeContour* w, int a, const ShapeContour* b, int j) {
    const int stride = isBezierContour(w) ? 3 : 1;
    const int mA = contourVertexCount(w), mB = contourVertexCount(b);
    // The last vertex repeats the first.
    if (a == mA - 1) a = 0;
    if (j == mB - 1) j = 0;
    FixedPoint* pa = contourPoints(w);
    const FixedPoint* pb = contourPoints(b);
    const size_t vertexBytes = sizeof(FixedPoint) * stride;
    FixedPoint* after = pa + (a + 1) * stride;
    memmove(after + (mB + 1) * stride, after, vertexBytes * (mA - 1 - a));
    // b's vertices j .. mB - 1, then 1 .. j, then w's vertex a again.
    memcpy(after, pb + j * stride, vertexBytes * (mB - j));
    memcpy(after + (mB - j) * stride, pb + stride, vertexBytes * j);
    // Copied before a's own outgoing handle is drawn in below: w's old next segment now starts at
    // this repeat and needs that handle unchanged.
    memcpy(after + mB * stride, pa + a * stride, vertexBytes);
    if (stride == 3) {
        // Both bridge segments are straight: the handles at their ends lie on the anchors.
        pa[3 * a + 2] = pa[3 * a + 1];
        after[0] = after[1];
        after[3 * (mB - 1) + 2] = after[3 * (mB - 1) + 1];
        after[3 * mB] = after[3 * mB + 1];
    }
    w->pointCount = static_cast<int16_t>(w->pointCount + (mB + 1) * stride);
}

// Joins the contours of s (at least two) through a work block holding the growing contour.
OSErr joinContoursThroughBridges(ShapeHandle s, bool curves, int n) {
    if (curves && convertToBezierContours(s, 1) != noErr) return memFullErr;
    const int stride = curves ? 3 : 1;
    // Room for every contour's points and one repeated bridge vertex per contour.
    Handle work = HandleNewClear(HandleSize(s) + 8 * stride * n);
    if (!work) return memFullErr;
    const ShapeContour* first = contourAt(*s, 0);
    memcpy(*work, first, static_cast<size_t>(contourRecordSize(first)));
    auto* w = HandleAs<ShapeContour>(work);
    w->flags = curves ? kContourBezier : 0;
    ContourSets sets(n);
    OSErr err = noErr;
    // Element 0 stands for w, and its set holds the contours already taken in. Each pass draws a
    // contour outside that set and one vertex on either side, and splices if the bridge between
    // them is clear; a blocked bridge changes nothing but uses up a draw.
    for (int draws = 0; sets.count() > 1; ++draws) {
        if (draws > kMaxBridgeDraws || contourVertexCount(w) < 2) {
            err = paramErr;
            break;
        }
        int k = 0;
        do {
            k = randomUpTo(32767) % n;
        } while (sets.same(k, 0));
        const ShapeContour* other = contourAt(*s, k);
        int mB = contourVertexCount(other);
        if (mB < 2) {
            sets.unite(k, 0);  // a contour without a segment adds no area
            continue;
        }
        int i = randomUpTo(static_cast<int16_t>(contourVertexCount(w) - 1));
        int j = randomUpTo(static_cast<int16_t>(mB - 1));
        // Adding stride / 2 picks the anchor: for i = 2 the index is 3 * 2 + 1 = 7 in a Bezier
        // contour and 2 in a polygon.
        FixedPoint pa = contourPoints(w)[i * stride + stride / 2];
        FixedPoint qb = contourPoints(other)[j * stride + stride / 2];
        if (bridgeCrossesShape(s, pa, qb)) continue;
        if (contourPointCount(w) + (mB + 1) * stride > INT16_MAX) {
            err = memFullErr;
            break;
        }
        sets.unite(k, 0);
        spliceContourAtBridge(w, i, other, j);
    }
    if (err == noErr) {
        ShapeHandle t = newEmptyShape();
        if (!t) {
            err = memFullErr;
        } else {
            int32_t count = contourPointCount(w);
            addShapeContour(t, contourPoints(w), count, count, 0, w->flags);
            // A failed add shows only in the contour count. s is overwritten here and not earlier,
            // so after an error it still has its separate contours.
            if (contourCount(t) == 1) {
                copyShapeData(t, s);
            } else {
                err = memFullErr;
            }
            disposeHandleRef(&t);
        }
    }
    HandleDispose(work);
    return err;
}

}  // namespace

OSErr joinContours(ShapeHandle s) {
    int n = contourCount(s);
    if (n < 2) return noErr;
    OSErr err = joinContoursThroughBridges(s, shapeHasCurves(s), n);
    invalidateShapeBounds(s, -1);
    return err;
}

namespace {

// Appends contour c of s to part, kind bytes included.
void copyContourInto(ShapeHandle part, ShapeHandle s, int16_t c) {
    ShapeContour* contour = contourAt(*s, c);
    int n = contourPointCount(contour);
    uint16_t flags = contour->flags;
    if (!(flags & kContourHasKinds)) {
        addShapeContour(part, contourPoints(contour), n, n, 0, flags);
        return;
    }
    int m = contourVertexCount(contour);
    std::vector<uint8_t> kinds(contourKinds(contour), contourKinds(contour) + m);
    std::vector<FixedPoint> points(contourPoints(contour), contourPoints(contour) + n);
    int before = contourCount(part);
    // Room for the kind bytes is asked for in points of 8 bytes, rounded up: 9 vertices need 9
    // bytes and get 2 points' worth. pointCount is set to n below, so that this room does not
    // count as points.
    addShapeContour(part, points.data(), n + (m + 7) / 8, n, 0, flags);
    if (contourCount(part) == before) return;
    ShapeContour* added = contourAt(*part, before);
    added->pointCount = static_cast<int16_t>(n);
    memcpy(contourKinds(added), kinds.data(), kinds.size());
}

}  // namespace

// Works on s itself when it is flagged as simple, else on a normalised private copy. If memory for
// a part runs out, the list ends early but is still closed by null, because the array starts
// cleared with one slot more than there are contours.
ShapeHandle* splitShapeIntoParts(ShapeHandle s, uint8_t group) {
    if (!s || !*s) return nullptr;
    ShapeHandle work = s;
    bool privateCopy = false;
    if ((shapeHeader(s)->flags & (kShapeSimpleKnown | kShapeSimple)) != (kShapeSimpleKnown | kShapeSimple)) {
        duplicateShapeInPlace(&work);
        if (!work) return nullptr;
        privateCopy = true;
        normaliseShape(NormaliseRequest{&work, 2, 0, 1});
    }
    if (!work || isEmptyShape(work)) {
        if (privateCopy) disposeHandleRef(&work);
        return nullptr;
    }
    int n = contourCount(work);
    auto* parts = static_cast<ShapeHandle*>(PtrNewClear(static_cast<int32_t>(sizeof(ShapeHandle)) * (n + 1)));
    if (parts) {
        std::vector<ContourOrderEntry> table = contourOrderTable(work);
        int made = 0;
        if (group) {
            // An entry not yet used opens a part, and only entries after it are tested against it,
            // so the table has to list an outer contour before what lies inside it.
            for (size_t e = 0; e < table.size(); ++e) {
                if (table[e].dropped) continue;
                table[e].dropped = 1;
                ShapeHandle part = newEmptyShape();
                if (!part) break;
                parts[made++] = part;
                copyContourInto(part, work, table[e].contour);
                // Marking and copying are separate passes, so that each test sees the outer
                // contour alone and not contours that join the part later.
                for (size_t later = e + 1; later < table.size(); ++later) {
                    if (table[later].dropped) continue;
                    ShapeContour* c = contourAt(*work, table[later].contour);
                    FixedPoint mid;
                    bool bezier = isBezierContour(c);
                    if (contourPointCount(c) < (bezier ? 5 : 2)) continue;
                    bool doubled = segmentMidpoint(contourPoints(c) + (bezier ? 1 : 0), &mid, true, bezier);
                    // One point on the first segment decides for the whole contour, which holds as
                    // long as contours do not cross.
                    table[later].inside = pointInShape(mid.v, mid.h, part, nullptr, nullptr, doubled);
                }
                for (size_t later = e + 1; later < table.size(); ++later) {
                    if (!table[later].inside) continue;
                    // The copying pass looks at this mark alone, so leaving it set would put the
                    // contour into the next part as well.
                    table[later].inside = 0;
                    table[later].dropped = 1;
                    copyContourInto(part, work, table[later].contour);
                }
                invalidateShapeBounds(part, 0);
            }
        } else {
            for (size_t e = table.size(); e-- > 0;) {
                ShapeHandle part = newEmptyShape();
                if (!part) break;
                parts[made++] = part;
                copyContourInto(part, work, table[e].contour);
                invalidateShapeBounds(part, 0);
                // A contour that served as a hole now stands alone, so it is turned to the
                // standard sense.
                orientContour(part, 0);
            }
        }
    }
    if (privateCopy) disposeHandleRef(&work);
    return parts;
}

void scaleShapePoints(ShapeHandle s, Fixed scale) {
    int n = contourCount(s);
    if (!n) return;
    for (int c = 0; c < n; ++c) {
        ShapeContour* contour = contourAt(*s, c);
        FixedPoint* p = contourPoints(contour);
        for (int i = 0; i < contourPointCount(contour); ++i) p[i] = scaleFixedPoint(scale, p[i].v, p[i].h);
    }
    invalidateShapeBounds(s, -1);
}

void reversePointArray(FixedPoint* points, int16_t count) {
    if (points && count > 0) std::reverse(points, points + count);
}

// A count of 0 or less gives an empty handle, while null means that memory ran out. The caller
// owns the handle.
Handle reversedPointCopy(const FixedPoint* points, int16_t count) {
    int n = count > 0 ? count : 0;
    Handle h = HandleNew(8 * n);
    if (!h) return nullptr;
    FixedPoint* out = HandleAs<FixedPoint>(h);
    for (int i = 0; i < n; ++i) out[n - 1 - i] = points[i];
    return h;
}

// A polygon block's 16-bit size holds at most this many points.
constexpr int16_t kMaxPointsFromList = (0x7FFF - kFixedPolygonHeaderSize) / 8;

// The polygon is a temporary, disposed here whatever shapeFromFixedPolygon answers. A count of 0
// is let through and makes a polygon of header only.
int32_t shapeFromPoints(const FixedPoint* points, int16_t count, Fixed scale, ShapeHandle* out) {
    ApiCall call;
    if (!points) return call.fail(kApiNoObject);
    if (count < 0 || count > kMaxPointsFromList) return call.fail(kApiOutOfRange);
    const int32_t size = kFixedPolygonHeaderSize + 8 * count;
    Handle polygon = HandleNew(size);
    if (!polygon) return call.fail(kApiStorageFailure);
    HandleAs<FixedPolygonHeader>(polygon)->size = static_cast<int16_t>(size);
    std::memcpy(*polygon + kFixedPolygonHeaderSize, points, 8 * static_cast<size_t>(count));
    FixedPolygonUpdateBounds(polygon);
    int32_t result = shapeFromFixedPolygon(&polygon, nullptr, false, false, scale, out);
    HandleDispose(polygon);
    return result;
}

ShapeHandle newShapeFromPoints(const FixedPoint* points, int16_t count) {
    ShapeHandle s = nullptr;
    shapeFromPoints(points, count, kFixedOne, &s);
    return s;
}
