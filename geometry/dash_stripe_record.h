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
