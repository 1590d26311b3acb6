/*
 * Builds an outline as figures of line and curve segments, flattens it into a kind-tagged element
 * list, and rasterises it through Cairo. Segments reach figures_ through openFigure, with
 * figureOpen_ deciding whether the next one extends the last figure or starts another. getElements
 * is the single read-out: tracePath replays its elements onto a Cairo context, coverage turns that
 * into an alpha mask, and both painting and the area comparison in equals work from such masks.
 */
#include "toolbox/path_object.h"

#include <cairo.h>

#include "toolbox/cairo_path_trace.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "toolbox/device_context.h"
#include "toolbox/drawing_port.h"

void PathElementListInit(PathElementList* list) {
    if (list) list->elements.clear();
}

void PathElementListFree(PathElementList* list) {
    // The swap with a temporary gives the storage back, which clear() would not; the list stays
    // usable afterwards.
    if (list) std::vector<PathElement>().swap(list->elements);
}

PathElement* PathElementAt(const PathElementList* list, PathElement* buffer, int32_t index) {
    if (!list || !buffer || index < 0 || index >= static_cast<int32_t>(list->elements.size())) return nullptr;
    *buffer = list->elements[static_cast<size_t>(index)];
    return buffer;
}

// Returns the figure that the next segment goes into. The reference holds only until figures_
// grows, so callers append to it at once.
PathObject::Figure& PathObject::openFigure(const PathPoint& from) {
    if (!figureOpen_ || figures_.empty() || figures_.back().closed) {
        figures_.push_back(Figure{from, {}, false});
        figureOpen_ = true;
    }
    Figure& f = figures_.back();
    // A figure without segments has no end point yet, so from becomes its start. Later calls
    // compare from with the last end: after a line to (10,0), a segment from (10,5) first gets a
    // joining line to (10,5).
    if (f.segments.empty()) {
        f.start = from;
    } else {
        const PathPoint& end = f.segments.back().end;
        if (end.x != from.x || end.y != from.y) f.segments.push_back({false, {}, {}, from});
    }
    return f;
}

void PathObject::addLine(const PathPoint* from, const PathPoint* to) {
    if (!from || !to) return;
    openFigure(*from).segments.push_back({false, {}, {}, *to});
}

void PathObject::addCurve(const PathPoint* start, const PathPoint* c1, const PathPoint* c2, const PathPoint* end) {
    if (!start || !c1 || !c2 || !end) return;
    openFigure(*start).segments.push_back({true, *c1, *c2, *end});
}

void PathObject::addRectangle(const double* r) {
    if (!r) return;
    Figure f;
    f.start = {r[0], r[1]};
    // Three segments are enough, since closed supplies the left edge back to the start. With
    // figureOpen_ cleared, a following segment starts its own figure instead of extending the
    // rectangle.
    f.segments = {{false, {}, {}, {r[2], r[1]}}, {false, {}, {}, {r[2], r[3]}}, {false, {}, {}, {r[0], r[3]}}};
    f.closed = true;
    figures_.push_back(f);
    figureOpen_ = false;
}

// Pushes nothing; the figure comes into being with its first segment, so repeated calls leave no
// empty figures behind.
void PathObject::beginFigure() { figureOpen_ = false; }

void PathObject::closeFigure() {
    if (figureOpen_ && !figures_.empty()) figures_.back().closed = true;
    figureOpen_ = false;
}

void PathObject::getElements(PathElementList* list, int32_t* count) {
    if (!list) return;
    list->elements.clear();
    auto push = [list](int32_t kind, const PathPoint& p) {
        PathElement e;
        e.kind = kind;
        e.x = p.x;
        e.y = p.y;
        list->elements.push_back(e);
    };
    for (const Figure& f : figures_) {
        if (f.segments.empty()) continue;
        // The start element also carries the type of the first segment. A rectangle 0,0,10,5 reads
        // back as kinds 3, 2, 2, 10, and an open figure of one curve as 5, 4, 4, 4.
        push(kPathStart | (f.segments.front().curve ? kPathCurve : kPathLine), f.start);
        for (size_t i = 0; i < f.segments.size(); ++i) {
            const Segment& s = f.segments[i];
            int32_t close = f.closed && i + 1 == f.segments.size() ? kPathClose : 0;
            if (s.curve) {
                push(kPathCurve, s.c1);
                push(kPathCurve, s.c2);
                push(kPathCurve | close, s.end);
            } else {
                push(kPathLine | close, s.end);
            }
        }
    }
    if (count) *count = static_cast<int32_t>(list->elements.size());
}

