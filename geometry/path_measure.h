// Measuring and cutting along paths by arc length: the parameter at a length inside a
// segment, walking a run for a length while copying what it passes, cutting runs and
// contours at lengths, bands along a part of a contour, and points at distances.
#pragma once

#include "geometry/cubic_segment.h"
#include "geometry/shape_handle.h"

struct ShapeBuilder;

// Answer of parameterAtLength when the segment ends before the target.
constexpr Fixed kLengthNotReached = -0x10000;

// Lengths are 64-bit with the Fixed in the high word, like ExtendedPoint coordinates.
Fixed parameterAtLength(const ExtendedSegment& s, int64_t target, int64_t* accumulated, Fixed t0, Fixed t1);
Fixed walkRunForLength(Fixed length, ExtendedPoint** run, int32_t* count, ShapeBuilder* b, Fixed* carried);
// A new block (PtrNew) of the run up to the length; the caller frees it.
FixedPoint* cutRunAtLength(int32_t count, const ExtendedPoint* run, Fixed length, Fixed* parameter,
                           int32_t* outCount, BezierSegment* remainder, bool noCopy);
int64_t splitExtendedLineAtLength(ExtendedSegment* s, FixedPoint* out, int64_t length);
// A new block (PtrNew) of the Bezier run between the lengths, or null.
FixedPoint* contourPartBetween(ShapeHandle s, int16_t c, Fixed start, Fixed end, bool reversed, int32_t* outCount);
ShapeHandle shapeFromContourPart(ShapeHandle s, int16_t c, bool reversed, Fixed firstOffset, Fixed start,
                                 Fixed secondOffset, Fixed end);
// A new block (PtrNew) of one point per distance, each measured from the previous point.
FixedPoint* pointsAtLengths(ShapeHandle s, int16_t c, const Fixed* distances, int32_t count);
