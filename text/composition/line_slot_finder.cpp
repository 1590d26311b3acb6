/*
 * Finds the horizontal room for a line of text in a box. The text area is the box rectangle, cut
 * to the text shape, less the runaround widened sideways; its contours become a list of edges
 * sorted by their tops. A search gathers the edges that meet a band of the line's height, measures
 * the gaps between them and, when none is wide enough, moves the band down to the next height
 * where the answer could change. The edge list, the scan position and the slot table are shared
 * between calls: a search resumes from the scan position while tops go down the page, and it
 * empties the table first, so the slots read afterwards are those of the latest search.
 */
#include "text/composition/line_slot_finder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "geometry/curve_flattening.h"
#include "geometry/path_conversion.h"
#include "geometry/shape_boolean.h"
#include "geometry/shape_bounds.h"
#include "geometry/shape_normalise.h"

namespace {

// The edge's x at y (topY <= y <= bottomY), rounded to nearest.
Fixed edgeXAt(const ShapeEdge& e, Fixed y) {
    if (y <= e.topY) return e.topX;
    if (y >= e.bottomY) return e.bottomX;
    const int64_t dy = int64_t(e.bottomY) - e.topY;
    // The product of two full-range 16.16 differences can reach 2^64, so it is formed in 128 bits.
    const __int128 num = __int128(int64_t(y) - e.topY) * (int64_t(e.bottomX) - e.topX);
    __int128 q = num / dy, r = num % dy;
    // Halves round away from zero. One unit down an edge that is 2 high, a run of 5 gives q = 2, r
    // = 1 and so 3; a run of -5 gives -3.
    if (2 * (r < 0 ? -r : r) >= dy) q += num < 0 ? -1 : 1;
    return static_cast<Fixed>(e.topX + static_cast<int64_t>(q));
}

bool isHorizontal(const ShapeEdge& e) { return e.bottomY == e.topY; }
// A flat edge counts with its whole x extent wherever the band cuts it, since interpolating over
// so small a height would make x jump for a tiny change in y.
bool isFlat(const ShapeEdge& e) { return e.bottomY - e.topY <= kFlatEdgeHeight; }

// The points of a polygon contour without consecutive repeats, the closing repeat of the
// first point dropped. A Bezier contour gives its anchors.
std::vector<FixedPoint> contourPolygon(ShapeHandle s, int c) {
    std::vector<FixedPoint> out;
    const ShapeContour* contour = shapeContour(s, c);
    if (!contour) return out;
    const FixedPoint* p = contourPoints(contour);
    const int n = contourPointCount(contour);
    const bool bezier = isBezierContour(contour);
    // The anchors of a Bezier contour are at 1, 4, 7 and so on. The stored points A, A, B, C, A of
    // a polygon come out as A, B, C.
    for (int i = bezier ? 1 : 0; i < n; i += bezier ? 3 : 1) {
        if (!out.empty() && out.back().v == p[i].v && out.back().h == p[i].h) continue;
        out.push_back(p[i]);
    }
    while (out.size() > 1 && out.back().v == out.front().v && out.back().h == out.front().h) out.pop_back();
    return out;
}

// A one-contour polygon shape of the points, closed by repeating the first.
ShapeHandle polygonShape(const std::vector<FixedPoint>& points) {
    // The extra point is the closing repeat of the first, so the list must hold at least one
    // point.
    ShapeHandle s = newOneContourShape(static_cast<int16_t>(points.size() + 1));
    if (!s) return nullptr;
    FixedPoint* out = contourPoints(shapeContour(s, 0));
    std::copy(points.begin(), points.end(), out);
    out[points.size()] = points.front();
    // The points were written straight through the pointer, so bounds kept with the shape no
    // longer describe it.
    invalidateShapeBounds(s, -1);
    return s;
}

// Grows the runaround hole sideways: every point of the hole moves the text left by
// `outLeft` and right by `outRight`. Each run of the contours that goes steadily down or
// up is swept across that range and united with the hole.
void offsetContours(ShapeHandle hole, Fixed outLeft, Fixed outRight) {
    if (outLeft <= 0 && outRight <= 0) return;
    // A negative distance on one side counts as zero, so the hole is not narrowed there while the
    // other side grows.
    outLeft = std::max<Fixed>(outLeft, 0);
    outRight = std::max<Fixed>(outRight, 0);
    std::vector<std::vector<FixedPoint>> runs;
    for (int c = 0; c < contourCount(hole); ++c) {
        std::vector<FixedPoint> p = contourPolygon(hole, c);
        const size_t n = p.size();
        if (n < 2) continue;
        // Start the walk at a turning point so that no run wraps around the start.
        size_t start = 0;
        for (size_t i = 0; i < n; ++i) {
            const FixedPoint a = p[(i + n - 1) % n], b = p[i], d = p[(i + 1) % n];
            // A turning point is where the vertical direction changes or where a level edge begins
            // or ends.
            if ((b.v - a.v > 0) != (d.v - b.v > 0) || b.v == a.v || d.v == b.v) {
                start = i;
                break;
            }
        }
        std::vector<FixedPoint> run;
        int sign = 0;
        for (size_t k = 0; k < n; ++k) {
            const FixedPoint a = p[(start + k) % n], b = p[(start + k + 1) % n];
            const int s = b.v > a.v ? 1 : b.v < a.v ? -1 : 0;
            // A level edge ends the run and starts none; sweeping it sideways would add no area. A
            // change of direction ends the run too, and the new one begins with the shared point
            // a.
            if (s == 0 || s != sign) {
                if (run.size() > 1) runs.push_back(run);
                run.clear();
                sign = s;
                if (s == 0) continue;
                run.push_back(a);
            }
            run.push_back(b);
        }
        if (run.size() > 1) runs.push_back(run);
    }
    // The runs were copied out beforehand because each union rewrites the hole's contours. A hole
    // from h 0 to 10 with outLeft 2 and outRight 3 gets bands from -2 to 3 and from 8 to 13, and
    // so ends up reaching from -2 to 13.
    for (const std::vector<FixedPoint>& run : runs) {
        std::vector<FixedPoint> band;
        // The band goes along the run on its left side and back in reverse on its right, which
        // makes one closed outline.
        for (FixedPoint q : run) band.push_back({q.v, q.h - outLeft});
        for (auto it = run.rbegin(); it != run.rend(); ++it) band.push_back({it->v, it->h + outRight});
        ShapeHandle b = polygonShape(band);
        if (!b) continue;
        // The operations take contours in the standard turning sense.
        normaliseShape({&b, 2, 0, 1});
        unionShapes(hole, b, hole);
        disposeHandleRef(&b);
    }
}

// A private polygon shape of a box's text shape; null when the region holds no shape.
ShapeHandle shapeOfRegion(const RegionRef& r) {
    ShapeHandle s;
    if (r.kind == kRegionShape) {
        s = regionRefShape(r);
        // Flattening changes the shape in place, so it has to work on a duplicate and not on the
        // shape the region refers to.
        duplicateShapeInPlace(&s);
    } else if (r.kind == kRegionPath && regionRefPath(r)) {
        s = pathToShape(regionRefPath(r));
    }
    if (s) flattenShapeCurves(s);
    return s;
}

// Runs after the boolean operations and before the contours are read: on the hole before it is
// widened, and on the area before its edges are built.
void normalise(ShapeHandle* s) {
    normaliseShape({s, 2, 0, 1});
    updateShapeFlags(*s);
}

}  // namespace

