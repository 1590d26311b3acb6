// Arcs, dots, caps and arrowheads against their geometry in double precision.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "geometry/arc_pieces.h"
#include "geometry/shape_builder.h"
#include "geometry/shape_handle.h"
#include "geometry/tests/geometry_test_support.h"
#include "geometry/tests/shape_test_support.h"

namespace {

// The difference is taken in 16.16 before D turns it into a double, so the two points must lie
// less than 32768 points apart on each axis.
double len(FixedPoint a, FixedPoint b) { return std::hypot(D(a.v - b.v), D(a.h - b.h)); }

TEST(ArcPieces, ArcsAreSegmentsOnTheCircle) {
    // points follows from the angle: an arc is cut into pieces of at most 45 degrees, and k pieces
    // sharing their joints take 3k + 1 points. A quarter circle is 2 pieces and 7 points, a half
    // circle 4 and 13, and 1.2 radians (68.75 degrees) needs 2 pieces, so 7 again.
    struct Case { FixedPoint start, end; int points; const char* why; };
    const FixedPoint c = P(100, 100);
    const Case cases[] = {
        {P(100, 150), P(150, 100), 7, "quarter circle, clockwise"},
        {P(150, 100), P(100, 150), 7, "quarter circle, the other way"},
        {P(100, 150), P(100, 50), 13, "half circle: four segments, the middle point once"},
        {P(100, 150), P(100 + 50 * std::sin(0.5), 100 + 50 * std::cos(0.5)), 4, "under 45 degrees: one segment"},
        {P(100, 150), P(100 - 50 * std::sin(1.2), 100 + 50 * std::cos(1.2)), 7, "about 70 degrees"},
    };
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.why);
        FixedPoint out[16];
        // The return value points just past the last point written, so end - out is the count and
        // end[-1] the arc's end.
        FixedPoint* end = arcToBezier(out, c, cs.start, cs.end);
        ASSERT_EQ(end - out, cs.points);
        EXPECT_EQ(out[0], cs.start);
        EXPECT_EQ(end[-1], cs.end);
        // Stepping by 3 reuses the joint, so the last point of one segment is the first of the
        // next; with 7 points j takes 0 and 3.
        for (int j = 0; j + 3 < cs.points; j += 3) {
            BezierSegment s{out[j], out[j + 1], out[j + 2], out[j + 3]};
            for (int i = 0; i <= 16; ++i) {
                RefPoint p = reference(s, i / 16.0);
                EXPECT_NEAR(std::hypot(p.v - 100, p.h - 100), 50, 0.02);
            }
        }
    }
    FixedPoint q[8];
    arcToBezier(q, c, P(100, 150), P(150, 100));
    // A 45-degree piece has handles of 4/3 * tan(45 / 4 degrees) = 0.2652 times the radius, about
    // 13.26 points here.
    EXPECT_NEAR(len(q[0], q[1]), 0.2652 * 50, 0.01);
    // 46341 / 65536 is 0.7071, the cosine of 45 degrees; the result is the ratio of the line above
    // as a percentage.
    EXPECT_NEAR(D(arcHandlePercent(46341)), 26.51, 0.02);
}

TEST(ArcPieces, DotsHaveTheirPointsAndFlags) {
    ShapeBuilder b;
    ASSERT_TRUE(newShapeBuilder(&b, 2, 60));
    ShapeOwner owner(b.shape);
    appendSquareDot(F(10), F(20), F(2), &b);
    appendRoundDot(F(10), F(20), F(3), &b);
    ASSERT_EQ(shapeContourCount(b.shape), 2);
    const std::vector<FixedPoint> square = contourPointList(b.shape, 0);
    ASSERT_EQ(square.size(), 15u);
    EXPECT_EQ(shapeContour(b.shape, 0)->flags, 0x032A);
    // Half width 2 about (10, 20), from the bottom left up and round to the start again. Five
    // corners written three times over give the 15 points, so the handles are retracted and the
    // sides straight.
    const FixedPoint corners[5] = {P(12, 18), P(8, 18), P(8, 22), P(12, 22), P(12, 18)};
    for (int i = 0; i < 15; ++i) EXPECT_EQ(square[i], corners[i / 3]);
    const std::vector<FixedPoint> round = contourPointList(b.shape, 1);
    ASSERT_EQ(round.size(), 27u);
    EXPECT_EQ(shapeContour(b.shape, 1)->flags, 0x0328);
    // The 27 points are nine triples of handle, anchor, handle: eight 45-degree arcs and the
    // closing repeat. Index 1 is the first anchor and 25 = 3 * 8 + 1 the last, both at the bottom,
    // 10 + 3.
    EXPECT_EQ(round[1], P(13, 20));
    EXPECT_EQ(round[25], P(13, 20));
    // The handles around the start lie on the tangent there, on either side.
    EXPECT_EQ(round[0].v, round[1].v);
    EXPECT_EQ(round[26].v, round[1].v);
    // It runs westward there (clockwise on the page, from the bottom).
    EXPECT_GT(round[0].h, round[1].h);
    EXPECT_LT(round[26].h, round[1].h);
}

