// The planar graph on which the boolean operations and normalisation of shapes work: the
// contours of one or two shapes broken into edges between shared vertices, cut where they
// cross, coincident edges merged, each vertex's edges in angular order. Internal to the
// geometry code: one program-wide record, rebuilt by every operation, window thread only.
#pragma once

#include <cstdint>

#include "geometry/cubic_segment.h"
#include "geometry/shape_handle.h"

struct CombineVertex {
    int32_t v, h;
    int32_t firstEdge;  // an edge that ends here, -1 none
    int8_t cell;        // 0..15
    uint8_t firstEnd;   // which end of firstEdge lies here
    // The ends linked here, kept at kManyEnds once it gets there: linking tells a ring of
    // one from this record, without reading the far end's links.
    uint8_t endCount;
    // A bit for each vertex at the far end of an edge linked here (farVertexBit), cleared
    // when the ring empties: the search for a coincident edge walks only rings that may
    // hold one.
    uint8_t farVertices;
};
static_assert(sizeof(CombineVertex) == 16);
constexpr uint8_t kManyEnds = 0xFF;
inline uint8_t farVertexBit(int32_t vertex) {
    return static_cast<uint8_t>(1u << ((static_cast<uint32_t>(vertex) * 0x9E3779B1u) >> 29));
}

struct EdgeEnd {
    int32_t vertex;
    FixedPoint control;  // straight edges and runs: a copy of the end's vertex point
};

// An edge: what the crossing pass reads of its partners, two to a cache line. The links
// of its ends, a run's source points and its box lie in tables of their own (edgeLink,
// runSourcePoint, edgeBox).
struct CombineEdge {
    uint16_t flags;  // 0: deleted
    int16_t cell;    // 0..17, -1 not placed
    int32_t sourceContour;
    EdgeEnd ends[2];
};
static_assert(sizeof(CombineEdge) == 32);

// An edge end as one number, 2 * edge + end; -1 none.
inline int32_t endTag(int32_t e, int end) { return 2 * e + end; }

// An end's place in its vertex's ring, which linking, classification and the trace read:
// the neighbouring ends in the angular order around the vertex, as end tags, so that an
// edge's links take a quarter of a cache line.
struct EdgeLink {
    int32_t nextTag, prevTag;
    int32_t next() const { return nextTag >> 1; }
    int nextEnd() const { return nextTag & 1; }
    int32_t prev() const { return prevTag >> 1; }
    int prevEnd() const { return prevTag & 1; }
    bool linked() const { return nextTag >= 0; }
};
struct EdgeLinks {
    EdgeLink ends[2];
};
static_assert(sizeof(EdgeLinks) == 16);

// The source points of a run's ends: each end's point in the source contour, or, for an
// end cut at a crossing inside a segment, its point beyond the crossing.
struct RunEnds {
    int32_t sourcePoint[2];
};
static_assert(sizeof(RunEnds) == 8);

// An edge's box: top, left, bottom, right. A deleted edge's lies beyond every other
// ({INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN}), so that box tests pass it over.
struct EdgeBox {
    int32_t box[4];
};

// Edge flag word.
enum : uint16_t {
    kEdgeFirst = 0x0001,
    kEdgeSecond = 0x0002,
    kEdgeOpposite = 0x0004,      // shared, running opposite ways (stored as the first runs)
    kEdgeInsideFirst = 0x0008,   // an edge of the second operand inside the first
    kEdgeInsideSecond = 0x0010,  // an edge of the first operand inside the second
    kEdgeSelected = 0x0020,
    kEdgeVisited = 0x0040,
    kEdgeRun = 0x0080,
    kEdgeCurve = 0x0100,
    kEdgeCountUnit = 0x0200,
    kEdgeCountMask = 0xFE00,
};

enum : int16_t { kResultShape = 23, kResultEmptiness = 24, kResultFirstTouch = 25 };

