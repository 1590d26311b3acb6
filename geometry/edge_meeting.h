// The quick tests with which the shape combination passes over pairs of edges before it
// intersects them, on boxes of {top, left, bottom, right}: one form for the combination's
// own edges and for the edge records of segmentsMayCross.
#pragma once

#include <algorithm>
#include <cstdint>

// Two edges that share an end may cross elsewhere only where their boxes overlap with room,
// or where either box is flat (a horizontal or vertical edge may run along the other).
[[gnu::always_inline]] inline bool sharedEndBoxesMayCross(const int32_t* a, const int32_t* b) {
    const bool aFull = a[2] > a[0] && a[3] > a[1], bFull = b[2] > b[0] && b[3] > b[1];
    if (!aFull || !bFull) return true;
    return std::min(a[2], b[2]) > std::max(a[0], b[0]) && std::min(a[3], b[3]) > std::max(a[1], b[1]);
}
