// Even-odd point tests. Edges are tested by exact integer comparisons: a crossing counts
// when the edge meets the point's horizontal line strictly to the left of the point, and
// an edge counts at its smaller-v end but not at its larger one, so that a point on a
// shared vertex is counted once.
#include "geometry/point_in_shape.h"

#include <algorithm>
#include <cmath>

#include <algorithm>

#include "geometry/fixed_values.h"
#include "geometry/cubic_segment.h"
#include "geometry/shape_bounds.h"

namespace {

using Wide = __int128;

// A point in the working units of the test (doubled or not), without overflow.
struct WorkPoint {
    int64_t v, h;
};

WorkPoint work(FixedPoint p, int shift) {
    return WorkPoint{static_cast<int64_t>(p.v) * (int64_t{1} << shift), static_cast<int64_t>(p.h) * (int64_t{1} << shift)};
}

// Whether the line through a (smaller v) and b meets the line v strictly left of h.
// Exact: the products are taken in 128 bits.
bool chordLeftOf(WorkPoint a, WorkPoint b, int64_t v, int64_t h) {
    int64_t dv = b.v - a.v, dh = b.h - a.h;
    if (dv < 0) dv = -dv, dh = -dh;
    // The crossing's h is a.h + (v - a.v) dh / dv; compare it with h (dv > 0).
    return static_cast<Wide>(v - a.v) * dh < static_cast<Wide>(h - a.h) * dv;
}

// One polygon edge: counts when v lies in [smaller, larger) of its ends and the edge
// crosses left of h.
bool edgeCrosses(WorkPoint p0, WorkPoint p1, int64_t v, int64_t h) {
    if (p0.v == p1.v) return false;
    if (p0.v > p1.v) std::swap(p0, p1);
    if (v < p0.v || v >= p1.v) return false;
    if (h < p0.h && h < p1.h) return false;
    if (h >= p0.h && h >= p1.h) return true;
    return chordLeftOf(p0, p1, v, h);
}

bool polygonCrossingsOdd(const ShapeContour* c, int64_t v, int64_t h, int shift) {
    int n = contourPointCount(c);
    if (n < 2) return false;
    const FixedPoint* p = contourPoints(c);
    bool odd = false;
    WorkPoint prev = work(p[0], shift);
    for (int i = 1; i < n; ++i) {
        WorkPoint next = work(p[i], shift);
        if (edgeCrosses(prev, next, v, h)) odd = !odd;
        prev = next;
    }
    return odd;
}

// The rectangle in the working units of the test (doubled when shift is 1).
bool rectContains(const FixedRect& r, Fixed v, Fixed h, int shift) {
    // In 64 bits: the stored box of an empty contour is the inverted extreme rectangle.
    const int64_t scale = int64_t{1} << shift;
    return v >= r.top * scale && v <= r.bottom * scale && h >= r.left * scale && h <= r.right * scale;
}

// Values beyond this, doubled, would leave the 32-bit range.
bool fitsDoubled(const FixedRect& r) {
    auto fits = [](Fixed x) { return x <= 0x3FFFFFFF && x >= -0x40000000; };
    return fits(r.top) && fits(r.left) && fits(r.bottom) && fits(r.right);
}

}  // namespace

ContourPlaces::ContourPlaces(ShapeHandle s) : shape_(s) {
    int n = s && *s ? shapeContourCount(s) : 0;
    if (n == 0) return;
    shapeBoundsWithControls(s, &bounds_);
    boxes_.resize(n);
    uint8_t* block = *s;  // nothing here moves blocks
    for (int i = 0; i < n; ++i) contourBoundsWithControls(contourAt(block, i), &boxes_[i]);
    int side = std::max(1, static_cast<int>(std::sqrt(static_cast<double>(n))));
    rows_ = cols_ = side;
    int64_t cellV = std::max<int64_t>(1, (static_cast<int64_t>(bounds_.bottom) - bounds_.top) / side + 1);
    int64_t cellH = std::max<int64_t>(1, (static_cast<int64_t>(bounds_.right) - bounds_.left) / side + 1);
    perCellV_ = 1.0 / static_cast<double>(cellV);
    perCellH_ = 1.0 / static_cast<double>(cellH);
    // Each box's cells, found once; then the counts per cell, and the contours, each
    // cell's in contour order.
    struct Span {
        int32_t r0, r1, c0, c1;
    };
    std::vector<Span> spans(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const FixedRect& r = boxes_[i];
        spans[i] = r.top > r.bottom || r.left > r.right
                       ? Span{0, -1, 0, -1}
                       : Span{static_cast<int32_t>(rowOf(r.top)), static_cast<int32_t>(rowOf(r.bottom)),
                              static_cast<int32_t>(colOf(r.left)), static_cast<int32_t>(colOf(r.right))};
    }
    auto cellsOf = [&](const Span& span, auto&& visit) {
        for (int32_t row = span.r0; row <= span.r1; ++row) {
            for (int32_t col = span.c0; col <= span.c1; ++col) visit(row * cols_ + col);
        }
    };
    cellStart_.assign(static_cast<size_t>(rows_) * cols_ + 1, 0);
    for (int i = 0; i < n; ++i) cellsOf(spans[i], [&](int32_t c) { ++cellStart_[c + 1]; });
    for (size_t c = 1; c < cellStart_.size(); ++c) cellStart_[c] += cellStart_[c - 1];
    cellContours_.resize(cellStart_.back());
    std::vector<int32_t> fill(cellStart_.begin(), cellStart_.end() - 1);
    for (int i = 0; i < n; ++i) cellsOf(spans[i], [&](int32_t c) { cellContours_[fill[c]++] = static_cast<int16_t>(i); });
}

