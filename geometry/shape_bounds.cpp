// Cached bounds and facts of shapes. Each fact has a valid bit; readers recompute only
// what is stale, and writers of points make facts stale through invalidateShapeBounds.
#include "geometry/shape_bounds.h"

#include <algorithm>

#include "geometry/cubic_measures.h"
#include "geometry/point_list_orientation.h"
#include "geometry/shape_normalise.h"
#include "geometry/vertex_kinds.h"
#include "toolbox/fixed_math.h"

namespace {

// Answers questions about a shape's extent and form from its points and keeps the answers in the
// shape header and the contour records. Bounds flow upward: a contour's box comes from its points
// or curve segments, and the shape's box is the union of those. Facts flow both ways: whether the
// whole shape is simple is settled first, since a contour is marked reversed only in a simple
// shape, and the contour facts then feed the shape's flags. Bounds and facts have separate valid
// bits, so one can be stale while the other holds. Code that changes points must call
// invalidateShapeBounds before asking again.
bool hasBlock(ShapeHandle s) { return s && *s; }

void widen(FixedRect* r, FixedPoint p) {
    r->top = std::min(r->top, p.v);
    r->bottom = std::max(r->bottom, p.v);
    r->left = std::min(r->left, p.h);
    r->right = std::max(r->right, p.h);
}

// Edges count as inside, since widening by a point on the edge would leave the box as it is.
bool inside(const FixedRect& r, FixedPoint p) {
    return p.v >= r.top && p.v <= r.bottom && p.h >= r.left && p.h <= r.right;
}

FixedRect pointsBox(const FixedPoint* p, int n) {
    FixedRect r = kEmptyFixedRect;
    for (int i = 0; i < n; ++i) widen(&r, p[i]);
    return r;
}

// The orientation test on the contour's points, negated: 1 against the standard sense.
int8_t reversedSense(const ShapeContour* c) {
    return static_cast<int8_t>(
        -pointListOrientation(contourPoints(c), contourPointCount(c), isBezierContour(c), nullptr));
}

// The first four anchors of a closed rectangle-sized contour; false for any other size.
bool rectangleAnchors(const ShapeContour* c, FixedPoint a[4]) {
    const FixedPoint* p = contourPoints(c);
    int n = contourPointCount(c);
    bool bezier = isBezierContour(c);
    if (n != (bezier ? 15 : 5)) return false;
    // Bezier points come in triples with the anchor in the middle, so 15 points put the four
    // corners at 1, 4, 7 and 10; the fifth anchor, at 13, is the one isContourClosed compares with
    // the first.
    for (int i = 0; i < 4; ++i) a[i] = p[bezier ? 3 * i + 1 : i];
    return true;
}

}  // namespace

// Closed means that the last anchor repeats the first exactly, with no tolerance. A curve needs
// two triples for that and a polygon two points; anything shorter counts as open.
bool isContourClosed(const ShapeContour* c) {
    int n = contourPointCount(c);
    const FixedPoint* p = contourPoints(c);
    if (isBezierContour(c)) return n >= 6 && p[1] == p[n - 2];
    return n >= 2 && p[0] == p[n - 1];
}

void computeContourBounds(ShapeContour* c) {
    FixedRect r = kEmptyFixedRect;
    const FixedPoint* p = contourPoints(c);
    int n = contourPointCount(c);
    if (!isBezierContour(c)) {
        r = pointsBox(p, n);
    } else if (n > 0) {
        // A short run without a full triple still has its anchor where one would be.
        widen(&r, p[n > 1 ? 1 : 0]);
        // A segment whose other points already lie in the box cannot reach beyond it.
        for (int k = 0; k + 1 < n / 3; ++k) {
            // A segment is anchor, two controls, next anchor: with n = 6 the single segment is
            // p[1] to p[4]. The division drops an incomplete triple at the end.
            const FixedPoint* seg = p + 3 * k + 1;
            // seg[0] needs no test: it is either the first anchor, widened in above, or the end of
            // the previous segment, which the box already covers.
            if (inside(r, seg[1]) && inside(r, seg[2]) && inside(r, seg[3])) continue;
            FixedRect exact;
            segmentBounds(*reinterpret_cast<const BezierSegment*>(seg), &exact);
            RectUnion(r, exact, &r);
        }
    }
    c->bounds = r;
    c->flags |= kContourBoundsValid;
}

void contourBounds(ShapeContour* c, FixedRect* out) {
    if (!(c->flags & kContourBoundsValid)) computeContourBounds(c);
    *out = c->bounds;
}

void recomputeShapeBounds(ShapeHandle s) {
    if (!hasBlock(s)) return;
    ShapeHeader* h = shapeHeader(s);
    if (h->flags & kShapeBoundsValid) return;
    FixedRect r = kEmptyFixedRect;
    uint8_t* block = *s;  // nothing here moves blocks
    for (int i = shapeContourCount(s) - 1; i >= 0; --i) {
        FixedRect cr;
        contourBounds(contourAt(block, i), &cr);
        RectUnion(r, cr, &r);
    }
    h->bounds = r;
    h->flags |= kShapeBoundsValid;
}

