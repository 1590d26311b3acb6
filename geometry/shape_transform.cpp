// Shape transforms. Each operation rewrites the points in place and then keeps exactly
// the cached bounds and facts that the transformation leaves true.
#include "geometry/shape_transform.h"

#include <algorithm>
#include <cstring>

#include "geometry/combine_graph.h"
#include "geometry/contour_direction.h"
#include "geometry/fixed_polygon.h"
#include "geometry/fixed_values.h"
#include "geometry/shape_bounds.h"
#include "geometry/shape_normalise.h"
#include "toolbox/api_error.h"
#include "toolbox/fixed_math.h"

namespace {

// Applies f to every point of every contour.
template <class F>
void forEachPoint(ShapeHandle s, F f) {
    // p points straight into the block of s, so f must do nothing that moves or resizes that
    // block. No flag is touched here; clearing stale caches is left to the caller.
    for (int c = contourCount(s) - 1; c >= 0; --c) {
        ShapeContour* contour = contourAt(*s, c);
        FixedPoint* p = contourPoints(contour);
        for (int i = 0, n = contourPointCount(contour); i < n; ++i) p[i] = f(p[i]);
    }
}

// The unit point, 1.0 in both coordinates, stays where it is. With c = 3.0 and scale 2.0 the
// result is (3.0 - 1.0) * 2.0 + 1.0 = 5.0.
Fixed aboutUnit(Fixed c, Fixed scale) { return fixedAdd(FixedMultiply(fixedSub(c, kFixedOne), scale), kFixedOne); }

// One coordinate from [from0, from1] onto [to0, to1].
Fixed mapCoordinate(Fixed c, Fixed from0, Fixed from1, Fixed to0, Fixed to1) {
    Fixed offset = fixedSub(c, from0);
    Fixed fromSize = fixedSub(from1, from0);
    // A source interval without extent would divide by zero below, so the offset is kept unscaled.
    // Otherwise 15 from [10, 20] onto [100, 140] has offset 5 and becomes 100 + 5 * 40 / 10 = 120.
    if (fromSize == 0) return fixedAdd(to0, offset);
    return fixedAdd(to0, FixedMulDiv(offset, fixedSub(to1, to0), fromSize));
}

// Whether the matrix collapses the plane onto a line or a point.
bool collapsesPlane(const FixedMatrix& m) {
    // The general kind compares the two determinant products as Fixed values, so a determinant too
    // small for that precision also counts as zero. Identity and translation fall to the default.
    switch (m.kind) {
    case kMatrixScaling:
    case kMatrixScalingTranslation: return m.a == 0 || m.d == 0;
    case kMatrixSwapScaling: return m.b == 0 || m.c == 0;
    case kMatrixGeneral: return FixedMultiply(m.b, m.c) == FixedMultiply(m.a, m.d);
    default: return false;
    }
}

// Whether the matrix mirrors: the rotation that takes its first row onto the axis,
// followed by the matrix, has a negative d exactly when the determinant is negative.
bool mirrors(const FixedMatrix& m) {
    // The product's d works out as (a * d - b * c) / l, so it has the determinant's sign. With a =
    // -1, d = 1 and b = c = 0 the rotation has d = -1 and the product's d is -1: mirrored. A half
    // turn, a = d = -1, gives +1.
    Fixed l = fixedHypot(m.a, m.c);
    FixedMatrix r{};
    r.a = r.d = FixedDivide(m.a, l);
    r.b = FixedDivide(m.c, l);
    r.c = fixedNeg(r.b);
    r.kind = classifyMatrix(r);
    FixedMatrix product;
    concatMatrices(&r, &m, &product);
    return product.d < 0;
}

// Point i of a FixedPolygon; the points lie at offset 18, so they are read bytewise.
FixedPoint polygonPoint(Handle polygon, int32_t i) {
    FixedPoint p;
    memcpy(&p, *polygon + kFixedPolygonHeaderSize + 8 * i, sizeof p);
    return p;
}

void widen(FixedRect* r, FixedPoint p) {
    r->top = std::min(r->top, p.v);
    r->bottom = std::max(r->bottom, p.v);
    r->left = std::min(r->left, p.h);
    r->right = std::max(r->right, p.h);
}

}  // namespace

