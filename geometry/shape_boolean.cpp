// Boolean operations on shapes: cheap answers for empty, disjoint, identical and
// rectangular operands, else the combination graph, classified edge by edge and traced.
#include "geometry/shape_boolean.h"

#include <algorithm>
#include <new>
#include <vector>

#include "geometry/combine_graph.h"
#include "geometry/contour_direction.h"
#include "geometry/cubic_segment.h"
#include "geometry/format_rules.h"
#include "geometry/point_in_shape.h"
#include "geometry/point_list_orientation.h"
#include "geometry/shape_bounds.h"
#include "geometry/shape_builder.h"
#include "toolbox/fixed_math.h"

namespace {

constexpr uint16_t kKnownSimple = kShapeSimpleKnown | kShapeSimple;
// The largest traced block kept for the next trace.
constexpr int32_t kKeptTraceBytes = 8 << 20;

uint8_t gOperandState[2];
// Whether either operand of the graph that combineShapes built last has curves: the
// tracing writes Bezier contours then.
bool gCurvedOperands = false;

void clearInvolved(ShapeHandle s) {
    int n = contourCount(s);
    uint8_t* block = n > 0 ? *s : nullptr;  // nothing here moves blocks
    for (int i = 0; i < n; ++i) contourAt(block, i)->flags &= ~kContourInvolved;
}

void copyInto(ShapeHandle src, ShapeHandle r) {
    if (r && r != src) copyShapeData(src, r);
}

void makeEmpty(ShapeHandle r) {
    if (r) clearShape(r);
}

FixedRect boundsOf(ShapeHandle s) {
    FixedRect r;
    shapeBounds(s, &r);
    return r;
}

bool rectEmpty(const FixedRect& r) { return r.bottom <= r.top || r.right <= r.left; }

// r becomes the contours of a with those of inner reversed: a rectangle with a hole.
void rectWithHole(ShapeHandle rect, ShapeHandle inner, ShapeHandle r) {
    ShapeHandle copy = inner;
    duplicateShapeInPlace(&copy);
    if (!copy) return;
    reverseAllContours(copy);
    for (int i = 0; i < contourCount(copy); ++i) contourAt(*copy, i)->flags &= ~kContourFactsValid;
    joinShapes(rect, copy, r);
    shapeHeader(r)->flags = static_cast<uint16_t>((shapeHeader(r)->flags | kKnownSimple) & ~kShapeFactsValid);
    disposeHandleRef(&copy);
}

void joinDisjoint(ShapeHandle a, ShapeHandle b, ShapeHandle r) {
    joinShapes(a, b, r);
    shapeHeader(r)->flags |= kKnownSimple;
}

// Whether an edge taking part in operation op is walked against its stored direction.
bool walkedBackward(int16_t op, uint16_t flags) {
    if (op == 2) return (flags & 3) == kEdgeSecond;
    if (op == 3) return flags & (kEdgeInsideFirst | kEdgeInsideSecond);
    return false;
}

bool selectedFor(int16_t op, uint16_t flags) {
    uint16_t f = flags & ~(kEdgeSelected | kEdgeVisited | kEdgeRun | kEdgeCurve);
    switch (op) {
        case 0: return (f & (kEdgeInsideFirst | kEdgeInsideSecond)) || (f & 7) == 3;
        case 1: return !(f & (kEdgeInsideFirst | kEdgeInsideSecond)) && f != 7;
        case 2: return f == 1 || f == 0x000A || f == 7;
        default: return (f & 3) != 3;
    }
}

// The tracing's view of each edge, written by the classification as it reaches the edge:
// kClassLive with the low five bits of its flag word (operands, opposite, inside), which
// decide its selection and direction; 0 for an edge gone, or traced already. The boolean
// operations link their graph uncounted, so those bits are all that the selection reads.
// A byte an edge: the tracing's search for the next contour start reads this table
// instead of every edge record.
constexpr uint8_t kClassLive = 0x80, kClassBits = 0x1F;
std::vector<uint8_t> gEdgeClasses;

// The selection and walking direction of operation op, looked up by the low five bits of
// an edge's flag word (operands, opposite, inside) when no count bits are set.
class OperationEdges {
public:
    explicit OperationEdges(int16_t op) : op_(op) {
        for (uint16_t f = 0; f < 32; ++f) {
            if (selectedFor(op, f)) selected_ |= 1u << f;
            if (walkedBackward(op, f)) backward_ |= 1u << f;
        }
    }
    bool selected(uint16_t flags) const {
        uint16_t f = flags & ~(kEdgeSelected | kEdgeVisited | kEdgeRun | kEdgeCurve);
        return f < 32 ? (selected_ >> f) & 1 : selectedFor(op_, flags);
    }
    // The same for an edge's class (edgeClasses).
    bool selectedClass(uint8_t c) const { return (selected_ >> (c & kClassBits)) & 1; }
    // The end by which a selected edge is left, from its flag word or its class.
    int departEnd(uint16_t flags) const { return static_cast<int>((backward_ >> (flags & kClassBits)) & 1); }

private:
    int16_t op_;
    uint32_t selected_ = 0, backward_ = 0;
};

// The point of an edge's end. Without curves in the graph every edge is straight or a
// run, whose ends keep a copy of their vertex points beside their links.
FixedPoint tracedPoint(const CombineEdge& edge, int end, bool curves) {
    return curves ? vertexPoint(edge.ends[end].vertex) : edge.ends[end].control;
}

// Whether b lies between its neighbours a and c on one horizontal or vertical line.
bool betweenOnAxis(FixedPoint a, FixedPoint b, FixedPoint c) {
    return (a.v == b.v && b.v == c.v) || (a.h == b.h && b.h == c.h);
}

// Writes a traced contour's points straight into the shape being built. Polygon output
// drops every point that lies between its two neighbours on one horizontal or vertical
// line as the points come, and round the start once the contour has closed.
class TracedContour {
public:
    TracedContour(ShapeBuilder* b, bool bezier) : b_(b), bezier_(bezier) {}

