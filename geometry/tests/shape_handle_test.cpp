/*
 * Checks the single memory block that holds a shape, from creation through editing to disposal. A
 * block is a 20-byte header, a table of 4-byte contour offsets, then contour records of 20 bytes
 * plus 8 per point, with an optional area of kind bytes. The tests build shapes with known points,
 * edit them by contour and vertex index, and read back sizes, offsets, flags and points, since
 * these must still agree after an edit. Where a call has to refuse its input, the whole block is
 * often compared byte by byte with a copy taken before.
 */
#include "geometry/shape_handle.h"

#include <gtest/gtest.h>

#include "geometry/shape_bounds.h"
#include "geometry/shape_builder.h"
#include "geometry/tests/shape_test_support.h"
#include "geometry/vertex_kinds.h"

namespace {

TEST(ShapeHandle, NewShapesHaveTheirExactLayout) {
    ShapeOwner empty(newEmptyShape());
    ASSERT_TRUE(empty.s);
    EXPECT_EQ(HandleSize(empty.s), 20);
    EXPECT_EQ(shapeDataSize(empty.s), 20);
    EXPECT_EQ(shapeHeader(empty.s)->flags, 0x96E0);
    EXPECT_EQ(shapeHeader(empty.s)->bounds, kEmptyFixedRect);
    EXPECT_TRUE(isEmptyShape(empty.s));

    ShapeOwner one(newOneContourShape(3));
    // The 44 is 20 for the header, 4 for one offset and 20 for the contour record, so three points
    // give 68 bytes and the contour starts at 24.
    EXPECT_EQ(HandleSize(one.s), 8 * 3 + 44);
    EXPECT_EQ(shapeHeader(one.s)->flags, 0x8080);
    EXPECT_EQ(contourOffset(*one.s, 0), 24);
    EXPECT_EQ(shapeContour(one.s, 0)->pointCount, 3);
    EXPECT_FALSE(isEmptyShape(one.s));

    ShapeOwner zero(newOneContourShape(0));
    EXPECT_TRUE(isEmptyShape(zero.s)) << "one contour of no points is empty";
    EXPECT_EQ(shapeDataSize(nullptr), 0);

    // The limit stays in force to the end of the test, so it comes after the allocations that have
    // to succeed.
    AllocationLimit limit(0);
    EXPECT_FALSE(newEmptyShape());
    EXPECT_EQ(MemoryLastError(), memFullErr);
}

TEST(ShapeHandle, AppendingContoursShiftsTheOffsetTable) {
    ShapeOwner o(newEmptyShape());
    EXPECT_EQ(appendEmptyContour(&o.s, 0), 0);
    // A pointless contour costs 24 bytes: 4 for its slot in the table and 20 for its record.
    EXPECT_EQ(HandleSize(o.s), 44);
    EXPECT_EQ(contourOffset(*o.s, 0), 24);
    EXPECT_EQ(appendEmptyContour(&o.s, kContourBezier | kContourBoundsValid), 1);
    EXPECT_EQ(HandleSize(o.s), 68);
    // The second slot pushes contour 0 from 24 to 28, and contour 1 follows its 20-byte record at
    // 48. An offset or pointer to a contour taken before an append is therefore stale after it.
    EXPECT_EQ(contourOffset(*o.s, 0), 28);
    EXPECT_EQ(contourOffset(*o.s, 1), 48);
    EXPECT_EQ(shapeContour(o.s, 1)->flags, kContourBezier) << "new contours start with bounds invalid";
    EXPECT_TRUE(shapeHeader(o.s)->flags & kShapeHasCurves);
    // Another contour can change both the bounds and the stored facts, so appending drops the two
    // valid bits.
    EXPECT_FALSE(shapeHeader(o.s)->flags & (kShapeBoundsValid | kShapeFactsValid));
    EXPECT_EQ(shapeHeader(o.s)->contourCount, 2);
}

TEST(ShapeHandle, ClearAndDisposeLeaveNothingBehind) {
    ShapeHandle s = makeShape({{rectPolygon(0, 0, 10, 10)}});
    clearShape(s);
    // Clearing keeps the handle usable and cuts the block from 84 bytes (20 + 4 + 20 + 5 * 8) back
    // to the bare header. Disposing, below, ends the handle and nulls the variable.
    EXPECT_EQ(HandleSize(s), 20);
    EXPECT_EQ(shapeHeader(s)->flags, 0x96E0);
    EXPECT_TRUE(isEmptyShape(s));
    disposeHandleRef(&s);
    EXPECT_FALSE(s);
    disposeHandleRef(&s);  // a cleared variable is ignored
}

// A shape built with a spare reserve of slots and bytes, as the builder leaves it.
ShapeHandle reservedShape() {
    ShapeBuilder b;
    EXPECT_TRUE(newShapeBuilder(&b, 20, 200));
    for (auto pts : {rectPolygon(0, 0, 10, 10), rectPolygon(2, 2, 4, 4)}) {
        // The point count is announced before the points are appended, and both calls use the same
        // number.
        EXPECT_EQ(beginBuiltContour(&b, static_cast<int32_t>(pts.size())), noErr);
        EXPECT_EQ(appendBuiltPoints(&b, pts.data(), static_cast<int32_t>(pts.size())), noErr);
    }
    // The block is unlocked before it is handed on; from here the caller owns it.
    HandleUnlock(b.shape);
    return b.shape;
}

TEST(ShapeHandle, CopyingCompactsAndKeepsContours) {
    ShapeOwner src(reservedShape());
    ShapeOwner dst(newEmptyShape());
    // The destination is locked on purpose: the copy has to resize the block and still give it
    // back locked.
    HandleLock(dst.s);
    copyShapeData(src.s, dst.s);
    EXPECT_TRUE(HandleGetState(dst.s) & kHandleLocked) << "lock state restored";
    HandleUnlock(dst.s);
    EXPECT_EQ(HandleSize(dst.s), shapeDataSize(src.s));
    // Two slots and two records of five points make 148 bytes, whatever the builder held in
    // reserve, and contour 0 starts right after the two slots.
    EXPECT_EQ(HandleSize(dst.s), 20 + 8 + 2 * (20 + 40));
    EXPECT_EQ(contourOffset(*dst.s, 0), 28);
    EXPECT_TRUE(shapesIdentical(src.s, dst.s));

    // A compact source is copied whole, and copying onto itself changes nothing.
    ShapeOwner again(newEmptyShape());
    copyShapeData(dst.s, again.s);
    EXPECT_EQ(memcmp(*again.s, *dst.s, static_cast<size_t>(HandleSize(dst.s))), 0);
    copyShapeData(dst.s, dst.s);
    EXPECT_EQ(memcmp(*again.s, *dst.s, static_cast<size_t>(HandleSize(dst.s))), 0);

    ShapeHandle dup = dst.s;
    // Puts the handle of a new copy into dup. The old handle still belongs to dst, so the copy
    // gets an owner of its own.
    duplicateShapeInPlace(&dup);
    ShapeOwner dupOwner(dup);
    EXPECT_NE(dup, dst.s);
    EXPECT_TRUE(shapesIdentical(dup, dst.s));

    ShapeOwner target(newEmptyShape());
    {
        // The inner scope lifts the limit before the result is looked at; the error code checked
        // below outlives it.
        AllocationLimit limit(0);
        copyShapeData(src.s, target.s);
    }
    EXPECT_TRUE(isEmptyShape(target.s)) << "a failed copy leaves the destination empty";
    EXPECT_EQ(HandleSize(target.s), 20);
    EXPECT_EQ(MemoryLastError(), memFullErr);
}

TEST(ShapeHandle, IdentityComparesPointsOnly) {
    ShapeOwner a(makeShape({{rectPolygon(0, 0, 10, 10)}, {rectPolygon(1, 1, 2, 2)}}));
    ShapeOwner b(makeShape({{rectPolygon(0, 0, 10, 10), kContourBoundsValid}, {rectPolygon(1, 1, 2, 2)}},
                           kEmptyShapeFlags));
    EXPECT_TRUE(shapesIdentical(a.s, b.s)) << "flags and bounds are not compared";
    // Vertex 2 of this rectangle is (1, 2) and moves to (1, 3): one differing point in a later
    // contour is enough.
    setShapeVertexPoint(b.s, 1, 2, 1 << 16, 3 << 16);
    EXPECT_FALSE(shapesIdentical(a.s, b.s));
    ShapeOwner one(makeShape({{rectPolygon(0, 0, 10, 10)}}));
    EXPECT_FALSE(shapesIdentical(a.s, one.s));
    ShapeOwner e1(newEmptyShape()), e2(newEmptyShape());
    EXPECT_TRUE(shapesIdentical(e1.s, e2.s));
}

TEST(ShapeHandle, BoundsMeetWithinSixteenUnits) {
    ShapeOwner a(makeShape({{rectPolygon(0, 0, 10, 10)}}));
    // The top edge lies 8 fixed units below the bottom edge of a, so the boxes do not overlap but
    // are near enough to meet.
    ShapeOwner near(makeShape({{rectPolygon(10 + 8 / 65536.0, 0, 20, 10)}}));
    ShapeOwner far(makeShape({{rectPolygon(20, 20, 30, 30)}}));
    EXPECT_TRUE(shapeBoundsMeet(a.s, near.s));
    EXPECT_FALSE(shapeBoundsMeet(a.s, far.s));
    // Two contours whose union box meets a's, but neither contour does.
    ShapeOwner pair(makeShape({{rectPolygon(20, -5, 30, 5)}, {rectPolygon(-5, 20, 5, 30)}}));
    ShapeOwner two(makeShape({{rectPolygon(0, 0, 10, 10)}, {rectPolygon(40, 40, 50, 50)}}));
    // The union boxes, 0 to 50 and -5 to 30, do overlap, yet the square at 0 to 10 is 10 points
    // away from either contour of the pair. The answer has to come from single contours, not from
    // the shapes' boxes alone.
    EXPECT_FALSE(shapeBoundsMeet(two.s, pair.s));
    ShapeOwner pair2(makeShape({{rectPolygon(20, -5, 30, 5)}, {rectPolygon(5, 5, 8, 8)}}));
    EXPECT_TRUE(shapeBoundsMeet(two.s, pair2.s));
    ShapeOwner empty(newEmptyShape());
    EXPECT_FALSE(shapeBoundsMeet(a.s, empty.s));
}

// A closed Bezier contour of 4 vertices: 15 points, the last triple repeating the first.
ShapeHandle closedBezierSquare() {
    std::vector<FixedPoint> p = asTriples(rectPolygon(0, 0, 10, 10));
    // The three points of a triple start out equal; adding 0, 1 and 2 fixed units makes a read of
    // the wrong one show.
    for (size_t i = 0; i < p.size(); ++i) p[i].h += static_cast<Fixed>(i % 3);  // tell the points apart
    p[12] = p[0], p[13] = p[1], p[14] = p[2];
    return makeShape({{p, kContourBezier}}, kBuildingShapeFlags | kShapeStoredClosed);
}

TEST(ShapeHandle, ClosedStorageWrapsVertexIndexes) {
    ShapeOwner o(closedBezierSquare());
    std::vector<FixedPoint> p = contourPointList(o.s, 0);
    // Four distinct vertices are stored, so -1 wraps to vertex 3, whose point is the middle of its
    // triple at 3 * 3 + 1 = 10, and 4 wraps to vertex 0.
    EXPECT_EQ(shapeVertexPoint(o.s, 0, -1), p[3 * 3 + 1]);
    EXPECT_EQ(shapeVertexPoint(o.s, 0, 4), p[1]);
    EXPECT_EQ(shapeVertexControlBefore(o.s, 0, 2), p[6]);
    EXPECT_EQ(shapeVertexControlAfter(o.s, 0, 2), p[8]);

    setShapeVertexPoint(o.s, 0, 0, 1 << 16, 2 << 16);
    setShapeControlBefore(o.s, 0, 0, 3 << 16, 4 << 16);
    setShapeControlAfter(o.s, 0, 4, 5 << 16, 6 << 16);  // vertex 4 is vertex 0
    std::vector<FixedPoint> q = contourPointList(o.s, 0);
    EXPECT_EQ(q[1], pt(1, 2));
    EXPECT_EQ(q[0], pt(3, 4));
    EXPECT_EQ(q[2], pt(5, 6));
    // Vertex 0 is stored twice, in points 0 to 2 and again in 12 to 14. A write to it has to reach
    // both copies, whichever index names it, or the contour would no longer close.
    EXPECT_EQ(q[12], q[0]);
    EXPECT_EQ(q[13], q[1]);
    EXPECT_EQ(q[14], q[2]);

    // Polygon contours answer their single point for all three and ignore handle writes.
    ShapeOwner poly(makeShape({{rectPolygon(0, 0, 10, 10)}}, kBuildingShapeFlags | kShapeStoredClosed));
    // A rectangle's points start at bottom left and go by way of top left, so vertex 1 is (0, 0)
    // and -1 wraps to vertex 3, (10, 10).
    EXPECT_EQ(shapeVertexControlBefore(poly.s, 0, 1), pt(0, 0));
    EXPECT_EQ(shapeVertexControlAfter(poly.s, 0, -1), pt(10, 10));
    setShapeControlAfter(poly.s, 0, 1, 7 << 16, 7 << 16);
    EXPECT_EQ(contourPointList(poly.s, 0), rectPolygon(0, 0, 10, 10));
    setShapeVertexPoint(poly.s, 0, 0, 11 << 16, 0);
    EXPECT_EQ(contourPointList(poly.s, 0)[4], pt(11, 0)) << "the repeated point follows";
}

TEST(ShapeHandle, OutsideIndexesAreAnsweredSafely) {
    ShapeOwner o(makeShape({{rectPolygon(0, 0, 10, 10)}, {{pt(1, 1)}}}));
    // Copies the raw block, so that a stray write to a flag or count shows as well as one to a
    // point.
    std::vector<uint8_t> before(*o.s, *o.s + HandleSize(o.s));
    struct Case { int16_t c, k; const char* why; };
    const Case cases[] = {{-1, 0, "negative contour"}, {2, 0, "contour past the count"},
                          {0, 5, "vertex past the points"}, {0, -1, "negative vertex of an open shape"},
                          {1, 1, "one-point contour"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // A refused read gives (0, 0) and kind 0, which a real vertex can have too, so a caller
        // that needs to know must check the indexes itself.
        EXPECT_EQ(shapeVertexPoint(o.s, c.c, c.k), (FixedPoint{0, 0}));
        EXPECT_EQ(shapeVertexKind(o.s, c.c, c.k), 0);
        setShapeVertexPoint(o.s, c.c, c.k, 1, 1);
        setShapeVertexKind(o.s, c.c, c.k, 0x10, kKindSet);
        deleteContourVertex(o.s, c.c, c.k);
        EXPECT_EQ(bezierSegmentPoints(o.s, c.c, c.k), nullptr);
    }
    EXPECT_EQ(std::vector<uint8_t>(*o.s, *o.s + HandleSize(o.s)), before);
    EXPECT_EQ(shapeVertexPoint(o.s, 1, 0), pt(1, 1));
    EXPECT_EQ(bezierSegmentPoints(o.s, 1, 0), nullptr) << "a one-point contour has no segment";
}

TEST(ShapeHandle, SegmentPoints) {
    ShapeOwner o(closedBezierSquare());
    FixedPoint* seg = bezierSegmentPoints(o.s, 0, 1);
    // Segment 1 starts at the middle of triple 1, point 3 * 1 + 1 = 4. The pointer leads into the
    // block itself, so it must not be kept across a call that may move the block.
    EXPECT_EQ(seg, contourPoints(shapeContour(o.s, 0)) + 4) << "inside the block";
    ShapeOwner poly(makeShape({{rectPolygon(0, 0, 10, 10)}}));
    seg = bezierSegmentPoints(poly.s, 0, 1);
    ASSERT_NE(seg, nullptr);
    // A polygon stores no controls, so its edge is answered as a straight Bezier segment with each
    // control on its own end point.
    EXPECT_EQ(seg[0], pt(0, 0));
    EXPECT_EQ(seg[1], pt(0, 0));
    EXPECT_EQ(seg[2], pt(0, 10));
    EXPECT_EQ(seg[3], pt(0, 10));
}

TEST(ShapeHandle, InsertingVerticesMovesLaterContours) {
    ShapeOwner o(makeShape({{asTriples({pt(0, 0), pt(0, 10)}), kContourBezier, {1, 0}},
                            {rectPolygon(20, 20, 30, 30)}}));
    std::vector<FixedPoint> second = contourPointList(o.s, 1);

    // Contour 0 has two vertices, so positions 0 to 2 and -1 are accepted and 3 is refused.
    EXPECT_EQ(insertContourVertex(&o.s, 0, 3, 0, pt(1, 1), pt(2, 2), pt(3, 3)), -1) << "past the vertex count";
    EXPECT_EQ(insertContourVertex(&o.s, 2, 0, 0, pt(1, 1), pt(2, 2), pt(3, 3)), -1) << "no such contour";
    EXPECT_EQ(insertContourVertex(&o.s, 0, -2, 0, pt(1, 1), pt(2, 2), pt(3, 3)), -1);
    EXPECT_EQ(shapeContour(o.s, 0)->pointCount, 6);

    // A contour whose 16-bit count cannot take one more vertex.
    for (uint16_t flags : {uint16_t{0}, uint16_t{kContourBezier}}) {
        // 32,766 is the largest multiple of 3 in a signed 16-bit count: one more triple would need
        // 32,769, and one more polygon point 32,768. The refusal must come before the block
        // changes.
        ShapeOwner full(makeShape({{std::vector<FixedPoint>(flags ? 32766 : 32767, pt(1, 1)), flags}}));
        std::vector<uint8_t> before(*full.s, *full.s + HandleSize(full.s));
        EXPECT_EQ(insertContourVertex(&full.s, 0, -1, 0, pt(1, 1), pt(2, 2), pt(3, 3)), -1) << flags;
        EXPECT_EQ(std::vector<uint8_t>(*full.s, *full.s + HandleSize(full.s)), before);
    }

    // The new vertex goes in front of the one now at that index, and the call returns the index it
    // received.
    EXPECT_EQ(insertContourVertex(&o.s, 0, 1, 0x02, pt(1, 4), pt(1, 5), pt(1, 6)), 1);
    EXPECT_EQ(insertContourVertex(&o.s, 0, -1, 0x04, pt(2, 4), pt(2, 5), pt(2, 6)), 3) << "-1 appends";
    EXPECT_EQ(shapeVertexPoint(o.s, 0, 0), pt(0, 0));
    EXPECT_EQ(shapeVertexPoint(o.s, 0, 1), pt(1, 5));
    EXPECT_EQ(shapeVertexControlBefore(o.s, 0, 1), pt(1, 4));
    EXPECT_EQ(shapeVertexPoint(o.s, 0, 2), pt(0, 10));
    EXPECT_EQ(shapeVertexPoint(o.s, 0, 3), pt(2, 5));
    // The kinds move along with their vertices: 1, 0 becomes 1, 2, 0 after the first insertion and
    // 1, 2, 0, 4 after the second.
    const uint8_t kinds[] = {1, 2, 0, 4};
    for (int k = 0; k < 4; ++k) EXPECT_EQ(shapeVertexKind(o.s, 0, static_cast<int16_t>(k)), kinds[k]) << k;
    EXPECT_EQ(contourRecordSize(shapeContour(o.s, 0)), 20 + 12 * 8 + 4);

    // A fifth vertex grows the kind area from 4 to 8 bytes.
    EXPECT_EQ(insertContourVertex(&o.s, 0, 0, 0x11, pt(5, 4), pt(5, 5), pt(5, 6)), 0);
    EXPECT_EQ(contourRecordSize(shapeContour(o.s, 0)), 20 + 15 * 8 + 8);
    EXPECT_EQ(shapeVertexKind(o.s, 0, 0), 0x11);
    EXPECT_EQ(shapeVertexKind(o.s, 0, 4), 4);
    // The fifth vertex takes 28 bytes, 24 for its triple and 4 more of kind area, and the offset
    // of the later contour must move by the same amount to keep finding its points.
    EXPECT_EQ(contourOffset(*o.s, 1), contourEndOffset(o.s, 0));
    EXPECT_EQ(contourPointList(o.s, 1), second) << "the later contour moved intact";
    EXPECT_FALSE(shapeHeader(o.s)->flags & kShapeBoundsValid);

    // Appending to the last contour of a polygon at the very end of the block.
    EXPECT_EQ(insertContourVertex(&o.s, 1, -1, 0, {}, pt(9, 9), {}), 5);
    EXPECT_EQ(shapeVertexPoint(o.s, 1, 5), pt(9, 9));
    EXPECT_EQ(HandleSize(o.s), shapeDataSize(o.s));
}

TEST(ShapeHandle, DeletingVerticesKeepsClosedContoursClosed) {
    ShapeOwner o(makeShape({{rectPolygon(0, 0, 10, 10)}, {rectPolygon(20, 20, 30, 30)}},
                           kBuildingShapeFlags | kShapeStoredClosed));
    int32_t size = HandleSize(o.s);
    std::vector<FixedPoint> second = contourPointList(o.s, 1);
    // The points (10, 0), (0, 0), (0, 10), (10, 10), (10, 0) lose both copies of the first. The
    // new first point (0, 0) is then written at the end, which leaves four.
    deleteContourVertex(o.s, 0, 0);
    std::vector<FixedPoint> p = contourPointList(o.s, 0);
    ASSERT_EQ(p.size(), 4u);
    EXPECT_EQ(p[0], pt(0, 0));
    EXPECT_EQ(p[3], p[0]) << "the new first point is repeated at the end";
    EXPECT_EQ(HandleSize(o.s), size) << "the block keeps its size";
    EXPECT_EQ(contourPointList(o.s, 1), second);

    // Kind bytes close up around the removed vertex.
    ShapeOwner b(makeShape({{asTriples({pt(0, 0), pt(0, 5), pt(0, 10)}), kContourBezier, {0x01, 0x02, 0x00}}}));
    // In this open shape no point is repeated, so three triples simply become two and kinds 1, 2,
    // 0 become 2, 0.
    deleteContourVertex(b.s, 0, 0);
    EXPECT_EQ(shapeContour(b.s, 0)->pointCount, 6);
    EXPECT_EQ(shapeVertexKind(b.s, 0, 0), 0x02);
    EXPECT_EQ(shapeVertexKind(b.s, 0, 1), 0x00);
    EXPECT_EQ(shapeVertexPoint(b.s, 0, 1), pt(0, 10));
}

TEST(ShapeHandle, VertexKindBitsAndTheSelectionFact) {
    std::vector<FixedPoint> p = asTriples({pt(0, 0), pt(0, 5), pt(5, 5), pt(0, 0)});
    ShapeOwner o(makeShape({{p, kContourBezier, {0x04, 0x10, 0x00, 0x04}}},
                           kBuildingShapeFlags | kShapeStoredClosed | kShapeHasSelected));
    // Smooth and symmetric exclude each other, so setting one bit clears the other: 0x04 turns
    // into 0x02, not 0x06.
    setShapeVertexKind(o.s, 0, 0, kVertexSmooth, kKindSet);
    EXPECT_EQ(shapeVertexKind(o.s, 0, 0), 0x02) << "smooth replaces symmetric";
    EXPECT_EQ(shapeVertexKind(o.s, 0, 3), 0x02) << "the repeated vertex follows vertex 0";
    setShapeVertexKind(o.s, 0, 2, 0x01, kKindSet);
    EXPECT_EQ(shapeVertexKind(o.s, 0, 2), 0x01);
    setShapeVertexKind(o.s, 0, 2, 0x13, kKindAssign);
    EXPECT_EQ(shapeVertexKind(o.s, 0, 2), 0x13);
    // Bit 0x10 marks a selected vertex. Clearing it on one vertex must not drop the shape's flag
    // while another still has it, so the flag falls when vertex 1, the last one selected, is
    // cleared.
    setShapeVertexKind(o.s, 0, 2, 0x10, kKindClear);
    EXPECT_TRUE(shapeHeader(o.s)->flags & kShapeHasSelected) << "vertex 1 is still selected";
    setShapeVertexKind(o.s, 0, 1, 0x10, kKindClear);
    EXPECT_FALSE(shapeHeader(o.s)->flags & kShapeHasSelected);
    setShapeVertexKind(o.s, 0, 2, 0x10, kKindSet);
    EXPECT_TRUE(shapeHeader(o.s)->flags & kShapeHasSelected);

    // Without kind bytes every vertex is kind 1 and writes are ignored.
    ShapeOwner plain(makeShape({{p, kContourBezier}}));
    setShapeVertexKind(plain.s, 0, 1, 0x10, kKindSet);
    EXPECT_EQ(shapeVertexKind(plain.s, 0, 1), 1);
}

TEST(ShapeHandle, SelectionIsRestoredOnlyOntoTheSameStructure) {
    std::vector<FixedPoint> p = asTriples({pt(0, 0), pt(0, 5), pt(5, 5)});
    ShapeOwner saved(makeShape({{p, kContourBezier, {0x00, 0x10, 0x00}}}));
    ShapeOwner same(makeShape({{p, kContourBezier, {0x01, 0x00, 0x00}}}));
    ShapeOwner other(makeShape({{asTriples({pt(0, 0), pt(0, 5)}), kContourBezier, {0, 0}}}));
    std::vector<uint8_t> before(*other.s, *other.s + HandleSize(other.s));
    // The saved shape has three vertices and this one two. The structure must be compared before
    // anything is written, as the byte check below shows.
    EXPECT_EQ(restoreSelectedVertices(&saved.s, other.s), paramErr);
    EXPECT_EQ(std::vector<uint8_t>(*other.s, *other.s + HandleSize(other.s)), before);
    EXPECT_EQ(restoreSelectedVertices(&saved.s, same.s), noErr);
    // Selection is added to the kinds already there: vertex 0 keeps its 0x01, and vertex 1 goes
    // from 0 to 0x10.
    EXPECT_EQ(shapeVertexKind(same.s, 0, 0), 0x01);
    EXPECT_EQ(shapeVertexKind(same.s, 0, 1), 0x10);
    ShapeHandle none = nullptr;
    // Having no saved shape means there is nothing to restore, which is not an error.
    EXPECT_EQ(restoreSelectedVertices(&none, same.s), noErr);
}

TEST(ShapeHandle, RemovingContoursClosesTheGap) {
    ShapeOwner o(makeShape({{rectPolygon(0, 0, 1, 1)}, {rectPolygon(2, 2, 3, 3)}, {rectPolygon(4, 4, 5, 5)}}));
    // A refused index comes back as the result, so success has to be tested against noErr.
    EXPECT_EQ(removeShapeContour(o.s, 3), 3) << "an outside index is ignored";
    EXPECT_EQ(removeShapeContour(o.s, -1), -1);
    EXPECT_EQ(shapeHeader(o.s)->contourCount, 3);
    EXPECT_EQ(removeShapeContour(o.s, 0), noErr);
    EXPECT_EQ(shapeHeader(o.s)->contourCount, 2);
    // Three slots stay in the table although two contours remain, so the first record is still
    // found at 20 + 3 * 4 = 32. Readers have to follow the offsets and not work out the start from
    // the contour count.
    EXPECT_EQ(contourOffset(*o.s, 0), 32) << "the offset table keeps its length";
    EXPECT_EQ(contourPointList(o.s, 0), rectPolygon(2, 2, 3, 3));
    EXPECT_EQ(contourPointList(o.s, 1), rectPolygon(4, 4, 5, 5));
    EXPECT_EQ(HandleSize(o.s), 32 + 2 * 60);
    EXPECT_EQ(removeShapeContour(o.s, 1), noErr);
    EXPECT_EQ(contourPointList(o.s, 0), rectPolygon(2, 2, 3, 3));
    EXPECT_EQ(removeShapeContour(o.s, 0), noErr);
    // Removing the last contour also gives up the unused slots and leaves the same 20 bytes as a
    // new empty shape.
    EXPECT_EQ(HandleSize(o.s), 20);
    EXPECT_TRUE(isEmptyShape(o.s));
}

TEST(ShapeHandle, ContoursCopyIntoABuilderTarget) {
    ShapeOwner src(makeShape({{asTriples({pt(0, 0), pt(0, 5), pt(5, 5)}), kContourBezier, {1, 2, 0x10}}}));
    ShapeOwner dst(makeShape({{rectPolygon(0, 0, 10, 10)}}, kBuildingShapeFlags));
    FixedRect r;
    // The bounds are asked for before the copy, so that a box kept from this call would already be
    // in place when the contour is added.
    shapeBounds(dst.s, &r);
    copyContourToBuilder(dst.s, src.s, 0);
    EXPECT_FALSE(HandleGetState(dst.s) & kHandleLocked);
    ASSERT_EQ(shapeHeader(dst.s)->contourCount, 2);
    EXPECT_EQ(contourPointList(dst.s, 1), contourPointList(src.s, 0));
    // The kind bytes have to travel with the points: vertex 2 of the source has 0x10.
    EXPECT_EQ(shapeVertexKind(dst.s, 1, 2), 0x10);
    EXPECT_EQ(contourPointList(dst.s, 0), rectPolygon(0, 0, 10, 10));
    shapeBounds(dst.s, &r);
    EXPECT_EQ(r, (FixedRect{0, 0, 10 << 16, 10 << 16})) << "the target's bounds were made stale";

    // Source and target are one block here. Growing it may move it, so the source contour has to
    // be found again after the resize, not read through an earlier pointer.
    copyContourToBuilder(dst.s, dst.s, 1);  // from a shape onto itself
    ASSERT_EQ(shapeHeader(dst.s)->contourCount, 3);
    EXPECT_EQ(contourPointList(dst.s, 2), contourPointList(src.s, 0));
}

}  // namespace
