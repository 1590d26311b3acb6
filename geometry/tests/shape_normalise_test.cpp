// Normalisation and simplicity of shapes: polygon and curve results against the
// brute-force samplers, the winding rules on the classic figures, and failures.
#include "geometry/shape_normalise.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "geometry/cubic_measures.h"
#include "geometry/point_list_orientation.h"
#include "geometry/segment_intersection.h"
#include "geometry/shape_bounds.h"
#include "geometry/shape_builder.h"
#include "geometry/tests/geometry_test_support.h"
#include "geometry/tests/scoped_geometry_facts.h"
#include "geometry/tests/shape_oracles.h"

namespace {

// A figure eight: the lower lobe turns clockwise on the page, the upper one against it.
const DContour kFigureEight = {{0, 0}, {10, 10}, {10, 0}, {0, 10}, {0, 0}};

OSErr normalise(ShapeHandle* s, int32_t mode) {
    return normaliseShape(NormaliseRequest{s, mode, 0, 1});
}

bool contoursNeverCross(const DPolygon& r) {
    std::vector<std::pair<DPoint, DPoint>> seg;
    for (const DContour& c : r) {
        for (size_t i = 0; i + 1 < c.size(); ++i) seg.push_back({c[i], c[i + 1]});
    }
    auto cross = [](DPoint o, DPoint p, DPoint q) { return (p.h - o.h) * (q.v - o.v) - (p.v - o.v) * (q.h - o.h); };
    for (size_t i = 0; i < seg.size(); ++i) {
        for (size_t j = i + 1; j < seg.size(); ++j) {
            double d1 = cross(seg[i].first, seg[i].second, seg[j].first), d2 = cross(seg[i].first, seg[i].second, seg[j].second);
            double d3 = cross(seg[j].first, seg[j].second, seg[i].first), d4 = cross(seg[j].first, seg[j].second, seg[i].second);
            if (((d1 > 1e-9 && d2 < -1e-9) || (d1 < -1e-9 && d2 > 1e-9)) && ((d3 > 1e-9 && d4 < -1e-9) || (d3 < -1e-9 && d4 > 1e-9)))
                return false;
        }
    }
    return true;
}

TEST(ShapeNormalise, EvenOddResultKeepsTheAreaOfSelfCrossingPolygons) {
    std::mt19937 rng(31);
    std::uniform_real_distribution<double> coord(0, 100);
    for (int trial = 0; trial < 30; ++trial) {
        SCOPED_TRACE(trial);
        DContour c;
        int n = 4 + trial;
        for (int i = 0; i < n; ++i) c.push_back({std::round(coord(rng) * 16) / 16, std::round(coord(rng) * 16) / 16});
        c.push_back(c.front());
        DPolygon input{c};
        ShapeHandle s = shapeOf(input);
        ASSERT_EQ(normalise(&s, 2), noErr);
        ShapeOwner owner(s);
        EXPECT_EQ(HandleSize(s), shapeDataSize(s)) << "the block holds its contours and nothing else";
        DPolygon result = polygonOf(s);
        EXPECT_TRUE(contoursNeverCross(result));
        SampleReport report = sampleAgainst(input, input, result, [](bool a, bool) { return a; }, 48);
        EXPECT_EQ(report.wrong, 0) << "of " << report.tested;
        // Even-odd area of the input, as Clipper measures it. Segments within 0.175 degrees
        // of each other that share an end are merged, which drops slivers thinner than that.
        double want = clipperArea(input, {}, ClipperLib::ctUnion);
        EXPECT_NEAR(totalSignedArea(result), want, 1e-3 * want + 0.01);
        EXPECT_TRUE(isShapeSimple(s));
    }
}

TEST(ShapeNormalise, LongSelfCrossingContoursKeepTheirEvenOddArea) {
    // Long stretches between crossings, so that the trace walks runs of points and cuts
    // its loops between them.
    auto curve = [](int n, auto at) {
        DContour c;
        for (int i = 0; i < n; ++i) {
            DPoint p = at(2 * M_PI * i / n);
            c.push_back({std::round(p.v * 16) / 16, std::round(p.h * 16) / 16});
        }
        c.push_back(c.front());
        return c;
    };
    struct Case { DContour contour; const char* why; };
    const Case cases[] = {
        {curve(400, [](double t) { double r = 40 * (1 + 0.1 * std::sin(5 * t)); return DPoint{50 + r * std::sin(2 * t), 50 + r * std::cos(2 * t)}; }),
         "wavy ring running twice round"},
        {curve(300, [](double t) { return DPoint{50 + 40 * std::sin(t), 50 + 40 * std::sin(t) * std::cos(t)}; }), "figure eight"},
        {curve(500, [](double t) { return DPoint{50 + 40 * std::sin(3 * t), 50 + 40 * std::cos(2 * t)}; }), "Lissajous figure"},
        // Round a circle and then round a smaller one inside it from the point where they
        // touch: the boundary passes that point twice and is cut there.
        {curve(600, [](double t) {
             double r = t < M_PI ? 40 : 20, a = t < M_PI ? 2 * t : 2 * t - 2 * M_PI;
             return DPoint{10 + r - r * std::cos(a), 50 + r * std::sin(a)};
         }),
         "circle touching a circle inside it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        DPolygon input{c.contour};
        ShapeHandle s = shapeOf(input);
        ASSERT_EQ(normalise(&s, 2), noErr);
        ShapeOwner owner(s);
        DPolygon result = polygonOf(s);
        EXPECT_TRUE(contoursNeverCross(result));
        SampleReport report = sampleAgainst(input, input, result, [](bool a, bool) { return a; }, 48);
        EXPECT_EQ(report.wrong, 0) << "of " << report.tested;
        double want = clipperArea(input, {}, ClipperLib::ctUnion);
        EXPECT_NEAR(totalSignedArea(result), want, 1e-6 * want);
        EXPECT_TRUE(isShapeSimple(s));
    }
}

TEST(ShapeNormalise, FigureEightUnderTheWindingRules) {
    struct Case {
        int32_t mode;
        size_t contours;
        double area;
    };
    for (const Case& c : {Case{0, 2, 50}, Case{1, 1, 25}, Case{2, 2, 50}}) {
        SCOPED_TRACE(c.mode);
        ShapeHandle s = shapeOf({kFigureEight});
        ASSERT_EQ(normalise(&s, c.mode), noErr);
        ShapeOwner owner(s);
        DPolygon r = polygonOf(s);
        ASSERT_EQ(r.size(), c.contours);
        for (const DContour& k : r) EXPECT_GT(signedArea(k), 0) << "every lobe turns clockwise";
        EXPECT_NEAR(totalSignedArea(r), c.area, 1e-6);
    }
}

TEST(ShapeNormalise, OverlappingSquaresBecomeOneOutlineUnderWinding) {
    for (int32_t mode : {0, 1}) {
        SCOPED_TRACE(mode);
        ShapeHandle s = shapeOf({rectContour(0, 0, 10, 10), rectContour(5, 5, 15, 15)});
        ASSERT_EQ(normalise(&s, mode), noErr);
        ShapeOwner owner(s);
        DPolygon r = polygonOf(s);
        ASSERT_EQ(r.size(), 1u);
        EXPECT_NEAR(signedArea(r[0]), 175, 1e-6);
    }
    ShapeHandle s = shapeOf({rectContour(0, 0, 10, 10), rectContour(5, 5, 15, 15)});
    ASSERT_EQ(normalise(&s, 2), noErr);
    ShapeOwner owner(s);
    EXPECT_NEAR(totalSignedArea(polygonOf(s)), 150, 1e-6);
}

TEST(ShapeNormalise, ContourAgainstTheStandardSense) {
    for (int32_t mode : {0, 1, 2, 3}) {
        SCOPED_TRACE(mode);
        ShapeHandle s = shapeOf({reversed({{20, 0}, {0, 0}, {0, 10}, {20, 20}, {20, 0}})});
        ASSERT_FALSE(isShapeSimple(s));
        ASSERT_EQ(normalise(&s, mode), noErr);
        ShapeOwner owner(s);
        if (mode == 1) {
            EXPECT_TRUE(isEmptyShape(s));
        } else {
            ASSERT_EQ(polygonOf(s).size(), 1u);
            EXPECT_GT(signedArea(polygonOf(s)[0]), 0);
        }
    }
}

TEST(ShapeNormalise, Simplicity) {
    struct Case {
        const char* why;
        DPolygon shape;
        bool simple;
    };
    const Case cases[] = {
        {"square with a hole", {rectContour(0, 0, 30, 30), reversed(rectContour(10, 10, 20, 20))}, true},
        {"hole turning the wrong way", {rectContour(0, 0, 30, 30), rectContour(10, 10, 20, 20)}, false},
        {"touching at one point", {rectContour(0, 0, 10, 10), rectContour(10, 10, 20, 20)}, false},
        {"figure eight", {kFigureEight}, false},
        {"against the standard sense", {reversed(rectContour(0, 0, 10, 10))}, false},
        {"open", {{{0, 0}, {0, 10}, {10, 10}, {10, 0}}}, false},
        {"zero-length segment", {{{10, 0}, {0, 0}, {0, 0.0001}, {0, 10}, {10, 10}, {10, 0}}}, false},
        {"disjoint squares", {rectContour(0, 0, 10, 10), rectContour(20, 20, 30, 30)}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        ShapeOwner s(shapeOf(c.shape));
        EXPECT_EQ(isShapeSimple(s.s), c.simple);
        EXPECT_EQ(isShapeSimple(s.s), c.simple) << "the cached answer";
    }
}

TEST(ShapeNormalise, RedundantPointsAndRectangles) {
    ShapeOwner s(shapeOf({{{10, 0}, {0, 0}, {0, 0.0001}, {0, 10}, {10, 10}, {10, 0}}}));
    EXPECT_TRUE(removeRedundantPoints(s.s));
    EXPECT_EQ(contourAt(*s.s, 0)->pointCount, 5);
    EXPECT_FALSE(removeRedundantPoints(s.s));

    ShapeHandle rect = shapeOf({rectContour(0, 0, 10, 10)});
    ASSERT_EQ(normalise(&rect, 2), noErr);
    ShapeOwner owner(rect);
    EXPECT_EQ(shapeHeader(rect)->flags & 0x1061, 0x1061);
}

TEST(ShapeNormalise, FailuresLeaveTheShapeAsItWas) {
    std::mt19937 rng(5);
    DPolygon star{starContour(rng, 100, 100, 80, 300, 0.9)};
    // Self-crossing: the same star with its points shuffled in pairs.
    for (size_t i = 1; i + 2 < star[0].size(); i += 2) std::swap(star[0][i], star[0][i + 1]);
    ShapeHandle s = shapeOf(star);
    ShapeOwner owner(s);
    std::vector<FixedPoint> before = contourPointList(s, 0);
    {
        AllocationLimit guard(2000);
        ShapeHandle ref = s;
        EXPECT_EQ(normalise(&ref, 2), memFullErr);
        EXPECT_EQ(ref, s);
    }
    EXPECT_EQ(contourPointList(s, 0), before);
    EXPECT_TRUE(shapeHeader(s)->flags & 0x4000);
    ShapeHandle ref = s;
    EXPECT_EQ(normalise(&ref, 2), noErr) << "later calls return at once";
    EXPECT_EQ(ref, s);

    shapeHeader(s)->flags &= ~0x4000;
    {
        ScopedGeometryFacts cancelled;
        cancelled.cancel = -27;
        EXPECT_EQ(normalise(&ref, 2), -27);
        EXPECT_EQ(ref, s);
    }
    EXPECT_EQ(contourPointList(s, 0), before);
}

// A closed Bezier contour from A = (0, 0) to B = (0, 100) whose curve segment crosses
// itself near (-50, 50) (points as v, h), closed by a straight segment; with loopLast
// the curve is the closing segment instead.
std::vector<FixedPoint> loopedContour(bool loopLast) {
    FixedPoint a = pt(0, 0), b = pt(0, 100);
    if (loopLast) return {pt(-100, 150), a, a, b, b, pt(-100, -50), pt(-100, 150), a, a};
    return {a, a, pt(-100, 150), pt(-100, -50), b, b, a, a, pt(-100, 150)};
}

// A curve whose loop holds only the second turning points of both its coordinates,
// closed by a straight segment (points as v, h); with crossed the closing segment cuts
// the curve short of its loop, so that the loop is in a piece made by that cut.
std::vector<FixedPoint> lateLoop(bool crossed) {
    if (crossed) {
        FixedPoint a = pt(48.6875, 2.0625), b = pt(71.8125, 44.625);
        return {a, a, pt(44.125, 75.3125), pt(93.875, 28.5625), b, b, a, a, pt(44.125, 75.3125)};
    }
    FixedPoint a = pt(63.5, 68.4375), b = pt(31.3125, 99);
    return {a, a, pt(24.875, 91.75), pt(75.8125, 20.5), b, b, a, a, pt(24.875, 91.75)};
}

TEST(ShapeNormalise, LoopedSegmentsAreFoundInCurvesOnly) {
    struct Case { ContourData contour; bool want; const char* why; };
    const Case cases[] = {
        {{loopedContour(false), kContourBezier}, true, "curve crossing itself"},
        {{loopedContour(true), kContourBezier}, true, "closing curve crossing itself"},
        {{lateLoop(false), kContourBezier}, true, "loop after the curve's first turning points"},
        {{loopedContour(false), 0}, false, "the same points as a polygon"},
        {{circle(50, 40), kContourBezier}, false, "circle"},
        {{asTriples(rectPolygon(0, 0, 10, 10)), kContourBezier}, false, "straight segments"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        ShapeOwner s(makeShape({c.contour}));
        EXPECT_EQ(contourHasLoopedSegment(shapeContour(s.s, 0)), c.want);
    }
}

TEST(ShapeNormalise, LoopsAreSplitIntoContoursOfTheirOwn) {
    for (bool loopLast : {false, true}) {
        SCOPED_TRACE(loopLast ? "closing segment" : "first segment");
        std::vector<FixedPoint> before = loopedContour(loopLast);
        ShapeOwner s(makeShape({{before, kContourBezier}, {asTriples(rectPolygon(200, 200, 210, 210)), kContourBezier}}));
        int seg = loopLast ? 1 : 0;
        BezierSegment curve{before[3 * seg + 1], before[3 * seg + 2], before[3 * seg + 3], before[3 * seg + 4]};
        FixedPoint q[10];
        ASSERT_TRUE(splitSegmentAtLoop(&curve, 0, q));

        ASSERT_TRUE(splitLoopedSegments(&s.s, 0));
        ASSERT_EQ(shapeContourCount(s.s), 3);
        std::vector<FixedPoint> kept = contourPointList(s.s, 0);
        ASSERT_EQ(kept.size(), 12u);
        // The kept curve runs to the loop point and on from it without the loop.
        const int at = 3 * seg;
        EXPECT_EQ(kept[at + 1], q[0]);
        EXPECT_EQ(kept[at + 2], q[1]);
        EXPECT_EQ(kept[at + 3], q[2]);
        EXPECT_EQ(kept[at + 4], q[3]);
        EXPECT_EQ(kept[at + 5], q[7]);
        EXPECT_EQ(kept[at + 6], q[8]);
        EXPECT_EQ(kept[at + 7], q[9]);
        // The closing vertex still repeats the first, controls included.
        EXPECT_EQ(std::vector<FixedPoint>(kept.begin(), kept.begin() + 3), std::vector<FixedPoint>(kept.end() - 3, kept.end()));
        EXPECT_EQ(contourPointList(s.s, 1), asTriples(rectPolygon(200, 200, 210, 210)));
        const std::vector<FixedPoint> loop = {q[5], q[3], q[4], q[5], q[3], q[4]};
        EXPECT_EQ(contourPointList(s.s, 2), loop);
        EXPECT_TRUE(isBezierContour(shapeContour(s.s, 2)));
        for (int c = 0; c < 3; ++c) EXPECT_FALSE(contourHasLoopedSegment(shapeContour(s.s, c)));
        EXPECT_FALSE(splitLoopedSegments(&s.s, 0)) << "nothing left to split";
    }
    ShapeOwner polygon(makeShape({{rectPolygon(0, 0, 10, 10)}}));
    EXPECT_FALSE(splitLoopedSegments(&polygon.s, 0));
    EXPECT_FALSE(splitLoopedSegments(&polygon.s, 3)) << "no such contour";
}

TEST(ShapeNormalise, PathsCrossingShapes) {
    // A square with a round hole: polygon outer boundary, Bezier inner one.
    ShapeOwner s(makeShape({{rectPolygon(0, 0, 100, 100)}, {circle(50, 20), kContourBezier}}));
    struct Case { std::vector<FixedPoint> path; bool want; const char* why; };
    const Case cases[] = {
        {asTriples({pt(-10, 50), pt(10, 50)}), true, "line across the top edge"},
        {asTriples({pt(10, 10), pt(20, 10), pt(20, 20)}), false, "inside, clear of both boundaries"},
        {asTriples({pt(200, 200), pt(300, 300)}), false, "far away"},
        {asTriples({pt(-0.001, -20), pt(-0.001, 120)}), false, "just above the top edge"},
        {asTriples({pt(50, 20), pt(50, 50)}), true, "line from the hole's edge into it"},
        {{pt(10, 40), pt(10, 40), pt(10, 60), pt(60, 60), pt(60, 40), pt(60, 40)}, true, "curve into the hole"},
        {{pt(5, 5), pt(5, 5), pt(5, 30), pt(5, 70), pt(5, 95), pt(5, 95)}, false, "curve between hole and edge"},
        {asTriples({pt(0, 20), pt(0, 80)}), true, "runs along the top edge"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(pathCrossesShape(c.path.data(), static_cast<int32_t>(c.path.size()), s.s), c.want);
    }
}

// Builds a first square, then the given contour (with its flags), and closes the latter.
struct BuiltCase {
    ShapeHandle shape = nullptr;
    OSErr err = noErr;
    BuiltCase(const std::vector<FixedPoint>& points, bool a, bool b, uint16_t flags = 0) {
        ShapeBuilder builder;
        if (!newShapeBuilder(&builder, 4, 40)) return;
        const std::vector<FixedPoint> first = rectPolygon(100, 100, 110, 110);
        beginBuiltContour(&builder, 5);
        appendBuiltPoints(&builder, first.data(), 5);
        closeBuiltContour(&builder, false, false);
        beginBuiltContour(&builder, static_cast<int32_t>(points.size()));
        builder.current->flags = flags;
        appendBuiltPoints(&builder, points.data(), static_cast<int32_t>(points.size()));
        err = closeBuiltContour(&builder, a, b);
        shape = builder.shape;
        HandleUnlock(shape);
    }
    ~BuiltCase() { disposeHandleRef(&shape); }
};

std::vector<FixedPoint> reversed(std::vector<FixedPoint> p) {
    std::reverse(p.begin(), p.end());
    return p;
}

TEST(ShapeNormalise, BuiltContoursAreKeptOnlyWhenTheyRunTheStandardWay) {
    const std::vector<FixedPoint> square = rectPolygon(0, 0, 10, 10);
    const std::vector<FixedPoint> flat = {pt(0, 0), pt(0, 10), pt(0, 20), pt(0, 0)};
    struct Case { std::vector<FixedPoint> points; bool a, b, kept; const char* why; };
    const Case cases[] = {
        {square, false, false, true, "standard sense"},
        {square, true, true, true, "both flags cancel"},
        {reversed(square), false, false, false, "against the sense"},
        {reversed(square), true, false, true, "against the sense, reversed by a"},
        {reversed(square), false, true, true, "against the sense, reversed by b"},
        {square, true, false, false, "standard sense, reversed by a"},
        {flat, false, false, false, "no area"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        BuiltCase built(c.points, c.a, c.b);
        ASSERT_TRUE(built.shape);
        EXPECT_EQ(built.err, noErr);
        EXPECT_EQ(contourPointList(built.shape, 0), rectPolygon(100, 100, 110, 110)) << "earlier contour untouched";
        ASSERT_EQ(shapeContourCount(built.shape), c.kept ? 2 : 1);
        if (c.kept) {
            EXPECT_EQ(contourPointList(built.shape, 1), c.points) << "kept as drawn";
        }
    }
}

TEST(ShapeNormalise, CrossingBuiltContoursKeepTheirStandardLobes) {
    // Lobes of a figure eight: points (v, h); the lower one, v 5 to 10, runs the standard way.
    const std::vector<FixedPoint> eight = {pt(0, 0), pt(10, 10), pt(10, 0), pt(0, 10), pt(0, 0)};
    struct Case { bool a; double lobeTop; uint16_t reversedBit; const char* why; };
    const Case cases[] = {
        {false, 5, 0, "as drawn"},
        {true, 0, kContourReversed, "reversed: the other lobe, turned back"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        BuiltCase built(eight, c.a, false);
        ASSERT_TRUE(built.shape);
        EXPECT_EQ(built.err, noErr);
        ASSERT_EQ(shapeContourCount(built.shape), 2);
        ShapeContour* lobe = shapeContour(built.shape, 1);
        EXPECT_EQ(lobe->flags & kContourReversed, c.reversedBit);
        std::vector<FixedPoint> p = contourPointList(built.shape, 1);
        ASSERT_EQ(p.size(), 4u);
        EXPECT_EQ(p.front(), p.back());
        FixedRect box;
        contourBounds(lobe, &box);
        EXPECT_EQ(box, (FixedRect{pt(c.lobeTop, 0).v, 0, pt(c.lobeTop + 5, 0).v, pt(0, 10).h}));
        // Turned back when it was reversed, so it runs as the caller drew it.
        EXPECT_EQ(contourOrientation(lobe), c.a ? 1 : -1);
    }
}

// A figure eight of curves, 100 points across: curved diagonals from (0, 0) to (100, 100)
// and from (100, 0) to (0, 100) (points as v, h) crossing near (45, 50), joined by arcs
// bulging above and below. The lower lobe turns the standard way.
std::vector<FixedPoint> curvedEight() {
    return {pt(-30, 30),  pt(0, 0),     pt(25, 35),   // top arc in, start, first diagonal out
            pt(75, 85),   pt(100, 100), pt(130, 70),  // lower arc
            pt(130, 30),  pt(100, 0),   pt(75, 15),   // second diagonal
            pt(25, 65),   pt(0, 100),   pt(-30, 70),  // upper arc
            pt(-30, 30),  pt(0, 0),     pt(25, 35)};
}

// Two curves between (13.812, 36.875) and (86, 37.875) that cross each other between
// their shared ends.
std::vector<FixedPoint> crossingNeighbours() {
    return {pt(17.375, 22.438), pt(13.812, 36.875), pt(93.062, 50.938), pt(66.875, 50.062), pt(86, 37.875),
            pt(13.5, 83.625),   pt(17.375, 22.438), pt(13.812, 36.875), pt(93.062, 50.938)};
}

// Six curves that cross each other many times and join smoothly at places.
std::vector<FixedPoint> tangledCurves() {
    return {pt(40, 48),         pt(81.062, 25.5),  pt(31.875, 36.125), pt(34.188, 4.375),  pt(60.812, 14.438),
            pt(58.75, 64.188),  pt(55.75, 3.125),  pt(83.25, 82.562),  pt(2.812, 80.062),  pt(61.062, 24.062),
            pt(8.812, 25.938),  pt(81.688, 23),    pt(71.938, 48.125), pt(41.188, 46.062), pt(80.125, 35.375),
            pt(35.188, 0.75),   pt(41.875, 54.875), pt(96.875, 12.125), pt(40, 48),        pt(81.062, 25.5),
            pt(31.875, 36.125)};
}

// Two curves that cross twice near each other, between the crossings nearly straight and
// nearly coincident: normalising leaves there a thin lens of two curves, each of which
// passes the straightness test (points as v, h). In the second the lens is 20 points
// long and about a quarter of a point wide, so the fill must keep it.
std::vector<FixedPoint> nearlyCoincidentCurves() {
    return {pt(100, 0), pt(70, 20), pt(20, 10), pt(85, 30), pt(30, 70), pt(83, 30), pt(100, 0), pt(70, 20), pt(20, 10)};
}
std::vector<FixedPoint> longNearlyCoincidentCurves() {
    return {pt(90, 10), pt(100, 20), pt(50, 40), pt(75, 25), pt(45, 100), pt(66, 40), pt(90, 10), pt(100, 20), pt(50, 40)};
}

ContourData reversedContour(ContourData c) {
    std::reverse(c.points.begin(), c.points.end());
    return c;
}

bool filledBy(int32_t mode, int winding) { return mode >= 2 ? (winding & 1) != 0 : mode == 0 ? winding != 0 : winding > 0; }

ClipperLib::PolyFillType fillTypeOf(int32_t mode) {
    return mode >= 2 ? ClipperLib::pftEvenOdd : mode == 0 ? ClipperLib::pftNonZero : ClipperLib::pftPositive;
}

std::vector<FixedPoint> anchorsOf(ShapeHandle s, int c) {
    std::vector<FixedPoint> p = contourPointList(s, c), out;
    bool bezier = isBezierContour(shapeContour(s, c));
    for (size_t i = bezier ? 1 : 0; i < p.size(); i += bezier ? 3 : 1) out.push_back(p[i]);
    return out;
}

bool shareAnAnchor(ShapeHandle s, int c1, int c2) {
    for (FixedPoint a : anchorsOf(s, c1)) {
        for (FixedPoint b : anchorsOf(s, c2)) {
            if (pointsNear(a, b)) return true;
        }
    }
    return false;
}

// Chords per curve segment: enough for the sampler's margin, and finer for the areas.
constexpr int kSampledChords = 128, kMeasuredChords = 1024;

// A normalised shape against its input: closed contours without loops that neither
// cross themselves nor each other (lobes may touch where the input crossed), the shape
// simple, every grid point away from the boundaries wound once clockwise when the fill
// mode fills it and not at all otherwise, and the filled area.
void expectFillOfInput(ShapeHandle inputShape, ShapeHandle s, int32_t mode) {
    const DPolygon input = flattenedPolygonOf(inputShape, kSampledChords);
    EXPECT_TRUE(isShapeSimple(s));
    int n = shapeContourCount(s);
    for (int c = 0; c < n; ++c) {
        SCOPED_TRACE(c);
        EXPECT_TRUE(isContourClosed(shapeContour(s, c)));
        EXPECT_FALSE(contourCrossesItself(s, static_cast<int16_t>(c)));
        EXPECT_FALSE(contourHasLoopedSegment(shapeContour(s, c)));
        for (int d = c + 1; d < n; ++d) {
            if (shareAnAnchor(s, c, d)) continue;
            EXPECT_FALSE(contoursCross(s, static_cast<int16_t>(c), static_cast<int16_t>(d))) << d;
        }
    }
    DPolygon result = flattenedPolygonOf(s, kSampledChords);
    EXPECT_TRUE(contoursNeverCross(result));
    double top = 1e300, left = 1e300, bottom = -1e300, right = -1e300;
    for (const DContour& c : input) {
        for (DPoint q : c) top = std::min(top, q.v), bottom = std::max(bottom, q.v), left = std::min(left, q.h), right = std::max(right, q.h);
    }
    const int grid = 48;
    int tested = 0, wrong = 0;
    for (int i = 0; i < grid; ++i) {
        for (int j = 0; j < grid; ++j) {
            DPoint p{top + (bottom - top) * (i + 0.5) / grid + 1e-7, left + (right - left) * (j + 0.5) / grid + 3e-7};
            // Far enough from both boundaries for the flattening of either not to matter.
            if (distanceToBoundary(input, p) < 0.05 || distanceToBoundary(result, p) < 0.05) continue;
            ++tested;
            if (windingNumber(result, p.v, p.h) != (filledBy(mode, windingNumber(input, p.v, p.h)) ? 1 : 0)) ++wrong;
        }
    }
    EXPECT_GT(tested, grid * grid / 2);
    EXPECT_EQ(wrong, 0) << "of " << tested;
    double want = clipperArea(flattenedPolygonOf(inputShape, kMeasuredChords), {}, ClipperLib::ctUnion, fillTypeOf(mode));
    EXPECT_NEAR(totalSignedArea(flattenedPolygonOf(s, kMeasuredChords)), want, 1e-4 * want + 0.01);
}

TEST(ShapeNormalise, CurveContoursAreResolvedByTheFillRule) {
    struct Case {
        const char* why;
        std::vector<ContourData> contours;
        int counts[4];  // contours wanted by fill mode 0 to 3; -1 any
        bool winding = true;  // also under the winding rules
    };
    const Case cases[] = {
        {"figure eight", {{curvedEight(), kContourBezier}}, {2, 1, 2, 2}},
        {"two crossing circles", {circleContour(50, 50, 30), circleContour(50, 80, 30)}, {1, 1, -1, -1}},
        {"circle across a reversed circle", {circleContour(50, 50, 30), reversedContour(circleContour(50, 80, 30))}, {2, 1, -1, -1}},
        {"curve with a self-loop", {{loopedContour(false), kContourBezier}}, {-1, -1, -1, -1}},
        {"closing curve with a self-loop", {{loopedContour(true), kContourBezier}}, {-1, -1, -1, -1}},
        // The circle touches the square's top and left sides, leaving each vertex there
        // along the side. Fill mode 2 walks round the outside: the outline of both with
        // their common part as a hole that touches it at four points; fill mode 3 walks
        // round each of the four pieces.
        {"square across a circle", {ContourData{rectPolygon(20, 20, 60, 70)}, circleContour(50, 50, 30)}, {1, 1, 2, 4}},
        {"neighbouring curves crossing", {{crossingNeighbours(), kContourBezier}}, {-1, -1, -1, -1}},
        // Regions wound up to three deep, where the winding rules' nesting of traced
        // boundaries is not exact (as for polygons); its curves cross where others join.
        {"tangled curves", {{tangledCurves(), kContourBezier}}, {-1, -1, -1, -1}, false},
        {"nearly coincident curves", {{nearlyCoincidentCurves(), kContourBezier}}, {-1, -1, -1, -1}},
        {"long nearly coincident curves", {{longNearlyCoincidentCurves(), kContourBezier}}, {-1, -1, -1, -1}},
        {"curve with a loop after its first turning points", {{lateLoop(false), kContourBezier}}, {-1, -1, -1, -1}},
        {"curve cut short of its late loop", {{lateLoop(true), kContourBezier}}, {-1, -1, -1, -1}},
        {"looped contour and a circle apart from it",
         {{loopedContour(false), kContourBezier}, circleContour(-20, 200, 10)}, {-1, -1, -1, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        for (int32_t mode : {0, 1, 2, 3}) {
            if (mode < 2 && !c.winding) continue;
            SCOPED_TRACE(mode);
            ShapeOwner input(makeShape(c.contours));
            ShapeHandle s = makeShape(c.contours);
            ASSERT_FALSE(isShapeSimple(s));
            ASSERT_EQ(normalise(&s, mode), noErr);
            ShapeOwner owner(s);
            if (c.counts[mode] >= 0) {
                EXPECT_EQ(shapeContourCount(s), c.counts[mode]);
            }
            expectFillOfInput(input.s, s, mode);
        }
    }
}

// A closed contour (its first point, or triple, repeated last) starting at another of its
// vertices.
ContourData startingAt(ContourData c, size_t vertex) {
    const size_t step = (c.flags & kContourBezier) ? 3 : 1;
    std::vector<FixedPoint> p(c.points.begin(), c.points.end() - static_cast<std::ptrdiff_t>(step));
    std::rotate(p.begin(), p.begin() + static_cast<std::ptrdiff_t>(step * vertex % p.size()), p.end());
    p.insert(p.end(), p.begin(), p.begin() + static_cast<std::ptrdiff_t>(step));
    c.points = p;
    return c;
}

// The shape's contours as their flattened areas, in increasing order.
std::vector<double> contourAreas(ShapeHandle s) {
    std::vector<double> out;
    for (const DContour& c : flattenedPolygonOf(s, kMeasuredChords)) out.push_back(std::fabs(signedArea(c)));
    std::sort(out.begin(), out.end());
    return out;
}

// The order of the contours and the vertex each starts at change the order in which the
// crossings are found and curves cut, and so the order of the graph's edges; edges tied
// for the start of a walk (curves that meet the square's corner sides at their own
// vertices) must still give the same contours.
TEST(ShapeNormalise, CurveResultsDoNotDependOnTheOrderOfTheInput) {
    struct Case {
        const char* why;
        std::vector<ContourData> contours;
        int counts[2];  // contours wanted by fill modes 2 and 3
    };
    const Case cases[] = {
        {"square across a circle", {ContourData{rectPolygon(20, 20, 60, 70)}, circleContour(50, 50, 30)}, {2, 4}},
        {"two crossing circles", {circleContour(50, 50, 30), circleContour(50, 80, 30)}, {2, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        for (int32_t mode : {2, 3}) {
            SCOPED_TRACE(mode);
            std::vector<double> first;
            for (bool swapped : {false, true}) {
                for (size_t vertex = 0; vertex < 4; ++vertex) {
                    SCOPED_TRACE(testing::Message() << "swapped " << swapped << ", from vertex " << vertex);
                    std::vector<ContourData> contours;
                    for (const ContourData& k : c.contours) contours.push_back(startingAt(k, vertex));
                    if (swapped) std::reverse(contours.begin(), contours.end());
                    ShapeOwner input(makeShape(contours));
                    ShapeHandle s = makeShape(contours);
                    ASSERT_EQ(normalise(&s, mode), noErr);
                    ShapeOwner owner(s);
                    EXPECT_EQ(shapeContourCount(s), c.counts[mode - 2]);
                    std::vector<double> areas = contourAreas(s);
                    if (first.empty()) first = areas;
                    ASSERT_EQ(areas.size(), first.size());
                    for (size_t i = 0; i < areas.size(); ++i) EXPECT_NEAR(areas[i], first[i], 1e-6 * first.back());
                    expectFillOfInput(input.s, s, mode);
                }
            }
        }
    }
}

// A closed contour of six cubic segments whose anchors and controls are drawn at random on
// a 1/16-point grid over 100 points: it crosses itself many times, in places where two
// curves run close together.
std::vector<FixedPoint> randomTangledCurves(uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> sixteenths(0, 1600);
    std::vector<FixedPoint> p;
    for (int i = 0; i < 18; ++i) {
        double v = sixteenths(rng) / 16.0;  // drawn first: the order of arguments is not fixed
        p.push_back(pt(v, sixteenths(rng) / 16.0));
    }
    p.insert(p.end(), p.begin(), p.begin() + 3);
    return p;
}

// Where a row of grid points meets the boundary of a polygon, sorted along the row.
std::vector<double> rowCrossings(const DPolygon& polygon, double v) {
    std::vector<double> out;
    for (const DContour& c : polygon) {
        for (size_t i = 0; i + 1 < c.size(); ++i) {
            DPoint a = c[i], b = c[i + 1];
            if ((a.v <= v) != (b.v <= v)) out.push_back(a.h + (v - a.v) * (b.h - a.h) / (b.v - a.v));
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Grid points where the even-odd fill of the flattened result differs from that of the
// flattened input, away from both boundaries; the fill is read from the crossings of each
// row, as insideEvenOdd finds them.
int evenOddMisses(const DPolygon& input, const DPolygon& result, int grid, int* tested) {
    double top = 1e300, left = 1e300, bottom = -1e300, right = -1e300;
    for (const DContour& c : input) {
        for (DPoint q : c) top = std::min(top, q.v), bottom = std::max(bottom, q.v), left = std::min(left, q.h), right = std::max(right, q.h);
    }
    auto inside = [](const std::vector<double>& xs, double h) { return (std::lower_bound(xs.begin(), xs.end(), h) - xs.begin()) % 2 == 1; };
    int misses = 0;
    *tested = 0;
    for (int i = 0; i < grid; ++i) {
        double v = top + (bottom - top) * (i + 0.5) / grid + 1e-7;
        std::vector<double> in = rowCrossings(input, v), out = rowCrossings(result, v);
        for (int j = 0; j < grid; ++j) {
            DPoint p{v, left + (right - left) * (j + 0.5) / grid + 3e-7};
            bool differ = inside(in, p.h) != inside(out, p.h);
            // Only a difference needs the distances; near either boundary it does not count.
            if (differ && (distanceToBoundary(input, p) < 0.05 || distanceToBoundary(result, p) < 0.05)) continue;
            ++*tested;
            misses += differ;
        }
    }
    return misses;
}

TEST(ShapeNormalise, RandomTangledCurvesBecomeSimpleUnderEvenOdd) {
    // Seeds 18, 46, 92, 137 and 180 have curves whose loops hold only their later turning
    // points.
    for (uint32_t seed = 0; seed < 200; ++seed) {
        SCOPED_TRACE(seed);
        const std::vector<FixedPoint> points = randomTangledCurves(seed);
        ShapeOwner input(makeShape({{points, kContourBezier}}));
        ShapeHandle s = makeShape({{points, kContourBezier}});
        ASSERT_EQ(normalise(&s, 2), noErr);
        ShapeOwner owner(s);
        EXPECT_TRUE(isShapeSimple(s));
        for (int c = 0; c < shapeContourCount(s); ++c) {
            SCOPED_TRACE(c);
            EXPECT_TRUE(isContourClosed(shapeContour(s, c)));
            EXPECT_FALSE(contourCrossesItself(s, static_cast<int16_t>(c)));
            EXPECT_FALSE(contourHasLoopedSegment(shapeContour(s, c)));
        }
        int tested = 0;
        EXPECT_EQ(evenOddMisses(flattenedPolygonOf(input.s, kSampledChords), flattenedPolygonOf(s, kSampledChords), 48, &tested), 0)
            << "of " << tested;
    }
}

TEST(ShapeNormalise, CurveFailuresLeaveTheShapeAsItWas) {
    // Memory running out at each stage in turn: building the graph (with a loop to split),
    // cutting it, tracing it.
    const std::vector<ContourData> contours = {{loopedContour(false), kContourBezier}, circleContour(-20, 40, 30)};
    int failures = 0;
    for (int64_t extra : {0, 1000, 4000, 16000, 64000}) {
        SCOPED_TRACE(extra);
        ShapeHandle s = makeShape(contours);
        ShapeOwner owner(s);
        std::vector<FixedPoint> before = contourPointList(s, 0);
        ShapeHandle ref = s;
        OSErr err;
        {
            AllocationLimit guard(extra);
            err = normalise(&ref, 0);
        }
        if (err == noErr) {
            owner.s = ref;
            EXPECT_TRUE(isShapeSimple(ref));
            continue;
        }
        ++failures;
        EXPECT_EQ(err, memFullErr);
        EXPECT_EQ(ref, s);
        EXPECT_EQ(contourPointList(s, 0), before);
        EXPECT_TRUE(shapeHeader(s)->flags & 0x4000);
    }
    EXPECT_GT(failures, 0);
}

TEST(ShapeNormalise, CrossingBuiltCurveContoursKeepTheirStandardLobes) {
    struct Case { bool a; bool lowerLobe; uint16_t reversedBit; const char* why; };
    const Case cases[] = {
        {false, true, 0, "as drawn"},
        {true, false, kContourReversed, "reversed: the other lobe, turned back"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        BuiltCase built(curvedEight(), c.a, false, kContourBezier);
        ASSERT_TRUE(built.shape);
        EXPECT_EQ(built.err, noErr);
        EXPECT_EQ(contourPointList(built.shape, 0), rectPolygon(100, 100, 110, 110)) << "earlier contour untouched";
        ASSERT_EQ(shapeContourCount(built.shape), 2);
        ShapeContour* lobe = shapeContour(built.shape, 1);
        EXPECT_TRUE(isBezierContour(lobe));
        EXPECT_TRUE(isContourClosed(lobe));
        EXPECT_EQ(lobe->flags & kContourReversed, c.reversedBit);
        EXPECT_FALSE(contourCrossesItself(built.shape, 1));
        FixedRect box;
        contourBounds(lobe, &box);
        // The lower lobe reaches below the square's bottom edge, the upper one above its top.
        if (c.lowerLobe) {
            EXPECT_GT(box.bottom, pt(100, 0).v);
            EXPECT_GT(box.top, pt(30, 0).v);
        } else {
            EXPECT_LT(box.top, pt(0, 0).v);
            EXPECT_LT(box.bottom, pt(70, 0).v);
        }
        EXPECT_EQ(contourOrientation(lobe), c.a ? 1 : -1);
    }
}

TEST(ShapeNormalise, CurveContoursCrossingThemselves) {
    // A lens of two curves between (0, 0) and (0, 100), points as v, h.
    const std::vector<FixedPoint> lens = {pt(30, 10),  pt(0, 0),   pt(-30, 10), pt(-30, 90), pt(0, 100),
                                          pt(30, 90),  pt(30, 10), pt(0, 0),    pt(-30, 10)};
    // A lens 20 points long and 0.22 wide of two curves that pass the straightness test:
    // their chords fold back, the curves do not.
    const std::vector<FixedPoint> thinLens = {pt(-0.15, 20.0 / 3), pt(0, 0),  pt(0.15, 20.0 / 3), pt(0.15, 40.0 / 3),
                                              pt(0, 20),           pt(-0.15, 40.0 / 3), pt(-0.15, 20.0 / 3), pt(0, 0),
                                              pt(0.15, 20.0 / 3)};
    ASSERT_TRUE(isSegmentStraight({thinLens[1], thinLens[2], thinLens[3], thinLens[4]}));
    ASSERT_TRUE(isSegmentStraight({thinLens[4], thinLens[5], thinLens[6], thinLens[7]}));
    // A curve from (0, 0) to (0, 100) and the same curve back.
    const std::vector<FixedPoint> retraced = {pt(-30, 30), pt(0, 0),    pt(-30, 30), pt(30, 70), pt(0, 100),
                                              pt(30, 70),  pt(-30, 30), pt(0, 0),    pt(-30, 30)};
    struct Case { std::vector<FixedPoint> points; bool want; const char* why; };
    const Case cases[] = {
        {crossingNeighbours(), true, "two curves crossing between their shared ends"},
        {curvedEight(), true, "figure eight"},
        {lens, false, "lens: two curves meeting only at their ends"},
        {circle(50, 40), false, "circle: curves joining smoothly"},
        {thinLens, false, "thin lens of curves that pass the straightness test"},
        {retraced, true, "a curve and the same curve back"},
        {asTriples({pt(0, 0), pt(0, 20), pt(0, 0)}), true, "a line and the same line back"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        ShapeOwner s(makeShape({{c.points, kContourBezier}}));
        EXPECT_EQ(contourCrossesItself(s.s, 0), c.want);
    }
}

// Whether a closed polygon of points on a 1/64 grid crosses or touches itself, by every pair
// of edges in exact integer arithmetic: neighbours that fold back, or others that share a
// point.
bool polygonMeetsItselfExactly(const std::vector<FixedPoint>& p) {
    struct P { int64_t x, y; };
    std::vector<P> q;
    for (FixedPoint f : p) q.push_back({f.h / 1024, f.v / 1024});
    auto orient = [](P a, P b, P c) {
        int64_t d = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
        return (d > 0) - (d < 0);
    };
    auto within = [](P a, P b, P c) {
        return std::min(a.x, b.x) <= c.x && c.x <= std::max(a.x, b.x) && std::min(a.y, b.y) <= c.y && c.y <= std::max(a.y, b.y);
    };
    auto meet = [&](P a, P b, P c, P d) {
        int o1 = orient(a, b, c), o2 = orient(a, b, d), o3 = orient(c, d, a), o4 = orient(c, d, b);
        if (o1 * o2 < 0 && o3 * o4 < 0) return true;
        return (o1 == 0 && within(a, b, c)) || (o2 == 0 && within(a, b, d)) || (o3 == 0 && within(c, d, a)) ||
               (o4 == 0 && within(c, d, b));
    };
    size_t n = q.size() - 1;
    for (size_t i = 0; i < n; ++i) {
        size_t j = (i + 1) % n;
        P u{q[i + 1].x - q[i].x, q[i + 1].y - q[i].y}, w{q[j + 1].x - q[j].x, q[j + 1].y - q[j].y};
        if (u.x * w.y - u.y * w.x == 0 && u.x * w.x + u.y * w.y < 0) return true;
        for (size_t k = i + 2; k < n; ++k) {
            if (i == 0 && k == n - 1) continue;
            if (meet(q[i], q[i + 1], q[k], q[k + 1])) return true;
        }
    }
    return false;
}

TEST(ShapeNormalise, LongPolygonsCrossingThemselvesAgreeWithEveryPair) {
    // Long enough that the edges are sorted by their tops in buckets.
    auto closed = [](std::vector<FixedPoint> p) {
        p.push_back(p.front());
        return p;
    };
    auto star = [](int n, uint32_t seed, int turns, int noise = 0xFF) {
        std::vector<FixedPoint> p;
        for (int i = 0; i < n; ++i) {
            seed = seed * 1103515245u + 12345u;
            double r = 400 + static_cast<double>(seed >> 16 & noise), a = 2 * M_PI * turns * i / n;
            p.push_back(pt(std::round(1000 + r * std::sin(a)), std::round(1000 + r * std::cos(a))));
        }
        return p;
    };
    // Teeth whose edges all share one top, and one tall edge back: a single bucket.
    std::vector<FixedPoint> comb;
    for (int i = 0; i < 300; ++i) comb.push_back(pt(i % 2 ? 10 : 0, i));
    comb.push_back(pt(5000, 299));
    comb.push_back(pt(5000, 0));
    std::vector<FixedPoint> combCrossed = comb;
    combCrossed[150] = pt(5001, 150);  // a tooth reaching past the tall edge
    // A stair of edges whose tops rise by 1/64, found in one bucket with a last edge far
    // below: the edge back up crosses the first edge, whose box ends before the stair's.
    std::vector<FixedPoint> stair = {pt(0, 0), pt(0.5, 10)};
    for (int k = 1; k <= 300; ++k) stair.push_back(pt(0.5 + k / 64.0, 10 + k));
    stair.insert(stair.end(), {pt(30000, 310), pt(30000, 5), pt(-1, 5)});
    std::vector<FixedPoint> swapped = star(600, 7, 1, 0);
    std::swap(swapped[400], swapped[410]);  // far from the top
    std::vector<FixedPoint> folded = star(600, 9, 1);
    folded.insert(folded.begin() + 300, {folded[301], folded[300]});  // out to the next point and back
    struct Case { std::vector<FixedPoint> points; bool want; const char* why; };
    const Case cases[] = {
        {closed(star(600, 3, 1)), false, "star-shaped ring"},
        {closed(star(601, 5, 2)), true, "ring running twice round"},
        {closed(swapped), true, "two points swapped low on the ring"},
        {closed(folded), true, "an edge folding back on its neighbour"},
        {closed(comb), false, "comb"},
        {closed(stair), true, "edge back up the stair"},
        {closed(combCrossed), true, "comb with a tooth across its back"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        ASSERT_EQ(polygonMeetsItselfExactly(c.points), c.want);
        ShapeOwner s(makeShape({{c.points, 0}}));
        EXPECT_EQ(contourCrossesItself(s.s, 0), c.want);
    }
}

TEST(ShapeNormalise, TurnsAtCuspsAreTakenAlongTheCurves) {
    // From (60, 20) up to the leftmost point (50, 20), then back down along the same line
    // before the curve bends away to (60, 30): clockwise on the page.
    const std::vector<FixedPoint> cusp = {pt(60, 20), pt(60, 20), pt(60, 20), pt(50, 20), pt(50, 20), pt(55, 20),
                                          pt(60, 25), pt(60, 30), pt(60, 30), pt(60, 20), pt(60, 20), pt(60, 20)};
    struct Case { std::vector<FixedPoint> points; int8_t want; const char* why; };
    const Case cases[] = {
        {cusp, 1, "standard sense"},
        {reversed(cusp), -1, "against it"},
        {asTriples({pt(60, 20), pt(50, 20), pt(60, 20)}), 0, "straight fold back"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        FixedPoint extreme{};
        EXPECT_EQ(pointListOrientation(c.points.data(), static_cast<int>(c.points.size()), true, &extreme), c.want);
        EXPECT_EQ(extreme, pt(50, 20));
    }
}

}  // namespace

namespace {

// The contours of a polygon that lie inside no other, by the middle of their first segments.
DPolygon outermost(const DPolygon& p) {
    DPolygon out;
    for (size_t k = 0; k < p.size(); ++k) {
        DPoint m{(p[k][0].v + p[k][1].v) / 2, (p[k][0].h + p[k][1].h) / 2};
        bool inside = false;
        for (size_t j = 0; j < p.size() && !inside; ++j) inside = j != k && insideEvenOdd(DPolygon{p[j]}, m.v, m.h);
        if (!inside) out.push_back(p[k]);
    }
    return out;
}

// A closed polygon through n random points: it crosses itself many times.
DContour randomPolygon(std::mt19937& rng, int n) {
    std::uniform_real_distribution<double> u(0, 100);
    DContour c;
    for (int i = 0; i < n; ++i) c.push_back({std::round(u(rng) * 16) / 16, std::round(u(rng) * 16) / 16});
    c.push_back(c.front());
    return c;
}

// Every fill mode, with and without outerOnly, on shapes drawn either way round: the
// result follows the winding (or even-odd) fill of the input wherever it was drawn.
TEST(ShapeNormalise, FillModesHoldForContoursDrawnEitherWay) {
    // A square with a hole, drawn as one contour that reaches the hole along a slit.
    const DContour slit = {{30, 0}, {0, 0}, {0, 30}, {30, 30}, {30, 15}, {20, 15}, {20, 20},
                           {10, 20}, {10, 10}, {20, 10}, {20, 15}, {30, 15}, {30, 0}};
    const DContour pentagram = {{0, 50}, {95, 81}, {36, 0}, {36, 100}, {95, 19}, {0, 50}};
    std::mt19937 rng(404);
    struct Case {
        const char* why;
        DPolygon shape;
    };
    std::vector<Case> cases = {
        {"nested squares", {rectContour(0, 0, 30, 30), rectContour(10, 10, 20, 20)}},
        {"square with a hole turning the other way", {rectContour(0, 0, 30, 30), reversed(rectContour(10, 10, 20, 20))}},
        {"holed square joined by a slit", {slit}},
        {"pentagram", {pentagram}},
        {"figure eight", {kFigureEight}},
        {"random polygon", {randomPolygon(rng, 9)}},
        {"random polygons", {randomPolygon(rng, 7), randomPolygon(rng, 6)}},
    };
    for (const Case& c : cases) {
        for (bool flip : {false, true}) {
            DPolygon input = c.shape;
            if (flip) {
                for (DContour& k : input) k = reversed(k);
            }
            for (int32_t mode = 0; mode < 4; ++mode) {
                for (int32_t outerOnly : {0, 1}) {
                    SCOPED_TRACE(testing::Message() << c.why << (flip ? ", reversed" : "") << ", mode " << mode
                                                    << (outerOnly ? ", outer only" : ""));
                    ShapeOwner original(shapeOf(input));
                    ShapeHandle s = shapeOf(input);
                    ASSERT_EQ(normaliseShape(NormaliseRequest{&s, mode, outerOnly, 1}), noErr);
                    ShapeOwner owner(s);
                    if (!outerOnly) {
                        expectFillOfInput(original.s, s, mode);
                        continue;
                    }
                    // Outer boundaries only: those of the full result that lie inside no
                    // other, each turning the standard way.
                    ShapeHandle full = shapeOf(input);
                    ASSERT_EQ(normaliseShape(NormaliseRequest{&full, mode, 0, 1}), noErr);
                    ShapeOwner fullOwner(full);
                    DPolygon want = outermost(polygonOf(full)), r = polygonOf(s);
                    EXPECT_TRUE(isShapeSimple(s));
                    ASSERT_EQ(r.size(), want.size());
                    for (size_t k = 0; k < r.size(); ++k) {
                        EXPECT_GT(signedArea(r[k]), 0) << k;
                        EXPECT_TRUE(contourAt(*s, static_cast<int>(k))->flags & kContourOuter) << k;
                    }
                    EXPECT_NEAR(totalSignedArea(r), totalSignedArea(want), 1e-9);
                }
            }
        }
    }
}

// Without a full normalisation the contours that take no part in the graph come back as
// they were, direction and kind bytes included.
TEST(ShapeNormalise, PartialNormalisationKeepsUntouchedContours) {
    std::vector<FixedPoint> square = rectPolygon(100, 100, 110, 110);
    std::reverse(square.begin(), square.end());
    ContourData far{square, kContourHasKinds, {1, 2, 3, 4, 5}};
    std::vector<FixedPoint> eight;
    for (DPoint p : kFigureEight) eight.push_back(pt(p.v, p.h));
    ShapeHandle s = makeShape({ContourData{eight}, far});
    ASSERT_EQ(normaliseShape(NormaliseRequest{&s, 0, 0, 0}), noErr);
    ShapeOwner owner(s);
    int n = shapeContourCount(s);
    ASSERT_EQ(n, 3);  // two lobes, then the square
    EXPECT_EQ(contourPointList(s, n - 1), square);
    ShapeContour* last = contourAt(*s, n - 1);
    ASSERT_TRUE(last->flags & kContourHasKinds);
    EXPECT_EQ(std::vector<uint8_t>(contourKinds(last), contourKinds(last) + 5), far.kinds);
    EXPECT_EQ(shapeHeader(s)->flags & 0x1040, 0x1040);
}

// After the even-odd pass a contour's rectangle fact is its own again.
TEST(ShapeNormalise, RectangleFactsFollowTheOrientedContours) {
    ShapeHandle s = shapeOf({reversed(rectContour(0, 0, 10, 10)), reversed(rectContour(0, 20, 10, 30))});
    for (int c = 0; c < 2; ++c) contourAt(*s, c)->flags |= kContourFactsValid;  // stale: not rectangles
    ASSERT_EQ(normaliseShape(NormaliseRequest{&s, 2, 0, 1}), noErr);
    ShapeOwner owner(s);
    ASSERT_EQ(shapeContourCount(s), 2);
    for (int c = 0; c < 2; ++c) {
        EXPECT_GT(signedArea(polygonOf(s)[c]), 0);
        EXPECT_TRUE(contourAt(*s, c)->flags & kContourIsRectangle) << c;
    }
}

}  // namespace
