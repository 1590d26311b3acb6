// The dash-and-stripe record of the frame styles (a 252-byte record of an LNDF list, as
// stored) and the length of one of its elements, as the stroke code reads them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "toolbox/types.h"

#pragma pack(push, 1)
struct DashStripeRecord {
    static constexpr int kMaxElements = 42;
    Fixed elements[kMaxElements];  // dashes and gaps alternating; for stripes fractions of the width
    uint8_t kind;                  // 0 a dash pattern, 1 a stripe
    uint8_t spare169;
    int16_t count;                 // one element or none: solid
    uint8_t relativeToWidth;
    uint8_t alignToCorners;
    uint8_t reserved174[68];
    Fixed widthFactor;             // used by relative patterns
    int16_t join;
    int16_t cap;                   // 0 butt, 1 round, 2 square, 3 round with the line extended
    uint8_t reserved250[2];
};
#pragma pack(pop)
static_assert(sizeof(DashStripeRecord) == 252);
static_assert(offsetof(DashStripeRecord, kind) == 168);
static_assert(offsetof(DashStripeRecord, count) == 170);
static_assert(offsetof(DashStripeRecord, relativeToWidth) == 172);
static_assert(offsetof(DashStripeRecord, widthFactor) == 242);
static_assert(offsetof(DashStripeRecord, join) == 246);
static_assert(offsetof(DashStripeRecord, cap) == 248);

// The element's length, times the width and the width factor for relative patterns;
// never below 64 units. An index outside the record reads as element 0.
Fixed dashSegmentLength(const DashStripeRecord& r, int16_t index, Fixed width);

// Rescales the elements of a dash pattern so that a stretch of the given length, walked
// from firstElement on, holds whole repetitions of the pattern and ends where element
// firstElement - 1 (the dash at the next corner) would begin. repetitions (when given)
// receives the number of whole patterns. Stripes and patterns of fewer than two elements
// are left unchanged; answers whether the record was rescaled.
bool fitDashPatternToLength(DashStripeRecord* r, Fixed length, Fixed width, int16_t firstElement,
                            int32_t* repetitions);
// For a dash pattern with a cap, merges every gap that the caps of its dashes would close
// (shorter than width x scale, at least 1.0; half of that for caps other than square above
// 6.0) into the dashes beside it: the count drops by two, or by one for the last gap.
void mergeShortDashGaps(DashStripeRecord* r, Fixed width, Fixed scale);