// Null outputs are skipped, and a path without points writes zeros. The first point seeds all four
// sides; otherwise the initial zeros would stretch the box to the origin.
bool PathObject::bounds(double* left, double* top, double* right, double* bottom) const {
    bool any = false;
    double l = 0, t = 0, r = 0, b = 0;
    auto add = [&](const PathPoint& p) {
        if (!any) { l = r = p.x; t = b = p.y; any = true; }
        l = std::min(l, p.x); r = std::max(r, p.x);
        t = std::min(t, p.y); b = std::max(b, p.y);
    };
    for (const Figure& f : figures_) {
        if (f.segments.empty()) continue;
        add(f.start);
        for (const Segment& s : f.segments) {
            if (s.curve) { add(s.c1); add(s.c2); }
            add(s.end);
        }
    }
    if (left) *left = l;
    if (top) *top = t;
    if (right) *right = r;
    if (bottom) *bottom = b;
    return any;
}

// Goes by the bounding box, so a purely horizontal or vertical line counts as empty although
// drawOutline can still stroke it.
void PathObject::isEmpty(uint8_t* out) {
    if (!out) return;
    double l, t, r, b;
    *out = !bounds(&l, &t, &r, &b) || r <= l || b <= t;
}

// A path without figures is valid. Control points are tested for curves only, as lines leave them
// unused.
void PathObject::isValid(uint8_t* out) {
    if (!out) return;
    auto ok = [](const PathPoint& p) { return std::isfinite(p.x) && std::isfinite(p.y); };
    for (const Figure& f : figures_) {
        if (!ok(f.start)) { *out = 0; return; }
        for (const Segment& s : f.segments)
            if (!ok(s.end) || (s.curve && (!ok(s.c1) || !ok(s.c2)))) { *out = 0; return; }
    }
    *out = 1;
}

// The fill rule is kept; only the figures and the open state are reset.
void PathObject::makeEmpty() {
    figures_.clear();
    figureOpen_ = false;
}

void PathObject::transform(const DoubleMatrix* m) {
    if (!m) return;
    auto map = [m](PathPoint& p) {
        // Both results need the old x and y, hence the separate q. With a=0, b=1, c=-1, d=0 and no
        // shift, (3,4) becomes (-4,3).
        PathPoint q{m->a * p.x + m->c * p.y + m->tx, m->b * p.x + m->d * p.y + m->ty};
        p = q;
    };
    for (Figure& f : figures_) {
        map(f.start);
        for (Segment& s : f.segments) {
            map(s.end);
            if (s.curve) { map(s.c1); map(s.c2); }
        }
    }
}

PathObject* PathObject::clone() const { return new (std::nothrow) PathObject(*this); }

// Also the render canvas's path tracer (toolbox/render_canvas.cpp).
void tracePath(cairo_t* cr, PathObject* p) {
    PathElementList list;
    int32_t n = 0;
    p->getElements(&list, &n);
    for (int32_t i = 0; i < n; ++i) {
        const PathElement& e = list.elements[static_cast<size_t>(i)];
        // Tested before the curve bit, because a start element of kind 5 has that bit too but
        // holds a single point.
        if (e.kind & kPathStart) {
            cairo_new_sub_path(cr);
            cairo_move_to(cr, e.x, e.y);
            continue;
        }
        // A curve takes three consecutive elements, and its close bit sits on the third. The bound
        // keeps both look-aheads inside the list; i += 2 and the loop's own step then pass all
        // three.
        if ((e.kind & kPathCurve) && i + 2 < n) {
            const PathElement& c2 = list.elements[static_cast<size_t>(i + 1)];
            const PathElement& end = list.elements[static_cast<size_t>(i + 2)];
            cairo_curve_to(cr, e.x, e.y, c2.x, c2.y, end.x, end.y);
            i += 2;
            if (end.kind & kPathClose) cairo_close_path(cr);
            continue;
        }
        cairo_line_to(cr, e.x, e.y);
        if (e.kind & kPathClose) cairo_close_path(cr);
    }
}

