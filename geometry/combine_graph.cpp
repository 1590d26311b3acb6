// The combination graph: tables of vertices and edges in locked handles, a 4 x 4 grid of
// operand cells that decides which edges take part in the crossing pass, the pass's own
// grid of small cells, a hash of places that finds vertices, and the cutting, merging and
// angular linking of edges.
#include "geometry/combine_graph.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

#include "geometry/cubic_measures.h"
#include "geometry/edge_meeting.h"
#include "geometry/fixed_values.h"
#include "geometry/point_list_orientation.h"
#include "geometry/segment_intersection.h"
#include "geometry/shape_boolean.h"
#include "geometry/shape_scratch.h"
#include "geometry/segment_predicates.h"
#include "geometry/shape_bounds.h"
#include "toolbox/fixed_math.h"

CombineVertex* gCombineVertices = nullptr;
CombineEdge* gCombineEdges = nullptr;
EdgeLinks* gCombineLinks = nullptr;
RunEnds* gCombineRunEnds = nullptr;
EdgeBox* gCombineBoxes = nullptr;

namespace {

constexpr int kCellCount = 18;
// Parts of the edge word that the merging of coincident edges combines.
constexpr uint16_t kEdgeBoth = kEdgeFirst | kEdgeSecond;
constexpr uint16_t kEdgeUncounted = 0x01FF;                                    // the word without its count
constexpr uint16_t kEdgeUncountedNoOperand = kEdgeUncounted & ~kEdgeBoth;      // without the operand bits
constexpr uint16_t kEdgeUncountedNoShare = kEdgeUncountedNoOperand & ~kEdgeOpposite;  // nor the opposite bit
constexpr int16_t kSpanShared = 16;    // spans cells of which one has both operands
constexpr int16_t kSpanUnshared = 17;  // spans cells of at most one operand each
// The graph cuts edges where they really cross. The tolerant rule of later format levels
// takes segments within 0.175 degrees of each other as parallel: long edges at such angles
// would be merged as collinear over their whole overlap, or cut at a point off both, and
// the traced result would lose area and cross itself. The exact rule serves every level.
constexpr int16_t kExactCrossingLevel = 7;

CombineScratch* gScratch = nullptr;

}  // namespace

BezierSegment edgeSegment(int32_t e) {
    const CombineEdge& edge = gCombineEdges[e];
    FixedPoint a = vertexPoint(edge.ends[0].vertex), b = vertexPoint(edge.ends[1].vertex);
    if (!(edge.flags & kEdgeCurve)) return {a, a, b, b};
    return {a, edge.ends[0].control, edge.ends[1].control, b};
}

namespace {

void destroyScratch() {
    releaseCombineScratch();
    delete gScratch;
    gScratch = nullptr;
}

int32_t countOf(uint16_t flags) { return (flags & kEdgeCountMask) >> 9; }
uint16_t withCount(uint16_t flags, int32_t count) {
    return static_cast<uint16_t>((flags & ~kEdgeCountMask) | ((std::clamp(count, 0, 0x7F) << 9) & kEdgeCountMask));
}

// Grows a locked table handle to hold `entries` of `size` bytes.
bool growTable(Handle h, int32_t entries, int32_t size) {
    int64_t bytes = static_cast<int64_t>(entries) * size;
    if (bytes > INT32_MAX) return false;
    HandleUnlock(h);
    HandleSetSize(h, static_cast<int32_t>(bytes));
    HandleLock(h);
    return HandleSize(h) >= bytes;
}

// The edge records and their links start at the first cache line inside their blocks, so
// that none straddles two lines; each block keeps a line's room for it.
constexpr int32_t kEdgeTableSlack = 64;

template <class Record>
Record* alignedRecords(Handle h) {
    uintptr_t p = reinterpret_cast<uintptr_t>(*h);
    return reinterpret_cast<Record*>((p + kEdgeTableSlack - 1) & ~static_cast<uintptr_t>(kEdgeTableSlack - 1));
}

int32_t alignedTableCapacity(Handle h, int32_t size) {
    return std::max<int32_t>(0, HandleSize(h) - kEdgeTableSlack) / size;
}

// Grows a locked table of aligned records of `size` bytes to hold `entries`; records that
// come to another distance from the block's start, as it moves, go back to its first
// cache line.
bool growAlignedTable(Handle h, int32_t entries, int32_t size) {
    int64_t bytes = static_cast<int64_t>(entries) * size + kEdgeTableSlack;
    if (bytes > INT32_MAX) return false;
    int32_t records = alignedTableCapacity(h, size) * size;
    size_t before = alignedRecords<uint8_t>(h) - *h;
    HandleUnlock(h);
    HandleSetSize(h, static_cast<int32_t>(bytes));
    HandleLock(h);
    if (HandleSize(h) < bytes) return false;
    size_t after = alignedRecords<uint8_t>(h) - *h;
    if (after != before && records > 0) memmove(*h + after, *h + before, static_cast<size_t>(records));
    return true;
}

// Grows the edge table, its links and its runs' ends together.
bool growEdgeTables(const CombineScratch& s, int32_t entries) {
    return growAlignedTable(s.edges, entries, sizeof(CombineEdge)) && growAlignedTable(s.links, entries, sizeof(EdgeLinks)) &&
           growAlignedTable(s.runEnds, entries, sizeof(RunEnds));
}

int32_t edgeTablesCapacity(const CombineScratch& s) {
    return std::min({alignedTableCapacity(s.edges, sizeof(CombineEdge)), alignedTableCapacity(s.links, sizeof(EdgeLinks)),
                     alignedTableCapacity(s.runEnds, sizeof(RunEnds))});
}

void refreshTables() {
    CombineScratch& s = *gScratch;
    gCombineVertices = s.vertices ? HandleAs<CombineVertex>(s.vertices) : nullptr;
    gCombineEdges = s.edges ? alignedRecords<CombineEdge>(s.edges) : nullptr;
    gCombineLinks = s.links ? alignedRecords<EdgeLinks>(s.links) : nullptr;
    gCombineRunEnds = s.runEnds ? alignedRecords<RunEnds>(s.runEnds) : nullptr;
    gCombineBoxes = s.boxes ? HandleAs<EdgeBox>(s.boxes) : nullptr;
}

// Tables grow geometrically beyond their first steps, so that many cuts stay linear.
int32_t grownCapacity(int32_t capacity, int32_t step) {
    int64_t c = static_cast<int64_t>(capacity) + std::max<int64_t>(step, capacity / 2);
    return static_cast<int32_t>(std::min<int64_t>(c, 0x7FFFFFFE));
}

// Four 32-bit lanes in one vector register where the target has them (GCC's and Clang's
// vector extensions; SSE2 on x86-64), element-wise code elsewhere.
typedef int32_t Lanes4 __attribute__((vector_size(16)));
typedef uint32_t UnsignedLanes4 __attribute__((vector_size(16)));

// Whether any lane of a comparison's result (each 0 or -1) is set.
[[gnu::always_inline]] inline bool anyLane(Lanes4 mask) {
#if defined(__SSE2__)
    typedef char Bytes16 __attribute__((vector_size(16)));
    return __builtin_ia32_pmovmskb128(reinterpret_cast<Bytes16>(mask)) != 0;
#else
    return (mask[0] | mask[1] | mask[2] | mask[3]) != 0;
#endif
}

// The crossing pass finds the pairs of edges that can meet through a grid of small cells
// over the graph, sized to the number of edges. A straight edge, and each segment of a
// run, is entered in the cells that its line passes through (grown by the tolerance), a
// curve in the cells of its box; so only edges that come near each other are compared,
// however long and slanted they are. Each edge is entered at the end of its turn, edges
// made while the pass runs too. The grid only exists during the pass.
// Asks for the cache line at p ahead of its use. GCC drops __builtin_prefetch from the
// graph code (as it does from a loop that does nothing else): x86 is given the
// instruction itself.
inline void prefetchLine(const void* p) {
#if defined(__x86_64__) || defined(__i386__)
    asm volatile("prefetcht0 %0" : : "m"(*static_cast<const char*>(p)));
#else
    __builtin_prefetch(p);
#endif
}
// The same for a line about to be written.
inline void prefetchLineForWrite(const void* p) {
#if defined(__x86_64__) || defined(__i386__)
    asm volatile("prefetchw %0" : : "m"(*static_cast<const char*>(p)));
#else
    __builtin_prefetch(p, 1);
#endif
}

struct CrossingGrid {
    bool active = false;
    int64_t top = 0, left = 0;
    int64_t cellV = 1, cellH = 1;  // cell size in units
    int32_t rows = 1, cols = 1;
    // The divisions by the cell sizes that find a cell, done as multiplications. Cell sides
    // lie in [kMinCellSide, kMaxCellSide].
    static constexpr int64_t kMinCellSide = 2, kMaxCellSide = int64_t{1} << 29;
    struct Divisor {
        uint64_t magic = 0;
        void set(int64_t d);
        uint64_t of(uint64_t n) const;  // n / d for n < 2^34
    } byCellV, byCellH;
    // A cell's oldest entry lies in the cell's head, the later ones in blocks of a few,
    // newest block first: the many cells of a sparse graph that hold one entry are read
    // with their head alone, a crowded cell takes one or two cache lines more. An entry is
    // an edge's number.
    //
    // Between two operands each cell keeps a list per operand, the shared edges in
    // neither: an edge of one operand reads only the other's list, in the same order as it
    // would meet those entries in one list, and passes over no entry of its own operand
    // nor any shared one, which it could never be compared with.
    struct alignas(32) Block {
        int32_t edge[6];  // oldest first
        int32_t count;
        int32_t next;  // the next older block of the cell, -1 none
    };
    struct Head {
        int32_t oldest;  // the cell's first entry, -1 none
        int32_t newest;  // the newest block of later entries, -1 none
    };
    std::vector<Head> heads;  // per cell: one list, or with perOperand one per operand
    bool perOperand = false;
    // Whether the graph has curve edges, which keep the finer sizing (crossingGridShape).
    bool curves = false;
    // The heads that hold entries: emptying the grid clears only them, and the heads stay
    // empty between passes, so that a grid of many cells and few entries costs no fill.
    std::vector<int32_t> filled;
    std::vector<Block> blocks;
    size_t entryCount = 0;
    // Per entered edge, the last edge whose turn stamped it. A turn of a few cells reads
    // an entry's box from the edge box table first and this only for a near one: most
    // entries are far. A turn of many cells reads this first and stamps every entry it meets.
    // Written when its edge enters, and so made without a fill: the table grows with the
    // edges, often many times a pass.
    struct Probe {
        Probe() {}
        int32_t stamp;
    };
    std::vector<Probe> probes;
    size_t entriesAtBuild = 0;
    // The edges, segments, region and length of the segments when they were last measured
    // (sizing, or a measure that kept the grid), with the pieces of broken runs made since:
    // those add edges but no segments.
    int64_t edgesAtMeasure = 0, segmentsAtMeasure = 0, runPiecesSinceMeasure = 0;
    double heightAtMeasure = 1, widthAtMeasure = 1, lengthAtMeasure = 0;
    // The edges entered, by their operand bits when they went in: an edge of one operand
    // has no partner to look for while none of the other has gone in alone.
    size_t enteredWithBits[4] = {};

