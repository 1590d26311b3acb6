// Shapes and the graphics layer's path objects converted both ways, and the path forms of
// the shape operations that regions of paths use: combinations, the intersection with a
// rectangle, bounds and the rectangle test. Paths and shapes answered are the caller's.
#pragma once

#include "geometry/fixed_matrix.h"
#include "geometry/shape_handle.h"
#include "toolbox/path_object.h"

// A new path of the shape's contours; null for a missing shape or block, or when the path
// cannot be made. A single rectangle becomes one rectangle figure.
PathObject* shapeToRegion(const ShapeHandle* ref);
// A new shape of the path's figures; null for a path without elements.
ShapeHandle pathToShape(PathObject* path);
// shapeFromFixedPolygon's shape as a path.
PathObject* polygonToPath(const Handle* polygonRef, const FixedMatrix* m, bool useScale, bool markSimple, Fixed s);

// The shape operation on the two paths; dest's previous path is released and replaced by
// the result. Both empty: false and dest unchanged. dest may hold one of the operands.
bool subtractPaths(PathObject* first, PathObject* second, PathObject** dest);
bool unionPaths(PathObject* first, PathObject* second, PathObject** dest);
bool xorPaths(PathObject* first, PathObject* second, PathObject** dest);
bool intersectPaths(PathObject* first, PathObject* second, PathObject** dest);
bool intersectPathWithRect(const FixedRect* rect, PathObject* path, PathObject** dest);

// The bounds of the path's shape, grown by 16 units when it has curves; zero when empty.
void pathBounds(PathObject* path, FixedRect* out);
bool pathIsRectangle(PathObject* path);

// The centre of the shape's bounds in path coordinates; false (out untouched) for a
// missing or empty shape.
bool shapeBoundsCentreXY(const ShapeHandle* ref, double* x, double* y);

// Add-on entries (error pair): 4 no shape or path, 5 no out; pathToShapeChecked sets 12,
// without reporting it, for a path that converts to nothing.
int32_t shapeToPathChecked(ShapeHandle s, PathObject** out);
int32_t pathToShapeChecked(PathObject* path, ShapeHandle* out);

// A copy of the shape grown outward by q / p points with mitered corners; null
// for q below 0, a missing or empty shape, or when the offset fails. With 200 contours or
// more, or a distance below kSmallestGrowDistance, the copy is answered unchanged.
constexpr double kSmallestGrowDistance = 1.0 / 64;
ShapeHandle grownShapeCopy(ShapeHandle s, const double* p, const double* q);

// Path coordinates to 16.16: rounded half away from zero, saturated to the 16.16 range.
Fixed pathCoordinateToFixed(double c);
