// The shape engine's program-wide work records, built on first use and destroyed at exit.
// Internal to the geometry code: every call that uses one overwrites what it holds, so
// geometry operations run on the window thread only and are not re-entrant.
#pragma once

#include "toolbox/memory.h"
#include "toolbox/types.h"

struct ShapeScratch {
    static constexpr int kPointCapacity = 1000;

    ShapeScratch();
    ~ShapeScratch();
    ShapeScratch(const ShapeScratch&) = delete;
    ShapeScratch& operator=(const ShapeScratch&) = delete;

    // Bit 0 of the first byte: centre-line output mode, in which normalisation is skipped.
    Fixed modeWord = -kFixedOne;
    // 0 while a frame is written (stripes then lie on one side of a closed path).
    Fixed frameWord = -kFixedOne;
    FixedPoint* points = nullptr;  // kPointCapacity points: one flattened segment
    Handle work;                   // 48 bytes
    // Centre-line mode: the number of contours the last stroke produced.
    int16_t contourCounter = 0;
};

struct CurveIntersectionScratch {
    static constexpr int kMaxCrossings = 20;
    static constexpr int kSplitCapacity = 100;

    CurveIntersectionScratch();
    ~CurveIntersectionScratch();
    CurveIntersectionScratch(const CurveIntersectionScratch&) = delete;
    CurveIntersectionScratch& operator=(const CurveIntersectionScratch&) = delete;

    // Insertion sort, ascending; equal values keep their order.
    static void sortValues(const int32_t* source, int32_t* destination, int count);
    // The index of the last element equal to value, or -1.
    static int findLastValue(const int32_t* array, int32_t value, int count);

    // One block of 1,760 bytes: the split results of the two segments and the crossings.
    FixedPoint* firstSplit = nullptr;   // kSplitCapacity
    FixedPoint* secondSplit = nullptr;  // kSplitCapacity
    FixedPoint* crossings = nullptr;    // kMaxCrossings
    // One block of 320 bytes: the crossings' parameters on each segment, and sorted.
    int32_t* firstParameters = nullptr;
    int32_t* secondParameters = nullptr;
    int32_t* firstSorted = nullptr;
    int32_t* secondSorted = nullptr;

private:
    // Held in the record itself: a block that failed to come on first use, when memory
    // was short, would have been missing for good, and every search would write through
    // a null pointer.
    FixedPoint pointBlock_[2 * kSplitCapacity + kMaxCrossings];
    int32_t valueBlock_[4 * kMaxCrossings];
};

ShapeScratch& shapeScratchBuffer();
CurveIntersectionScratch& curveIntersectionScratch();
