// Single cubic Bezier segments: evaluation, tangents, subdivision (at the middle, at a
// parameter, at several, cutting a piece), derivative roots, and the 64-bit working form
// (ExtendedPoint) in which repeated subdivision loses no precision.
#pragma once

#include <cstddef>
#include <cstdint>

#include "toolbox/memory.h"
#include "toolbox/types.h"

// Start anchor, control of the start, control of the end, end anchor. Parameters run
// from 0 (p0) to kParameterOne (p3).
constexpr Fixed kParameterOne = 0x10000;
#define BEZIER_SEGMENT_FIELDS(FIELD)    \
    FIELD(p0, 0, FixedPoint, swap)      \
    FIELD(p1, 8, FixedPoint, swap)      \
    FIELD(p2, 16, FixedPoint, swap)     \
    FIELD(p3, 24, FixedPoint, swap)
GALLEY_RECORD(BezierSegment, 32, BEZIER_SEGMENT_FIELDS)

// A segment as four points of a contour or a run of split pieces, and back.
inline BezierSegment segmentFromPoints(const FixedPoint* p) { return {p[0], p[1], p[2], p[3]}; }
inline void segmentToPoints(const BezierSegment& s, FixedPoint* out) {
    out[0] = s.p0, out[1] = s.p1, out[2] = s.p2, out[3] = s.p3;
}

// Coordinates as signed 64-bit values with 48 fraction bits: in memory the low word (32
// further fraction bits) and then the high word (a Fixed), v first.
struct ExtendedPoint {
    int64_t v, h;
    friend bool operator==(const ExtendedPoint&, const ExtendedPoint&) = default;
};
static_assert(sizeof(ExtendedPoint) == 16);
static_assert(offsetof(ExtendedPoint, h) == 8);

struct ExtendedSegment {
    ExtendedPoint p0, p1, p2, p3;
    friend bool operator==(const ExtendedSegment&, const ExtendedSegment&) = default;
};

// Widening clears the low words; narrowing keeps the high words (toward minus infinity).
ExtendedPoint widenPoint(FixedPoint p);
FixedPoint narrowPoint(ExtendedPoint p);
BezierSegment narrowSegment(const ExtendedSegment& s);
ExtendedSegment widenSegment(const BezierSegment& s);

// A handle within 64 units of its anchor in both coordinates counts as retracted.
bool startHandleRetracted(const BezierSegment& s);
bool endHandleRetracted(const BezierSegment& s);

// Add-on entry (no error pair): the point at t; the anchors exactly at 0 and 0x10000.
FixedPoint segmentPointAt(const BezierSegment& s, Fixed t);
ExtendedPoint* extendedSegmentPointAt(ExtendedPoint* out, const ExtendedSegment& s, Fixed t);
// The unit tangent (length 0x10000) in the direction of travel; zero for a point.
FixedPoint segmentTangentAt(const BezierSegment& s, Fixed t);
// The point at 1/2 of a curve (p0 to p3) or of a line piece (p0, p1): doubled when asked
// and free of overflow (answers true), else the point itself.
bool segmentMidpoint(const FixedPoint* points, FixedPoint* out, bool wantDoubled, bool isCurve);

void splitSegmentHalf(const BezierSegment& s, BezierSegment* first, BezierSegment* second);
void splitExtendedSegmentHalf(const ExtendedSegment& s, ExtendedSegment* first, ExtendedSegment* second);
// Add-on entry (no error pair). A segment with both handles retracted splits into two
// straight halves with retracted handles.
void splitSegmentAt(const BezierSegment& s, Fixed t, BezierSegment* first, BezierSegment* second);
// The cheaper split of path walking: differences from the high words only.
void splitExtendedSegmentAt(const ExtendedSegment& s, Fixed t, ExtendedSegment* first, ExtendedSegment* second);
// Full 64-bit differences and 128-bit products.
void splitExtendedSegmentAtExact(const ExtendedSegment& s, Fixed t, ExtendedSegment* first,
                                 ExtendedSegment* second);
// Writes the piece before t (narrowed) at out, keeps the rest in s; answers out + 4.
FixedPoint* cutExtendedSegmentAt(ExtendedSegment* s, Fixed t, FixedPoint* out);
// Splits at n ascending parameters into a run of n + 1 segments (3n + 4 points sharing
// their anchors); answers the end of the run.
FixedPoint* splitSegmentAtMany(const BezierSegment& s, const Fixed* parameters, int n, FixedPoint* out);
// The piece from ta to tb (ta < tb).
BezierSegment* subSegment(const BezierSegment& s, Fixed ta, Fixed tb, BezierSegment* out);

// Parameters in [0, 0x10000] where the derivative of one coordinate (values a, b, c, d)
// vanishes: the count, then up to two parameters (not sorted).
int16_t derivativeRoots(Fixed a, Fixed b, Fixed c, Fixed d, Fixed* t1, Fixed* t2);
// The inner extrema of both coordinates (more than 64 from either end); false unless
// both coordinates have one. Counts and parameters of h, then of v.
bool segmentExtremaParameters(const BezierSegment& s, int16_t* countH, int16_t* countV, Fixed* tH, Fixed* tV);
bool extendedSegmentExtremaParameters(const ExtendedSegment& s, int16_t* countH, int16_t* countV, Fixed* tH,
                                      Fixed* tV);

void quadraticToCubic(FixedPoint q0, FixedPoint q1, FixedPoint q2, BezierSegment* out);
// Retracts tiny handles that point back against the chord, which would make a cusp in
// offsets and outlines.
void retractReversedHandles(BezierSegment* s);

void reverseExtendedPoints(ExtendedPoint* points, int32_t count);
// A new block holding the points in reverse order; null when memory runs out.
Handle reversedExtendedCopy(const ExtendedPoint* points, int32_t count);