    OSErr begin() {
        count_ = 0;
        OSErr err = beginBuiltContour(b_, kRoom);
        if (err == noErr) b_->current->flags = static_cast<uint16_t>(kContourCrossingKnown | (bezier_ ? kContourBezier : 0));
        return err;
    }

    OSErr add(FixedPoint p) {
        OSErr err = reserve(1);
        if (err != noErr) return err;
        count_ = put(points(), count_, p);
        return noErr;
    }

    // The inner points of a run edge in the order of a walk that leaves it by departEnd,
    // with room made for all of them at once.
    OSErr addRunInner(int32_t e, int departEnd) {
        const RunInnerPoints inner = runInnerPoints(e);
        if (inner.count == 0) return noErr;
        OSErr err = reserve(inner.count);
        if (err != noErr) return err;
        FixedPoint* q = points();
        int32_t c = count_;
        if (departEnd == 0) {
            for (int32_t i = 0; i < inner.count; ++i) c = put(q, c, inner.first[i]);
        } else {
            for (int32_t i = inner.count - 1; i >= 0; --i) c = put(q, c, inner.first[i]);
        }
        count_ = c;
        return noErr;
    }

    // A closed walk's contour, kept when it is a contour; an error when its count does
    // not fit.
    OSErr finishClosed() {
        FixedPoint* q = points();
        if (bezier_) {
            // The closing triple repeats the first: arrival control, start anchor, first
            // departure control.
            if (count_ < 6) return drop();
            OSErr err = add(q[2]);
            if (err != noErr) return err;
            q = points();
            q[0] = q[count_ - 3];
            for (int k = 0; k < 3; ++k)
                if (!pointsNear(q[k], q[count_ - 3 + k])) return drop();
        } else {
            if (count_ >= 4) closeAxisRuns(q);
            if (count_ < 4 || !(q[0] == q[count_ - 1])) return drop();
        }
        if (count_ > INT16_MAX) {
            MemoryErrorRaise(memFullErr);
            return memFullErr;
        }
        b_->current->pointCount = static_cast<int16_t>(count_);
        b_->cursor += 8 * static_cast<size_t>(count_);
        return noErr;
    }

    OSErr drop() {
        dropLastBuiltContour(b_);
        return noErr;
    }

private:
    static constexpr int32_t kRoom = 500;
    FixedPoint* points() const { return reinterpret_cast<FixedPoint*>(b_->cursor); }

    // Room for n more points after the count_ written.
    OSErr reserve(int32_t n) {
        if (reinterpret_cast<uint8_t*>(points() + count_ + (n - 1)) <= b_->limit) return noErr;
        // The contour's count stays 0 while it is written, so that a growth keeps the
        // cursor at its first point.
        return growPathBuffer(b_, 0, std::max({kRoom, b_->size / 32, n}));
    }

    // Writes p after the first c points of q, in room made; answers the new count.
    int32_t put(FixedPoint* q, int32_t c, FixedPoint p) const {
        if (!bezier_) {
            while (c >= 2 && betweenOnAxis(q[c - 2], q[c - 1], p)) --c;
        }
        q[c] = p;
        return c + 1;
    }

    // The points round the start, which the walk wrote before it knew its neighbours: the
    // contour without its closing repeat is a ring from `lo` to `hi`.
    void closeAxisRuns(FixedPoint* q) {
        int32_t lo = 0, hi = count_ - 2;
        bool changed = true;
        while (changed && hi - lo >= 2) {
            changed = false;
            if (betweenOnAxis(q[hi], q[lo], q[lo + 1])) {
                ++lo;
                changed = true;
            } else if (betweenOnAxis(q[hi - 1], q[hi], q[lo])) {
                --hi;
                changed = true;
            }
        }
        if (lo > 0) memmove(q, q + lo, 8 * static_cast<size_t>(hi - lo + 1));
        count_ = hi - lo + 1;
        q[count_++] = q[0];
    }