    // Enters edge e, of operand bits `bits`, in each cell that forCells(push) pushes: the
    // lists it goes into are chosen once for the edge.
    template <class ForCells>
    [[gnu::always_inline]] void pushCells(int32_t e, uint32_t bits, ForCells&& forCells) {
        size_t pushed = 0;
        if (!perOperand) {
            forCells([&](int32_t cell) { ++pushed, pushTo(cell, e); });
        } else if (bits == kEdgeFirst || bits == kEdgeSecond) {
            const int32_t side = bits == kEdgeSecond;
            forCells([&](int32_t cell) { ++pushed, pushTo(2 * cell + side, e); });
        } else if (!bits) {
            // An edge without operand bits could meet either operand's edges, a shared one
            // neither.
            forCells([&](int32_t cell) { ++pushed, pushTo(2 * cell, e), pushTo(2 * cell + 1, e); });
        } else {
            forCells([&](int32_t) { ++pushed; });
        }
        entryCount += pushed;
    }
    // Empties every head and makes room for n.
    void emptyHeads(size_t n) {
        for (int32_t i : filled) heads[static_cast<size_t>(i)] = Head{-1, -1};
        filled.clear();
        if (heads.size() < n) heads.resize(n, Head{-1, -1});
    }
    // The lists that an edge of operand bits `bits` reads, chosen once for its turn, with
    // the tables they lie in: the list of a cell is head stride * cell + side. With
    // perOperand it reads the other operand's lists (none if it has both operands' bits or
    // neither); without, the one list. A turn adds no entries while it reads them, and the
    // tables are taken once, since the stores of its stamps could move them for all the
    // compiler knows.
    struct Lists {
        bool any;
        size_t stride, side;
        const Head* heads;
        const Block* blocks;
        void prefetchHead(int32_t cell) const { prefetchLine(&heads[stride * static_cast<size_t>(cell) + side]); }
        // Calls visit(edge) for the entries of a cell's list, newest first.
        template <class Visit>
        [[gnu::always_inline]] void forCellEntries(int32_t cell, Visit&& visit) const {
            const Head& head = heads[stride * static_cast<size_t>(cell) + side];
            for (int32_t b = head.newest; b >= 0; b = blocks[b].next) {
                const Block& block = blocks[b];
                for (int32_t i = block.count - 1; i >= 0; --i) visit(block.edge[i]);
            }
            if (head.oldest >= 0) visit(head.oldest);
        }
    };
    Lists listsFor(uint32_t bits) const {
        if (!perOperand) return {true, 1, 0, heads.data(), blocks.data()};
        if (bits == kEdgeFirst || bits == kEdgeSecond) return {true, 2, bits == kEdgeFirst ? size_t{1} : size_t{0}, heads.data(), blocks.data()};
        return {false, 0, 0, nullptr, nullptr};
    }

private:
    // Inlined where it is called, once or twice for each cell an edge enters: a call saved
    // and restored more registers than the push does work.
    [[gnu::always_inline]] void pushTo(int32_t i, int32_t e) {
        Head& head = heads[static_cast<size_t>(i)];
        if (head.oldest < 0) {
            filled.push_back(i);
            head.oldest = e;
            return;
        }
        int32_t b = head.newest;
        if (b >= 0 && blocks[b].count < 6) {
            blocks[b].edge[blocks[b].count++] = e;
            return;
        }
        addBlock(&head, e);
    }
    [[gnu::noinline]] void addBlock(Head* head, int32_t e) {
        int32_t b = head->newest;
        // Filled in place: a block built aside and copied in would be read back whole right
        // after its fields were stored, which stalls.
        Block& added = blocks.emplace_back();
        added.edge[0] = e;
        added.count = 1;
        added.next = b;
        head->newest = static_cast<int32_t>(blocks.size()) - 1;
    }
};

// Exact division by an invariant d in [2, 2^30): with m = ceil(2^64 / d), n / d is the high
// word of n m for every n with n d < 2^64, which holds for n below 2^34. (n m / 2^64 exceeds
// n / d by less than n / 2^64 < 1 / d, too little to reach the next multiple of 1 / d.)
void CrossingGrid::Divisor::set(int64_t d) {
    magic = static_cast<uint64_t>(~uint64_t{0} / static_cast<uint64_t>(d) + 1);
}

// On x86-64 the high word is asked of the instruction itself: GCC, knowing n positive
// where gridRow calls this, multiplies as if n were signed and corrects the high word for
// a sign it cannot have, two steps more on every cell found.
uint64_t CrossingGrid::Divisor::of(uint64_t n) const {
#if defined(__x86_64__)
    uint64_t high, low;
    asm("mulq %3" : "=d"(high), "=a"(low) : "a"(n), "rm"(magic) : "cc");
    return high;
#else
    return static_cast<uint64_t>((static_cast<unsigned __int128>(n) * magic) >> 64);
#endif
}

// The points of each operand's contours, looked up once per operation: the operands stay
// locked while it runs, and the passes read them per edge.
// `count` is the number of contours recorded, 0 while none are.
struct OperandContours {
    ShapeHandle shape = nullptr;
    uint32_t count = 0;
    std::vector<const FixedPoint*> points;
    std::vector<int32_t> counts;
};
OperandContours gOperandContours[2];

void forgetOperandContours() {
    for (OperandContours& o : gOperandContours) o = OperandContours{};
}

void recordOperandContours() {
    // The tables keep their room from operation to operation; every entry is rewritten.
    for (OperandContours& o : gOperandContours) o.shape = nullptr, o.count = 0;
    for (int k = 0; k < 2; ++k) {
        ShapeHandle s = gScratch->operand[k];
        uint8_t* block = s ? *s : nullptr;
        if (!block) continue;
        int n = contourCount(s);
        OperandContours& o = gOperandContours[k];
        try {
            o.points.resize(static_cast<size_t>(n));
            o.counts.resize(static_cast<size_t>(n));
        } catch (const std::bad_alloc&) {
            o = OperandContours{};
            continue;
        }
        for (int c = 0; c < n; ++c) {
            ShapeContour* contour = contourAt(block, c);
            o.points[static_cast<size_t>(c)] = contourPoints(contour);
            o.counts[static_cast<size_t>(c)] = contourPointCount(contour);
        }
        o.shape = s;
        o.count = static_cast<uint32_t>(n);
    }
}

// The contour's points looked up in the operand itself, where they were not recorded.
[[gnu::noinline]] const FixedPoint* unrecordedContourPoints(int operand, int32_t contour, int32_t* count) {
    ShapeContour* c = shapeContour(gScratch->operand[operand], contour);
    if (!c) {
        *count = 0;
        return nullptr;
    }
    *count = contourPointCount(c);
    return contourPoints(c);
}

// Inline: every pass over runs asks for an edge's source points.
[[gnu::always_inline]] inline const FixedPoint* operandContourPoints(int operandBit, int32_t contour, int32_t* count) {
    const int k = operandBit == kEdgeSecond ? 1 : 0;
    const OperandContours& o = gOperandContours[k];
    if (o.shape == gScratch->operand[k] && static_cast<uint32_t>(contour) < o.count) [[likely]] {
        *count = o.counts[static_cast<size_t>(contour)];
        return o.points[static_cast<size_t>(contour)];
    }
    return unrecordedContourPoints(k, contour, count);
}

// An edge's source points. An edge of both operands takes the first's.
[[gnu::always_inline]] inline const FixedPoint* sourcePoints(const CombineEdge& e) {
    int32_t n = 0;
    return operandContourPoints(e.flags & 3, e.sourceContour, &n);
}

CrossingGrid gCrossingGrid;

// Inlined in every cell walk, which calls them for each row of a segment: as calls they
// would cost more than they do.
[[gnu::always_inline]] inline int32_t gridRow(int64_t v) {
    const CrossingGrid& g = gCrossingGrid;
    int64_t n = v - g.top;
    return n <= 0 ? 0 : static_cast<int32_t>(std::min<uint64_t>(g.byCellV.of(static_cast<uint64_t>(n)), static_cast<uint64_t>(g.rows - 1)));
}
[[gnu::always_inline]] inline int32_t gridCol(int64_t h) {
    const CrossingGrid& g = gCrossingGrid;
    int64_t n = h - g.left;
    return n <= 0 ? 0 : static_cast<int32_t>(std::min<uint64_t>(g.byCellH.of(static_cast<uint64_t>(n)), static_cast<uint64_t>(g.cols - 1)));
}

// Calls visit(cell) for the cells that the segment from a to b passes through, grown by
// the tolerance; the same cell may come more than once.
template <class Visit>
void forSegmentCells(FixedPoint a, FixedPoint b, Visit&& visit) {
    const CrossingGrid& g = gCrossingGrid;
    constexpr int64_t grow = 17;
    if (a.v > b.v) std::swap(a, b);
    int32_t r0 = gridRow(static_cast<int64_t>(a.v) - grow), r1 = gridRow(static_cast<int64_t>(b.v) + grow);
    if (r0 == r1) {
        // Within one row the whole segment lies in the row's band.
        int32_t c0 = gridCol(static_cast<int64_t>(std::min(a.h, b.h)) - grow), c1 = gridCol(static_cast<int64_t>(std::max(a.h, b.h)) + grow);
        for (int32_t c = c0; c <= c1; ++c) visit(r0 * g.cols + c);
        return;
    }
    if (a.h == b.h) {
        // A vertical segment meets the same columns in every row.
        int32_t c0 = gridCol(static_cast<int64_t>(a.h) - grow), c1 = gridCol(static_cast<int64_t>(a.h) + grow);
        for (int32_t r = r0; r <= r1; ++r) {
            for (int32_t c = c0; c <= c1; ++c) visit(r * g.cols + c);
        }
        return;
    }
    double dv = static_cast<double>(b.v) - a.v, dh = static_cast<double>(b.h) - a.h;
    for (int32_t r = r0; r <= r1; ++r) {
        // The part of the segment within the row's band, grown by the tolerance.
        double lo = static_cast<double>(g.top) + static_cast<double>(r) * g.cellV - grow;
        double hi = lo + static_cast<double>(g.cellV) + 2 * grow;
        double h0, h1;
        if (dv <= 0) {
            h0 = std::min<double>(a.h, b.h), h1 = std::max<double>(a.h, b.h);
        } else {
            double t0 = std::clamp((lo - a.v) / dv, 0.0, 1.0), t1 = std::clamp((hi - a.v) / dv, 0.0, 1.0);
            h0 = a.h + dh * t0, h1 = a.h + dh * t1;
            if (h0 > h1) std::swap(h0, h1);
        }
        // Rounded out by hand: without SSE 4.1 floor and ceil are calls. h0 and h1 lie
        // within the segment's coordinates.
        int64_t f0 = static_cast<int64_t>(h0), f1 = static_cast<int64_t>(h1);
        f0 -= static_cast<double>(f0) > h0, f1 += static_cast<double>(f1) < h1;
        int32_t c0 = gridCol(f0 - grow), c1 = gridCol(f1 + grow);
        for (int32_t c = c0; c <= c1; ++c) visit(r * g.cols + c);
    }
}

template <class Visit>
void forBoxCells(const int32_t* box, Visit&& visit) {
    const CrossingGrid& g = gCrossingGrid;
    int32_t r0 = gridRow(static_cast<int64_t>(box[0]) - 17), r1 = gridRow(static_cast<int64_t>(box[2]) + 17);
    int32_t c0 = gridCol(static_cast<int64_t>(box[1]) - 17), c1 = gridCol(static_cast<int64_t>(box[3]) + 17);
    for (int32_t r = r0; r <= r1; ++r) {
        for (int32_t c = c0; c <= c1; ++c) visit(r * g.cols + c);
    }
}

// The cells of an edge as it stands. Inlined where it is called: the turn's walk out of
// line cost more than the call saves.
template <class Visit>
[[gnu::always_inline]] inline void forEdgeCells(int32_t e, Visit&& visit) {
    const CombineEdge& edge = gCombineEdges[e];
    if (edge.flags & kEdgeCurve) {
        forBoxCells(edgeBox(e), visit);
    } else if (edge.flags & kEdgeRun) {
        const FixedPoint* p = sourcePoints(edge);
        if (!p) return;
        // Most segments of a run lie, with the tolerance, inside the cell visited last,
        // which is all they would visit again: they are passed over without finding cells.
        const CrossingGrid& g = gCrossingGrid;
        int32_t last = -1;
        int64_t inner[4] = {1, 1, 0, 0};  // top, left, bottom, right (inclusive) of the last cell, shrunk
        auto track = [&](int32_t cell) {
            if (cell != last) {
                last = cell;
                int64_t top = g.top + (cell / g.cols) * g.cellV, left = g.left + (cell % g.cols) * g.cellH;
                inner[0] = top + 17, inner[1] = left + 17;
                inner[2] = top + g.cellV - 18, inner[3] = left + g.cellH - 18;
            }
            visit(cell);
        };
        // A segment lies inside when both its ends do: a segment's start is the last one's
        // end, whose place is known unless the last cell changed.
        auto inside = [&](FixedPoint q) { return q.v >= inner[0] && q.v <= inner[2] && q.h >= inner[1] && q.h <= inner[3]; };
        bool startInside = false;
        const RunEnds& run = gCombineRunEnds[e];
        for (int32_t i = run.sourcePoint[0]; i < run.sourcePoint[1]; ++i) {
            FixedPoint b = p[i + 1];
            if (startInside && inside(b)) continue;
            forSegmentCells(p[i], b, track);
            startInside = inside(b);
        }
    } else {
        forSegmentCells(edge.ends[0].control, edge.ends[1].control, visit);
    }
}

// Enters an edge, once in a build of the grid: at the end of its turn, or when the grid is
// built again after it. An edge cut shorter later stays within the cells it was entered
// in. The cells, when given, are those of the edge as it stands (without repeats in a row).
[[gnu::noinline]] void growProbes(size_t e) {
    CrossingGrid& g = gCrossingGrid;
    g.probes.resize(std::max(e + 1, 2 * g.probes.size()));
}

// The cells found along the edge, out of line: the walk's registers would weigh on the
// entering of an edge in given cells, which most are.
[[gnu::noinline]] void enterEdgeAlongIt(int32_t e, uint32_t bits) {
    gCrossingGrid.pushCells(e, bits, [&](auto&& push) {
        int32_t last = -1;
        forEdgeCells(e, [&](int32_t cell) {
            if (cell == last) return;  // a run's next segment in the same cell
            last = cell;
            push(cell);
        });
    });
}

void enterEdgeInGrid(int32_t e, const std::vector<int32_t>* cells = nullptr) {
    CrossingGrid& g = gCrossingGrid;
    try {
        if (static_cast<size_t>(e) >= g.probes.size()) growProbes(static_cast<size_t>(e));
        g.probes[e].stamp = -1;
        const uint32_t bits = gCombineEdges[e].flags & 3u;
        ++g.enteredWithBits[bits];
        if (!cells) {
            enterEdgeAlongIt(e, bits);
            return;
        }
        g.pushCells(e, bits, [&](auto&& push) {
            for (int32_t cell : *cells) push(cell);
        });
    } catch (const std::bad_alloc&) {
        g.active = false;
    }
}

// The rows and columns of a crossing grid for `segments` of total `length` over a region.
// Square cells: one or two per segment over the region, or smaller where the segments are
// short (edges along thin rings leave most of the region empty), so that a cell holds a
// few segments wherever the edges run; at most eight per segment. More segments over the
// same length and region never make fewer cells.
//
// Short segments that fill the region (grids of small contours, bands) take one cell
// each: an edge then enters fewer cells, and the heads and entry blocks, which grow with
// the graph beyond the caches, are half as large, for about as many entries read a turn.
// Long segments across many cells (stars) take two, reached gradually as the mean length
// goes from two to four sides of the one-cell grid, so that more segments still make
// more cells. Curves keep two: a curve enters the cells of its box, not of its line, and
// the one-cell rule was measured on polygons only.
std::pair<int32_t, int32_t> crossingGridShape(double height, double width, int64_t segments, double length) {
    const double count = static_cast<double>(std::max<int64_t>(segments, 1));
    double meanLength = length / count;
    const double oneCellSide = std::sqrt(height * width / count);
    const double cellsPerSegment = gCrossingGrid.curves ? 2.0 : std::clamp(meanLength / (2.0 * oneCellSide), 1.0, 2.0);
    double side = std::min(2.0 * meanLength, oneCellSide / std::sqrt(cellsPerSegment));
    double cellLimit = std::min(4.0e6, 8.0 * count + 64);
    side = std::max({side, 64.0, std::sqrt(height * width / cellLimit)});
    // Enough rows and columns that no cell side passes kMaxCellSide.
    const double maxSide = static_cast<double>(CrossingGrid::kMaxCellSide);
    const int32_t minRows = static_cast<int32_t>(std::ceil(height / maxSide)), minCols = static_cast<int32_t>(std::ceil(width / maxSide));
    int32_t rows = std::max(minRows, static_cast<int32_t>(std::clamp(std::ceil(height / side), 1.0, 1.0e6)));
    int32_t cols = std::max(minCols, static_cast<int32_t>(std::clamp(std::ceil(width / side), 1.0, 1.0e6)));
    while (static_cast<int64_t>(rows) * cols > 8000000 && (rows > minRows || cols > minCols)) {
        rows = std::max(minRows, rows / 2);
        cols = std::max(minCols, cols / 2);
    }
    return {rows, cols};
}

// The sweeps over the edge table read a run's source points from a table apart, which they
// read for runs alone: its record is asked for this many edges ahead.
constexpr int32_t kRunEndsAhead = 16;
[[gnu::always_inline]] inline void prefetchRunEnds(int32_t e, int32_t count) {
    if (e + kRunEndsAhead < count && (gCombineEdges[e + kRunEndsAhead].flags & kEdgeRun)) {
        prefetchLine(&gCombineRunEnds[e + kRunEndsAhead]);
    }
}

// Sizes the grid to the edges over the graph's region and enters the edges below
// enterBelow, those that have had their turn. With onlyIfFiner the grid in place stays
// unless the new one has clearly smaller cells: runs broken into their segments crowd it
// without making it any finer.
bool buildCrossingGrid(bool onlyIfFiner, int32_t enterBelow) {
    const CombineScratch& s = *gScratch;
    CrossingGrid& g = gCrossingGrid;
    // The region of the live edges, their segments and length, in one sweep of the table.
    int64_t top = INT64_MAX, left = INT64_MAX, bottom = INT64_MIN, right = INT64_MIN;
    int64_t segments = 0;
    // Summed in integers, without a floating-point chain through the sweep: a segment
    // spans less than 2^33 and the operands hold less than 2^31 of them.
    uint64_t length = 0;
    auto addLength = [&](FixedPoint a, FixedPoint b) {
        length += static_cast<uint64_t>(std::llabs(static_cast<int64_t>(b.v) - a.v) + std::llabs(static_cast<int64_t>(b.h) - a.h));
        ++segments;
    };
    const int32_t edgeCount = s.edgeCount;
    for (int32_t e = 0; e < edgeCount; ++e) {
        const CombineEdge& edge = gCombineEdges[e];
        if (!edge.flags) continue;
        const int32_t* box = edgeBox(e);
        top = std::min<int64_t>(top, box[0]), left = std::min<int64_t>(left, box[1]);
        bottom = std::max<int64_t>(bottom, box[2]), right = std::max<int64_t>(right, box[3]);
        if (!(edge.flags & (kEdgeRun | kEdgeCurve))) {
            // A straight edge's box is spanned by its ends.
            length += static_cast<uint64_t>(static_cast<int64_t>(box[2]) - box[0] + static_cast<int64_t>(box[3]) - box[1]);
            ++segments;
            continue;
        }
        // Runs come in stretches of the table: a run asks for the ends of the runs ahead.
        prefetchRunEnds(e, edgeCount);
        const FixedPoint* p = (edge.flags & kEdgeRun) ? sourcePoints(edge) : nullptr;
        if (p) {
            const RunEnds& run = gCombineRunEnds[e];
            for (int32_t i = run.sourcePoint[0]; i < run.sourcePoint[1]; ++i) addLength(p[i], p[i + 1]);
        } else {
            addLength(edgeEndPoint(edge, 0), edgeEndPoint(edge, 1));
        }
    }
    if (top > bottom) return false;
    double height = static_cast<double>(bottom - top) + 1, width = static_cast<double>(right - left) + 1;
    auto [rows, cols] = crossingGridShape(height, width, segments, static_cast<double>(length));
    g.edgesAtMeasure = s.edgeCount;
    g.segmentsAtMeasure = segments;
    g.runPiecesSinceMeasure = 0;
    g.heightAtMeasure = height, g.widthAtMeasure = width, g.lengthAtMeasure = static_cast<double>(length);
    if (onlyIfFiner && static_cast<double>(rows) * cols < 2.0 * g.rows * g.cols) {
        g.entriesAtBuild = g.entryCount;
        return true;
    }
    g.top = top;
    g.left = left;
    g.rows = rows;
    g.cols = cols;
    g.cellV = std::clamp(static_cast<int64_t>(std::ceil(height / g.rows)), CrossingGrid::kMinCellSide, CrossingGrid::kMaxCellSide);
    g.cellH = std::clamp(static_cast<int64_t>(std::ceil(width / g.cols)), CrossingGrid::kMinCellSide, CrossingGrid::kMaxCellSide);
    g.byCellV.set(g.cellV);
    g.byCellH.set(g.cellH);
    try {
        g.emptyHeads(static_cast<size_t>(g.rows) * g.cols * (g.perOperand ? 2 : 1));
        g.blocks.clear();
        g.entryCount = 0;
        std::fill(std::begin(g.enteredWithBits), std::end(g.enteredWithBits), 0);
    } catch (const std::bad_alloc&) {
        g = CrossingGrid{};
        return false;
    }
    g.active = true;
    for (int32_t e = 0; e < std::min(enterBelow, s.edgeCount) && g.active; ++e) {
        if (gCombineEdges[e].flags) enterEdgeInGrid(e);
    }
    g.entriesAtBuild = g.entryCount;
    return g.active;
}

// What breaking a run does with each of its segments: a segment that came near another
// once or more often becomes a straight edge, and one that crosses another run's segment
// and comes near nothing else is cut at the crossing, its two halves ending and starting
// the pieces on either side.
enum SegmentMark : uint8_t { kSegmentKept = 0, kSegmentNearOnce = 1, kSegmentNearMore = 2, kSegmentCut = 3 };

// Where a piece of a broken run ends: at source point `endPoint`, or inside the segment
// before it at a crossing vertex; the next piece starts at source point `nextStart`.
struct PieceEnd {
    int32_t endPoint, nextStart;
    int32_t vertex;  // -1: the vertex at the end point, found when the piece is made
};

// The marks of two runs being compared, kept for the length of a crossing pass.
//
// Two runs compared and broken leave their run pieces tagged as a pair: a piece of the
// first run takes an even tag, a piece of the second the odd tag after it. Their
// segments were all compared with each other (in source points, which pieces keep) and
// none came near, so two pieces of a pair need no comparing again. A piece of a run
// broken around a straight edge keeps its run's tag; 0 is no tag.
struct RunBuffers {
    std::vector<uint8_t> marksA, marksB;  // by segment, a SegmentMark
    std::vector<int32_t> cutsA, cutsB;    // by segment: the vertex a kSegmentCut segment is cut at
    std::vector<std::pair<uint32_t, uint32_t>> nearPairs;  // the segment pairs marked, in chain order
    std::vector<PieceEnd> pieceEnds;
    std::vector<uint32_t> tags;  // by edge; edges beyond its end have none
    uint32_t nextTag = 2;
};
RunBuffers gRunBuffers;

uint32_t runTag(int32_t e) {
    const std::vector<uint32_t>& tags = gRunBuffers.tags;
    return static_cast<size_t>(e) < tags.size() ? tags[static_cast<size_t>(e)] : 0;
}

// Tags a new edge, whose entry holds no tag yet; a tag that finds no room is left out,
// which only costs a comparison.
void setRunTag(int32_t e, uint32_t tag) {
    std::vector<uint32_t>& tags = gRunBuffers.tags;
    if (!tag) return;
    if (static_cast<size_t>(e) >= tags.size()) {
        try {
            tags.resize(std::max(static_cast<size_t>(e) + 1, static_cast<size_t>(std::max(gScratch->edgeCapacity, 0))));
        } catch (const std::bad_alloc&) {
            return;
        }
    }
    tags[static_cast<size_t>(e)] = tag;
}

// The even tag of a new pair, 0 once the tags run out.
uint32_t newRunTagPair() {
    RunBuffers& b = gRunBuffers;
    if (b.nextTag > UINT32_MAX - 2) return 0;
    uint32_t tag = b.nextTag;
    b.nextTag += 2;
    return tag;
}

bool pairedRunPieces(int32_t a, int32_t b) {
    const uint32_t ta = runTag(a), tb = runTag(b);
    return ta && (ta ^ tb) == 1;
}

// The pieces of the edges being cut, kept for the length of a crossing pass.
struct CutBuffers {
    std::vector<int32_t> piecesA, piecesB;
};
CutBuffers gCutBuffers;

// Ends a crossing pass. Like the vertex and edge tables the grid's tables keep their
// room for the next pass, unless `release` is set or they grew large: beyond 8 MB and 160
// bytes an edge of the edge tables' room. Refilling memory in hand is much cheaper than
// taking fresh pages, which a graph of 100,000 vertices would otherwise fault in again
// (about 12,000 pages) on every pass.
constexpr size_t kKeptGridBytesPerEdge = 160;
void dropCrossingGrid(bool release = false) {
    CrossingGrid& g = gCrossingGrid;
    const size_t edgeRoom = gScratch ? static_cast<size_t>(std::max(gScratch->edgeCapacity, 0)) : 0;
    const size_t keptBytes = std::max(size_t{8} << 20, kKeptGridBytesPerEdge * edgeRoom);
    size_t bytes = sizeof(CrossingGrid::Head) * g.heads.capacity() + sizeof(int32_t) * g.filled.capacity() +
                   sizeof(CrossingGrid::Probe) * g.probes.capacity() + sizeof(CrossingGrid::Block) * g.blocks.capacity();
    if (release || bytes > keptBytes) {
        g = CrossingGrid{};
    } else {
        CrossingGrid kept;
        kept.heads.swap(g.heads);
        kept.filled.swap(g.filled);
        kept.blocks.swap(g.blocks);
        kept.probes.swap(g.probes);
        kept.blocks.clear();
        kept.probes.clear();
        g = std::move(kept);
    }
    if (release) {
        gRunBuffers = RunBuffers{};
        gCutBuffers = CutBuffers{};
        return;
    }
    // The run and cut buffers keep their room as well: the run tags alone take four bytes
    // an edge, which a fresh table would fault in and fill on every pass.
    RunBuffers& runs = gRunBuffers;
    runs.marksA.clear();
    runs.marksB.clear();
    runs.pieceEnds.clear();
    runs.tags.clear();
    runs.nextTag = RunBuffers{}.nextTag;
    gCutBuffers.piecesA.clear();
    gCutBuffers.piecesB.clear();
}

// Vertices are found through a hash of square places of 256 units (four times the wide
// tolerance), so that a search looks at the few vertices around the point however the
// vertices lie, and most searches, wide ones too, look at one place only. The table is
// open: each slot holds a vertex's index beside the low 16 bits of its coordinates, and a
// place's vertices follow its home slot up to the next empty one, so that a search reads
// one or two cache lines per place. The low bits give the differences within the
// tolerance exactly, and turn away nearly every other vertex without reading the vertex
// table; the few they let by are judged by their points.
//
// A table of bits beside the slots tells which hold a vertex, and only those slots are
// ever read or written: emptying the index clears the bits alone (a 64th of the slots'
// size), and a search whose home slot is empty, which most are, reads no slot at all. Its
// new vertex goes there, stored without first waiting for the slot's line.
struct VertexSlot {
    int32_t index;
    uint16_t lowV, lowH;
};
static_assert(sizeof(VertexSlot) == 8);
struct VertexIndex {
    std::unique_ptr<VertexSlot[]> slots;  // slotCount of them in use, at most half taken
    size_t slotCount = 0, slotCapacity = 0;
    std::vector<uint64_t> taken;  // a bit per slot
    int shift = 64;               // 64 less the bits of a slot number