TEST(ArcPieces, CapsRunFromEdgeToEdge) {
    // A stroke arriving eastward at (10, 50) with half width 4: edges at v 6 and 14.
    struct Case { int16_t kind; Fixed w; int added; Fixed tipH; const char* why; };
    const Case cases[] = {
        {kCapButt, F(4), 3, F(50), "butt: one straight segment"},
        {kCapSquare, F(4), 9, F(54), "square: reaches w beyond the end"},
        {kCapRound, F(4), 12, F(54), "round: a half circle"},
        {kCapRoundShortened, F(1), 12, F(51), "thin round: a half octagon"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        ShapeBuilder b;
        ASSERT_TRUE(newShapeBuilder(&b, 1, 40));
        ShapeOwner owner(b.shape);
        ASSERT_EQ(beginBuiltContour(&b, 3), noErr);
        // The cap carries on from a contour already standing at the near edge, so that edge goes
        // in first, as three equal points. With w = 4 it lies at v = 6 and the cap has to finish
        // at v = 14.
        const FixedPoint edge = P(10 - D(c.w), 50);
        const FixedPoint start[3] = {edge, edge, edge};
        appendBuiltPoints(&b, start, 3);
        ASSERT_EQ(appendLineCap(P(10, 50), P(10, 0), &b, 0, c.w, c.kind, true, false, kFixedOne), noErr);
        std::vector<FixedPoint> pts = contourPointList(b.shape, 0);
        ASSERT_EQ(static_cast<int>(pts.size()), 3 + c.added);
        EXPECT_EQ(pts.back(), P(10 + D(c.w), 50));
        Fixed far = 0;
        // The largest h is the cap's reach. Handles may be included: those at the round cap's tip
        // run along v and so do not pass it.
        for (FixedPoint p : pts) far = std::max(far, p.h);
        EXPECT_NEAR(D(far), D(c.tipH), 0.01);
        if (c.kind == kCapRoundShortened) {
            // Here i is 3, 6, 9 and 12, the first control of a segment, and i - 1 is the point
            // that segment leaves.
            for (size_t i = 3; i + 1 < pts.size(); i += 3) EXPECT_EQ(pts[i], pts[i - 1]);  // retracted handles
        }
    }
}

TEST(ArcPieces, ArrowheadsByStyleAndThinLinesAtTwoPoints) {
    // sizes lists the point counts in the order the contours are appended: 6 for a head, 8 for a
    // tail.
    struct Case { int16_t style; int contours; std::vector<int> sizes; const char* why; };
    const Case cases[] = {
        {0, 0, {}, "none"},
        {1, 1, {6}, "head at the second end"},
        {2, 1, {6}, "head at the first end"},
        {3, 2, {8, 6}, "tail first, head second"},
        {4, 2, {6, 8}, "head first, tail second"},
        {7, 2, {6, 6}, "heads at both ends"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        ShapeOwner s(newEmptyShape());
        appendArrowheads(P(0, 0), P(0, 10), P(0, 100), P(0, 90), false, false, c.style, F(4), s.s);
        ASSERT_EQ(shapeContourCount(s.s), c.contours);
        for (int i = 0; i < c.contours; ++i) {
            EXPECT_EQ(contourPointCount(shapeContour(s.s, i)), c.sizes[i]);
            EXPECT_TRUE(shapeContour(s.s, i)->flags & 0x0200);
        }
    }
    // The head at the second end: its tip on the end, its barbs back along the line.
    ShapeOwner head(newEmptyShape());
    appendArrowheads(P(0, 0), P(0, 10), P(0, 100), P(0, 90), false, false, 1, F(16), head.s);
    std::vector<FixedPoint> h = contourPointList(head.s, 0);
    EXPECT_EQ(h[0], P(0, 100));
    // At width 16 the barbs lie 74 back from the tip (100 - 74 = 26) and 20 to either side; h[1]
    // and h[4] mirror each other across the line.
    EXPECT_EQ(h[1], P(20, 26));
    EXPECT_EQ(h[4], P(-20, 26));
    // Below two points wide a line's head has the size of a two-point line's.
    ShapeOwner thin(newEmptyShape()), two(newEmptyShape());
    appendArrowheads(P(0, 0), P(0, 10), P(0, 100), P(0, 90), false, false, 1, F(0.5), thin.s);
    appendArrowheads(P(0, 0), P(0, 10), P(0, 100), P(0, 90), false, false, 1, F(2), two.s);
    EXPECT_EQ(contourPointList(thin.s, 0), contourPointList(two.s, 0));
}

TEST(ArcPieces, ParameterAtDistanceFindsTheBase) {
    const BezierSegment s = seg(P(0, 0), P(0, 30), P(0, 60), P(0, 90));
    // Measured from the segment's start, which is the line's end.
    const Fixed t = parameterAtDistance(F(0.1), 0, P(0, 0), s, F(6));
    // Handles at thirds make the speed constant, so 6 points along is t = 6 / 90, about 0.067. The
    // check goes through the point at t, so its tolerance is in points.
    EXPECT_NEAR(D(segmentPointAt(s, t).h), 6, 0.01);
}

}  // namespace
