// Reversing contours and joining the contours of two shapes into one: the restructuring
// that normalisation and the boolean operations apply to whole contours.
#pragma once

#include "geometry/shape_handle.h"

// Add-on entry (no error pair). Reverses contour c in place, kind bytes included; answers
// whether the reversed contour is a rectangle in the standard turning sense.
bool reverseContour(ShapeHandle s, int16_t c);
// Add-on entry (no error pair).
void reverseAllContours(ShapeHandle s);
// r receives the contours of a followed by those of b; r may be a or b.
void joinShapes(ShapeHandle a, ShapeHandle b, ShapeHandle r);
