// Stroke piece outlines: dots, corner pieces, rings and stripes.
#include <gtest/gtest.h>

#include <cstring>

#include "geometry/offset_run.h"
#include "geometry/arc_pieces.h"
#include "geometry/point_in_shape.h"
#include "geometry/shape_builder.h"
#include "geometry/stroke_pieces.h"
#include "geometry/tests/geometry_test_support.h"
#include "geometry/tests/shape_test_support.h"
#include "geometry/tests/stroke_test_support.h"

namespace {

ShapeHandle line(std::vector<FixedPoint> pts) { return makeShape({{asTriples(pts), kContourBezier}}); }

// Outlines contour 0 of the path into a fresh builder and answers how many contours came out. The
// checks are EXPECTs because an ASSERT can't return from a function that answers a value.
int outlineCount(ShapeHandle path, Fixed w, int16_t cap, int16_t join, bool corner, ShapeHandle* result = nullptr) {
    ShapeBuilder b;
    EXPECT_TRUE(newShapeBuilder(&b, 4, 100));
    EXPECT_EQ(outlineStrokePiece(path, nullptr, w, cap, join, 0, corner, &b, 0), noErr);
    HandleUnlock(b.shape);
    const int n = shapeContourCount(b.shape);
    // A caller that passes result takes over the handle and must dispose of it; otherwise it is
    // freed here, after the count has been read.
    if (result) *result = b.shape;
    else disposeHandleRef(&b.shape);
    return n;
}

TEST(StrokePieces, ShortRoundCappedPiecesBecomeDots) {
    struct Case { Fixed w; uint16_t flags; const char* why; };
    const Case cases[] = {{F(3), 0x032A, "below 4.0 wide: a square"}, {F(6), 0x0328, "wider: a circle"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // The two points lie only 0.5 apart, far less than either width.
        ShapeOwner path(line({P(10, 10), P(10, 10.5)}));
        ShapeHandle out;
        ASSERT_EQ(outlineCount(path.s, c.w, kCapRound, kJoinRound, false, &out), 1);
        EXPECT_EQ(shapeContour(out, 0)->flags, c.flags);
        disposeHandleRef(&out);
    }
}

TEST(StrokePieces, CornerPiecesGetAWedgeOnTheOuterSide) {
    // The path is an upside-down V whose tip is at v = 0, h = 30, so the outer side of the corner
    // lies above it, at negative v.
    ShapeOwner path(line({P(50, 0), P(0, 30), P(50, 60)}));
    for (int16_t join : {kJoinBevel, kJoinMiter, kJoinRound}) {
        SCOPED_TRACE(join);
        ShapeHandle out;
        EXPECT_EQ(outlineCount(path.s, F(6), kCapButt, join, true, &out), 3);  // two runs and the wedge
        // At width 6 the bevel's edge crosses h = 30 at about v = -1.54 and the miter's tip
        // reaches about -5.83. A point at -2 is therefore covered by the miter and the round join
        // but not by the bevel, whose answer isn't checked.
        EXPECT_TRUE(pointInShape(F(-2), F(30), out, nullptr, nullptr, false) || join == kJoinBevel);
        disposeHandleRef(&out);
        // Without the corner request the same path gives a single contour, whatever the join.
        EXPECT_EQ(outlineCount(path.s, F(6), kCapButt, join, false), 1);
    }
}

TEST(StrokePieces, StripesByMode) {
    // A horizontal line at v = 50. Width 16 covers v from 42 to 58, and the quarter stripes leave
    // bands at 42 to 46 and 54 to 58, so 50 is in the gap.
    ShapeOwner path(line({P(50, 0), P(50, 100)}));
    const DashStripeRecord r = styleRecord(1, {0.25, 0.5, 0.25});
    struct Case { int32_t flags; int contours; std::vector<double> in, out; const char* why; };
    const Case cases[] = {
        {0, 2, {43, 57}, {50, 39, 61}, "two bands, from +w/2 to +w/4 and -w/4 to -w/2"},
        {kStrokePlainLine, 1, {43, 50, 57}, {39, 61}, "plain line: one band over the width"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        ShapeOwner out(newEmptyShape());
        ASSERT_EQ(outlineStripes(path.s, 0, F(16), &r, 0, kJoinMiter, out.s, ShapeHandle{}, c.flags, kFixedOne), noErr);
        EXPECT_EQ(shapeContourCount(out.s), c.contours);
        for (double v : c.in) EXPECT_TRUE(pointInShape(F(v), F(50), out.s, nullptr, nullptr, false)) << v;
        for (double v : c.out) EXPECT_FALSE(pointInShape(F(v), F(50), out.s, nullptr, nullptr, false)) << v;
    }
    // Stripes thinner than 2.0 at the scale go into the thin-stripe shape as single lines.
    ShapeOwner out(newEmptyShape()), thin(newEmptyShape());
    // A quarter of 4 is 1.0, below the limit, so both stripes go to the thin shape and nothing
    // reaches the other.
    ASSERT_EQ(outlineStripes(path.s, 0, F(4), &r, 0, kJoinMiter, out.s, thin.s, 0, kFixedOne), noErr);
    EXPECT_EQ(shapeContourCount(thin.s), 2);
    EXPECT_EQ(shapeContourCount(out.s), 0);
}

TEST(StrokePieces, ClosedContoursBecomeRings) {
    // The stored-closed flag is what turns this piece into a ring, an outer and an inner contour,
    // instead of a capped line.
    ShapeOwner rect(makeShape({{asTriples(rectPolygon(0, 0, 40, 60)), kContourBezier}},
                              kBuildingShapeFlags | kShapeStoredClosed));
    ShapeBuilder b;
    ASSERT_TRUE(newShapeBuilder(&b, 4, 100));
    ASSERT_EQ(outlineStrokePiece(rect.s, nullptr, F(5), kCapButt, kJoinMiter, 0, false, &b, 0), noErr);
    HandleUnlock(b.shape);
    ShapeOwner ring(b.shape);
    EXPECT_EQ(shapeContourCount(ring.s), 2);
    // The ring reaches 1.0 outside the rectangle and 5 inside it: 2 and -0.5 are on it, 20 is in
    // the hole and -1.5 is beyond the outer edge.
    EXPECT_TRUE(pointInShape(F(2), F(30), ring.s, nullptr, nullptr, false));
    EXPECT_TRUE(pointInShape(F(-0.5), F(30), ring.s, nullptr, nullptr, false));
    EXPECT_FALSE(pointInShape(F(20), F(30), ring.s, nullptr, nullptr, false));
    EXPECT_FALSE(pointInShape(F(-1.5), F(30), ring.s, nullptr, nullptr, false));
}

}  // namespace