void offsetShape(ShapeHandle s, Fixed dh, Fixed dv) {
    if (isEmptyShape(s)) return;
    forEachPoint(s, [&](FixedPoint p) { return FixedPoint{fixedAdd(p.v, dv), fixedAdd(p.h, dh)}; });
    // A translation keeps rectangles and turning senses: only the bounds go stale.
    for (int c = contourCount(s) - 1; c >= 0; --c) contourAt(*s, c)->flags &= ~kContourBoundsValid;
    shapeHeader(s)->flags &= ~kShapeBoundsValid;
}

void scaleShapeAboutUnit(ShapeHandle s, Fixed scale) {
    // A uniform scale keeps the turning sense even when it is negative, since that adds a half
    // turn about the unit point, so no contour is reversed here.
    if (isEmptyShape(s) || scale == kFixedOne) return;
    forEachPoint(s, [&](FixedPoint p) { return FixedPoint{aboutUnit(p.v, scale), aboutUnit(p.h, scale)}; });
    invalidateShapeBounds(s, -1);
}

void mapShapeBetweenRects(ShapeHandle s, const FixedRect* from, const FixedRect* to) {
    if (isEmptyShape(s) || !from || !to || RectEqual(*from, *to)) return;
    const FixedRect f = *from, t = *to;
    forEachPoint(s, [&](FixedPoint p) {
        return FixedPoint{mapCoordinate(p.v, f.top, f.bottom, t.top, t.bottom),
                          mapCoordinate(p.h, f.left, f.right, t.left, t.right)};
    });
    invalidateShapeBounds(s, -1);
}

void transformShape(ShapeHandle s, const FixedMatrix* mp) {
    if (!s || !*s || contourCount(s) == 0 || !mp || mp->kind == kMatrixIdentity) return;
    const FixedMatrix m = *mp;
    const bool degenerate = collapsesPlane(m);
    for (int c = contourCount(s) - 1; c >= 0; --c) {
        ShapeContour* contour = contourAt(*s, c);
        FixedPoint* p = contourPoints(contour);
        for (int i = 0, n = contourPointCount(contour); i < n; ++i) p[i] = transformPoint(p[i].v, p[i].h, &m);
        // A translation moves valid bounds along with the points, which saves working them out
        // again; under other matrices the old bounds no longer hold.
        if (m.kind == kMatrixTranslation) {
            if (contour->flags & kContourBoundsValid) RectOffset(&contour->bounds, m.tx, m.ty);
        } else {
            contour->flags &= ~kContourBoundsValid;
        }
        // A general matrix can turn a rectangle into a parallelogram, so the fact is tested again
        // on the new points. Both bits are cleared first so that the test cannot answer from the
        // old result.
        if (contour->flags & kContourFactsValid) {
            contour->flags &= ~(kContourFactsValid | kContourIsRectangle);
            if (isContourRectangle(contour)) contour->flags |= kContourIsRectangle;
            contour->flags |= kContourFactsValid;
        }
    }
    if (mirrors(m)) {
        for (int16_t c = 0; c < contourCount(s); ++c) reverseContour(s, c);
    }
    ShapeHeader* h = shapeHeader(s);
    if (degenerate) {
        invalidateShapeBounds(s, -1);
    } else {
        if (m.kind == kMatrixTranslation) {
            if (h->flags & kShapeBoundsValid) RectOffset(&h->bounds, m.tx, m.ty);
        } else {
            h->flags &= ~kShapeBoundsValid;
        }
        if (h->flags & kShapeFactsValid) {
            h->flags &= ~(kShapeFactsValid | kShapeIsRectangle);
            bool rectangle = isShapeRectangle(s);
            // isShapeRectangle was given the handle, so the header pointer is taken again before
            // it is written, in case the block has moved.
            h = shapeHeader(s);
            if (rectangle) h->flags |= kShapeIsRectangle;
            h->flags |= kShapeFactsValid;
        }
    }
    // A transformation can make neighbouring points of a simple shape coincide.
    if ((shapeHeader(s)->flags & (kShapeSimpleKnown | kShapeSimple)) == (kShapeSimpleKnown | kShapeSimple))
        removeRedundantPoints(s);
}

