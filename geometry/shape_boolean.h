// Intersection, union, difference and symmetric difference of shapes under the even-odd
// rule, equality of shapes, rectangle shapes and the test whether a shape meets a
// rectangle. The result may be null (only emptiness is answered) or one of the operands.
#pragma once

#include "geometry/shape_handle.h"

// Add-on entries (no error pair): each answers whether the result is not empty.
bool intersectShapes(ShapeHandle a, ShapeHandle b, ShapeHandle r);
bool unionShapes(ShapeHandle a, ShapeHandle b, ShapeHandle r);
bool subtractShapes(ShapeHandle a, ShapeHandle b, ShapeHandle r);
bool xorShapes(ShapeHandle a, ShapeHandle b, ShapeHandle r);
bool shapesEqual(ShapeHandle a, ShapeHandle b);

void setRectShape(ShapeHandle s, const FixedRect& r);
ShapeHandle newRectShape(const FixedRect& r);
void setRectShapeFromCoords(ShapeHandle s, Fixed left, Fixed top, Fixed right, Fixed bottom);
bool shapeMeetsRect(const FixedRect& r, ShapeHandle s);

// The steps of the general case. combineShapes builds the graph of the two operands and
// classifies its edges; traceCombinedResult selects the edges of operation op (0
// intersection, 1 union, 2 difference, 3 symmetric difference) and traces them into r.
OSErr combineShapes(ShapeHandle a, ShapeHandle b, uint8_t* touched);
void classifyEdge(int32_t e);
OSErr traceCombinedResult(int16_t op, ShapeHandle r, uint8_t* empty);

// Gives back the tables the boolean operations and normalisation keep from one call to the
// next, grown to the largest graph built so far; the next operation builds them again.
// Does nothing while an operation is in progress.
void releaseShapeOperationTables();

// inner lies within outer moved inward by d on every side (d < 0: grown).
bool rectWithinInset(const FixedRect& outer, const FixedRect& inner, Fixed d);