    ShapeBuilder* b_;
    bool bezier_;
    int32_t count_ = 0;
};

OSErr appendContourRecord(ShapeBuilder* b, const ShapeContour* source) {
    int32_t record = contourRecordSize(source);
    OSErr err = beginBuiltContour(b, (record - kContourHeadSize) / 8 + 1);
    if (err != noErr) return err;
    memcpy(b->current, source, static_cast<size_t>(record));
    b->cursor = reinterpret_cast<uint8_t*>(b->current) + record;
    return noErr;
}

// Bezier contours that are rectangles become plain five-point polygons of their anchors.
void plainRectangles(ShapeHandle s) {
    int n = contourCount(s);
    bool changed = false;
    for (int c = 0; c < n; ++c) {
        ShapeContour* contour = contourAt(*s, c);
        if (!isBezierContour(contour) || !(contour->flags & kContourIsRectangle) || contour->pointCount != 15) continue;
        FixedPoint* p = contourPoints(contour);
        for (int k = 0; k < 5; ++k) p[k] = p[3 * k + 1];
        contour->pointCount = 5;
        contour->flags &= ~(kContourBezier | kContourHasKinds);
        changed = true;
    }
    if (!changed) return;
    ShapeHeader* h = shapeHeader(s);
    if (n == 1) {
        h->flags = static_cast<uint16_t>((h->flags & ~kShapeHasCurves) | kShapeIsRectangle);
    } else {
        h->flags &= ~kShapeFactsValid;
    }
}

void finishOperands() {
    CombineScratch& s = combineScratch();
    for (int i = 0; i < 2; ++i) {
        ShapeHandle op = s.operand[i];
        if (!op) continue;
        clearInvolved(op);
        if (i == 1 && op == s.operand[0]) continue;
        HandleSetState(op, gOperandState[i]);
    }
    s.operand[0] = s.operand[1] = nullptr;
    s.inUse = 0;
}

OSErr addOperandEdges(ShapeHandle shape, int16_t bit, bool curves) {
    // The operand is locked for the operation: its master pointer is taken once.
    int n = contourCount(shape);
    uint8_t* block = n > 0 ? *shape : nullptr;
    // Polygon contours' vertex places are asked for kAhead contours before they enter.
    constexpr int kAhead = 4;
    for (int c = 0; !curves && c < kAhead && c < n; ++c) {
        if (contourAt(block, c)->flags & kContourInvolved) prefetchContourVertices(contourAt(block, c));
    }
    for (int c = 0; c < n; ++c) {
        if (!curves && c + kAhead < n && (contourAt(block, c + kAhead)->flags & kContourInvolved)) {
            prefetchContourVertices(contourAt(block, c + kAhead));
        }
        const ShapeContour* contour = contourAt(block, c);
        if (!(contour->flags & kContourInvolved)) continue;
        OSErr err = addContourRecordEdges(contour, c, bit, curves, false, false);
        if (err != noErr) return err;
    }
    return noErr;
}

// The middle of edge e, doubled when it fits. Straight edges and runs read their first
// segment from the point copies beside their links.
bool edgeMiddle(int32_t e, FixedPoint* mid) {
    const CombineEdge* edge = combineEdge(e);
    if (edge->flags & kEdgeCurve) {
        BezierSegment curve = edgeSegment(e);
        return segmentMidpoint(&curve.p0, mid, true, true);
    }
    FixedPoint seg[2] = {edge->ends[0].control, edge->ends[1].control};
    if (edge->flags & kEdgeRun) seg[1] = edgeSourcePoints(*edge)[runSourcePoint(e, 0) + 1];
    return segmentMidpoint(seg, mid, true, false);
}

// Whether the middle of edge e lies inside the other operand (even-odd).
bool edgeInsideOther(int32_t e) {
    FixedPoint mid;
    bool doubled = edgeMiddle(e, &mid);
    ShapeHandle other = combineScratch().operand[(combineEdge(e)->flags & kEdgeFirst) ? 1 : 0];
    return pointInShape(mid.v, mid.h, other, nullptr, nullptr, doubled);
}

// Which operands lie on either side of the room after each edge end in the angular order,
// for every edge: the graph is planar, so crossing an edge of an operand flips that
// operand's answer and crossing any other edge keeps it. One walk over each connected part
// of the graph finds both operands' answers relative to the room where it starts, spreading
// around every vertex and along every edge; one point test per operand then fixes each.
// The room after an edge's end 1 lies across the edge from the room after its end 0, so
// one byte per edge holds its parity after end 0 and which of its ends' vertices have been
// walked round. Each edge is classified when the walk first reaches it, while its record
// is at hand: the first edge of each operand that a part's walk reaches is its seed.
class EdgeClassifier {
public:
    EdgeClassifier(int32_t edgeCount, ShapeHandle first, ShapeHandle second)
        : state_(static_cast<size_t>(edgeCount), 0), places_{ContourPlaces(first), ContourPlaces(second)} {
        gEdgeClasses.assign(static_cast<size_t>(edgeCount), 0);
        classes_ = gEdgeClasses.data();
    }

