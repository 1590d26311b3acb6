// The tracer's record list and the shared block pool: the 20,000-record limit, growth
// steps, the free list, and the clean-up of traced shapes.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "geometry/shape_builder.h"
#include "geometry/shape_handle.h"
#include "pictures/trace_records.h"

namespace {

// Runs newEdgeChain against a record list and checks the records, the shared block pool and the
// limits it stops at; then passes hand-built shapes through reduceShapeComplexity and checks which
// contours, points, flags and marks survive. The record tests keep their list in a Tracer. The
// pool is reached through traceBlockPool(), not through the list, so the destructor releases it
// too: otherwise the next test would not begin at block 0 with an empty free list. The shape tests
// use no Tracer and dispose their own shapes.
struct Tracer {
    TraceRecordList list;
    ~Tracer() {
        if (list.records) HandleUnlock(list.records);
        HandleDisposeClear(&list.records);
        releaseTraceBlockPool();
    }
    TraceRecord record(int32_t i) const {
        // The record is copied out, so it stays usable after a later newEdgeChain resizes the
        // list. The index is not checked against the count.
        return readRecord<TraceRecord>(*list.records + int64_t(i) * int64_t(sizeof(TraceRecord)), false);
    }
};

TEST(TraceRecords, FirstRecordOfAFreshPool) {
    Tracer t;
    ASSERT_EQ(newEdgeChain(&t.list, -7), noErr);
    const TraceRecord r = t.record(0);
    EXPECT_EQ(r.firstBlock, 0);
    EXPECT_EQ(r.lastBlock, 0);
    EXPECT_EQ(r.firstPos, 0);
    // A block has 30 slots: an untouched one leaves all 30, and one taken with 12 values in it
    // leaves 18.
    EXPECT_EQ(r.slotsLeft, 30);
    EXPECT_EQ(r.startValue, -7);
    EXPECT_EQ(r.nextValue, -6);
    EXPECT_EQ(t.list.capacity, 256);
    EXPECT_EQ(traceBlockPool().capacity, 100);
    EXPECT_EQ(traceBlockPool().nextUnused, 1);
}

TEST(TraceRecords, FreedBlockIsTakenWithItsUsedCount) {
    Tracer t;
    // This first chain also allocates the pool, so that block 5 exists when its link is set below.
    ASSERT_EQ(newEdgeChain(&t.list, 0), noErr);
    // Block 5 given back holding 12 values, its link naming block 9 with 3.
    traceBlockPool().freeHead = 5u << 8 | 12;
    // A free-list word holds the block number above its low 8 bits and the used count in them: 5
    // << 8 | 12 is 1292, and this link, 9 << 8 | 3, is 2307.
    setTraceBlockLink(5, 9u << 8 | 3);
    ASSERT_EQ(newEdgeChain(&t.list, 40), noErr);
    const TraceRecord r = t.record(1);
    EXPECT_EQ(r.firstBlock, 5);
    EXPECT_EQ(r.firstPos, 12);
    EXPECT_EQ(r.slotsLeft, 18);
    // The taken block's link becomes the new head whole, used count included, and the block's own
    // link is then 0.
    EXPECT_EQ(traceBlockPool().freeHead, 9u << 8 | 3);
    EXPECT_EQ(traceBlockLink(5), 0u);
    EXPECT_EQ(traceBlockPool().nextUnused, 1) << "no fresh block was taken";
}

TEST(TraceRecords, PoolGrowsInStepsOfAHundredBlocks) {
    Tracer t;
    std::vector<int32_t> capacities;
    for (int i = 0; i < 250; ++i) {
        ASSERT_EQ(newEdgeChain(&t.list, int16_t(i)), noErr);
        // Only changes are noted: 250 chains take 250 blocks, which needs three steps of 100.
        if (capacities.empty() || capacities.back() != traceBlockPool().capacity)
            capacities.push_back(traceBlockPool().capacity);
    }
    EXPECT_EQ(capacities, (std::vector<int32_t>{100, 200, 300}));
    EXPECT_EQ(t.record(249).firstBlock, 249);
}

TEST(TraceRecords, ListStopsAtTwentyThousand) {
    Tracer t;
    // Stops one short of the limit, so that the last permitted record and the first refused one
    // are each checked alone.
    for (int32_t i = 0; i < kMaxTraceRecords - 1; ++i) ASSERT_EQ(newEdgeChain(&t.list, int16_t(i)), noErr);
    EXPECT_EQ(newEdgeChain(&t.list, 1), noErr) << "the 20,000th record";
    EXPECT_EQ(t.list.capacity, kMaxTraceRecords);
    EXPECT_EQ(newEdgeChain(&t.list, 1), kTraceRecordsFull);
    // The refused call leaves the count where it was.
    EXPECT_EQ(t.list.count, kMaxTraceRecords);
}

TEST(TraceRecords, LastGrowthStepIsCut) {
    Tracer t;
    // A full list made by hand, count equal to capacity, forces the next call to grow it. It is
    // locked because the Tracer's destructor unlocks whatever list it finds.
    t.list.records = HandleNewClear(19900 * int32_t(sizeof(TraceRecord)));
    HandleLock(t.list.records);
    t.list.count = t.list.capacity = 19900;
    ASSERT_EQ(newEdgeChain(&t.list, 3), noErr);
    // Another 256 records, the size of the first allocation, would reach 20,156; the step is cut
    // to the 100 that remain.
    EXPECT_EQ(t.list.capacity, 20000);
    EXPECT_EQ(HandleSize(t.list.records), 20000 * int32_t(sizeof(TraceRecord)));
    EXPECT_EQ(t.record(19900).startValue, 3);
}

TEST(TraceRecords, BlockPastSixteenBitsIsNotTaken) {
    // Records name their blocks in 16 bits; block 65,536 would be cut to block 0.
    Tracer t;
    while (traceBlockPool().capacity <= 0x10001) ASSERT_EQ(growChainPool(), noErr);
    // The pool was grown past block 0x10000 first, so the refusal below comes from the block's
    // number and not from a lack of blocks.
    traceBlockPool().nextUnused = 0xFFFF;
    ASSERT_EQ(newEdgeChain(&t.list, 1), noErr);
    EXPECT_EQ(t.record(0).firstBlock, 0xFFFF);
    EXPECT_EQ(newEdgeChain(&t.list, 2), -108);
    EXPECT_EQ(t.list.count, 1);
    // The successful call moved this on from 0xFFFF; the refused one took nothing.
    EXPECT_EQ(traceBlockPool().nextUnused, 0x10000);
    // Nor from the free list.
    traceBlockPool().freeHead = 0x10000u << 8 | 4;
    // The free-list word has room for the number (0x10000 << 8 | 4 is 0x1000004), but the record's
    // 16-bit field has not.
    EXPECT_EQ(newEdgeChain(&t.list, 3), -108);
    EXPECT_EQ(t.list.count, 1);
}

// The caller owns the shape. Its contours are added with 0 as the last argument, so they carry no
// outer or inner mark.
ShapeHandle shapeOf(const std::vector<std::vector<FixedPoint>>& contours) {
    ShapeHandle s = newEmptyShape();
    for (const auto& c : contours) addShapeContour(s, c.data(), int32_t(c.size()), int32_t(c.size()), 0, 0);
    return s;
}

// Whole points to 16.16, vertical first: 9 becomes 589,824. Values must stay within 16 signed
// bits.
FixedPoint pt(int v, int h) { return FixedPoint{v << 16, h << 16}; }

TEST(TracedShapeCleanUp, ContoursUnderFourPointsGo) {
    ShapeHandle triangles = shapeOf({{pt(0, 0), pt(0, 9), pt(9, 0)}, {pt(20, 20), pt(20, 29), pt(29, 20)}});
    ASSERT_EQ(reduceShapeComplexity(0, &triangles, true, false), noErr);
    EXPECT_FALSE(triangles) << "a shape left without contours is disposed";

    ShapeHandle mixed = shapeOf({{pt(0, 0), pt(0, 9), pt(9, 0)}, {pt(0, 0), pt(0, 10), pt(10, 10), pt(10, 0), pt(0, 0)}});
    // Set by hand, so that the check below can tell bits that were cleared from bits that were
    // never set.
    shapeHeader(mixed)->flags |= kShapeSimple | kShapeSimpleKnown | 0x0800;
    // With both switches false the three-point contour still goes; the square stays with its five
    // points, the closing one counted.
    ASSERT_EQ(reduceShapeComplexity(0, &mixed, false, false), noErr);
    ASSERT_TRUE(mixed);
    EXPECT_EQ(contourCount(mixed), 1);
    EXPECT_EQ(contourPointCount(shapeContour(mixed, 0)), 5);
    EXPECT_EQ(shapeHeader(mixed)->flags & (kShapeSimple | kShapeSimpleKnown | 0x0800), 0);
    HandleDispose(mixed);
}

}  // namespace

