/*
 * Regions are sets of pixels, each held as a pixman region inside a GDI object and reached through
 * an HRGN. Calls resolve the handle first, and a handle that yields no region gives an error
 * value, a false or empty answer, or no action. Polygons and matrix transforms are turned into
 * one-row spans in order of growing y, which a shared helper unions band by band. Insetting and
 * mapping build their result aside and then put it into the same object, so the caller's handle
 * stays good. Functions that return a new HRGN leave its deletion to the caller.
 */
#include "toolbox/regions.h"

#include <pixman.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {
// Owns its pixman region: set up empty on construction and released on destruction, so code that
// replaces the pixels must leave an initialised region behind.
struct RegionObject : GdiObject {
    static constexpr GdiKind kKind = GdiKind::region;
    RegionObject() : GdiObject(kKind) { pixman_region32_init(&pixels); }
    ~RegionObject() override { pixman_region32_fini(&pixels); }
    pixman_region32_t pixels;
};

RegionObject* regionOf(HRGN h) { return GdiObjectAs<RegionObject>(h); }

// Classifies by pixman's rectangle count, so an L shape, which needs two rectangles, is already
// complex.
int complexity(const pixman_region32_t* r) {
    int n = pixman_region32_n_rects(r);
    return n == 0 ? kRegionNull : n == 1 ? kRegionSimple : kRegionComplex;
}

// Normalises a rectangle the way the system does: the edges are ordered first.
void setRect(pixman_region32_t* r, int32_t l, int32_t t, int32_t rt, int32_t b) {
    // The edges must be in order before the unsigned widths are taken: left 10 and right 4 become
    // 4 to 10, width 6. Equal edges give an empty region.
    if (l > rt) std::swap(l, rt);
    if (t > b) std::swap(t, b);
    pixman_region32_fini(r);
    if (l == rt || t == b) pixman_region32_init(r);
    else pixman_region32_init_rect(r, l, t, static_cast<unsigned>(rt - l), static_cast<unsigned>(b - t));
}

constexpr int32_t kScanLimit = 1 << 17;

// Adds spans given row by row (in rows of growing y) to a region, one band at a time;
// pixman coalesces equal neighbouring bands.
void unionRows(pixman_region32_t* out, const std::vector<pixman_box32_t>& boxes) {
    // Boxes of one row must lie next to each other in the vector, since a change of y1 ends the
    // band. Spans within a band may touch; pixman merges them.
    pixman_region32_t row;
    for (size_t i = 0; i < boxes.size();) {
        size_t j = i;
        while (j < boxes.size() && boxes[j].y1 == boxes[i].y1) ++j;
        pixman_region32_init_rects(&row, &boxes[i], static_cast<int>(j - i));
        pixman_region32_union(out, out, &row);
        pixman_region32_fini(&row);
        i = j;
    }
}