    bool known(int32_t e) const { return state_[e] != 0; }

    // Walks and classifies the part of edge e, not yet known.
    void walkPart(int32_t e) {
        offset_[0] = offset_[1] = kUnknown;
        reach(e, 0, combineEdge(e));
        stack_.push_back(static_cast<uint32_t>(e) << 1);
        stack_.push_back(static_cast<uint32_t>(e) << 1 | 1);
        while (!stack_.empty()) {
            uint32_t top = stack_.back();
            stack_.pop_back();
            walkOn(static_cast<int32_t>(top >> 1), static_cast<int>(top & 1));
        }
    }

private:
    // State bits: the parity bits after end 0 (kEdgeFirst for the first operand,
    // kEdgeSecond for the second), reached, and each end's vertex walked round.
    enum : uint8_t { kParityMask = 3, kReached = 4, kWalkedEnd0 = 8 };
    enum : uint8_t { kUnknown = 2 };
    static uint8_t walkedBit(int end) { return static_cast<uint8_t>(kWalkedEnd0 << end); }
    static uint8_t flips(const CombineEdge* edge) { return static_cast<uint8_t>(edge->flags & 3); }

    // Edge e is reached with `parity` after its end 0: an edge of one operand learns
    // whether it lies inside the other.
    void reach(int32_t e, uint8_t parity, CombineEdge* edge) {
        state_[e] = static_cast<uint8_t>(kReached | parity);
        // 0 for an edge of the first operand, 1 of the second; shared edges learn nothing.
        const unsigned k = (edge->flags & 3u) - 1u;
        if (k <= 1) {
            // The other operand's parity bit (kEdgeSecond, then kEdgeFirst).
            const uint8_t relative = static_cast<uint8_t>((parity >> (1 - k)) & 1);
            uint8_t& offset = offset_[k];
            if (offset == kUnknown) [[unlikely]] {
                FixedPoint mid;
                bool doubled = edgeMiddle(e, &mid);
                offset = static_cast<uint8_t>(places_[1 - k].inside(mid.v, mid.h, doubled) ^ relative);
            }
            static_assert(kEdgeInsideSecond >> 1 == kEdgeInsideFirst);
            if (relative != offset) edge->flags |= static_cast<uint16_t>(kEdgeInsideSecond >> k);
        }
        classes_[e] = static_cast<uint8_t>(kClassLive | (edge->flags & kClassBits));
    }

    // From the vertex of (e, end), whose edge is reached: the last edge that a vertex sends
    // the walk on to is walked next without the stack, which along a chain is every edge.
    // Most vertices join two ends (along a contour, between crossings): the edge met there
    // takes the room after its end directly, without the general walk round.
    void walkOn(int32_t e, int end) {
        uint8_t* state = state_.data();
        // Classifying adds no edges.
        CombineEdge* const edges = combineEdge(0);
        const EdgeLinks* const links = gCombineLinks;
        for (;;) {
            const uint8_t mine = state[e];
            if (mine & walkedBit(end)) return;
            CombineEdge* edge = edges + e;
            const EdgeLink& out = links[e].ends[end];
            const int32_t m = out.next();
            if (m < 0) {
                state[e] = static_cast<uint8_t>(mine | walkedBit(end));
                return;
            }
            const int k = out.nextEnd();
            CombineEdge* other = edges + m;
            if (links[m].ends[k].nextTag != endTag(e, end)) {
                const uint32_t next = walkVertex(e, end, edge);
                if (next == kNone) return;
                e = static_cast<int32_t>(next >> 1);
                end = static_cast<int>(next & 1);
                continue;
            }
            // A ring of two (m may be e itself, when its two ends meet here).
            state[e] = static_cast<uint8_t>(mine | walkedBit(end));
            const uint8_t theirs = state[m];
            if (theirs) {
                state[m] = static_cast<uint8_t>(theirs | walkedBit(k));
                return;
            }
            // The room after (e, end), crossed by m into the room after (m, k), which is
            // across m from the room after its end 0 when k is 1.
            const uint8_t room = static_cast<uint8_t>((mine & kParityMask) ^ (end ? flips(edge) : 0));
            reach(m, static_cast<uint8_t>(room ^ (k ? 0 : flips(other))), other);
            state[m] |= walkedBit(k);
            e = m;
            end = 1 - k;
        }
    }

