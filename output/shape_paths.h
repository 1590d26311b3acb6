// Geometry as PostScript paths: a multi-contour shape's contours as move, line and curve
// operands, and the point list of a polygon, which the drawing procedures share.
#pragma once

#include <cstdint>

#include "geometry/shape_handle.h"
#include "toolbox/types.h"

// The first point with the move, the others with the line, each on its own line.
void psWritePolygonPoints(const FixedPoint* points, int32_t count);
// Every contour of more than one point: a Bezier contour by its anchors, a straight
// segment (controls on its anchors) as a line, a curved one as a curve; a polygon by its
// points but the last, which repeats the first. closeFlag closes each contour written,
// but a Bezier contour that ends on its first anchor along the line it leaves it by, which
// is closed already.
// Offsets and counts are taken only within the shape's block.
void psWriteShapePath(ShapeHandle shape, bool closeFlag);
