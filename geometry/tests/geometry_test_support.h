// Helpers shared by the geometry tests: 16.16 literals, double-precision conversions and
// the double-precision reference of a cubic segment.
#pragma once

#include <cmath>
#include <vector>

#include "geometry/cubic_segment.h"
#include "toolbox/types.h"

constexpr Fixed F(double v) { return static_cast<Fixed>(v * 65536.0); }
inline double D(Fixed f) { return f / 65536.0; }
constexpr FixedPoint P(double v, double h) { return {F(v), F(h)}; }

inline BezierSegment seg(FixedPoint p0, FixedPoint p1, FixedPoint p2, FixedPoint p3) { return {p0, p1, p2, p3}; }

// The crossing of the lines p1 p2 and p3 p4 in double precision, in points, with its
// parameter t along p1 p2: t = cross(p3 - p1, d2) / cross(d1, d2).
struct RefPoint { double v, h; };
inline RefPoint lineCrossing(FixedPoint p1, FixedPoint p2, FixedPoint p3, FixedPoint p4, double* t) {
    double v1 = D(p1.v), h1 = D(p1.h), v2 = D(p2.v), h2 = D(p2.h);
    double v3 = D(p3.v), h3 = D(p3.h), v4 = D(p4.v), h4 = D(p4.h);
    auto cross = [](double ah, double av, double bh, double bv) { return ah * bv - av * bh; };
    *t = cross(h3 - h1, v3 - v1, h4 - h3, v4 - v3) / cross(h2 - h1, v2 - v1, h4 - h3, v4 - v3);
    return {v1 + *t * (v2 - v1), h1 + *t * (h2 - h1)};
}

// Whether a point lies inside a closed polygon by the even-odd rule.
inline bool inPolygon(const std::vector<RefPoint>& p, double v, double h) {
    bool in = false;
    for (size_t i = 0, j = p.size() - 1; i < p.size(); j = i++) {
        if ((p[i].v > v) != (p[j].v > v) && h < (p[j].h - p[i].h) * (v - p[i].v) / (p[j].v - p[i].v) + p[i].h) in = !in;
    }
    return in;
}

// The cubic at t, in points.
inline RefPoint reference(const BezierSegment& s, double t) {
    double u = 1 - t;
    double w0 = u * u * u, w1 = 3 * u * u * t, w2 = 3 * u * t * t, w3 = t * t * t;
    return {w0 * D(s.p0.v) + w1 * D(s.p1.v) + w2 * D(s.p2.v) + w3 * D(s.p3.v),
            w0 * D(s.p0.h) + w1 * D(s.p1.h) + w2 * D(s.p2.h) + w3 * D(s.p3.h)};
}
