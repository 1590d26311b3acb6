// Helpers shared by the geometry tests: 16.16 literals, double-precision conversions and
// the double-precision reference of a cubic segment.
#pragma once

#include <cmath>

#include "geometry/cubic_segment.h"
#include "toolbox/types.h"

constexpr Fixed F(double v) { return static_cast<Fixed>(v * 65536.0); }
inline double D(Fixed f) { return f / 65536.0; }
constexpr FixedPoint P(double v, double h) { return {F(v), F(h)}; }

inline BezierSegment seg(FixedPoint p0, FixedPoint p1, FixedPoint p2, FixedPoint p3) { return {p0, p1, p2, p3}; }

// The cubic at t, in points.
struct RefPoint { double v, h; };
inline RefPoint reference(const BezierSegment& s, double t) {
    double u = 1 - t;
    double w0 = u * u * u, w1 = 3 * u * u * t, w2 = 3 * u * t * t, w3 = t * t * t;
    return {w0 * D(s.p0.v) + w1 * D(s.p1.v) + w2 * D(s.p2.v) + w3 * D(s.p3.v),
            w0 * D(s.p0.h) + w1 * D(s.p1.h) + w2 * D(s.p2.h) + w3 * D(s.p3.h)};
}