bool shapeBoundsCentre(const ShapeHandle* ref, FixedPoint* out) {
    if (!ref || !*ref || !**ref || !out || isEmptyShape(*ref)) return false;
    FixedRect b;
    // The sums below are taken in 64 bits because two Fixed values can add up to more than 32 bits
    // hold. The shift rounds down: raw edges 1 and 4 give 2, and -1 and -2 give -2.
    shapeBounds(*ref, &b);
    *out = {static_cast<Fixed>((static_cast<int64_t>(b.top) + b.bottom) >> 1),
            static_cast<Fixed>((static_cast<int64_t>(b.left) + b.right) >> 1)};
    return true;
}

int32_t shapeFromFixedPolygon(const Handle* polygonRef, const FixedMatrix* m, bool useScale, bool markSimple,
                              Fixed s, ShapeHandle* out) {
    ApiCall call;
    if (!polygonRef || !*polygonRef) return call.fail(kApiNoObject);
    if (!out) return call.fail(9);
    Handle polygon = *polygonRef;
    // The point count comes from the block as it really is, never from the size word alone.
    int32_t n = fixedPolygonPointCount(polygon);
    // A closed triangle needs four points, its first repeated at the end. The count is tested
    // first, so points 0 and n - 1 are read only when they exist.
    if (n < 4 || !(polygonPoint(polygon, 0) == polygonPoint(polygon, n - 1))) {
        *out = newEmptyShape();
        return 0;
    }
    Handle copy;
    if (useScale || m) {
        FixedMatrix matrix = m ? *m : kIdentityMatrix;
        if (useScale) {
            // m comes first and the scale second; swapped, a translation in m would not be scaled.
            FixedMatrix scale;
            uniformScaleMatrix(s, &scale);
            if (m) concatMatrices(m, &scale, &matrix);
            else matrix = scale;
        }
        if (HandleDuplicateInto(polygon, &copy) != noErr || !copy) {
            MemoryErrorRaise(memFullErr);
            *out = nullptr;
            return 0;
        }
        transformFixedPolygon(copy, &matrix);
        polygon = copy;
    }
    FixedRect box = kEmptyFixedRect;
    for (int32_t i = 0; i < n; ++i) widen(&box, polygonPoint(polygon, i));
    // Shared state: the box of the transformed polygon replaces the gridRect that stood in the
    // combine scratch, before normaliseShape may run.
    combineScratch().gridRect = box;

    // 44 bytes come before the points: the shape header, one contour offset and the contour
    // header. A point takes 8, so a closed square with n = 5 asks for 84.
    ShapeHandle shape = HandleNewClear(44 + 8 * n);
    if (!shape) {
        if (copy) HandleDispose(copy);
        *out = newEmptyShape();
        return 0;
    }
    ShapeHeader* header = shapeHeader(shape);
    header->flags = kShapeMarkHigh | kShapeMarkLow | kShapeStoredClosed;
    header->contourCount = 1;
    header->bounds = box;
    setContourOffset(*shape, 0, kShapeHeaderSize + 4);
    ShapeContour* contour = contourAt(*shape, 0);
    contour->flags = 0;
    contour->bounds = box;
    FixedPoint* dst = contourPoints(contour);
    int written = 0;
    for (int32_t i = 0; i < n; ++i) {
        FixedPoint p = polygonPoint(polygon, i);
        // Compared with the last point kept, so a run of repeats shrinks to one: A A B C C A
        // becomes A B C A. The last point kept still equals the closing point.
        if (written > 0 && dst[written - 1] == p) continue;
        dst[written++] = p;
    }
    contour->pointCount = static_cast<int16_t>(written);
    if (copy) HandleDispose(copy);
    // Repeats dropped leave slack at the end; the block ends where its last contour does.
    HandleSetSize(shape, 44 + 8 * written);

    // markSimple takes the caller's word and skips the work. normaliseShape receives the address
    // of the handle, so out is filled from shape only afterwards.
    if (markSimple) shapeHeader(shape)->flags |= kShapeSimpleKnown | kShapeSimple;
    else if (!isShapeRectangle(shape)) normaliseShape(NormaliseRequest{&shape, 2, 0, 1});
    *out = shape;
    return 0;
}