    // In the crossing pass, the newest vertices added by the common path, whose slots are
    // written only a few additions later (indexLater): a crossing's slot lies anywhere in
    // a large table, and a store to a line that has to come from memory holds up every
    // later store. Searches judge these vertices beside the slots. Elsewhere the slots of
    // new vertices were asked for ahead (prefetchVertexPlace) and are written at once.
    bool deferring = false;
    static constexpr int32_t kWaiting = 4;
    int32_t waiting[kWaiting];
    size_t waitingSlot[kWaiting];     // the empty slot that ended the vertex's chain at its search
    Lanes4 waitingV{}, waitingH{};    // their points
    Lanes4 waitingUsed{};             // -1 in the lanes that hold a vertex
    int32_t oldestWaiting = 0;

    // Whether a waiting vertex may lie within tol of p in both coordinates: differences
    // wrap, so a far vertex may pass as well.
    bool mayWaitNear(FixedPoint p, uint32_t tol) const {
        const UnsignedLanes4 dv = reinterpret_cast<const UnsignedLanes4&>(waitingV) - static_cast<uint32_t>(p.v) + tol;
        const UnsignedLanes4 dh = reinterpret_cast<const UnsignedLanes4&>(waitingH) - static_cast<uint32_t>(p.h) + tol;
        return anyLane((dv <= 2 * tol) & (dh <= 2 * tol) & waitingUsed);
    }

