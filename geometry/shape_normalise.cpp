// Simplicity tests and normalisation of shapes. Crossing contours, polygon or curve, go
// through the combination graph in counting mode; the traced boundaries are then oriented
// and filtered by the fill rule.
#include "geometry/shape_normalise.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <memory>
#include <unordered_map>
#include <vector>

#include "geometry/combine_graph.h"
#include "geometry/contour_direction.h"
#include "geometry/cubic_measures.h"
#include "geometry/cubic_segment.h"
#include "geometry/fixed_values.h"
#include "geometry/format_rules.h"
#include "geometry/geometry_context.h"
#include "geometry/point_in_shape.h"
#include "geometry/point_list_orientation.h"
#include "geometry/segment_intersection.h"
#include "geometry/segment_predicates.h"
#include "geometry/shape_bounds.h"
#include "geometry/shape_builder.h"
#include "geometry/shape_scratch.h"
#include "toolbox/fixed_math.h"

namespace {

constexpr uint16_t kKnownSimple = kShapeSimpleKnown | kShapeSimple;
constexpr Fixed kCurvePrecision = 0x4000000;

// The segments of a contour as cubic segments (a polygon edge with retracted handles).
struct ContourSegments {
    std::vector<BezierSegment> segments;
    std::vector<uint8_t> straight;
    bool closed = false;
};

ContourSegments segmentsOf(ShapeContour* c) {
    ContourSegments out;
    const FixedPoint* p = contourPoints(c);
    int n = contourPointCount(c);
    size_t count = static_cast<size_t>(std::max(isBezierContour(c) ? (n - 2) / 3 : n - 1, 0));
    out.segments.reserve(count);
    out.straight.reserve(count);
    if (isBezierContour(c)) {
        for (int k = 0; 3 * k + 4 < n; ++k) {
            BezierSegment s{p[3 * k + 1], p[3 * k + 2], p[3 * k + 3], p[3 * k + 4]};
            out.segments.push_back(s);
            out.straight.push_back(isSegmentStraight(s));
        }
        out.closed = n >= 6 && p[1] == p[n - 2];
    } else {
        for (int i = 0; i + 1 < n; ++i) {
            out.segments.push_back({p[i], p[i], p[i + 1], p[i + 1]});
            out.straight.push_back(1);
        }
        out.closed = n >= 2 && p[0] == p[n - 1];
    }
    return out;
}

FixedRect boxOf(const BezierSegment& s, bool straight) {
    FixedRect r;
    if (straight) {
        rectFromPoints(s.p0.v, s.p0.h, s.p3.v, s.p3.h, &r);
    } else {
        segmentBounds(s, &r);
    }
    return r;
}

bool boxesMeet(const FixedRect& a, const FixedRect& b, int64_t grow) {
    return static_cast<int64_t>(a.left) - grow <= b.right && static_cast<int64_t>(b.left) - grow <= a.right &&
           static_cast<int64_t>(a.top) - grow <= b.bottom && static_cast<int64_t>(b.top) - grow <= a.bottom;
}

// Whether two segments meet: any crossing, overlap or touching.
bool segmentsMeet(const BezierSegment& a, bool sa, const BezierSegment& b, bool sb, bool touchingCounts) {
    if (sa && sb) {
        FixedPoint out;
        return segmentIntersection(geometryFormatLevel(), a.p0, a.p3, b.p0, b.p3, &out) != kSegmentsApart;
    }
    if (touchingCounts && (pointsNear(a.p0, b.p0) || pointsNear(a.p0, b.p3) || pointsNear(a.p3, b.p0) || pointsNear(a.p3, b.p3))) {
        return true;
    }
    int16_t n = 0;
    intersectSegments(a, nullptr, b, nullptr, kCurvePrecision, &n);
    if (n > 0) return true;
    return segmentsOverlap(a, nullptr, b, nullptr, nullptr, nullptr, nullptr, nullptr) != 0;
}

// Whether two neighbouring segments of a contour, one of them a curve, cross away from
// the ends they share: a curve can bend back across its neighbour.
bool neighboursCross(const BezierSegment& a, const BezierSegment& b) {
    int16_t n = 0;
    if (intersectSegments(a, nullptr, b, nullptr, kCurvePrecision, &n) != 0 || n == 0) return false;
    const FixedPoint* crossings = curveIntersectionScratch().crossings;
    for (int i = 0; i < n; ++i) {
        FixedPoint p = crossings[i];
        bool shared = (pointsNear(p, a.p3) && pointsNear(a.p3, b.p0)) || (pointsNear(p, a.p0) && pointsNear(a.p0, b.p3));
        if (!shared) return true;
    }
    return false;
}

bool foldsBack(const BezierSegment& a, const BezierSegment& b) {
    FixedPoint u = pointSub(a.p3, a.p0), w = pointSub(b.p3, b.p0);
    return exactCross(u, w) == 0 && exactDot(u, w) < 0;
}

// The segments of a contour in the order of their boxes' tops, equal tops in the order of
// the contour, sorted as the sweep below reaches them. Long contours are dealt into about
// as many buckets as segments by the tops' leading bits over their range, in one pass,
// and each bucket is sorted when first reached; where the tops spread evenly a bucket
// holds a segment or two.
class SegmentsByTop {
public:
    SegmentsByTop(const FixedRect* boxes, size_t n) : boxes_(boxes), order_(new uint32_t[n]) {
        if (n < kBucketedFrom) {
            for (size_t i = 0; i < n; ++i) order_[i] = static_cast<uint32_t>(i);
            std::sort(order_.get(), order_.get() + n, [this](uint32_t x, uint32_t y) { return before(x, y); });
            sortedTo_ = n;
            return;
        }
        uint32_t lo = UINT32_MAX, hi = 0;
        for (size_t i = 0; i < n; ++i) {
            lo = std::min(lo, key(i));
            hi = std::max(hi, key(i));
        }
        int shift = 0;
        while (((hi - lo) >> shift) >= n) ++shift;
        std::unique_ptr<uint32_t[]> bucket(new uint32_t[n]);
        ends_.assign(((hi - lo) >> shift) + 2, 0);
        for (size_t i = 0; i < n; ++i) {
            bucket[i] = ((key(i) - lo) >> shift) + 1;
            ++ends_[bucket[i]];
        }
        for (size_t b = 1; b < ends_.size(); ++b) ends_[b] += ends_[b - 1];
        for (size_t i = 0; i < n; ++i) order_[ends_[bucket[i] - 1]++] = static_cast<uint32_t>(i);
        // ends_[b] now ends bucket b.
    }
    // The segment at place p, sorting on to it.
    size_t at(size_t p) {
        while (p >= sortedTo_) sortNextBucket();
        return order_[p];
    }

private:
    static constexpr size_t kBucketedFrom = 256;
    uint32_t key(size_t i) const { return static_cast<uint32_t>(boxes_[i].top) ^ 0x80000000u; }
    bool before(uint32_t x, uint32_t y) const {
        return boxes_[x].top != boxes_[y].top ? boxes_[x].top < boxes_[y].top : x < y;
    }
    // The bucket's segments came in the contour's order, so an insertion sort by top alone
    // keeps that order among equal tops.
    void sortNextBucket() {
        uint32_t* first = order_.get() + sortedTo_;
        uint32_t* last = order_.get() + ends_[nextBucket_++];
        sortedTo_ = static_cast<size_t>(last - order_.get());
        if (last - first > 16) {
            std::sort(first, last, [this](uint32_t x, uint32_t y) { return before(x, y); });
            return;
        }
        for (uint32_t* i = first + 1; i < last; ++i) {
            uint32_t k = *i;
            Fixed top = boxes_[k].top;
            uint32_t* j = i;
            for (; j > first && boxes_[j[-1]].top > top; --j) *j = j[-1];
            *j = k;
        }
    }
    const FixedRect* boxes_;
    std::unique_ptr<uint32_t[]> order_;
    std::vector<uint32_t> ends_;
    size_t nextBucket_ = 0, sortedTo_ = 0;
};

// Whether two segments of a contour other than neighbours meet, asked of the pairs whose
// boxes meet by a sweep down the boxes' tops until one does.
template <class Meet>
bool otherSegmentsMeet(const FixedRect* boxes, size_t n, bool closed, Meet meet) {
    SegmentsByTop byTop(boxes, n);
    for (size_t p = 0; p < n; ++p) {
        size_t a = byTop.at(p);
        for (size_t q = p + 1; q < n; ++q) {
            size_t b = byTop.at(q);
            if (boxes[b].top > boxes[a].bottom) break;
            size_t i = std::min(a, b), j = std::max(a, b);
            bool adjacent = j == i + 1 || (closed && i == 0 && j == n - 1);
            if (adjacent || !boxesMeet(boxes[i], boxes[j], 0)) continue;
            if (meet(i, j)) return true;
        }
    }
    return false;
}

// A polygon contour crosses itself where two neighbouring edges fold back over each other
// or two others meet; its edges are read from the points as they lie.
bool polygonCrossesItself(const ShapeContour* contour) {
    const FixedPoint* p = contourPoints(contour);
    int count = contourPointCount(contour);
    size_t n = static_cast<size_t>(std::max(count - 1, 0));
    bool closed = count >= 2 && p[0] == p[count - 1];
    auto edge = [p](size_t i) { return pointSub(p[i + 1], p[i]); };
    auto fold = [](FixedPoint u, FixedPoint w) { return exactCross(u, w) == 0 && exactDot(u, w) < 0; };
    FixedPoint u = n > 0 ? edge(0) : FixedPoint{};
    for (size_t i = 0; i + 1 < n; ++i) {
        FixedPoint w = edge(i + 1);
        if (fold(u, w)) return true;
        u = w;
    }
    if (closed && n > 2 && fold(edge(n - 1), edge(0))) return true;
    std::unique_ptr<FixedRect[]> boxes(new FixedRect[n]);
    for (size_t i = 0; i < n; ++i) {
        boxes[i] = {std::min(p[i].v, p[i + 1].v), std::min(p[i].h, p[i + 1].h), std::max(p[i].v, p[i + 1].v),
                    std::max(p[i].h, p[i + 1].h)};
    }
    int16_t level = geometryFormatLevel();
    return otherSegmentsMeet(boxes.get(), n, closed, [&](size_t i, size_t j) {
        FixedPoint out;
        return segmentIntersection(level, p[i], p[i + 1], p[j], p[j + 1], &out) != kSegmentsApart;
    });
}

// The same for a contour of Bezier triples. Lines fold back when their chords do. A curve
// is compared as a curve even when it passes the straightness test: two such curves
// between the same two anchors can bound a thin lens, whose chords always fold back.
// Curves fold back when they run over each other, and cross when they meet away from the
// ends they share.
bool curveContourCrossesItself(ShapeContour* contour) {
    ContourSegments segs = segmentsOf(contour);
    size_t n = segs.segments.size();
    std::vector<FixedRect> boxes(n);
    for (size_t i = 0; i < n; ++i) boxes[i] = boxOf(segs.segments[i], segs.straight[i]);
    auto drawnStraight = [](const BezierSegment& s) { return startHandleRetracted(s) && endHandleRetracted(s); };
    auto neighbours = [&](size_t i, size_t j) {
        const BezierSegment& a = segs.segments[i];
        const BezierSegment& b = segs.segments[j];
        if (drawnStraight(a) && drawnStraight(b)) return foldsBack(a, b);
        return boxesMeet(boxes[i], boxes[j], 0) &&
               (segmentsOverlap(a, nullptr, b, nullptr, nullptr, nullptr, nullptr, nullptr) != 0 || neighboursCross(a, b));
    };
    for (size_t i = 0; i + 1 < n; ++i) {
        if (neighbours(i, i + 1)) return true;
    }
    if (segs.closed && n > 2 && neighbours(n - 1, 0)) return true;
    return otherSegmentsMeet(boxes.data(), n, segs.closed, [&](size_t i, size_t j) {
        return segmentsMeet(segs.segments[i], segs.straight[i], segs.segments[j], segs.straight[j], true);
    });
}

// The midpoint of segment 0 of the points, doubled when it fits.
bool sampleOf(const FixedPoint* p, int n, bool bezier, FixedPoint* out) {
    if (bezier) {
        if (n < 5) return false;
        return segmentMidpoint(p + 1, out, true, true);
    }
    if (n < 2) return false;
    return segmentMidpoint(p, out, true, false);
}

bool insideContours(ShapeHandle s, const std::vector<int16_t>& contours, FixedPoint p, bool doubled) {
    bool inside = false;
    for (int16_t c : contours) inside ^= contourCrossingsOdd(p.v, p.h, s, c, doubled);
    return inside;
}

}  // namespace

