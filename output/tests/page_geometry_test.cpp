// The scale that fits a job's pages on its paper.
#include "output/page_geometry.h"

#include <gtest/gtest.h>

namespace {

constexpr Fixed FixedOf(double v) { return Fixed(v * 65536.0 + 0.5); }

TEST(PageGeometry, FitScalesAreWholePercentsWithinTheirLimits) {
    struct Case {
        int32_t pageWidth, pageHeight, availableWidth, availableHeight;
        Fixed outset;  // on every side
        Fixed margin;
        Fixed scale;
        const char* why;
    } cases[] = {
        {500, 500, 400, 800, 0, 0, FixedOf(1.25), "a fit of 80 % stores 100 / 80"},
        {100, 100, 500, 900, 0, 0, kFixedOne / 4, "a fit of 500 % is held at 400 %"},
        {500, 500, 0, 0, 0, 0, 4 * kFixedOne, "no room at all: 25 %"},
        {500, 500, 400, 0, 0, 0, FixedOf(1.25), "a side without room does not count"},
        {500, 400, 1000, 600, 0, 0, FixedOf(1 / 1.5), "the smaller ratio: 150 % of the height"},
        {500, 500, 420, 900, 10 * kFixedOne, 0, FixedOf(1.25), "outsets take room: (420 - 20) / 500"},
        {500, 500, 400, 800, 0, kFixedOne / 10, FixedOf(100.0 / 70), "the fit margin comes off first"},
        {612, 792, 612, 792, 0, 0, kFixedOne, "a page on its own paper"},
        {1, 1, 32767, 40000, 0, 0, kFixedOne / 4, "huge ratios stay within the limits"},
        {0, 0, 600, 800, 0, 0, 4 * kFixedOne, "no page: 25 %"},
        {50000, 50000, 40000, 60000, 0, 0, FixedOf(1.25), "sizes past 32767 points keep their ratio"},
        {1000, 1000, 254, 900, 0, 0, 4 * kFixedOne, "25.4 % comes to 25 %"},
        {1000, 1000, 3996, 9000, 0, 0, kFixedOne / 4, "399.6 % comes to 400 %"},
        {1000, 1000, 245, 900, 0, 0, 4 * kFixedOne, "24.5 % is held at 25 %"},
        {1000, 1000, 1006, 9000, 0, 0, FixedOf(100.0 / 101), "100.6 % comes to 101 %"},
    };
    for (const Case& c : cases) {
        PageFitRequest r;
        r.pageWidth = c.pageWidth, r.pageHeight = c.pageHeight;
        r.availableWidth = c.availableWidth, r.availableHeight = c.availableHeight;
        for (Fixed& o : r.outsets) o = c.outset;
        r.fitMargin = c.margin;
        EXPECT_NEAR(fitScale(r), c.scale, 2) << c.why;
    }
}

}  // namespace
