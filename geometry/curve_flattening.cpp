// Flattening writes the result into one block grown in large steps, each segment's first
// point overwriting the previous segment's last; conversion to Bezier contours triples
// each polygon point in place when the layout is compact.
#include "geometry/curve_flattening.h"

#include <algorithm>
#include <vector>

#include "geometry/fixed_polygon.h"
#include "geometry/cubic_measures.h"
#include "geometry/shape_bounds.h"
#include "geometry/shape_scratch.h"
#include "geometry/vertex_kinds.h"

namespace {

constexpr int32_t kFirstReserve = 30000;
constexpr int32_t kGrowStep = 40000;
constexpr int32_t kSegmentMargin = 8020;
// A flattened contour that the 16-bit point count cannot hold.
constexpr int kTooManyPoints = -2;
constexpr OSErr kTooManyPointsErr = 1;

// Grows the result so that `needed` bytes fit from `at` on; false when it cannot.
bool ensureRoom(ShapeHandle result, int32_t at, int32_t needed, int32_t step) {
    if (HandleSize(result) - at >= needed) return true;
    int64_t size = std::max<int64_t>(static_cast<int64_t>(HandleSize(result)) + step, static_cast<int64_t>(at) + needed);
    return size <= INT32_MAX && HandleResize(result, static_cast<int32_t>(size)) == noErr;
}

// Flattens Bezier contour `src` into the result at `at`; answers the point count, -1 when
// the result cannot grow, or kTooManyPoints. Re-reads the input after every growth of the
// result.
int flattenBezierContour(ShapeHandle input, int c, ShapeHandle result, int32_t at, Fixed precision) {
    int segments = contourVertexCount(contourAt(*input, c)) - 1;
    int count = 0;
    for (int k = 0; k < segments; ++k) {
        const BezierSegment* seg = reinterpret_cast<const BezierSegment*>(contourPoints(contourAt(*input, c)) + 3 * k + 1);
        int32_t end = at + kContourHeadSize + 8 * count;
        // Above 1.0 a segment may give more than the margin's 1,000 points.
        int32_t needed = std::max(kSegmentMargin, 8 * ((1 << flattenLevels(*seg, precision)) + 1) + 20);
        if (!ensureRoom(result, end, needed, kGrowStep)) return -1;
        seg = reinterpret_cast<const BezierSegment*>(contourPoints(contourAt(*input, c)) + 3 * k + 1);
        int n = flattenSegment(*seg, precision, reinterpret_cast<FixedPoint*>(*result + end));
        count += n - 1;
        if (count + 1 > INT16_MAX) return kTooManyPoints;
    }
    if (segments > 0) return count + 1;
    // A single vertex flattens to its anchor.
    const ShapeContour* src = contourAt(*input, c);
    if (contourPointCount(src) < 3) return 0;
    *reinterpret_cast<FixedPoint*>(*result + at + kContourHeadSize) = contourPoints(contourAt(*input, c))[1];
    return 1;
}

// Writes contour `src` as it will lie in the Bezier layout at `dst` (which may overlap the
// source when it lies at or above it): polygon points become (p, p, p) triples.
void layBezierContour(const uint8_t* srcBytes, uint8_t* dst) {
    const ShapeContour* src = reinterpret_cast<const ShapeContour*>(srcBytes);
    if (isBezierContour(src)) {
        memmove(dst, srcBytes, static_cast<size_t>(contourRecordSize(src)));
        return;
    }
    ShapeContour head = *src;
    int n = contourPointCount(src);
    if (head.flags & kContourHasKinds)
        memmove(dst + kContourHeadSize + 24 * n, srcBytes + kContourHeadSize + 8 * n, static_cast<size_t>(kindAreaSize(n)));
    for (int j = n - 1; j >= 0; --j) {
        FixedPoint p;
        memcpy(&p, srcBytes + kContourHeadSize + 8 * j, sizeof p);
        FixedPoint triple[3] = {p, p, p};
        memcpy(dst + kContourHeadSize + 24 * j, triple, sizeof triple);
    }
    head.flags |= kContourBezier;
    head.pointCount = static_cast<int16_t>(3 * n);
    memcpy(dst, &head, sizeof head);
}

int32_t bezierRecordSize(const ShapeContour* c) {
    if (isBezierContour(c)) return contourRecordSize(c);
    int n = contourPointCount(c);
    return kContourHeadSize + 24 * n + ((c->flags & kContourHasKinds) ? kindAreaSize(n) : 0);
}

// flattenShape, answering memFullErr when the result could not be made or grown, or
// kTooManyPointsErr when a contour would flatten to more points than it can count (the
// shape is then empty).
OSErr flattenWithResult(ShapeHandle s, Fixed precision) {
    if (!s || !*s || !shapeHasCurves(s)) return noErr;
    uint8_t state = HandleGetState(s);
    HandleLock(s);
    auto fail = [&](ShapeHandle* result) {
        disposeHandleRef(result);
        HandleSetState(s, state);
        clearShape(s);
    };
    ShapeHandle result = newEmptyShape();
    if (!result || HandleResize(result, kShapeHeaderSize + kFirstReserve) != noErr) {
        fail(&result);
        return memFullErr;
    }
    int n = shapeContourCount(s);
    uint16_t headerFlags = shapeHeader(s)->flags;
    shapeHeader(result)->flags = headerFlags;
    constexpr uint16_t simpleKnown = kShapeSimpleKnown | kShapeSimple;
    bool knownSimple = (headerFlags & simpleKnown) == simpleKnown;
    int32_t at = kShapeHeaderSize + 4 * n;
    int kept = 0;
    for (int i = 0; i < n; ++i) {
        if (!ensureRoom(result, at, kContourHeadSize + 8, kGrowStep)) {
            fail(&result);
            return memFullErr;
        }
        const ShapeContour* src = contourAt(*s, i);
        int32_t count;
        uint16_t flags = src->flags;
        if (isBezierContour(src)) {
            count = flattenBezierContour(s, i, result, at, precision);
            if (count < 0) {
                fail(&result);
                return count == kTooManyPoints ? kTooManyPointsErr : OSErr{memFullErr};
            }
            flags &= ~(kContourBezier | kContourHasKinds | kContourBoundsValid | kContourFactsValid);
            if (knownSimple) {
                const FixedPoint* p = reinterpret_cast<const FixedPoint*>(*result + at + kContourHeadSize);
                if (!(count > 3 && p[count - 1] == p[0])) continue;
                flags &= ~(kContourCrosses | kContourCrossingKnown);
            }
        } else {
            int points = contourPointCount(src);
            if (points > 0 && points <= 3 && contourPoints(src)[points - 1] == contourPoints(src)[0]) continue;
            int32_t record = contourRecordSize(src);
            if (!ensureRoom(result, at, record, 8 * points + kGrowStep)) {
                fail(&result);
                return memFullErr;
            }
            memcpy(*result + at, contourAt(*s, i), static_cast<size_t>(record));
            count = points;
        }
        ShapeContour* out = reinterpret_cast<ShapeContour*>(*result + at);
        out->flags = flags;
        out->pointCount = static_cast<int16_t>(count);
        setContourOffset(*result, kept++, at);
        shapeHeader(result)->contourCount = static_cast<int16_t>(kept);
        at += contourRecordSize(out);
    }
    shapeHeader(result)->flags &=
        ~(kShapeBoundsValid | kShapeHasCurves | kShapeSimpleKnown | kShapeSimple | kShapeFactsValid);
    HandleUnlock(s);
    copyShapeData(result, s);
    HandleSetState(s, state);
    bool copied = HandleSize(s) == shapeDataSize(result);
    disposeHandleRef(&result);
    return copied ? noErr : memFullErr;
}

}  // namespace

