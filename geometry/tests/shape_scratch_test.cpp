/*
 * Pins down the curve intersection scratch record, whose arrays must sit at set distances inside
 * the record itself, checks that the shape scratch is one shared instance, and runs the sort and
 * last-match search on values with a repeat.
 */
#include "geometry/shape_scratch.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(ShapeScratch, RecordsAreBuiltOnceWithTheirBlocks) {
    ShapeScratch& s = shapeScratchBuffer();
    EXPECT_EQ(&s, &shapeScratchBuffer());
    EXPECT_NE(s.points, nullptr);
    EXPECT_EQ(HandleSize(s.work), 48);
    CurveIntersectionScratch& c = curveIntersectionScratch();
    // Pointer differences count elements, so 100 values fit in firstSplit before secondSplit
    // begins.
    EXPECT_EQ(c.secondSplit - c.firstSplit, 100);
    EXPECT_EQ(c.crossings - c.secondSplit, 100);
    EXPECT_EQ(c.secondSorted - c.firstParameters, 60);
    // The blocks lie in the record, so a first use while memory is short still has them.
    auto inRecord = [&c](const void* p) { return p >= static_cast<const void*>(&c) && p < static_cast<const void*>(&c + 1); };
    EXPECT_TRUE(inRecord(c.firstSplit) && inRecord(c.crossings + 19));
    EXPECT_TRUE(inRecord(c.firstParameters) && inRecord(c.secondSorted + 19));

    const int32_t values[] = {3, 1, 2, 1};
    int32_t sorted[4];
    CurveIntersectionScratch::sortValues(values, sorted, 4);
    EXPECT_EQ(std::vector<int32_t>(sorted, sorted + 4), (std::vector<int32_t>{1, 1, 2, 3}));
    // The value 1 sits at indexes 1 and 3 and the later one wins; 5 is absent, hence -1.
    EXPECT_EQ(CurveIntersectionScratch::findLastValue(values, 1, 4), 3);
    EXPECT_EQ(CurveIntersectionScratch::findLastValue(values, 5, 4), -1);
}

}  // namespace
