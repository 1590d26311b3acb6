// Helpers shared by the geometry tests: 16.16 literals and double-precision conversions.
#pragma once

#include <cmath>

#include "toolbox/types.h"

constexpr Fixed F(double v) { return static_cast<Fixed>(v * 65536.0); }
inline double D(Fixed f) { return f / 65536.0; }
constexpr FixedPoint P(double v, double h) { return {F(v), F(h)}; }
