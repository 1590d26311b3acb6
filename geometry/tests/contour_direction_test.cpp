// Reversing, orienting, joining and splitting contours.
#include "geometry/contour_direction.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "geometry/shape_boolean.h"
#include "geometry/shape_bounds.h"
#include "geometry/curve_flattening.h"
#include "geometry/tests/geometry_test_support.h"
#include "geometry/tests/shape_oracles.h"
#include "toolbox/api_error.h"

namespace {

TEST(ContourDirection, ReversingTheRectangleShape) {
    ShapeOwner s(newRectShape({F(0), F(0), F(10), F(20)}));
    std::vector<FixedPoint> before = contourPointList(s.s, 0);
    // The bit is read beforehand, so the test holds whichever way newRectShape stores its contour.
    uint16_t reversedBit = contourAt(*s.s, 0)->flags & kContourReversed;
    EXPECT_FALSE(reverseContour(s.s, 0));
    // The header says known simple, simple, stored closed: the reversed bit flips.
    EXPECT_EQ(contourAt(*s.s, 0)->flags & kContourReversed, reversedBit ^ kContourReversed);
    std::vector<FixedPoint> after = contourPointList(s.s, 0);
    EXPECT_EQ(after, std::vector<FixedPoint>(before.rbegin(), before.rend()));
    // The rectangle mark goes with the first reversal although the outline still is one, while the
    // facts stay marked as valid.
    EXPECT_FALSE(contourAt(*s.s, 0)->flags & kContourIsRectangle);
    EXPECT_TRUE(contourAt(*s.s, 0)->flags & kContourFactsValid);
    EXPECT_TRUE(reverseContour(s.s, 0));
    EXPECT_EQ(contourPointList(s.s, 0), before);
    EXPECT_EQ(contourAt(*s.s, 0)->flags & kContourReversed, reversedBit);
}

TEST(ContourDirection, ReversingABezierContourWithKinds) {
    // In each triple b is the control before the anchor a, and c the one after it. Reversing the
    // whole list also swaps these roles: c1 now comes before a1, as a contour run backwards needs.
    FixedPoint b0 = P(0, 1), a0 = P(0, 2), c0 = P(0, 3), b1 = P(1, 1), a1 = P(1, 2), c1 = P(1, 3);
    ShapeOwner s(makeShape({ContourData{{b0, a0, c0, b1, a1, c1}, kContourBezier}}));
    reverseContour(s.s, 0);
    EXPECT_EQ(contourPointList(s.s, 0), (std::vector<FixedPoint>{c1, a1, b1, c0, a0, b0}));

    ShapeOwner k(makeShape({ContourData{asTriples({P(0, 0), P(0, 1), P(1, 1), P(1, 0)}), kContourBezier, {1, 1, 0, 0}}}));
    reverseContour(k.s, 0);
    const uint8_t* kinds = contourKinds(contourAt(*k.s, 0));
    // A kind belongs to the segment that leaves its vertex, so a plain mirror image, 0 0 1 1,
    // would be wrong. The three segments between the four vertices have kinds 1, 1, 0 and become
    // 0, 1, 1; the last entry keeps its place.
    EXPECT_EQ(std::vector<int>(kinds, kinds + 4), (std::vector<int>{0, 1, 1, 0}));
    reverseContour(k.s, 0);
    // kinds points into the shape's block, so it is fetched again after the shape has been
    // changed.
    kinds = contourKinds(contourAt(*k.s, 0));
    EXPECT_EQ(std::vector<int>(kinds, kinds + 4), (std::vector<int>{1, 1, 0, 0}));
}

TEST(ContourDirection, JoiningShapes) {
    ShapeOwner a(shapeOf({rectContour(0, 0, 10, 10)})), b(shapeOf({rectContour(20, 20, 30, 30)}));
    ShapeOwner empty(newEmptyShape()), r(newEmptyShape());
    joinShapes(empty.s, b.s, r.s);
    EXPECT_TRUE(shapesIdentical(r.s, b.s));
    // The result handle is also the first operand here, so joinShapes must cope with writing over
    // its own source. The second operand's contours follow the first's.
    joinShapes(a.s, b.s, a.s);
    ASSERT_EQ(shapeHeader(a.s)->contourCount, 2);
    EXPECT_EQ(shapeHeader(a.s)->flags, 0x80A0);
    EXPECT_EQ(contourPointList(a.s, 1), contourPointList(b.s, 0));
}

TEST(ContourDirection, JoiningContoursThroughBridges) {
    ShapeOwner one(shapeOf({rectContour(0, 0, 10, 10)}));
    std::vector<FixedPoint> before = contourPointList(one.s, 0);
    // A single contour needs no bridge: the call succeeds and leaves the points as they were.
    EXPECT_EQ(joinContours(one.s), noErr);
    EXPECT_EQ(contourPointList(one.s, 0), before);

    DPolygon squares{rectContour(0, 0, 10, 10), rectContour(0, 20, 10, 30)};
    ShapeOwner two(shapeOf(squares));
    EXPECT_EQ(joinContours(two.s), noErr);
    ASSERT_EQ(shapeHeader(two.s)->contourCount, 1);
    // Five points from each closed square, and one more where the bridge comes back to the vertex
    // it left: 5 + 5 + 1.
    EXPECT_EQ(contourAt(*two.s, 0)->pointCount, 11);
    // The bridge runs there and back, so the even-odd area is that of both squares.
    EXPECT_NEAR(totalSignedArea(polygonOf(two.s)), 200, 1e-9);
}

// The straight segments of a Bezier shape, bridges among them, as two-point contours.
DPolygon straightSegmentsOf(ShapeHandle s) {
    DPolygon out;
    for (int c = 0; c < shapeHeader(s)->contourCount; ++c) {
        std::vector<FixedPoint> p = contourPointList(s, c);
        // k walks the anchors, at 1, 4, 7 and so on. A segment is straight here when the control
        // after its first anchor and the control before its second both sit on their anchors. The
        // triple layout is taken for granted, so a polygon contour passed in would be misread.
        for (size_t k = 1; k + 3 < p.size(); k += 3) {
            if (p[k + 1] == p[k] && p[k + 2] == p[k + 3]) {
                out.push_back({{p[k].v / 65536.0, p[k].h / 65536.0}, {p[k + 3].v / 65536.0, p[k + 3].h / 65536.0}});
            }
        }
    }
    return out;
}

TEST(ContourDirection, JoiningContoursWithCurves) {
    ContourData inner = circleContour(30, 30, 10);
    // With the inner circle turning the other way its signed area is negative, so the total is pi
    // * (400 - 100), the 300 pi of the table.
    std::reverse(inner.points.begin(), inner.points.end());  // a hole turns the other way
    struct Case { std::vector<ContourData> contours; double area; const char* why; };
    const Case cases[] = {
        {{circleContour(20, 20, 10), ContourData{rectPolygon(0, 40, 20, 60)}}, M_PI * 100 + 400, "a circle and a polygon square"},
        {{circleContour(30, 30, 20), inner}, M_PI * 300, "a ring of two circles"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        ShapeOwner s(makeShape(c.contours));
        DPolygon before = flattenedPolygonOf(s.s);
        ASSERT_EQ(joinContours(s.s), noErr);
        ASSERT_EQ(shapeHeader(s.s)->contourCount, 1);
        const ShapeContour* joined = contourAt(*s.s, 0);
        EXPECT_TRUE(joined->flags & kContourBezier);
        // Both contours of five vertices, and the vertex repeated where the bridge returns.
        EXPECT_EQ(joined->pointCount, 33);
        DPolygon after = flattenedPolygonOf(s.s);
        // The wide tolerance covers the difference between cubic arcs and true circles. The
        // comparison after it sets the joined shape against the flattened original, so it can be
        // far tighter.
        EXPECT_NEAR(totalSignedArea(before), c.area, 1e-3 * c.area) << "the fixture's cubic circles";
        EXPECT_NEAR(totalSignedArea(after), totalSignedArea(before), 1e-3);
        // The rule returns its first argument alone: a sample must be inside the joined outline
        // exactly when it was inside the original. The straight segments stand in as the second
        // operand without affecting the expected answer.
        SampleReport r = sampleAgainst(before, straightSegmentsOf(s.s), after, [](bool in, bool) { return in; }, 80);
        // Without a floor on the samples tested, a run that skipped nearly everything would also
        // report none wrong.
        EXPECT_GT(r.tested, 3000);
        EXPECT_EQ(r.wrong, 0);
        EXPECT_FALSE(shapeHeader(s.s)->flags & kShapeBoundsValid);
    }
}

TEST(ContourDirection, JoiningContoursWithoutRoom) {
    const std::vector<ContourData> polygons{{rectPolygon(0, 0, 10, 10)}, {rectPolygon(0, 20, 10, 30)}};
    const std::vector<ContourData> mixed{circleContour(20, 20, 10), ContourData{rectPolygon(0, 40, 20, 60)}};
    // Room for the curved shape to take its Bezier form (a new block beside the old one
    // while it grows) but not for the work block, larger than the shape.
    ShapeOwner converted(makeShape(mixed));
    ASSERT_EQ(convertToBezierContours(converted.s, 1), noErr);
    // The size is measured on a throwaway shape, so the third case can allow just enough for the
    // conversion, plus 16 bytes.
    int32_t convertedSize = HandleSize(converted.s);
    struct Case { const std::vector<ContourData>* contours; int64_t room; bool bezierAfter; const char* why; };
    const Case cases[] = {
        {&polygons, 0, false, "polygons"},
        {&mixed, 0, false, "curves, no room to convert"},
        {&mixed, convertedSize + 16, true, "curves converted, no room for the work block"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        ShapeOwner s(makeShape(*c.contours));
        FixedRect bounds;
        // The rectangle itself is not used. Asking for it first means the later check that the
        // bounds are no longer marked valid is made on a shape that has been measured.
        shapeBounds(s.s, &bounds);
        DPolygon before = flattenedPolygonOf(s.s);
        {
            // The limit ends with this block, because the flattening below needs memory again.
            AllocationLimit limit(c.room);
            EXPECT_EQ(joinContours(s.s), memFullErr);
        }
        ASSERT_EQ(shapeHeader(s.s)->contourCount, 2);
        // Contour 1 is the polygon square of the mixed shape, so its Bezier flag tells whether the
        // conversion ran. In the third case the converted form stays although the join failed,
        // with the same two contours and area.
        EXPECT_EQ(static_cast<bool>(contourAt(*s.s, 1)->flags & kContourBezier), c.bezierAfter);
        EXPECT_FALSE(shapeHeader(s.s)->flags & kShapeBoundsValid);
        EXPECT_NEAR(totalSignedArea(flattenedPolygonOf(s.s)), totalSignedArea(before), 1e-3);
    }
}

TEST(ContourDirection, RandomDraws) {
    EXPECT_EQ(randomUpTo(0), 0);
    int16_t a = randomUpTo(1000), b = randomUpTo(1000), c = randomUpTo(1000);
    // Three equal draws out of 1001 values would come up by chance about once in a million; a seed
    // that stood still would give them every time.
    EXPECT_FALSE(a == b && b == c) << "the seed advances";
    for (int i = 0; i < 100; ++i) {
        int16_t v = randomUpTo(7);
        EXPECT_GE(v, 0);
        // The upper limit is itself a possible draw: randomUpTo(7) has eight values.
        EXPECT_LE(v, 7);
    }
}

TEST(ContourDirection, SplittingIntoParts) {
    ShapeOwner empty(newEmptyShape());
    EXPECT_EQ(splitShapeIntoParts(empty.s, 1), nullptr);

    DPolygon ring{rectContour(0, 0, 30, 30), reversed(rectContour(10, 10, 20, 20))};
    ShapeOwner s(shapeOf(ring));
    // With 1 the hole stays with the contour around it, giving one part. The array ends with a
    // null handle, and the caller disposes of the parts first and then of the array.
    ShapeHandle* grouped = splitShapeIntoParts(s.s, 1);
    ASSERT_NE(grouped, nullptr);
    ASSERT_TRUE(grouped[0]);
    EXPECT_EQ(shapeHeader(grouped[0])->contourCount, 2);
    EXPECT_FALSE(grouped[1]);
    disposeHandleRef(&grouped[0]);
    PtrDispose(grouped);

    ShapeHandle* parts = splitShapeIntoParts(s.s, 0);
    ASSERT_NE(parts, nullptr);
    int count = 0;
    for (; parts[count]; ++count) {
        ASSERT_EQ(shapeHeader(parts[count])->contourCount, 1);
        // The inner square went in reversed, so as a part of its own it must have been turned
        // round to have a positive area.
        EXPECT_GT(signedArea(polygonOf(parts[count])[0]), 0) << "each part turns the standard way";
        disposeHandleRef(&parts[count]);
    }
    EXPECT_EQ(count, 2);
    PtrDispose(parts);
    EXPECT_EQ(polygonOf(s.s).size(), 2u) << "the shape itself is unchanged";
}

TEST(ContourDirection, ScalingAndPointArrays) {
    FixedPoint pts[3] = {P(1, 2), P(3, 4), P(5, 6)};
    Handle copy = reversedPointCopy(pts, 3);
    ASSERT_TRUE(copy);
    // The copy is compared while pts still has its first order; reversing in place before this
    // would make the expected values wrong.
    EXPECT_EQ(HandleAs<FixedPoint>(copy)[0], pts[2]);
    EXPECT_EQ(HandleAs<FixedPoint>(copy)[2], pts[0]);
    HandleDispose(copy);
    reversePointArray(pts, 3);
    EXPECT_EQ(pts[0], P(5, 6));
    // The temporary shape and point list live until the end of the full expression, so the pointer
    // from data() stays good during the call.
    EXPECT_EQ(pointListContourOrientation(contourPointList(ShapeOwner(shapeOf({rectContour(0, 0, 1, 1)})).s, 0).data(), 5, false), -1);
}

TEST(ContourDirection, ShapesFromPointLists) {
    const FixedPoint square[] = {pt(0, 0), pt(0, 10), pt(10, 10), pt(10, 0), pt(0, 0)};
    ShapeOwner made(newShapeFromPoints(square, 5));
    ASSERT_TRUE(made.s);
    EXPECT_EQ(lastErrorCode(), 0);
    EXPECT_EQ(shapeHeader(made.s)->contourCount, 1);
    FixedRect bounds;
    shapeBounds(made.s, &bounds);
    EXPECT_EQ(bounds, (FixedRect{0, 0, 10 << 16, 10 << 16}));

    struct Case { const FixedPoint* points; int16_t count; int32_t code; const char* why; };
    const Case cases[] = {
        {nullptr, 5, 4, "no points"},
        {square, -1, 5, "a negative count"},
        {square, 4094, 5, "more points than a polygon block holds"},
    };
    // square holds five points, so the count of 4094 must be refused before any points are read. A
    // refusal gives the same code as return value and as last error, and leaves out null.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        ShapeHandle out = nullptr;
        EXPECT_EQ(shapeFromPoints(c.points, c.count, kFixedOne, &out), c.code);
        EXPECT_EQ(lastErrorCode(), c.code);
        EXPECT_FALSE(out);
    }
}

}  // namespace
