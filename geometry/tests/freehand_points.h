// A freehand stroke for the curve-fitting tests and benchmark: a wandering curve sampled
// at uneven steps with a little hand tremor, the same on every call.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "toolbox/types.h"

inline std::vector<FixedPoint> freehandStroke(int count) {
    std::vector<FixedPoint> points;
    uint32_t seed = 12345;
    auto noise = [&seed]() {
        seed = seed * 1103515245u + 12345u;
        return ((seed >> 16) & 0x7FFF) / 32767.0 - 0.5;
    };
    double s = 0;
    for (int i = 0; i < count; ++i) {
        s += 0.15 + 0.1 * (noise() + 0.5);
        const double h = 20 + s * 1.5 + 15 * std::sin(s / 9);
        const double v = 200 + 60 * std::sin(s / 23) + 25 * std::cos(s / 7) + 0.08 * noise();
        points.push_back({static_cast<Fixed>(v * 65536), static_cast<Fixed>(h * 65536)});
    }
    return points;
}
