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

// Unit vectors: back along the segment into vertex k, and along the segment out of it;
// (-1.0, -1.0) when there is no such segment.
FixedPoint tangentIntoVertex(ShapeHandle s, int16_t c, int16_t k);
FixedPoint tangentOutOfVertex(ShapeHandle s, int16_t c, int16_t k);
// The direction halfway between two vectors, turning from the second to the first, in
// radians.
double bisectorAngle(FixedPoint first, FixedPoint second);
// The directions of the handles before and after vertex k in degrees (-180 to 180,
// clockwise on the page from the rightward direction); a retracted handle takes the
// direction it would have.
Fixed vertexAngleBefore(ShapeHandle s, int16_t c, int16_t k);
Fixed vertexAngleAfter(ShapeHandle s, int16_t c, int16_t k);
// The same angles asked vertex first, before the item's rotation is added.
inline Fixed handleAngleBefore(ShapeHandle s, int16_t vertex, int16_t contour) { return vertexAngleBefore(s, contour, vertex); }
inline Fixed handleAngleAfter(ShapeHandle s, int16_t vertex, int16_t contour) { return vertexAngleAfter(s, contour, vertex); }
