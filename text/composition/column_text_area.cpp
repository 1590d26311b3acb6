/*
 * Works out what a runaround region leaves of a column rectangle, and whether the remainder is
 * itself a rectangle. The column less the region is built as a temporary region whose bounds
 * replace the caller's rectangle. From kSimpleRunaroundVersion on, a remainder of a single contour
 * is also tested corner by corner, and when it passes, its corners give the column and the inset.
 * The rectangle is changed in place, so a caller that needs the full column must keep a copy.
 */
#include "text/composition/column_text_area.h"

#include <algorithm>
#include <cstdlib>

#include "geometry/shape_bounds.h"

namespace {

constexpr int kPolygonRectanglePoints = 5;
constexpr int kBezierRectanglePoints = 15;
constexpr uint8_t kCornerKindBit = 0x01;

// The difference is taken in 64 bits because two 32-bit coordinates of opposite sign can lie
// further apart than 32 bits hold.
bool near(Fixed a, Fixed b) { return std::llabs(int64_t(a) - b) <= kRectangleCornerTolerance; }
bool samePoint(const FixedPoint& a, const FixedPoint& b) { return near(a.v, b.v) && near(a.h, b.h); }

}  // namespace

bool isAxisAlignedRectangle(const ShapeContour* contour, FixedPoint corners[4]) {
    if (!contour) return false;
    const bool bezier = isBezierContour(contour);
    const int count = contourPointCount(contour);
    if (count != (bezier ? kBezierRectanglePoints : kPolygonRectanglePoints)) return false;
    const FixedPoint* points = contourPoints(contour);
    // A Bezier contour keeps (before, anchor, after) triples: its corners are the anchors.
    const int stride = bezier ? 3 : 1, first = bezier ? 1 : 0;
    FixedPoint q[5];
    // For a Bezier contour this reads points 1, 4, 7, 10 and 13; for a polygon, points 0 to 4.
    for (int k = 0; k < 5; ++k) q[k] = points[first + k * stride];
    if (!samePoint(q[4], q[0])) return false;
    // The edges must run horizontal and vertical in turn, whichever comes first.
    bool alternate[2] = {true, true};
    // alternate[0] stands for a contour whose first edge is horizontal, alternate[1] for one whose
    // first edge is vertical. With (v, h) points (0,0), (0,10), (20,10), (20,0) the edges run
    // horizontal, vertical, horizontal, vertical, so only alternate[0] survives.
    for (int i = 0; i < 4; ++i) {
        const bool horizontal = near(q[i].v, q[i + 1].v), vertical = near(q[i].h, q[i + 1].h);
        const bool even = i % 2 == 0;
        alternate[0] = alternate[0] && (even ? horizontal : vertical);
        alternate[1] = alternate[1] && (even ? vertical : horizontal);
    }
    if (!alternate[0] && !alternate[1]) return false;
    if (contour->flags & kContourHasKinds) {
        const uint8_t* kinds = contourKinds(const_cast<ShapeContour*>(contour));
        // Four kinds are enough, since the fifth point repeats the first.
        for (int k = 0; k < 4; ++k)
            if (!(kinds[k] & kCornerKindBit)) return false;
    }
    // Start at the top left corner and go around the contour from it.
    Fixed top = q[0].v;
    for (int k = 1; k < 4; ++k) top = std::min(top, q[k].v);
    int c = -1;
    // Of the corners level with the top, the leftmost wins. For (20,0), (0,0), (0,10), (20,10) top
    // is 0 and c becomes 1. The corner that supplied top always matches, so c is never left at -1.
    for (int k = 0; k < 4; ++k)
        if (near(q[k].v, top) && (c < 0 || q[k].h < q[c].h)) c = k;
    corners[0] = q[c];
    // The contour's own direction is kept, so corners[1] may be the top right or the bottom left
    // corner.
    corners[1] = q[(c + 1) % 4];
    corners[2] = q[(c + 2) % 4];
    corners[3] = q[(c + 3) % 4];
    return true;
}

ColumnArea columnTextArea(const RegionRef& runaround, FixedRect* column, int16_t compositionVersion) {
    ColumnArea area;
    // Nothing to subtract: the column stays untouched and counts as simple at any composition
    // version.
    if (regionRefIsEmpty(&runaround)) {
        area.empty = area.simple = true;
        return area;
    }
    // Kept because *column is overwritten below, while the inset is measured against the full
    // width.
    const FixedRect original = *column;
    RegionRef rest = newRectRegionRef(column, kRegionFlagShape);
    // A failed subtraction is handled like a column that is wholly covered: the rectangle becomes
    // zero.
    const bool left = subtractRegionRef(&rest, &runaround, &rest);
    if (!left || regionRefIsEmpty(&rest)) {
        area.empty = true;
        *column = FixedRect{};
    } else {
        FixedRect bounds = kEmptyFixedRect;
        // A shape gives fractional bounds; otherwise the region's whole-number rectangle is
        // shifted to 16.16, so 3 becomes 0x30000.
        if (ShapeHandle shape = regionRefShape(rest)) {
            shapeBounds(shape, &bounds);
        } else if (IntRect r; regionRefBounds(rest.kind, rest.region, &r)) {
            bounds = FixedRect{Fixed(r.top) << 16, Fixed(r.left) << 16, Fixed(r.bottom) << 16, Fixed(r.right) << 16};
        }
        // Bounds whose edges are in the wrong order are not taken over, and the column keeps its
        // value.
        if (bounds.top <= bounds.bottom && bounds.left <= bounds.right &&
            (bounds.top != column->top || bounds.left != column->left || bounds.bottom != column->bottom ||
             bounds.right != column->right))
            *column = bounds;
    }
    area.simple = area.empty;
    if (compositionVersion >= kSimpleRunaroundVersion && !area.empty) {
        ShapeHandle shape = regionRefShape(rest);
        FixedPoint corners[4];
        if (shape && contourCount(shape) == 1 && isAxisAlignedRectangle(shapeContour(shape, 0), corners)) {
            area.simple = true;
            // Corners may differ within the tolerance, so the rectangle is taken as the extent of
            // all four and not from two opposite ones.
            FixedRect r{corners[0].v, corners[0].h, corners[0].v, corners[0].h};
            for (const FixedPoint& p : corners) {
                r.top = std::min(r.top, p.v), r.bottom = std::max(r.bottom, p.v);
                r.left = std::min(r.left, p.h), r.right = std::max(r.right, p.h);
            }
            *column = r;
            // A column 100 wide that keeps 70 gets an inset of 30, whichever side was cut; one
            // that lost only height gets 0.
            area.inset = Fixed(int64_t(original.right - original.left) - (r.right - r.left));
        }
    }
    // The shape read above came from this region, so it is disposed of only after the last use of
    // the shape.
    disposeRegionRef(&rest);
    return area;
}
