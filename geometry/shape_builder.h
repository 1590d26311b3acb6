// The record through which contours are written into a shape point by point, growing the
// block in large steps; and the adding of one whole contour outside a builder.
#pragma once

#include "geometry/shape_handle.h"

// Owned by its caller; owns nothing. The pointers point into the locked block and are
// recomputed by every operation that resizes it.
struct ShapeBuilder {
    ShapeHandle shape;
    int32_t size;           // the block's size as last set or measured
    ShapeContour* current;  // the contour being built
    uint8_t* cursor;        // where the next point (or contour record) goes
    uint8_t* limit;         // the last 8-byte slot of the block
    int16_t freeSlots;      // offset slots reserved after the used part of the table
};

bool newShapeBuilder(ShapeBuilder* b, int16_t contours, int32_t points);
// Starts building afresh in block s, emptied but keeping its size, with `contours` offset
// slots reserved.
void restartShapeBuilder(ShapeBuilder* b, ShapeHandle s, int16_t contours);
void beginShapeBuild(ShapeBuilder* b, ShapeHandle s);
OSErr growPathBuffer(ShapeBuilder* b, int32_t extraSlots, int32_t extraPoints);
OSErr beginBuiltContour(ShapeBuilder* b, int32_t points);
OSErr appendBuiltPoints(ShapeBuilder* b, const FixedPoint* points, int32_t n);
// Takes the last contour out again: the cursor returns to its start.
void dropLastBuiltContour(ShapeBuilder* b);

// Appends a contour of `count` points, copies `copyCount` of them from `points` into the
// slots from `first` on, and leaves the rest to the caller.
void addShapeContour(ShapeHandle s, const FixedPoint* points, int32_t count, int32_t copyCount,
                     int32_t first, uint16_t contourFlags);
