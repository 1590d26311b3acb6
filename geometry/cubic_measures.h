// Measures of cubic segments and of the Bezier contours of shapes: bounds, flattening
// into straight pieces, arc length, straightness and corner tests, a few point tests, and
// conversions of contours into the Bezier and 64-bit forms.
#pragma once

#include <cstdint>

#include "geometry/cubic_segment.h"
#include "geometry/shape_handle.h"

// The rectangle of the four points (of the high words for an ExtendedSegment).
FixedRect* segmentControlBounds(const BezierSegment& s, FixedRect* out);
FixedRect* extendedSegmentControlBounds(const ExtendedSegment& s, FixedRect* out);
// The exact rectangle of the curve.
FixedRect* segmentBounds(const BezierSegment& s, FixedRect* out);

// The number of halvings n that flattening at this precision factor (1.0 is the shape
// code's standard) needs; 0 for a segment whose handles are retracted.
int16_t flattenLevels(const BezierSegment& s, Fixed precision);
// Add-on entry (no error pair). Writes 2^n + 1 points (2 when both handles lie exactly on
// their anchors) from p0 to p3 exactly; out must hold 2^flattenLevels + 1 points.
int32_t flattenSegment(const BezierSegment& s, Fixed precision, FixedPoint* out);

Fixed segmentLength(const BezierSegment& s);
// The segments starting at points 0, 3, 6, ... of a run of count points.
Fixed segmentRunLength(const FixedPoint* points, int32_t count);
Fixed shapeLength(ShapeHandle shape);

bool isSegmentStraight(const BezierSegment& s);
// True when vertex a of contour c is a corner: always in a polygon contour.
bool isContourCorner(ShapeHandle shape, int16_t c, int16_t a);
// Every two consecutive points at most 5 units apart.
bool pointsAllClose(const FixedPoint* points, int32_t count);
bool pointNearLine(FixedPoint p, FixedPoint lineStart, FixedPoint lineEnd, Fixed tolerance);
// The control points match within 640 units, in the same or the swapped order.
bool sameInnerControls(const BezierSegment& a, const BezierSegment& b);
bool triangleTurnsPositive(const FixedPoint* points);

// Stored points 1 to n - 2 of contour c, widened, in a new fixed block (PtrNew) that the
// caller frees; answers their count, or a memory error (negative).
int32_t contourToExtendedPoints(ShapeHandle shape, int16_t c, ExtendedPoint** out);
// Segment j of contour c widened; reversed takes the segment as many from the end, its
// points reversed. Answers the end of the four points written, null for no such segment.
ExtendedPoint* contourSegmentExtended(ShapeHandle shape, int16_t c, int16_t j, bool reversed, ExtendedSegment* out);
// Makes target a one-contour Bezier shape of contour c (a polygon's points each become a
// vertex with retracted handles); 0 or the memory error.
OSErr contourToBezier(ShapeHandle source, int16_t c, ShapeHandle target);
