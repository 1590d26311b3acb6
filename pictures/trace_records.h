// What the tracing of clipping and runaround paths stores while it runs: the tracer's
// list of edge-chain records (runs of 16-bit values), the program-wide pool of 64-byte
// blocks that holds their values, 30 to a block, and the clean-up of the shape the tracer
// makes in the end. Window thread only.
#pragma once

#include <cstdint>

#include "geometry/shape_handle.h"
#include "toolbox/memory.h"
#include "toolbox/record_layout.h"

// One record of the tracer's list; records are addressed inside the list's handle.
#define TRACE_RECORD_FIELDS(FIELD)            \
    FIELD(firstBlock, 0, uint16_t, swap)      \
    FIELD(firstPos, 2, uint16_t, swap)       \
    FIELD(lastBlock, 4, uint16_t, swap)    \
    FIELD(slotsLeft, 6, uint16_t, swap)       \
    FIELD(startValue, 8, int16_t, swap)       \
    FIELD(nextValue, 10, int16_t, swap)       \
    FIELD(flags, 12, uint8_t, keep)           \
    FIELD(tracerBytes, 13, uint8_t[3], keep)  \
    FIELD(first, 16, uint32_t, swap)          \
    FIELD(second, 20, uint32_t, swap)
GALLEY_RECORD(TraceRecord, 24, TRACE_RECORD_FIELDS)

constexpr int32_t kTraceBlockBytes = 64;
constexpr int32_t kTraceValuesPerBlock = 30;
constexpr int32_t kMaxTraceRecords = 20000;
constexpr int32_t kTraceRecordGrowth = 256;
constexpr int32_t kTraceBlockGrowth = 100;
// The answer of a full record list.
constexpr OSErr kTraceRecordsFull = 10000;

// The tracer's record list.
struct TraceRecordList {
    Handle records;  // of TraceRecord, kept locked between growth steps
    int32_t count = 0;
    int32_t capacity = 0;
};

// The program-wide block pool. A free-list head is 0 when empty, else
// (block index << 8) | (used values & 0x7F); a free block's link word holds the next head.
struct TraceBlockPool {
    Handle blocks;
    int32_t capacity = 0;   // in blocks
    int32_t nextUnused = 0; // the next block never taken
    uint32_t freeHead = 0;
};
TraceBlockPool& traceBlockPool();
// Frees the pool's blocks and empties it.
void releaseTraceBlockPool();

// Starts a new record whose run begins at value: 0, kTraceRecordsFull, or the memory error
// (-108 when none is reported, or when the block to take lies past the 16 bits a record
// names) with the list and the pool as they were.
OSErr newEdgeChain(TraceRecordList* list, int16_t value);
// Adds 100 blocks to the pool.
OSErr growChainPool();
// Fits Bezier contours through each polygon of source into destination, one contour at a
// time, so that each fitted contour keeps its polygon's outer or inner mark (the prune of
// inner contours reads them).
OSErr fitTracedContours(ShapeHandle source, ShapeHandle destination, Fixed tolerance);
// Cleans up a traced shape in place: curves flattened, contours under 4 points dropped,
// with reduce one to three thinning passes (stopping once 3,000 or fewer points remain),
// with refit curves fitted (contours under 6 points dropped); a shape left empty is
// disposed (null).
OSErr reduceShapeComplexity(Fixed tolerance, ShapeHandle* shape, bool reduce, bool refit);
// The link word of a block of the pool.
uint32_t traceBlockLink(int32_t block);
void setTraceBlockLink(int32_t block, uint32_t link);
