// Checks shared by the shape algebra tests: the four operations by name, the test that a
// result is normalised (closed, uncrossed, oriented by nesting), and the families of
// operand pairs that stress the crossing and tracing passes.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <vector>

#include "geometry/shape_boolean.h"
#include "geometry/tests/shape_oracles.h"

enum Op { kIntersect, kUnion, kSubtract, kXor };
inline const char* const kOpNames[] = {"intersection", "union", "difference", "symmetric difference"};

inline bool runOp(Op op, ShapeHandle a, ShapeHandle b, ShapeHandle r) {
    switch (op) {
        case kIntersect: return intersectShapes(a, b, r);
        case kUnion: return unionShapes(a, b, r);
        case kSubtract: return subtractShapes(a, b, r);
        default: return xorShapes(a, b, r);
    }
}

inline bool opOf(Op op, bool a, bool b) {
    switch (op) {
        case kIntersect: return a && b;
        case kUnion: return a || b;
        case kSubtract: return a && !b;
        default: return a != b;
    }
}

inline ClipperLib::ClipType clipTypeOf(Op op) {
    switch (op) {
        case kIntersect: return ClipperLib::ctIntersection;
        case kUnion: return ClipperLib::ctUnion;
        case kSubtract: return ClipperLib::ctDifference;
        default: return ClipperLib::ctXor;
    }
}

inline bool segmentsProperlyCross(DPoint a, DPoint b, DPoint c, DPoint d) {
    auto cross = [](DPoint o, DPoint p, DPoint q) { return (p.h - o.h) * (q.v - o.v) - (p.v - o.v) * (q.h - o.h); };
    double d1 = cross(a, b, c), d2 = cross(a, b, d), d3 = cross(c, d, a), d4 = cross(c, d, b);
    const double eps = 1e-9;
    return ((d1 > eps && d2 < -eps) || (d1 < -eps && d2 > eps)) && ((d3 > eps && d4 < -eps) || (d3 < -eps && d4 > eps));
}

// The first pair of segments of the polygon that properly cross, found through a grid of
// buckets; -1, -1 none.
inline std::pair<long, long> firstCrossingPair(const DPolygon& r) {
    std::vector<std::pair<DPoint, DPoint>> s;
    double top = 1e300, left = 1e300, bottom = -1e300, right = -1e300;
    for (const DContour& c : r) {
        for (size_t i = 0; i + 1 < c.size(); ++i) {
            s.push_back({c[i], c[i + 1]});
            top = std::min(top, c[i].v), bottom = std::max(bottom, c[i].v);
            left = std::min(left, c[i].h), right = std::max(right, c[i].h);
        }
    }
    if (s.empty()) return {-1, -1};
    int side = std::max(1, static_cast<int>(std::sqrt(static_cast<double>(s.size()))));
    double cv = std::max((bottom - top) / side, 1e-9), ch = std::max((right - left) / side, 1e-9);
    std::map<long, std::vector<long>> cells;
    auto cellOf = [&](double v, double h) {
        return std::pair<long, long>{std::clamp(static_cast<long>((v - top) / cv), 0L, static_cast<long>(side - 1)),
                                     std::clamp(static_cast<long>((h - left) / ch), 0L, static_cast<long>(side - 1))};
    };
    for (size_t k = 0; k < s.size(); ++k) {
        auto [r0, c0] = cellOf(std::min(s[k].first.v, s[k].second.v), std::min(s[k].first.h, s[k].second.h));
        auto [r1, c1] = cellOf(std::max(s[k].first.v, s[k].second.v), std::max(s[k].first.h, s[k].second.h));
        for (long row = r0; row <= r1; ++row) {
            for (long col = c0; col <= c1; ++col) cells[row * side + col].push_back(static_cast<long>(k));
        }
    }
    for (const auto& [cell, list] : cells) {
        for (size_t i = 0; i < list.size(); ++i) {
            for (size_t j = i + 1; j < list.size(); ++j) {
                const auto& x = s[list[i]];
                const auto& y = s[list[j]];
                if (segmentsProperlyCross(x.first, x.second, y.first, y.second)) return {list[i], list[j]};
            }
        }
    }
    return {-1, -1};
}