    // Around the vertex of (e, end), whose edge is reached; every edge met there for the
    // first time takes the room after its end and sends the walk on to its far end. The
    // last such far end is answered instead of stacked (kNone: none).
    static constexpr uint32_t kNone = UINT32_MAX;
    uint32_t walkVertex(int32_t e, int end, CombineEdge* edge) {
        uint32_t pending = kNone;
        uint8_t value = static_cast<uint8_t>((state_[e] & kParityMask) ^ (end ? flips(edge) : 0));
        int32_t m = e;
        int k = end;
        do {
            if (!state_[m]) {
                reach(m, static_cast<uint8_t>(value ^ (k ? flips(edge) : 0)), edge);
                if (pending != kNone) stack_.push_back(pending);
                pending = static_cast<uint32_t>(m) << 1 | static_cast<uint32_t>(1 - k);
            }
            state_[m] |= walkedBit(k);
            const EdgeLink& x = edgeLink(m, k);
            m = x.next();
            k = x.nextEnd();
            edge = combineEdge(m);
            value ^= flips(edge);
        } while (!(m == e && k == end));
        return pending;
    }

    std::vector<uint8_t> state_;   // 0 not reached
    uint8_t* classes_;             // gEdgeClasses
    std::vector<uint32_t> stack_;  // edge << 1 | end, whose vertex is still to walk round
    const ContourPlaces places_[2];
    // Per operand (0 first, 1 second), in the part being walked: what turns the walk's
    // relative parity of the other operand into the true one, or kUnknown before its seed.
    uint8_t offset_[2] = {kUnknown, kUnknown};
};

// Classifies every edge that belongs to one operand only against the other: its answer is
// the other operand's parity on either side of it.
void classifyEdges() {
    CombineScratch& s = combineScratch();
    EdgeClassifier classifier(s.edgeCount, s.operand[0], s.operand[1]);
    for (int32_t e = 0; e < s.edgeCount; ++e) {
        if (!classifier.known(e) && combineEdge(e)->flags) classifier.walkPart(e);
    }
}

}  // namespace

bool rectWithinInset(const FixedRect& outer, const FixedRect& inner, Fixed d) {
    return static_cast<int64_t>(inner.top) >= static_cast<int64_t>(outer.top) + d &&
           static_cast<int64_t>(inner.left) >= static_cast<int64_t>(outer.left) + d &&
           static_cast<int64_t>(inner.bottom) <= static_cast<int64_t>(outer.bottom) - d &&
           static_cast<int64_t>(inner.right) <= static_cast<int64_t>(outer.right) - d;
}

void setRectShape(ShapeHandle s, const FixedRect& r) {
    if (!s || !*s) return;
    if (rectEmpty(r)) {
        clearShape(s);
        return;
    }
    constexpr int32_t size = kShapeHeaderSize + 4 + kContourHeadSize + 5 * 8;
    uint8_t state = HandleStateForResize(s);
    OSErr err = HandleResize(s, size);
    HandleRestoreAfterResize(s, state);
    if (err != noErr) return;
    ShapeHeader* h = shapeHeader(s);
    h->flags = 0x96E1;
    h->contourCount = 1;
    h->bounds = r;
    setContourOffset(*s, 0, kShapeHeaderSize + 4);
    ShapeContour* c = contourAt(*s, 0);
    c->flags = 0x030A;
    c->pointCount = 5;
    c->bounds = r;
    FixedPoint* p = contourPoints(c);
    p[0] = {r.bottom, r.left};
    p[1] = {r.top, r.left};
    p[2] = {r.top, r.right};
    p[3] = {r.bottom, r.right};
    p[4] = {r.bottom, r.left};
}

ShapeHandle newRectShape(const FixedRect& r) {
    ShapeHandle s = newEmptyShape();
    if (!s) return nullptr;
    setRectShape(s, r);
    return s;
}

void setRectShapeFromCoords(ShapeHandle s, Fixed left, Fixed top, Fixed right, Fixed bottom) {
    setRectShape(s, FixedRect{top, left, bottom, right});
}

OSErr combineShapes(ShapeHandle a, ShapeHandle b, uint8_t* touched) {
    CombineScratch& s = combineScratch();
    s.operand[0] = a;
    s.operand[1] = b;
    if (touched) *touched = 0;
    s.edgeCount = s.vertexCount = 0;
    clearInvolved(a);
    clearInvolved(b);
    gOperandState[0] = HandleGetState(a);
    HandleLock(a);
    gOperandState[1] = HandleGetState(b);
    HandleLock(b);

    int32_t total = 0;
    prepareCombineBounds(a, b, &total);
    if (total == 0) return noErr;
    if (!resetCombineScratch(total)) {
        finishOperands();
        return memFullErr;
    }
    markShapeCells(a, kEdgeFirst, true);
    markShapeCells(b, kEdgeSecond, false);
    bool curves = shapeHasCurves(a) || shapeHasCurves(b);
    gCurvedOperands = curves;
    OSErr err = addOperandEdges(a, kEdgeFirst, curves);
    if (err == noErr) err = addOperandEdges(b, kEdgeSecond, curves);
    if (err == noErr) err = intersectAllEdges(false, curves, touched);
    if (err != noErr) {
        finishOperands();
        return err;
    }
    if (s.resultMode == kResultFirstTouch && touched && *touched) return noErr;
    err = linkAllEdges(false);
    if (err != noErr) {
        finishOperands();
        return err;
    }
    try {
        classifyEdges();
    } catch (const std::bad_alloc&) {
        finishOperands();
        return memFullErr;
    }
    return noErr;
}

