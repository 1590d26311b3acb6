// FixedPolygon: a handle holding a 16-bit byte size (18 + 8 n), a FixedRect of bounds and
// n FixedPoints. Add-on modules make and pass these blocks, so the layout is a format.
#pragma once

#include <cstddef>

#include "geometry/fixed_matrix.h"
#include "toolbox/memory.h"

#define FIXED_POLYGON_HEADER_FIELDS(FIELD) \
    FIELD(size, 0, int16_t, swap)           \
    FIELD(bounds, 2, FixedRect, swap)
GALLEY_RECORD(FixedPolygonHeader, 18, FIXED_POLYGON_HEADER_FIELDS)

constexpr int32_t kFixedPolygonHeaderSize = 18;
constexpr int32_t kFixedPolygonMaxPoints = 8189;

// The number of points the block really holds: the stored size, cut to the block's size.
int32_t fixedPolygonPointCount(Handle polygon);
// Refills the bounds from the points (the empty rectangle when there are none).
void FixedPolygonUpdateBounds(Handle polygon);
// Transforms every point and refills the bounds; a kind-0 matrix changes nothing.
void transformFixedPolygon(Handle polygon, const FixedMatrix* m);
// The closed five-point polygon of the rectangle, transformed by m when it is given;
// null when the block cannot be made.
Handle rectPolygonHandle(Fixed v1, Fixed h1, Fixed v2, Fixed h2, const FixedMatrix* m);