namespace {

// The path's coverage over a box, by its fill rule (or its stroke, strokeWidth above 0),
// at a scale; without anti-aliasing for comparisons.
std::vector<uint8_t> coverage(PathObject* p, double l, double t, int w, int h, double scale, bool smooth,
                              int* strideOut, double strokeWidth = 0) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
    cairo_t* cr = cairo_create(s);
    cairo_set_antialias(cr, smooth ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
    cairo_set_fill_rule(cr, p->nonZeroFill() ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
    // Cairo applies the later call to points first: they move by (-l, -t), then scale, so (l, t)
    // lands on the mask's corner.
    cairo_scale(cr, scale, scale);
    cairo_translate(cr, -l, -t);
    tracePath(cr, p);
    if (strokeWidth > 0) {
        // The width is in user units, so dividing by scale keeps the stroke strokeWidth mask
        // pixels wide.
        cairo_set_line_width(cr, strokeWidth / scale);
        cairo_stroke(cr);
    } else {
        cairo_fill(cr);
    }
    cairo_destroy(cr);
    cairo_surface_flush(s);
    int stride = cairo_image_surface_get_stride(s);
    const uint8_t* data = cairo_image_surface_get_data(s);
    // Copied before the surface is destroyed, since data belongs to it. Rows are stride bytes
    // apart, which may exceed w.
    std::vector<uint8_t> out(data, data + static_cast<size_t>(stride) * h);
    cairo_surface_destroy(s);
    *strideOut = stride;
    return out;
}
}  // namespace

void PathObject::equals(const PathObject* other, uint8_t* out) {
    if (!out) return;
    *out = 0;
    if (!other) return;
    // isEmpty and getElements are not const, though neither changes the path.
    auto* o = const_cast<PathObject*>(other);
    uint8_t e1, e2;
    isEmpty(&e1);
    o->isEmpty(&e2);
    // Two empty paths are equal. Past this point both boxes have area, so the division for scale
    // never meets zero.
    if (e1 || e2) {
        *out = e1 && e2;
        return;
    }
    double l1, t1, r1, b1, l2, t2, r2, b2;
    bounds(&l1, &t1, &r1, &b1);
    o->bounds(&l2, &t2, &r2, &b2);
    // Both paths are drawn over the union of their boxes, so the masks share size and stride and
    // compare byte by byte. A 100 by 50 union gives scale 5.12 and a 512 by 256 grid.
    double l = std::min(l1, l2), t = std::min(t1, t2), r = std::max(r1, r2), b = std::max(b1, b2);
    // Compared pixel by pixel on a grid of at most 512 cells a side.
    double scale = 512.0 / std::max(r - l, b - t);
    int w = std::max(1, static_cast<int>(std::ceil((r - l) * scale))), h = std::max(1, static_cast<int>(std::ceil((b - t) * scale)));
    int s1, s2;
    *out = coverage(this, l, t, w, h, scale, false, &s1) == coverage(o, l, t, w, h, scale, false, &s2);
}

void PathObject::draw(intptr_t, intptr_t) { paint(0); }

void PathObject::drawOutline(double width) {
    // Width 0 means filling to paint, so it must not get through here.
    if (width > 0) paint(width);
}

void PathObject::paint(double strokeWidth) {
    DrawingPort* port = PortCurrent();
    if (!port) return;
    double l, t, r, b;
    if (!bounds(&l, &t, &r, &b)) return;
    // The mask covers the whole pixels the path touches, in device coordinates.
    double ox = port->portRect.left, oy = port->portRect.top;
    // A stroke extends half its width beyond the outline, so the box grows by that, rounded up.
    const double reach = std::ceil(strokeWidth / 2);
    double left = std::floor(l - ox - reach), top = std::floor(t - oy - reach);
    // For a fill with l = 10.2, r = 20.5 and ox = 0, left is 10 and w is 21 - 10 + 1 = 12.
    int w = static_cast<int>(std::ceil(r - ox + reach) - left) + 1, h = static_cast<int>(std::ceil(b - oy + reach) - top) + 1;
    if (w <= 0 || h <= 0 || w > 16384 || h > 16384) return;
    int stride;
    // Adding ox and oy back returns the corner to path coordinates, which coverage expects, while
    // the blend below takes it relative to the port's origin.
    std::vector<uint8_t> mask = coverage(this, left + ox, top + oy, w, h, 1.0, true, &stride, strokeWidth);
    DeviceContextBlendMask(port->dc, mask.data(), stride, w, h,
                           {static_cast<int32_t>(left), static_cast<int32_t>(top)}, port->fore);
}

PathObject* PathObjectNew(int32_t kind) { return kind == 1 ? new (std::nothrow) PathObject : nullptr; }

void ShapeDispose(PathObject* path) { delete path; }