// A band and the edges that meet it or start at its bottom line.
struct LineSlotFinder::Band {
    Fixed top = 0, bottom = 0;           // the open band top < y < bottom
    // The limits of the text after the indents, the same for the bands of one search; gaps are
    // clipped to them.
    Fixed startX = 0, usableRight = 0;
    struct Active {
        int32_t edge;
        Fixed lo, hi;  // the x extent of the edge within the band
        bool inside;   // meets the open band (an edge starting at its bottom does not yet)
    };
    std::vector<Active> active;
    Fixed nextStart = kFixedMax;  // top of the first edge below the band
};

// The two rules must be in place before setShapes runs, because buildEdges reads them.
LineSlotFinder::LineSlotFinder(const RegionRef& boxShape, Fixed left, Fixed right, Fixed bottom,
                               ShapeHandle runaround, Fixed runaroundLeft, Fixed runaroundRight, bool keepSlots,
                               const LineSlotRules& rules)
    : keepHorizontal_(rules.keepHorizontal), compositionVersion_(rules.compositionVersion) {
    setShapes(boxShape, left, right, bottom, runaround, runaroundLeft, runaroundRight, keepSlots);
}

LineSlotFinder::~LineSlotFinder() {
    disposeShapes();
    disposeHandleRef(&slots_);
}

