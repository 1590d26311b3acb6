// Runs of cubic segments offset sideways: each segment's parallel curve, the joints
// between them resolved by miter, round or bevel joins or cut at the crossing, loops that
// inner offsets make removed, and closed runs closed. Stroke outlines, outline offsets of
// curved shapes and bands along contours write their offsets through it.
#pragma once

#include "geometry/cubic_segment.h"
#include "geometry/shape_handle.h"

struct ShapeBuilder;

// Join kinds (the low bits of offsetRun's flags).
enum : int16_t {
    kJoinNone = -1,      // pieces cut at their crossing or connected
    kJoinMiter = 0,      // miter limited at 8 times the distance
    kJoinRound = 1,
    kJoinBevel = 2,
    kJoinMiterShort = 3,  // miter limited at 2.6131 times the distance
};
constexpr int32_t kOffsetLoopCleanup = 0x10;  // honoured for open runs only
// Inner joints whose offsets do not meet (a segment shorter than the distance) are bridged
// through the joint itself: the loop this makes turns the way the outline does, so a
// winding fill covers what both segments cover, where a straight bridge cut a notch.
constexpr int32_t kOffsetThroughJoint = 0x20;

// run: 3k + 1 points (anchor, control after, control before, anchor, ...). A positive d
// offsets to the left of the direction of travel as seen on the page. The offset goes to
// the builder's current contour in the run's direction, or reversed when asked. Answers
// 0, a memory error, or the error of a crossing search.
OSErr offsetRun(ShapeBuilder* b, const FixedPoint* run, int32_t count, Fixed d, int32_t flags, bool closed,
                bool reversed);
// The join from the offset of s (ending at Q0) to that of n (starting at Q1) around the
// joint s.p3 at distance d >= 0: the number of points written (at most 13), 0 when none
// is needed, -1 when the offset pieces overlap there or the miter lines do not meet.
int16_t joinOffsetSegments(FixedPoint* out, const BezierSegment& s, const BezierSegment& n, bool sStraight,
                           bool nStraight, Fixed d, int16_t kind, const FixedPoint* snap);
// Finds where the end of previous (m points) and the start of piece (n points) cross and
// cuts both there, in place.
int16_t cutJointOverlap(int32_t m, FixedPoint* previous, FixedPoint* piece, int32_t n, bool* found,
                        int32_t* keptPrevious, int32_t* keptPiece);
// Cuts the first loop of the run out in place; count follows.
int16_t removeRunLoops(FixedPoint* run, int32_t* count, bool* found, int32_t* tailCount);
// A keeps its piece before the single crossing, B its piece after it.
int16_t cutSegmentsAtCrossing(BezierSegment* a, const FixedRect* boundsA, BezierSegment* b, const FixedRect* boundsB,
                              int16_t* found);
// The builder's current contour (begun by the caller) receives source's offset by d:
// a copy for d = 0, else a Bezier contour, finished as closed or left open.
OSErr offsetContourSide(Fixed d, ShapeBuilder* b, const ShapeContour* source, int16_t kind, bool closed,
                        bool reversed);
// Cuts out the loops between consecutive segments of contour c that fit in size by size.
void removeTinyLoops(ShapeHandle s, int16_t c, Fixed size);