namespace {
TEST(TracedShapeCleanUp, ThinningRunsOnceOnASmallShape) {
    std::vector<FixedPoint> square;
    // The four loops give 11 + 10 + 10 + 10 = 41 points, the last repeating the first; only the
    // corners are needed to keep the outline.
    for (int i = 0; i <= 10; ++i) square.push_back(pt(0, i));
    for (int i = 1; i <= 10; ++i) square.push_back(pt(i, 10));
    for (int i = 9; i >= 0; --i) square.push_back(pt(10, i));
    for (int i = 9; i >= 0; --i) square.push_back(pt(i, 0));
    ShapeHandle s = shapeOf({square});
    // Counted before the call, which takes the handle by address and may change or dispose the
    // shape.
    const int32_t before = contourPointCount(shapeContour(s, 0));
    ASSERT_EQ(reduceShapeComplexity(0, &s, true, false), noErr);
    ASSERT_TRUE(s);
    EXPECT_LT(contourPointCount(shapeContour(s, 0)), before);
    HandleDispose(s);
}
}  // namespace

namespace {
// A square's outline of many points, one a point apart, in either sense.
std::vector<FixedPoint> squareOutline(int top, int left, int size, bool reversed) {
    std::vector<FixedPoint> p;
    for (int i = 0; i < size; ++i) p.push_back(pt(top, left + i));
    for (int i = 0; i < size; ++i) p.push_back(pt(top + i, left + size));
    for (int i = 0; i < size; ++i) p.push_back(pt(top + size, left + size - i));
    for (int i = 0; i < size; ++i) p.push_back(pt(top + size - i, left));
    p.push_back(p.front());
    // The first and last points are equal, so turning round only those between them reverses the
    // sense and keeps the start at the top left.
    if (reversed) std::reverse(p.begin() + 1, p.end() - 1);
    return p;
}

// The thinning and the fit keep each contour's outer or inner mark as the tracer set it:
// an ink area inside a hole stays marked outer, so that the prune of inner contours keeps
// it, thinned and fitted or not.
TEST(TracedShapeCleanUp, ThinningAndFittingKeepEachContoursOuterOrInnerMark) {
    const uint16_t marks = kContourOuter | kContourReversed;
    for (const bool reduce : {false, true})
        for (const bool refit : {false, true}) {
            // A failure names its run by two digits: "01" is reduce off, refit on.
            SCOPED_TRACE(std::to_string(reduce) + std::to_string(refit));
            ShapeHandle s = newEmptyShape();
            // Nested squares: ink from 0 to 1200, a hole from 300 to 900, and ink again from 500
            // to 700 inside the hole.
            const struct {
                int top, left, size;
                uint16_t mark;
            } parts[] = {{0, 0, 1200, kContourOuter}, {300, 300, 600, kContourReversed}, {500, 500, 200, kContourOuter}};
            for (const auto& part : parts) {
                const std::vector<FixedPoint> p = squareOutline(part.top, part.left, part.size, part.mark == kContourReversed);
                addShapeContour(s, p.data(), int32_t(p.size()), int32_t(p.size()), 0, part.mark);
            }
            ASSERT_EQ(reduceShapeComplexity(0x10000, &s, reduce, refit), noErr);
            ASSERT_TRUE(s);
            ASSERT_EQ(contourCount(s), 3);
            std::vector<uint16_t> found;
            for (int c = 0; c < 3; ++c) {
                const ShapeContour* contour = shapeContour(s, int16_t(c));
                // The left edges lie at 0, 300 and 500, so a match within 2 points fits one part
                // at most, whatever order the contours come back in.
                int32_t least = INT32_MAX;
                const FixedPoint* p = contourPoints(contour);
                for (int32_t i = 0; i < contourPointCount(contour); ++i) least = std::min(least, p[i].h);
                // Matched to the part by its left edge.
                for (const auto& part : parts)
                    if (std::abs(least - (part.left << 16)) < (2 << 16)) {
                        EXPECT_EQ(contour->flags & marks, part.mark) << part.size;
                        found.push_back(part.mark);
                    }
            }
            // A contour that matched no part would skip the mark check unnoticed; this count
            // catches it.
            EXPECT_EQ(found.size(), 3u);
            HandleDispose(s);
        }
}
}  // namespace

