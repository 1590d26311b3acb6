// Exact and tolerant predicates on points and straight segments in 16.16: segment
// intersection, turning sign, cyclic order of directions, sines, outcodes, and the exact
// average of 64-bit values. The shape algebra and the curve code rest on them.
#pragma once

#include <cstdint>

#include "geometry/shape_handle.h"
#include "toolbox/types.h"

// Answers of segmentIntersection.
enum : int16_t { kSegmentsApart = 0, kSegmentsCross = 1, kSegmentsCollinear = 2 };

// The first segment runs from p1 to p2, the second from p3 to p4; formatLevel is the
// current document's. Writes the crossing point for kSegmentsCross.
int16_t segmentIntersection(int16_t formatLevel, FixedPoint p1, FixedPoint p2, FixedPoint p3, FixedPoint p4,
                            FixedPoint* out);
// dh / dv; a horizontal segment answers 0x7FFFFFFF or 0x80000001 by its direction.
Fixed segmentSlope(FixedPoint p, FixedPoint q);
// The exact sign of cross(q - o, p - o).
bool turnsClockwise(FixedPoint p, FixedPoint o, FixedPoint q);
bool turnsCounterclockwise(FixedPoint p, FixedPoint o, FixedPoint q);
// 1 when the directions from c to p1, p2, p3 follow each other clockwise, -1 when
// counterclockwise, 0 when undecided.
int16_t cyclicOrder(FixedPoint c, FixedPoint p1, FixedPoint p2, FixedPoint p3);
int16_t cyclicOrderApprox(FixedPoint c, FixedPoint p1, FixedPoint p2, FixedPoint p3);
// The sine of the angle from u to w, with their lengths when known (else approximated).
Fixed vectorSine(FixedPoint u, FixedPoint w, const Fixed* lengthU = nullptr, const Fixed* lengthW = nullptr);
// Twice-halved shoelace sum over the stored points (32 fraction bits); positive for
// contours that turn clockwise on the page.
int64_t shapeSignedArea(const ShapeHandle& shape);

enum : int16_t { kOutLeft = 1, kOutRight = 2, kOutAbove = 4, kOutBelow = 8 };
int16_t pointOutcode(const FixedRect& r, Fixed v, Fixed h);
// Each of the four values within 16 units.
bool rectsNearlyEqual(const FixedRect& a, const FixedRect& b);
// floor((a + b) / 2) without overflow.
void wideAverage(int64_t a, int64_t b, int64_t* out);