std::vector<ContourOrderEntry> contourOrderTable(ShapeHandle s) {
    std::vector<ContourOrderEntry> table;
    for (int c = 0; c < contourCount(s); ++c) {
        ShapeContour* contour = contourAt(*s, c);
        ContourOrderEntry e{};
        e.contour = static_cast<int16_t>(c);
        FixedPoint extreme{};
        e.orientation = pointListOrientation(contourPoints(contour), contourPointCount(contour), isBezierContour(contour), &extreme);
        e.extremeV = extreme.v;
        e.extremeH = extreme.h;
        e.sampleSegment = contourPointCount(contour) >= (isBezierContour(contour) ? 6 : 2) ? 0 : -1;
        table.push_back(e);
    }
    std::stable_sort(table.begin(), table.end(), [](const ContourOrderEntry& a, const ContourOrderEntry& b) {
        return a.extremeH != b.extremeH ? a.extremeH < b.extremeH : a.extremeV < b.extremeV;
    });
    return table;
}

namespace {

std::vector<ContourOrderEntry> contourOrder(ShapeHandle s) { return contourOrderTable(s); }

// Rebuilds s from the contours whose entries are kept, in table order.
void keepContours(ShapeHandle s, const std::vector<ContourOrderEntry>& table) {
    ShapeHandle t = newEmptyShape();
    if (!t) return;
    for (const ContourOrderEntry& e : table) {
        if (e.dropped) continue;
        ShapeContour* c = contourAt(*s, e.contour);
        addShapeContour(t, contourPoints(c), contourPointCount(c), contourPointCount(c), 0,
                        static_cast<uint16_t>(c->flags & ~kContourHasKinds));
    }
    copyShapeData(t, s);
    disposeHandleRef(&t);
}

// The facts of a contour that the orientation passes settle: where it lies, that it does
// not cross itself, and whether it is a rectangle now.
void settleContourFacts(ShapeContour* c, bool hole, bool outer) {
    c->flags &= ~(kContourReversed | kContourOuter | kContourCrosses | kContourBoundsValid | kContourFactsValid |
                  kContourIsRectangle);
    c->flags |= kContourCrossingKnown | (hole ? kContourReversed : 0) | (outer ? kContourOuter : 0);
    bool rectangle = !hole && isContourRectangle(c);
    c->flags |= kContourFactsValid | (rectangle ? kContourIsRectangle : 0);
}

// After a pass: an empty shape, or the header of a simple shape whose rectangle fact
// follows its contours.
void settleShapeFacts(ShapeHandle s, bool nested) {
    if (!contourCount(s)) {
        clearShape(s);
        return;
    }
    ShapeHeader* h = shapeHeader(s);
    h->flags = static_cast<uint16_t>((h->flags & ~(kShapeBoundsValid | kShapeNested)) | kKnownSimple |
                                     kShapeStoredClosed | (nested ? kShapeNested : 0));
    if (h->flags & kShapeFactsValid) {
        bool rectangle = contourCount(s) == 1 && (contourAt(*s, 0)->flags & kContourIsRectangle);
        h->flags = static_cast<uint16_t>(rectangle ? (h->flags | kShapeIsRectangle) : (h->flags & ~kShapeIsRectangle));
    }
}

// The contours taken so far by an orientation pass, with their bounds, so that the
// contour enclosing a sample point is found among those that can hold it.
class PlacedContours {
public:
    explicit PlacedContours(ShapeHandle s) : s_(s) {}
    void add(int16_t c) {
        FixedRect r;
        contourBounds(contourAt(*s_, c), &r);
        contours_.push_back(c);
        bounds_.push_back(r);
    }
    size_t size() const { return contours_.size(); }
    // The innermost contour holding the point (the latest taken: enclosing contours come
    // first), -1 none; only those that `eligible` accepts count.
    template <class Eligible>
    int innermost(FixedPoint p, bool doubled, Eligible eligible) const {
        int64_t v = doubled ? p.v / 2 : p.v, h = doubled ? p.h / 2 : p.h;
        for (int k = static_cast<int>(contours_.size()) - 1; k >= 0; --k) {
            const FixedRect& r = bounds_[k];
            if (v < r.top || v > r.bottom || h < r.left || h > r.right || !eligible(k)) continue;
            if (contourCrossingsOdd(p.v, p.h, s_, contours_[k], doubled)) return k;
        }
        return -1;
    }
    // Even-odd over the eligible contours taken so far.
    template <class Eligible>
    bool insideEvenOdd(FixedPoint p, bool doubled, Eligible eligible) const {
        int64_t v = doubled ? p.v / 2 : p.v, h = doubled ? p.h / 2 : p.h;
        bool inside = false;
        for (size_t k = 0; k < contours_.size(); ++k) {
            const FixedRect& r = bounds_[k];
            if (v < r.top || v > r.bottom || h < r.left || h > r.right || !eligible(k)) continue;
            inside ^= contourCrossingsOdd(p.v, p.h, s_, contours_[k], doubled);
        }
        return inside;
    }

private:
    ShapeHandle s_;
    std::vector<int16_t> contours_;
    std::vector<FixedRect> bounds_;
};

// The orientation pass of the even-odd rule: every contour turns the standard way exactly
// when it lies inside an even number of the others; with outerOnly only the contours that
// lie inside no other are kept.
void orientEvenOdd(ShapeHandle s, bool outerOnly) {
    std::vector<ContourOrderEntry> table = contourOrder(s);
    PlacedContours placed(s);
    bool dropped = false, nested = false;
    auto all = [](int) { return true; };
    for (ContourOrderEntry& e : table) {
        ShapeContour* c = contourAt(*s, e.contour);
        FixedPoint sample;
        if (e.orientation == 0 || e.sampleSegment < 0) {
            e.dropped = 1;
            dropped = true;
            continue;
        }
        bool doubled = sampleOf(contourPoints(c), contourPointCount(c), isBezierContour(c), &sample);
        bool inside = placed.insideEvenOdd(sample, doubled, all);
        bool outer = !inside && placed.innermost(sample, doubled, all) < 0;
        if (outerOnly && !outer) {
            e.dropped = 1;
            dropped = true;
            placed.add(e.contour);  // it still bounds what lies inside it
            continue;
        }
        if ((e.orientation == 1) == inside) reverseContour(s, e.contour);
        settleContourFacts(contourAt(*s, e.contour), inside, outer);
        nested |= !outer;
        placed.add(e.contour);
    }
    if (dropped) keepContours(s, table);
    settleShapeFacts(s, nested);
}

bool filledBy(int32_t mode, int winding) { return mode == 0 ? winding != 0 : winding > 0; }

// The orientation pass of the winding rules. Each contour keeps the winding it is given:
// inside it the winding is the enclosing contour's plus its own turn (+1 the standard
// sense), whichever way the enclosing contour was drawn and whether or not it was kept.
// A contour bounds the fill only where the fill differs on its two sides; it is turned
// the standard way around filled area and the other way around holes (mode 0), or kept
// only where it already turns so (mode 1).
void orientWinding(ShapeHandle s, int32_t mode, bool outerOnly) {
    std::vector<ContourOrderEntry> table = contourOrder(s);
    PlacedContours placed(s);
    std::vector<int> winding;    // inside each contour taken
    std::vector<uint8_t> kept;   // of each contour taken
    bool anyDropped = false, nested = false;
    auto all = [](int) { return true; };
    auto keptOnly = [&kept](int k) { return kept[k] != 0; };
    for (ContourOrderEntry& e : table) {
        ShapeContour* c = contourAt(*s, e.contour);
        FixedPoint sample;
        int m = e.orientation;
        if (m == 0 || e.sampleSegment < 0) {
            e.dropped = 1;
            anyDropped = true;
            continue;
        }
        bool doubled = sampleOf(contourPoints(c), contourPointCount(c), isBezierContour(c), &sample);
        int enclosing = placed.innermost(sample, doubled, all);
        int outside = enclosing < 0 ? 0 : winding[enclosing], inside = outside + m;
        bool filledInside = filledBy(mode, inside), bounds = filledInside != filledBy(mode, outside);
        bool keep = bounds && (mode == 0 || (m == 1) == filledInside);
        bool outer = keep && placed.innermost(sample, doubled, keptOnly) < 0;
        if (keep && outerOnly && !outer) keep = false;
        placed.add(e.contour);
        winding.push_back(inside);
        kept.push_back(keep);
        if (!keep) {
            e.dropped = 1;
            anyDropped = true;
            continue;
        }
        if ((m == 1) != filledInside) reverseContour(s, e.contour);
        settleContourFacts(contourAt(*s, e.contour), !filledInside, outer);
        nested |= !outer;
    }
    if (anyDropped) keepContours(s, table);
    settleShapeFacts(s, nested);
}

OSErr reportProgress(int32_t step) {
    static int32_t lastStep = 0;
    if (step < lastStep) lastStep = 0;
    if (step == lastStep) return noErr;
    lastStep = step;
    return geometryContext().progressAndCancel(step, 100);
}

// Whether contour c must go through the graph on its own account: it crosses itself, or
// one of its curve segments does.
bool contourNeedsGraph(ShapeHandle s, int16_t c) {
    ShapeContour* contour = contourAt(*s, c);
    bool crosses = (contour->flags & kContourCrossingKnown) ? (contour->flags & kContourCrosses) : contourCrossesItself(s, c);
    return crosses || contourHasLoopedSegment(contourAt(*s, c));
}

// The end of edge e at its leftmost vertex (the topmost of two).
int leftmostEnd(int32_t e) {
    FixedPoint a = vertexPoint(combineEdge(e)->ends[0].vertex), b = vertexPoint(combineEdge(e)->ends[1].vertex);
    return b.h < a.h || (b.h == a.h && b.v < a.v) ? 1 : 0;
}

// The turn at the vertex of end (e, end) from its ring's next end round to it: 1 the
// standard sense, -1 against, 0 none (a ring of one, or directions along one line).
int8_t turnFromRingNext(int32_t e, int end) {
    const EdgeLink& x = edgeLink(e, end);
    if (!x.linked() || x.nextTag == endTag(e, end)) return 0;
    FixedPoint turn[4] = {edgeDirectionPoint(x.next(), x.nextEnd()), vertexPoint(combineEdge(e)->ends[end].vertex),
                          edgeDirectionPoint(e, end)};
    turn[3] = turn[0];
    FixedPoint extreme;
    return pointListOrientation(turn, 4, false, &extreme);
}

// Moves the start of an even-odd walk at its leftmost vertex to the end that leaves the
// vertex first after the outside, the one gap between neighbours of its ring that turns
// against the standard sense, when that end's edge ties with the start's box. It is the
// end that the smallest top picks wherever the ends' boxes differ (the shape turned a
// little either way), so that a tie of boxes walks the same boundary.
void startOnOutside(int32_t* e, int* end) {
    const int32_t startVertex = combineEdge(*e)->ends[*end].vertex;
    int32_t m = *e;
    int mEnd = *end;
    int32_t found = -1;
    int foundEnd = 0, gaps = 0;
    do {
        const EdgeLink& x = edgeLink(m, mEnd);
        if (!x.linked()) return;
        if (turnFromRingNext(m, mEnd) == -1) {
            ++gaps;
            found = x.next();
            foundEnd = x.nextEnd();
        }
        m = x.next();
        mEnd = x.nextEnd();
    } while (!(m == *e && mEnd == *end) && gaps < 2);
    if (gaps != 1 || found == *e) return;
    const int32_t* a = edgeBox(*e);
    const int32_t* b = edgeBox(found);
    if (a[0] != b[0] || a[1] != b[1] || leftmostEnd(found) != foundEnd || startVertex != combineEdge(found)->ends[foundEnd].vertex) return;
    *e = found;
    *end = foundEnd;
}

// Traces the graph's boundaries into a new shape: walks leave each vertex by the next
// edge of its ring (the previous one when the winding rules would walk backwards). With
// bezier the contours are written as Bezier triples, each edge with its controls.
OSErr traceNormalised(int32_t fillMode, bool bezier, ShapeHandle* out) {
    CombineScratch& g = combineScratch();
    bool evenOdd = fillMode >= 2;
    for (int32_t e = 0; e < g.edgeCount; ++e) {
        CombineEdge* edge = combineEdge(e);
        if (!edge->flags) continue;
        if (evenOdd) {
            // An even number of coincident edges bounds nothing; an odd number bounds once.
            if (edge->flags & kEdgeCountUnit) {
                deleteEdge(e);
            } else {
                combineEdge(e)->flags &= ~kEdgeCountMask;
            }
        }
    }
    ShapeBuilder builder;
    if (!newShapeBuilder(&builder, 4, 500)) return memFullErr;
    shapeHeader(builder.shape)->flags |= kShapeStoredClosed | (bezier ? kShapeHasCurves : 0);
    // The walk: a point per vertex passed (and per inner point of a run, vertex -1), and
    // for Bezier output the controls of the edge that arrived there.
    std::vector<FixedPoint> points, departs, arrives;
    std::vector<int32_t> vertices;
    std::vector<int32_t> used;
    std::vector<FixedPoint> loop;
    struct Span { size_t begin, end; };  // points of the walk, from a vertex or a cut on
    std::vector<Span> spans;
    std::unordered_map<int32_t, size_t> at;  // the span each vertex of the walk starts
    OSErr err = noErr;
    auto push = [&](FixedPoint p, int32_t vertex, FixedPoint depart, FixedPoint arrive) {
        points.push_back(p);
        vertices.push_back(vertex);
        if (!bezier) return;
        departs.push_back(depart);
        arrives.push_back(arrive);
    };
    // A curve graph replaces every edge a crossing cuts by new pieces, so the table order
    // of its edges follows the order in which the crossings were found. Even-odd walks
    // there break a tie of boxes by the edges' geometry instead: the leftmost, then topmost
    // vertex, then the directions around it (startOnOutside).
    const bool byGeometry = evenOdd && bezier;
    for (;;) {
        int32_t start = -1;
        for (int32_t e = 0; e < g.edgeCount; ++e) {
            const CombineEdge* edge = combineEdge(e);
            if (!edge->flags) continue;
            const int32_t* box = edgeBox(e);
            if (start < 0 || box[1] < edgeBox(start)[1] || (box[1] == edgeBox(start)[1] && box[0] < edgeBox(start)[0])) {
                start = e;
            } else if (byGeometry && box[1] == edgeBox(start)[1] && box[0] == edgeBox(start)[0]) {
                FixedPoint p = vertexPoint(combineEdge(e)->ends[leftmostEnd(e)].vertex);
                FixedPoint q = vertexPoint(combineEdge(start)->ends[leftmostEnd(start)].vertex);
                if (p.h < q.h || (p.h == q.h && p.v < q.v)) start = e;
            }
        }
        if (start < 0) break;
        points.clear();
        vertices.clear();
        departs.clear();
        arrives.clear();
        used.clear();
        int32_t cur = start;
        int curEnd = 0;  // the departure end
        // Even-odd walks start at the start edge's leftmost vertex. Fill mode 3 walks a
        // contour that turns the standard way there (from the ring neighbour of the start
        // edge into it) through the previous neighbours, every other one through the next.
        bool ringNext = true;
        if (evenOdd) {
            curEnd = leftmostEnd(cur);
            if (byGeometry) startOnOutside(&cur, &curEnd);
            if (fillMode == 3) ringNext = turnFromRingNext(cur, curEnd) != 1;
        }
        int32_t startVertex = combineEdge(cur)->ends[curEnd].vertex;
        push(vertexPoint(startVertex), startVertex, {}, {});
        auto visit = [&](int32_t cur, int departEnd) {
            const CombineEdge* edge = combineEdge(cur);
            if (!bezier && (edge->flags & kEdgeRun)) {
                // A run's inner points, taken whole.
                const RunInnerPoints inner = runInnerPoints(cur);
                const FixedPoint *first = inner.first, *last = inner.first + inner.count;
                if (departEnd == 0) {
                    points.insert(points.end(), first, last);
                } else {
                    points.insert(points.end(), std::make_reverse_iterator(last), std::make_reverse_iterator(first));
                }
                vertices.resize(points.size(), -1);
            } else {
                forRunInnerPoints(cur, departEnd, [&](FixedPoint q) { push(q, -1, q, q); });
            }
            int arrivalEnd = 1 - departEnd;
            int32_t arrival = edge->ends[arrivalEnd].vertex;
            push(vertexPoint(arrival), arrival, edge->ends[departEnd].control, edge->ends[arrivalEnd].control);
        };
        // The next live neighbour in the ring (the previous one where the winding rules would
        // walk it backwards), chosen before the edge just walked may leave the ring; that
        // edge is then used up, or keeps one unit less for a later contour.
        auto choose = [&](int32_t cur, int arrivalEnd, int32_t* next, int* nextEnd) {
            auto step = [&](bool forward, int32_t fromEdge, int fromEnd, int32_t* k, int* kEnd) {
                const EdgeLink& x = edgeLink(fromEdge, fromEnd);
                *k = forward ? x.next() : x.prev();
                *kEnd = forward ? x.nextEnd() : x.prevEnd();
            };
            auto live = [&](bool forward, int32_t* k, int* kEnd) {
                step(forward, cur, arrivalEnd, k, kEnd);
                while (*k >= 0 && !(*k == cur && *kEnd == arrivalEnd)) {
                    if (combineEdge(*k)->flags) return true;
                    step(forward, *k, *kEnd, k, kEnd);
                }
                return false;
            };
            int32_t k = -1;
            int kEnd = 0;
            int32_t chosen = -1;
            int chosenEnd = 0;
            if (live(ringNext, &k, &kEnd)) chosen = k, chosenEnd = kEnd;
            if (!evenOdd && chosen >= 0 && chosenEnd != 0) {
                chosen = -1;
                if (live(false, &k, &kEnd) && kEnd == 0) chosen = k, chosenEnd = kEnd;
            }
            if (combineEdge(cur)->flags & kEdgeCountMask) {
                combineEdge(cur)->flags = static_cast<uint16_t>(combineEdge(cur)->flags - kEdgeCountUnit);
                used.push_back(cur);
            } else {
                deleteEdge(cur);
            }
            int32_t arrival = combineEdge(cur)->ends[arrivalEnd].vertex;
            if (chosen < 0 || arrival == startVertex) return chosen >= 0;
            if (std::find(used.begin(), used.end(), chosen) != used.end()) {
                // A loop through an edge already used in this contour: cut it back.
                auto again = std::find(vertices.rbegin() + 1, vertices.rend(), arrival);
                if (again != vertices.rend()) {
                    size_t keep = vertices.size() - (again - vertices.rbegin());
                    points.resize(keep);
                    vertices.resize(keep);
                    if (bezier) departs.resize(keep), arrives.resize(keep);
                }
            }
            *next = chosen;
            *nextEnd = chosenEnd;
            return true;
        };
        bool closed = walkBoundary(cur, curEnd, 4 * static_cast<int64_t>(g.edgeCount) + 8, visit, choose);
        if (!closed || !(points.front() == points.back())) continue;
        // A walk that passes a vertex twice is cut there into simple loops, so that the
        // orientation pass can turn each loop by its own nesting. What is left of the walk
        // is kept as spans of its points, each vertex starting one, so that a loop's
        // points are copied span by span.
        spans.clear();
        at.clear();
        for (size_t i = 0; i < points.size() && err == noErr; ++i) {
            int32_t vx = vertices[i];
            auto found = vx >= 0 ? at.find(vx) : at.end();
            if (found == at.end()) {
                if (vx >= 0) {
                    at[vx] = spans.size();
                    spans.push_back({i, i + 1});
                } else if (!spans.empty() && spans.back().end == i) {
                    spans.back().end = i + 1;
                } else {
                    spans.push_back({i, i + 1});
                }
                continue;
            }
            size_t from = found->second;
            size_t count = 1;  // the point that closes the loop
            for (size_t k = from; k < spans.size(); ++k) count += spans[k].end - spans[k].begin;
            size_t size = bezier ? 3 * count : count;
            bool kept = size >= (bezier ? 6u : 4u);
            if (kept) {
                err = beginBuiltContour(&builder, static_cast<int32_t>(size));
                if (err == noErr) {
                    builder.current->flags = static_cast<uint16_t>(kContourFactsValid | kContourCrossingKnown |
                                                                   (bezier ? kContourBezier : 0));
                }
            }
            if (kept && err == noErr && !bezier) {
                for (size_t k = from; k < spans.size() && err == noErr; ++k) {
                    err = appendBuiltPoints(&builder, points.data() + spans[k].begin,
                                            static_cast<int32_t>(spans[k].end - spans[k].begin));
                }
                if (err == noErr) err = appendBuiltPoints(&builder, &points[i], 1);
            } else if (kept && err == noErr) {
                // A triple per vertex of the loop, closed by a copy of the first.
                loop.clear();
                auto triple = [&](size_t p, size_t next, FixedPoint arrive) {
                    loop.insert(loop.end(), {arrive, points[p], departs[next]});
                };
                size_t last = SIZE_MAX;
                for (size_t k = from; k < spans.size(); ++k) {
                    for (size_t j = spans[k].begin; j < spans[k].end; ++j) {
                        if (last != SIZE_MAX) triple(last, j, last == spans[from].begin ? arrives[i] : arrives[last]);
                        last = j;
                    }
                }
                triple(last, i, last == spans[from].begin ? arrives[i] : arrives[last]);
                FixedPoint first[3] = {loop[0], loop[1], loop[2]};
                loop.insert(loop.end(), first, first + 3);
                err = appendBuiltPoints(&builder, loop.data(), static_cast<int32_t>(loop.size()));
            }
            for (size_t k = from + 1; k < spans.size(); ++k) {
                if (vertices[spans[k].begin] >= 0) at.erase(vertices[spans[k].begin]);
            }
            spans.resize(from + 1);
            spans[from].end = spans[from].begin + 1;
        }
        if (err != noErr) break;
    }
    ShapeHandle built = builder.shape;
    HandleUnlock(built);
    if (err != noErr) {
        disposeHandleRef(&built);
        return err;
    }
    shapeHeader(built)->flags &= ~(kShapeBoundsValid | kShapeFactsValid);
    *out = built;
    return noErr;
}

// A contour's bounds grown by 16, held at the limits of 16.16.
FixedRect grownContourBounds(ShapeContour* contour) {
    FixedRect r;
    contourBounds(contour, &r);
    return {static_cast<Fixed>(std::max<int64_t>(static_cast<int64_t>(r.top) - 16, kFixedMin)),
            static_cast<Fixed>(std::max<int64_t>(static_cast<int64_t>(r.left) - 16, kFixedMin)),
            static_cast<Fixed>(std::min<int64_t>(static_cast<int64_t>(r.bottom) + 16, kFixedMax)),
            static_cast<Fixed>(std::min<int64_t>(static_cast<int64_t>(r.right) + 16, kFixedMax))};
}

// Drops the builder's current (last) contour, giving its slot and bytes back.
void dropBuiltContour(ShapeBuilder* b) {
    ShapeHandle s = b->shape;
    int n = shapeContourCount(s);
    b->cursor = reinterpret_cast<uint8_t*>(b->current);
    shapeHeader(s)->contourCount = static_cast<int16_t>(n - 1);
    ++b->freeSlots;
    b->current = n > 1 ? contourAt(*s, n - 2) : reinterpret_cast<ShapeContour*>(b->cursor);
}

// Puts the marked contours of s (locked) into the counting graph, their grown bounds
// making its grid, and traces the graph by the fill rule into a new shape.
OSErr traceThroughGraph(ShapeHandle s, const std::vector<uint8_t>& marked, const std::vector<FixedRect>& grown,
                        int32_t fillMode, bool withProgress, ShapeHandle* result) {
    int n = static_cast<int>(marked.size());
    CombineScratch& g = combineScratch();
    g.operand[0] = g.operand[1] = s;
    g.gridRect = kEmptyFixedRect;
    int64_t total = 0;
    for (int c = 0; c < n; ++c) {
        if (!marked[c]) continue;
        RectUnion(g.gridRect, grown[c], &g.gridRect);
        total += contourVertexCount(contourAt(*s, c));
    }
    OSErr err = resetCombineScratch(static_cast<int32_t>(std::min<int64_t>(total, 0x7FFFFFFF))) ? noErr : memFullErr;
    // With a curve among them every contour enters segment by segment, looped curve
    // segments split around their loop points, and the result is written in triples.
    bool curves = false;
    for (int c = 0; c < n; ++c) curves |= marked[c] && isBezierContour(contourAt(*s, c));
    for (int c = 0; c < n && err == noErr; ++c) {
        if (marked[c]) err = addContourEdges(s, c, kEdgeFirst, curves, true, true);
    }
    if (err == noErr) err = intersectAllEdges(true, curves, nullptr, true);
    if (err == noErr) err = linkAllEdges(true);
    if (err == noErr && withProgress) err = reportProgress(65);
    if (err == noErr) err = traceNormalised(fillMode, curves, result);
    g.operand[0] = g.operand[1] = nullptr;
    g.inUse = 0;
    return err;
}

}  // namespace

