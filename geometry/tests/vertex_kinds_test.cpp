/*
 * Checks how vertex kinds are derived from handle positions, how a handle change or a deleted
 * vertex affects the handles and kinds around it, and which angles handles report. The tests build
 * small shapes, call the functions on them and read kinds and control points back through the
 * shape accessors. Points are given as (v, h) with v growing down the page, and Bezier contours
 * are lists of triples: control before, anchor, control after. A control equal to its anchor is a
 * retracted handle, which is what marks a segment end as straight.
 */
#include "geometry/vertex_kinds.h"

#include <gtest/gtest.h>

#include <cmath>

#include "geometry/tests/shape_test_support.h"

namespace {

// Distance in points. Widening to double before subtracting keeps far-apart coordinates from
// overflowing Fixed.
double length(FixedPoint a, FixedPoint b) {
    return std::hypot(static_cast<double>(a.v) - b.v, static_cast<double>(a.h) - b.h) / 65536.0;
}

TEST(VertexKinds, AssignedFromTheHandles) {
    struct Case { FixedPoint before, after; uint8_t kind; const char* why; };
    const Case cases[] = {
        {pt(0, -10), pt(0, 10), kVertexSymmetric, "opposite, 10 and 10 long"},
        {pt(0, -10), pt(0, 12), kVertexSmooth, "opposite, 10 and 12 long"},
        {pt(0, -10), pt(-10, 0), 0, "at a right angle"},
        {pt(0, 0), pt(0, 10), 0, "one handle retracted"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // The vertex under test is the middle one, at the origin; the end vertices have their
        // handles retracted.
        ShapeOwner o(makeShape({{{pt(0, -20), pt(0, -20), pt(0, -20), c.before, pt(0, 0), c.after, pt(0, 20),
                                  pt(0, 20), pt(0, 20)},
                                 kContourBezier}}));
        assignVertexKinds(o.s, 0);
        EXPECT_TRUE(shapeHeader(o.s)->flags & kShapeKindsAssigned);
        EXPECT_EQ(shapeVertexKind(o.s, 0, 1), c.kind);
    }
}

TEST(VertexKinds, StraightSegmentsAndRoomForTheKinds) {
    std::vector<FixedPoint> line = asTriples({pt(0, 0), pt(0, 10)});
    std::vector<FixedPoint> square = rectPolygon(20, 20, 30, 30);
    // A Bezier line, a plain polygon and a Bezier circle, none with kinds yet, so room must be
    // made in all three and the later contours have to move.
    ShapeOwner o(makeShape({{line, kContourBezier}, {square}, {circle(50, 10), kContourBezier}}));
    assignVertexKinds(o.s, 0);
    EXPECT_EQ(shapeVertexKind(o.s, 0, 0), kVertexStraightAfter);
    // No segment follows the last vertex of the line, so it doesn't get the straight flag.
    EXPECT_EQ(shapeVertexKind(o.s, 0, 1), 0);
    for (int k = 0; k < 5; ++k) EXPECT_EQ(shapeVertexKind(o.s, 1, static_cast<int16_t>(k)), 1);
    for (int k = 0; k < 5; ++k) EXPECT_EQ(shapeVertexKind(o.s, 2, static_cast<int16_t>(k)), kVertexSymmetric);
    // The points must come through the move unchanged, and the handle must have grown by exactly
    // the room the kinds take.
    EXPECT_EQ(contourPointList(o.s, 0), line);
    EXPECT_EQ(contourPointList(o.s, 1), square);
    EXPECT_EQ(contourPointList(o.s, 2), circle(50, 10));
    EXPECT_EQ(HandleSize(o.s), shapeDataSize(o.s));

    // Contours that have kinds are left alone unless forced.
    setShapeVertexKind(o.s, 2, 1, kVertexSelected, kKindSet);
    // Every contour has its kinds by now, so neither of the next two calls may change the size.
    int32_t size = HandleSize(o.s);
    assignVertexKinds(o.s, 0);
    EXPECT_EQ(shapeVertexKind(o.s, 2, 1), kVertexSymmetric | kVertexSelected);
    // Forcing works the kinds out from the handles again, which drops the selected bit along with
    // the old value.
    assignVertexKinds(o.s, 1);
    EXPECT_EQ(shapeVertexKind(o.s, 2, 1), kVertexSymmetric);
    EXPECT_EQ(HandleSize(o.s), size);
}

// One smooth or symmetric vertex between two corners, handles along the h axis.
ShapeHandle threeVertices(uint8_t middleKind) {
    // Both handles of the middle vertex start 5 long, so a kept length can be told from a copied
    // one.
    return makeShape({{{pt(0, -20), pt(0, -20), pt(0, -15), pt(0, -5), pt(0, 0), pt(0, 5), pt(0, 15), pt(0, 20),
                        pt(0, 20)},
                       kContourBezier,
                       {0, middleKind, 0}}});
}

TEST(VertexKinds, MovingOneHandleKeepsTheOtherInLine) {
    ShapeOwner sym(threeVertices(kVertexSymmetric));
    // The opposite handle of a symmetric vertex goes from 5 to 10 long, to match the one that was
    // moved.
    setControlAfterKeepingKind(sym.s, 0, 1, 6 << 16, 8 << 16);  // 10 long, down and right
    EXPECT_EQ(shapeVertexControlAfter(sym.s, 0, 1), pt(6, 8));
    FixedPoint before = shapeVertexControlBefore(sym.s, 0, 1);
    EXPECT_NEAR(before.v / 65536.0, -6, 1e-3);
    EXPECT_NEAR(before.h / 65536.0, -8, 1e-3);

    ShapeOwner smooth(threeVertices(kVertexSmooth));
    setControlAfterKeepingKind(smooth.s, 0, 1, 6 << 16, 8 << 16);
    before = shapeVertexControlBefore(smooth.s, 0, 1);
    // The direction opposite (6, 8) is (-0.6, -0.8); times the old length of 5 that gives (-3,
    // -4).
    EXPECT_NEAR(length(before, pt(0, 0)), 5, 1e-3) << "a smooth vertex keeps the length";
    EXPECT_NEAR(before.v / 65536.0, -3, 1e-3);
    EXPECT_NEAR(before.h / 65536.0, -4, 1e-3);

    ShapeOwner corner(threeVertices(0));
    setControlAfterKeepingKind(corner.s, 0, 1, 6 << 16, 8 << 16);
    // A corner ties its handles to nothing, so the other one stays where it was.
    EXPECT_EQ(shapeVertexControlBefore(corner.s, 0, 1), pt(0, -5));

    setControlBeforeKeepingKind(sym.s, 0, 1, 0, -(20 << 16));
    FixedPoint after = shapeVertexControlAfter(sym.s, 0, 1);
    EXPECT_NEAR(after.v / 65536.0, 0, 1e-3);
    EXPECT_NEAR(after.h / 65536.0, 20, 1e-3);
}

TEST(VertexKinds, AStraightSegmentIntoASmoothVertexMakesACorner) {
    ShapeOwner o(makeShape({{{pt(0, -20), pt(0, -20), pt(0, -20), pt(0, -5), pt(0, 0), pt(0, 5), pt(0, 15),
                              pt(0, 20), pt(0, 20)},
                             kContourBezier,
                             {kVertexStraightAfter, kVertexSmooth, 0}}}));
    // Vertex 0 is flagged straight after, so the handle at the far end of that segment must go
    // onto its anchor. Only that handle moves; the one after the vertex keeps its place.
    adjustControlBefore(o.s, 0, 1);
    EXPECT_EQ(shapeVertexKind(o.s, 0, 1), 0);
    EXPECT_EQ(shapeVertexControlBefore(o.s, 0, 1), pt(0, 0));
    EXPECT_EQ(shapeVertexControlAfter(o.s, 0, 1), pt(0, 5));
}

TEST(VertexKinds, DeletingAVertexReaimsItsNeighbours) {
    // Removing the middle vertex puts a straight segment into a smooth end vertex.
    ShapeOwner o(makeShape({{{pt(0, -20), pt(0, -20), pt(0, -20), pt(0, -5), pt(0, 0), pt(0, 5), pt(5, 15),
                              pt(0, 20), pt(-5, 25)},
                             kContourBezier,
                             {kVertexStraightAfter, 0, kVertexSmooth}}}));
    // Vertex 0 keeps its straight flag and now leads directly to the old vertex 2, which becomes
    // vertex 1 and has to give up its smooth kind.
    deleteContourVertex(o.s, 0, 1);
    EXPECT_EQ(shapeContour(o.s, 0)->pointCount, 6);
    EXPECT_EQ(shapeVertexKind(o.s, 0, 1), 0) << "made a corner";
    EXPECT_EQ(shapeVertexControlBefore(o.s, 0, 1), pt(0, 20));
}

TEST(VertexKinds, HandleAngles) {
    // The middle vertex of a straight horizontal line drawn left to right.
    ShapeOwner o(makeShape({{asTriples({pt(0, 0), pt(0, 10), pt(0, 20)}), kContourBezier, {1, kVertexSmooth, 0}}}));
    // Both handles are retracted here, so the angles come from the neighbouring segments: back to
    // the left is 180, on to the right is 0.
    EXPECT_EQ(vertexAngleBefore(o.s, 0, 1), 180 << 16);
    EXPECT_EQ(vertexAngleAfter(o.s, 0, 1), 0);
    // A corner at a right angle: the handles take the directions of their segments.
    ShapeOwner l(makeShape({{asTriples({pt(0, 0), pt(0, 10), pt(10, 10)}), kContourBezier, {1, 0, 0}}}));
    EXPECT_EQ(vertexAngleBefore(l.s, 0, 1), 180 << 16);
    EXPECT_EQ(vertexAngleAfter(l.s, 0, 1), 90 << 16) << "down the page is clockwise";
    // A handle off its anchor gives its own direction.
    ShapeOwner c(makeShape({{circle(50, 10), kContourBezier}}));
    // The control after the circle's first vertex points straight up the page, which is -90 and
    // not 270 because angles are kept above -180 and up to 180.
    EXPECT_EQ(vertexAngleAfter(c.s, 0, 0), -90 << 16);
    EXPECT_EQ(vertexAngleBefore(c.s, 0, 1), 180 << 16);
    EXPECT_NEAR(bisectorAngle(pt(0, -1), pt(0, 1)), M_PI / 2, 1e-9);
    // There is no contour 5, so the answer is the marker for a missing tangent.
    EXPECT_EQ(tangentIntoVertex(c.s, 5, 0), (FixedPoint{-kFixedOne, -kFixedOne}));
}

}  // namespace
