// Lengths of dash-and-stripe elements.
#include "geometry/dash_stripe_record.h"

#include <algorithm>

#include "toolbox/fixed_math.h"

namespace {
constexpr Fixed kShortestElement = 64;
}

Fixed dashSegmentLength(const DashStripeRecord& r, int16_t index, Fixed width) {
    const int n = std::clamp<int>(r.count, 1, DashStripeRecord::kMaxElements);
    if (index < 0 || index >= n) index = 0;
    Fixed length = r.elements[index];
    if (r.relativeToWidth) length = FixedMultiply(FixedMultiply(length, width), r.widthFactor);
    return std::max(length, kShortestElement);
}
