// Lengths of dash-and-stripe elements.
#include "geometry/dash_stripe_record.h"

#include <algorithm>

#include "geometry/fixed_values.h"
#include "toolbox/fixed_math.h"

namespace {
constexpr Fixed kShortestElement = 64;
constexpr Fixed kSmallestGapLimit = kFixedOne;
constexpr Fixed kHalvedGapsAbove = 6 * kFixedOne;

int elementCount(const DashStripeRecord& r) { return std::clamp<int>(r.elementCount, 0, kDashElementsMaximum); }
}  // namespace

Fixed dashSegmentLength(const DashStripeRecord& r, int16_t index, Fixed width) {
    const int n = std::clamp<int>(r.elementCount, 1, kDashElementsMaximum);
    if (index < 0 || index >= n) index = 0;
    Fixed length = r.elements[index];
    if (r.relative) length = FixedMultiply(FixedMultiply(length, width), r.patternLength);
    return std::max(length, kShortestElement);
}

bool fitDashPatternToLength(DashStripeRecord* r, Fixed length, Fixed width, int16_t firstElement,
                            int32_t* repetitions) {
    if (repetitions) *repetitions = 0;
    const int n = elementCount(*r);
    if (r->kind != 0 || n < 2 || length <= 0) return false;
    // One repetition walked from firstElement ends with element firstElement - 1, which is
    // left to the piece at the next corner.
    int64_t period = 0;
    for (int i = 0; i < n; ++i) period += dashSegmentLength(*r, static_cast<int16_t>(i), width);
    const int first = ((firstElement % n) + n) % n;
    const int64_t left = dashSegmentLength(*r, static_cast<int16_t>((first + n - 1) % n), width);
    // The nearest whole count of repetitions, at least one.
    const int64_t count = std::max<int64_t>(1, (static_cast<int64_t>(length) + left + period / 2) / period);
    const int64_t fitted = count * period - left;
    if (fitted <= 0) return false;
    const Fixed factor = static_cast<Fixed>(std::min<int64_t>((static_cast<int64_t>(length) << 16) / fitted, kFixedMax));
    for (int i = 0; i < n; ++i) r->elements[i] = FixedMultiply(r->elements[i], factor);
    if (repetitions) *repetitions = static_cast<int32_t>(std::min<int64_t>(count, INT32_MAX));
    return true;
}

void mergeShortDashGaps(DashStripeRecord* r, Fixed width, Fixed scale) {
    int n = elementCount(*r);
    if (r->kind != 0 || r->capStyle == 0 || n < 2) return;
    const Fixed atScale = FixedMultiply(width, scale);
    Fixed limit = std::max(atScale, kSmallestGapLimit);
    if (r->capStyle != 2 && atScale > kHalvedGapsAbove) limit /= 2;
    int i = 1;
    while (i < n) {
        if (dashSegmentLength(*r, static_cast<int16_t>(i), width) >= limit) {
            i += 2;
            continue;
        }
        if (i == n - 1) {
            // The last gap: its dash runs on into the first dash of the next repetition.
            r->elements[i - 1] = fixedAdd(r->elements[i - 1], r->elements[i]);
            n -= 1;
        } else {
            r->elements[i - 1] = fixedAdd(fixedAdd(r->elements[i - 1], r->elements[i]), r->elements[i + 1]);
            std::copy(r->elements + i + 2, r->elements + n, r->elements + i);
            n -= 2;
        }
    }
    r->elementCount = static_cast<int16_t>(n);
}
