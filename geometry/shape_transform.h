// Whole shapes moved through transformations: offsets, scaling about the unit point,
// mapping between rectangles and classified matrices; the centre of a shape's bounds; and
// shapes made from FixedPolygons.
#pragma once

#include "geometry/fixed_matrix.h"
#include "geometry/shape_handle.h"

// Add-on entries (no error pair). An empty shape is left alone.
void offsetShape(ShapeHandle s, Fixed dh, Fixed dv);
void scaleShapeAboutUnit(ShapeHandle s, Fixed scale);
// Each point keeps its relative place; a from-rectangle of zero width or height moves
// that coordinate by the difference of the origins only.
void mapShapeBetweenRects(ShapeHandle s, const FixedRect* from, const FixedRect* to);
// Keeps the caches that the matrix keeps true; a mirroring matrix reverses every contour
// so that contours keep their turning sense.
void transformShape(ShapeHandle s, const FixedMatrix* m);

// The centre of shapeBounds; false for a missing reference, handle or block, or an
// empty shape.
bool shapeBoundsCentre(const ShapeHandle* ref, FixedPoint* out);

// Add-on entry (error pair): 4 no polygon, 9 no out. A polygon of fewer than 4 points or
// one that is not closed gives an empty shape and 0. The polygon is transformed by m,
// then with useScale scaled by s about the unit point; markSimple marks the result simple,
// otherwise it is normalised (even-odd) unless it is a rectangle. On a memory failure
// while copying the polygon out receives null and 0 is answered.
int32_t shapeFromFixedPolygon(const Handle* polygonRef, const FixedMatrix* m, bool useScale, bool markSimple,
                              Fixed s, ShapeHandle* out);