void flattenShape(ShapeHandle s, Fixed precision) { flattenWithResult(s, precision); }

void flattenShapeCurves(ShapeHandle s) { flattenShape(s, kFixedOne); }

OSErr flattenShapeToVertexCount(ShapeHandle s, int16_t target) {
    OSErr err = convertToBezierContours(s, 1);
    if (err != noErr) return err;
    ShapeHandle working = newEmptyShape();
    if (!working) return noErr;
    Fixed high = kFixedOne, low = 1, p = kFixedOne / 2;
    for (;;) {
        // A trial without room would leave an empty working shape, which is no answer; one
        // with more points than a contour holds has more vertices than any target.
        copyShapeData(s, working);
        OSErr trial = HandleSize(working) == shapeDataSize(s) ? flattenWithResult(working, p) : OSErr{memFullErr};
        if (trial == memFullErr) {
            disposeHandleRef(&working);
            return memFullErr;
        }
        int32_t count = 0;
        bool closedStorage = shapeHeader(working)->flags & kShapeStoredClosed;
        for (int i = 0; i < shapeContourCount(working); ++i) {
            const ShapeContour* c = contourAt(*working, i);
            count += contourPointCount(c);
            if (closedStorage && isContourClosed(c)) --count;
        }
        if (trial == kTooManyPointsErr) count = INT32_MAX;
        if (count == target || high == low) {
            if (trial == noErr) break;
            disposeHandleRef(&working);
            return memFullErr;
        }
        if (count > target) {
            high = high == p ? high - 1 : p;
            p = static_cast<Fixed>((static_cast<int64_t>(p) + low) / 2);
        } else {
            low = p;
            p = static_cast<Fixed>((static_cast<int64_t>(p) + high + 1) / 2);
        }
    }
    copyShapeData(working, s);
    bool copied = HandleSize(s) == shapeDataSize(working);
    disposeHandleRef(&working);
    return copied ? noErr : memFullErr;
}

