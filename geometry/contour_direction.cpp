// Contour reversal and the joining of two shapes' contours.
#include "geometry/contour_direction.h"

#include <algorithm>

#include "geometry/shape_bounds.h"
#include "geometry/vertex_kinds.h"
#include "toolbox/fixed_math.h"

namespace {

int contourCount(ShapeHandle s) {
    if (!s || !*s) return 0;
    int n = shapeHeader(s)->contourCount;
    return n > 0 ? n : 0;
}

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
            for (int i = 0; i + 1 < m; ++i) {
                kinds[i] = static_cast<uint8_t>((kinds[i] & ~kVertexStraightAfter) | (kinds[i + 1] & kVertexStraightAfter));
            }
            kinds[m - 1] = static_cast<uint8_t>((kinds[m - 1] & ~kVertexStraightAfter) | firstStraight);
        }
    }
    constexpr uint16_t knownSimpleClosed = kShapeSimpleKnown | kShapeSimple | kShapeStoredClosed;
    if ((shapeHeader(s)->flags & knownSimpleClosed) == knownSimpleClosed) c->flags ^= kContourReversed;
    bool factsValid = c->flags & kContourFactsValid;
    c->flags &= ~(kContourIsRectangle | kContourFactsValid);
    bool rect = isContourRectangle(c);
    if (rect) c->flags |= kContourIsRectangle;
    if (factsValid) c->flags |= kContourFactsValid;
    return rect;
}

void reverseAllContours(ShapeHandle s) {
    if (isEmptyShape(s)) return;
    shapeHeader(s)->flags &= ~kShapeSimpleKnown;
    for (int i = 0; i < contourCount(s); ++i) {
        reverseContour(s, static_cast<int16_t>(i));
        ShapeContour* c = contourAt(*s, i);
        if (isBezierContour(c)) {
            c->flags &= ~kContourBoundsValid;
            shapeHeader(s)->flags &= ~kShapeBoundsValid;
        }
    }
}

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
    bool temporary = r == a || r == b;
    ShapeHandle t = temporary ? newEmptyShape() : r;
    if (!t) return;
    int na = contourCount(a), nb = contourCount(b);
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