// Leaves the slot table alone; its callers dispose of that separately.
void LineSlotFinder::disposeShapes() {
    edges_.clear();
    disposeHandleRef(&area_);
    disposeRegionRef(&boxShape_);
    disposeHandleRef(&runaround_);
}

// Rebuilds everything derived from the settings. The inputs are also kept as they came, so that
// sameSettings can compare a later call with them.
void LineSlotFinder::setShapes(const RegionRef& boxShape, Fixed left, Fixed right, Fixed bottom,
                               ShapeHandle runaround, Fixed runaroundLeft, Fixed runaroundRight, bool keepSlots) {
    disposeHandleRef(&slots_);
    disposeShapes();
    if (boxShape.kind >= kRegionSystem && boxShape.kind <= kRegionPath) boxShape_ = copyRegionRef(&boxShape);
    settings_[0] = left;
    settings_[1] = right;
    settings_[2] = bottom;
    runaroundLeft_ = runaroundLeft;
    runaroundRight_ = runaroundRight;
    keepSlots_ = keepSlots;
    if (runaround) {
        runaround_ = runaround;
        duplicateShapeInPlace(&runaround_);
    }

    // The text area: the box rectangle within the text shape. A region without a shape
    // (a system region) leaves the rectangle alone.
    const FixedRect box{0, left, bottom, right};
    area_ = newRectShape(box);
    if (ShapeHandle shape = shapeOfRegion(boxShape_)) {
        if (area_) intersectShapes(area_, shape, area_);
        disposeHandleRef(&shape);
    }
    if (area_ && runaround_ && !isEmptyShape(area_)) {
        ShapeHandle hole = newRectShape(box);
        // A second duplicate is flattened and cut, so that runaround_ keeps its curves;
        // sameSettings compares it with the caller's shape, and a flattened one would no longer
        // match.
        ShapeHandle own = runaround_;
        duplicateShapeInPlace(&own);
        if (hole && own) {
            flattenShapeCurves(own);
            intersectShapes(hole, own, hole);
            if (!isEmptyShape(hole)) {
                normalise(&hole);
                // The hole has already been cut to the box, so parts of the runaround outside the
                // box do not push text away, even when they lie within the runaround distance of
                // it.
                offsetContours(hole, runaroundLeft, runaroundRight);
                // Taken out of the area rather than laid over it, so that a runaround
                // reaching past the text shape does not turn the outside into text area.
                subtractShapes(area_, hole, area_);
            }
        }
        disposeHandleRef(&own);
        disposeHandleRef(&hole);
    }
    if (area_) normalise(&area_);

    left_ = left;
    right_ = right;
    bottom_ = bottom;
    buildEdges();
    if (keepSlots) {
        // The cleared block starts with a count and a current index of 0. If it cannot be had,
        // slots_ stays null: searches still answer, but nothing is recorded and nextSlot finds
        // nothing.
        slots_ = HandleNewClear(sizeof(LineSlotTable) + kLineSlotTableGrowth * sizeof(LineSlotEntry));
        if (slots_) HandleAs<LineSlotTable>(slots_)->capacity = kLineSlotTableGrowth;
    }
}

bool LineSlotFinder::sameSettings(const RegionRef& boxShape, Fixed left, Fixed right, Fixed bottom,
                                  ShapeHandle runaround, Fixed runaroundLeft, Fixed runaroundRight, bool keepSlots,
                                  const LineSlotRules& rules) const {
    // Without a box shape held there is nothing to compare with, so update rebuilds.
    if (boxShape_.kind == kRegionNone) return false;
    if (left != settings_[0] || right != settings_[1] || bottom != settings_[2]) return false;
    if (bool(runaround) != bool(runaround_)) return false;
    // The runaround distances matter only when there is a runaround; without one a change in them
    // does not force a rebuild.
    if (runaround && (runaroundLeft != runaroundLeft_ || runaroundRight != runaroundRight_ ||
                      !shapesEqual(runaround, runaround_)))
        return false;
    if (!regionRefsEqual(&boxShape, &boxShape_)) return false;
    return keepSlots == bool(keepSlots_) && rules.keepHorizontal == keepHorizontal_ &&
           rules.compositionVersion == compositionVersion_;
}

