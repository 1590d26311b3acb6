// Vertex kinds of Bezier contours (corner, smooth, symmetric, straight after, selected),
// the handle constraints that path editing keeps, and the angles of a vertex's handles.
#pragma once

#include "geometry/shape_handle.h"

enum : uint8_t {
    kVertexStraightAfter = 0x01,  // the segment after the vertex is straight
    kVertexSmooth = 0x02,         // the handles point in opposite directions
    kVertexSymmetric = 0x04,      // smooth and of equal length
    kVertexSelected = 0x10,       // handles shown and hittable
};
constexpr uint8_t kVertexSmoothOrSymmetric = kVertexSmooth | kVertexSymmetric;

void adjustControlBefore(ShapeHandle s, int16_t c, int16_t k);
void adjustControlAfter(ShapeHandle s, int16_t c, int16_t k);
void setControlBeforeKeepingKind(ShapeHandle s, int16_t c, int16_t k, Fixed v, Fixed h);
void setControlAfterKeepingKind(ShapeHandle s, int16_t c, int16_t k, Fixed v, Fixed h);
void assignVertexKinds(ShapeHandle s, uint8_t force);