    bool isTaken(size_t k) const { return (taken[k >> 6] >> (k & 63)) & 1; }
    void put(size_t k, int32_t i, FixedPoint p) {
        slots[k] = {i, static_cast<uint16_t>(p.v), static_cast<uint16_t>(p.h)};
        taken[k >> 6] |= uint64_t{1} << (k & 63);
    }
    // Puts vertex i at p in the first empty slot from k on, k a slot of its place's chain.
    void putFrom(size_t k, int32_t i, FixedPoint p) {
        const size_t mask = slotCount - 1;
        while (isTaken(k)) k = (k + 1) & mask;
        put(k, i, p);
    }
};
VertexIndex gVertexIndex;
constexpr int kPlaceShift = 8;
// Places are centred on multiples of their size: points on a coarser grid (whole points,
// or the 1/256 steps of pasted outlines) then lie in the middle of their place, and a
// search within the tolerance looks at one place instead of four.
int64_t placeOf(int64_t coordinate) { return (coordinate + (1 << (kPlaceShift - 1))) >> kPlaceShift; }

// The top bits of a multiplied key: neighbouring places land far apart.
size_t placeSlot(int64_t pv, int64_t ph) {
    uint64_t key = static_cast<uint64_t>(pv) * 0x9E3779B97F4A7C15ull + static_cast<uint64_t>(ph);
    return static_cast<size_t>((key * 0xC2B2AE3D27D4EB4Full) >> gVertexIndex.shift);
}

// Asks for the home slot of a point's place and its taken bit ahead of its search, so that
// the searches of a batch of points wait for memory together instead of one after another.
// An empty home slot is asked for as well: the new vertex is stored there.
[[gnu::always_inline]] inline void prefetchVertexPlace(FixedPoint p) {
    const VertexIndex& x = gVertexIndex;
    if (!x.slotCount) return;
    const size_t k = placeSlot(placeOf(p.v), placeOf(p.h));
    prefetchLine(x.taken.data() + (k >> 6));
    prefetchLine(x.slots.get() + k);
}

void indexVertex(int32_t i) {
    const CombineVertex& vx = gCombineVertices[i];
    gVertexIndex.putFrom(placeSlot(placeOf(vx.v), placeOf(vx.h)), i, {vx.v, vx.h});
}

// Indexes the waiting vertex of a lane. Its chain may have grown past its end slot since:
// the vertex goes after it.
[[gnu::noinline]] void indexWaiting(int32_t lane) {
    VertexIndex& x = gVertexIndex;
    x.putFrom(x.waitingSlot[lane], x.waiting[lane], {x.waitingV[lane], x.waitingH[lane]});
}

// Indexes every waiting vertex and ends the deferring.
void indexWaitingVertices() {
    VertexIndex& x = gVertexIndex;
    for (int32_t lane = 0; lane < VertexIndex::kWaiting; ++lane) {
        if (x.waitingUsed[lane]) indexWaiting(lane);
    }
    x.waitingUsed = Lanes4{};
    x.deferring = false;
}

// New vertices wait for their slots while it lives.
struct DeferredVertexIndexing {
    DeferredVertexIndexing() { gVertexIndex.deferring = true; }
    ~DeferredVertexIndexing() { indexWaitingVertices(); }
};

// Indexes vertex i a few additions from now; its slot will be the empty slot k or one
// after it, whose line is asked for meanwhile.
[[gnu::always_inline]] inline void indexLater(int32_t i, size_t k, FixedPoint p) {
    VertexIndex& x = gVertexIndex;
    prefetchLineForWrite(x.slots.get() + k);
    const int32_t lane = x.oldestWaiting;
    x.oldestWaiting = (lane + 1) & (VertexIndex::kWaiting - 1);
    if (x.waitingUsed[lane]) indexWaiting(lane);
    x.waiting[lane] = i;
    x.waitingSlot[lane] = k;
    x.waitingV[lane] = p.v;
    x.waitingH[lane] = p.h;
    x.waitingUsed[lane] = -1;
}

// Empties the table into `slots` slots, a power of two from 64.
bool emptyVertexSlots(size_t slots) {
    VertexIndex& x = gVertexIndex;
    x.waitingUsed = Lanes4{};
    x.oldestWaiting = 0;
    if (x.slotCount == slots) {
        std::fill(x.taken.begin(), x.taken.end(), 0);
        return true;
    }
    try {
        x.taken.assign(slots / 64, 0);
        if (x.slotCapacity < slots) {
            // Left unwritten: a slot is read only once its bit says it holds a vertex. The
            // room is kept for smaller tables, as fresh pages would be faulted in again.
            x.slots.reset();
            x.slotCount = x.slotCapacity = 0;
            x.slots.reset(new VertexSlot[slots]);
            x.slotCapacity = slots;
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    x.slotCount = slots;
    x.shift = std::countl_zero(slots - 1);
    return true;
}

bool resetVertexIndex(int32_t expected) {
    size_t slots = 64;
    while (slots < 2 * static_cast<size_t>(expected)) slots *= 2;
    if (emptyVertexSlots(slots)) return true;
    gVertexIndex = VertexIndex{};
    return false;
}

// Room for one more vertex; the slots double when they would be more than half full.
bool vertexIndexRoom(int32_t count) {
    VertexIndex& x = gVertexIndex;
    if (2 * (static_cast<size_t>(count) + 1) <= x.slotCount) return true;
    if (!emptyVertexSlots(2 * x.slotCount)) return false;
    for (int32_t i = 0; i < count; ++i) indexVertex(i);
    return true;
}

// The inner sides of the operand cells in fixed units, set with the cell sizes: a point's
// column or row is the number of sides at or before it, found by comparison rather than
// by division, since every vertex and edge asks.
struct CellSides {
    int64_t v[3], h[3];
};
CellSides gCellSides;

void setCellSides(const CombineScratch& s) {
    for (int k = 0; k < 3; ++k) {
        gCellSides.v[k] = s.gridRect.top + (k + 1) * int64_t{s.cellHeight} * 0x10000;
        gCellSides.h[k] = s.gridRect.left + (k + 1) * int64_t{s.cellWidth} * 0x10000;
    }
}

int16_t cellOfCoordinates(int64_t v, int64_t h) {
    const CellSides& c = gCellSides;
    int64_t col = (h >= c.h[0]) + (h >= c.h[1]) + (h >= c.h[2]);
    int64_t row = (v >= c.v[0]) + (v >= c.v[1]) + (v >= c.v[2]);
    return static_cast<int16_t>(col + 4 * row);
}

// The box of a run or a curve edge (a straight edge's is spanned by its ends' copies).
void computeEdgeBox(int32_t e) {
    CombineEdge& edge = gCombineEdges[e];
    FixedPoint a = edgeEndPoint(edge, 0);
    FixedPoint b = edgeEndPoint(edge, 1);
    int32_t top = std::min(a.v, b.v), bottom = std::max(a.v, b.v);
    int32_t left = std::min(a.h, b.h), right = std::max(a.h, b.h);
    if (edge.flags & kEdgeRun) {
        // A run climbs or falls in v from its first source point to its last, which bound it
        // in v (its ends' vertices may lie a little off them); only h takes every point.
        const FixedPoint* p = sourcePoints(edge);
        const int32_t s0 = runSourcePoint(e, 0), s1 = runSourcePoint(e, 1);
        if (p && s0 <= s1) {
            top = std::min({top, p[s0].v, p[s1].v});
            bottom = std::max({bottom, p[s0].v, p[s1].v});
            for (int32_t i = s0; i <= s1; ++i) {
                left = std::min(left, p[i].h);
                right = std::max(right, p[i].h);
            }
        }
    }
    if (edge.flags & kEdgeCurve) {
        FixedRect r;
        segmentBounds(edgeSegment(e), &r);
        top = r.top, left = r.left, bottom = r.bottom, right = r.right;
    }
    int32_t* box = edgeBox(e);
    box[0] = top;
    box[1] = left;
    box[2] = bottom;
    box[3] = right;
}

// A new edge entry, unlinked and unplaced; -1 when the table cannot grow.
int32_t newEdgeEntry() {
    CombineScratch& s = *gScratch;
    // Edge numbers leave room for their end tags.
    if (s.edgeCount >= 0x3FFFFFFE) return -1;
    if (s.edgeCount >= s.edgeCapacity) {
        int32_t want = grownCapacity(s.edgeCapacity, 100);
        if (!growEdgeTables(s, want) || !growTable(s.boxes, want, sizeof(EdgeBox))) {
            s.edgeCapacity = std::min(edgeTablesCapacity(s), HandleSize(s.boxes) / static_cast<int32_t>(sizeof(EdgeBox)));
            refreshTables();
            return -1;
        }
        s.edgeCapacity = want;
        refreshTables();
    }
    // Written whole from blank records, without field-by-field stores.
    static constexpr EdgeEnd kBlankEnd = {-1, {0, 0}};
    static constexpr CombineEdge kBlankEdge = {0, -1, -1, {kBlankEnd, kBlankEnd}};
    static constexpr EdgeLink kBlankLink = {-1, -1};
    int32_t e = s.edgeCount++;
    gCombineEdges[e] = kBlankEdge;
    gCombineLinks[e] = EdgeLinks{{kBlankLink, kBlankLink}};
    gCombineRunEnds[e] = RunEnds{{-1, -1}};
    gCombineBoxes[e] = EdgeBox{};
    return e;
}

void setEnds(int32_t e, int32_t start, int32_t end) {
    CombineEdge& edge = gCombineEdges[e];
    edge.ends[0].vertex = start;
    edge.ends[1].vertex = end;
    edge.ends[0].control = vertexPoint(start);
    edge.ends[1].control = vertexPoint(end);
}

uint16_t storedFlags(uint16_t flags, bool counting) {
    uint16_t keep = counting ? 0xFE07 : 0x0007;
    return static_cast<uint16_t>(flags & (keep | kEdgeRun | kEdgeCurve));
}

// The point toward which the edge leaves the vertex at `end`.
FixedPoint directionPoint(int32_t e, int end) {
    const CombineEdge& edge = gCombineEdges[e];
    if (edge.flags & kEdgeCurve) {
        FixedPoint p;
        Fixed t;
        edgeEndDirectionPoint(edgeSegment(e), end, &p, &t);
        return p;
    }
    if (edge.flags & kEdgeRun) {
        const FixedPoint* p = sourcePoints(edge);
        int32_t i = end == 0 ? runSourcePoint(e, 0) + 1 : runSourcePoint(e, 1) - 1;
        if (p) return p[i];
    }
    return edge.ends[1 - end].control;
}

inline void placeStraightEdge(int32_t e, int16_t ca, int16_t cb);

// Cuts straight edge e at vertex x, which lies on it and is neither of its ends: e keeps
// the stretch from its start, the new edge in *piece the rest, with e's memberships. The
// far end's point comes from e's copy of it, and an edge placed in one operand cell has
// both ends there: of the vertex records only x's is read.
OSErr cutStraightEdgeAt(int32_t e, int32_t x, bool counting, int32_t* piece) {
    *piece = -1;
    if (x < 0) return memFullErr;
    const int32_t p = newEdgeEntry();
    if (p < 0) return memFullErr;
    CombineEdge& edge = gCombineEdges[e];
    CombineEdge& rest = gCombineEdges[p];
    const uint16_t flags = storedFlags(edge.flags, counting);
    const FixedPoint at = vertexPoint(x);
    const bool oneCell = edge.cell >= 0 && edge.cell < kSpanShared;
    const int16_t startCell = oneCell ? edge.cell : gCombineVertices[edge.ends[0].vertex].cell;
    const int16_t endCell = oneCell ? edge.cell : gCombineVertices[edge.ends[1].vertex].cell;
    const int16_t cutCell = gCombineVertices[x].cell;
    edge.flags = flags;
    rest.flags = static_cast<uint16_t>(flags & ~(kEdgeRun | kEdgeCurve));
    if (!rest.flags) rest.flags = kEdgeFirst;
    rest.ends[0].vertex = x;
    rest.ends[0].control = at;
    rest.ends[1].vertex = edge.ends[1].vertex;
    rest.ends[1].control = edge.ends[1].control;
    edge.ends[1].vertex = x;
    edge.ends[1].control = at;
    placeStraightEdge(e, startCell, cutCell);
    placeStraightEdge(p, cutCell, endCell);
    *piece = p;
    return noErr;
}

// Cuts straight edge e at the given vertices, which lie along it in order from its start;
// answers the pieces in order (e first).
OSErr cutEdgeAtVertices(int32_t e, const int32_t* cuts, int n, bool counting, std::vector<int32_t>* pieces) {
    pieces->assign(1, e);
    for (int i = 0; i < n; ++i) {
        const CombineEdge& edge = gCombineEdges[pieces->back()];
        if (cuts[i] == edge.ends[0].vertex || cuts[i] == edge.ends[1].vertex) continue;
        int32_t piece = -1;
        OSErr err = cutStraightEdgeAt(pieces->back(), cuts[i], counting, &piece);
        if (err != noErr) return err;
        pieces->push_back(piece);
    }
    return noErr;
}

int32_t findPiece(const std::vector<int32_t>& pieces, int32_t v1, int32_t v2) {
    for (int32_t p : pieces) {
        const CombineEdge& edge = gCombineEdges[p];
        if (!edge.flags) continue;
        int32_t a = edge.ends[0].vertex, b = edge.ends[1].vertex;
        if ((a == v1 && b == v2) || (a == v2 && b == v1)) return p;
    }
    return -1;
}

// Two pieces between the same two vertices: pb goes, pa keeps the shared stretch with
// the memberships and counts of both.
void keepSharedPiece(int32_t pa, int32_t pb, bool counting) {
    uint16_t fa = gCombineEdges[pa].flags, fb = gCombineEdges[pb].flags;
    bool sameWay = gCombineEdges[pb].ends[0].vertex == gCombineEdges[pa].ends[0].vertex;
    deleteEdge(pb);
    if (sameWay) {
        if ((fa & fb & 3) == 0) {
            gCombineEdges[pa].flags = static_cast<uint16_t>(fa | (fb & 3));
        } else {
            gCombineEdges[pa].flags = withCount(fa, countOf(fa) + 1 + (counting ? countOf(fb) : 0));
        }
        return;
    }
    uint16_t merged = 0;
    bool reverse = mergeEdgeCounts(fb, fa, &merged, counting);
    if (merged == 0) {
        deleteEdge(pa);
        return;
    }
    gCombineEdges[pa].flags = static_cast<uint16_t>(merged | (fa & (kEdgeRun | kEdgeCurve)));
    if (reverse) reverseEdge(pa, gCombineEdges[pa].ends[0].vertex, gCombineEdges[pa].ends[1].vertex);
}

// Two straight edges on one line: both are cut at the other's inner ends and the piece
// they share is kept once.
OSErr mergeCollinearEdges(int32_t a, int32_t b, bool counting) {
    int32_t av[2] = {gCombineEdges[a].ends[0].vertex, gCombineEdges[a].ends[1].vertex};
    int32_t bv[2] = {gCombineEdges[b].ends[0].vertex, gCombineEdges[b].ends[1].vertex};
    FixedPoint a0 = gCombineEdges[a].ends[0].control, a1 = gCombineEdges[a].ends[1].control;
    FixedPoint b0 = gCombineEdges[b].ends[0].control, b1 = gCombineEdges[b].ends[1].control;
    int64_t bdv = std::llabs(static_cast<int64_t>(b1.v) - b0.v), bdh = std::llabs(static_cast<int64_t>(b1.h) - b0.h);
    bool byV = a0.h == a1.h || b0.h == b1.h || bdv >= bdh;
    auto key = [byV](FixedPoint p) { return static_cast<int64_t>(byV ? p.v : p.h); };
    int64_t ka0 = key(a0), ka1 = key(a1), kb0 = key(b0), kb1 = key(b1);
    if (ka1 < ka0) {
        ka0 = -ka0, ka1 = -ka1, kb0 = -kb0, kb1 = -kb1;
    }
    int64_t lo = std::max(ka0, std::min(kb0, kb1)), hi = std::min(ka1, std::max(kb0, kb1));
    if (hi <= lo) return noErr;  // they meet at most at an end
    bool sameWay = kb1 > kb0;

    // b's ends inside a, in a's order; a's ends inside b, in b's order.
    struct Cut { int64_t key; int32_t vertex; };
    Cut inA[2], inB[2];
    int nA = 0, nB = 0;
    for (int i = 0; i < 2; ++i) {
        int64_t k = i == 0 ? kb0 : kb1;
        if (k > ka0 && k < ka1 && bv[i] != av[0] && bv[i] != av[1]) inA[nA++] = {k, bv[i]};
        int64_t m = i == 0 ? ka0 : ka1;
        if (m > std::min(kb0, kb1) && m < std::max(kb0, kb1) && av[i] != bv[0] && av[i] != bv[1]) inB[nB++] = {m, av[i]};
    }
    if (nA == 2 && inA[1].key < inA[0].key) std::swap(inA[0], inA[1]);
    if (nB == 2 && (sameWay ? inB[1].key < inB[0].key : inB[1].key > inB[0].key)) std::swap(inB[0], inB[1]);
    int32_t cutsA[2], cutsB[2];
    for (int i = 0; i < nA; ++i) cutsA[i] = inA[i].vertex;
    for (int i = 0; i < nB; ++i) cutsB[i] = inB[i].vertex;
    std::vector<int32_t>& piecesA = gCutBuffers.piecesA;
    std::vector<int32_t>& piecesB = gCutBuffers.piecesB;
    OSErr err = cutEdgeAtVertices(a, cutsA, nA, counting, &piecesA);
    if (err == noErr) err = cutEdgeAtVertices(b, cutsB, nB, counting, &piecesB);
    if (err != noErr) return err;

    auto vertexAtKey = [&](int64_t k) {
        if (k == ka0) return av[0];
        if (k == ka1) return av[1];
        return k == kb0 ? bv[0] : bv[1];
    };
    int32_t vlo = vertexAtKey(lo), vhi = vertexAtKey(hi);
    int32_t pa = findPiece(piecesA, vlo, vhi), pb = findPiece(piecesB, vlo, vhi);
    if (pa < 0 || pb < 0 || pa == pb) return noErr;
    keepSharedPiece(pa, pb, counting);
    return noErr;
}

// A run's source points in order of growing v, read in place: point k of the chain is
// at[k * step]. `reversed` tells whether the order runs against the edge.
struct RunChain {
    const FixedPoint* at = nullptr;
    ptrdiff_t step = 1;
    size_t segments = 0;
    bool reversed = false;
    FixedPoint operator[](size_t k) const { return at[static_cast<ptrdiff_t>(k) * step]; }
};

RunChain runChain(int32_t e) {
    const CombineEdge& edge = gCombineEdges[e];
    const FixedPoint* p = sourcePoints(edge);
    RunChain c;
    int32_t first = runSourcePoint(e, 0), last = runSourcePoint(e, 1);
    c.segments = static_cast<size_t>(last - first);
    c.reversed = p[first].v > p[last].v;
    c.at = c.reversed ? p + last : p + first;
    c.step = c.reversed ? -1 : 1;
    return c;
}

// Two segments that meet only at an end that already is a vertex of both edges, as
// neighbours along a contour do: breaking a run around them would only cut it again and
// again.
bool onlyShareAnEnd(FixedPoint a0, FixedPoint a1, FixedPoint b0, FixedPoint b1, const FixedPoint* endsA,
                    const FixedPoint* endsB) {
    FixedPoint shared;
    if (a0 == b0 || a0 == b1) {
        shared = a0;
    } else if (a1 == b0 || a1 == b1) {
        shared = a1;
    } else {
        return false;
    }
    if (!((shared == endsA[0] || shared == endsA[1]) && (shared == endsB[0] || shared == endsB[1]))) return false;
    FixedPoint out{};
    return segmentIntersection(kExactCrossingLevel, a0, a1, b0, b1, &out) == kSegmentsCross && out == shared;
}

bool rangesMeet(Fixed a0, Fixed a1, Fixed b0, Fixed b1) {
    int64_t alo = std::min(a0, a1), ahi = std::max(a0, a1), blo = std::min(b0, b1), bhi = std::max(b0, b1);
    return alo - 16 <= bhi && blo - 16 <= ahi;
}

// How near two segments of runs must come for their runs to be broken around them: both
// segments' ends may move to vertices within the wide tolerance, with room to spare.
constexpr int64_t kRunSegmentGap = 64;

// A segment's line, to tell whether another segment keeps clear of it: both its ends on
// one side, farther from the line than the gap (the cross product against the line's
// taxicab length bounds the distance from below). Wide is the type of the products:
// int64_t is enough where all points lie within 2^30 of each other.
template <typename Wide>
struct GapLine {
    int64_t v0, h0, dv, dh;
    Wide limit;
    GapLine(FixedPoint a0, FixedPoint a1)
        : v0(a0.v), h0(a0.h), dv(static_cast<int64_t>(a1.v) - a0.v), dh(static_cast<int64_t>(a1.h) - a0.h),
          limit(static_cast<Wide>(kRunSegmentGap) * (std::llabs(dv) + std::llabs(dh))) {}
    Wide side(FixedPoint q) const { return static_cast<Wide>(dh) * (q.v - v0) - static_cast<Wide>(dv) * (q.h - h0); }
    bool keepsClear(FixedPoint b0, FixedPoint b1) const {
        const Wide c0 = side(b0), c1 = side(b1);
        return (c0 > limit && c1 > limit) || (c0 < -limit && c1 < -limit);
    }
};

// Two segments whose boxes meet and that may come within the gap of each other, the
// first given by its line. Most segments that lie side by side along a long shared
// stretch stay clear, and their runs need no breaking there: the pieces would only be
// compared again and kept whole.
template <typename Wide>
bool segmentsComeNear(const GapLine<Wide>& lineA, FixedPoint a0, FixedPoint a1, FixedPoint b0, FixedPoint b1) {
    return !lineA.keepsClear(b0, b1) && !GapLine<Wide>(b0, b1).keepsClear(a0, a1);
}

// Marks the segments of two runs' chains that may come within the gap of each other;
// answers whether any are. Both chains climb in v: the segments of b that segment i of a
// may meet lie in a window that only moves on. Its segments all meet i's span in v; their
// spans in h, and then their lines, are tested, a's line taken once for its window. The
// window is found from the source points; the end segments are tested from the runs' end
// vertices (`endsA`, `endsB`, in chain order), as they lie. A segment of a whose span in h
// misses b's box (`boxB`, which holds all of b's segments) meets none of the window, and
// once the window has passed b's last segment no later segment of a meets any.
template <typename Wide>
bool markNearSegments(const RunChain pa, const RunChain pb, const FixedPoint* endsA, const FixedPoint* endsB,
                      const int32_t* boxB, uint8_t* markA, uint8_t* markB, std::vector<std::pair<uint32_t, uint32_t>>& pairs) {
    const size_t na = pa.segments, nb = pb.segments;
    bool any = false;
    // The first segment of a that reaches b's first point (with the gap), and the first
    // segment of b that reaches that segment's start, found by halving in long chains: the
    // segments before either meet nothing. A short chain starts at its first segment.
    auto firstReaching = [](const RunChain& c, size_t n, int64_t limit) {
        constexpr size_t kLongChain = 16;
        if (n < kLongChain) return size_t{0};
        size_t l = 0, r = n;
        while (l < r) {
            const size_t m = l + (r - l) / 2;
            if (static_cast<int64_t>(c[m + 1].v) + 16 < limit) {
                l = m + 1;
            } else {
                r = m;
            }
        }
        return l;
    };
    const size_t iStart = firstReaching(pa, na, pb[0].v);
    size_t jStart = iStart < na ? firstReaching(pb, nb, pa[iStart].v) : nb;
    for (size_t i = iStart; i < na; ++i) {
        const int64_t lo = pa[i].v, hi = pa[i + 1].v;
        while (jStart < nb && static_cast<int64_t>(pb[jStart + 1].v) + 16 < lo) ++jStart;
        if (jStart == nb) break;
        if (static_cast<int64_t>(pb[jStart].v) - 16 > hi) continue;
        const FixedPoint a0 = i == 0 ? endsA[0] : pa[i], a1 = i + 1 == na ? endsA[1] : pa[i + 1];
        if (!rangesMeet(a0.h, a1.h, boxB[1], boxB[3])) continue;
        const GapLine<Wide> lineA(a0, a1);
        for (size_t j = jStart; j < nb && static_cast<int64_t>(pb[j].v) - 16 <= hi; ++j) {
            const FixedPoint b0 = j == 0 ? endsB[0] : pb[j], b1 = j + 1 == nb ? endsB[1] : pb[j + 1];
            if (!rangesMeet(a0.h, a1.h, b0.h, b1.h) || !segmentsComeNear(lineA, a0, a1, b0, b1)) continue;
            if (onlyShareAnEnd(a0, a1, b0, b1, endsA, endsB)) continue;
            markA[i] = markA[i] ? kSegmentNearMore : kSegmentNearOnce;
            markB[j] = markB[j] ? kSegmentNearMore : kSegmentNearOnce;
            pairs.emplace_back(static_cast<uint32_t>(i), static_cast<uint32_t>(j));
            any = true;
        }
    }
    return any;
}

// Whether the boxes of edges a and b lie within 2^30 of each other in both coordinates, so
// that their segments' nearness products fit 64 bits.
bool edgesCloseTogether(int32_t a, int32_t b) {
    const int32_t *ba = edgeBox(a), *bb = edgeBox(b);
    constexpr int64_t kSpan = int64_t{1} << 30;
    return static_cast<int64_t>(std::max(ba[2], bb[2])) - std::min(ba[0], bb[0]) < kSpan &&
           static_cast<int64_t>(std::max(ba[3], bb[3])) - std::min(ba[1], bb[1]) < kSpan;
}

// Breaks run edge e around its marked segments (indexes in source order): each segment
// marked near becomes a straight edge, each stretch between them a run (or a straight
// edge), tagged with `tag`. A segment marked cut ends the stretch before it at its vertex
// in `cuts` and starts the next one there.
OSErr breakRun(int32_t e, const std::vector<uint8_t>& marked, const int32_t* cuts, uint32_t tag) {
    CombineEdge edge = gCombineEdges[e];
    int32_t first = runSourcePoint(e, 0);
    int32_t segments = runSourcePoint(e, 1) - first;
    const FixedPoint* p = sourcePoints(edge);
    if (!p) return noErr;
    deleteEdge(e);
    int32_t endVertex = edge.ends[1].vertex;
    int32_t startVertex = edge.ends[0].vertex;
    // The first and last pieces copy the run's end points from their vertex records.
    prefetchLine(&gCombineVertices[startVertex]);
    prefetchLine(&gCombineVertices[endVertex]);
    // The pieces end where a segment marked near starts or ends, or inside a cut one. Their
    // end points' places are asked for a few pieces ahead of their searches.
    std::vector<PieceEnd>& pieceEnds = gRunBuffers.pieceEnds;
    pieceEnds.clear();
    int64_t cutCount = 0;
    for (int32_t s = 0; s < segments;) {
        int32_t t = s + 1;
        if (marked[s] == kSegmentKept || marked[s] == kSegmentCut) {
            t = s;
            while (t < segments && marked[t] == kSegmentKept) ++t;
            if (t < segments && marked[t] == kSegmentCut) {
                pieceEnds.push_back({t + 1, t, cuts[t]});
                ++cutCount;
                s = t + 1;
                continue;
            }
        } else if (!pieceEnds.empty() && pieceEnds.back().nextStart != s) {
            // A segment marked near just after a cut one: the piece from the cut ends
            // where the marked segment starts.
            pieceEnds.push_back({s, s, -1});
        }
        pieceEnds.push_back({t, t, -1});
        s = t;
    }
    constexpr size_t kAhead = 8;
    auto prefetchEnd = [&](const PieceEnd& end) {
        if (end.vertex < 0) prefetchVertexPlace(p[first + end.endPoint]);
    };
    for (size_t k = 0; k < std::min(kAhead, pieceEnds.size()); ++k) prefetchEnd(pieceEnds[k]);
    int32_t carried = startVertex;
    int32_t s = 0;
    for (size_t k = 0; k < pieceEnds.size(); ++k) {
        const PieceEnd end = pieceEnds[k];
        if (k + kAhead < pieceEnds.size()) prefetchEnd(pieceEnds[k + kAhead]);
        // Piece from source point first + s to first + t; the operands stay locked. Its
        // start is the vertex that the piece before ended at (no vertex came in between).
        const int32_t t = end.endPoint;
        int32_t v0 = carried;
        int32_t v1 = end.vertex >= 0 ? end.vertex : t == segments ? endVertex : findOrAddVertex(false, p[first + t]);
        if (v0 < 0 || v1 < 0) return memFullErr;
        carried = v1;
        bool run = t - s > 1;
        // Every piece is a new edge, so that the crossing pass visits each one after the
        // walk that broke the run.
        if (v0 != v1 || run) {
            int32_t target = newEdgeEntry();
            if (target < 0) return memFullErr;
            CombineEdge& piece = gCombineEdges[target];
            piece.sourceContour = edge.sourceContour;
            piece.flags = run ? edge.flags : static_cast<uint16_t>(edge.flags & ~kEdgeRun);
            setEnds(target, v0, v1);
            runSourcePoint(target, 0) = first + s;
            runSourcePoint(target, 1) = first + t;
            placeEdgeInGrid(target);
            if (run) setRunTag(target, tag);
            ++gCrossingGrid.runPiecesSinceMeasure;
        }
        s = end.nextStart;
    }
    // Each cut splits a segment in two: its pieces add one segment each.
    gCrossingGrid.runPiecesSinceMeasure -= cutCount;
    return noErr;
}

}  // namespace

CombineScratch& combineScratch() {
    if (!gScratch) {
        gScratch = new CombineScratch{};
        gScratch->operand[0] = gScratch->operand[1] = nullptr;
        atexit(destroyScratch);
    }
    return *gScratch;
}

FixedPoint edgeDirectionPoint(int32_t e, int end) { return directionPoint(e, end); }


const FixedPoint* edgeSourcePoints(const CombineEdge& e) { return sourcePoints(e); }

namespace {

// Whether a's bounds grown by 16 meet b's.
bool grownBoundsMeet(const FixedRect& a, const FixedRect& b) {
    return static_cast<int64_t>(b.top) <= static_cast<int64_t>(a.bottom) + 16 &&
           static_cast<int64_t>(b.bottom) >= static_cast<int64_t>(a.top) - 16 &&
           static_cast<int64_t>(b.left) <= static_cast<int64_t>(a.right) + 16 &&
           static_cast<int64_t>(b.right) >= static_cast<int64_t>(a.left) - 16;
}

// Contour bounds in square cells of about their mean size, so that finding the bounds
// that meet one takes the few cells around it however the contours lie (a grid of small
// squares has thousands in one row). Bounds over many cells, and inverted ones, are
// kept aside and tried against every query.
class ContourBoxIndex {
public:
    explicit ContourBoxIndex(const std::vector<FixedRect>& bounds) : bounds_(bounds) {
        int64_t top = INT64_MAX, left = INT64_MAX, bottom = INT64_MIN, right = INT64_MIN;
        double extent = 0;
        int proper = 0;
        for (const FixedRect& r : bounds) {
            if (r.top > r.bottom || r.left > r.right) continue;
            top = std::min<int64_t>(top, r.top), left = std::min<int64_t>(left, r.left);
            bottom = std::max<int64_t>(bottom, r.bottom), right = std::max<int64_t>(right, r.right);
            extent += std::max(static_cast<double>(r.bottom) - r.top, static_cast<double>(r.right) - r.left);
            ++proper;
        }
        if (proper > 0) {
            double height = static_cast<double>(bottom - top) + 1, width = static_cast<double>(right - left) + 1;
            // About the mean extent, with at most about 4 n cells, and no more in a row.
            double cells = 4.0 * proper + 16;
            double side = std::max({extent / proper, 1.0, std::sqrt(height * width / cells), std::max(height, width) / cells});
            top_ = top, left_ = left;
            rows_ = static_cast<int64_t>(std::ceil(height / side));
            cols_ = static_cast<int64_t>(std::ceil(width / side));
            cell_ = static_cast<int64_t>(std::ceil(side));
            heads_.assign(static_cast<size_t>(rows_ * cols_), -1);
            entries_.reserve(2 * bounds.size());
            next_.reserve(2 * bounds.size());
        }
        for (int j = 0; j < static_cast<int>(bounds.size()); ++j) {
            const FixedRect& r = bounds[j];
            int64_t r0 = 0, r1 = -1, c0 = 0, c1 = -1;
            if (r.top <= r.bottom && r.left <= r.right) {
                r0 = row(r.top), r1 = row(r.bottom), c0 = col(r.left), c1 = col(r.right);
            }
            if (r1 < r0 || (r1 - r0 + 1) * (c1 - c0 + 1) > kMaxCells) {
                aside_.push_back(j);
                continue;
            }
            for (int64_t y = r0; y <= r1; ++y) {
                for (int64_t x = c0; x <= c1; ++x) {
                    size_t cell = static_cast<size_t>(y * cols_ + x);
                    entries_.push_back(j);
                    next_.push_back(heads_[cell]);
                    heads_[cell] = static_cast<int32_t>(entries_.size()) - 1;
                }
            }
        }
        seen_.assign(bounds.size(), -1);
    }

    // Calls meet(j) once for each bounds j that `a`, grown by 16, meets.
    template <class Meet>
    void forMeeting(const FixedRect& a, Meet&& meet) {
        ++query_;
        auto tryOne = [&](int j) {
            if (seen_[j] == query_) return;
            seen_[j] = query_;
            if (grownBoundsMeet(a, bounds_[j])) meet(j);
        };
        for (int j : aside_) tryOne(j);
        if (heads_.empty()) return;
        if (a.top > a.bottom || a.left > a.right) {
            for (int j = 0; j < static_cast<int>(bounds_.size()); ++j) tryOne(j);
            return;
        }
        int64_t r0 = row(static_cast<int64_t>(a.top) - 16), r1 = row(static_cast<int64_t>(a.bottom) + 16);
        int64_t c0 = col(static_cast<int64_t>(a.left) - 16), c1 = col(static_cast<int64_t>(a.right) + 16);
        for (int64_t y = r0; y <= r1; ++y) {
            for (int64_t x = c0; x <= c1; ++x) {
                for (int32_t k = heads_[static_cast<size_t>(y * cols_ + x)]; k >= 0; k = next_[k]) tryOne(entries_[k]);
            }
        }
    }

private:
    static constexpr int64_t kMaxCells = 64;
    int64_t row(int64_t v) const { return std::clamp<int64_t>((v - top_) / cell_, 0, rows_ - 1); }
    int64_t col(int64_t h) const { return std::clamp<int64_t>((h - left_) / cell_, 0, cols_ - 1); }

    const std::vector<FixedRect>& bounds_;
    int64_t top_ = 0, left_ = 0, cell_ = 1, rows_ = 0, cols_ = 0;
    std::vector<int32_t> heads_, entries_, next_;
    std::vector<int> aside_;
    std::vector<int> seen_;
    int query_ = 0;
};

}  // namespace

void prepareCombineBounds(ShapeHandle first, ShapeHandle second, int32_t* vertexTotal) {
    CombineScratch& s = combineScratch();
    s.gridRect = {0x7FFF0000, 0x7FFF0000, static_cast<Fixed>(0x80010000), static_cast<Fixed>(0x80010000)};
    int64_t total = 0;
    auto add = [&](ShapeContour* c, const FixedRect& r) {
        c->flags |= kContourInvolved;
        RectUnion(s.gridRect, r, &s.gridRect);
        total += contourVertexCount(c);
    };
    // The pairs of contours whose bounds meet (the first's grown by 16), found through a
    // grid of cells over the second's contours.
    int na = contourCount(first), nb = contourCount(second);
    // The operands are locked for the operation: their master pointers are taken once.
    uint8_t* blockA = na > 0 ? *first : nullptr;
    uint8_t* blockB = nb > 0 ? *second : nullptr;
    std::vector<FixedRect> boundsB(nb);
    for (int j = 0; j < nb; ++j) contourBounds(contourAt(blockB, j), &boundsB[j]);
    ContourBoxIndex index(boundsB);
    std::vector<uint8_t> involvedB(nb, 0);
    for (int i = na - 1; i >= 0; --i) {
        FixedRect ra;
        contourBounds(contourAt(blockA, i), &ra);
        bool involved = false;
        index.forMeeting(ra, [&](int j) {
            involved = true;
            if (!involvedB[j]) {
                involvedB[j] = 1;
                add(contourAt(blockB, j), boundsB[j]);
            }
        });
        if (involved) add(contourAt(blockA, i), ra);
    }
    *vertexTotal = static_cast<int32_t>(std::min<int64_t>(total, 0x7FFFFFFF));
}

bool resetCombineScratch(int32_t n) {
    CombineScratch& s = combineScratch();
    s.inUse = 1;
    int32_t want = std::max(n, 16);
    bool ok = true;
    auto makeTable = [&](Handle* h, int32_t* capacity, int32_t size) {
        if (!*h) {
            *h = HandleNew(want * size);
            if (!*h) return false;
            HandleLock(*h);
            *capacity = want;
        } else if (*capacity < want) {
            if (!growTable(*h, want, size)) return false;
            *capacity = want;
        }
        return true;
    };
    ok = makeTable(&s.vertices, &s.vertexCapacity, sizeof(CombineVertex));
    for (Handle* h : {&s.edges, &s.links, &s.runEnds}) {
        if (ok && !*h) {
            *h = HandleNew(kEdgeTableSlack);
            ok = *h != nullptr;
            if (ok) HandleLock(*h);
            s.edgeCapacity = 0;
        }
    }
    if (ok && s.edgeCapacity < want) {
        ok = growEdgeTables(s, want);
        if (ok) s.edgeCapacity = want;
    }
    // The boxes keep the edges' capacity.
    if (ok && !s.boxes) {
        s.boxes = HandleNew(0);
        ok = s.boxes != nullptr;
        if (ok) HandleLock(s.boxes);
    }
    if (ok && HandleSize(s.boxes) / static_cast<int32_t>(sizeof(EdgeBox)) < s.edgeCapacity) {
        ok = growTable(s.boxes, s.edgeCapacity, sizeof(EdgeBox));
    }
    if (ok && !s.cellOwners) {
        s.cellOwners = static_cast<int16_t*>(PtrNew(2 * kCellCount));
        ok = s.cellOwners != nullptr;
    }
    if (ok) ok = resetVertexIndex(want);
    if (!ok) {
        releaseCombineScratch();
        return false;
    }
    refreshTables();
    recordOperandContours();
    s.edgeCount = s.vertexCount = 0;
    for (int i = 0; i < kCellCount; ++i) {
        s.cellOwners[i] = 3;
    }
    int32_t w = ((s.gridRect.right >> 2) - (s.gridRect.left >> 2)) >> 16;
    int32_t hgt = ((s.gridRect.bottom >> 2) - (s.gridRect.top >> 2)) >> 16;
    s.cellWidth = static_cast<int16_t>(std::clamp(w, 1, 32767));
    s.cellHeight = static_cast<int16_t>(std::clamp(hgt, 1, 32767));
    setCellSides(s);
    return true;
}

void releaseShapeOperationTables() {
    if (gScratch && !gScratch->inUse) releaseCombineScratch();
}

void releaseCombineScratch() {
    if (!gScratch) return;
    CombineScratch& s = *gScratch;
    gVertexIndex = VertexIndex{};
    forgetOperandContours();
    if (s.vertices) HandleDispose(s.vertices);
    if (s.edges) HandleDispose(s.edges);
    if (s.links) HandleDispose(s.links);
    if (s.runEnds) HandleDispose(s.runEnds);
    if (s.boxes) HandleDispose(s.boxes);
    if (s.traceBlock) HandleDispose(s.traceBlock);
    PtrDispose(s.cellOwners);
    dropCrossingGrid(true);
    ShapeHandle first = s.operand[0], second = s.operand[1];
    s = CombineScratch{};
    s.operand[0] = first;
    s.operand[1] = second;
    gCombineVertices = nullptr;
    gCombineEdges = nullptr;
    gCombineLinks = nullptr;
    gCombineRunEnds = nullptr;
    gCombineBoxes = nullptr;
}

int16_t cellOfPoint(FixedPoint p) { return cellOfCoordinates(p.v, p.h); }

namespace {

// Room for one more vertex in the vertex table and its index, which grow seldom: out of
// the line of the searches.
[[gnu::noinline]] bool makeVertexRoom() {
    CombineScratch& s = *gScratch;
    if (s.vertexCount >= 0x7FFFFFFE) return false;
    if (s.vertexCount >= s.vertexCapacity) {
        int32_t want = grownCapacity(s.vertexCapacity, 200);
        if (!growTable(s.vertices, want, sizeof(CombineVertex))) return false;
        s.vertexCapacity = want;
        refreshTables();
    }
    return vertexIndexRoom(s.vertexCount);
}

// A search for the vertex nearest a point: among the vertices within the tolerance in both
// coordinates the nearest by the sum of the differences wins, the first added on ties.
struct VertexSearch {
    FixedPoint p{};
    int64_t tol = 0;
    int32_t best = -1;
    int64_t bestSum = 0;
    size_t ownEnd = SIZE_MAX;  // the empty slot that ends the point's own place's chain

    // Judges the vertices of the chain from slot k; answers the empty slot that ends it.
    size_t scan(size_t k) {
        const VertexIndex& index = gVertexIndex;
        const VertexSlot* slots = index.slots.get();
        const size_t mask = index.slotCount - 1;
        const uint16_t lowV = static_cast<uint16_t>(p.v), lowH = static_cast<uint16_t>(p.h);
        for (; index.isTaken(k); k = (k + 1) & mask) {
            const VertexSlot& x = slots[k];
            if (std::abs(static_cast<int16_t>(x.lowV - lowV)) > tol || std::abs(static_cast<int16_t>(x.lowH - lowH)) > tol) {
                continue;
            }
            judge(x.index);
        }
        return k;
    }
    // Judges the vertices whose slots are not yet written.
    void scanWaiting() {
        const VertexIndex& index = gVertexIndex;
        for (int32_t j = 0; j < VertexIndex::kWaiting; ++j) {
            if (index.waitingUsed[j]) judge(index.waiting[j]);
        }
    }
    void judge(int32_t i) {
        const CombineVertex& vx = gCombineVertices[i];
        int64_t dv = std::llabs(static_cast<int64_t>(vx.v) - p.v), dh = std::llabs(static_cast<int64_t>(vx.h) - p.h);
        if (dv > tol || dh > tol) return;
        if (best < 0 || dv + dh < bestSum || (dv + dh == bestSum && i < best)) {
            best = i;
            bestSum = dv + dh;
        }
    }
};

// A search over the places v0..v1 by h0..h1, for a point whose tolerance crosses a place
// border: every vertex within the tolerance lies in one of them, and a vertex of another
// place met on the way is judged alike.
[[gnu::noinline]] VertexSearch searchPlaces(FixedPoint p, int64_t tol, int64_t v0, int64_t v1, int64_t h0, int64_t h1) {
    VertexSearch found{p, tol};
    int64_t ownV = placeOf(p.v), ownH = placeOf(p.h);
    for (int64_t pv = v0; pv <= v1; ++pv) {
        for (int64_t ph = h0; ph <= h1; ++ph) {
            size_t end = found.scan(placeSlot(pv, ph));
            if (pv == ownV && ph == ownH) found.ownEnd = end;
        }
    }
    return found;
}

}  // namespace

namespace {

// The search in general: across place borders, for points at the ends of the coordinate
// range (which are never merged), and with the tables grown first when full.
[[gnu::noinline]] int32_t findOrAddVertexAnywhere(bool wide, FixedPoint p) {
    CombineScratch& s = *gScratch;
    const int64_t tol = wide ? 64 : 16;
    bool extreme = p.v == kFixedMin || p.v == kFixedMax || p.h == kFixedMin || p.h == kFixedMax;
    const size_t slotCount = gVertexIndex.slotCount;
    // The empty slot that ends the chain of the point's own place: a new vertex goes there,
    // where indexing it would put it, unless the slots grow first.
    size_t ownEnd = SIZE_MAX;
    if (!extreme) {
        int64_t v0 = placeOf(static_cast<int64_t>(p.v) - tol), v1 = placeOf(static_cast<int64_t>(p.v) + tol);
        int64_t h0 = placeOf(static_cast<int64_t>(p.h) - tol), h1 = placeOf(static_cast<int64_t>(p.h) + tol);
        VertexSearch found;
        if (v0 == v1 && h0 == h1) {
            // The whole square of the tolerance lies in the point's own place.
            found = {p, tol};
            found.ownEnd = found.scan(placeSlot(v0, h0));
        } else {
            found = searchPlaces(p, tol, v0, v1, h0, h1);
        }
        found.scanWaiting();
        if (found.best >= 0) return found.best;
        ownEnd = found.ownEnd;
    }
    if (s.vertexCount >= s.vertexCapacity || s.vertexCount >= 0x7FFFFFFE ||
        2 * (static_cast<size_t>(s.vertexCount) + 1) > slotCount) {
        if (!makeVertexRoom()) return -1;
    }
    int32_t index = s.vertexCount++;
    CombineVertex& x = gCombineVertices[index];
    x.v = p.v;
    x.h = p.h;
    x.firstEdge = -1;
    x.firstEnd = 0;
    x.endCount = 0;
    x.farVertices = 0;
    x.cell = static_cast<int8_t>(cellOfPoint(p));
    if (ownEnd != SIZE_MAX && gVertexIndex.slotCount == slotCount) {
        gVertexIndex.put(ownEnd, index, p);
    } else {
        indexVertex(index);
    }
    return index;
}

// A new vertex at p, to be indexed in empty slot k, with room for it.
[[gnu::always_inline]] inline int32_t addVertexAt(size_t k, FixedPoint p) {
    const int32_t index = gScratch->vertexCount++;
    gCombineVertices[index] = {p.v, p.h, -1, static_cast<int8_t>(cellOfPoint(p)), 0, 0, 0};
    if (gVertexIndex.deferring) {
        indexLater(index, k, p);
    } else {
        gVertexIndex.put(k, index, p);
    }
    return index;
}

// The search of a point's own place from slot k (its home slot or one taken after it),
// with room to add.
[[gnu::noinline]] int32_t findOrAddVertexInChain(int64_t tol, FixedPoint p, size_t k) {
    VertexSearch found{p, tol};
    k = found.scan(k);
    found.scanWaiting();
    return found.best >= 0 ? found.best : addVertexAt(k, p);
}

}  // namespace

// Most searches look at the point's own place with room to add, and find its home slot
// empty: their path keeps to few registers, the rest go to the searches out of line.
int32_t findOrAddVertex(bool wide, FixedPoint p) {
    CombineScratch& s = *gScratch;
    const VertexIndex& x = gVertexIndex;
    const uint32_t tol = wide ? 64 : 16;
    // The point's offsets within its place (centred on a multiple of the place's size): the
    // square of the tolerance lies in the place when both keep tol from its sides.
    constexpr uint32_t kHalfPlace = 1u << (kPlaceShift - 1), kPlaceMask = (1u << kPlaceShift) - 1;
    const uint32_t inV = (static_cast<uint32_t>(p.v) + kHalfPlace) & kPlaceMask;
    const uint32_t inH = (static_cast<uint32_t>(p.h) + kHalfPlace) & kPlaceMask;
    const bool inside = inV - tol <= kPlaceMask - 2 * tol && inH - tol <= kPlaceMask - 2 * tol;
    // kFixedMin and kFixedMax go to 1 and 0.
    const bool extreme = static_cast<uint32_t>(p.v) + 0x80000001u <= 1u || static_cast<uint32_t>(p.h) + 0x80000001u <= 1u;
    const int32_t count = s.vertexCount;
    if (!inside || extreme || count >= s.vertexCapacity || count >= 0x7FFFFFFE ||
        2 * (static_cast<size_t>(count) + 1) > x.slotCount) {
        return findOrAddVertexAnywhere(wide, p);
    }
    const size_t k = placeSlot(placeOf(p.v), placeOf(p.h));
    if (x.isTaken(k) || (x.deferring && x.mayWaitNear(p, tol))) return findOrAddVertexInChain(tol, p, k);
    return addVertexAt(k, p);
}

constexpr int kMarkChunk = 16;  // polygon segments marked together when they share a cell

void markShapeCells(ShapeHandle shape, int16_t bit, bool reset) {
    CombineScratch& s = *gScratch;
    if (reset) {
        for (int i = 0; i < kCellCount; ++i) s.cellOwners[i] = 0;
    }
    int n = contourCount(shape);
    uint8_t* block = n > 0 ? *shape : nullptr;  // locked for the operation
    for (int c = 0; c < n; ++c) {
        ShapeContour* contour = contourAt(block, c);
        if (!(contour->flags & kContourInvolved)) continue;
        const FixedPoint* p = contourPoints(contour);
        int n = contourPointCount(contour);
        bool bezier = isBezierContour(contour);
        if (!bezier && n >= 2 && n <= kMarkChunk + 1 && (contour->flags & kContourBoundsValid)) {
            // A short polygon is one stretch, and its stored bounds are the stretch's box.
            const FixedRect& box = contour->bounds;
            int16_t cell = cellOfCoordinates(box.top, box.left);
            if (cell == cellOfCoordinates(box.bottom, box.right)) {
                s.cellOwners[cell] |= bit;
                continue;
            }
        }
        int step = bezier ? 3 : 1;
        for (int i = bezier ? 1 : 0; i + step < n; i += step) {
            if (!bezier && i % kMarkChunk == 0) {
                // Most stretches of a polygon lie in one cell: the stretch's box marks it
                // at once, as each of its segments would.
                int last = std::min(i + kMarkChunk, n - 1);
                FixedRect box = {p[i].v, p[i].h, p[i].v, p[i].h};
                for (int k = i + 1; k <= last; ++k) {
                    box.top = std::min(box.top, p[k].v), box.bottom = std::max(box.bottom, p[k].v);
                    box.left = std::min(box.left, p[k].h), box.right = std::max(box.right, p[k].h);
                }
                int16_t cell = cellOfCoordinates(box.top, box.left);
                if (cell == cellOfCoordinates(box.bottom, box.right)) {
                    s.cellOwners[cell] |= bit;
                    i = last - step;
                    continue;
                }
            }
            FixedRect r;
            if (bezier) {
                r = kEmptyFixedRect;
                for (int k = 0; k < 4; ++k) {
                    r.top = std::min(r.top, p[i + k].v);
                    r.bottom = std::max(r.bottom, p[i + k].v);
                    r.left = std::min(r.left, p[i + k].h);
                    r.right = std::max(r.right, p[i + k].h);
                }
            } else {
                r = {std::min(p[i].v, p[i + 1].v), std::min(p[i].h, p[i + 1].h), std::max(p[i].v, p[i + 1].v),
                     std::max(p[i].h, p[i + 1].h)};
            }
            int16_t a = cellOfCoordinates(r.top, r.left), b = cellOfCoordinates(r.bottom, r.right);
            for (int row = a / 4; row <= b / 4; ++row) {
                for (int col = a % 4; col <= b % 4; ++col) s.cellOwners[col + 4 * row] |= bit;
            }
        }
    }
    s.cellOwners[kSpanShared] = 3;
    s.cellOwners[kSpanUnshared] = 0;
}

namespace {

// The cell of an edge whose ends lie in operand cells a and b, apart.
[[gnu::noinline]] int16_t spanningCell(int16_t a, int16_t b) {
    const int16_t* owners = gScratch->cellOwners;
    int r0 = std::min(a / 4, b / 4), r1 = std::max(a / 4, b / 4);
    int c0 = std::min(a % 4, b % 4), c1 = std::max(a % 4, b % 4);
    for (int row = r0; row <= r1; ++row) {
        for (int col = c0; col <= c1; ++col) {
            if (owners[col + 4 * row] == 3) return kSpanShared;
        }
    }
    return kSpanUnshared;
}

// Places a straight edge whose ends lie in operand cells ca and cb: the copies of its two
// end points bound it.
[[gnu::always_inline]] inline void placeStraightEdge(int32_t e, int16_t ca, int16_t cb) {
    CombineEdge& edge = gCombineEdges[e];
    const FixedPoint a = edge.ends[0].control, b = edge.ends[1].control;
    gCombineBoxes[e] = {{std::min(a.v, b.v), std::min(a.h, b.h), std::max(a.v, b.v), std::max(a.h, b.h)}};
    edge.cell = ca == cb ? ca : spanningCell(ca, cb);
}

// A run or a curve, whose box takes a walk over its points or its bounds.
[[gnu::noinline]] void placeRunOrCurveEdge(int32_t e) {
    computeEdgeBox(e);
    const int32_t* box = edgeBox(e);
    int16_t a = cellOfCoordinates(box[0], box[1]), b = cellOfCoordinates(box[2], box[3]);
    gCombineEdges[e].cell = a == b ? a : spanningCell(a, b);
}

}  // namespace

// Most edges placed are straight pieces of cuts and broken runs: the copies of their two
// end points bound them and their ends' vertices give their cells, without the register
// saves of the run and curve walk.
void placeEdgeInGrid(int32_t e) {
    CombineEdge& edge = gCombineEdges[e];
    if (edge.flags & (kEdgeRun | kEdgeCurve)) {
        placeRunOrCurveEdge(e);
        return;
    }
    placeStraightEdge(e, gCombineVertices[edge.ends[0].vertex].cell, gCombineVertices[edge.ends[1].vertex].cell);
}

OSErr addStraightEdge(uint16_t flags, int32_t start, int32_t end, bool counting, int32_t* outEdge) {
    if (outEdge) *outEdge = -1;
    if (start < 0 || end < 0) return memFullErr;
    if (start == end) return noErr;
    int32_t e = newEdgeEntry();
    if (e < 0) return memFullErr;
    gCombineEdges[e].flags = static_cast<uint16_t>(storedFlags(flags, counting) & ~(kEdgeRun | kEdgeCurve));
    if (!gCombineEdges[e].flags) gCombineEdges[e].flags = kEdgeFirst;
    setEnds(e, start, end);
    placeEdgeInGrid(e);
    if (outEdge) *outEdge = e;
    return noErr;
}

namespace {

// While a polygon contour enters: its first point and the vertex that lies at that very
// point, if one does. A search for the point always finds that vertex again (no vertex is
// nearer, none at the point came earlier, and vertices never move), so a contour that
// closes on its first point takes it without a search.
struct ClosingVertex {
    FixedPoint point{};
    int32_t vertex = -1;
};
ClosingVertex gClosingVertex;

int32_t contourPointVertex(FixedPoint p) {
    if (gClosingVertex.vertex >= 0 && p == gClosingVertex.point) return gClosingVertex.vertex;
    return findOrAddVertex(false, p);
}

}  // namespace

OSErr addRunEdge(int16_t bit, int32_t contour, int32_t firstPoint, int32_t lastPoint, int32_t* carry) {
    int32_t n = 0;
    const FixedPoint* p = operandContourPoints(bit, contour, &n);
    if (!p || firstPoint < 0 || lastPoint >= n || lastPoint - firstPoint < 1) {
        if (carry) *carry = -1;
        return noErr;
    }
    int32_t v0 = carry && *carry >= 0 ? *carry : contourPointVertex(p[firstPoint]);
    p = operandContourPoints(bit, contour, &n);
    int32_t v1 = v0 < 0 ? -1 : contourPointVertex(p[lastPoint]);
    if (v0 < 0 || v1 < 0) return memFullErr;
    if (carry) *carry = v1;
    int32_t e = newEdgeEntry();
    if (e < 0) return memFullErr;
    CombineEdge& edge = gCombineEdges[e];
    edge.flags = static_cast<uint16_t>(kEdgeRun | (bit & 3));
    edge.sourceContour = contour;
    setEnds(e, v0, v1);
    runSourcePoint(e, 0) = firstPoint;
    runSourcePoint(e, 1) = lastPoint;
    placeEdgeInGrid(e);
    return noErr;
}

namespace {

// The points of the run that starts at `first`, of n >= 2 points from there: it ends where
// the vertical direction turns.
int64_t polygonRunLength(const FixedPoint* first, int64_t n) {
    int dir = 0;
    int64_t k = 1;
    for (; k < n; ++k) {
        int d = first[k].v > first[k - 1].v ? 1 : first[k].v < first[k - 1].v ? -1 : 0;
        if (d == 0) continue;
        if (dir == 0) {
            dir = d;
        } else if (d != dir) {
            break;
        }
    }
    return k;
}

// Adds the run of k points from `first` (index firstIndex of the contour); answers the
// index of its last point, or -1 on failure.
int32_t addPolygonRun(const FixedPoint* first, int64_t k, int32_t contour, int32_t firstIndex, int16_t bit, int32_t* carry) {
    int32_t last = firstIndex + static_cast<int32_t>(k - 1);
    // A run of one or two segments enters as straight edges: as a run it would only be
    // broken into them at its first meeting.
    if (k - 1 <= 2) {
        int32_t v0 = carry && *carry >= 0 ? *carry : contourPointVertex(first[0]);
        for (int64_t i = 1; i < k; ++i) {
            int32_t v1 = v0 < 0 ? -1 : contourPointVertex(first[i]);
            if (v0 < 0 || v1 < 0) return -1;
            int32_t e = -1;
            if (addStraightEdge(static_cast<uint16_t>(bit & 3), v0, v1, false, &e) != noErr) return -1;
            if (e >= 0) gCombineEdges[e].sourceContour = contour;
            v0 = v1;
        }
        if (carry) *carry = v0;
    } else if (addRunEdge(bit, contour, firstIndex, last, carry) != noErr) {
        return -1;
    }
    return last;
}

// Asks for the vertex places that adding the run of k points from `first` searches, its
// start carried from the run before: every later point of a run that enters as straight
// edges, else its last.
void prefetchPolygonRunVertices(const FixedPoint* first, int64_t k) {
    if (k - 1 <= 2) {
        for (int64_t i = 1; i < k; ++i) prefetchVertexPlace(first[i]);
    } else {
        prefetchVertexPlace(first[k - 1]);
    }
}

// Polygon contours of at most this many points have their vertex places asked for by the
// callers, a few contours before they are added; a longer one asks for its runs' places a
// few runs ahead as it goes.
constexpr int32_t kShortContourPoints = 64;

}  // namespace

int32_t addPolygonRuns(const FixedPoint* first, const FixedPoint* end, int32_t contour, int32_t firstIndex,
                       int16_t bit, int32_t* carry) {
    int64_t n = end - first;
    if (n < 2) return firstIndex + static_cast<int32_t>(std::max<int64_t>(n - 1, 0));
    return addPolygonRun(first, polygonRunLength(first, n), contour, firstIndex, bit, carry);
}

void prefetchContourVertices(const ShapeContour* contour) {
    int32_t n = contourPointCount(contour);
    if (n > kShortContourPoints || isBezierContour(contour)) return;
    const FixedPoint* p = contourPoints(contour);
    for (int32_t i = 0; i < n - 1; ++i) prefetchVertexPlace(p[i]);
}

OSErr addContourEdges(ShapeHandle shape, int32_t c, int16_t bit, bool curves, bool counting, bool splitLoops) {
    const ShapeContour* contour = shapeContour(shape, c);
    if (!contour) return noErr;
    // A short contour's points are all looked up: their places are asked for at once.
    if (!curves) prefetchContourVertices(contour);
    return addContourRecordEdges(contour, c, bit, curves, counting, splitLoops);
}

OSErr addContourRecordEdges(const ShapeContour* contour, int32_t c, int16_t bit, bool curves, bool counting,
                            bool splitLoops) {
    const FixedPoint* p = contourPoints(contour);
    int32_t n = contourPointCount(contour);
    if (!curves) {
        // The callers ask for a short contour's vertex places a few contours ahead.
        if (n < 2) return noErr;
        // Each run starts at the vertex where the one before ended: no vertex came since.
        int32_t carry = findOrAddVertex(false, p[0]);
        if (carry < 0) return memFullErr;
        bool extreme = p[0].v == kFixedMin || p[0].v == kFixedMax || p[0].h == kFixedMin || p[0].h == kFixedMax;
        if (!extreme && vertexPoint(carry) == p[0]) gClosingVertex = {p[0], carry};
        // The lengths of the runs ahead, found a few runs before they are added so that
        // their vertex places are asked for in time (a long contour only).
        constexpr int kAheadRuns = 8;
        int64_t ahead[kAheadRuns];
        int aheadFirst = 0, aheadCount = 0;
        int64_t aheadStart = 0;  // where the first run not yet looked at starts
        auto lookAhead = [&] {
            if (aheadStart >= n - 1) return false;
            const int64_t k = polygonRunLength(p + aheadStart, n - aheadStart);
            prefetchPolygonRunVertices(p + aheadStart, k);
            ahead[(aheadFirst + aheadCount) % kAheadRuns] = k;
            ++aheadCount;
            aheadStart += k - 1;
            return true;
        };
        const bool longContour = n > kShortContourPoints;
        while (longContour && aheadCount < kAheadRuns && lookAhead()) {
        }
        for (int32_t i = 0; i < n - 1;) {
            int64_t k;
            if (longContour) {
                k = ahead[aheadFirst];
                aheadFirst = (aheadFirst + 1) % kAheadRuns;
                --aheadCount;
                lookAhead();
            } else {
                k = polygonRunLength(p + i, n - i);
            }
            int32_t last = addPolygonRun(p + i, k, c, i, bit, &carry);
            if (last < 0) {
                gClosingVertex = {};
                return memFullErr;
            }
            i = last;
        }
        gClosingVertex = {};
        return noErr;
    }
    // With curves in the set every segment is an edge of its own, between vertices found
    // with the wide tolerance. The shape is locked, so p stays valid.
    bool bezier = isBezierContour(contour);
    int32_t first = bezier ? 1 : 0, stride = bezier ? 3 : 1;
    if (n <= first) return noErr;
    uint16_t curveFlags = static_cast<uint16_t>(kEdgeCurve | bit);
    int32_t previous = findOrAddVertex(true, p[first]);
    for (int32_t i = first; i + stride < n; i += stride) {
        int32_t next = findOrAddVertex(true, p[i + stride]);
        if (previous < 0 || next < 0) return memFullErr;
        if (!bezier) {
            OSErr err = addStraightEdge(static_cast<uint16_t>(bit), previous, next, counting, nullptr);
            if (err != noErr) return err;
            previous = next;
            continue;
        }
        OSErr err = noErr;
        BezierSegment g{p[i], p[i + 1], p[i + 2], p[i + 3]};
        FixedPoint q[10];  // to the loop point, the loop, on from the loop point
        if (splitLoops && !isSegmentStraight(g) && splitSegmentAtLoop(&g, 0, q)) {
            // A segment that crosses itself meets no other edge there: it enters as the
            // curve up to its loop point, the loop, and the curve on from it.
            int32_t loop = findOrAddVertex(true, q[3]);
            if (loop < 0) return memFullErr;
            err = addCurveEdge(curveFlags, previous, loop, q[1], q[2], counting, nullptr);
            if (err == noErr) err = addCurveEdge(curveFlags, loop, loop, q[4], q[5], counting, nullptr);
            if (err == noErr) err = addCurveEdge(curveFlags, loop, next, q[7], q[8], counting, nullptr);
        } else {
            err = addCurveEdge(curveFlags, previous, next, p[i + 1], p[i + 2], counting, nullptr);
        }
        if (err != noErr) return err;
        previous = next;
    }
    return noErr;
}

void deleteEdge(int32_t e) {
    CombineEdge& edge = gCombineEdges[e];
    if (!edge.flags) return;
    edge.cell = -1;
    // A box beyond every other, so that box tests pass a gone edge over without reading
    // its record: a broken run stays in the crossing-grid cells it was entered in. No
    // code reads a gone edge's box for its place.
    gCombineBoxes[e] = {{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN}};
    for (int end = 0; end < 2; ++end) {
        if (edgeLink(e, end).linked()) unlinkEdgeEnd(e, end);
    }
    gCombineEdges[e].flags = 0;
}

void reverseEdge(int32_t e, int32_t /*startVertex*/, int32_t /*endVertex*/) {
    CombineEdge& edge = gCombineEdges[e];
    std::swap(edge.ends[0], edge.ends[1]);
    std::swap(gCombineLinks[e].ends[0], gCombineLinks[e].ends[1]);
    std::swap(gCombineRunEnds[e].sourcePoint[0], gCombineRunEnds[e].sourcePoint[1]);
    for (int j = 0; j < 2; ++j) {
        EdgeLink& end = edgeLink(e, j);
        if (!end.linked()) continue;
        // Links to this end held the tag of its old index, 1 - j.
        const int32_t oldTag = endTag(e, 1 - j), tag = endTag(e, j);
        if (end.nextTag == oldTag) end.nextTag = tag;
        if (end.prevTag == oldTag) end.prevTag = tag;
        if (end.nextTag != tag) taggedLink(end.nextTag).prevTag = tag;
        if (end.prevTag != tag) taggedLink(end.prevTag).nextTag = tag;
        CombineVertex& x = gCombineVertices[gCombineEdges[e].ends[j].vertex];
        if (x.firstEdge == e && x.firstEnd == 1 - j) x.firstEnd = static_cast<uint8_t>(j);
    }
}

// Whether edges e and f, whose boxes lie within 16 units of each other, meet closely
// enough to be compared: two straight edges that share an end meet only where their boxes
// overlap with room. In *share whether two edges without runs share a vertex. Inlined into
// the crossing pass, which asks it of every partner whose box comes that near: a call cost
// about a third of the test.
[[gnu::always_inline]] inline bool nearBoxesMeet(int32_t e, int32_t f, bool* share) {
    const CombineEdge& a = gCombineEdges[e];
    const CombineEdge& b = gCombineEdges[f];
    const int32_t* ab = edgeBox(e);
    const int32_t* bb = edgeBox(f);
    *share = false;
    if ((a.flags | b.flags) & kEdgeRun) return true;
    bool shared = false;
    for (const EdgeEnd& x : a.ends) {
        for (const EdgeEnd& y : b.ends) shared |= x.vertex == y.vertex;
    }
    *share = shared;
    return !shared || sharedEndBoxesMayCross(ab, bb);
}

bool mergeEdgeCounts(uint16_t newFlags, uint16_t keptFlags, uint16_t* merged, bool counting) {
    if (!counting) {
        *merged = 7;
        return false;
    }
    int32_t n = countOf(newFlags), k = countOf(keptFlags);
    if (n == k) {
        *merged = 0;
        return false;
    }
    uint16_t common = newFlags & keptFlags & 3;
    uint16_t bits = common ? common : (n > k ? 2 : 1);
    *merged = withCount(bits, std::max(n, k) - std::min(n, k) - 1);
    return n > k;
}

namespace {

// The linked edge that edge e coincides with, -1 none: not a run, of e's kind, between e's
// vertices, found around e's start. `opposite` tells whether it runs the other way. The
// tables come in as arguments: the compiler cannot keep the globals in registers across
// the byte stores of the linking.
// The caller has seen that e is not a run and that each of its vertices' filters holds
// the other: a coincident edge is linked at both vertices, each the other's far vertex.
inline int32_t coincidentEdge(const CombineEdge* edges, const EdgeLinks* links, const CombineVertex& sv, int32_t e,
                              bool* opposite) {
    const CombineEdge& edge = edges[e];
    const int32_t end = edge.ends[1].vertex;
    int32_t k = sv.firstEdge;
    uint8_t kEnd = sv.firstEnd;
    do {
        const CombineEdge& other = edges[k];
        if (other.ends[1 - kEnd].vertex == end && k != e && !(other.flags & kEdgeRun) &&
            (other.flags & kEdgeCurve) == (edge.flags & kEdgeCurve) &&
            (!(edge.flags & kEdgeCurve) || sameInnerControls(edgeSegment(k), edgeSegment(e)))) {
            *opposite = kEnd == 1;
            return k;
        }
        const EdgeLink& link = links[k].ends[kEnd];
        k = link.next();
        kEnd = static_cast<uint8_t>(link.nextEnd());
    } while (!(k == sv.firstEdge && kEnd == sv.firstEnd));
    return -1;
}

// Merges edge e into the coincident edge `kept`: kept takes both words (or goes, where
// they cancel), reversed where the merged word runs against it.
void mergeIntoEdge(int32_t e, int32_t kept, bool opposite, bool counting) {
    const CombineEdge& edge = gCombineEdges[e];
    uint16_t ek = gCombineEdges[kept].flags, w = edge.flags;
    uint16_t me = ek & 3, mw = w & 3;
    int32_t K = countOf(ek), N = countOf(w);
    bool reverse = false, remove = false;
    uint16_t result = ek;
    if (me == 3 && mw == 3) {
        remove = !counting;
    } else if (me == mw) {
        if (!counting) {
            remove = true;
        } else if (!opposite) {
            result = withCount(ek, K + N + 1);
        } else if (K == N) {
            remove = true;
        } else if (K > N) {
            result = withCount(ek, K - N - 1);
        } else {
            reverse = true;
            result = withCount(ek, N - K - 1);
        }
    } else if (me == 3 || mw == 3) {
        bool wShared = mw == 3;
        if (!counting) {
            uint16_t lowE = ek & kEdgeUncounted, lowW = w & kEdgeUncounted;
            reverse = (lowE > lowW && (lowE ^ lowW) == 6) || (lowE < lowW && !(lowW & kEdgeOpposite));
            result = static_cast<uint16_t>((ek & ~kEdgeUncounted) | ((lowE ^ lowW) & ~kEdgeOpposite & kEdgeUncounted));
            result &= kEdgeUncounted;
        } else if (!opposite) {
            if (!wShared) {
                result = withCount(ek, K + N + 1);
            } else {
                result = withCount(static_cast<uint16_t>(ek | 3), K + N);
            }
        } else {
            int32_t k1 = wShared ? K : K + 1, n1 = wShared ? N + 1 : N;
            if (k1 == n1) {
                remove = true;
            } else if (k1 > n1) {
                uint16_t low = wShared ? (ek & kEdgeUncounted) : ((ek ^ w) & kEdgeUncounted);
                result = withCount(low, k1 - n1 - 1);
            } else {
                uint16_t low = wShared ? ((ek ^ kEdgeBoth) & kEdgeUncounted) : static_cast<uint16_t>(((ek & kEdgeUncountedNoOperand) | mw));
                result = withCount(low, n1 - k1 - 1);
                reverse = true;
            }
        }
    } else {  // one of each operand
        if (!counting) {
            result = static_cast<uint16_t>((ek & ~7) | 3 | (opposite ? kEdgeOpposite : 0));
            reverse = opposite && me == kEdgeSecond;
            result &= kEdgeUncounted;
        } else if (!opposite) {
            result = withCount(static_cast<uint16_t>(ek | 3), K + N);
        } else if (K == N) {
            remove = true;
        } else if (K > N) {
            result = withCount(ek, K - N - 1);
        } else {
            result = withCount(static_cast<uint16_t>((ek & kEdgeUncountedNoShare) | mw), N - K - 1);
            reverse = true;
        }
    }
    if (remove) {
        deleteEdge(kept);
        return;
    }
    gCombineEdges[kept].flags = static_cast<uint16_t>(result | (ek & (kEdgeRun | kEdgeCurve)));
    if (!(gCombineEdges[kept].flags & 3)) {
        deleteEdge(kept);
        return;
    }
    if (reverse) reverseEdge(kept, gCombineEdges[kept].ends[0].vertex, gCombineEdges[kept].ends[1].vertex);
}


// The direction in which an edge leaves a vertex, refined along a curve edge on demand.
struct EndDirection {
    FixedPoint point;
    Fixed parameter = 0;
    bool refinable = false;
    BezierSegment curve{};
    int end = 0;

    EndDirection(int32_t e, int atEnd) : end(atEnd) {
        if (!(gCombineEdges[e].flags & kEdgeCurve)) {
            point = directionPoint(e, atEnd);
            return;
        }
        curve = edgeSegment(e);
        edgeEndDirectionPoint(curve, atEnd, &point, &parameter);
        refinable = true;
    }
    bool refine() {
        if (!refinable) return false;
        refinable = refineEdgeEndDirection(curve, end, &point, &parameter);
        return true;
    }
};

bool sameDirection(FixedPoint c, FixedPoint a, FixedPoint b) {
    FixedPoint u = pointSub(a, c), w = pointSub(b, c);
    return exactCross(u, w) == 0 && exactDot(u, w) > 0;
}

// Whether the new end (e, end), leaving toward dNew, lies between the ends (m, mEnd) and
// (p, pEnd) around vertex point c. Where curves leave along the same line as a neighbour,
// their direction points move along them until the directions part.
int16_t ringOrder(FixedPoint c, int32_t m, int mEnd, int32_t e, int end, FixedPoint dNew, int32_t p, int pEnd) {
    if (!((gCombineEdges[m].flags | gCombineEdges[e].flags | gCombineEdges[p].flags) & kEdgeCurve)) {
        return cyclicOrder(c, directionPoint(m, mEnd), dNew, directionPoint(p, pEnd));
    }
    EndDirection a(m, mEnd), d(e, end), b(p, pEnd);
    for (;;) {
        bool withA = sameDirection(c, a.point, d.point), withB = sameDirection(c, d.point, b.point);
        if (!withA && !withB) break;
        bool moved = d.refine();
        if (withA) moved |= a.refine();
        if (withB) moved |= b.refine();
        if (!moved) break;
    }
    return cyclicOrder(c, a.point, d.point, b.point);
}


// The sign of the turn from direction u to direction w.
inline int turnSign(FixedPoint u, FixedPoint w) {
    int64_t x = exactCross(u, w);
    return (x > 0) - (x < 0);
}

// The point toward which a straight edge or a run leaves the vertex at `end`, read without
// a call for a straight edge; curves take the refined directions of ringOrder instead.
inline FixedPoint uncurvedDirectionPoint(const CombineEdge& edge, int32_t e, int end) {
    if (!(edge.flags & kEdgeRun)) return edge.ends[1 - end].control;
    return directionPoint(e, end);
}

// Links end `end` of edge e into its vertex's ring, after the first end m (from the
// vertex's first) such that it lies between m and m's next; after a full turn it goes
// before the first, which is also after the last end: the pair of the last end and the
// first is never tested.
// x is the end's vertex and far the filter bit of the edge's other vertex.
[[gnu::always_inline]] inline void linkEnd(const CombineEdge* edges, EdgeLinks* links, CombineVertex& x, int32_t e, int end,
                                           uint8_t far) {
    EdgeLink& mine = links[e].ends[end];
    const int32_t tag = endTag(e, end);
    // No end counted is an empty ring: one counted as many keeps an end.
    const uint8_t count = x.endCount;
    if (count == 0) {
        mine.nextTag = mine.prevTag = tag;
        x.firstEdge = e;
        x.firstEnd = static_cast<uint8_t>(end);
        x.endCount = 1;
        x.farVertices = far;
        return;
    }
    const int32_t first = x.firstEdge;
    const uint8_t firstEnd = x.firstEnd;
    const int32_t firstTag = endTag(first, firstEnd);
    EdgeLink& head = links[first].ends[firstEnd];
    // Most vertices join two ends, whose ring has one order: only a third end needs the
    // directions. (A ring of one counted as many takes the general steps, which put the
    // new end after the one there too.)
    if (count == 1) [[likely]] {
        mine.nextTag = mine.prevTag = firstTag;
        head.nextTag = head.prevTag = tag;
        x.endCount = 2;
        x.farVertices |= far;
        return;
    }
    if (count != kManyEnds) x.endCount = static_cast<uint8_t>(count + 1);
    x.farVertices |= far;
    int32_t insertAfter = -1;
    uint8_t insertAfterEnd = 0;
    const CombineEdge& edge = edges[e];
    const FixedPoint c = {x.v, x.h};
    const bool curved = edge.flags & kEdgeCurve;
    const FixedPoint d = curved ? FixedPoint{} : uncurvedDirectionPoint(edge, e, end);
    int32_t m = first;
    uint8_t mEnd = firstEnd;
    const CombineEdge* me = &edges[m];
    FixedPoint dm = (me->flags & kEdgeCurve) ? FixedPoint{} : uncurvedDirectionPoint(*me, m, mEnd);
    // Each test is cyclicOrder's: the signs of the turns from m to the new end, from it to
    // p and from p back to m decide when they do not cancel. The turn toward the new end
    // from the next m is the one from it to this p, turned round.
    const FixedPoint ud = pointSub(d, c);
    FixedPoint um = pointSub(dm, c);
    int turnMD = turnSign(um, ud);
    do {
        const EdgeLink& mLink = links[m].ends[mEnd];
        int32_t p = mLink.next();
        uint8_t pEnd = static_cast<uint8_t>(mLink.nextEnd());
        const CombineEdge* pe = &edges[p];
        FixedPoint dp = (pe->flags & kEdgeCurve) ? FixedPoint{} : uncurvedDirectionPoint(*pe, p, pEnd);
        FixedPoint up = pointSub(dp, c);
        int turnDP = turnSign(ud, up);
        int16_t order;
        if (curved || ((me->flags | pe->flags) & kEdgeCurve)) {
            order = ringOrder(c, m, mEnd, e, end, d, p, pEnd);
        } else {
            int sum = turnMD + turnDP + turnSign(up, um);
            order = sum > 0 ? 1 : sum < 0 ? -1 : cyclicOrder(c, dm, d, dp);
        }
        if (order == 1) {
            insertAfter = m;
            insertAfterEnd = mEnd;
            break;
        }
        m = p;
        mEnd = pEnd;
        me = pe;
        dm = dp;
        um = up;
        turnMD = -turnDP;
    } while (links[m].ends[mEnd].nextTag != firstTag);
    const int32_t beforeTag = insertAfter >= 0 ? endTag(insertAfter, insertAfterEnd) : head.prevTag;
    EdgeLink& before = taggedLink(links, beforeTag);
    const int32_t behindTag = before.nextTag;
    mine.prevTag = beforeTag;
    mine.nextTag = behindTag;
    before.nextTag = tag;
    taggedLink(links, behindTag).prevTag = tag;
}

}  // namespace

void unlinkEdgeEnd(int32_t e, int end) {
    EdgeLink& mine = edgeLink(e, end);
    CombineVertex& x = gCombineVertices[gCombineEdges[e].ends[end].vertex];
    if (mine.nextTag == endTag(e, end)) {
        x.firstEdge = -1;
        x.endCount = 0;
        x.farVertices = 0;
    } else {
        if (x.endCount != kManyEnds) --x.endCount;
        taggedLink(mine.prevTag).nextTag = mine.nextTag;
        taggedLink(mine.nextTag).prevTag = mine.prevTag;
        if (x.firstEdge == e && x.firstEnd == end) {
            x.firstEdge = mine.prev();
            x.firstEnd = static_cast<uint8_t>(mine.prevEnd());
        }
    }
    mine.nextTag = mine.prevTag = -1;
}

OSErr linkAllEdges(bool counting) {
    CombineScratch& s = *gScratch;
    // Merging deletes and reverses edges but adds none: the tables stay where they are.
    const CombineEdge* edges = gCombineEdges;
    EdgeLinks* links = gCombineLinks;
    CombineVertex* vertices = gCombineVertices;
    const int32_t count = s.edgeCount;
    for (int32_t e = 0; e < count; ++e) {
        const CombineEdge& edge = edges[e];
        const uint16_t flags = edge.flags;
        if (!flags) continue;
        // Each vertex record and filter bit is taken once for the search and both links (the
        // two are one record when the edge starts and ends at one vertex).
        const int32_t start = edge.ends[0].vertex, end = edge.ends[1].vertex;
        CombineVertex& sv = vertices[start];
        CombineVertex& ev = vertices[end];
        const uint8_t startBit = farVertexBit(start), endBit = farVertexBit(end);
        if (!(flags & kEdgeRun) && (sv.farVertices & endBit) && (ev.farVertices & startBit)) [[unlikely]] {
            bool opposite = false;
            int32_t kept = coincidentEdge(edges, links, sv, e, &opposite);
            if (kept >= 0) {
                mergeIntoEdge(e, kept, opposite, counting);
                deleteEdge(e);
                continue;
            }
        }
        linkEnd(edges, links, sv, e, 0, endBit);
        linkEnd(edges, links, ev, e, 1, startBit);
    }
    return noErr;
}

OSErr intersectStraightEdges(int32_t a, int32_t b, bool counting, bool wide, uint8_t* touched) {
    if ((gCombineEdges[a].flags | gCombineEdges[b].flags) & kEdgeRun) {
        return intersectRunEdges(a, b);
    }
    uint16_t fa = gCombineEdges[a].flags, fb = gCombineEdges[b].flags;
    if ((fa & 3) != (fb & 3) && (fa & 3) == kEdgeSecond) std::swap(a, b);
    FixedPoint p1 = gCombineEdges[a].ends[0].control, p2 = gCombineEdges[a].ends[1].control;
    FixedPoint p3 = gCombineEdges[b].ends[0].control, p4 = gCombineEdges[b].ends[1].control;
    FixedPoint out{};
    int16_t answer = segmentIntersection(kExactCrossingLevel, p1, p2, p3, p4, &out);
    if (answer == kSegmentsApart) return noErr;
    if (answer == kSegmentsCollinear) return mergeCollinearEdges(a, b, counting);
    // A crossing on an end's point is that end's vertex, the nearest one there is: edges
    // cut at a point meet there again and again, and need no search. The ends are read
    // again rather than kept across the test, which most pairs leave at once.
    const EdgeEnd* ea = gCombineEdges[a].ends;
    const EdgeEnd* eb = gCombineEdges[b].ends;
    int32_t x = out == ea[0].control   ? ea[0].vertex
                : out == ea[1].control ? ea[1].vertex
                : out == eb[0].control ? eb[0].vertex
                : out == eb[1].control ? eb[1].vertex
                                       : -1;
    if (x < 0) x = findOrAddVertex(wide, out);
    if (x < 0) return memFullErr;
    for (int32_t e : {a, b}) {
        const CombineEdge& edge = gCombineEdges[e];
        if (x == edge.ends[0].vertex || x == edge.ends[1].vertex) continue;
        int32_t piece = -1;
        OSErr err = cutStraightEdgeAt(e, x, counting, &piece);
        if (err != noErr) return err;
    }
    if (touched && x == gCombineEdges[b].ends[1].vertex && x != gCombineEdges[b].ends[0].vertex) *touched = 1;
    return noErr;
}

namespace {

// Among the segment pairs of two runs just marked, those that cross and come near nothing
// else are cut at once at their crossing, found as a straight edge's would be: breaking
// the runs around them as straight edges would only have them cut in their turns.
//
// The halves of a cut segment join the pieces on either side, which stay tagged as a
// pair and are not compared with each other again. That holds because a cut segment came
// near no other segment of the other run (its halves lie within 16.5 units of it, the
// crossing rounded and snapped, which the gap covers), and the four halves of a crossing
// only meet at its vertex, unless two of them run the same way from it, which is left to
// the straight edges. Both segments of a pair lie inside their runs, so that their ends
// are source points as the pieces keep them.
OSErr cutCrossingSegments(int32_t a, int32_t b, const RunChain& pa, const RunChain& pb, const FixedPoint* endsA,
                          const FixedPoint* endsB, bool* cutAny) {
    RunBuffers& buffers = gRunBuffers;
    std::vector<uint8_t>& markA = buffers.marksA;
    std::vector<uint8_t>& markB = buffers.marksB;
    // The crossing is found along the first operand's segment, as for straight edges.
    const uint16_t fa = gCombineEdges[a].flags & 3, fb = gCombineEdges[b].flags & 3;
    const bool swapped = fa != fb && fa == kEdgeSecond;
    auto atAnEnd = [](FixedPoint q, const FixedPoint* ends) { return q == ends[0] || q == ends[1]; };
    for (const auto& [i, j] : buffers.nearPairs) {
        if (markA[i] != kSegmentNearOnce || markB[j] != kSegmentNearOnce) continue;
        if (i == 0 || i + 1 >= pa.segments || j == 0 || j + 1 >= pb.segments) continue;
        const FixedPoint a0 = pa[i], a1 = pa[i + 1], b0 = pb[j], b1 = pb[j + 1];
        if (atAnEnd(a0, endsA) || atAnEnd(a1, endsA) || atAnEnd(b0, endsB) || atAnEnd(b1, endsB)) continue;
        FixedPoint out{};
        const int16_t answer = swapped ? segmentIntersection(kExactCrossingLevel, b0, b1, a0, a1, &out)
                                       : segmentIntersection(kExactCrossingLevel, a0, a1, b0, b1, &out);
        if (answer != kSegmentsCross) continue;
        const int32_t x = findOrAddVertex(false, out);
        if (x < 0) return memFullErr;
        const FixedPoint at = vertexPoint(x);
        if (at == a0 || at == a1 || at == b0 || at == b1) continue;
        auto sameWay = [&](FixedPoint u, FixedPoint w) {
            const int64_t uv = static_cast<int64_t>(u.v) - at.v, uh = static_cast<int64_t>(u.h) - at.h;
            const int64_t wv = static_cast<int64_t>(w.v) - at.v, wh = static_cast<int64_t>(w.h) - at.h;
            return static_cast<__int128>(uv) * wh == static_cast<__int128>(uh) * wv &&
                   static_cast<__int128>(uv) * wv + static_cast<__int128>(uh) * wh > 0;
        };
        if (sameWay(a0, b0) || sameWay(a0, b1) || sameWay(a1, b0) || sameWay(a1, b1)) continue;
        if (!*cutAny) {
            buffers.cutsA.assign(pa.segments, -1);
            buffers.cutsB.assign(pb.segments, -1);
            *cutAny = true;
        }
        markA[i] = markB[j] = kSegmentCut;
        buffers.cutsA[i] = buffers.cutsB[j] = x;
    }
    return noErr;
}

// A run against a straight edge: the run's points climb or fall in v, so the segments
// that come near the edge are found by halving, without copying the run.
OSErr intersectRunWithStraight(int32_t a, int32_t b) {
    const CombineEdge& run = gCombineEdges[a];
    const FixedPoint* p = sourcePoints(run);
    int32_t s0 = runSourcePoint(a, 0), s1 = runSourcePoint(a, 1);
    if (!p || s1 <= s0) return noErr;
    FixedPoint q0 = gCombineEdges[b].ends[0].control, q1 = gCombineEdges[b].ends[1].control;
    // The run's ends are its vertices, which may lie off its end source points (snapped,
    // or a crossing inside the end segment): the end segments are tested as they lie.
    const FixedPoint endsA[2] = {run.ends[0].control, run.ends[1].control}, endsB[2] = {q0, q1};
    int64_t lo = static_cast<int64_t>(std::min(q0.v, q1.v)) - 16, hi = static_cast<int64_t>(std::max(q0.v, q1.v)) + 16;
    bool rising = p[s0].v <= p[s1].v;
    // The first point index i in [s0, s1] from which the run lies beyond `limit` (rising:
    // above it, else below it), s1 + 1 if none.
    auto firstBeyond = [&](int64_t limit, bool strict) {
        int32_t l = s0, r = s1 + 1;
        while (l < r) {
            int32_t m = l + (r - l) / 2;
            int64_t v = p[m].v;
            bool beyond = rising ? (strict ? v > limit : v >= limit) : (strict ? v < limit : v <= limit);
            if (beyond) {
                r = m;
            } else {
                l = m + 1;
            }
        }
        return l;
    };
    // Segment i (points i, i + 1) meets [lo, hi] in v when it reaches the near limit and
    // starts before the far one.
    int32_t first = std::max(s0, firstBeyond(rising ? lo : hi, false) - 1);
    int32_t last = std::min(s1 - 1, firstBeyond(rising ? hi : lo, true) - 1);
    std::vector<uint8_t>& marks = gRunBuffers.marksA;
    // The edge's line serves every segment of the run.
    auto markNear = [&](auto wide) {
        using Wide = decltype(wide);
        const GapLine<Wide> line(q0, q1);
        bool any = false;
        for (int32_t i = first; i <= last; ++i) {
            const FixedPoint a0 = i == s0 ? endsA[0] : p[i], a1 = i + 1 == s1 ? endsA[1] : p[i + 1];
            if (!rangesMeet(a0.v, a1.v, q0.v, q1.v) || !rangesMeet(a0.h, a1.h, q0.h, q1.h)) continue;
            if (GapLine<Wide>(a0, a1).keepsClear(q0, q1) || line.keepsClear(a0, a1)) continue;
            if (onlyShareAnEnd(a0, a1, q0, q1, endsA, endsB)) continue;
            if (!any) marks.assign(static_cast<size_t>(s1 - s0), 0);
            marks[static_cast<size_t>(i - s0)] = 1;
            any = true;
        }
        return any;
    };
    const bool any = edgesCloseTogether(a, b) ? markNear(int64_t{}) : markNear(__int128{});
    if (!any) return noErr;
    return breakRun(a, marks, nullptr, runTag(a));
}

}  // namespace

OSErr intersectRunEdges(int32_t a, int32_t b) {
    if (!(gCombineEdges[a].flags & kEdgeRun)) std::swap(a, b);
    if (!(gCombineEdges[b].flags & kEdgeRun)) return intersectRunWithStraight(a, b);
    // Most runs met are pieces of the same broken pair, which the tags alone tell.
    if (pairedRunPieces(a, b)) return noErr;
    if (!sourcePoints(gCombineEdges[a]) || !sourcePoints(gCombineEdges[b])) return noErr;
    const RunChain pa = runChain(a), pb = runChain(b);
    const size_t na = pa.segments, nb = pb.segments;
    const CombineEdge &ea = gCombineEdges[a], &eb = gCombineEdges[b];
    const FixedPoint endsA[2] = {ea.ends[pa.reversed].control, ea.ends[!pa.reversed].control};
    const FixedPoint endsB[2] = {eb.ends[pb.reversed].control, eb.ends[!pb.reversed].control};
    // The marks are kept for the crossing pass, which compares runs many times over.
    RunBuffers& buffers = gRunBuffers;
    std::vector<uint8_t>& markA = buffers.marksA;
    std::vector<uint8_t>& markB = buffers.marksB;
    markA.assign(na, kSegmentKept);
    markB.assign(nb, kSegmentKept);
    buffers.nearPairs.clear();
    const bool any = edgesCloseTogether(a, b)
                         ? markNearSegments<int64_t>(pa, pb, endsA, endsB, edgeBox(b), markA.data(), markB.data(), buffers.nearPairs)
                         : markNearSegments<__int128>(pa, pb, endsA, endsB, edgeBox(b), markA.data(), markB.data(), buffers.nearPairs);
    if (!any) return noErr;
    const uint32_t tag = newRunTagPair();
    // Normalising compares the runs of one operand, which cross seldom: cutting there only
    // costs.
    bool cut = false;
    if (tag && gCrossingGrid.perOperand) {
        OSErr err = cutCrossingSegments(a, b, pa, pb, endsA, endsB, &cut);
        if (err != noErr) return err;
    }
    // Marks back in source order.
    if (pa.reversed) std::reverse(markA.begin(), markA.end());
    if (pb.reversed) std::reverse(markB.begin(), markB.end());
    if (cut && pa.reversed) std::reverse(buffers.cutsA.begin(), buffers.cutsA.end());
    if (cut && pb.reversed) std::reverse(buffers.cutsB.begin(), buffers.cutsB.end());
    OSErr err = breakRun(a, markA, cut ? buffers.cutsA.data() : nullptr, tag);
    if (err == noErr && (gCombineEdges[b].flags & kEdgeRun)) {
        err = breakRun(b, markB, cut ? buffers.cutsB.data() : nullptr, tag ? tag + 1 : 0);
    }
    return err;
}

// How far apart two edge boxes may lie and still be compared: the meeting tolerance with
// room for boxes that cuts snapped to nearby vertices have grown a little.
constexpr int64_t kPartnerGap = 16 + 4096;

// The work a crossing pass of curves may do, counted in the pairs of pieces its curve
// searches compare and the grid entries its turns read: so much for each pair of the edges
// it starts with, and at least the floor.
constexpr uint64_t kWorkPerPair = 1024;
constexpr uint64_t kWorkFloor = uint64_t{1} << 18;

namespace {

// The vertex that straight edges a and b share where it is all they can share: one end in
// common, the other two apart and off the line through the first edge (the crossing test's
// cross product is not zero, worked out as that test does, in a span where its differences
// cannot wrap), so that the test would only find the shared vertex and cut neither. -1 for
// any other pair. A cut leaves four edges around its vertex, and most of the pairs of
// them that later turns meet are such.
[[gnu::always_inline]] inline int32_t sharedEndAlone(int32_t a, int32_t b) {
    const CombineEdge& ea = gCombineEdges[a];
    const CombineEdge& eb = gCombineEdges[b];
    if ((ea.flags | eb.flags) & (kEdgeRun | kEdgeCurve)) return -1;
    const int32_t a0 = ea.ends[0].vertex, a1 = ea.ends[1].vertex, b0 = eb.ends[0].vertex, b1 = eb.ends[1].vertex;
    const int shared = (a0 == b0) + (a0 == b1) + (a1 == b0) + (a1 == b1);
    if (shared != 1 || !edgesCloseTogether(a, b)) return -1;
    const FixedPoint da = pointSub(ea.ends[1].control, ea.ends[0].control);
    const FixedPoint db = pointSub(eb.ends[0].control, eb.ends[1].control);
    if (static_cast<int64_t>(da.v) * db.h - static_cast<int64_t>(da.h) * db.v == 0) return -1;
    return a0 == b0 || a0 == b1 ? a0 : a1;
}

}  // namespace

[[gnu::always_inline]] inline Lanes4 boxLanes(const EdgeBox& b) {
    Lanes4 v;
    std::memcpy(&v, b.box, sizeof v);
    return v;
}

// A box grown by a gap, in the boxes' own width (a side beyond the range of coordinates
// stays at its end, which no box passes), that tells the boxes lying beyond it: those
// more than the gap from the box along either axis. A box is tested in one 4-lane comparison, with one
// branch (which side rules a box out follows no pattern): its top, left, ~bottom and
// ~right (~x falls as x rises and never overflows) against the grown box's bottom, right,
// ~top and ~left, each of which is a side, turned or not, plus the gap (~(top - gap) is
// ~top + gap).
template <int32_t gap>
class GrownBox {
public:
    explicit GrownBox(const EdgeBox& box) {
        Lanes4 sides = boxLanes(box) ^ Lanes4{-1, -1, 0, 0};
        sides = __builtin_shufflevector(sides, sides, 2, 3, 0, 1);  // bottom, right, ~top, ~left
        const Lanes4 over = sides > Lanes4{INT32_MAX - gap, INT32_MAX - gap, INT32_MAX - gap, INT32_MAX - gap};
        const Lanes4 grown = reinterpret_cast<Lanes4>(reinterpret_cast<UnsignedLanes4>(sides) + static_cast<uint32_t>(gap));
        // INT32_MAX where the side plus the gap passes it.
        limits_ = (grown & ~over) | reinterpret_cast<Lanes4>(reinterpret_cast<UnsignedLanes4>(over) >> 1);
    }
    // Whether box b lies beyond the grown box.
    [[gnu::always_inline]] bool excludes(const EdgeBox& b) const { return anyLane((boxLanes(b) ^ Lanes4{0, 0, -1, -1}) > limits_); }

private:
    Lanes4 limits_;
};

OSErr intersectAllEdges(bool counting, bool wide, uint8_t* touched, bool withinOperand) {
    CombineScratch& s = *gScratch;
    // Two cubic segments cross at most nine times, so the cuts of n curve segments make at
    // most about 9 n^2 pieces; a graph that grows beyond that is cutting in circles.
    int64_t n = s.edgeCount;
    int64_t budget = wide ? std::min<int64_t>(n + 9 * n * n + 1000, 0x7FFFFFFE) : 0x7FFFFFFE;
    // Nearly degenerate curves (spikes that fold back along themselves, handles far beyond
    // the range of their anchors) can keep crossing their own pieces again after every cut,
    // each comparison a long search, and pieces with boxes across the whole graph make each
    // turn read every entry of hundreds of cells, long before the pieces pass the budget
    // above. The work is bounded too, far above what real outlines take (tangles of random
    // curves under 100 a pair of edges, paths of hundreds of curves a few): beyond it the
    // graph is refused as one that cuts in circles.
    const int64_t pairsTerm = std::min<int64_t>(n, int64_t{1} << 26);
    const uint64_t workBudget = wide ? kWorkFloor + kWorkPerPair * static_cast<uint64_t>(pairsTerm * pairsTerm) : UINT64_MAX;
    const uint64_t searchStart = curveSearchSteps();
    uint64_t entriesRead = 0;
    auto overBudget = [&] { return s.edgeCount > budget || curveSearchSteps() - searchStart + entriesRead > workBudget; };
    dropCrossingGrid();
    gCrossingGrid.perOperand = !withinOperand;
    gCrossingGrid.curves = wide;
    OSErr err = buildCrossingGrid(false, 0) ? noErr : memFullErr;
    if (s.edgeCount == 0) err = noErr;
    std::vector<int32_t> partners, cells;
    std::vector<std::pair<double, int32_t>> keyed;
    DeferredVertexIndexing deferred;
    // Each edge in its turn is compared with the edges that had theirs, which the grid
    // holds, and then joins them: every pair meets once, edges made by cuts in their own
    // turn after their makers'.
    for (int32_t e = 0; e < s.edgeCount && err == noErr; ++e) {
        prefetchRunEnds(e, s.edgeCount);
        if (!gCombineEdges[e].flags) continue;
        // Cuts multiply the edges: a grid crowded by them is built again, finer, from the
        // live edges. A new edge adds at most one segment (a piece of a broken run none),
        // and cuts add neither length nor region: until the most segments there can be
        // make a grid of twice the cells, measuring it again would only keep it.
        CrossingGrid& grid = gCrossingGrid;
        if (grid.entryCount > 2 * grid.entriesAtBuild + 4096) {
            int64_t mostSegments = grid.segmentsAtMeasure + (s.edgeCount - grid.edgesAtMeasure - grid.runPiecesSinceMeasure);
            auto [rows, cols] = crossingGridShape(grid.heightAtMeasure, grid.widthAtMeasure, mostSegments, grid.lengthAtMeasure);
            if (static_cast<double>(rows) * cols < 2.0 * grid.rows * grid.cols) {
                grid.entriesAtBuild = grid.entryCount;
            } else if (!buildCrossingGrid(true, e)) {
                err = memFullErr;
                break;
            }
        }
        int16_t cell = gCombineEdges[e].cell;
        // An edge spanning only cells where at most one operand has edges meets nothing, nor
        // does one whose partners would all share an operand with it.
        const uint16_t bits = gCombineEdges[e].flags & 3u;
        const bool partnerEntered = withinOperand || (bits == kEdgeFirst && grid.enteredWithBits[kEdgeSecond]) ||
                                    (bits == kEdgeSecond && grid.enteredWithBits[kEdgeFirst]);
        if (cell < 0 || s.cellOwners[cell] != 3 || !partnerEntered) {
            enterEdgeInGrid(e);
            if (!gCrossingGrid.active) err = memFullErr;
            continue;
        }
        // The edge as it stands at the start of its turn, to tell at the end whether a cut
        // has changed it.
        const CombineEdge& self = gCombineEdges[e];
        // Only a run has source points, which a cut changes: of other edges the table stays unread.
        const bool selfRun = self.flags & kEdgeRun;
        const int32_t shape[4] = {self.ends[0].vertex, self.ends[1].vertex, selfRun ? runSourcePoint(e, 0) : 0,
                                  selfRun ? runSourcePoint(e, 1) : 0};
        try {
            partners.clear();
            cells.clear();
            CrossingGrid& g = gCrossingGrid;
            const GrownBox<static_cast<int32_t>(kPartnerGap)> near(gCombineBoxes[e]);
            int32_t lastCell = -1;
            forEdgeCells(e, [&](int32_t c) {
                if (c == lastCell) return;  // a run's next segment in the same cell
                lastCell = c;
                cells.push_back(c);
            });
            // The cells' heads lie far apart in a large table: they are asked for together
            // before their entries are read, in the same order as before.
            const CrossingGrid::Lists lists = g.listsFor(bits);
            if (lists.any) {
                for (int32_t c : cells) lists.prefetchHead(c);
                // Cuts only shorten the two edges (a cut point lies on the edge, within the
                // snapping tolerance), so an edge far off now stays so. The tables are
                // taken once: reading adds no edges.
                const EdgeBox* boxes = gCombineBoxes;
                CrossingGrid::Probe* probes = g.probes.data();
                auto far = [&](int32_t f) { return near.excludes(boxes[f]); };
                auto take = [&](int32_t f) {
                    // Its record is read when the partners are: asked for now, so that the
                    // misses of several overlap. The next record along its contour is
                    // often a partner of the next turns: asked for as well.
                    prefetchLine(&gCombineEdges[f]);
                    if (f + 1 < gScratch->edgeCount) prefetchLine(&gCombineEdges[f + 1]);
                    partners.push_back(f);
                };
                // A turn of a few cells meets each entry about once: only a near one is
                // stamped, and most are far. Long edges across many cells meet the same
                // entries again and again (gone ones among them, which the box test
                // passes over), which the stamp passes over first: every entry met is
                // stamped, so that its box is tested once.
                auto readCells = [&](auto farFirst) {
                    for (int32_t c : cells) {
                        lists.forCellEntries(c, [&](int32_t f) {
                            ++entriesRead;
                            if constexpr (decltype(farFirst)::value) {
                                if (far(f) || probes[f].stamp == e) return;
                                probes[f].stamp = e;
                            } else {
                                if (probes[f].stamp == e) return;
                                probes[f].stamp = e;
                                if (far(f)) return;
                            }
                            take(f);
                        });
                    }
                };
                if (cells.size() <= 2) {
                    readCells(std::true_type{});
                } else {
                    readCells(std::false_type{});
                }
                // A run piece's near entries are mostly pieces of the pair it was broken
                // with, which the partner loop would pass over on their tags after testing
                // their boxes and records: they are left out at once. Tags belong to runs
                // alone.
                if (const uint32_t selfTag = (gCombineEdges[e].flags & kEdgeRun) ? runTag(e) : 0) {
                    std::erase_if(partners, [selfTag](int32_t f) { return (runTag(f) ^ selfTag) == 1; });
                }
            }
        } catch (const std::bad_alloc&) {
            err = memFullErr;
            break;
        }
        if (overBudget()) {
            err = memFullErr;
            break;
        }
        // Farthest along a straight e first: a cut keeps e's near part in e and makes the
        // far part a new edge, which then stays short and meets few edges of its own.
        // An edge gone stays so; the partners loop passes over those, and only the choice
        // to sort must not count them.
        const bool straight = !(gCombineEdges[e].flags & (kEdgeRun | kEdgeCurve));
        if (straight && partners.size() > 8) std::erase_if(partners, [](int32_t f) { return !gCombineEdges[f].flags; });
        if (straight && partners.size() > 8) {
            FixedPoint a = gCombineEdges[e].ends[0].control, b = gCombineEdges[e].ends[1].control;
            double dv = static_cast<double>(b.v) - a.v, dh = static_cast<double>(b.h) - a.h;
            auto along = [&](int32_t f) {
                const int32_t* box = edgeBox(f);
                return (0.5 * (static_cast<double>(box[0]) + box[2]) - a.v) * dv + (0.5 * (static_cast<double>(box[1]) + box[3]) - a.h) * dh;
            };
            keyed.clear();
            for (int32_t f : partners) keyed.push_back({-along(f), f});
            std::sort(keyed.begin(), keyed.end());
            for (size_t i = 0; i < keyed.size(); ++i) partners[i] = keyed[i].second;
        }
        for (int32_t f : partners) {
            if (!gCombineEdges[e].flags) break;
            // The boxes first: many partners lie farther off by now (and a gone one's box
            // lies beyond every other), and the box is at hand where the record may not be.
            if (GrownBox<16>(gCombineBoxes[e]).excludes(gCombineBoxes[f])) continue;
            const CombineEdge& other = gCombineEdges[f];
            bool share = false;
            if (!other.flags || (!withinOperand && (gCombineEdges[e].flags & other.flags & 3)) || !nearBoxesMeet(e, f, &share)) continue;
            // A pair that can meet only at its shared vertex is passed over (the test would
            // have marked a touch there if that vertex ends the second operand's edge); the
            // box test tells which pairs share one.
            if (const int32_t shared = share ? sharedEndAlone(e, f) : -1; shared >= 0) {
                const uint16_t fe = gCombineEdges[e].flags;
                const int32_t second = (fe & 3) != (other.flags & 3) && (fe & 3) == kEdgeSecond ? e : f;
                if (!touched || shared != gCombineEdges[second].ends[1].vertex) continue;
                *touched = 1;
                if (s.resultMode == kResultFirstTouch) {
                    dropCrossingGrid();
                    return noErr;
                }
                continue;
            }
            err = ((gCombineEdges[e].flags | other.flags) & kEdgeCurve) ? intersectCurveEdges(e, f, counting, touched)
                                                                 : intersectStraightEdges(e, f, counting, wide, touched);
            if (err == noErr && overBudget()) err = memFullErr;
            if (err != noErr) break;
            if (s.resultMode == kResultFirstTouch && touched && *touched) {
                dropCrossingGrid();
                return noErr;
            }
        }
        if (err == noErr && gCombineEdges[e].flags) {
            const CombineEdge& now = gCombineEdges[e];
            bool unchanged = now.ends[0].vertex == shape[0] && now.ends[1].vertex == shape[1] &&
                             (!selfRun || (runSourcePoint(e, 0) == shape[2] && runSourcePoint(e, 1) == shape[3]));
            // The edge joins the cells just read if its turn left it as it was, or cut it
            // with the narrow tolerance and it lies in a few cells: its ends then lie within
            // 16.5 units of its line as it was (a crossing rounded to whole units, then
            // snapped within 16), and so does every point between them, so that an edge
            // coming within 16 units of it meets it in a cell just read, found with a margin
            // of 17. Of a few cells it leaves at most a few more than it needs; a long edge
            // finds its cells again, as does one cut with the wide tolerance, which may move
            // an end farther off.
            constexpr size_t kFewCells = 4;
            enterEdgeInGrid(e, unchanged || (!wide && cells.size() <= kFewCells) ? &cells : nullptr);
            if (!gCrossingGrid.active) err = memFullErr;
        }
    }
    dropCrossingGrid();
    return err;
}

void edgeEndDirectionPoint(const BezierSegment& s, int end, FixedPoint* out, Fixed* parameter) {
    auto far = [](FixedPoint a, FixedPoint b) { return !pointsNear(a, b); };
    FixedPoint vertex = end == 0 ? s.p0 : s.p3, control = end == 0 ? s.p1 : s.p2, other = end == 0 ? s.p3 : s.p0;
    if (far(control, vertex)) {
        *out = control;
        *parameter = end == 0 ? 0 : 0x10000;
    } else if (far(other, vertex)) {
        *out = segmentPointAt(s, 0x8000);
        *parameter = 0x8000;
    } else {
        *parameter = end == 0 ? 21845 : 43691;
        *out = segmentPointAt(s, *parameter);
    }
}

bool refineEdgeEndDirection(const BezierSegment& s, int end, FixedPoint* point, Fixed* parameter) {
    bool endsNear = pointsNear(s.p0, s.p3);
    if (end == 0) {
        *parameter = std::min<Fixed>(*parameter + 4096, 0x10000);
        *point = segmentPointAt(s, *parameter);
        return *parameter <= (endsNear ? 0x7000 : 61440);
    }
    *parameter = std::max<Fixed>(*parameter - 4096, 0);
    *point = segmentPointAt(s, *parameter);
    return *parameter >= (endsNear ? 40960 : 8192);
}

OSErr addCurveEdge(uint16_t flags, int32_t start, int32_t end, FixedPoint after, FixedPoint before, bool counting,
                   int32_t* outEdge) {
    if (outEdge) *outEdge = -1;
    if (start < 0 || end < 0) return memFullErr;
    FixedPoint a = vertexPoint(start), b = vertexPoint(end);
    BezierSegment seg{a, after, before, b};
    bool straight = isSegmentStraight(seg);
    if (pointsNear(a, b) && pointsNear(after, before)) {
        if (!straight || start == end) return noErr;
        return addStraightEdge(static_cast<uint16_t>(flags & ~kEdgeCurve), start, end, counting, outEdge);
    }
    if (start == end && straight) return noErr;
    int32_t e = newEdgeEntry();
    if (e < 0) return memFullErr;
    gCombineEdges[e].flags = static_cast<uint16_t>((storedFlags(flags, counting) & ~kEdgeRun) | kEdgeCurve);
    setEnds(e, start, end);
    gCombineEdges[e].ends[0].control = after;
    gCombineEdges[e].ends[1].control = before;
    placeEdgeInGrid(e);
    if (outEdge) *outEdge = e;
    return noErr;
}

namespace {

// Replaces curve or straight edge e by the run of pieces (3n + 4 points, sharing anchors);
// answers the pieces in order.
OSErr replaceByPieces(int32_t e, const FixedPoint* p, int n, bool counting, std::vector<int32_t>* pieces) {
    pieces->clear();
    uint16_t flags = gCombineEdges[e].flags;
    int32_t start = gCombineEdges[e].ends[0].vertex, end = gCombineEdges[e].ends[1].vertex;
    std::vector<int32_t> vertices{start};
    for (int i = 0; i < n; ++i) {
        int32_t v = findOrAddVertex(true, p[3 * (i + 1)]);
        if (v < 0) return memFullErr;
        vertices.push_back(v);
    }
    vertices.push_back(end);
    deleteEdge(e);
    for (int i = 0; i <= n; ++i) {
        const FixedPoint* q = p + 3 * i;
        int32_t piece = -1;
        OSErr err = (flags & kEdgeCurve)
                        ? addCurveEdge(flags, vertices[i], vertices[i + 1], q[1], q[2], counting, &piece)
                        : addStraightEdge(flags, vertices[i], vertices[i + 1], counting, &piece);
        if (err != noErr) return err;
        pieces->push_back(piece);
    }
    return noErr;
}

}  // namespace

OSErr intersectCurveEdges(int32_t a, int32_t b, bool counting, uint8_t* touched) {
    uint16_t fa = gCombineEdges[a].flags, fb = gCombineEdges[b].flags;
    if ((fa & 3) != (fb & 3) && (fa & 3) == kEdgeSecond) std::swap(a, b);
    BezierSegment sa = edgeSegment(a), sb = edgeSegment(b);
    Fixed ta0 = 0, ta1 = 0, tb0 = 0, tb1 = 0;
    int16_t code = segmentsOverlap(sa, nullptr, sb, nullptr, &ta0, &ta1, &tb0, &tb1);
    std::vector<int32_t> piecesA, piecesB;
    if (code != 0) {
        // Both are cut at the ends of the shared stretch, which is then kept once.
        auto cut = [&](int32_t e, const BezierSegment& s, Fixed t0, Fixed t1, std::vector<int32_t>* pieces, int* shared) {
            Fixed params[2];
            int n = 0;
            if (t0 > 0 && t0 < 0x10000) params[n++] = t0;
            if (t1 > 0 && t1 < 0x10000 && t1 > t0) params[n++] = t1;
            FixedPoint points[10];
            splitSegmentAtMany(s, params, n, points);
            *shared = t0 > 0 && t0 < 0x10000 ? 1 : 0;
            return replaceByPieces(e, points, n, counting, pieces);
        };
        int sharedA = 0, sharedB = 0;
        OSErr err = cut(a, sa, ta0, ta1, &piecesA, &sharedA);
        if (err == noErr) err = cut(b, sb, tb0, tb1, &piecesB, &sharedB);
        if (err != noErr) return err;
        int32_t pa = piecesA[sharedA], pb = piecesB[sharedB];
        if (touched) *touched = 1;
        if (pa < 0 || pb < 0 || !gCombineEdges[pa].flags || !gCombineEdges[pb].flags) return noErr;
        const CombineEdge& ea = gCombineEdges[pa];
        const CombineEdge& eb = gCombineEdges[pb];
        bool same = ea.ends[0].vertex == eb.ends[0].vertex && ea.ends[1].vertex == eb.ends[1].vertex;
        bool opposite = ea.ends[0].vertex == eb.ends[1].vertex && ea.ends[1].vertex == eb.ends[0].vertex;
        if (!same && !opposite) return noErr;
        keepSharedPiece(pa, pb, counting);
        return noErr;
    }
    int16_t n = 0;
    if (intersectSegments(sa, nullptr, sb, nullptr, 0x4000000, &n) != 0 || n == 0) return noErr;
    CurveIntersectionScratch& scratch = curveIntersectionScratch();
    // Crossings found only where the two edges already share a vertex are their meeting
    // there: cutting at them would cut the pieces of one curve, or two curves that join
    // smoothly, again and again.
    bool elsewhere = false;
    for (int i = 0; i < n && !elsewhere; ++i) {
        bool shared = false;
        for (const EdgeEnd& x : gCombineEdges[a].ends) {
            for (const EdgeEnd& y : gCombineEdges[b].ends) {
                shared |= x.vertex == y.vertex && pointsNear(scratch.crossings[i], vertexPoint(x.vertex));
            }
        }
        elsewhere = !shared;
    }
    if (!elsewhere) {
        if (touched) *touched = 1;
        return noErr;
    }
    std::vector<FixedPoint> pointsA(scratch.firstSplit, scratch.firstSplit + 3 * n + 4);
    std::vector<FixedPoint> pointsB(scratch.secondSplit, scratch.secondSplit + 3 * n + 4);
    OSErr err = replaceByPieces(a, pointsA.data(), n, counting, &piecesA);
    if (err == noErr) err = replaceByPieces(b, pointsB.data(), n, counting, &piecesB);
    if (touched) *touched = 1;
    return err;
}