// Scan conversion at pixel centres: each row y is sampled at y + 0.5, and a span covers
// the pixels whose centres lie between two crossings.
// Only rows from rowsFrom to rowsTo are scanned.
void fillPolygons(pixman_region32_t* out, const SysPoint* pts, const int32_t* counts,
                  int32_t polygons, int fillMode, int32_t rowsFrom = -kScanLimit, int32_t rowsTo = kScanLimit) {
    // Edges are stored top to bottom, so y0 < y1 holds for each; dir keeps the original direction,
    // 1 for down and -1 for up, for the winding count.
    struct Edge { double x0, y0, x1, y1; int dir; };
    std::vector<Edge> edges;
    int32_t top = INT32_MAX, bottom = INT32_MIN;
    const SysPoint* p = pts;
    for (int32_t k = 0; k < polygons; ++k) {
        int32_t n = counts[k];
        // A polygon of fewer than three points covers nothing.
        for (int32_t i = 0; n >= 3 && i < n; ++i) {
            SysPoint a = p[i], b = p[(i + 1) % n];
            top = std::min(top, a.y);
            bottom = std::max(bottom, a.y);
            // A horizontal edge crosses no row centre, and its zero height would be a division by
            // zero in the crossing formula.
            if (a.y == b.y) continue;
            if (a.y < b.y) edges.push_back({double(a.x), double(a.y), double(b.x), double(b.y), 1});
            else edges.push_back({double(b.x), double(b.y), double(a.x), double(a.y), -1});
        }
        // Skipped polygons still advance the pointer, or the next polygon would start at the wrong
        // point.
        p += n;
    }
    std::vector<pixman_box32_t> boxes;
    std::vector<std::pair<double, int>> xs;
    // Rows are scanned inside the coordinate space of the drawing layer only, so that a
    // polygon with far-off points costs no more than one that is cut there.
    top = std::max({top, -kScanLimit, rowsFrom});
    // Without usable points top stays at INT32_MAX and bottom at INT32_MIN, so no row is scanned
    // and the result is empty.
    bottom = std::min({bottom, kScanLimit, rowsTo});
    for (int32_t y = top; y < bottom; ++y) {
        double sy = y + 0.5;
        xs.clear();
        for (const Edge& e : edges) {
            // Vertices have whole coordinates and samples lie at halves, so a sample does not land
            // on a vertex and closed outlines give an even number of crossings.
            if (sy < e.y0 || sy >= e.y1) continue;
            xs.push_back({e.x0 + (sy - e.y0) * (e.x1 - e.x0) / (e.y1 - e.y0), e.dir});
        }
        std::sort(xs.begin(), xs.end());
        int winding = 0;
        for (size_t i = 0; i + 1 < xs.size(); ++i) {
            // For two nested squares drawn in the same direction the count runs 1, 2, 1, 0 under
            // winding, filling the inner one; the other mode counts 1, 2, 3, 4 and leaves it a
            // hole.
            winding += fillMode == kFillWinding ? xs[i].second : 1;
            bool inside = fillMode == kFillWinding ? winding != 0 : (winding & 1) != 0;
            if (!inside) continue;
            // pixels x with xa <= x + 0.5 < xb
            auto x0 = static_cast<int32_t>(std::clamp(std::ceil(xs[i].first - 0.5), -double(kScanLimit), double(kScanLimit)));
            // Crossings at 2.3 and 5.5 give x0 = 2 and x1 = 5: pixels 2, 3 and 4. Pixel 5, centred
            // exactly on the right crossing, belongs to the next span, so neighbouring shapes do
            // not share it.
            auto x1 = static_cast<int32_t>(std::clamp(std::ceil(xs[i + 1].first - 0.5), -double(kScanLimit), double(kScanLimit)));
            if (x1 > x0) boxes.push_back({x0, y, x1, y + 1});
        }
    }
    pixman_region32_fini(out);
    pixman_region32_init(out);
    unionRows(out, boxes);
}

HRGN newRegion() { return GdiObjectAdd(std::make_unique<RegionObject>()); }
}  // namespace

// Hands out the object's own pixels, not a copy: changes through the pointer change the region,
// and it dies with the object.
pixman_region32* RegionPixels(HRGN rgn) {
    RegionObject* r = regionOf(rgn);
    return r ? &r->pixels : nullptr;
}

HRGN CreateRectRgn(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    HRGN h = newRegion();
    setRect(&regionOf(h)->pixels, left, top, right, bottom);
    return h;
}

HRGN CreateRectRgnIndirect(const SysRect* r) {
    return r ? CreateRectRgn(r->left, r->top, r->right, r->bottom) : 0;
}

bool SetRectRgn(HRGN rgn, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    RegionObject* r = regionOf(rgn);
    if (!r) return false;
    setRect(&r->pixels, left, top, right, bottom);
    return true;
}