ShapeHandle newBlankShape(int32_t size) {
    if (size < kShapeHeaderSize) size = kShapeHeaderSize;
    ShapeHandle s = HandleNew(size);
    if (!s) return nullptr;
    ShapeHeader* h = shapeHeader(s);
    h->flags = 0x92E0;
    h->contourCount = 0;
    h->bounds = kEmptyFixedRect;
    return s;
}

bool removeRedundantPoints(ShapeHandle s) {
    bool changed = false;
    for (int c = contourCount(s) - 1; c >= 0; --c) {
        ShapeContour* contour = contourAt(*s, c);
        FixedPoint* p = contourPoints(contour);
        int n = contourPointCount(contour);
        bool bezier = isBezierContour(contour);
        int kept = 0;
        if (bezier) {
            int m = n / 3;
            for (int k = 0; k < m; ++k) {
                if (k + 1 < m) {
                    BezierSegment seg{p[3 * k + 1], p[3 * k + 2], p[3 * k + 3], p[3 * k + 4]};
                    if (pointsNear(seg.p0, seg.p3) && isSegmentStraight(seg)) continue;
                }
                for (int i = 0; i < 3; ++i) p[3 * kept + i] = p[3 * k + i];
                ++kept;
            }
            kept *= 3;
        } else {
            bool wasClosed = n >= 2 && p[0] == p[n - 1];
            for (int i = 0; i < n; ++i) {
                if (i + 1 < n && pointsWithin16(&p[i], &p[i + 1])) continue;
                p[kept++] = p[i];
            }
            if (wasClosed && kept < 4) kept = 0;
        }
        if (kept == n) continue;
        changed = true;
        contour->pointCount = static_cast<int16_t>(kept);
        contour->flags &= ~(kContourHasKinds | kContourBoundsValid | kContourFactsValid | kContourCrossingKnown);
        if (kept < (bezier ? 6 : 3)) removeShapeContour(s, static_cast<int16_t>(c));
    }
    if (changed) {
        shapeHeader(s)->flags &= ~(kShapeKindsAssigned | kShapeBoundsValid | kShapeFactsValid | kShapeSimpleKnown);
    }
    return changed;
}