struct CombineScratch {
    FixedRect gridRect;
    int16_t cellWidth, cellHeight;  // whole points, at least 1
    int16_t* cellOwners;            // 18 entries: bit 1 first operand, bit 2 second
    int32_t edgeCount, vertexCount;
    int32_t edgeCapacity, vertexCapacity;
    Handle vertices;  // CombineVertex
    Handle edges;     // CombineEdge
    Handle links;     // EdgeLinks, one for each entry of edges
    Handle runEnds;   // RunEnds, one for each entry of edges
    Handle boxes;     // EdgeBox, one for each entry of edges
    // The block the last result was traced into, kept with its room for the next trace
    // (nullptr: none), and how many contours that result had.
    Handle traceBlock;
    int16_t traceContours;
    int16_t resultMode;
    uint8_t inUse;
    // The operands of the operation in progress: run edges read their points through them.
    ShapeHandle operand[2];
};

CombineScratch& combineScratch();

// Data of the locked tables, refreshed after a growth; valid until the next call that
// may add a vertex or an edge.
extern CombineVertex* gCombineVertices;
extern CombineEdge* gCombineEdges;
extern EdgeLinks* gCombineLinks;
extern RunEnds* gCombineRunEnds;
extern EdgeBox* gCombineBoxes;
inline CombineVertex* combineVertex(int32_t i) { return gCombineVertices + i; }
inline CombineEdge* combineEdge(int32_t i) { return gCombineEdges + i; }
inline EdgeLink& edgeLink(int32_t e, int end) { return gCombineLinks[e].ends[end]; }
// The link of the end with tag t, in the links table given or the graph's.
inline EdgeLink& taggedLink(EdgeLinks* links, int32_t t) { return links[t >> 1].ends[t & 1]; }
inline EdgeLink& taggedLink(int32_t t) { return taggedLink(gCombineLinks, t); }
inline int32_t& runSourcePoint(int32_t e, int end) { return gCombineRunEnds[e].sourcePoint[end]; }
inline int32_t* edgeBox(int32_t i) { return gCombineBoxes[i].box; }

void prepareCombineBounds(ShapeHandle first, ShapeHandle second, int32_t* vertexTotal);
bool resetCombineScratch(int32_t vertexTotal);
void releaseCombineScratch();
int32_t findOrAddVertex(bool wide, FixedPoint p);
void markShapeCells(ShapeHandle s, int16_t operandBit, bool reset);
int16_t cellOfPoint(FixedPoint p);
// Computes the edge's box and its cell: one of the 4 x 4 cells, or 16 (spanning cells of
// which one has both operands) or 17 (spanning cells of at most one operand each).
void placeEdgeInGrid(int32_t e);
void unlinkEdgeEnd(int32_t e, int end);
OSErr addStraightEdge(uint16_t flags, int32_t start, int32_t end, bool counting, int32_t* outEdge);
// carry (optional) holds the vertex of the first point when known (-1 not), and answers
// the vertex of the last.
OSErr addRunEdge(int16_t operandBit, int32_t contour, int32_t firstPoint, int32_t lastPoint, int32_t* carry = nullptr);
// Adds the run that starts at `first` (index firstIndex of the contour) and ends where
// the vertical direction turns; answers the index of its last point, or -1 on failure.
int32_t addPolygonRuns(const FixedPoint* first, const FixedPoint* end, int32_t contour, int32_t firstIndex,
                       int16_t operandBit, int32_t* carry = nullptr);
// Adds the edges of contour c of a locked shape with the operand bit: polygon runs, or,
// when the set of contours has curves, one curve or straight edge per segment between
// wide vertices. With splitLoops a looped curve segment enters as three curve edges
// around its loop point.
OSErr addContourEdges(ShapeHandle s, int32_t c, int16_t operandBit, bool curves, bool counting, bool splitLoops);
// The same for contour c given by its record, whose vertex places were asked for already.
OSErr addContourRecordEdges(const ShapeContour* contour, int32_t c, int16_t operandBit, bool curves, bool counting,
                            bool splitLoops);
// Asks for the vertex places of a short polygon contour's points, a few contours before
// it is added: the searches of many small contours then wait for memory together.
void prefetchContourVertices(const ShapeContour* contour);
void deleteEdge(int32_t e);
void reverseEdge(int32_t e, int32_t startVertex, int32_t endVertex);
OSErr linkAllEdges(bool counting);
OSErr intersectStraightEdges(int32_t a, int32_t b, bool counting, bool wide, uint8_t* touched);
OSErr intersectRunEdges(int32_t a, int32_t b);
// The crossing pass over the grid; stops at the first touch in kResultFirstTouch mode.
// Pairs of one operand are tested too when withinOperand is set (normalisation).
OSErr intersectAllEdges(bool counting, bool wide, uint8_t* touched, bool withinOperand = false);
// The word of a coincident pair running opposite ways; answers whether the kept edge
// must be reversed.
bool mergeEdgeCounts(uint16_t newFlags, uint16_t keptFlags, uint16_t* merged, bool counting);