// The destination must already exist and may also be one of the sources. For a copy, b is ignored
// and need not be a region.
int CombineRgn(HRGN dst, HRGN a, HRGN b, int mode) {
    RegionObject* d = regionOf(dst);
    RegionObject* ra = regionOf(a);
    RegionObject* rb = mode == kCombineCopy ? nullptr : regionOf(b);
    if (!d || !ra || (mode != kCombineCopy && !rb)) return kRegionError;
    pixman_region32_t* out = &d->pixels;
    bool ok = true;
    switch (mode) {
    case kCombineAnd: ok = pixman_region32_intersect(out, &ra->pixels, &rb->pixels); break;
    case kCombineOr: ok = pixman_region32_union(out, &ra->pixels, &rb->pixels); break;
    case kCombineDiff: ok = pixman_region32_subtract(out, &ra->pixels, &rb->pixels); break;
    case kCombineCopy: ok = pixman_region32_copy(out, &ra->pixels); break;
    case kCombineXor: {
        // Both differences go into temporaries because out may be a source, and writing to it
        // early would spoil the second subtraction. Spans 0 to 10 and 5 to 15 give 0 to 5 and 10
        // to 15.
        pixman_region32_t ab, ba;
        pixman_region32_init(&ab);
        pixman_region32_init(&ba);
        ok = pixman_region32_subtract(&ab, &ra->pixels, &rb->pixels) &&
             pixman_region32_subtract(&ba, &rb->pixels, &ra->pixels) &&
             pixman_region32_union(out, &ab, &ba);
        pixman_region32_fini(&ab);
        pixman_region32_fini(&ba);
        break;
    }
    default: return kRegionError;
    }
    return ok ? complexity(out) : kRegionError;
}

int OffsetRgn(HRGN rgn, int32_t dx, int32_t dy) {
    RegionObject* r = regionOf(rgn);
    if (!r) return kRegionError;
    pixman_region32_translate(&r->pixels, dx, dy);
    return complexity(&r->pixels);
}

int GetRgnBox(HRGN rgn, SysRect* box) {
    RegionObject* r = regionOf(rgn);
    if (!r || !box) return kRegionError;
    if (!pixman_region32_not_empty(&r->pixels)) {
        *box = {0, 0, 0, 0};
        return kRegionNull;
    }
    const pixman_box32_t* e = pixman_region32_extents(&r->pixels);
    *box = {e->x1, e->y1, e->x2, e->y2};
    return complexity(&r->pixels);
}

HRGN CreatePolygonRgn(const SysPoint* points, int32_t count, int fillMode) {
    return CreatePolyPolygonRgn(points, &count, 1, fillMode);
}

HRGN CreatePolyPolygonRgn(const SysPoint* points, const int32_t* counts, int32_t polygons, int fillMode) {
    return CreatePolyPolygonRgnInRows(points, counts, polygons, fillMode, -kScanLimit, kScanLimit);
}

// Scans from rowsFrom up to but not including rowsTo, so a caller that needs a few rows of a tall
// shape pays for those alone.
HRGN CreatePolyPolygonRgnInRows(const SysPoint* points, const int32_t* counts, int32_t polygons, int fillMode,
                                int32_t rowsFrom, int32_t rowsTo) {
    if (!points || !counts || polygons < 1) return 0;
    // Counts are checked before the region is created: a negative one would move the point pointer
    // backwards. Counts of 0 to 2 are accepted and cover nothing.
    for (int32_t k = 0; k < polygons; ++k)
        if (counts[k] < 0) return 0;
    HRGN h = newRegion();
    fillPolygons(&regionOf(h)->pixels, points, counts, polygons, fillMode, rowsFrom, rowsTo);
    return h;
}

bool PtInRegion(HRGN rgn, int32_t x, int32_t y) {
    RegionObject* r = regionOf(rgn);
    return r && pixman_region32_contains_point(&r->pixels, x, y, nullptr);
}

// Partial overlap is enough for true; an empty rectangle touches nothing.
bool RectInRegion(HRGN rgn, const SysRect* rc) {
    RegionObject* r = regionOf(rgn);
    if (!r || !rc || SysRectIsEmpty(*rc)) return false;
    pixman_box32_t box{rc->left, rc->top, rc->right, rc->bottom};
    return pixman_region32_contains_rectangle(&r->pixels, &box) != PIXMAN_REGION_OUT;
}

bool EqualRgn(HRGN a, HRGN b) {
    RegionObject* ra = regionOf(a);
    RegionObject* rb = regionOf(b);
    return ra && rb && pixman_region32_equal(&ra->pixels, &rb->pixels);
}