bool contourCrossesItself(ShapeHandle s, int16_t c) {
    ShapeContour* contour = shapeContour(s, c);
    return contour && contourCrossesItself(contour);
}

// Works on the contour in place: nothing here resizes the shape that holds it.
bool contourCrossesItself(ShapeContour* contour) {
    contour->flags |= kContourCrossingKnown | kContourCrosses;
    bool bezier = isBezierContour(contour);
    if (bezier && contourPointCount(contour) <= 6) {
        contour->flags &= ~kContourCrosses;
        return false;
    }
    bool crosses = bezier ? curveContourCrossesItself(contour) : polygonCrossesItself(contour);
    if (!crosses) contour->flags &= ~kContourCrosses;
    return crosses;
}

bool contoursCross(ShapeHandle s, int16_t c1, int16_t c2) {
    ShapeContour* a = shapeContour(s, c1);
    ShapeContour* b = shapeContour(s, c2);
    if (!a || !b) return false;
    ContourSegments sa = segmentsOf(a), sb = segmentsOf(b);
    std::vector<FixedRect> boxesB(sb.segments.size());
    for (size_t j = 0; j < sb.segments.size(); ++j) boxesB[j] = boxOf(sb.segments[j], sb.straight[j]);
    for (size_t i = 0; i < sa.segments.size(); ++i) {
        FixedRect box = boxOf(sa.segments[i], sa.straight[i]);
        for (size_t j = 0; j < sb.segments.size(); ++j) {
            if (!boxesMeet(box, boxesB[j], 0)) continue;
            if (segmentsMeet(sa.segments[i], sa.straight[i], sb.segments[j], sb.straight[j], true)) return true;
        }
    }
    return false;
}

