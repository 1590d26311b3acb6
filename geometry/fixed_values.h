// The small helpers on 16.16 values, points and rectangles that every subsystem uses:
// packing into the drawing layer's integer point, containment, closeness, vector length,
// scaling about the unit point, and the exact 32-bit arithmetic the geometry builds on.
#pragma once

#include <cstdint>

#include "toolbox/platform_types.h"
#include "toolbox/types.h"

// The drawing layer's integer point in one 32-bit word: v in the high half, h in the low.
using PackedIntPoint = uint32_t;

// 32-bit sums and differences that wrap as the 16.16 arithmetic does, without overflow.
constexpr Fixed fixedAdd(Fixed a, Fixed b) {
    return static_cast<Fixed>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
constexpr Fixed fixedSub(Fixed a, Fixed b) {
    return static_cast<Fixed>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
constexpr Fixed fixedNeg(Fixed a) { return static_cast<Fixed>(0u - static_cast<uint32_t>(a)); }
// The same for 64-bit values.
constexpr int64_t wideAdd(int64_t a, int64_t b) {
    return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}
constexpr int64_t wideSub(int64_t a, int64_t b) {
    return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b));
}
// A 64-bit value cut to the range of Fixed.
constexpr Fixed saturateToFixed(int64_t v) {
    return v > kFixedMax ? kFixedMax : v < kFixedMin ? kFixedMin : static_cast<Fixed>(v);
}
constexpr Fixed fixedAbs(Fixed a) { return a < 0 ? fixedNeg(a) : a; }
// floor((a + b) / 2) without overflow.
constexpr Fixed fixedAverage(Fixed a, Fixed b) { return (a >> 1) + (b >> 1) + (a & b & 1); }

constexpr FixedPoint pointSub(FixedPoint a, FixedPoint b) {
    return {fixedSub(a.v, b.v), fixedSub(a.h, b.h)};
}
constexpr FixedPoint pointAdd(FixedPoint a, FixedPoint b) {
    return {fixedAdd(a.v, b.v), fixedAdd(a.h, b.h)};
}
// u.x w.y - u.y w.x (x horizontal, y vertical), exact; positive turns clockwise on the page.
constexpr int64_t exactCross(FixedPoint u, FixedPoint w) {
    return static_cast<int64_t>(u.h) * w.v - static_cast<int64_t>(u.v) * w.h;
}
constexpr int64_t exactDot(FixedPoint u, FixedPoint w) {
    return static_cast<int64_t>(u.h) * w.h + static_cast<int64_t>(u.v) * w.v;
}

// Each coordinate rounded to whole points (halves upward) and cut to 16 bits.
PackedIntPoint fixedPairToPoint(Fixed v, Fixed h);
FixedPoint pointToFixedPair(PackedIntPoint p);
void rectFromPoints(Fixed v1, Fixed h1, Fixed v2, Fixed h2, FixedRect* out);
// Edges count as inside; nothing is inside the empty rectangle.
bool pointInRect(Fixed v, Fixed h, const FixedRect& r);
// Inline: the redundant-point pass asks it of every point.
inline bool pointsWithin16(const FixedPoint* a, const FixedPoint* b) {
    auto close = [](Fixed x, Fixed y) {
        int64_t d = static_cast<int64_t>(x) - y;
        return d >= -16 && d <= 16;
    };
    return close(a->v, b->v) && close(a->h, b->h);
}
void copyFixedRect(FixedRect* dst, const FixedRect* src);

// The length of (dh, dv): the current document's older rules or the exact 64-bit root.
Fixed fixedHypot(Fixed dh, Fixed dv);
// The same with the rules chosen by the caller (kExactFormatLevel for the exact root).
Fixed fixedHypotAtLevel(Fixed dh, Fixed dv, int16_t formatLevel);
Fixed pointDistance(Fixed v1, Fixed h1, Fixed v2, Fixed h2);
// The vector divided by its length (fixedHypot), each component a FixedDivide.
FixedPoint unitVector(FixedPoint u);

// View scaling: about the origin while display toggle 0 is on, else about (1.0, 1.0).
FixedPoint scaleFixedPoint(Fixed s, Fixed v, Fixed h);
// Add-on entry (error pair): 4 no point, 5 no out point, 6 scale below one unit.
int32_t unscalePointChecked(const FixedPoint* p, FixedPoint* out, Fixed s);
// The out point of unscalePointChecked, (0, 0) on error.
FixedPoint unscaleFixedPoint(Fixed s, FixedPoint p);

// Scales a system region in place about the unit point: its bounding box is scaled and
// the region mapped from the old box onto the new one.
void scaleRegionAboutUnit(HRGN region, Fixed s);

// Spaces of the text engine: the blank class of the character classes, 15, 16 and the
// en space.
bool isSpaceCharacter(uint16_t c);
