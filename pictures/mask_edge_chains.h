// The first half of tracing a 1-bit mask: each row is cut into runs of set bits, and the
// runs of consecutive rows are matched so that the left and right edges of every
// 8-connected area become edge chains (one x value per row), linked into one closed ring
// per outline: a chain's first link is the chain it meets at its top, its second the one
// it meets at its bottom, until orientChainRing makes the first links run round the ring.
// Chain values live in the shared block pool (pictures/trace_records.h). Window thread
// only.
#pragma once

#include <cstdint>
#include <vector>

#include "geometry/offscreen_bitmap.h"
#include "pictures/clip_source_state.h"
#include "pictures/trace_records.h"

// The tracing parameter block.
struct TraceParameters {
    Fixed tolerance = 0;    // 0: 1.0 for corner cutting; non-zero also filters TIFF rows
    Fixed minimumSize = 0;  // outlines not larger than this in both directions are dropped
    uint16_t flags = 0;
    uint16_t spare = 0;
    int32_t chainCount = 0;  // written by buildEdgeChains
};
enum : uint16_t {
    kTraceKeepInner = 0x01,
    kTraceNoOutset = 0x02,  // no outset follows: the shape's bounds are settled here
    kTraceFitCurves = 0x04,
};

// Chain flag bits.
constexpr uint8_t kChainUsed = 0x01;
constexpr uint8_t kChainExcluded = 0x02;

// A run of set bits: start is the first set bit, end the first clear one after it.
struct MaskRun {
    uint16_t start, end;
    int32_t leftChain, rightChain;
};

// The chain record i of a table (inside its locked handle).
TraceRecord* edgeChain(const TraceRecordList& chains, int32_t i);
inline int16_t chainFirstRow(const TraceRecord* c) { return c->startValue; }
inline int16_t chainLastRow(const TraceRecord* c) { return c->nextValue; }

OSErr initChainPool(int32_t blockCount);
void freeChainPool();
// Appends x as the chain's value at row (its last row from now on).
OSErr appendChainValue(TraceRecordList* chains, int32_t chain, int16_t x, int16_t row);
// Pushes the free tail of the chain's last block onto the pool's spare list.
void finishChain(TraceRecordList* chains, int32_t chain);
// Records that chains a and b meet at their bottoms.
void joinChains(TraceRecordList* chains, int32_t a, int32_t b);
// Makes the first links of the ring through chain i run round it.
void orientChainRing(TraceRecordList* chains, int32_t i);
// Reads a chain's values from its first row on.
class ChainReader {
public:
    ChainReader(const TraceRecordList& chains, int32_t chain);
    int16_t next();
private:
    int32_t block_, position_;
};
int16_t chainValueBeforeLast(const TraceRecordList& chains, int32_t chain);

// Cuts a packed row (most significant bit first) of width pixels into runs.
void scanRowRuns(std::vector<MaskRun>* runs, const uint8_t* row, int32_t width);
// The 3x3 clean-up filter: out pixel x from the 9 bits around x of the three rows (above
// as bit 8 down to below-right as bit 0), looked up in the 512-bit table 'DTFT' 259.
void filterRow(uint8_t* out, const uint8_t* above, const uint8_t* current, const uint8_t* below, int32_t width,
               const uint8_t* table);
// The filter over a whole depth-1 bitmap in place; the resource error without the table.
OSErr filterBitmap(OffscreenBitmap bitmap);

// The three unfiltered rows the filter reads while it walks down a mask: above, current
// and below, each of byteCount + 2 bytes with one zero byte in front (the bit left of the
// first pixel reads as clear) and one behind.
struct FilterRows {
    Handle above, current, below;
    int32_t byteCount = 0;
};
// Makes the three rows: above cleared, current and below loaded with rows 0 and 1 (null
// loads a zero row). Out of memory: the memory error (-108 when none is reported), with
// nothing kept.
OSErr newFilterRows(FilterRows* rows, int32_t byteCount, const uint8_t* row0, const uint8_t* row1);
void freeFilterRows(FilterRows* rows);
// Filters the current row into out (width pixels), then moves the rows up by one, next
// (null: a zero row, past the mask's end) becoming the row below.
void filterAndAdvance(FilterRows* rows, uint8_t* out, int32_t width, const uint8_t* table, const uint8_t* next);

// The rows of a TIFF source when buildEdgeChains is given no bitmap: the open picture's
// ink (channel 0) or an extra channel, at its own resolution, turned over when invert is
// set (an alpha channel's mask sets its transparent pixels).
struct TiffRowSource {
    int16_t channel = 0;
    int32_t threshold = 0;
    bool invert = false;
};
// Swaps the meaning of set and clear bits, and the bitmap's two colours, so that it looks
// the same.
void invertMaskBitmap(OffscreenBitmap bitmap);

// The answer when an outline needs more chains than the table holds, or the mask is
// wider or taller than chain values can hold.
constexpr OSErr kTraceTooComplex = kTraceRecordsFull;
constexpr int32_t kLargestMaskSide = 32767;

// Builds the chains of a depth-1 bitmap (set bits are the area) into the state's table;
// the chain count goes into the parameter block. With progress shown, rows report
// through traceProgressAndCancel. Without a bitmap the rows come from the open TIFF as
// tiffRows says, two rows (three with the filter, which a tolerance switches on) held at a
// time; the reader's row output is ended after.
OSErr buildEdgeChains(OffscreenBitmap mask, TraceParameters* parameters, ClipSourceState* state,
                      const TiffRowSource* tiffRows = nullptr);