void classifyEdge(int32_t e) {
    CombineEdge* edge = combineEdge(e);
    uint16_t f = edge->flags;
    if (!f || (f & kEdgeVisited) || (f & 3) == 3) return;
    bool first = f & kEdgeFirst;
    bool inside = edgeInsideOther(e);
    edge = combineEdge(e);
    if (inside) edge->flags |= first ? kEdgeInsideSecond : kEdgeInsideFirst;
    edge->flags |= kEdgeVisited;
}

OSErr traceCombinedResult(int16_t op, ShapeHandle r, uint8_t* empty) {
    CombineScratch& s = combineScratch();
    ShapeHandle a = s.operand[0], b = s.operand[1];
    if (s.resultMode == kResultFirstTouch) {
        finishOperands();
        return noErr;
    }
    *empty = 1;
    if (s.resultMode == kResultEmptiness) {
        bool anySelected = false;
        for (int32_t e = 0; e < s.edgeCount && !anySelected; ++e) {
            uint16_t f = combineEdge(e)->flags;
            anySelected = f && selectedFor(op, f);
        }
        if (anySelected) {
            *empty = 0;
        } else if (op != 0) {
            for (int k = 0; k < 2 && *empty; ++k) {
                ShapeHandle operand = k == 0 ? a : b;
                if (k == 1 && op == 2) break;
                for (int c = 0; c < contourCount(operand); ++c) {
                    if (!(contourAt(*operand, c)->flags & kContourInvolved)) {
                        *empty = 0;
                        break;
                    }
                }
            }
        }
        finishOperands();
        return noErr;
    }

    ShapeBuilder builder;
    // The last trace's block is taken up again with its room, and with twice the contour
    // slots that result needed, as far as the 16-bit count goes: a result of many contours
    // is then written without growing its block and moving its contour records step by
    // step.
    if (Handle kept = s.traceBlock) {
        s.traceBlock = nullptr;
        restartShapeBuilder(&builder, kept, static_cast<int16_t>(std::min<int32_t>(2 * s.traceContours + 2, INT16_MAX)));
    } else if (!newShapeBuilder(&builder, 4, 500)) {
        makeEmpty(r);
        finishOperands();
        return memFullErr;
    }
    // A graph with edges was built from these operands, which were asked already.
    const bool bezier = s.edgeCount > 0 ? gCurvedOperands : shapeHasCurves(a) || shapeHasCurves(b);
    shapeHeader(builder.shape)->flags |= kShapeStoredClosed | (bezier ? kShapeHasCurves : 0);
    OSErr err = noErr;
    // The selection is read from the edges' classes as the walk needs it; a traced edge's
    // class is cleared.
    uint8_t* const classes = gEdgeClasses.data();
    TracedContour contour(&builder, bezier);
    const OperationEdges chosen(op);
    const int32_t edgeCount = s.edgeCount;
    for (int32_t e = 0; e < edgeCount; ++e) {
        const uint8_t c = classes[e];
        if (!c || !chosen.selectedClass(c)) continue;
        const CombineEdge* first = combineEdge(e);
        int startEnd = chosen.departEnd(c);
        FixedPoint start = tracedPoint(*first, startEnd, bezier);
        err = contour.begin();
        if (err == noErr && bezier) err = contour.add(start);
        if (err == noErr) err = contour.add(start);
        if (err != noErr) break;
        auto visit = [&](int32_t cur, int departEnd) {
            const CombineEdge* edge = combineEdge(cur);
            classes[cur] = 0;
            if (err != noErr) return;
            err = contour.addRunInner(cur, departEnd);
            int arrivalEnd = 1 - departEnd;
            if (bezier) {
                if (err == noErr) err = contour.add(edge->ends[departEnd].control);
                if (err == noErr) err = contour.add(edge->ends[arrivalEnd].control);
            }
            if (err == noErr) err = contour.add(tracedPoint(*edge, arrivalEnd, bezier));
        };
        // Around the arrival vertex from the arrival end: the first selected edge not yet
        // walked that leaves the vertex in its walking direction.
        auto choose = [&](int32_t cur, int arrivalEnd, int32_t* next, int* nextEnd) {
            if (err != noErr) return false;
            int32_t k = edgeLink(cur, arrivalEnd).next();
            int kEnd = edgeLink(cur, arrivalEnd).nextEnd();
            while (k >= 0 && !(k == cur && kEnd == arrivalEnd)) {
                const uint8_t kc = classes[k];
                if (kc && chosen.selectedClass(kc) && kEnd == chosen.departEnd(kc)) {
                    *next = k;
                    *nextEnd = kEnd;
                    return true;
                }
                const EdgeLink& cand = edgeLink(k, kEnd);
                k = cand.next();
                kEnd = cand.nextEnd();
            }
            return false;
        };
        bool closed = walkBoundary(e, startEnd, INT64_MAX, visit, choose);
        if (err != noErr) break;
        err = closed ? contour.finishClosed() : contour.drop();
        if (err != noErr) break;
    }
    ShapeHandle built = builder.shape;
    if (err == noErr) {
        shapeHeader(built)->flags |= kKnownSimple;
        int16_t level = geometryFormatLevel();
        if (level <= 7) updateShapeFlags(built);
        if (r && op != 0) {
            for (int k = 0; k < 2 && err == noErr; ++k) {
                ShapeHandle operand = k == 0 ? a : b;
                if (k == 1 && op == 2) break;
                for (int c = contourCount(operand) - 1; c >= 0 && err == noErr; --c) {
                    const ShapeContour* contour = contourAt(*operand, c);
                    if (!(contour->flags & kContourInvolved)) err = appendContourRecord(&builder, contour);
                }
            }
        }
        built = builder.shape;
        ShapeHeader* h = shapeHeader(built);
        h->flags &= ~(kShapeBoundsValid | kShapeFactsValid);
        if (level > 7) {
            updateShapeFlags(built);
            if (bezier) plainRectangles(built);
        }
        h = shapeHeader(built);
        h->flags |= kKnownSimple;
    }
    if (err != noErr) {
        makeEmpty(r);
    } else {
        if (s.edgeCount == 0 && r && op != 0) {
            if (op == 2) {
                copyInto(a, r);
            } else {
                joinShapes(a, b, r);
            }
        } else if (r) {
            HandleUnlock(built);
            copyShapeData(built, r);
            // A copy that could not grow the result left it empty; one that could sized it
            // to the built shape's data.
            if (HandleSize(r) != shapeDataSize(built)) err = memFullErr;
        }
        *empty = contourCount(built) == 0 ? 1 : 0;
    }
    HandleUnlock(built);
    if (err == noErr && HandleSize(built) <= kKeptTraceBytes) {
        s.traceBlock = built;
        s.traceContours = static_cast<int16_t>(contourCount(built));
    } else {
        disposeHandleRef(&built);
    }
    finishOperands();
    return err;
}