// With unchanged settings the edges, the scan position and the recorded slots stay as they are.
// Otherwise the rules are stored first, since the rebuild of the edges depends on them.
void LineSlotFinder::update(const RegionRef& boxShape, Fixed left, Fixed right, Fixed bottom, ShapeHandle runaround,
                            Fixed runaroundLeft, Fixed runaroundRight, bool keepSlots, const LineSlotRules& rules) {
    if (sameSettings(boxShape, left, right, bottom, runaround, runaroundLeft, runaroundRight, keepSlots, rules))
        return;
    keepHorizontal_ = rules.keepHorizontal;
    compositionVersion_ = rules.compositionVersion;
    setShapes(boxShape, left, right, bottom, runaround, runaroundLeft, runaroundRight, keepSlots);
}

void LineSlotFinder::buildEdges() {
    edges_.clear();
    edgeIndex_ = 0;
    // The highest possible value makes the next search, from a top above it, start again at the
    // first edge.
    scanTop_ = kFixedMax;
    areaBounds_ = kEmptyFixedRect;
    areaIsRectangle_ = false;
    if (!area_ || isEmptyShape(area_)) return;
    shapeBounds(area_, &areaBounds_);
    areaIsRectangle_ = isShapeRectangle(area_);
    const bool keepHorizontal = keepHorizontal_ || compositionVersion_ >= kHorizontalEdgesVersion;
    for (int c = 0; c < contourCount(area_); ++c) {
        const uint16_t flags = contourFlags(area_, static_cast<int16_t>(c));
        const std::vector<FixedPoint> p = contourPolygon(area_, c);
        const size_t n = p.size();
        if (n < 2) continue;
        for (size_t i = 0; i < n; ++i) {
            const FixedPoint a = p[i], b = p[(i + 1) % n];
            if (a.v == b.v && !keepHorizontal) continue;
            ShapeEdge e;
            // A level edge counts as going down, so its ends keep the contour's order, and its
            // direction is then set to 0.
            const bool down = b.v >= a.v;
            const FixedPoint upper = down ? a : b, lower = down ? b : a;
            e.topY = upper.v;
            e.topX = upper.h;
            e.bottomY = lower.v;
            e.bottomX = lower.h;
            e.side = (flags & kContourReversed) ? 1 : 0;
            e.direction = static_cast<int8_t>(a.v == b.v ? 0 : down ? 1 : -1);
            edges_.push_back(e);
        }
    }
    // The order by top lets a search stop at the first edge that starts below its band and skip
    // finished edges at the front of the list.
    std::sort(edges_.begin(), edges_.end(), [](const ShapeEdge& a, const ShapeEdge& b) {
        return a.topY != b.topY ? a.topY < b.topY : a.topX < b.topX;
    });
}

void LineSlotFinder::emptySlotTable() {
    if (!slots_) return;
    LineSlotTable* t = HandleAs<LineSlotTable>(slots_);
    t->count = 0;
    t->current = 0;
}

void LineSlotFinder::recordSlot(Fixed x, Fixed top, Fixed width, Fixed height) {
    if (!slots_ || width < kMinimumRecordedSlot) return;
    LineSlotTable* t = HandleAs<LineSlotTable>(slots_);
    t->bandHeight = height;
    t->bandTop = top;
    if (t->count >= t->capacity) {
        const int16_t capacity = static_cast<int16_t>(t->capacity + kLineSlotTableGrowth);
        // The capacity is 16 bits wide; when the sum no longer fits, the slot is dropped and the
        // table stays as it was. A failed resize drops it in the same way.
        if (capacity < t->capacity) return;
        if (HandleResize(slots_, int32_t(sizeof(LineSlotTable) + capacity * sizeof(LineSlotEntry))) != noErr) return;
        // Resizing may move the block, so the table is looked up again, and the entries are
        // addressed only after this.
        t = HandleAs<LineSlotTable>(slots_);
        t->capacity = capacity;
    }
    LineSlotEntry* entries = reinterpret_cast<LineSlotEntry*>(*slots_ + sizeof(LineSlotTable));
    int at = 0;
    while (at < t->count && entries[at].x < x) ++at;
    // Entries are kept in order of x, so that nextSlot hands them out from left to right.
    memmove(entries + at + 1, entries + at, (t->count - at) * sizeof(LineSlotEntry));
    entries[at] = {x, width};
    ++t->count;
}

