// Reducing traced polygon shapes (one point per pixel edge) to fewer points within a
// tolerance, removing points only on the inner side of contours in the standard turning
// sense so that the outline never cuts into the input. Two generations: band fitting
// united with the input (format levels up to 10) and one-sided recursive subdivision.
#pragma once

#include <vector>

#include "geometry/shape_handle.h"

// Add-on entry (no error pair): the total vertex count afterwards.
int16_t simplifyShape(ShapeHandle s, Fixed tolerance);
int16_t simplifyPolygonShape(ShapeHandle s, Fixed tolerance);
int16_t simplifyPolygonShapeBanded(ShapeHandle s, Fixed tolerance);
// Removes points strictly between first and last that lie on the chord or inside it
// within the tolerance.
void simplifyRun(std::vector<FixedPoint>& points, Fixed tolerance, int32_t first, int32_t last);
void removeStairSteps(ShapeHandle s, Fixed tolerance);
// Normalises, flattens and simplifies a traced shape at the tolerance of traced shapes.
void smoothTracedShape(ShapeHandle* ref, Fixed tolerance);