// Cells by multiplying with the reciprocals of their sides: boxes and points go through
// the same order-keeping map, so a point's cell lists every box that holds it.
int64_t ContourPlaces::rowOf(int64_t v) const {
    return std::clamp<int64_t>(static_cast<int64_t>(static_cast<double>(v - bounds_.top) * perCellV_), 0, rows_ - 1);
}

int64_t ContourPlaces::colOf(int64_t h) const {
    return std::clamp<int64_t>(static_cast<int64_t>(static_cast<double>(h - bounds_.left) * perCellH_), 0, cols_ - 1);
}

bool ContourPlaces::inside(Fixed v, Fixed h, bool doubled) const {
    if (boxes_.empty()) return false;
    if (doubled && !fitsDoubled(bounds_)) {
        v = static_cast<Fixed>((static_cast<int64_t>(v) + 1) >> 1);
        h = static_cast<Fixed>((static_cast<int64_t>(h) + 1) >> 1);
        doubled = false;
    }
    int shift = doubled ? 1 : 0;
    if (!rectContains(bounds_, v, h, shift)) return false;
    int64_t pv = static_cast<int64_t>(v) >> shift, ph = static_cast<int64_t>(h) >> shift;
    int32_t cell = static_cast<int32_t>(rowOf(pv) * cols_ + colOf(ph));
    bool in = false;
    for (int32_t k = cellStart_[cell]; k < cellStart_[cell + 1]; ++k) {
        int16_t c = cellContours_[k];
        if (rectContains(boxes_[c], v, h, shift) && contourCrossingsOdd(v, h, shape_, c, doubled)) in = !in;
    }
    return in;
}

bool pointInShape(Fixed v, Fixed h, ShapeHandle s, int16_t* outContour, uint8_t* outAny, bool doubled) {
    if (outContour) *outContour = -1;
    if (!s || !*s) {
        if (outAny) *outAny = 0;
        return false;
    }
    FixedRect b;
    shapeBoundsWithControls(s, &b);
    if (doubled && !fitsDoubled(b)) {
        v = static_cast<Fixed>((static_cast<int64_t>(v) + 1) >> 1);
        h = static_cast<Fixed>((static_cast<int64_t>(h) + 1) >> 1);
        doubled = false;
    }
    int shift = doubled ? 1 : 0;
    if (!rectContains(b, v, h, shift)) {
        if (outAny) *outAny = 0;
        return false;
    }
    bool inside = false;
    bool any = false;
    for (int i = shapeHeader(s)->contourCount - 1; i >= 0; --i) {
        ShapeContour* c = contourAt(*s, i);
        FixedRect cb;
        contourBoundsWithControls(c, &cb);
        if (!rectContains(cb, v, h, shift)) continue;
        if (contourCrossingsOdd(v, h, s, static_cast<int16_t>(i), doubled)) inside = !inside;
        if (inside) {
            any = true;
            if (outContour) {
                if (outAny) *outAny = 1;
                *outContour = static_cast<int16_t>(i);
                return true;
            }
        }
    }
    if (outAny) *outAny = any;
    return inside;
}

bool contourCrossingsOdd(Fixed v, Fixed h, ShapeHandle s, int16_t c, bool doubled) {
    ShapeContour* contour = shapeContour(s, c);
    if (!contour) return false;
    if (!isBezierContour(contour)) return polygonCrossingsOdd(contour, v, h, doubled ? 1 : 0);
    bool odd = false;
    for (int k = contourVertexCount(contour) - 2; k >= 0; --k) {
        const FixedPoint* p = contourPoints(contour) + 3 * k + 1;
        if (segmentCrossingCount(v, h, p, p + 1, p + 2, p + 3, doubled) & 1) odd = !odd;
    }
    return odd;
}