bool intersectShapes(ShapeHandle a, ShapeHandle b, ShapeHandle r) {
    if (isEmptyShape(a) || isEmptyShape(b) || !shapeBoundsMeet(a, b)) {
        makeEmpty(r);
        return false;
    }
    if (shapesIdentical(a, b)) {
        copyInto(a, r);
        return true;
    }
    bool ra = isShapeRectangle(a), rb = isShapeRectangle(b);
    FixedRect ba = boundsOf(a), bb = boundsOf(b);
    if (ra && rb && RectEqual(ba, bb)) {
        copyInto(a, r);
        return true;
    }
    if (ra && rectWithinInset(ba, bb, -17)) {
        copyInto(b, r);
        return true;
    }
    if (rb && rectWithinInset(bb, ba, -17)) {
        copyInto(a, r);
        return true;
    }
    CombineScratch& s = combineScratch();
    s.resultMode = kResultShape;
    if (combineShapes(a, b, nullptr) != noErr) {
        makeEmpty(r);
        return false;
    }
    if (!r) s.resultMode = kResultEmptiness;
    uint8_t empty = 1;
    if (traceCombinedResult(0, r, &empty) != noErr) return false;
    return r ? !isEmptyShape(r) : !empty;
}

bool unionShapes(ShapeHandle a, ShapeHandle b, ShapeHandle r) {
    bool ea = isEmptyShape(a), eb = isEmptyShape(b);
    if (!r) return !(ea && eb);
    if (ea && eb) {
        makeEmpty(r);
        return false;
    }
    if (ea || eb) {
        copyInto(ea ? b : a, r);
        return true;
    }
    bool ra = isShapeRectangle(a), rb = isShapeRectangle(b);
    FixedRect ba = boundsOf(a), bb = boundsOf(b);
    if (ra && rectWithinInset(ba, bb, -17)) {
        copyInto(a, r);
        return true;
    }
    if (rb && rectWithinInset(bb, ba, -17)) {
        copyInto(b, r);
        return true;
    }
    if (!shapeBoundsMeet(a, b)) {
        joinDisjoint(a, b, r);
        return true;
    }
    if (shapesIdentical(a, b)) {
        copyInto(a, r);
        return true;
    }
    if (ra && rb && ((ba.top == bb.top && ba.bottom == bb.bottom) || (ba.left == bb.left && ba.right == bb.right))) {
        FixedRect u;
        RectUnion(ba, bb, &u);
        setRectShape(r, u);
        return true;
    }
    CombineScratch& s = combineScratch();
    s.resultMode = kResultShape;
    if (combineShapes(a, b, nullptr) != noErr) return false;
    uint8_t empty = 1;
    return traceCombinedResult(1, r, &empty) == noErr;
}