// A normalised result: closed contours, no two segments crossing, and each contour turning
// clockwise exactly when it lies inside an even number of the others.
inline void expectNormalised(const DPolygon& r) {
    for (const DContour& c : r) {
        ASSERT_GE(c.size(), 4u);
        EXPECT_EQ(c.front().v, c.back().v);
        EXPECT_EQ(c.front().h, c.back().h);
    }
    auto crossing = firstCrossingPair(r);
    ASSERT_EQ(crossing.first, -1) << "segments " << crossing.first << " and " << crossing.second << " cross";
    if (r.size() > 400) return;  // the nesting test below is quadratic in the contours
    for (size_t k = 0; k < r.size(); ++k) {
        // A point just off the middle of the contour's longest segment, on its inner side.
        const DContour& c = r[k];
        size_t best = 0;
        double bestLen = -1;
        for (size_t i = 0; i + 1 < c.size(); ++i) {
            double len = std::hypot(c[i + 1].v - c[i].v, c[i + 1].h - c[i].h);
            if (len > bestLen) bestLen = len, best = i;
        }
        DPoint m{(c[best].v + c[best + 1].v) / 2, (c[best].h + c[best + 1].h) / 2};
        int depth = 0;
        for (size_t j = 0; j < r.size(); ++j) {
            if (j != k && insideEvenOdd(DPolygon{r[j]}, m.v, m.h)) ++depth;
        }
        double area = signedArea(c);
        if (std::fabs(area) < 1e-6) continue;
        EXPECT_EQ(area > 0, depth % 2 == 0) << "contour " << k << " at depth " << depth << " turns the wrong way";
    }
}

// Operand families. Coordinates are kept on a 1/256 grid so that Clipper sees the same
// points as the shapes do.
inline double onGrid(double x) { return std::round(x * 256) / 256; }

// A wavy closed ring of n points about (cv, ch), clockwise on the page, with noise on the
// radius of about a third of the point spacing: outlines as traced from pictures.
inline DContour noisyRing(std::mt19937& rng, double cv, double ch, double radius, int n) {
    std::uniform_real_distribution<double> noise(-2.0 / n, 2.0 / n);
    DContour c;
    for (int i = 0; i < n; ++i) {
        double angle = 2 * M_PI * i / n;
        double r = radius * (1 + 0.08 * std::sin(9 * angle) + noise(rng));
        c.push_back({onGrid(cv + r * std::sin(angle)), onGrid(ch + r * std::cos(angle))});
    }
    c.push_back(c.front());
    return c;
}

// A regular star of n vertices alternating between the radius and half of it, turned by
// `turn` of a step; clockwise on the page.
inline DContour regularStar(double cv, double ch, double radius, int n, double turn) {
    DContour c;
    for (int i = 0; i < n; ++i) {
        double angle = 2 * M_PI * (i + turn) / n;
        double r = i % 2 ? radius / 2 : radius;
        c.push_back({onGrid(cv + r * std::sin(angle)), onGrid(ch + r * std::cos(angle))});
    }
    c.push_back(c.front());
    return c;
}

// k x k squares of side `side` at a pitch of 2 * side, the first at (top, left).
inline DPolygon squareGrid(int k, double top, double left, double side) {
    DPolygon p;
    for (int i = 0; i < k; ++i) {
        for (int j = 0; j < k; ++j) p.push_back(rectContour(top + 2 * side * i, left + 2 * side * j, top + 2 * side * i + side, left + 2 * side * j + side));
    }
    return p;
}

// A long thin band of n points along a line falling by `slope` over its length, its long
// sides jittered by a fraction of its width: nearly collinear neighbours everywhere.
inline DContour nearlyCollinearBand(std::mt19937& rng, double top, double length, double width, double slope, int n) {
    std::uniform_real_distribution<double> jitter(-0.02 * width, 0.02 * width);
    int half = n / 2;
    DContour c;
    for (int i = 0; i < half; ++i) {  // the upper side, left to right
        double h = length * i / (half - 1);
        c.push_back({onGrid(top + slope * h / length + jitter(rng)), onGrid(h)});
    }
    for (int i = half - 1; i >= 0; --i) {  // the lower side, right to left
        double h = length * i / (half - 1);
        c.push_back({onGrid(top + width + slope * h / length + jitter(rng)), onGrid(h)});
    }
    c.push_back(c.front());
    return c;
}