void shapeBounds(ShapeHandle s, FixedRect* out) {
    if (!hasBlock(s)) {
        *out = kEmptyFixedRect;
        return;
    }
    recomputeShapeBounds(s);
    *out = shapeHeader(s)->bounds;
}

// The result can be tighter than the box of all points, because exact bounds that are already
// cached are returned in preference.
void contourBoundsWithControls(ShapeContour* c, FixedRect* out) {
    if ((c->flags & kContourBoundsValid) || !isBezierContour(c)) {
        contourBounds(c, out);
        return;
    }
    // Stored as a stale cache: the exact bounds replace it when asked for.
    c->bounds = pointsBox(contourPoints(c), contourPointCount(c));
    *out = c->bounds;
}

void shapeBoundsWithControls(ShapeHandle s, FixedRect* out) {
    if (!hasBlock(s) || (shapeHeader(s)->flags & kShapeBoundsValid) || !shapeHasCurves(s)) {
        shapeBounds(s, out);
        return;
    }
    FixedRect r = kEmptyFixedRect;
    for (int i = shapeContourCount(s) - 1; i >= 0; --i) {
        FixedRect cr;
        contourBoundsWithControls(contourAt(*s, i), &cr);
        RectUnion(r, cr, &r);
    }
    // The valid bit stays clear, so recomputeShapeBounds will not take this looser box for the
    // exact one.
    shapeHeader(s)->bounds = r;
    *out = r;
}

void invalidateShapeBounds(ShapeHandle s, int16_t contour) {
    if (!hasBlock(s)) return;
    // The shape's own bits go even when just one contour changed, because its box and flags are
    // drawn from all of them.
    shapeHeader(s)->flags &= ~(kShapeBoundsValid | kShapeFactsValid | kShapeSimpleKnown);
    constexpr uint16_t stale = kContourBoundsValid | kContourFactsValid | kContourCrossingKnown;
    if (contour < 0) {
        for (int i = shapeContourCount(s) - 1; i >= 0; --i) contourAt(*s, i)->flags &= ~stale;
    } else if (ShapeContour* c = shapeContour(s, contour)) {
        c->flags &= ~stale;
    }
}

// Accepts axis-parallel rectangles that run left to right along the top, whichever corner they
// start from. The answer is not stored here; updateFactsOf does that.
bool isContourRectangle(ShapeContour* c) {
    if (c->flags & kContourFactsValid) return c->flags & kContourIsRectangle;
    FixedPoint a[4];
    // The count first: most contours are not rectangle-sized.
    if (!rectangleAnchors(c, a) || !isContourClosed(c)) return false;
    if (a[0].v == a[1].v) {
        if (!(a[2].v == a[3].v && a[0].h == a[3].h && a[1].h == a[2].h)) return false;
        // With corners as (v, h), (0,0) (0,10) (5,10) (5,0) passes since 0 <= 10, while (0,10)
        // (0,0) (5,0) (5,10) turns the other way and fails. Equal values pass, so a rectangle of
        // no width is accepted.
        if (a[0].v < a[2].v ? !(a[0].h <= a[1].h) : !(a[2].h <= a[3].h)) return false;
    } else {
        // The same test for a contour whose first side is vertical, for instance (5,0) (0,0)
        // (0,10) (5,10): it goes up first, so the second side is the top.
        if (!(a[0].v == a[3].v && a[1].v == a[2].v && a[2].h == a[3].h && a[0].h == a[1].h)) return false;
        if (a[1].v < a[0].v ? !(a[1].h <= a[2].h) : !(a[3].h <= a[0].h)) return false;
    }
    if (isBezierContour(c)) {
        const FixedPoint* p = contourPoints(c);
        for (int i = 0; i < 4; ++i) {
            if (!(p[3 * i] == p[3 * i + 1] && p[3 * i + 2] == p[3 * i + 1])) return false;
        }
    }
    return true;
}

int8_t contourOrientation(ShapeContour* c) {
    constexpr uint16_t reversedKnown = kContourFactsValid | kContourReversed;
    // Only a set reversed bit can be used from the cache. A clear one proves nothing, as
    // updateFactsOf also leaves it clear for open contours and for shapes not known to be simple.
    if ((c->flags & reversedKnown) == reversedKnown) return 1;
    if (!isContourClosed(c)) return 0;
    bool crosses = (c->flags & kContourCrossingKnown) ? (c->flags & kContourCrosses) : contourCrossesItself(c);
    if (crosses) return 0;
    return reversedSense(c);
}

