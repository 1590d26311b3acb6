/*
 * Checks how a shape is built in place inside one memory block: a header of 20 bytes, a table of
 * 4-byte contour slots with some in reserve, then the contours. A build starts on a new, existing
 * or restarted block, begins a contour, appends its points and ends with the block unlocked. The
 * builder keeps raw pointers into the block, so the tests watch cursor, limit, size and free slots
 * together whenever it grows or fails to grow.
 */
#include "geometry/shape_builder.h"

#include <gtest/gtest.h>

#include "geometry/shape_bounds.h"
#include "geometry/tests/shape_test_support.h"

namespace {

// An offset from the start of the block can still be compared after growth has moved the block,
// unlike the cursor pointer.
int32_t cursorAt(const ShapeBuilder& b) { return static_cast<int32_t>(b.cursor - *b.shape); }

TEST(ShapeBuilder, NewBuilderSizesTheBlock) {
    ShapeBuilder b;
    ASSERT_TRUE(newShapeBuilder(&b, 20, 200));
    ShapeOwner o(b.shape);
    // For 20 contours and 200 points the integer division 220 / 12 gives 18, so the size is 4 *
    // (18 + 400 + 160 + 6) = 2336. The cursor starts behind header and slots, 20 + 20 * 4 = 100,
    // and the limit keeps 8 bytes, one point, back from the end.
    EXPECT_EQ(b.size, 4 * (220 / 12 + 400 + 160 + 6));
    EXPECT_EQ(HandleSize(b.shape), 2336);
    EXPECT_EQ(b.freeSlots, 20);
    EXPECT_EQ(cursorAt(b), 100);
    EXPECT_EQ(b.limit, *b.shape + 2336 - 8);
    EXPECT_TRUE(HandleGetState(b.shape) & kHandleLocked);
    EXPECT_EQ(shapeHeader(b.shape)->flags, 0x8080);
    HandleUnlock(b.shape);

    AllocationLimit limit(0);
    ShapeBuilder none;
    EXPECT_FALSE(newShapeBuilder(&none, 1, 1));
}

TEST(ShapeBuilder, ContoursAndPointsGoBehindTheReserve) {
    ShapeBuilder b;
    ASSERT_TRUE(newShapeBuilder(&b, 2, 8));
    ShapeOwner o(b.shape);
    std::vector<FixedPoint> square = rectPolygon(0, 0, 4, 4);
    for (int i = 0; i < 3; ++i) {  // the third contour needs more slots and room
        ASSERT_EQ(beginBuiltContour(&b, 5), noErr);
        ASSERT_EQ(appendBuiltPoints(&b, square.data(), 5), noErr);
        for (FixedPoint& p : square) p.h += 10 << 16;
    }
    EXPECT_EQ(shapeHeader(b.shape)->contourCount, 3);
    // Used and free slots both lie in front of the first contour, so the sum holds whatever the
    // growth step was.
    EXPECT_EQ(contourOffset(*b.shape, 0), 20 + 4 * (3 + b.freeSlots));
    EXPECT_EQ(cursorAt(b), contourEndOffset(b.shape, 2));
    HandleUnlock(b.shape);
    // Appending wrote points directly, so stored boxes are dropped before bounds are asked for.
    invalidateShapeBounds(b.shape, -1);
    EXPECT_EQ(contourPointList(b.shape, 2), rectPolygon(0, 20, 4, 24));
    FixedRect r;
    shapeBounds(b.shape, &r);
    EXPECT_EQ(r, (FixedRect{0, 0, 4 << 16, 24 << 16}));
}

TEST(ShapeBuilder, TightShapeGrowsByTwentySlots) {
    ShapeOwner o(makeShape({{rectPolygon(0, 0, 1, 1)}}));
    int32_t size = HandleSize(o.s);
    ShapeBuilder b;
    beginShapeBuild(&b, o.s);
    EXPECT_EQ(b.freeSlots, 0);
    EXPECT_EQ(b.current, shapeContour(o.s, 0));
    EXPECT_EQ(cursorAt(b), size);
    ASSERT_EQ(beginBuiltContour(&b, 2), noErr);
    EXPECT_EQ(b.size, size + 20 * 24 + 8 * 2);
    EXPECT_EQ(b.freeSlots, 20 + 1 - 2) << "one slot taken, the reserve stays ahead of the count";
    // The contour started at 24, behind the header and its single slot. Twenty new slots push it
    // 80 bytes further, so its points have to move and its slot has to be rewritten.
    EXPECT_EQ(contourOffset(*o.s, 0), 24 + 80);
    EXPECT_EQ(contourOffset(*o.s, 1), contourEndOffset(o.s, 0));
    HandleUnlock(o.s);
    EXPECT_EQ(contourPointList(o.s, 0), rectPolygon(0, 0, 1, 1));
}

TEST(ShapeBuilder, EmptyShapeStartsWithoutSlots) {
    ShapeOwner o(newEmptyShape());
    ShapeBuilder b;
    beginShapeBuild(&b, o.s);
    EXPECT_EQ(b.freeSlots, 0);
    EXPECT_EQ(cursorAt(b), 20);
    ASSERT_EQ(beginBuiltContour(&b, 1), noErr);
    EXPECT_EQ(b.size, 20 + 480 + 8);
    EXPECT_EQ(contourOffset(*o.s, 0), 20 + 80);
    // Twenty slots were added and the new contour took one.
    EXPECT_EQ(b.freeSlots, 19);
    HandleUnlock(o.s);
}

TEST(ShapeBuilder, ALargeEmptyBlockReservesNoMoreSlotsThanTheCountHolds) {
    // An empty block too large for the 16-bit slot count reserves no more than it can say,
    // and the first contour goes behind the reserve, not over the header.
    ShapeOwner big(newEmptyShape());
    ASSERT_EQ(HandleResize(big.s, 16 << 20), noErr);
    ShapeBuilder b;
    beginShapeBuild(&b, big.s);
    EXPECT_EQ(b.freeSlots, INT16_MAX);
    std::vector<FixedPoint> square = rectPolygon(10, 10, 12, 12);
    ASSERT_EQ(beginBuiltContour(&b, 5), noErr);
    ASSERT_EQ(appendBuiltPoints(&b, square.data(), 5), noErr);
    // That is 20 + 4 * 32767 = 131088: the one used slot and the 32766 still free.
    EXPECT_EQ(contourOffset(*big.s, 0), 20 + 4 * INT16_MAX);
    HandleUnlock(big.s);
    EXPECT_EQ(shapeContourCount(big.s), 1);
    EXPECT_EQ(contourPointList(big.s, 0), square);
}

TEST(ShapeBuilder, ReservedSlotsAreUsedUpBeforeTheBlockGrows) {
    // A block restarted with a slot for each contour to come takes them all in place: the
    // contour records do not move and the block keeps its size.
    ShapeBuilder b;
    ASSERT_TRUE(newShapeBuilder(&b, 1, 0));
    ShapeOwner o(b.shape);
    constexpr int kContours = 100;
    HandleUnlock(o.s);
    // Each contour takes a slot, its record and five points.
    ASSERT_EQ(HandleResize(o.s, 20 + kContours * (4 + kContourHeadSize + 5 * 8) + 64), noErr);
    // This must follow the resize, since cursor and limit point into the block and have to match
    // its new place and size.
    restartShapeBuilder(&b, o.s, kContours);
    const int32_t size = HandleSize(o.s);
    std::vector<FixedPoint> square = rectPolygon(0, 0, 4, 4);
    for (int i = 0; i < kContours; ++i) {
        ASSERT_EQ(beginBuiltContour(&b, 5), noErr);
        ASSERT_EQ(appendBuiltPoints(&b, square.data(), 5), noErr);
    }
    EXPECT_EQ(HandleSize(o.s), size);
    EXPECT_EQ(b.freeSlots, 0);
    EXPECT_EQ(contourOffset(*o.s, 0), 20 + 4 * kContours);
    HandleUnlock(o.s);
}

TEST(ShapeBuilder, ShortRoomGrowsByFiveHundredPoints) {
    ShapeBuilder b;
    ASSERT_TRUE(newShapeBuilder(&b, 1, 0));
    ShapeOwner o(b.shape);
    ASSERT_EQ(beginBuiltContour(&b, 0), noErr);
    ASSERT_EQ(b.size, 4 * (0 + 0 + 8 + 6));
    // Make exactly 4 slots fit before the limit.
    ASSERT_EQ(growPathBuffer(&b, 0, 4 - static_cast<int32_t>((b.limit - b.cursor) / 8)), noErr);
    // The call above asked for four minus the room at hand, so whatever was there before, exactly
    // four points now fit.
    ASSERT_EQ((b.limit - b.cursor) / 8, 4);
    int32_t size = b.size;
    std::vector<FixedPoint> pts(10, pt(1, 1));
    ASSERT_EQ(appendBuiltPoints(&b, pts.data(), 10), noErr);
    // Ten points would need 80 bytes, but growth goes in steps of 500 points, 4000 bytes, so that
    // short appends do not resize the block again and again.
    EXPECT_EQ(b.size, size + 8 * 500);
    EXPECT_EQ(b.current->pointCount, 10);
    HandleUnlock(b.shape);
}

TEST(ShapeBuilder, FailedGrowthChangesNothing) {
    ShapeBuilder b;
    ASSERT_TRUE(newShapeBuilder(&b, 1, 4));
    ShapeOwner o(b.shape);
    std::vector<FixedPoint> square = rectPolygon(0, 0, 4, 4);
    ASSERT_EQ(beginBuiltContour(&b, 5), noErr);
    ASSERT_EQ(appendBuiltPoints(&b, square.data(), 5), noErr);
    std::vector<uint8_t> before(*b.shape, *b.shape + b.size);
    // Copying the builder keeps its pointers as well, so a block that moved during a failed call
    // would show up in the cursor comparison.
    ShapeBuilder kept = b;
    {
        AllocationLimit limit(0);
        std::vector<FixedPoint> many(600, pt(1, 1));
        EXPECT_EQ(appendBuiltPoints(&b, many.data(), 600), memFullErr);
        EXPECT_EQ(beginBuiltContour(&b, 600), memFullErr);
    }
    EXPECT_EQ(b.size, kept.size);
    EXPECT_EQ(b.cursor, kept.cursor);
    EXPECT_EQ(b.freeSlots, kept.freeSlots);
    // Comparing the bytes also covers the counts stored inside the block, which the builder's own
    // fields do not show.
    EXPECT_EQ(std::vector<uint8_t>(*b.shape, *b.shape + b.size), before);

    // Points past what the contour's 16-bit count can hold fail the same way.
    std::vector<FixedPoint> many(32762, pt(2, 2));
    // The contour already has 5 points, and 5 + 32762 = 32767 is the largest 16-bit signed count.
    // One more is refused although memory is no longer limited.
    EXPECT_EQ(appendBuiltPoints(&b, many.data(), 32762), noErr);
    EXPECT_EQ(b.current->pointCount, 32767);
    kept = b;
    EXPECT_EQ(appendBuiltPoints(&b, many.data(), 1), memFullErr);
    EXPECT_EQ(b.current->pointCount, 32767);
    EXPECT_EQ(b.cursor, kept.cursor);
    HandleUnlock(b.shape);
}

TEST(ShapeBuilder, AddingAWholeContour) {
    ShapeOwner o(makeShape({{rectPolygon(0, 0, 1, 1)}}, kEmptyShapeFlags));
    HandleLock(o.s);
    std::vector<FixedPoint> square = rectPolygon(5, 5, 6, 6);
    // The contour gets 7 points, of which 5 are copied in from index 1 on. Points 0 and 6 are not
    // supplied, so just the middle five are compared below.
    addShapeContour(o.s, square.data(), 7, 5, 1, kContourBezier);
    // The block was locked before the call and must come back locked, even though adding a contour
    // needs it to grow.
    EXPECT_TRUE(HandleGetState(o.s) & kHandleLocked);
    HandleUnlock(o.s);
    ASSERT_EQ(shapeHeader(o.s)->contourCount, 2);
    std::vector<FixedPoint> p = contourPointList(o.s, 1);
    ASSERT_EQ(p.size(), 7u);
    EXPECT_EQ(std::vector<FixedPoint>(p.begin() + 1, p.begin() + 6), square);
    EXPECT_TRUE(shapeHeader(o.s)->flags & kShapeHasCurves);
    EXPECT_FALSE(shapeHeader(o.s)->flags & (kShapeBoundsValid | kShapeFactsValid));
    EXPECT_EQ(contourPointList(o.s, 0), rectPolygon(0, 0, 1, 1));

    // Without room the shape keeps what it had.
    AllocationLimit limit(0);
    std::vector<uint8_t> before(*o.s, *o.s + HandleSize(o.s));
    addShapeContour(o.s, square.data(), 5, 5, 0, 0);
    EXPECT_EQ(shapeHeader(o.s)->contourCount, 2);
    // The call's outcome is read from the memory error here, and the contour count shows that
    // nothing was added.
    EXPECT_EQ(MemoryLastError(), memFullErr);
}

}  // namespace
