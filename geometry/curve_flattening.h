// Turning the Bezier contours of a shape into polygons (at a precision, or to a vertex
// count), polygon contours into Bezier contours, and one contour into a FixedPolygon.
#pragma once

#include "geometry/shape_handle.h"

// Precision is a factor (1.0 standard, smaller gives fewer points), not a distance.
void flattenShape(ShapeHandle s, Fixed precision);
void flattenShapeCurves(ShapeHandle s);
OSErr flattenShapeToVertexCount(ShapeHandle s, int16_t target);
OSErr convertToBezierContours(ShapeHandle s, int16_t addKinds);
// A new FixedPolygon of the contour's points, its curves flattened at precision 1.0; null
// when memory runs out or the points do not fit a FixedPolygon.
Handle contourToFixedPolygon(const ShapeContour* contour);
