// Clipping a polygon shape to a rectangle by cutting it with the rectangle's four edge
// lines in turn; points within 16 units of an edge line count as lying on it.
#pragma once

#include "geometry/shape_handle.h"

// Add-on entry (no error pair). out may be null (only the answer is wanted) or the input;
// answers whether something is left.
bool clipShapeToRect(const FixedRect& rect, ShapeHandle s, ShapeHandle out);
