// The shape algebra on families of operands that stress its crossing and tracing passes:
// each family under every operation, against Clipper's area and for simplicity.
#include <gtest/gtest.h>

#include "geometry/shape_boolean.h"
#include "geometry/shape_normalise.h"
#include "geometry/tests/geometry_test_support.h"
#include "geometry/tests/shape_algebra_checks.h"

namespace {

struct Family {
    const char* name;
    DPolygon a, b;
    bool normaliseFirst = false;  // the operands cross themselves: normalised (even-odd) first
};

// A closed polygon of n random points in a box: it crosses itself many times.
DContour tangle(std::mt19937& rng, double top, double left, double size, int n) {
    std::uniform_real_distribution<double> u(0, size);
    DContour c;
    for (int i = 0; i < n; ++i) c.push_back({onGrid(top + u(rng)), onGrid(left + u(rng))});
    c.push_back(c.front());
    return c;
}

std::vector<Family> families() {
    std::mt19937 rng(31);
    std::vector<Family> out;
    out.push_back({"offset noisy rings", {noisyRing(rng, 1000, 1000, 1000, 2000)}, {noisyRing(rng, 1037.5, 1037.5, 1000, 2000)}});
    out.push_back({"fully overlapping noisy rings", {noisyRing(rng, 1000, 1000, 1000, 2000)}, {noisyRing(rng, 1000, 1000, 1000, 2000)}});
    for (int n : {420, 2000}) {
        // The second star turned a quarter step and moved by 0.3% of the radius.
        out.push_back({n == 420 ? "stars of 420" : "stars of 2000", {regularStar(500, 500, 400, n, 0)},
                       {regularStar(501.2, 500.4, 400, n, 0.25)}});
    }
    out.push_back({"grids with coincident edges", squareGrid(20, 0, 0, 4), squareGrid(20, 0, 2, 4)});
    out.push_back({"grids without coincident edges", squareGrid(20, 0, 0, 4), squareGrid(20, 1.5, 2.5, 4)});
    out.push_back({"nearly collinear bands", {nearlyCollinearBand(rng, 100, 2000, 1, 3, 2000)},
                   {nearlyCollinearBand(rng, 100.3, 2000, 1, 3.2, 2000)}});
    out.push_back({"self-crossing operands", {tangle(rng, 0, 0, 100, 60)}, {tangle(rng, 10, 10, 100, 60)}, true});
    return out;
}

TEST(ShapeFamilies, EveryOperationAgreesWithClipperAndIsSimple) {
    for (const Family& f : families()) {
        SCOPED_TRACE(f.name);
        for (Op op : {kIntersect, kUnion, kSubtract, kXor}) {
            SCOPED_TRACE(kOpNames[op]);
            ShapeOwner sa(shapeOf(f.a)), sb(shapeOf(f.b)), r(newEmptyShape());
            if (f.normaliseFirst) {
                ASSERT_EQ(normaliseShape({&sa.s, 2, 0, 1}), noErr);
                ASSERT_EQ(normaliseShape({&sb.s, 2, 0, 1}), noErr);
            }
            bool notEmpty = runOp(op, sa.s, sb.s, r.s);
            DPolygon result = polygonOf(r.s);
            EXPECT_EQ(notEmpty, !isEmptyShape(r.s));
            double want = clipperArea(f.a, f.b, clipTypeOf(op));
            EXPECT_NEAR(totalSignedArea(result), want, 1e-6 * want + 1e-6);
            expectNormalised(result);
        }
    }
}

}  // namespace

namespace {

// Results that a shape cannot hold (a contour of more than 32,767 points, more than 32,767
// contours) are failures the caller sees, never a smaller shape.
TEST(ShapeFamilies, ResultsBeyondTheShapeLimitsFail) {
    // Two rings over each other: their union's outline takes points of both.
    std::mt19937 rng(5);
    DPolygon a{noisyRing(rng, 1000, 1000, 900, 25000)}, b{noisyRing(rng, 1000, 1000, 900, 25000)};
    {
        ShapeOwner sa(shapeOf(a)), sb(shapeOf(b)), r(shapeOf(b));
        EXPECT_FALSE(unionShapes(sa.s, sb.s, r.s));
        EXPECT_TRUE(isEmptyShape(r.s));
    }
    // 182 columns across 181 rows meet in 32,942 squares; 180 columns in 32,580.
    DPolygon columns, rows;
    for (int i = 0; i < 182; ++i) {
        columns.push_back(rectContour(0, 3 * i, 546, 3 * i + 1));
        if (i < 181) rows.push_back(rectContour(3 * i + 1, -1, 3 * i + 2, 547));
    }
    ShapeOwner sa(shapeOf(columns)), sb(shapeOf(rows)), r(newEmptyShape());
    EXPECT_FALSE(intersectShapes(sa.s, sb.s, r.s));
    EXPECT_TRUE(isEmptyShape(r.s));
    columns.resize(180);
    ShapeOwner fewer(shapeOf(columns));
    EXPECT_TRUE(intersectShapes(fewer.s, sb.s, r.s));
    EXPECT_EQ(shapeHeader(r.s)->contourCount, 180 * 181);
}

}  // namespace
