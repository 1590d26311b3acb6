// The parallel curve of one cubic segment at a sideways distance, with its own error test
// and recursive halving. Stroke outlines and outline offsets build on it.
#pragma once

#include "geometry/cubic_segment.h"

// Deeper halving would write more points than the shape engine's work buffer holds
// (3 * 2^8 + 1 = 769 of its 1,000).
constexpr int16_t kMaxOffsetDepth = 8;

// A positive d moves to the left of the direction of travel as seen on the page. Writes
// 3k + 1 points (k segments sharing their anchors) and answers the end of them; never
// fails: at depth 0 the segment is moved along its chord normal. Depths above
// kMaxOffsetDepth count as kMaxOffsetDepth.
FixedPoint* offsetSegment(const BezierSegment& s, Fixed d, FixedPoint* out, int16_t depth);
// The first sampled distance error above 6000 units, else the last one computed;
// 0x7FFFFFFF when the curves differ in their number of extrema.
Fixed offsetCurveError(const BezierSegment& input, const BezierSegment& offset, Fixed d);
// |d - the distance from X(t) to Y(t)|.
Fixed offsetDistanceError(const BezierSegment& x, const BezierSegment& y, Fixed d, Fixed t);
