// The turning sense of a closed run of points (a polygon, or Bezier triples) taken at its
// extreme point, and the 64-unit nearness of two points that the shape code shares.
#pragma once

#include "toolbox/types.h"

// Both coordinates differ by at most 64 (1/1024 point).
constexpr bool pointsNear(FixedPoint a, FixedPoint b) {
    auto near = [](Fixed x, Fixed y) {
        int64_t d = static_cast<int64_t>(x) - y;
        return d >= -64 && d <= 64;
    };
    return near(a.v, b.v) && near(a.h, b.h);
}

// 1 when the run turns in the standard sense (clockwise on the page) at its extreme point
// (smallest h, then smallest v), -1 against it, 0 when it has no turn there. The extreme
// point is written to `extreme` when given.
int8_t pointListOrientation(const FixedPoint* points, int n, bool bezier, FixedPoint* extreme);
