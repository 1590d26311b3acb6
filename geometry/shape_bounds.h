// The cached facts of a shape: its bounds, each contour's bounds, and the flag bits that
// say whether it has curves, is a rectangle, turns the standard way or crosses itself.
#pragma once

#include "geometry/shape_handle.h"

// Marks the bounds and facts of the shape and of contour `contour` (every contour when
// negative) stale; the answers stay, their valid bits go.
void invalidateShapeBounds(ShapeHandle s, int16_t contour);
void shapeBounds(ShapeHandle s, FixedRect* out);
void contourBounds(ShapeContour* c, FixedRect* out);
void recomputeShapeBounds(ShapeHandle s);
void computeContourBounds(ShapeContour* c);

// The bounds of all points, control points included: cheap, and exact for polygons.
void contourBoundsWithControls(ShapeContour* c, FixedRect* out);
void shapeBoundsWithControls(ShapeHandle s, FixedRect* out);

void updateContourFacts(ShapeHandle s, int16_t contour);
void updateShapeFlags(ShapeHandle s);
uint16_t contourFlags(ShapeHandle s, int16_t contour);
uint16_t shapeFlags(ShapeHandle s);

bool allContoursClosed(ShapeHandle s);
bool shapeHasCurves(ShapeHandle s);
bool isShapeRectangle(ShapeHandle s);
bool isContourRectangle(ShapeContour* c);
bool isContourClosed(const ShapeContour* c);
// 1 when the contour turns against the standard sense, -1 with it, 0 when open or crossing.
int8_t contourOrientation(ShapeContour* c);
