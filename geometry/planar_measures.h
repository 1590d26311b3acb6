// Measures on points and straight lines in 16.16: approximate distance, unit normals and
// offset segments, turns, point-to-line distance, clipping to a rectangle, exact line
// intersection, crossing and alignment tests, and the distance of ExtendedPoints.
#pragma once

#include <cstdint>

#include "geometry/cubic_segment.h"
#include "toolbox/types.h"

// The intersection's answer when there is none.
constexpr FixedPoint kNoPoint{kFixedMin, kFixedMin};

// The larger coordinate difference plus half the smaller; refine scales it by 0.8944.
Fixed approximateDistance(Fixed v1, Fixed h1, Fixed v2, Fixed h2, int16_t refine);
// A segment given by address is its start and end point in a row.
bool segmentsAligned(const FixedPoint* s1, const FixedPoint* s2);
// The unit normal to the right of the direction of travel as seen on the page.
FixedPoint segmentUnitNormal(Fixed v1, Fixed h1, Fixed v2, Fixed h2);
// Moves the segment by d along its normal; answers the normal's v times d.
Fixed offsetSegment(Fixed v1, Fixed h1, Fixed v2, Fixed h2, Fixed d, FixedPoint* outStart, FixedPoint* outEnd,
                    FixedPoint* outNormal);
bool turnsPositive(Fixed v1, Fixed h1, Fixed v2, Fixed h2, Fixed v3, Fixed h3);
bool turnsNegative(Fixed v1, Fixed h1, Fixed v2, Fixed h2, Fixed v3, Fixed h3);
// The distance of (v, h) from the infinite line, never negative.
Fixed pointLineDistance(Fixed v1, Fixed h1, Fixed v2, Fixed h2, Fixed v, Fixed h);
// Clips the segment to r in place; false when no part of it lies in r.
bool clipSegmentToRect(FixedPoint* start, FixedPoint* end, const FixedRect& r);
bool clipSegmentToRectAtLevel(FixedPoint* start, FixedPoint* end, const FixedRect& r, int16_t formatLevel);
// The crossing of the infinite lines p1 p2 and p3 p4, or kNoPoint.
FixedPoint lineIntersection(Fixed v1, Fixed h1, Fixed v2, Fixed h2, Fixed v3, Fixed h3, Fixed v4, Fixed h4);
// True when the segments cross at a point inside both (touching ends do not cross).
bool segmentsCross(Fixed v1, Fixed h1, Fixed v2, Fixed h2, Fixed v3, Fixed h3, Fixed v4, Fixed h4);
int64_t extendedPointDistance(ExtendedPoint p, ExtendedPoint q);