void LineSlotFinder::selectSlot(int32_t index) {
    if (!slots_) return;
    LineSlotTable* t = HandleAs<LineSlotTable>(slots_);
    // An index outside the table leaves the current slot as it was.
    if (index >= 0 && index < t->count) t->current = index;
}

// On entry *width holds the least width wanted. Without a match it is left at 0 and the other
// outputs are untouched. *more says that another entry follows, not that it is wide enough.
bool LineSlotFinder::nextSlot(Fixed* top, Fixed* width, Fixed* x, bool* more, int32_t* index) const {
    const Fixed minimum = *width;
    *width = 0;
    if (!slots_) return false;
    const LineSlotTable* t = HandleAs<LineSlotTable>(slots_);
    const LineSlotEntry* entries = reinterpret_cast<const LineSlotEntry*>(*slots_ + sizeof(LineSlotTable));
    for (int32_t i = std::max<int32_t>(t->current, 0); i < t->count; ++i) {
        if (entries[i].width < minimum) continue;
        *top = t->bandTop;
        *width = entries[i].width;
        *x = entries[i].x;
        *more = i + 1 < t->count;
        *index = i;
        return true;
    }
    return false;
}

// Two arguments go both ways: *heightTop brings the line's height and takes the slot's top,
// *widthX brings the least width and takes the slot's x. When nothing fits the answer is 0, with
// the top as given and x 0.
Fixed LineSlotFinder::findSlot(Fixed top, Fixed* heightTop, Fixed* widthX, Fixed leftIndent, Fixed rightIndent,
                               bool hangingIndent) {
    emptySlotTable();
    Fixed outTop = top, outX = 0;
    const Fixed width = findSlotBody(top, *heightTop, *widthX, leftIndent, rightIndent, hangingIndent, &outTop, &outX);
    *heightTop = outTop;
    *widthX = outX;
    return width;
}

Fixed LineSlotFinder::findSlotBody(Fixed top, Fixed height, Fixed minimum, Fixed leftIndent, Fixed rightIndent,
                                   bool hangingIndent, Fixed* outTop, Fixed* outX) {
    // The edge index only moves forward during a scan. A top above the last one may need edges
    // already skipped, so the walk starts over.
    if (top < scanTop_) edgeIndex_ = 0;
    // With a runaround the right indent is not applied here, and the left one only for a hanging
    // indent.
    if (runaround_) {
        if (!hangingIndent) leftIndent = 0;
        rightIndent = 0;
    }
    scanTop_ = top;
    Band band;
    band.usableRight = right_ - rightIndent;
    band.startX = left_ + leftIndent;
    const int64_t fullWidth = int64_t(band.usableRight) - band.startX;
    // The width is tested against zero as well, because a minimum of 0 would let an empty span
    // through.
    if (int64_t(bottom_) - height < top || fullWidth < minimum || fullWidth <= 0) return 0;
    const Fixed lastTop = bottom_ - height;
    // No text area at all: no slot anywhere.
    if (!area_ || isEmptyShape(area_) || edges_.empty()) return 0;

    // A rectangular area needs no walk over edges. With limits 10 and 200 and an area from 20 to
    // 150, the slot starts at 20 and is 130 wide.
    if (areaIsRectangle_) {
        const Fixed t = std::max(top, areaBounds_.top);
        const int64_t w = int64_t(std::min(band.usableRight, areaBounds_.right)) - std::max(band.startX, areaBounds_.left);
        if (t > lastTop || int64_t(t) + height > areaBounds_.bottom || w < minimum || w <= 0) return 0;
        const Fixed x = std::max(band.startX, areaBounds_.left);
        if (keepSlots_) recordSlot(x, t, Fixed(w), height);
        *outTop = t;
        *outX = x;
        return Fixed(w);
    }

    Fixed t = top;
    for (;;) {
        if (t < scanTop_) edgeIndex_ = 0;
        scanTop_ = t;
        band.top = t;
        band.bottom = t + height;
        band.active.clear();
        // Skips only the finished edges at the front; a finished one behind a longer edge is
        // passed over in the loop below.
        band.nextStart = kFixedMax;
        while (edgeIndex_ < int32_t(edges_.size()) && edges_[edgeIndex_].bottomY <= t) ++edgeIndex_;
        for (size_t j = edgeIndex_; j < edges_.size(); ++j) {
            const ShapeEdge& e = edges_[j];
            if (e.topY > band.bottom) {
                band.nextStart = e.topY;
                break;
            }
            Band::Active a{int32_t(j), 0, 0, false};
            if (isHorizontal(e)) {
                if (e.topY <= t) continue;
                // An edge starting exactly on the bottom line does not narrow this band, but
                // nextBandTop needs it, as it enters as soon as the band moves down.
                a.inside = e.topY < band.bottom;
            } else {
                if (e.bottomY <= t) continue;
                a.inside = e.topY < band.bottom;
            }
            if (isFlat(e)) {
                a.lo = std::min(e.topX, e.bottomX);
                a.hi = std::max(e.topX, e.bottomX);
            } else {
                const Fixed xa = edgeXAt(e, std::max(t, e.topY)), xb = edgeXAt(e, std::min(band.bottom, e.bottomY));
                a.lo = std::min(xa, xb);
                a.hi = std::max(xa, xb);
            }
            band.active.push_back(a);
        }
        Fixed x = 0;
        const Fixed w = scanBand(band, minimum, &x);
        if (w > 0) {
            *outTop = t;
            *outX = x;
            return w;
        }
        // Slots narrower than the minimum may have been recorded for this band. They are dropped
        // so that the table holds slots of the answered band alone, or none when the search fails.
        emptySlotTable();
        const Fixed next = nextBandTop(band, minimum);
        // A next top that is not lower means no further change to wait for; one past lastTop would
        // put the line's bottom below the box.
        if (next <= t || next > lastTop) return 0;
        t = next;
    }
}

