// The dash-and-stripe record of the frame styles (a 252-byte record of an LNDF list, as
// stored) and the length of one of its elements, as the stroke code reads them.
#pragma once

#include <cstdint>

#include "toolbox/record_layout.h"
#include "toolbox/types.h"

// elements: dashes and gaps alternating (lengths in points, or fractions of one repeat when
// relative); for stripes band widths as fractions of the line width. elementCount: one
// element or none is solid. patternLength: the length of one repeat, in line widths when
// relative (the factor every element is scaled by beside the width), else in points.
// capStyle: 0 butt, 1 round, 2 square, 3 round with the line extended by half the width.
#define DASH_STRIPE_RECORD_FIELDS(FIELD)        \
    FIELD(elements, 0, Fixed[42], swap)         \
    FIELD(kind, 168, uint8_t, keep)             \
    FIELD(originMark, 169, uint8_t, keep)       \
    FIELD(elementCount, 170, int16_t, swap)     \
    FIELD(relative, 172, uint8_t, keep)         \
    FIELD(stretchToCorners, 173, uint8_t, keep) \
    FIELD(name, 174, char[64], keep)            \
    FIELD(reserved238, 238, uint32_t, swap)     \
    FIELD(patternLength, 242, Fixed, swap)      \
    FIELD(joinStyle, 246, int16_t, swap)        \
    FIELD(capStyle, 248, int16_t, swap)         \
    FIELD(unstreamed250, 250, uint8_t[2], keep)
GALLEY_RECORD(DashStripeRecord, 252, DASH_STRIPE_RECORD_FIELDS)
constexpr uint8_t kDashPattern = 0;
constexpr uint8_t kStripe = 1;
constexpr int kDashElementsMaximum = 42;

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