namespace {
// A hole that touches its contour at one point (the tracer's outlines share a corner
// there) keeps its inner mark through the thinning: the shared point says nothing of
// which contour a thinned contour came from.
TEST(TracedShapeCleanUp, AHoleTouchingItsOutlineAtAPointStaysInner) {
    const uint16_t marks = kContourOuter | kContourReversed;
    ShapeHandle s = newEmptyShape();
    const std::vector<FixedPoint> outer = squareOutline(0, 0, 1200, false);
    addShapeContour(s, outer.data(), int32_t(outer.size()), int32_t(outer.size()), 0, kContourOuter);
    // A diamond hole from the top edge's middle, in the reversed sense.
    std::vector<FixedPoint> hole;
    // Starts at (0, 600), which is also a point of the outer contour's top edge, and runs left
    // first where the outer one runs right.
    for (int i = 0; i < 300; ++i) hole.push_back(pt(i, 600 - i));
    for (int i = 0; i < 300; ++i) hole.push_back(pt(300 + i, 300 + i));
    for (int i = 0; i < 300; ++i) hole.push_back(pt(600 - i, 600 + i));
    for (int i = 0; i < 300; ++i) hole.push_back(pt(300 - i, 900 - i));
    hole.push_back(hole.front());
    addShapeContour(s, hole.data(), int32_t(hole.size()), int32_t(hole.size()), 0, kContourReversed);
    ASSERT_EQ(reduceShapeComplexity(0x10000, &s, true, false), noErr);
    ASSERT_TRUE(s);
    ASSERT_EQ(contourCount(s), 2);
    for (int c = 0; c < 2; ++c) {
        const ShapeContour* contour = shapeContour(s, int16_t(c));
        int32_t lowest = INT32_MIN;
        const FixedPoint* p = contourPoints(contour);
        for (int32_t i = 0; i < contourPointCount(contour); ++i) lowest = std::max(lowest, p[i].v);
        // The outer contour reaches down to 1200 and the diamond only to 600, so 1000 tells them
        // apart without relying on their order.
        EXPECT_EQ(contour->flags & marks, lowest > (1000 << 16) ? kContourOuter : kContourReversed) << c;
    }
    HandleDispose(s);
}
}  // namespace