// Answers the widest gap that reaches the minimum. With upright edges at 0, 40, 60 and 100, the
// gaps from 0 to 40 and 60 to 100 have one and three edges on their left and are inside, while 40
// to 60 has two and is outside. Both free gaps are 40 wide, and the left one wins because a later
// gap must be strictly wider.
Fixed LineSlotFinder::scanBand(const Band& band, Fixed minimum, Fixed* outX) {
    // The x ranges that edges cover within the band, merged; between them no edge meets
    // the band, so each gap is inside or outside the area all the way down the band.
    std::vector<std::pair<Fixed, Fixed>> covered;
    for (const Band::Active& a : band.active)
        if (a.inside) covered.push_back({a.lo, a.hi});
    std::sort(covered.begin(), covered.end());
    std::vector<std::pair<Fixed, Fixed>> merged;
    for (const auto& c : covered) {
        if (!merged.empty() && c.first <= merged.back().second)
            merged.back().second = std::max(merged.back().second, c.second);
        else
            merged.push_back(c);
    }
    // The rows of the band between the y values at which edges start or end; a gap is
    // free when it is inside the area in every row.
    std::vector<Fixed> ys = {band.top, band.bottom};
    for (const Band::Active& a : band.active) {
        if (!a.inside) continue;
        const ShapeEdge& e = edges_[a.edge];
        if (e.topY > band.top && e.topY < band.bottom) ys.push_back(e.topY);
        if (e.bottomY > band.top && e.bottomY < band.bottom) ys.push_back(e.bottomY);
    }
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());

    auto insideEverywhere = [&](Fixed gapLeft) {
        for (size_t r = 0; r + 1 < ys.size(); ++r) {
            const int64_t mid2 = int64_t(ys[r]) + ys[r + 1];  // the row's middle, doubled
            bool inside = false;
            for (const Band::Active& a : band.active) {
                if (!a.inside || a.hi > gapLeft) continue;
                const ShapeEdge& e = edges_[a.edge];
                // Half-open, so of two edges joined end to end one counts. A level edge does not
                // count, though it still covers its x range.
                if (2 * int64_t(e.topY) <= mid2 && mid2 < 2 * int64_t(e.bottomY)) inside = !inside;
            }
            if (!inside) return false;
        }
        return true;
    };

    Fixed bestWidth = 0, bestX = 0;
    auto consider = [&](int64_t gapLeft, int64_t gapRight, Fixed probe) {
        const int64_t x0 = std::max<int64_t>(gapLeft, band.startX), x1 = std::min<int64_t>(gapRight, band.usableRight);
        if (x1 <= x0 || !insideEverywhere(probe)) return;
        const Fixed w = static_cast<Fixed>(std::min<int64_t>(x1 - x0, kFixedMax));
        // Free gaps too narrow for this line are offered to the table as well; nextSlot filters
        // them by the width it is asked for.
        if (keepSlots_) recordSlot(Fixed(x0), band.top, w, band.bottom - band.top);
        if (w >= minimum && w > bestWidth) {
            bestWidth = w;
            bestX = Fixed(x0);
        }
    };
    if (merged.empty()) return 0;  // nothing crosses the band: wholly outside the area
    // No edge lies left of this gap, so the inside test rejects it.
    consider(INT64_MIN, merged.front().first, kFixedMin);
    for (size_t i = 0; i + 1 < merged.size(); ++i) consider(merged[i].second, merged[i + 1].first, merged[i].second);
    consider(merged.back().second, INT64_MAX, merged.back().second);
    *outX = bestX;
    return bestWidth;
}