namespace {

constexpr uint16_t kSimpleKnown = kShapeSimpleKnown | kShapeSimple;

// The facts of contour c of a shape known simple or not.
void updateFactsOf(ShapeContour* c, bool shapeSimple) {
    constexpr uint16_t known = kContourFactsValid | kContourCrossingKnown;
    if ((c->flags & known) == known) return;
    if (!isContourClosed(c)) {
        // An open contour gets a definite no to all three questions, so later calls return at
        // once.
        c->flags &= ~(kContourIsRectangle | kContourReversed | kContourCrosses);
        c->flags |= known;
        return;
    }
    if (shapeSimple && reversedSense(c) == 1) {
        c->flags |= kContourReversed | kContourFactsValid;
        c->flags &= ~kContourIsRectangle;
        return;
    }
    // The valid bit must go before the rectangle test, or isContourRectangle would hand back the
    // cached answer instead of looking at the points.
    c->flags &= ~(kContourReversed | kContourFactsValid);
    bool rect = isContourRectangle(c);
    c->flags = static_cast<uint16_t>((c->flags & ~kContourIsRectangle) | (rect ? kContourIsRectangle : 0));
    c->flags |= kContourFactsValid;
}

}  // namespace

void updateContourFacts(ShapeHandle s, int16_t contour) {
    ShapeContour* c = shapeContour(s, contour);
    // Both bits are needed: a shape whose simplicity has not been determined is treated like one
    // that is not simple.
    if (c) updateFactsOf(c, (shapeHeader(s)->flags & kSimpleKnown) == kSimpleKnown);
}

void updateShapeFlags(ShapeHandle s) {
    if (!hasBlock(s)) return;
    ShapeHeader* h = shapeHeader(s);
    h->flags |= kShapeMarkHigh | kShapeMarkLow;
    isShapeSimple(s);  // caches its answer in the header
    h = shapeHeader(s);
    // The loop below only ever sets these two bits, so answers from an earlier state have to be
    // cleared first.
    h->flags &= ~(kShapeHasSelected | kShapeHasCurves);
    int n = shapeContourCount(s);
    uint8_t* block = *s;  // nothing here moves blocks
    const bool simple = (h->flags & kSimpleKnown) == kSimpleKnown, storedClosed = shapeStoredClosed(s);
    for (int i = 0; i < n; ++i) {
        ShapeContour* c = contourAt(block, i);
        updateFactsOf(c, simple);
        if (isBezierContour(c)) h->flags |= kShapeHasCurves;
        if (!(h->flags & kShapeHasSelected) && contourRecordHasSelectedVertex(c, storedClosed)) h->flags |= kShapeHasSelected;
    }
    // The loop has left this contour's facts valid, so this reads the stored bit.
    if (n == 1 && isContourRectangle(contourAt(*s, 0))) {
        h->flags |= kShapeIsRectangle;
    } else {
        h->flags &= ~kShapeIsRectangle;
    }
    // Set last, once every answer it vouches for is in place.
    h->flags |= kShapeFactsValid;
}

bool shapeHasCurves(ShapeHandle s) {
    if (!hasBlock(s)) return false;
    if (shapeHeader(s)->flags & kShapeFactsValid) return shapeHeader(s)->flags & kShapeHasCurves;
    uint8_t* block = *s;
    for (int i = shapeContourCount(s) - 1; i >= 0; --i) {
        if (isBezierContour(contourAt(block, i))) return true;
    }
    return false;
}

bool isShapeRectangle(ShapeHandle s) {
    if (!hasBlock(s)) return false;
    ShapeHeader* h = shapeHeader(s);
    if (h->flags & kShapeFactsValid) return h->flags & kShapeIsRectangle;
    if (shapeContourCount(s) == 1 && isContourRectangle(contourAt(*s, 0))) {
        // A single rectangle cannot cross itself, so simplicity is recorded as a by-product.
        // kShapeFactsValid stays clear because curves and selection were not examined.
        h->flags |= kShapeSimpleKnown | kShapeSimple;
        return true;
    }
    return false;
}

// A null or empty shape answers true, as it has no open contour.
bool allContoursClosed(ShapeHandle s) {
    if (!hasBlock(s)) return true;
    for (int i = shapeContourCount(s) - 1; i >= 0; --i) {
        if (!isContourClosed(contourAt(*s, i))) return false;
    }
    return true;
}

uint16_t contourFlags(ShapeHandle s, int16_t contour) {
    ShapeContour* c = shapeContour(s, contour);
    if (!c) return 0;
    if (!(c->flags & kContourFactsValid)) updateContourFacts(s, contour);
    return shapeContour(s, contour)->flags;
}

uint16_t shapeFlags(ShapeHandle s) {
    if (!hasBlock(s)) return 0;
    // Runs even when the facts are marked valid, which also refreshes the selection bit; contours
    // whose facts and crossing are both known are passed over quickly.
    updateShapeFlags(s);
    return shapeHeader(s)->flags;
}
