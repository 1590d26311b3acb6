#include "output/page_geometry.h"

#include <algorithm>

#include "toolbox/fixed_math.h"
#include "toolbox/types.h"

namespace {
// a / b as a Fixed ratio of whole points; 0 when either is not positive. Sizes of any width
// keep their ratio (one past the limits stays past them).
Fixed ratioOf(int64_t a, int64_t b) {
    if (a <= 0 || b <= 0) return 0;
    return Fixed(std::min<int64_t>((a << 16) / b, kFixedMax));
}

int64_t wholePoints(Fixed value) { return (int64_t(value) + 0x8000) >> 16; }
}  // namespace

Fixed fitScale(const PageFitRequest& r) {
    const int64_t across = int64_t(r.availableWidth) - wholePoints(r.outsets[1]) - wholePoints(r.outsets[3]);
    const int64_t down = int64_t(r.availableHeight) - wholePoints(r.outsets[0]) - wholePoints(r.outsets[2]);
    const Fixed widthRatio = ratioOf(across, r.pageWidth), heightRatio = ratioOf(down, r.pageHeight);
    Fixed f = widthRatio;
    if (f == 0 || (heightRatio != 0 && heightRatio < f)) f = heightRatio;
    if (r.fitMargin > 0 && f > r.fitMargin) f -= r.fitMargin;
    f = std::clamp<Fixed>(f, kFixedOne / 4, 4 * kFixedOne);
    // The fit at a whole percent (25 to 400), and its reciprocal.
    const int32_t percent = int32_t((int64_t(f) * 100 + 0x8000) >> 16);
    return FixedDivide(100 * kFixedOne, percent * kFixedOne);
}
