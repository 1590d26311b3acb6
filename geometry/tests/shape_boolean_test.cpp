// Boolean operations on polygon shapes against a brute-force even-odd sampler and Clipper,
// their fast paths for rectangles and disjoint shapes, and malformed operands.
#include "geometry/shape_boolean.h"

#include <gtest/gtest.h>

#include <cstring>

#include "geometry/combine_graph.h"
#include "geometry/shape_bounds.h"
#include "geometry/tests/geometry_test_support.h"
#include "geometry/tests/shape_algebra_checks.h"
#include "geometry/tests/shape_oracles.h"
#include "toolbox/memory.h"

namespace {

// Checks one operation on one pair against every oracle.
void checkAgainstOracles(const DPolygon& a, const DPolygon& b, Op op, int grid = 48) {
    SCOPED_TRACE(kOpNames[op]);
    ShapeOwner sa(shapeOf(a)), sb(shapeOf(b)), r(newEmptyShape());
    // The returned flag has to agree with the shape actually written, which is checked two lines
    // further on.
    bool notEmpty = runOp(op, sa.s, sb.s, r.s);
    DPolygon result = polygonOf(r.s);
    EXPECT_EQ(notEmpty, !isEmptyShape(r.s));
    // This comes before the area check because a signed total subtracts a hole only if the hole
    // turns against its outer contour.
    expectNormalised(result);
    // In the rule, x stands for membership of a and y for membership of b; the order matters for
    // the difference, which is the one operation here that is not symmetric.
    SampleReport report = sampleAgainst(a, b, result, [op](bool x, bool y) { return opOf(op, x, y); }, grid);
    EXPECT_EQ(report.wrong, 0) << "of " << report.tested << " sample points";
    // Sampling can miss a sliver lying between sample points, while an area can agree for a shape
    // in the wrong place, so each check covers what the other lets through.
    double clipper = clipperArea(a, b, clipTypeOf(op));
    double ours = totalSignedArea(result);
    // The margin is a fixed 0.01 plus a millionth of the area: an area of 20000 allows 0.02 + 0.01
    // = 0.03.
    EXPECT_NEAR(ours, clipper, 1e-6 * std::max(1.0, clipper) + 0.01);
    // The operands are left unmarked and unlocked, and the answer without a result agrees.
    for (ShapeHandle s : {sa.s, sb.s}) {
        for (int c = 0; c < shapeHeader(s)->contourCount; ++c) EXPECT_FALSE(contourAt(*s, c)->flags & 0x0001);
        EXPECT_FALSE(HandleGetState(s) & kHandleLocked);
    }
    // Without a result a union is expected to answer true whatever the operands are. A difference
    // that is empty although its operands touch may also answer true, as
    // DifferenceWithoutResultCountsATouchAtASharedVertex shows, so such a pair would fail this
    // line and needs a test of its own.
    EXPECT_EQ(runOp(op, sa.s, sb.s, nullptr), notEmpty || op == kUnion);
}

void checkAllOps(const DPolygon& a, const DPolygon& b) {
    // The difference is taken only as a minus b; covering b minus a needs a second call with the
    // operands swapped.
    for (Op op : {kIntersect, kUnion, kSubtract, kXor}) checkAgainstOracles(a, b, op);
}

TEST(ShapeBoolean, RandomStarPairsAgreeWithTheOracles) {
    // The fixed seed gives the same stars on each run of a build, so a failing trial number can be
    // reproduced. Adding a draw changes the shapes of the trials after it.
    std::mt19937 rng(12345);
    std::uniform_real_distribution<double> centre(80, 120), radius(40, 90);
    for (int trial = 0; trial < 40; ++trial) {
        SCOPED_TRACE(trial);
        // The first operand grows from 3 vertices to 81 and the second from 6 to 84, so both
        // sparse and fairly dense outlines are met.
        int n = 3 + trial * 2;
        DPolygon a{starContour(rng, centre(rng), centre(rng), radius(rng), n, 0.7)};
        DPolygon b{starContour(rng, centre(rng), centre(rng), radius(rng), n + 3, 0.7)};
        checkAllOps(a, b);
    }
}

// Operands large enough that the crossing pass indexes its cell chains, with hundreds of
// crossings cutting edges while the pass runs.
TEST(ShapeBoolean, LargeSpikyPairsAgreeWithTheOracles) {
    std::mt19937 rng(2024);
    for (int n : {250, 600}) {
        SCOPED_TRACE(n);
        DPolygon a{starContour(rng, 100, 100, 90, n, 0.8)};
        // The second operand is an outer star of n + 7 vertices and a reversed small one of n / 3:
        // 257 and 83 vertices for n = 250, 607 and 200 for n = 600. The reversal makes the small
        // star turn as a hole does.
        DPolygon b{starContour(rng, 104, 97, 85, n + 7, 0.8), reversed(starContour(rng, 100, 100, 12, n / 3, 0.3))};
        checkAllOps(a, b);
    }
}

// A comb of `teeth` teeth one unit wide, hanging from a spine at v = top - 1 down to
// v = top + 10, the first tooth starting at h = left; clockwise on the page.
DContour comb(double top, double left, int teeth) {
    // The outline goes down the left side first and so runs counterclockwise; the reversal at the
    // end turns it round. Two teeth at (0, 0) give (-1, 0), (10, 0), (10, 1), (0, 1), (0, 2), (10,
    // 2), (10, 3), (0, 3), (-1, 3) and the starting point again.
    DContour c{{top - 1, left}};
    for (int i = 0; i < teeth; ++i) {
        double h = left + 2 * i;
        c.insert(c.end(), {{top + 10, h}, {top + 10, h + 1}, {top, h + 1}, {top, h + 2}});
    }
    // The last tooth has no gap after it, so its final point, which would begin the next tooth, is
    // replaced by the top right corner of the spine. With two teeth (0, 4) becomes (-1, 3).
    c.back() = {top - 1, left + 2 * teeth - 1};
    c.push_back(c.front());
    return reversed(c);
}

// The first comb has teeth at h 0 to 1, 2 to 3 and so on, the second at 1 to 2, 3 to 4 and so on,
// so each fills the gaps of the other. Their sides coincide for v from 5 to 10, and the second
// spine, at v 4 to 5, cuts across the teeth of the first.
TEST(ShapeBoolean, LargeInterleavedCombsAgreeWithTheOracles) {
    // Every tooth of one comb shares its sides with two teeth of the other.
    checkAllOps({comb(0, 0, 60)}, {comb(5, 1, 60)});
}

TEST(ShapeBoolean, PolygonsWithHolesAgreeWithTheOracles) {
    std::mt19937 rng(99);
    for (int trial = 0; trial < 10; ++trial) {
        SCOPED_TRACE(trial);
        DPolygon a{starContour(rng, 100, 100, 90, 24, 0.2), reversed(starContour(rng, 100, 100, 40, 17, 0.3))};
        // The top edges move down by 5 and the right edges left by 3 with each trial, but the hole
        // stays inside its rectangle: at trial 9 it spans v 105 to 120 and h 40 to 123 within 95
        // to 140 and 20 to 143.
        DPolygon b{rectContour(50 + trial * 5, 20, 140, 170 - trial * 3),
                   reversed(rectContour(60 + trial * 5, 40, 120, 150 - trial * 3))};
        checkAllOps(a, b);
    }
}

struct PairCase {
    const char* why;
    DPolygon a, b;
};

TEST(ShapeBoolean, AdversarialPairsAgreeWithTheOracles) {
    // Many rows put vertices on edges or lay edges along each other, where contact is not a plain
    // crossing of two segments. The tiny sliver is 0.001 high at its right end, about 66 raw
    // units.
    const PairCase cases[] = {
        {"shared edge, opposite directions", {rectContour(0, 0, 10, 10)}, {rectContour(0, 10, 10, 20)}},
        {"shared edge, partly", {rectContour(0, 0, 10, 10)}, {rectContour(5, 10, 20, 20)}},
        {"same rectangle drawn as two polygons", {rectContour(0, 0, 10, 10)}, {{{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}}}},
        {"touching at one vertex", {rectContour(0, 0, 10, 10)}, {rectContour(10, 10, 20, 20)}},
        {"vertex on an edge", {rectContour(0, 0, 10, 10)}, {{{5, 10}, {0, 15}, {10, 15}, {5, 10}}}},
        {"collinear overlap inside an edge", {rectContour(0, 0, 10, 30)}, {rectContour(10, 10, 20, 20)}},
        {"collinear overlaps on two sides", {rectContour(0, 0, 10, 10)}, {rectContour(0, 5, 10, 15)}},
        {"nested squares", {rectContour(0, 0, 30, 30)}, {reversed(rectContour(10, 10, 20, 20)), rectContour(5, 5, 25, 25)}},
        {"crossing diamonds", {{{10, 0}, {0, 10}, {10, 20}, {20, 10}, {10, 0}}}, {{{10, 5}, {0, 15}, {10, 25}, {20, 15}, {10, 5}}}},
        {"many crossings", {{{0, 0}, {0, 4}, {10, 4}, {10, 8}, {0, 8}, {0, 12}, {20, 12}, {20, 0}, {0, 0}}},
                            {{{-2, 2}, {-2, 14}, {14, 14}, {14, 2}, {-2, 2}}}},
        {"comb against comb", {{{0, 0}, {0, 1}, {10, 1}, {10, 2}, {0, 2}, {0, 3}, {10, 3}, {10, 4}, {0, 4}, {0, 5}, {12, 5}, {12, 0}, {0, 0}}},
                               {{{2, -1}, {2, 6}, {4, 6}, {4, 0}, {6, 0}, {6, 6}, {8, 6}, {8, -1}, {2, -1}}}},
        {"tiny sliver", {rectContour(0, 0, 10, 10)}, {{{10, 0}, {0, 10}, {0.001, 10}, {10, 0.001}, {10, 0}}}},
        // Boxes within the partner gap of the coordinates' ends: grown, they must stop there.
        {"crossing diamonds at the largest coordinates",
         {reversed({{32767.9999, 32757.99}, {32757.99, 32767.9999}, {32747.99, 32757.99}, {32757.99, 32747.99}, {32767.9999, 32757.99}})},
         {reversed({{32767.9999, 32752}, {32760, 32759.99}, {32752, 32752}, {32760, 32744}, {32767.9999, 32752}})}},
        {"crossing diamonds at the smallest coordinates",
         {reversed({{-32748, -32758}, {-32758, -32748}, {-32768, -32758}, {-32758, -32768}, {-32748, -32758}})},
         {reversed({{-32752, -32764}, {-32760, -32756}, {-32768, -32764}, {-32760, -32768}, {-32752, -32764}})}},
    };
    for (const PairCase& c : cases) {
        SCOPED_TRACE(c.why);
        checkAllOps(c.a, c.b);
    }
}

TEST(ShapeBoolean, BezierOperandsAgreeWithTheOracles) {
    struct Case {
        const char* why;
        std::vector<ContourData> a, b;
    };
    ContourData square{rectPolygon(20, 20, 60, 70)};
    // The right half of circleContour(50, 50, 30), closed by a straight diameter: it shares
    // two arcs with the circle.
    const double k = 0.5522847498 * 30;
    // Points come in threes: incoming control, point on the curve, outgoing control. With k about
    // 16.57, the arc from (20, 50) to (50, 80) has controls (20, 66.57) and (33.43, 80). The
    // diameter is straight because the controls at its ends coincide with the end points, and the
    // first triple is repeated to close the contour.
    ContourData half{{pt(20, 50), pt(20, 50), pt(20, 50 + k), pt(50 - k, 80), pt(50, 80), pt(50 + k, 80),
                      pt(80, 50 + k), pt(80, 50), pt(80, 50), pt(20, 50), pt(20, 50), pt(20, 50 + k)},
                     kContourBezier};
    const Case cases[] = {
        {"two circles", {circleContour(50, 50, 30)}, {circleContour(60, 75, 25)}},
        {"circle and polygon", {circleContour(50, 50, 30)}, {square}},
        {"circle and a square ring", {circleContour(50, 50, 30)}, {ContourData{rectPolygon(0, 0, 100, 100)}, ContourData{rectPolygon(40, 40, 60, 60)}}},
        {"crossing ellipse-like circles", {circleContour(50, 50, 30)}, {circleContour(50, 80, 30)}},
        {"half circle sharing two arcs", {circleContour(50, 50, 30)}, {half}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Holes turn against the standard sense.
        std::vector<ContourData> b = c.b;
        // Only the square ring has two contours, the second being its hole. The copy is reversed
        // because the table is const.
        if (b.size() == 2) std::reverse(b[1].points.begin(), b[1].points.end());
        ShapeOwner sa(makeShape(c.a)), sb(makeShape(b));
        // Both oracles work on straight edges, so the operands and later the result are flattened
        // before they are compared.
        DPolygon da = flattenedPolygonOf(sa.s), db = flattenedPolygonOf(sb.s);
        for (Op op : {kIntersect, kUnion, kSubtract, kXor}) {
            SCOPED_TRACE(kOpNames[op]);
            ShapeOwner r(newEmptyShape());
            runOp(op, sa.s, sb.s, r.s);
            DPolygon result = flattenedPolygonOf(r.s);
            // Bezier output, but rectangles come back as plain polygons.
            for (int k = 0; k < shapeHeader(r.s)->contourCount; ++k) {
                // Here k counts contours and hides the arc constant of the same name above.
                ShapeContour* contour = contourAt(*r.s, k);
                EXPECT_TRUE((contour->flags & kContourBezier) || (contour->pointCount == 5 && isContourRectangle(contour)));
            }
            SampleReport report = sampleAgainst(da, db, result, [op](bool x, bool y) { return opOf(op, x, y); }, 40);
            EXPECT_EQ(report.wrong, 0) << "of " << report.tested;
            double want = clipperArea(da, db, clipTypeOf(op));
            // The margin is wider than for polygons because curves are compared through their
            // flattened outlines: a full circle of radius 30 has an area of about 2827, which
            // allows about 2.88.
            EXPECT_NEAR(totalSignedArea(result), want, 1e-3 * want + 0.05);
        }
    }
}

TEST(ShapeBoolean, BezierRectanglesComeBackAsPolygons) {
    // The first square spans 0 to 10 and the second 5 to 15 on both axes, so they share a 5 by 5
    // square of area 25. Only the first is marked as Bezier, which makes this a mixed pair whose
    // answer must still be a plain five-point rectangle.
    ShapeOwner a(makeShape({ContourData{asTriples(rectPolygon(0, 0, 10, 10)), kContourBezier}})),
        b(shapeOf({{{15, 5}, {5, 5}, {5, 15}, {15, 15}, {15, 5}}})), r(newEmptyShape());
    ASSERT_TRUE(intersectShapes(a.s, b.s, r.s));
    ASSERT_EQ(shapeHeader(r.s)->contourCount, 1);
    EXPECT_FALSE(contourAt(*r.s, 0)->flags & kContourBezier);
    EXPECT_EQ(contourAt(*r.s, 0)->pointCount, 5);
    EXPECT_TRUE(isShapeRectangle(r.s));
    EXPECT_NEAR(totalSignedArea(polygonOf(r.s)), 25, 1e-6);
}

TEST(ShapeBoolean, SharedEdgeUniteAcrossIt) {
    // The second operand carries an extra vertex (10, 15) in the middle of its bottom edge. The
    // union is 10 high and 20 wide, so that vertex and both ends of the shared edge at h = 10 lie
    // on straight sides and must vanish.
    ShapeOwner a(shapeOf({rectContour(0, 0, 10, 10)})), b(shapeOf({{{10, 10}, {0, 10}, {0, 20}, {10, 20}, {10, 15}, {10, 10}}}));
    ShapeOwner r(newEmptyShape());
    ASSERT_TRUE(unionShapes(a.s, b.s, r.s));
    ASSERT_EQ(shapeHeader(r.s)->contourCount, 1);
    // The shared edge and the points on straight lines are gone: four corners remain.
    EXPECT_EQ(contourAt(*r.s, 0)->pointCount, 5);
    EXPECT_NEAR(totalSignedArea(polygonOf(r.s)), 200, 1e-9);
}

// Without a result a difference answers true where the operands touch, even where the
// difference itself is empty: here at the only vertex they share, which ends one of the
// second operand's edges, with no crossing anywhere else.
TEST(ShapeBoolean, DifferenceWithoutResultCountsATouchAtASharedVertex) {
    // The far corners of the inner triangle have v + h = 70, below the 100 of the outer slanted
    // edge, so it lies wholly inside and meets the outline only at (0, 0).
    ShapeOwner inner(shapeOf({{{0, 0}, {50, 20}, {20, 50}, {0, 0}}})), outer(shapeOf({{{0, 0}, {0, 100}, {100, 0}, {0, 0}}}));
    ShapeOwner r(newEmptyShape());
    EXPECT_FALSE(subtractShapes(inner.s, outer.s, r.s));
    EXPECT_TRUE(isEmptyShape(r.s));
    EXPECT_TRUE(subtractShapes(inner.s, outer.s, nullptr));
}

TEST(ShapeBoolean, RectangleFastPaths) {
    auto rect = [](double t, double l, double b, double r) { return FixedRect{F(t), F(l), F(b), F(r)}; };
    struct Case {
        const char* why;
        Op op;
        FixedRect a, b;
        bool notEmpty;
        FixedRect want;  // the one contour of the answer, or empty
    };
    const FixedRect none = kEmptyFixedRect;
    // Each answer is a single rectangle or nothing. A cutter leaves one rectangle when it spans a
    // full side: the one over the top covers h from -5 to 15, so 0 to 10 is removed down to v = 4
    // and 4 to 10 remains.
    const Case cases[] = {
        {"same top and bottom unite", kUnion, rect(0, 0, 10, 10), rect(0, 5, 10, 20), true, rect(0, 0, 10, 20)},
        {"same left and right unite", kUnion, rect(0, 0, 10, 10), rect(5, 0, 30, 10), true, rect(0, 0, 30, 10)},
        {"cutter over the top", kSubtract, rect(0, 0, 10, 10), rect(-5, -5, 4, 15), true, rect(4, 0, 10, 10)},
        {"cutter over the bottom", kSubtract, rect(0, 0, 10, 10), rect(6, -5, 15, 15), true, rect(0, 0, 6, 10)},
        {"cutter over the right", kSubtract, rect(0, 0, 10, 10), rect(-5, 7, 15, 15), true, rect(0, 0, 10, 7)},
        {"cutter over the left", kSubtract, rect(0, 0, 10, 10), rect(-5, -5, 15, 2), true, rect(0, 2, 10, 10)},
        {"cutter covers all", kSubtract, rect(0, 0, 10, 10), rect(-1, -1, 11, 11), false, none},
        {"right edges differ", kXor, rect(0, 0, 10, 10), rect(0, 0, 10, 14), true, rect(0, 10, 10, 14)},
        {"equal rectangles", kXor, rect(0, 0, 10, 10), rect(0, 0, 10, 10), false, none},
        {"container within 17 units", kIntersect, rect(0, 0, 10, 10), rect(2, 2, 5, 5), true, rect(2, 2, 5, 5)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        ShapeOwner a(newRectShape(c.a)), b(newRectShape(c.b)), r(newEmptyShape());
        EXPECT_EQ(runOp(c.op, a.s, b.s, r.s), c.notEmpty);
        // The empty rectangle is recognised by its top being kFixedMax. Such a row has no contour
        // to measure, so the loop goes on to the next one.
        if (c.want.top == kFixedMax) {
            EXPECT_TRUE(isEmptyShape(r.s));
            continue;
        }
        ASSERT_EQ(shapeHeader(r.s)->contourCount, 1);
        FixedRect got;
        shapeBounds(r.s, &got);
        // FixedRect is packed: compare copies of its fields.
        EXPECT_EQ(Fixed(got.top), Fixed(c.want.top));
        EXPECT_EQ(Fixed(got.left), Fixed(c.want.left));
        EXPECT_EQ(Fixed(got.bottom), Fixed(c.want.bottom));
        EXPECT_EQ(Fixed(got.right), Fixed(c.want.right));
        // Bounds alone would also fit a triangle or a contour turning the wrong way; a positive
        // area equal to height times width rules both out.
        EXPECT_NEAR(totalSignedArea(polygonOf(r.s)), D(c.want.bottom - c.want.top) * D(c.want.right - c.want.left), 1e-6);
    }
}

TEST(ShapeBoolean, RectShapesAreWrittenInTheStandardSense) {
    ShapeOwner s(newRectShape({F(1), F(2), F(3), F(4)}));
    EXPECT_EQ(shapeHeader(s.s)->flags, 0x96E1);
    EXPECT_EQ(contourAt(*s.s, 0)->flags, 0x030A);
    std::vector<FixedPoint> want = rectPolygon(1, 2, 3, 4);
    EXPECT_EQ(contourPointList(s.s, 0), want);
    // The coordinates go in with h before v, as left, top, right, bottom, so 2, 1, 4, 3 describes
    // the same rectangle as {1, 2, 3, 4} above.
    setRectShapeFromCoords(s.s, F(2), F(1), F(4), F(3));
    EXPECT_EQ(contourPointList(s.s, 0), want);
    // The top, 3, lies below the bottom, 1. An inverted rectangle makes the shape empty; its sides
    // are not swapped.
    setRectShape(s.s, {F(3), F(2), F(1), F(4)});
    EXPECT_TRUE(isEmptyShape(s.s));
}

TEST(ShapeBoolean, DisjointUnionKeepsBothShapesFlaggedSimple) {
    DPolygon a{rectContour(0, 0, 10, 10)}, b{{{30, 30}, {20, 30}, {20, 40}, {30, 40}, {25, 45}, {30, 30}}};
    ShapeOwner sa(shapeOf(a)), sb(shapeOf(b)), r(newEmptyShape());
    ASSERT_TRUE(unionShapes(sa.s, sb.s, r.s));
    EXPECT_EQ(polygonOf(r.s).size(), 2u);
    // Comparing with the whole mask demands both bits; a plain non-zero test would pass with only
    // one of them set.
    EXPECT_EQ(shapeHeader(r.s)->flags & 0x1040, 0x1040);
    // The second operand becomes the second contour with its points and starting vertex unchanged,
    // so it is copied and not traced anew.
    EXPECT_EQ(contourPointList(r.s, 1), contourPointList(sb.s, 0));
}

TEST(ShapeBoolean, EqualityAndRectangleMeeting) {
    ShapeOwner a(shapeOf({{{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}}})), b(newRectShape({F(0), F(0), F(10), F(10)}));
    ShapeOwner tri(shapeOf({{{0, 0}, {0, 10}, {10, 0}, {0, 0}}}));
    EXPECT_TRUE(shapesEqual(a.s, b.s));
    EXPECT_FALSE(shapesEqual(a.s, tri.s));
    EXPECT_TRUE(shapeMeetsRect({F(2), F(2), F(3), F(3)}, tri.s));
    // This rectangle lies within the bounds of the triangle but beyond its slanted edge v + h =
    // 10, since even its nearest corner has 8 + 8 = 16. Comparing bounds alone would give the
    // wrong answer.
    EXPECT_FALSE(shapeMeetsRect({F(8), F(8), F(9), F(9)}, tri.s));
}

TEST(ShapeBoolean, OperandsMayBeTheResult) {
    DPolygon a{{{10, 0}, {0, 10}, {10, 20}, {20, 10}, {10, 0}}}, b{rectContour(5, 5, 30, 30)};
    double want = clipperArea(a, b, ClipperLib::ctIntersection);
    ShapeOwner sa(shapeOf(a)), sb(shapeOf(b));
    // The first operand is also the result, so it must not be overwritten while it is still being
    // read. The expected area comes from the plain polygons, because sa no longer holds its
    // operand afterwards.
    ASSERT_TRUE(intersectShapes(sa.s, sb.s, sa.s));
    EXPECT_NEAR(totalSignedArea(polygonOf(sa.s)), want, 1e-6);
}

TEST(ShapeBoolean, MalformedOperandsGiveEmptyResultsOrAnswers) {
    // A side running from one limit to the other is almost 65536 long, which is more than a Fixed
    // can hold, so these shapes exercise the differences taken between coordinates.
    const Fixed top = kFixedMax, low = kFixedMin;
    std::vector<std::vector<ContourData>> shapes = {
        {},                                                   // no contours
        {{{pt(3, 3)}}},                                       // one point
        {{{pt(3, 3), pt(3, 3)}}},                             // a contour of one repeated point
        {{{pt(0, 0), pt(0, 50), pt(50, 50)}}},                // open
        {{{{low, low}, {low, top}, {top, top}, {top, low}, {low, low}}}},  // at the 16.16 limits
        {{{{low, 0}, {0, top}, {top, 0}, {0, low}, {low, 0}}}},
        {{{pt(0, 0), pt(0, 10), pt(10, 0), pt(10, 10), pt(0, 0)}}},  // self-crossing
    };
    // A sound partner that contains both (0, 0) and (3, 3), so even the one-point shapes meet
    // something.
    ShapeOwner square(shapeOf({rectContour(-5, -5, 5, 5)}));
    for (size_t i = 0; i < shapes.size(); ++i) {
        for (size_t j = 0; j < shapes.size(); ++j) {
            SCOPED_TRACE(testing::Message() << "shapes " << i << " and " << j);
            ShapeOwner a(makeShape(shapes[i])), b(makeShape(shapes[j])), r(newEmptyShape());
            // Seven shapes make 49 ordered pairs, each shape also meeting itself, with four calls
            // per operation. The returned flags are not compared with anything: the calls have to
            // come back, and the size check reads what the last of them left in r.
            for (Op op : {kIntersect, kUnion, kSubtract, kXor}) {
                runOp(op, a.s, b.s, r.s);
                runOp(op, a.s, b.s, nullptr);
                runOp(op, a.s, square.s, r.s);
                runOp(op, square.s, b.s, r.s);
                // A copy of a malformed operand may come back; anything else is a sound shape.
                ASSERT_LE(shapeDataSize(r.s), HandleSize(r.s));
            }
        }
    }
}

// Results are traced into a block kept from the last operation: one traced after a larger
// result of many contours, or after a curved one, holds the same bytes as one traced afresh.
TEST(ShapeBoolean, ResultsTracedAfterOthersMatchFreshOnes) {
    std::mt19937 rng(31);
    DPolygon grid, shifted;
    for (int i = 0; i < 12; ++i)
        for (int j = 0; j < 12; ++j) {
            // The 144 squares have sides of 6 at a pitch of 10, and the shifted ones are moved by
            // 3 both ways, so each overlaps its partner in a 3 by 3 corner and the xor leaves many
            // contours.
            grid.push_back(rectContour(10 * i, 10 * j, 10 * i + 6, 10 * j + 6));
            shifted.push_back(rectContour(10 * i + 3, 10 * j + 3, 10 * i + 9, 10 * j + 9));
        }
    ShapeOwner big(shapeOf(grid)), bigOther(shapeOf(shifted));
    ShapeOwner round(makeShape({circleContour(60, 60, 40)}));
    ShapeOwner a(shapeOf(DPolygon{starContour(rng, 50, 50, 30, 9, 0.5)}));
    ShapeOwner b(shapeOf(DPolygon{starContour(rng, 55, 45, 30, 11, 0.5)}));
    for (Op op : {kIntersect, kUnion, kSubtract, kXor}) {
        SCOPED_TRACE(kOpNames[op]);
        ShapeOwner fresh(newEmptyShape()), before(newEmptyShape()), r(newEmptyShape());
        // Dropping the kept block first makes this the reference traced afresh; the runs below
        // reuse what the larger operation left behind.
        releaseCombineScratch();
        runOp(op, a.s, b.s, fresh.s);
        for (ShapeHandle other : {bigOther.s, round.s}) {
            runOp(kXor, big.s, other, before.s);
            // An empty earlier result would leave nothing behind to disturb the next one, and the
            // comparison would prove little.
            ASSERT_GT(shapeHeader(before.s)->contourCount, 0);
            runOp(op, a.s, b.s, r.s);
            // The sizes must agree before the bytes are compared, since memcmp reads that many
            // bytes from both blocks.
            ASSERT_EQ(HandleSize(r.s), HandleSize(fresh.s));
            EXPECT_EQ(memcmp(*r.s, *fresh.s, static_cast<size_t>(HandleSize(r.s))), 0);
        }
    }
}

// The tables an operation keeps for the next one go when they are given back, and an
// operation after that builds them again.
TEST(ShapeBoolean, TheKeptTablesCanBeGivenBack) {
    std::mt19937 rng(5);
    ShapeOwner a(shapeOf(DPolygon{starContour(rng, 50, 50, 30, 40, 0.5)}));
    ShapeOwner b(shapeOf(DPolygon{starContour(rng, 55, 45, 30, 40, 0.5)}));
    ShapeOwner r(newEmptyShape());
    ASSERT_TRUE(subtractShapes(a.s, b.s, r.s));
    releaseCombineScratch();
    // The baseline is taken after one full operation and a release, with r already holding its
    // result. The rounds below write the same result again, so any bytes above this figure are
    // kept tables.
    const int64_t bare = MemoryBytesInUse();
    // The second round shows that an operation can build the tables again after they were given
    // back.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(subtractShapes(a.s, b.s, r.s));
        EXPECT_GT(MemoryBytesInUse(), bare) << "the operation keeps its tables";
        releaseShapeOperationTables();
        EXPECT_EQ(MemoryBytesInUse(), bare);
    }
}

TEST(ShapeBoolean, RunningOutOfMemoryAnswersFalseAndLeavesOperandsClean) {
    std::mt19937 rng(7);
    DPolygon a{starContour(rng, 100, 100, 80, 400, 0.6)}, b{starContour(rng, 110, 90, 80, 400, 0.6)};
    ShapeOwner sa(shapeOf(a)), sb(shapeOf(b)), r(newEmptyShape());
    // Tables kept from an earlier operation could let this one succeed without asking for memory,
    // so they are dropped here and again after each limit.
    releaseCombineScratch();
    bool failedOnce = false;
    for (int64_t limit : {0, 2000, 20000, 60000}) {
        SCOPED_TRACE(limit);
        {
            AllocationLimit guard(limit);
            // A success is allowed, since a higher limit may be enough; a failure has to leave the
            // result empty. The check after the loop makes sure that at least one limit was too
            // low.
            if (!intersectShapes(sa.s, sb.s, r.s)) {
                failedOnce = true;
                EXPECT_TRUE(isEmptyShape(r.s));
            }
        }
        for (ShapeHandle s : {sa.s, sb.s}) {
            EXPECT_FALSE(contourAt(*s, 0)->flags & 0x0001);
            EXPECT_FALSE(HandleGetState(s) & kHandleLocked);
        }
        releaseCombineScratch();
    }
    EXPECT_TRUE(failedOnce);
    // With memory back, the same operation succeeds.
    EXPECT_TRUE(intersectShapes(sa.s, sb.s, r.s));
    // The operands went through every failed attempt, so a correct area here also shows that their
    // points were not damaged.
    EXPECT_NEAR(totalSignedArea(polygonOf(r.s)), clipperArea(a, b, ClipperLib::ctIntersection), 0.01);
}

}  // namespace