// Returns the full number of rectangles even when max is smaller, so a call with max 0 leaves out
// untouched and tells how much room is needed.
int32_t GetRegionRects(HRGN rgn, SysRect* out, int32_t max) {
    RegionObject* r = regionOf(rgn);
    if (!r) return 0;
    int n = 0;
    const pixman_box32_t* boxes = pixman_region32_rectangles(&r->pixels, &n);
    for (int i = 0; i < n && i < max; ++i) out[i] = {boxes[i].x1, boxes[i].y1, boxes[i].x2, boxes[i].y2};
    return n;
}

bool RegionIsEmpty(HRGN rgn) {
    RegionObject* r = regionOf(rgn);
    return !r || !pixman_region32_not_empty(&r->pixels);
}

bool RectTouchesRegion(const IntRect* r, HRGN rgn) {
    if (!r) return false;
    SysRect s{r->left, r->top, r->right, r->bottom};
    return RectInRegion(rgn, &s);
}

namespace {
// Grows every rectangle by dx and dy on each side: the union is the region swept by a
// box of that size, exactly.
void grow(pixman_region32_t* r, int32_t dx, int32_t dy) {
    int n = 0;
    const pixman_box32_t* b = pixman_region32_rectangles(r, &n);
    std::vector<pixman_box32_t> grown(b, b + n);
    for (auto& g : grown) {
        g.x1 -= dx; g.x2 += dx;
        g.y1 -= dy; g.y2 += dy;
    }
    pixman_region32_t result;
    pixman_region32_init(&result);
    pixman_region32_t one;
    for (auto& g : grown) {
        pixman_region32_init_rect(&one, g.x1, g.y1, static_cast<unsigned>(g.x2 - g.x1),
                                  static_cast<unsigned>(g.y2 - g.y1));
        pixman_region32_union(&result, &result, &one);
        pixman_region32_fini(&one);
    }
    // The struct assignment hands result's storage over to r, so r's old storage is released first
    // and result must not be finalised.
    pixman_region32_fini(r);
    *r = result;
}
}  // namespace

// Positive amounts shrink and negative ones grow. Shrinking 0 to 10 by 3 takes the outside strips
// -4 to 0 and 10 to 14, grows them to -7 to 3 and 7 to 17, and subtracts them, leaving 3 to 7.
// Holes widen in the same way.
void RegionInset(HRGN rgn, int32_t dh, int32_t dv) {
    RegionObject* ro = regionOf(rgn);
    if (!ro || !pixman_region32_not_empty(&ro->pixels)) return;
    pixman_region32_t* r = &ro->pixels;
    // Growing and shrinking are done one axis at a time, so that mixed signs work.
    auto axis = [r](int32_t d, bool horizontal) {
        if (d == 0) return;
        int32_t dx = horizontal ? std::abs(d) : 0, dy = horizontal ? 0 : std::abs(d);
        if (d < 0) {
            grow(r, dx, dy);
            return;
        }
        // Shrinking is growing the complement inside a frame around the region.
        const pixman_box32_t e = *pixman_region32_extents(r);
        pixman_region32_t frame, outside;
        // The frame must reach past the region on all four sides, so that a strip of outside
        // pixels borders it and can grow inwards.
        pixman_region32_init_rect(&frame, e.x1 - dx - 1, e.y1 - dy - 1,
                                  static_cast<unsigned>(e.x2 - e.x1 + 2 * dx + 2),
                                  static_cast<unsigned>(e.y2 - e.y1 + 2 * dy + 2));
        pixman_region32_init(&outside);
        pixman_region32_subtract(&outside, &frame, r);
        grow(&outside, dx, dy);
        pixman_region32_subtract(r, r, &outside);
        pixman_region32_fini(&frame);
        pixman_region32_fini(&outside);
    };
    axis(dh, true);
    axis(dv, false);
}

namespace {
constexpr int64_t kTransformPixelLimit = 16 * 1024 * 1024;

void applyMatrix(const DoubleMatrix& m, double x, double y, double* ox, double* oy) {
    *ox = m.a * x + m.c * y + m.tx;
    *oy = m.b * x + m.d * y + m.ty;
}
}  // namespace