namespace {

// The general case of difference (op 2) and symmetric difference (op 3).
bool subtractOrXor(int16_t op, ShapeHandle a, ShapeHandle b, ShapeHandle r) {
    CombineScratch& s = combineScratch();
    s.resultMode = r ? kResultShape : kResultFirstTouch;
    uint8_t touched = 0;
    if (combineShapes(a, b, &touched) != noErr) {
        makeEmpty(r);
        return false;
    }
    if (!touched && !r) s.resultMode = kResultEmptiness;
    uint8_t empty = 1;
    if (traceCombinedResult(op, r, &empty) != noErr) return false;
    if (!r) return touched || !empty;
    return !isEmptyShape(r);
}

}  // namespace

bool subtractShapes(ShapeHandle a, ShapeHandle b, ShapeHandle r) {
    if (isEmptyShape(a)) {
        makeEmpty(r);
        return false;
    }
    if (isEmptyShape(b) || !shapeBoundsMeet(a, b)) {
        copyInto(a, r);
        return true;
    }
    bool ra = isShapeRectangle(a), rb = isShapeRectangle(b);
    FixedRect ba = boundsOf(a), bb = boundsOf(b);
    if ((ra && rb && RectEqual(ba, bb)) || (rb && rectWithinInset(bb, ba, -17)) || shapesIdentical(a, b)) {
        makeEmpty(r);
        return false;
    }
    if (ra && rb) {
        bool fullWidth = bb.left <= ba.left && bb.right >= ba.right;
        bool fullHeight = bb.top <= ba.top && bb.bottom >= ba.bottom;
        FixedRect rest = ba;
        bool cut = true;
        if (ba.top < bb.top && bb.top < ba.bottom && bb.bottom >= ba.bottom && fullWidth) {
            rest.bottom = bb.top;
        } else if (bb.top <= ba.top && ba.top < bb.bottom && bb.bottom < ba.bottom && fullWidth) {
            rest.top = bb.bottom;
        } else if (ba.left < bb.left && bb.left < ba.right && bb.right >= ba.right && fullHeight) {
            rest.right = bb.left;
        } else if (ba.left < bb.right && bb.right < ba.right && bb.left <= ba.left && fullHeight) {
            rest.left = bb.right;
        } else {
            cut = false;
        }
        if (cut) {
            if (r) setRectShape(r, rest);
            return true;
        }
    }
    if (ra && rectWithinInset(ba, bb, 17)) {
        if (r) {
            rectWithHole(a, b, r);
            shapeHeader(r)->flags &= ~kShapeFactsValid;
        }
        return true;
    }
    return subtractOrXor(2, a, b, r);
}

bool xorShapes(ShapeHandle a, ShapeHandle b, ShapeHandle r) {
    bool ea = isEmptyShape(a), eb = isEmptyShape(b);
    if (ea || eb) {
        if (ea && eb) {
            makeEmpty(r);
            return false;
        }
        copyInto(ea ? b : a, r);
        return true;
    }
    bool ra = isShapeRectangle(a), rb = isShapeRectangle(b);
    FixedRect ba = boundsOf(a), bb = boundsOf(b);
    if (ra && rb && RectEqual(ba, bb)) {
        makeEmpty(r);
        return false;
    }
    if (ra && rectWithinInset(ba, bb, 17)) {
        if (r) rectWithHole(a, b, r);
        return true;
    }
    if (rb && rectWithinInset(bb, ba, 17)) {
        if (r) rectWithHole(b, a, r);
        return true;
    }
    if (!shapeBoundsMeet(a, b)) {
        if (r) joinDisjoint(a, b, r);
        return true;
    }
    if (shapesIdentical(a, b)) {
        makeEmpty(r);
        return false;
    }
    return subtractOrXor(3, a, b, r);
}

bool shapesEqual(ShapeHandle a, ShapeHandle b) {
    if (isShapeRectangle(a) && isShapeRectangle(b)) return RectEqual(boundsOf(a), boundsOf(b));
    if (shapesIdentical(a, b)) return true;
    return !xorShapes(a, b, nullptr);
}

bool shapeMeetsRect(const FixedRect& rect, ShapeHandle s) {
    if (isShapeRectangle(s)) return RectIntersect(rect, boundsOf(s), nullptr);
    ShapeHandle temp = newRectShape(rect);
    if (!temp) return false;
    bool meets = intersectShapes(temp, s, nullptr);
    disposeHandleRef(&temp);
    return meets;
}
