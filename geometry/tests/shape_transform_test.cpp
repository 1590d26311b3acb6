// Shape transforms against a double-precision reference, the caches each one keeps, and
// shapes made from FixedPolygons, malformed ones included.
#include <gtest/gtest.h>

#include <cmath>

#include "geometry/combine_graph.h"
#include "geometry/fixed_polygon.h"
#include "geometry/shape_bounds.h"
#include "geometry/shape_normalise.h"
#include "geometry/shape_transform.h"
#include "geometry/tests/geometry_test_support.h"
#include "geometry/tests/shape_oracles.h"
#include "toolbox/fixed_math.h"
#include "toolbox/api_error.h"

namespace {

// One unit of rounding per product, two products per coordinate.
constexpr double kTolerance = 3.0 / 65536;

// One straight and one Bezier contour, so that a test looping over both covers each kind of point
// list.
ShapeHandle mixedShape() {
    return makeShape({{rectPolygon(10, 20, 50, 80)}, circleContour(100, 120, 30)});
}

// A rectangle shape whose bounds and facts are all cached.
ShapeHandle rectangleWithCaches() {
    ShapeHandle s = makeShape({{rectPolygon(10, 20, 50, 80)}});
    // makeShape stores empty bounds, so these two calls are made for what they leave in the shape;
    // the copy in b is thrown away.
    updateShapeFlags(s);
    FixedRect b;
    shapeBounds(s, &b);
    return s;
}

struct DoubleMatrixCase {
    FixedMatrix m;
    const char* why;
};

// Builds a matrix in the order a, b, c, d, tx, ty and derives its kind from the entries, so a case
// cannot carry a kind that contradicts its numbers.
FixedMatrix matrixOf(double a, double b, double c, double d, double tx, double ty) {
    FixedMatrix m{0, F(a), F(b), F(c), F(d), F(tx), F(ty)};
    m.kind = classifyMatrix(m);
    return m;
}

TEST(TransformShape, PointsMatchTheDoubleReference) {
    const double r = 30 * M_PI / 180;
    // The swapped axes and the mirror have a negative determinant and so reverse the contours: 0 x
    // 0 - 2 x 0.5 = -1 for the first. The quarter turn gives 0 x 0 - (-1) x 1 = 1 and keeps the
    // order.
    const DoubleMatrixCase cases[] = {
        {matrixOf(1, 0, 0, 1, 12.5, -7.25), "translation"},
        {matrixOf(2.5, 0, 0, 0.5, 0, 0), "axis scaling"},
        {matrixOf(1.5, 0, 0, 3, -4, 9), "scaling with translation"},
        {matrixOf(std::cos(r), -std::sin(r), std::sin(r), std::cos(r), 5, 6), "rotation, general"},
        {matrixOf(0, 2, 0.5, 0, 1, 1), "swapped axes"},
        {matrixOf(-1, 0, 0, 1, 300, 0), "mirror"},
        {matrixOf(0, -1, 1, 0, 0, 400), "quarter turn"},
    };
    for (const DoubleMatrixCase& c : cases) {
        SCOPED_TRACE(c.why);
        // transformShape works in place, so a second copy of the shape keeps the input points.
        ShapeOwner before(mixedShape()), after(mixedShape());
        transformShape(after.s, &c.m);
        const FixedMatrix& m = c.m;
        for (int k = 0; k < 2; ++k) {
            std::vector<FixedPoint> in = contourPointList(before.s, k), out = contourPointList(after.s, k);
            ASSERT_EQ(in.size(), out.size());
            // The sign of the determinant tells whether the turning sense flips. The products are
            // taken in doubles because 1.0 x 1.0 in raw Fixed units is 2^32, too large for 32
            // bits.
            bool reversedOrder = c.m.a * static_cast<double>(c.m.d) - static_cast<double>(c.m.b) * c.m.c < 0;
            for (size_t i = 0; i < in.size(); ++i) {
                // In a reversed contour of five points, point 0 is found at 4 and point 1 at 3.
                // Reversing a whole Bezier list also swaps the two handles around each anchor, as
                // the opposite direction needs.
                FixedPoint p = in[i], q = out[reversedOrder ? in.size() - 1 - i : i];
                double x = D(m.a) * D(p.h) + D(m.c) * D(p.v) + D(m.tx);
                double y = D(m.b) * D(p.h) + D(m.d) * D(p.v) + D(m.ty);
                EXPECT_NEAR(D(q.h), x, kTolerance);
                EXPECT_NEAR(D(q.v), y, kTolerance);
            }
        }
        FixedRect b;
        // This answer may come from bounds the transform kept; the later one follows a forced
        // recomputation, so a difference means the kept bounds were wrong.
        shapeBounds(after.s, &b);
        FixedRect fresh = b;
        recomputeShapeBounds(after.s);
        shapeBounds(after.s, &fresh);
        EXPECT_TRUE(RectEqual(b, fresh)) << "stale bounds survived";
    }
}

// Runs four transforms one after another on the same shape, so each step starts from the points
// and flags the previous one left.
TEST(TransformShape, KeepsTheCachesTheMatrixKeepsTrue) {
    ShapeOwner o(rectangleWithCaches());
    ASSERT_TRUE(shapeHeader(o.s)->flags & kShapeIsRectangle);
    FixedRect b;
    shapeBounds(o.s, &b);

    FixedMatrix move = matrixOf(1, 0, 0, 1, 5, -3);
    transformShape(o.s, &move);
    EXPECT_TRUE(shapeHeader(o.s)->flags & kShapeBoundsValid) << "a translation keeps the bounds";
    EXPECT_TRUE(contourAt(*o.s, 0)->flags & kContourBoundsValid);
    // Read straight from the header, because shapeBounds could recompute and so hide a wrong
    // cached value.
    FixedRect moved = shapeHeader(o.s)->bounds;
    EXPECT_EQ(moved.left, b.left + F(5));
    EXPECT_EQ(moved.top, b.top - F(3));
    EXPECT_TRUE(isShapeRectangle(o.s));

    // A mirror reverses the contour, so the rectangle keeps the standard turning sense.
    FixedMatrix mirror{kMatrixMirrorH, -kFixedOne, 0, 0, kFixedOne, F(200), 0};
    transformShape(o.s, &mirror);
    EXPECT_TRUE(isShapeRectangle(o.s));
    // -1 is the value for the standard sense that rectPolygon starts with. The mirror alone would
    // flip it; the reversal brings it back.
    EXPECT_EQ(contourOrientation(contourAt(*o.s, 0)), -1);

    // Maps x = v and y = 300 - h. Its determinant is 1, so the turning sense holds and the first
    // point must stay first, unlike under the mirror.
    FixedMatrix quarter{kMatrixQuarterTurn, 0, -kFixedOne, kFixedOne, 0, 0, F(300)};
    // Must be taken before the transform, which overwrites the points.
    FixedPoint first = contourPointList(o.s, 0)[0];
    transformShape(o.s, &quarter);
    EXPECT_EQ(contourPointList(o.s, 0)[0], transformPoint(first.v, first.h, &quarter)) << "no reversal";
    EXPECT_TRUE(isShapeRectangle(o.s));
    EXPECT_EQ(contourOrientation(contourAt(*o.s, 0)), -1);

    // Collapsing the plane leaves nothing cached.
    FixedMatrix flat{kMatrixScaling, 0, 0, 0, kFixedOne, 0, 0};
    transformShape(o.s, &flat);
    EXPECT_EQ(shapeHeader(o.s)->flags & (kShapeBoundsValid | kShapeFactsValid | kShapeSimpleKnown), 0);
    EXPECT_EQ(contourAt(*o.s, 0)->flags & (kContourBoundsValid | kContourFactsValid), 0);
}

TEST(TransformShape, NothingToDoLeavesTheShapeAlone) {
    ShapeOwner o(mixedShape()), copy(mixedShape());
    transformShape(o.s, nullptr);
    transformShape(o.s, &kIdentityMatrix);
    // A null matrix and the identity must both leave the data as it was, which comparison with an
    // untouched twin shows.
    EXPECT_TRUE(shapesIdentical(o.s, copy.s));
    FixedMatrix move = matrixOf(1, 0, 0, 1, 5, 5);
    // The matrix is a real move here, so the call cannot succeed merely by finding nothing to do.
    transformShape(nullptr, &move);
    ShapeOwner empty(newEmptyShape());
    transformShape(empty.s, &move);
    EXPECT_TRUE(isEmptyShape(empty.s));
}

TEST(OffsetShape, KeepsTheRectangleFactAndRecomputesBounds) {
    ShapeOwner o(rectangleWithCaches());
    FixedRect b;
    shapeBounds(o.s, &b);
    // The horizontal offset comes first: left 20 - 20.5 = -0.5 and right 80 - 20.5 = 59.5, while
    // top 10 + 4 = 14 and bottom 50 + 4 = 54.
    offsetShape(o.s, F(-20.5), F(4));
    EXPECT_TRUE(shapeHeader(o.s)->flags & kShapeFactsValid);
    EXPECT_TRUE(shapeHeader(o.s)->flags & kShapeIsRectangle);
    // Unlike transformShape with a translation, offsetShape drops the cached bounds, so the next
    // shapeBounds call has to work them out from the moved points.
    EXPECT_FALSE(shapeHeader(o.s)->flags & kShapeBoundsValid);
    shapeBounds(o.s, &b);
    EXPECT_EQ(b.left, F(-0.5));
    EXPECT_EQ(b.right, F(59.5));
    EXPECT_EQ(b.top, F(14));
    EXPECT_EQ(b.bottom, F(54));
}

TEST(ScaleAndMapShape, MatchTheDoubleReference) {
    ShapeOwner o(mixedShape()), before(mixedShape());
    // The point at 1 stays fixed: a coordinate of 10 becomes (10 - 1) x 2.25 + 1 = 21.25.
    scaleShapeAboutUnit(o.s, F(2.25));
    for (int k = 0; k < 2; ++k) {
        std::vector<FixedPoint> in = contourPointList(before.s, k), out = contourPointList(o.s, k);
        for (size_t i = 0; i < in.size(); ++i) {
            EXPECT_NEAR(D(out[i].v), (D(in[i].v) - 1) * 2.25 + 1, kTolerance);
            EXPECT_NEAR(D(out[i].h), (D(in[i].h) - 1) * 2.25 + 1, kTolerance);
        }
    }

    ShapeOwner m(mixedShape());
    // Rectangles are top, left, bottom, right. Heights go from 40 to 200, a factor of 5, and
    // widths from 60 to 30, a factor of 0.5, so mixing up the axes cannot pass.
    const FixedRect from{F(10), F(20), F(50), F(80)}, to{F(-100), F(0), F(100), F(30)};
    mapShapeBetweenRects(m.s, &from, &to);
    for (int k = 0; k < 2; ++k) {
        std::vector<FixedPoint> in = contourPointList(before.s, k), out = contourPointList(m.s, k);
        for (size_t i = 0; i < in.size(); ++i) {
            EXPECT_NEAR(D(out[i].v), -100 + (D(in[i].v) - 10) * 200 / 40, 2 * kTolerance);
            EXPECT_NEAR(D(out[i].h), 0 + (D(in[i].h) - 20) * 30 / 60, 2 * kTolerance);
        }
    }
    FixedRect b;
    shapeBounds(m.s, &b);
    // The rectangle's top at 10 is the shape's highest point, as the circle starts at 70, and it
    // maps exactly onto the target's top.
    EXPECT_EQ(b.top, F(-100));

    // A from-rectangle without width moves the points instead of dividing by zero.
    ShapeOwner z(makeShape({{rectPolygon(10, 20, 50, 80)}}));
    // Both rectangles have zero width, with left edges at 20 and 100. Every h therefore moves by
    // 80 and the width of 60 survives: 20 to 100 and 80 to 160.
    const FixedRect line{F(10), F(20), F(50), F(20)}, target{F(0), F(100), F(40), F(100)};
    mapShapeBetweenRects(z.s, &line, &target);
    shapeBounds(z.s, &b);
    EXPECT_EQ(b.left, F(100));
    EXPECT_EQ(b.right, F(160));
}

TEST(ShapeBoundsCentre, AnswersFalseForMissingShapesAndShiftsArithmetically) {
    // A marker value that the three failing calls must leave untouched.
    FixedPoint c{7, 7};
    EXPECT_FALSE(shapeBoundsCentre(nullptr, &c));
    ShapeHandle none = nullptr;
    EXPECT_FALSE(shapeBoundsCentre(&none, &c));
    ShapeOwner empty(newEmptyShape());
    EXPECT_FALSE(shapeBoundsCentre(&empty.s, &c));
    EXPECT_EQ(c, (FixedPoint{7, 7}));
    // The coordinates are raw Fixed units rather than pt values, because the rounding of the
    // halved sum shows only in the last unit. Plain division by 2 would give -1 instead of -2.
    ShapeOwner o(makeShape({{{FixedPoint{-3, -3}, FixedPoint{-3, 0}, FixedPoint{0, 0}, FixedPoint{-3, -3}}}}));
    EXPECT_TRUE(shapeBoundsCentre(&o.s, &c));
    EXPECT_EQ(c, (FixedPoint{-2, -2})) << "(-3 + 0) >> 1 rounds down";
}

// Writes a FixedPolygon block: the header, whose size word counts the whole block in bytes, then
// the points at 8 bytes each. The size is a 16-bit word, so a test polygon must stay below about
// four thousand points. The bounds come last, when the points are in place.
Handle polygonOf(const std::vector<FixedPoint>& points) {
    Handle h = HandleNewClear(kFixedPolygonHeaderSize + 8 * static_cast<int32_t>(points.size()));
    HandleAs<FixedPolygonHeader>(h)->size = static_cast<int16_t>(kFixedPolygonHeaderSize + 8 * points.size());
    if (!points.empty()) memcpy(*h + kFixedPolygonHeaderSize, points.data(), 8 * points.size());
    FixedPolygonUpdateBounds(h);
    return h;
}

struct PolygonOwner {
    Handle h;
    explicit PolygonOwner(Handle polygon) : h(polygon) {}
    ~PolygonOwner() { HandleDispose(h); }
};

TEST(ShapeFromFixedPolygon, ChecksItsArgumentsAndAnswersEmptyForShortOrOpenPolygons) {
    std::vector<int32_t> reported;
    // The reporter keeps a reference to the local vector, so it has to be removed before the test
    // returns.
    setApiErrorReporter([&](int32_t code, int32_t) { reported.push_back(code); });
    PolygonOwner square(polygonOf(rectPolygon(0, 0, 10, 10)));
    ShapeHandle out = nullptr;
    Handle none = nullptr;
    // A null pointer and a pointer to a null handle both give 4, and a missing output pointer
    // gives 9. Each code must be returned and also reported.
    EXPECT_EQ(shapeFromFixedPolygon(nullptr, nullptr, false, false, 0, &out), 4);
    EXPECT_EQ(shapeFromFixedPolygon(&none, nullptr, false, false, 0, &out), 4);
    EXPECT_EQ(shapeFromFixedPolygon(&square.h, nullptr, false, false, 0, nullptr), 9);
    EXPECT_EQ(reported, (std::vector<int32_t>{4, 4, 9}));
    setApiErrorReporter(nullptr);

    struct Case {
        std::vector<FixedPoint> points;
        const char* why;
    };
    // Each case breaks one need: enough points, a last point equal to the first, or having points
    // at all. The answer is still 0 with a real, empty shape, so callers must not take 0 to mean
    // there is an outline.
    const Case empties[] = {
        {{pt(0, 0), pt(0, 10), pt(0, 0)}, "three points"},
        {{pt(0, 0), pt(0, 10), pt(10, 10), pt(10, 0), pt(5, 5)}, "open"},
        {{}, "no points"},
    };
    for (const Case& c : empties) {
        SCOPED_TRACE(c.why);
        PolygonOwner p(polygonOf(c.points));
        EXPECT_EQ(shapeFromFixedPolygon(&p.h, nullptr, false, false, 0, &out), 0);
        EXPECT_EQ(lastErrorCode(), 0);
        EXPECT_TRUE(isEmptyShape(out));
        disposeHandleRef(&out);
    }

    // A size word that claims more than the block holds reads only what is there.
    PolygonOwner lying(polygonOf(rectPolygon(0, 0, 10, 10)));
    HandleAs<FixedPolygonHeader>(lying.h)->size = 32000;
    // The block is cut to three points while the size word still says 32000. Trusting the word
    // would read past the block; going by the block gives too few points for an outline.
    HandleSetSize(lying.h, kFixedPolygonHeaderSize + 8 * 3);
    EXPECT_EQ(shapeFromFixedPolygon(&lying.h, nullptr, false, false, 0, &out), 0);
    EXPECT_TRUE(isEmptyShape(out));
    disposeHandleRef(&out);
}

TEST(ShapeFromFixedPolygon, DropsRepeatsAndTransformsThroughMatrixAndScale) {
    // Seven points, with the first corner and the one at (10, 10) each doubled, should come down
    // to the five of a closed square.
    PolygonOwner p(polygonOf({pt(0, 0), pt(0, 0), pt(0, 10), pt(10, 10), pt(10, 10), pt(10, 0), pt(0, 0)}));
    ShapeHandle out = nullptr;
    ASSERT_EQ(shapeFromFixedPolygon(&p.h, nullptr, false, true, 0, &out), 0);
    ShapeOwner plain(out);
    EXPECT_EQ(contourPointList(plain.s, 0),
              (std::vector<FixedPoint>{pt(0, 0), pt(0, 10), pt(10, 10), pt(10, 0), pt(0, 0)}));
    // Comparing with both bits checks that the shape is simple and that this is known; a plain
    // test of the mask would pass with either one.
    EXPECT_EQ(shapeHeader(plain.s)->flags & (kShapeSimpleKnown | kShapeSimple), kShapeSimpleKnown | kShapeSimple);
    EXPECT_EQ(shapeDataSize(plain.s), HandleSize(plain.s)) << "no slack after the last contour";
    // The conversion is also expected to leave the polygon's bounds in the shared combine scratch.
    // They are read before the next conversion, which works with other coordinates.
    FixedRect grid = combineScratch().gridRect;
    EXPECT_TRUE(RectEqual(grid, (FixedRect{0, 0, F(10), F(10)})));

    const FixedMatrix move = matrixOf(1, 0, 0, 1, 3, 4);
    // The move comes before the scale about 1: left (0 + 3 - 1) x 2 + 1 = 5, right 25, top 7 and
    // bottom 27.
    ASSERT_EQ(shapeFromFixedPolygon(&p.h, &move, true, false, F(2), &out), 0);
    ShapeOwner scaled(out);
    FixedRect b;
    shapeBounds(scaled.s, &b);
    // (c + t - 1) x 2 + 1 for each edge.
    EXPECT_NEAR(D(b.left), (0 + 3 - 1) * 2 + 1, kTolerance);
    EXPECT_NEAR(D(b.right), (10 + 3 - 1) * 2 + 1, kTolerance);
    EXPECT_NEAR(D(b.top), (0 + 4 - 1) * 2 + 1, kTolerance);
    EXPECT_NEAR(D(b.bottom), (10 + 4 - 1) * 2 + 1, kTolerance);
    EXPECT_TRUE(isShapeRectangle(scaled.s));
    // The caller's polygon stays as it was.
    FixedPoint third;
    // An offset of 16 skips two points of 8 bytes. The third would no longer be (0, 10) if repeats
    // were dropped or points transformed in the caller's block, as dropping the doubled start
    // would put (10, 10) there.
    memcpy(&third, *p.h + kFixedPolygonHeaderSize + 16, sizeof third);
    EXPECT_EQ(third, pt(0, 10));

    // A crossing bow tie is normalised unless marked simple.
    PolygonOwner bow(polygonOf({pt(0, 0), pt(10, 10), pt(10, 0), pt(0, 10), pt(0, 0)}));
    ASSERT_EQ(shapeFromFixedPolygon(&bow.h, nullptr, false, false, 0, &out), 0);
    ShapeOwner normalised(out);
    EXPECT_TRUE(isShapeSimple(normalised.s));
}

TEST(ShapeFromFixedPolygon, MemoryFailureAnswersZeroWithoutAShape) {
    PolygonOwner p(polygonOf(rectPolygon(0, 0, 10, 10)));
    ShapeHandle out = nullptr;
    {
        // Not one more byte may be allocated; the polygon itself was built beforehand.
        AllocationLimit limit(0);
        EXPECT_EQ(shapeFromFixedPolygon(&p.h, &kIdentityMatrix, true, false, F(2), &out), 0);
    }
    // The return code is 0 here as on success, so the null handle is what tells a caller that
    // memory ran out.
    EXPECT_FALSE(out);
}

}  // namespace