// Builds a new region and leaves rgn as it is. The matrix m just sizes the area to scan, while
// inverse decides which pixels are in, so the two must match. The offset dh, dv is added after the
// mapping. An empty source gives an empty region, not 0.
HRGN RegionTransform(HRGN rgn, int32_t dh, int32_t dv, const DoubleMatrix* m, const DoubleMatrix* inverse) {
    RegionObject* src = regionOf(rgn);
    if (!src || !m || !inverse) return 0;
    HRGN out = newRegion();
    if (!pixman_region32_not_empty(&src->pixels)) return out;
    const pixman_box32_t e = *pixman_region32_extents(&src->pixels);
    double minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300;
    // An affine map turns the extents into a parallelogram, so the box around its four mapped
    // corners holds the whole result.
    for (double cx : {double(e.x1), double(e.x2)}) {
        for (double cy : {double(e.y1), double(e.y2)}) {
            double x, y;
            applyMatrix(*m, cx, cy, &x, &y);
            minX = std::min(minX, x); maxX = std::max(maxX, x);
            minY = std::min(minY, y); maxY = std::max(maxY, y);
        }
    }
    if (!std::isfinite(minX) || !std::isfinite(maxX) || !std::isfinite(minY) || !std::isfinite(maxY) ||
        (maxX - minX + 2) * (maxY - minY + 2) > double(kTransformPixelLimit)) {
        // Every pixel of the box costs an inverse lookup, hence the limit: with the margin of 2, a
        // square of 4094 a side just passes. The new region is already registered and has to be
        // deleted here.
        DeleteObject(out);
        return 0;
    }
    auto x0 = static_cast<int32_t>(std::floor(minX)), x1 = static_cast<int32_t>(std::ceil(maxX));
    auto y0 = static_cast<int32_t>(std::floor(minY)), y1 = static_cast<int32_t>(std::ceil(maxY));
    std::vector<pixman_box32_t> boxes;
    for (int32_t y = y0; y < y1; ++y) {
        int32_t runStart = 0;
        bool inRun = false;
        // The loop runs one step past the last pixel, where in stays false, to close a run that
        // reaches the right edge.
        for (int32_t x = x0; x <= x1; ++x) {
            bool in = false;
            if (x < x1) {
                double sx, sy;
                // Going backwards from target pixel centres leaves no gaps when enlarging: at
                // scale 2, pixel 3 samples 3.5, maps to 1.75 and reads source pixel 1.
                applyMatrix(*inverse, x + 0.5, y + 0.5, &sx, &sy);
                in = pixman_region32_contains_point(&src->pixels, static_cast<int>(std::floor(sx)),
                                                    static_cast<int>(std::floor(sy)), nullptr);
            }
            if (in && !inRun) runStart = x;
            if (!in && inRun) boxes.push_back({runStart + dh, y + dv, x + dh, y + 1 + dv});
            inRun = in;
        }
    }
    unionRows(&regionOf(out)->pixels, boxes);
    return out;
}

// Scales and shifts the region as from is carried onto to. From 0 to 10 onto 20 to 40 gives scale
// 2 and shift 20, so span 2 to 4 becomes 24 to 28.
void RegionMap(HRGN rgn, const SysRect* from, const SysRect* to) {
    RegionObject* r = regionOf(rgn);
    if (!r || !from || !to || SysRectIsEmpty(*from)) return;
    DoubleMatrix m, inv;
    m.a = double(to->right - to->left) / (from->right - from->left);
    m.d = double(to->bottom - to->top) / (from->bottom - from->top);
    m.tx = to->left - m.a * from->left;
    m.ty = to->top - m.d * from->top;
    // A target without width or height has no inverse, so the region is emptied before the
    // divisions below.
    if (m.a == 0 || m.d == 0) {
        pixman_region32_clear(&r->pixels);
        return;
    }
    inv.a = 1 / m.a;
    inv.d = 1 / m.d;
    inv.tx = -m.tx / m.a;
    inv.ty = -m.ty / m.d;
    HRGN mapped = RegionTransform(rgn, 0, 0, &m, &inv);
    // When the mapped area is over the pixel limit, the region keeps its old pixels and the caller
    // is not told.
    if (!mapped) return;
    pixman_region32_copy(&r->pixels, &regionOf(mapped)->pixels);
    DeleteObject(mapped);
}
