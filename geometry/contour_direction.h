// Restructuring whole contours without changing the area they describe: reversing and
// orienting them, joining two shapes' contours or all contours of a shape into one, and
// splitting a shape into its separate parts.
#pragma once

#include "geometry/shape_handle.h"

// Add-on entry (no error pair). Reverses contour c in place, kind bytes included; answers
// whether the reversed contour is a rectangle in the standard turning sense.
bool reverseContour(ShapeHandle s, int16_t c);
// Add-on entry (no error pair).
void reverseAllContours(ShapeHandle s);
// r receives the contours of a followed by those of b; r may be a or b.
void joinShapes(ShapeHandle a, ShapeHandle b, ShapeHandle r);

// Add-on entry (no error pair): reverses contour c when it turns against the standard sense.
void orientContour(ShapeHandle s, int16_t c);
// Add-on entry (no error pair): 1 when the points turn against the standard sense, -1
// with it, 0 without orientation.
int8_t pointListContourOrientation(const FixedPoint* points, int16_t count, bool bezier);

// Makes one contour of all contours through straight bridges that cross no segment; a
// shape with curves becomes one Bezier contour. 0, -108 when memory runs out (a shape with
// curves may be left in Bezier form), or paramErr when no bridge is found.
OSErr joinContours(ShapeHandle s);
// Add-on entry (no error pair): a null-terminated array (PtrNew) of new shapes, one per
// contour, or with group set one per outer contour with everything inside it; null for
// an empty shape or on failure. The caller disposes each shape and the array.
ShapeHandle* splitShapeIntoParts(ShapeHandle s, uint8_t group);

// A shape made from a point list through a FixedPolygon (error pair: 4 no points, 5 a
// count below 0 or above 4,093, 12 no memory for the polygon); the codes of
// shapeFromFixedPolygon pass through.
int32_t shapeFromPoints(const FixedPoint* points, int16_t count, Fixed scale, ShapeHandle* out);
// Add-on entry: the shape that shapeFromPoints makes into a null variable, or null; the
// error pair is the one shapeFromPoints left.
ShapeHandle newShapeFromPoints(const FixedPoint* points, int16_t count);

void scaleShapePoints(ShapeHandle s, Fixed scale);
void reversePointArray(FixedPoint* points, int16_t count);
Handle reversedPointCopy(const FixedPoint* points, int16_t count);

// The program's pseudo-random draw: 0 to n.
int16_t randomUpTo(int16_t n);
bool bridgeCrossesShape(ShapeHandle s, FixedPoint p, FixedPoint q);