OSErr convertToBezierContours(ShapeHandle s, int16_t addKinds) {
    if (!s || !*s) return noErr;
    int n = shapeContourCount(s);
    int64_t newSize = kShapeHeaderSize + 4 * static_cast<int64_t>(n);
    bool anyPolygon = false;
    for (int i = 0; i < n; ++i) {
        const ShapeContour* c = contourAt(*s, i);
        newSize += bezierRecordSize(c);
        anyPolygon = anyPolygon || !isBezierContour(c);
        // Tripled, the points would not fit the 16-bit count.
        if (!isBezierContour(c) && 3 * contourPointCount(c) > INT16_MAX) return memFullErr;
    }
    if (anyPolygon) {
        if (newSize > INT32_MAX) return memFullErr;
        int32_t size = static_cast<int32_t>(newSize);
        bool compact = HandleSize(s) == shapeDataSize(s);
        uint8_t state = HandleStateForResize(s);
        OSErr err = HandleResize(s, std::max(size, HandleSize(s)));
        HandleRestoreAfterResize(s, state);
        if (err != noErr) return memFullErr;
        // In place the contours move up only; a layout with gaps or spare slots is built
        // in a separate block, since its contours may move down.
        Handle target = s;
        if (!compact) {
            target = HandleNew(size);
            if (!target) return memFullErr;
            memcpy(*target, *s, kShapeHeaderSize);
        }
        uint8_t* from = *s;
        uint8_t* to = *target;
        int32_t end = size;
        for (int i = n - 1; i >= 0; --i) {
            const ShapeContour* c = contourAt(from, i);
            int32_t start = end - bezierRecordSize(c);
            int32_t old = contourOffset(from, i);
            if (compact && start == old && isBezierContour(c)) break;  // nothing below moves
            layBezierContour(from + old, to + start);
            setContourOffset(to, i, start);
            end = start;
        }
        if (!compact) {
            uint8_t keep = HandleStateForResize(s);
            err = HandleResize(s, size);
            HandleRestoreAfterResize(s, keep);
            if (err == noErr) memcpy(*s, *target, static_cast<size_t>(size));
            HandleDispose(target);
            if (err != noErr) return memFullErr;
        }
        invalidateShapeBounds(s, -1);
    }
    if (addKinds) assignVertexKinds(s, 0);
    return noErr;
}

Handle contourToFixedPolygon(const ShapeContour* contour) {
    if (!contour) return nullptr;
    int c = contourPointCount(contour);
    Handle polygon = HandleNew(kFixedPolygonHeaderSize + 8 * c);
    if (!polygon) return nullptr;
    int32_t total = c;
    if (isBezierContour(contour)) {
        FixedPoint* buffer = shapeScratchBuffer().points;
        if (!buffer) {
            HandleDispose(polygon);
            return nullptr;
        }
        int32_t room = c;
        total = 0;
        int segments = contourVertexCount(contour) - 1;
        for (int k = 0; k < segments; ++k) {
            const BezierSegment* seg = reinterpret_cast<const BezierSegment*>(contourPoints(contour) + 3 * k + 1);
            int n = flattenSegment(*seg, kFixedOne, buffer);
            bool final = k == segments - 1;
            int keep = final ? n : n - 1;  // the next segment starts on this one's last point
            if (total + keep > room) {
                room = total + keep + (final ? 0 : 50);
                if (HandleResize(polygon, kFixedPolygonHeaderSize + 8 * room) != noErr) {
                    HandleDispose(polygon);
                    return nullptr;
                }
            }
            memcpy(*polygon + kFixedPolygonHeaderSize + 8 * total, buffer, 8 * static_cast<size_t>(keep));
            total += keep;
        }
    } else {
        memcpy(*polygon + kFixedPolygonHeaderSize, contourPoints(contour), 8 * static_cast<size_t>(c));
    }
    // The 16-bit size word holds at most kFixedPolygonMaxPoints points.
    if (total > kFixedPolygonMaxPoints || HandleResize(polygon, kFixedPolygonHeaderSize + 8 * total) != noErr) {
        HandleDispose(polygon);
        return nullptr;
    }
    HandleAs<FixedPolygonHeader>(polygon)->size = static_cast<int16_t>(kFixedPolygonHeaderSize + 8 * total);
    FixedPolygonUpdateBounds(polygon);
    return polygon;
}