bool contourHasLoopedSegment(const ShapeContour* contour) {
    if (!isBezierContour(contour)) return false;
    const FixedPoint* p = contourPoints(contour);
    int n = contourPointCount(contour);
    for (int k = 0; 3 * k + 4 < n; ++k) {
        BezierSegment g{p[3 * k + 1], p[3 * k + 2], p[3 * k + 3], p[3 * k + 4]};
        FixedPoint pieces[10];
        if (!isSegmentStraight(g) && splitSegmentAtLoop(&g, 0, pieces)) return true;
    }
    return false;
}

bool splitLoopedSegments(ShapeHandle* ref, int16_t k) {
    if (!ref || !*ref || !**ref) return false;
    ShapeContour* contour = shapeContour(*ref, k);
    if (!contour || !isBezierContour(contour)) return false;
    std::vector<FixedPoint> loops;  // six points per loop contour
    for (int j = 0;; ++j) {
        contour = shapeContour(*ref, k);
        FixedPoint* p = contourPoints(contour);
        int n = contourPointCount(contour);
        if (3 * j + 4 >= n) break;
        BezierSegment g{p[3 * j + 1], p[3 * j + 2], p[3 * j + 3], p[3 * j + 4]};
        FixedPoint q[10];  // kept start, loop from q[3] to q[6], kept end
        if (isSegmentStraight(g) || !splitSegmentAtLoop(&g, 0, q)) continue;
        bool closed = n >= 6 && p[1] == p[n - 2];
        bool intoClosingVertex = closed && 3 * j + 4 == n - 2;
        p[3 * j + 2] = q[1];
        p[3 * j + 3] = q[8];
        // The closing vertex repeats the first, controls included.
        if (closed && j == 0) p[n - 1] = q[1];
        if (intoClosingVertex) p[0] = q[8];
        if (insertContourVertex(ref, k, static_cast<int16_t>(j + 1), 0, q[2], q[3], q[7]) < 0) break;
        loops.insert(loops.end(), {q[5], q[3], q[4], q[5], q[3], q[4]});
        ++j;  // the new vertex's segment runs from the loop point on and has no loop
    }
    for (size_t i = 0; i < loops.size(); i += 6) {
        addShapeContour(*ref, loops.data() + i, 6, 6, 0, kContourBezier);
    }
    if (!loops.empty()) invalidateShapeBounds(*ref, -1);
    return !loops.empty();
}