int16_t segmentCrossingCount(Fixed v, Fixed h, const FixedPoint* p0, const FixedPoint* p1, const FixedPoint* p2,
                             const FixedPoint* p3, bool doubled) {
    FixedPoint pts[4] = {*p0, *p1, *p2, *p3};
    if (doubled) {
        for (FixedPoint& p : pts) p = FixedPoint{static_cast<Fixed>(static_cast<uint32_t>(p.v) << 1),
                                                 static_cast<Fixed>(static_cast<uint32_t>(p.h) << 1)};
    }
    Fixed minH = pts[0].h, minV = pts[0].v, maxV = pts[0].v;
    for (const FixedPoint& p : pts) {
        minH = std::min(minH, p.h);
        minV = std::min(minV, p.v);
        maxV = std::max(maxV, p.v);
    }
    if (h < minH || v < minV || v > maxV) return 0;

    // The parameters of the extrema of h and v cut the segment into pieces that are
    // monotone in both coordinates.
    Fixed roots[4];
    int n = derivativeRoots(pts[0].h, pts[1].h, pts[2].h, pts[3].h, &roots[0], &roots[1]);
    n += derivativeRoots(pts[0].v, pts[1].v, pts[2].v, pts[3].v, &roots[n], &roots[n + 1]);
    Fixed cuts[6];
    int m = 0;
    cuts[m++] = 0;
    bool used[4] = {};
    for (int pick = 0; pick < n; ++pick) {
        int best = -1;
        for (int i = 0; i < n; ++i) {
            if (!used[i] && (best < 0 || roots[i] < roots[best])) best = i;
        }
        used[best] = true;
        if (roots[best] > 0 && roots[best] < kFixedOne) cuts[m++] = roots[best];
    }
    cuts[m++] = kFixedOne;
    int16_t count = 0;
    for (int i = 0; i + 1 < m; ++i) {
        if (monotoneCrossing(cuts[i + 1], cuts[i], v, h, pts)) ++count;
    }
    return count;
}

bool monotoneCrossing(Fixed t1, Fixed t0, Fixed v, Fixed h, const FixedPoint* points) {
    const BezierSegment* seg = reinterpret_cast<const BezierSegment*>(points);
    FixedPoint e0 = segmentPointAt(*seg, t0);
    FixedPoint e1 = segmentPointAt(*seg, t1);
    // Half-open the other way from polygon edges: the larger end is included.
    if (!(std::min(e0.v, e1.v) < v && v <= std::max(e0.v, e1.v))) return false;
    Fixed lo = t0, hi = t1;
    FixedPoint plo = e0, phi = e1;
    if (e1.v > e0.v) std::swap(lo, hi), std::swap(plo, phi);  // lo: the larger-v end
    if (!startHandleRetracted(*seg) || !endHandleRetracted(*seg)) {
        while (std::abs(static_cast<int64_t>(lo) - hi) > 2) {
            Fixed mid = static_cast<Fixed>((static_cast<int64_t>(lo) + hi) >> 1);
            FixedPoint p = segmentPointAt(*seg, mid);
            if (v < p.v) {
                lo = mid;
                plo = p;
            } else if (p.v == v) {
                return p.h < h;
            } else {
                hi = mid;
                phi = p;
            }
        }
    }
    // The chord between the bracketing points, from its smaller-v end.
    return chordLeftOf(work(phi, 0), work(plo, 0), v, h);
}

int32_t countLineCrossings(ShapeHandle s, Fixed v) {
    if (!s || !*s) return 0;
    int32_t count = 0;
    auto meets = [v](Fixed a, Fixed b) { return std::min(a, b) <= v && v <= std::max(a, b); };
    for (int i = 0; i < shapeHeader(s)->contourCount; ++i) {
        const ShapeContour* c = contourAt(*s, i);
        const FixedPoint* p = contourPoints(c);
        int step = isBezierContour(c) ? 3 : 1;
        int first = isBezierContour(c) ? 1 : 0;
        int n = contourPointCount(c);
        for (int k = first; k + step < n; k += step) {
            if (meets(p[k].v, p[k + step].v)) ++count;
        }
    }
    return count;
}

int32_t estimateRegionBytes(ShapeHandle s) {
    if (!s || !*s) return 32;
    if (shapeHeader(s)->contourCount == 1) {
        const ShapeContour* c = contourAt(*s, 0);
        bool curves = shapeHasCurves(s);
        if (contourPointCount(c) == (curves ? 15 : 5) && isBezierContour(c) == curves) {
            const FixedPoint* p = contourPoints(c);
            int step = curves ? 3 : 1, first = curves ? 1 : 0;
            FixedPoint a[4];
            for (int i = 0; i < 4; ++i) a[i] = p[first + step * i];
            if ((a[0].h == a[1].h && a[2].h == a[3].h && a[0].v == a[3].v && a[1].v == a[2].v) ||
                (a[0].h == a[3].h && a[1].h == a[2].h && a[0].v == a[1].v && a[3].v == a[2].v))
                return 48;
        }
    }
    FixedRect b;
    shapeBoundsWithControls(s, &b);
    int64_t height = static_cast<int64_t>(b.bottom) - b.top;
    int16_t points = static_cast<int16_t>((height + 0x8000) >> 16);
    int64_t total = 0;
    for (int i = 0; i < 3; ++i) {
        int64_t line = b.top + height / 8 + i * (height / 4);
        if (line < kFixedMin || line > kFixedMax) continue;
        int32_t k = (countLineCrossings(s, static_cast<Fixed>(line)) + 1) / 2;
        total += static_cast<int64_t>(k) * (points / 3);
    }
    return static_cast<int32_t>((total + 2) * 16);
}