// Answers the next band top worth trying, or one not below the current top when there is none,
// which ends the search.
Fixed LineSlotFinder::nextBandTop(const Band& band, Fixed minimum) const {
    const Fixed t = band.top, h = band.bottom - band.top;
    // The first change from the edges below comes when the band's bottom line reaches the nearest
    // of them.
    int64_t best = band.nextStart == kFixedMax ? INT64_MAX : int64_t(band.nextStart) - h;
    auto offer = [&](int64_t y) {
        if (y > t && y < best) best = y;
    };
    // Where the set of edges or their clamping at the band's lines changes.
    for (const Band::Active& a : band.active) {
        const ShapeEdge& e = edges_[a.edge];
        // The band's top line passes an edge's start, its bottom line passes the edge's end, or
        // its top line leaves the edge behind.
        offer(e.topY);
        offer(int64_t(e.bottomY) - h);
        offer(e.bottomY);
    }
    // Up to the next change every extent moves linearly with the band top: the band top
    // at which some gap between two boundaries first reaches the minimum width.
    struct Boundary {
        Fixed at;
        long double rate;
    };
    std::vector<Boundary> lefts = {{band.startX, 0}}, rights = {{band.usableRight, 0}};  // right ends, left ends
    for (const Band::Active& a : band.active) {
        const ShapeEdge& e = edges_[a.edge];
        if (isFlat(e)) {
            lefts.push_back({a.hi, 0});
            rights.push_back({a.lo, 0});
            continue;
        }
        const long double slope = (long double)(int64_t(e.bottomX) - e.topX) / (int64_t(e.bottomY) - e.topY);
        // An end of the edge's extent moves only while a line of the band cuts the edge there;
        // past the edge's own end point it stands still.
        const long double rateTop = e.topY <= t ? slope : 0, rateBottom = e.bottomY > band.bottom ? slope : 0;
        const Fixed xa = edgeXAt(e, std::max(t, e.topY)), xb = edgeXAt(e, std::min(band.bottom, e.bottomY));
        // x grows downwards when the slope is positive: the top end is then the left one.
        const bool topIsLeft = e.bottomX >= e.topX;
        lefts.push_back({topIsLeft ? xb : xa, topIsLeft ? rateBottom : rateTop});
        rights.push_back({topIsLeft ? xa : xb, topIsLeft ? rateTop : rateBottom});
    }
    // Pairs that are not neighbours are tried too. A stop offered for a pair with no free gap
    // between them costs one more pass, as scanBand decides.
    for (const Boundary& a : lefts) {
        for (const Boundary& b : rights) {
            const long double rate = b.rate - a.rate;
            const int64_t width = int64_t(b.at) - a.at;
            if (rate <= 0 || width >= minimum) continue;
            // A gap 10 wide that grows by 0.5 for each unit down reaches a minimum of 16 after 12
            // units.
            const long double dt = (minimum - width) / rate;
            // Beyond the nearest change already found the rates no longer hold, so such a result
            // is ignored.
            if (dt >= (long double)(best - t)) continue;
            // Rounding up keeps the band from stopping just short of the width, and at least one
            // unit is added so that the search moves on.
            offer(std::max<int64_t>(t + 1, t + int64_t(std::ceil(dt))));
        }
    }
    if (best == INT64_MAX) return t;
    int64_t areaBottom = areaBounds_.bottom;
    if (best > areaBottom) best = areaBottom;
    return best > kFixedMax ? kFixedMax : Fixed(best);
}