bool pathCrossesShape(const FixedPoint* points, int32_t n, ShapeHandle s) {
    if (!points || n < 4 || !s || !*s) return false;
    std::vector<BezierSegment> path;
    std::vector<uint8_t> straight;
    std::vector<FixedRect> boxes;
    FixedRect pathBox = kEmptyFixedRect;
    for (int32_t k = 0; 3 * k + 4 < n; ++k) {
        path.push_back({points[3 * k + 1], points[3 * k + 2], points[3 * k + 3], points[3 * k + 4]});
        straight.push_back(isSegmentStraight(path.back()));
        boxes.push_back(boxOf(path.back(), straight.back()));
        if (k == 0) pathBox = boxes.back();
        RectUnion(pathBox, boxes.back(), &pathBox);
    }
    if (path.empty()) return false;
    FixedRect shapeBox;
    shapeBounds(s, &shapeBox);
    if (!boxesMeet(pathBox, shapeBox, 16)) return false;
    for (int c = 0; c < contourCount(s); ++c) {
        ShapeContour* contour = contourAt(*s, c);
        FixedRect box;
        contourBounds(contour, &box);
        if (!boxesMeet(pathBox, box, 16)) continue;
        ContourSegments segs = segmentsOf(contourAt(*s, c));
        for (size_t j = 0; j < segs.segments.size(); ++j) {
            FixedRect segBox = boxOf(segs.segments[j], segs.straight[j]);
            for (size_t i = 0; i < path.size(); ++i) {
                if (!boxesMeet(boxes[i], segBox, 0)) continue;
                if (segmentsMeet(path[i], straight[i], segs.segments[j], segs.straight[j], false)) return true;
            }
        }
    }
    return false;
}