// The points of an edge's source contour (run edges).
const FixedPoint* edgeSourcePoints(const CombineEdge& e);
inline FixedPoint vertexPoint(int32_t i) { return {gCombineVertices[i].v, gCombineVertices[i].h}; }
// The point of an edge's end. Straight edges and runs keep a copy of it beside the end's
// links, so that the crossing pass reads them without going to the vertex table.
inline FixedPoint edgeEndPoint(const CombineEdge& edge, int end) {
    return (edge.flags & kEdgeCurve) ? vertexPoint(edge.ends[end].vertex) : edge.ends[end].control;
}
// The point toward which edge e leaves the vertex at its end `end`.
FixedPoint edgeDirectionPoint(int32_t e, int end);

// The inner points of a run edge, between its end points in source order: `count` of
// them from `first` (none for another edge). A walk leaving the edge by end 1 takes them
// backwards.
struct RunInnerPoints {
    const FixedPoint* first;
    int32_t count;
};
inline RunInnerPoints runInnerPoints(int32_t e) {
    const CombineEdge& edge = gCombineEdges[e];
    const FixedPoint* p = (edge.flags & kEdgeRun) ? edgeSourcePoints(edge) : nullptr;
    if (!p) return {nullptr, 0};
    const int32_t s0 = runSourcePoint(e, 0), s1 = runSourcePoint(e, 1);
    if (s1 - s0 < 2) return {nullptr, 0};
    return {p + s0 + 1, s1 - s0 - 1};
}

// The inner points of a run edge in the order of a walk that leaves it by `departEnd`.
template <class Point>
void forRunInnerPoints(int32_t e, int departEnd, Point&& point) {
    const RunInnerPoints inner = runInnerPoints(e);
    if (departEnd == 0) {
        for (int32_t i = 0; i < inner.count; ++i) point(inner.first[i]);
    } else {
        for (int32_t i = inner.count - 1; i >= 0; --i) point(inner.first[i]);
    }
}

// The boundary walk that the boolean operations and normalisation trace their contours
// with: from edge `start`, leaving by its end `startEnd`, visit(e, departEnd) writes each
// edge walked; then choose(e, arrivalEnd, &next, &nextEnd) picks the edge that leaves the
// arrival vertex (false: none; it may also settle the edge just walked). The walk ends at
// its start vertex (answering true), where no edge is chosen, or after `limit` edges.
template <class Visit, class Choose>
bool walkBoundary(int32_t start, int startEnd, int64_t limit, Visit&& visit, Choose&& choose) {
    int32_t startVertex = combineEdge(start)->ends[startEnd].vertex;
    int32_t cur = start;
    int end = startEnd;
    for (int64_t steps = 0; steps < limit; ++steps) {
        visit(cur, end);
        int arrivalEnd = 1 - end;
        int32_t arrival = combineEdge(cur)->ends[arrivalEnd].vertex;
        int32_t next = -1;
        int nextEnd = 0;
        bool found = choose(cur, arrivalEnd, &next, &nextEnd);
        if (arrival == startVertex) return true;
        if (!found) return false;
        cur = next;
        end = nextEnd;
    }
    return false;
}

// Curve edges: the segment of an edge (a straight edge with retracted handles), adding,
// intersecting, and the point toward which a curve leaves its end.
BezierSegment edgeSegment(int32_t e);
OSErr addCurveEdge(uint16_t flags, int32_t start, int32_t end, FixedPoint after, FixedPoint before, bool counting,
                   int32_t* outEdge);
OSErr intersectCurveEdges(int32_t a, int32_t b, bool counting, uint8_t* touched);
void edgeEndDirectionPoint(const BezierSegment& s, int end, FixedPoint* out, Fixed* parameter);
// Moves the direction point of a curve's end one step along the curve; answers whether a
// further step is allowed.
bool refineEdgeEndDirection(const BezierSegment& s, int end, FixedPoint* point, Fixed* parameter);
