// Where two cubic segments cross (with the parameter of every crossing on both) and the
// splitting of both there, whether two segments run over each other, locating a point on
// a segment, and the loop of a self-crossing segment. Results of the searches land in the
// program-wide CurveIntersectionScratch, which the next search overwrites.
#pragma once

#include <cstdint>

#include "geometry/cubic_segment.h"

// The search stops with this code at the 21st crossing.
constexpr int16_t kTooManyCrossings = 888;

// Overlap codes: hexadecimal digits name the ends in the order they lie along the shared
// stretch in A's direction (0 start of A, 1 end of A, 2 start of B, 3 end of B).
enum : int16_t {
    kOverlapAInsideB = 0x2013,
    kOverlapAInsideBReversed = 0x3012,
    kOverlapBInsideA = 0x231,
    kOverlapBInsideAReversed = 0x321,
};

// The pairs of pieces the searches have compared since the program started: the measure of
// their work, which callers that search many pairs keep within a budget.
uint64_t curveSearchSteps();

// Intervals are 64-bit values whose high word is the Fixed parameter on the input segment.
int16_t intersectExtendedSegments(const ExtendedSegment& a, const ExtendedSegment& b, int64_t a0, int64_t a1,
                                  int64_t b0, int64_t b1, int16_t levelsA, int16_t levelsB, int16_t* count);
// Fills the scratch record: crossing points, parameters and both runs of pieces.
int16_t intersectSegments(const BezierSegment& a, const FixedRect* boundsA, const BezierSegment& b,
                          const FixedRect* boundsB, Fixed precision, int16_t* count);
// Add-on entry (no error pair). Each buffer takes 3n + 4 points and must hold 64.
int16_t intersectAndSplitSegments(const BezierSegment* a, const BezierSegment* b, Fixed precision, int16_t* count,
                                  FixedPoint* piecesA, FixedPoint* piecesB);
int16_t segmentsOverlap(const BezierSegment& a, const FixedRect* boundsA, const BezierSegment& b,
                        const FixedRect* boundsB, Fixed* tA0, Fixed* tA1, Fixed* tB0, Fixed* tB1);
bool locatePointOnSegment(FixedPoint p, const ExtendedSegment& s, int16_t levels, int64_t t0, int64_t t1,
                          Fixed* parameter);
// Bisects for the parameter at which the segment's longer coordinate takes its target.
Fixed solveSegmentCoordinate(const ExtendedSegment& s, Fixed v, Fixed h);
bool findSegmentLoop(const ExtendedSegment& s, int16_t levels, Fixed t0, Fixed t1, FixedPoint* point);
// Add-on entry (no error pair). Cuts the loop out: 10 points (three segments) into out, or
// into the scratch record when out is null.
bool splitSegmentAtLoop(const BezierSegment* s, int32_t ignored, FixedPoint* out);