OSErr closeBuiltContour(ShapeBuilder* b, bool a, bool bFlag) {
    if (!b || !b->shape || shapeContourCount(b->shape) == 0) return noErr;
    ShapeHandle s = b->shape;
    int16_t c = static_cast<int16_t>(shapeContourCount(s) - 1);
    bool reversed = a != bFlag;
    if (reversed) reverseContour(s, c);
    ShapeContour* contour = b->current;
    contour->flags &= ~(kContourCrossingKnown | kContourBoundsValid);
    if (!contourCrossesItself(contour)) {
        if (contourOrientation(contour) == -1) {
            if (reversed) reverseContour(s, c);
            return noErr;
        }
        dropBuiltContour(b);
        return noErr;
    }
    std::vector<uint8_t> marked(c + 1, 0);
    std::vector<FixedRect> grown(c + 1);
    marked[c] = 1;
    grown[c] = grownContourBounds(contour);
    ShapeHandle traced = nullptr;
    OSErr err = traceThroughGraph(s, marked, grown, 1, false, &traced);
    if (err != noErr) return err;
    orientWinding(traced, 1, false);
    dropBuiltContour(b);
    for (int k = 0; k < contourCount(traced) && err == noErr; ++k) {
        ShapeContour* piece = contourAt(*traced, k);
        int32_t n = contourPointCount(piece);
        uint16_t flags = static_cast<uint16_t>(piece->flags & ~(kContourHasKinds | kContourBoundsValid));
        err = beginBuiltContour(b, n);
        if (err == noErr) err = appendBuiltPoints(b, contourPoints(contourAt(*traced, k)), n);
        if (err != noErr) break;
        b->current->flags = flags;
        if (reversed) {
            reverseContour(s, static_cast<int16_t>(shapeContourCount(s) - 1));
            b->current->flags |= kContourReversed;
        }
    }
    disposeHandleRef(&traced);
    shapeHeader(s)->flags &= ~(kShapeBoundsValid | kShapeFactsValid | kShapeSimpleKnown);
    return err;
}

