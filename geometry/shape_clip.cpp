// Each cut finds where a contour crosses the edge line, walks the contour keeping the
// inside parts (leaving crossings as markers), sorts the crossings along the line, pairs
// them, and rebuilds closed contours that run along the line between pairs.
#include "geometry/shape_clip.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "geometry/fixed_values.h"
#include "geometry/format_rules.h"
#include "geometry/shape_boolean.h"
#include "geometry/shape_bounds.h"
#include "geometry/shape_builder.h"
#include "toolbox/fixed_math.h"

namespace {

using Contour = std::vector<FixedPoint>;

// From this format level a crossing's coordinate is rounded, before it truncated.
constexpr int16_t kRoundedCrossingLevel = 10;

// The walk in rebuildClippedContour fills in position when it passes index. A crossing it never
// passes keeps -1, and tracing a piece stops there.
struct Crossing {
    FixedPoint point;
    int32_t index;     // the contour point before the crossing
    int32_t position;  // its entry in the work array, -1 none
};

// Edges: 0 top, 1 left, 2 bottom, 3 right.
bool vertical(int edge) { return edge == 0 || edge == 2; }  // the line is v = constant
Fixed edgeCoordinate(const FixedRect& r, int edge) {
    switch (edge) {
        case 0: return r.top;
        case 1: return r.left;
        case 2: return r.bottom;
        default: return r.right;
    }
}
// Widened to 64 bits so that subtracting an edge coordinate from it cannot overflow near the ends
// of the Fixed range.
int64_t along(FixedPoint p, int edge) { return vertical(edge) ? p.v : p.h; }
// Inside the edge's half-plane by more than 16 units (positive), on the line (0), out.
int sideOf(FixedPoint p, int edge, Fixed e) {
    int64_t d = along(p, edge) - e;
    // For the bottom and right edges the inside lies at smaller coordinates, so the sign is
    // turned. With bottom at 100, a point at v = 60 gives -40, turned to 40, and counts as inside.
    if (edge >= 2) d = -d;
    return d > 16 ? 1 : d < -16 ? -1 : 0;
}

// The index of the first point past the next crossing from `start`, or -1.
int32_t nextEdgeCrossing(const Contour& c, int edge, Fixed e, int32_t start) {
    // Points on the line say nothing about the side, so they are skipped first. The walk then goes
    // on until a point reaches the far side of the 16-unit band. With the line at 100, the values
    // 200, 110, 50 give index 2, because 110 is still inside the band. An index found is at least
    // start + 1, so callers may read the point before it.
    int32_t n = static_cast<int32_t>(c.size()), i = start;
    while (i < n && std::llabs(along(c[i], edge) - e) <= 16) ++i;
    if (i >= n) return -1;
    if (along(c[i], edge) > e + 16) {
        while (i < n && along(c[i], edge) > e - 16) ++i;
    } else {
        while (i < n && along(c[i], edge) < e + 16) ++i;
    }
    return i < n ? i : -1;
}

FixedRect boundsOf(const Contour& c) {
    FixedRect r = kEmptyFixedRect;
    for (FixedPoint p : c) {
        r.top = std::min(r.top, p.v), r.bottom = std::max(r.bottom, p.v);
        r.left = std::min(r.left, p.h), r.right = std::max(r.right, p.h);
    }
    return r;
}

// a x b / c for a crossing's interpolated coordinate: rounded through FixedMulDiv from
// format level 10, in double and truncated (saturating) for earlier documents.
Fixed crossingOffset(Fixed a, Fixed b, Fixed c, int16_t level) {
    if (level >= kRoundedCrossingLevel) return FixedMulDiv(a, b, c);
    // The clamp comes before the cast because converting an out-of-range double to a 32-bit
    // integer is undefined. Truncation goes toward zero: 10 x 3 / 4 gives 7. The caller handles
    // equal coordinates itself, so c is not zero here.
    const double x = std::trunc(static_cast<double>(a) * b / c);
    return static_cast<Fixed>(std::clamp(x, static_cast<double>(kFixedMin), static_cast<double>(kFixedMax)));
}

std::vector<Crossing> findEdgeCrossings(const Contour& c, int edge, const FixedRect& rect) {
    std::vector<Crossing> list;
    Fixed e = edgeCoordinate(rect, edge);
    FixedRect b = boundsOf(c);
    // Bounds that clear the line on the inside by more than 16 units mean nothing to cut. The
    // empty list then makes rebuildClippedContour treat the contour as a whole.
    bool wholly = (edge == 0 && static_cast<int64_t>(b.top) - 16 > e) || (edge == 1 && static_cast<int64_t>(b.left) - 16 > e) ||
                  (edge == 2 && static_cast<int64_t>(b.bottom) + 16 < e) || (edge == 3 && static_cast<int64_t>(b.right) + 16 < e);
    if (wholly || c.size() < 2) return list;
    int16_t level = geometryFormatLevel();
    for (int32_t i = nextEdgeCrossing(c, edge, e, 0); i > 0; i = nextEdgeCrossing(c, edge, e, i)) {
        // p is the point after the crossing and q the one before it; the interpolation starts at
        // p.
        FixedPoint p = c[i], q = c[i - 1], x;
        if (vertical(edge)) {
            // For a line at v = 100 with p at v 200, h 50 and q at v 0, h 10, the offset is (-100
            // x -40) / -200 = -20, so the crossing lies at h = 30. Equal coordinates take p.h
            // directly, which also keeps the divisor from being zero.
            Fixed h = p.h == q.h || p.v == q.v ? p.h : p.h + crossingOffset(e - p.v, q.h - p.h, q.v - p.v, level);
            x = {e, h};
        } else {
            Fixed v = p.v == q.v || p.h == q.h ? p.v : p.v + crossingOffset(e - p.h, q.v - p.v, q.h - p.h, level);
            x = {v, e};
        }
        list.push_back({x, i - 1, -1});
    }
    // Crossings are paired later, so a lone one gets the contour's last point as its mate at any
    // level. Longer odd lists are evened out only above level 8: three crossings stay three at
    // level 8 and become four at level 9. The walk stops before the last point, so this added
    // entry keeps position -1.
    if (list.size() == 1 || (level > 8 && list.size() % 2 == 1)) {
        list.push_back({c.back(), static_cast<int32_t>(c.size()) - 1, -1});
    }
    return list;
}

// Adds a point while keeping the piece free of needless ones. It may remove the new point or the
// one before it, so the piece can end up no longer than it was.
void appendCleaned(Contour* out, FixedPoint p, int edge) {
    out->push_back(p);
    size_t n = out->size();
    if (n >= 2 && pointsWithin16(&(*out)[n - 2], &(*out)[n - 1])) {
        out->pop_back();
        n--;
    }
    if (n >= 3) {
        // Nearness does not carry over from pair to pair: 0, 16 and 32 are neighbours within 16,
        // but the outer two are not. Hence three tests before the middle point of a run along the
        // cut line is dropped.
        auto near = [edge](FixedPoint a, FixedPoint b) { return std::llabs(along(a, edge) - along(b, edge)) <= 16; };
        FixedPoint a = (*out)[n - 3], b = (*out)[n - 2], c = (*out)[n - 1];
        if (near(a, b) && near(b, c) && near(a, c)) out->erase(out->end() - 2);
    }
}

// Stored as v in the work array, with the crossing's list index in h. An ordinary point must not
// have this v, or pointOf would read its h as an index.
constexpr Fixed kMarker = kFixedMin;

void rebuildClippedContour(std::vector<Crossing>& list, const FixedRect& rect, const Contour& c, int edge,
                           std::vector<Contour>* out) {
    // Without crossings the contour is not split by this line. It is kept unchanged when its
    // bounds meet or touch the rectangle and dropped when they lie apart from it.
    if (list.empty()) {
        FixedRect b = boundsOf(c);
        if (RectIntersect(b, rect, nullptr) || (b.top <= rect.bottom && b.bottom >= rect.top && b.left <= rect.right && b.right >= rect.left)) {
            out->push_back(c);
        }
        return;
    }
    Fixed e = edgeCoordinate(rect, edge);
    int32_t n = static_cast<int32_t>(c.size()), a = 0;
    while (a < n && sideOf(c[a], edge, e) == 0) ++a;
    // A contour with no point off the line has no inside to keep and yields nothing.
    if (a >= n) return;
    bool inside = sideOf(c[a], edge, e) > 0;
    std::vector<FixedPoint> work;  // points; (kMarker, i) marks crossing i where the contour leaves
    size_t next = 0;
    while (next < list.size() && list[next].index < a) ++next;
    // The walk starts at the first point whose side is certain and stops before the last point,
    // which in a closed contour repeats the first.
    for (int32_t i = a; i <= n - 2; ++i) {
        if (inside) work.push_back(c[i]);
        if (next < list.size() && list[next].index == i) {
            list[next].position = static_cast<int32_t>(work.size());
            // A leaving crossing becomes a marker, from which the tracing jumps to its partner; an
            // entering one is stored as a plain point, from which the tracing walks on.
            work.push_back(inside ? FixedPoint{kMarker, static_cast<Fixed>(next)} : list[next].point);
            inside = !inside;
            ++next;
        }
    }
    // The leading points on the line were skipped, so the first of them is put back at the end of
    // the round.
    if (a > 0) work.push_back(c[0]);
    // Sorted along the line; neighbours in this order pair up.
    std::vector<int> order(list.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
    std::stable_sort(order.begin(), order.end(), [&](int x, int y) {
        return vertical(edge) ? list[x].point.h < list[y].point.h : list[x].point.v < list[y].point.v;
    });
    std::vector<int> partner(list.size(), -1);
    // Crossings at h = 10, 20, 40 and 50 pair as 10 with 20 and 40 with 50, the stretches where
    // the line runs through the polygon. With an odd number the last one keeps partner -1.
    for (size_t k = 0; k + 1 < order.size(); k += 2) partner[order[k]] = order[k + 1], partner[order[k + 1]] = order[k];
    std::vector<uint8_t> taken(work.size(), 0);
    auto pointOf = [&](size_t m) { return work[m].v == kMarker ? list[work[m].h].point : work[m]; };
    // Two crossings leave a single inside part, so the work array in its own order is already the
    // outline.
    if (list.size() == 2) {
        Contour piece;
        for (size_t m = 0; m < work.size(); ++m) appendCleaned(&piece, pointOf(m), edge);
        if (!piece.empty() && !(piece.back() == piece.front())) piece.push_back(piece.front());
        // Four points are the least for an area: a triangle and its repeated first point.
        if (piece.size() >= 4) out->push_back(piece);
        return;
    }
    for (size_t start = 0; start < work.size(); ++start) {
        if (taken[start]) continue;
        Contour piece;
        size_t m = start;
        size_t guard = 0;
        // Follows plain entries in order, wrapping at the end, and jumps from a marker to its
        // partner's entry. Reaching the start or a used entry ends the piece; the guard limits the
        // steps to the array's size.
        do {
            taken[m] = 1;
            appendCleaned(&piece, pointOf(m), edge);
            if (work[m].v == kMarker) {
                int p = partner[work[m].h];
                // A crossing without a partner, or whose partner has no entry, ends the piece
                // here; it is closed with what it has.
                if (p < 0 || list[p].position < 0) break;
                m = static_cast<size_t>(list[p].position);
            } else {
                m = (m + 1) % work.size();
            }
        } while (m != start && !taken[m] && ++guard <= work.size());
        if (!piece.empty()) piece.push_back(piece.front());
        if (piece.size() >= 4) out->push_back(piece);
    }
}

}  // namespace

bool clipShapeToRect(const FixedRect& rect, ShapeHandle s, ShapeHandle out) {
    if (!s || !*s) return false;
    FixedRect b;
    shapeBounds(s, &b);
    if (shapeFlags(s) & kShapeHasCurves) RectInset(&b, -16, -16);
    FixedRect c{std::max(b.top, rect.top), std::max(b.left, rect.left), std::min(b.bottom, rect.bottom), std::min(b.right, rect.right)};
    // An overlap of 16 units or less in either direction counts as nothing left. The difference is
    // taken in 64 bits because the sides may lie far apart.
    if (static_cast<int64_t>(c.bottom) - c.top <= 16 || static_cast<int64_t>(c.right) - c.left <= 16) {
        if (out) clearShape(out);
        return false;
    }
    // A rectangle cut by a rectangle is just the overlap, so no edge needs cutting.
    if (isShapeRectangle(s)) {
        if (out) setRectShape(out, c);
        return true;
    }
    if (rectWithinInset(rect, b, -17)) {
        if (out && out != s) copyShapeData(s, out);
        return true;
    }
    if (shapeHasCurves(s)) {
        // The edge cuts work on polygons; curves go through the general intersection.
        ShapeHandle box = newRectShape(rect);
        if (!box) return false;
        bool left = intersectShapes(box, s, out);
        disposeHandleRef(&box);
        return left;
    }
    std::vector<Contour> contours;
    int n = shapeHeader(s)->contourCount;
    for (int k = 0; k < n; ++k) {
        ShapeContour* contour = contourAt(*s, k);
        // The points are copied out of the block, so the cuts work on plain vectors. Contour flags
        // and kind bytes do not come along; the result's contours are added with flags 0.
        contours.emplace_back(contourPoints(contour), contourPoints(contour) + contourPointCount(contour));
    }
    // Each edge cuts what the edge before it left, so one contour may become several or none along
    // the way.
    for (int edge = 0; edge < 4; ++edge) {
        std::vector<Contour> next;
        for (const Contour& contour : contours) {
            std::vector<Crossing> list = findEdgeCrossings(contour, edge, rect);
            rebuildClippedContour(list, rect, contour, edge, &next);
        }
        contours.swap(next);
    }
    // The result is built in its own shape, which lets out be the input.
    ShapeHandle result = newEmptyShape();
    if (!result) return false;
    for (const Contour& contour : contours) {
        if (contour.size() > INT16_MAX || shapeContourCount(result) >= INT16_MAX) {
            // More than a shape can hold: a failure, never a smaller shape.
            disposeHandleRef(&result);
            if (out) clearShape(out);
            MemoryErrorRaise(memFullErr);
            return false;
        }
        addShapeContour(result, contour.data(), static_cast<int32_t>(contour.size()), static_cast<int32_t>(contour.size()), 0, 0);
    }
    invalidateShapeBounds(result, -1);
    // Read from the result itself, so the answer is the same when out is null.
    bool left = !isEmptyShape(result);
    if (out) copyShapeData(result, out);
    disposeHandleRef(&result);
    return left;
}
