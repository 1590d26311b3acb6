// The round and pointed pieces of stroke outlines: circular arcs as cubic segments,
// round and square dots, line caps, arrowheads and tails, and the parameter search that
// places an arrowhead's base at a distance from the line end.
#pragma once

#include "geometry/cubic_segment.h"
#include "geometry/shape_handle.h"

struct ShapeBuilder;

enum : int16_t { kCapButt = 0, kCapRound = 1, kCapSquare = 2, kCapRoundShortened = 3 };

// The arc about centre from start to end (the radius is that of start), clockwise on the
// page when it turns less than half a circle that way, as 1, 2 or 4 segments. Answers
// the end of the points written (at most 13).
FixedPoint* arcToBezier(FixedPoint* out, FixedPoint centre, FixedPoint start, FixedPoint end);
// The handle length of an arc of up to 45 degrees, in percent of the radius, from the
// sine of its angle.
Fixed arcHandlePercent(Fixed s);

void appendRoundDot(Fixed v, Fixed h, Fixed r, ShapeBuilder* b);
void appendSquareDot(Fixed v, Fixed h, Fixed r, ShapeBuilder* b);
// The cap at end point e of a stroke arriving from p, half width w, from the edge point
// where the outline arrives round to the other one. Answers the append's result.
OSErr appendLineCap(FixedPoint e, FixedPoint p, ShapeBuilder* b, int16_t side, Fixed w, int16_t kind,
                    bool onCentreLine, bool scaleWidth, Fixed scale);
// Adds the arrowhead and tail contours that style asks for to shape.
void appendArrowheads(FixedPoint first, FixedPoint firstNeighbour, FixedPoint second, FixedPoint secondNeighbour,
                      bool thinFirst, bool thinSecond, int16_t style, Fixed width, ShapeHandle shape);
// Bisects [lower, upper] for the parameter whose point lies at distance from point.
Fixed parameterAtDistance(Fixed upper, Fixed lower, FixedPoint point, const BezierSegment& s, Fixed distance);