bool isShapeSimple(ShapeHandle s) {
    if (!s || !*s) return false;
    ShapeHeader* h = shapeHeader(s);
    if (h->flags & kShapeSimpleKnown) return h->flags & kShapeSimple;
    int n = contourCount(s);
    if (n == 0) {
        clearShape(s);
        return true;
    }
    if (n == 1) {
        ShapeContour* c = contourAt(*s, 0);
        uint16_t facts = c->flags & kContourFactsValid;
        c->flags &= ~(kContourFactsValid | kContourIsRectangle);
        if (isContourRectangle(c)) {
            c->flags |= kContourIsRectangle | facts;
            shapeHeader(s)->flags |= kKnownSimple;
            return true;
        }
        c->flags |= facts;
    }
    h = shapeHeader(s);
    h->flags = static_cast<uint16_t>((h->flags | kShapeSimpleKnown) & ~kShapeSimple);
    for (int c = 0; c < n; ++c) {
        ShapeContour* contour = contourAt(*s, c);
        bool bezier = isBezierContour(contour);
        if (contourPointCount(contour) < (bezier ? 6 : 4) || !isContourClosed(contour)) return false;
        ContourSegments segs = segmentsOf(contour);
        for (size_t i = 0; i < segs.segments.size(); ++i) {
            const BezierSegment& g = segs.segments[i];
            bool zero = bezier ? (pointsNear(g.p0, g.p3) && segs.straight[i]) : pointsWithin16(&g.p0, &g.p3);
            if (zero) return false;
        }
        contour = contourAt(*s, c);
        bool crosses = (contour->flags & kContourCrossingKnown) ? (contour->flags & kContourCrosses)
                                                                : contourCrossesItself(s, static_cast<int16_t>(c));
        if (crosses) return false;
        if (contourHasLoopedSegment(contour)) return false;
    }
    for (int i = 0; i < n; ++i) {
        for (int j = i + 1; j < n; ++j) {
            FixedRect a, b;
            contourBounds(contourAt(*s, i), &a);
            contourBounds(contourAt(*s, j), &b);
            if (boxesMeet(a, b, 16) && contoursCross(s, static_cast<int16_t>(i), static_cast<int16_t>(j))) return false;
        }
    }
    std::vector<ContourOrderEntry> table = contourOrder(s);
    if (n == 1) {
        if (table[0].orientation != 1) return false;
    } else {
        std::vector<int16_t> placed;
        for (const ContourOrderEntry& e : table) {
            ShapeContour* c = contourAt(*s, e.contour);
            FixedPoint sample;
            bool doubled = sampleOf(contourPoints(c), contourPointCount(c), isBezierContour(c), &sample);
            bool inside = insideContours(s, placed, sample, doubled);
            if (e.orientation == 0 || (e.orientation == 1) == inside) return false;
            placed.push_back(e.contour);
        }
    }
    shapeHeader(s)->flags |= kShapeSimple;
    return true;
}

OSErr normaliseShape(NormaliseRequest request) {
    if (!request.shapeRef) return noErr;
    ShapeHandle s = *request.shapeRef;
    if (!s || !*s) return noErr;
    if (reinterpret_cast<const uint8_t*>(&shapeScratchBuffer())[0] & 1) return noErr;
    uint16_t flags = shapeHeader(s)->flags;
    if ((flags & kKnownSimple) == kKnownSimple || (flags & kShapeNormaliseFailed)) return noErr;
    if (contourCount(s) == 0) {
        clearShape(s);
        return noErr;
    }
    if (isShapeRectangle(s)) {
        shapeHeader(s)->flags |= 0x1061;
        return noErr;
    }
    removeRedundantPoints(s);
    if (reportProgress(25) != noErr) return -27;
    int n = contourCount(s);
    if (n == 0) {
        clearShape(s);
        return noErr;
    }
    std::vector<uint8_t> marked(n, 0);
    std::vector<FixedRect> grown(n);
    for (int c = 0; c < n; ++c) {
        grown[c] = grownContourBounds(contourAt(*s, c));
    }
    for (int i = 0; i < n; ++i) {
        if (contourNeedsGraph(s, static_cast<int16_t>(i))) marked[i] = 1;
        for (int j = i + 1; j < n; ++j) {
            if (RectIntersect(grown[i], grown[j], nullptr) && contoursCross(s, static_cast<int16_t>(i), static_cast<int16_t>(j))) {
                marked[i] = marked[j] = 1;
            }
        }
    }
    bool anyMarked = std::find(marked.begin(), marked.end(), 1) != marked.end();
    if (!anyMarked) {
        if (request.fullNormalise) {
            if (request.fillMode >= 2) {
                orientEvenOdd(s, request.outerOnly);
            } else {
                orientWinding(s, request.fillMode, request.outerOnly);
            }
        } else {
            shapeHeader(s)->flags |= kKnownSimple;
        }
        return reportProgress(100) != noErr ? -27 : noErr;
    }

    uint8_t state = HandleGetState(s);
    HandleLock(s);
    ShapeHandle result = nullptr;
    OSErr err = traceThroughGraph(s, marked, grown, request.fillMode, true, &result);
    if (err == noErr) err = reportProgress(90);
    if (err == noErr) {
        // Contours that stayed out of the graph join the traced ones: before the orientation
        // pass with a full normalisation, else after it, as they are.
        for (int c = 0; c < n && request.fullNormalise; ++c) {
            if (marked[c]) continue;
            ShapeContour* contour = contourAt(*s, c);
            addShapeContour(result, contourPoints(contour), contourPointCount(contour), contourPointCount(contour), 0,
                            static_cast<uint16_t>(contour->flags & ~kContourHasKinds));
        }
        if (request.fillMode >= 2) {
            orientEvenOdd(result, request.outerOnly);
        } else {
            orientWinding(result, request.fillMode, request.outerOnly);
        }
        if (!request.fullNormalise) {
            // Copied whole, kind bytes included.
            for (int c = 0; c < n && err == noErr; ++c) {
                if (marked[c]) continue;
                int before = shapeContourCount(result);
                copyContourToBuilder(result, s, static_cast<int16_t>(c));
                if (shapeContourCount(result) != before + 1) err = memFullErr;
            }
            shapeHeader(result)->flags |= kKnownSimple;
        }
        if (err == noErr) err = reportProgress(100);
    }
    if (err == noErr) {
        // The result was built with room to spare; only its contours go on, so that no
        // bytes it never wrote travel with the shape into copies and files.
        ShapeHandle compact = newEmptyShape();
        if (compact) copyShapeData(result, compact);
        if (!compact || shapeDataSize(compact) != shapeDataSize(result)) err = memFullErr;
        disposeHandleRef(&result);
        result = compact;
    }
    HandleSetState(s, state);
    if (err != noErr) {
        disposeHandleRef(&result);
        if (err == memFullErr) shapeHeader(s)->flags |= kShapeNormaliseFailed;
        return err;
    }
    disposeHandleRef(request.shapeRef);
    *request.shapeRef = result;
    return noErr;
}
