// Outline offsets of whole shapes, checked by sampling against the distance to the
// original outline in double precision.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "geometry/point_in_shape.h"
#include "geometry/shape_bounds.h"
#include "geometry/shape_boolean.h"
#include "geometry/shape_offset.h"
#include "geometry/tests/geometry_test_support.h"
#include "geometry/tests/shape_test_support.h"

namespace {

using Polyline = std::vector<RefPoint>;

// Every contour as a fine polyline in points.
std::vector<Polyline> outlineOf(ShapeHandle s) {
    // A contour with no points still adds an empty line here. That is harmless, because distanceTo
    // needs two points before it measures anything.
    std::vector<Polyline> out;
    for (int c = 0; c < shapeContourCount(s); ++c) {
        const ShapeContour* contour = shapeContour(s, c);
        const FixedPoint* p = contourPoints(contour);
        const int n = contourPointCount(contour);
        Polyline line;
        if (isBezierContour(contour)) {
            // Curve points come in threes: handle, on-curve point, handle. A segment therefore
            // runs from index 1 to index 4 with the two handles between. With 6 points the loop
            // takes p[1] to p[4] and stops, since 4 + 3 is not below 6.
            for (int i = 1; i + 3 < n; i += 3) {
                BezierSegment seg{p[i], p[i + 1], p[i + 2], p[i + 3]};
                // Stops at 47/48 because the end of a segment is the start of the next. The last
                // on-curve point has no next segment, so it is added after the loop.
                for (int k = 0; k < 48; ++k) line.push_back(reference(seg, k / 48.0));
            }
            if (n >= 2) line.push_back({D(p[n - 2].v), D(p[n - 2].h)});
        } else {
            for (int i = 0; i < n; ++i) line.push_back({D(p[i].v), D(p[i].h)});
        }
        // Repeats the start so that the closing side is measured too. If the contour already ended
        // on its first point, this adds a side of zero length, which distanceTo allows for.
        if (!line.empty()) line.push_back(line.front());
        out.push_back(line);
    }
    return out;
}

// Unsigned distance from a point to the nearest side of any polyline. The caller adds the sign
// from its own inside test. With no sides at all the result stays 1e300.
double distanceTo(const std::vector<Polyline>& outline, double v, double h) {
    double best = 1e300;
    for (const Polyline& line : outline) {
        for (size_t i = 0; i + 1 < line.size(); ++i) {
            const double av = line[i].v, ah = line[i].h, bv = line[i + 1].v, bh = line[i + 1].h;
            const double dv = bv - av, dh = bh - ah, len2 = dv * dv + dh * dh;
            // t is the foot of the perpendicular as a fraction of the side. A side of zero length
            // would divide by zero, so its start point is used instead.
            double t = len2 > 0 ? ((v - av) * dv + (h - ah) * dh) / len2 : 0;
            // Clamping makes the end point the nearest one when the perpendicular misses the side.
            // For the side (0, 0) to (0, 10) and the point (3, 14), t is 1.4 and becomes 1, giving
            // a distance of 5.
            t = std::clamp(t, 0.0, 1.0);
            best = std::min(best, std::hypot(v - (av + t * dv), h - (ah + t * dh)));
        }
    }
    return best;
}

bool inside(ShapeHandle s, double v, double h) { return pointInShape(F(v), F(h), s, nullptr, nullptr, false); }

// Samples a grid over both shapes: every point deeper inside the original than d (d < 0:
// not farther outside than -d) lies in the offset, give or take the tolerance, and no
// point farther out than d (times reach, for corners) does.
void expectOffsetBy(ShapeHandle original, ShapeHandle offset, double d, double reach, double tolerance) {
    const std::vector<Polyline> outline = outlineOf(original);
    FixedRect r;
    shapeBounds(original, &r);
    // The grid has to extend past the farthest corner the offset may reach, or excess growth would
    // go unseen. With d = -6 and reach 1 that is 8 points around the bounds. A shape 100 points
    // square then takes about 27,500 samples, each measured against the whole outline.
    const double margin = std::fabs(d) * reach + 2;
    int failures = 0;
    for (double v = D(r.top) - margin; v <= D(r.bottom) + margin; v += 0.7) {
        for (double h = D(r.left) - margin; h <= D(r.right) + margin; h += 0.7) {
            const bool in = inside(original, v, h), out = inside(offset, v, h);
            const double dist = distanceTo(outline, v, h);
            // Signed distance from the original outline, positive inside.
            const double signedDist = in ? dist : -dist;
            // Positive d insets. Corners (miters) may reach farther by the factor reach:
            // outward when growing, inward when shrinking.
            const double lower = d < 0 ? d * reach : d, upper = d < 0 ? d : d * reach;
            // Between the two limits either answer passes. For d = -3, reach 3.2 and tolerance
            // 0.15, points above -2.85 must be inside and points below -9.75 must be outside. For
            // d = 4 and reach 1 the limits are 4.15 and 3.85.
            bool ok = true;
            if (signedDist > upper + tolerance) ok = out;
            if (signedDist < lower - tolerance) ok = ok && !out;
            // Counts all failures but describes the first five, so a badly wrong offset does not
            // flood the log. The total is checked at the end.
            if (!ok && ++failures <= 5) {
                ADD_FAILURE() << "at (" << v << ", " << h << ") signed distance " << signedDist << " offset has it "
                              << (out ? "inside" : "outside");
            }
        }
    }
    EXPECT_EQ(failures, 0);
}

// Takes corners as (v, h) pairs and closes the contour by repeating the first, so three corners
// give four points. The list must not be empty, because front() is read.
std::vector<FixedPoint> polygon(std::initializer_list<std::pair<double, double>> pts) {
    std::vector<FixedPoint> out;
    for (auto [v, h] : pts) out.push_back(P(v, h));
    out.push_back(out.front());
    return out;
}

struct ShapeCase {
    const char* why;
    std::vector<ContourData> contours;
    uint16_t flags;
};

std::vector<ShapeCase> shapeCases() {
    // Polygons clockwise on the page (the standard sense), holes the other way.
    const std::vector<FixedPoint> hexagon =
        polygon({{50, 0}, {10, 25}, {10, 75}, {50, 100}, {90, 75}, {90, 25}});
    const std::vector<FixedPoint> ell =
        polygon({{100, 0}, {0, 0}, {0, 30}, {70, 30}, {70, 100}, {100, 100}});
    const std::vector<FixedPoint> star = polygon({{0, 50}, {35, 62}, {35, 100}, {58, 70}, {95, 80},
                                                  {72, 50}, {95, 20}, {58, 30}, {35, 0}, {35, 38}});
    std::vector<FixedPoint> outer = rectPolygon(0, 0, 100, 100);
    std::vector<FixedPoint> hole = rectPolygon(30, 30, 70, 70);
    std::reverse(hole.begin(), hole.end());
    std::vector<FixedPoint> round = circle(50, 40);
    std::vector<FixedPoint> roundHole = circle(50, 15);
    // Reversing keeps the on-curve point in the middle of each group of three and swaps its
    // handles, so the result is still a valid curve contour running the other way.
    std::reverse(roundHole.begin(), roundHole.end());
    return {
        {"convex polygon", {{hexagon}}, kBuildingShapeFlags},
        {"concave polygon", {{ell}}, kBuildingShapeFlags},
        {"star", {{star}}, kBuildingShapeFlags},
        {"holed polygon", {{outer}, {hole}}, kBuildingShapeFlags},
        {"circle", {{round, kContourBezier}}, kBuildingShapeFlags | kShapeStoredClosed},
        {"ring of curves", {{round, kContourBezier}, {roundHole, kContourBezier}},
         kBuildingShapeFlags | kShapeStoredClosed},
    };
}

TEST(ShapeOffset, GrownAndShrunkShapesLieAtTheDistance) {
    for (const ShapeCase& c : shapeCases()) {
        for (double d : {-6.0, 4.0}) {
            SCOPED_TRACE(std::string(c.why) + (d < 0 ? ", grown" : ", shrunk"));
            ShapeOwner original(makeShape(c.contours, c.flags));
            // The offset is made in place, so a second copy is built to keep the untouched outline
            // for comparison.
            ShapeOwner offset(makeShape(c.contours, c.flags));
            // Corner style 1 is checked with reach 1.0, which leaves corners no room to extend
            // beyond the distance.
            ASSERT_EQ(offsetShapeOutline({offset.s, F(d), 0, 1, 0}), noErr);
            ASSERT_FALSE(isEmptyShape(offset.s));
            expectOffsetBy(original.s, offset.s, d, 1.0, 0.15);
        }
    }
}

TEST(ShapeOffset, InsetsOfHalfTheNarrowerSideLeaveNothing) {
    // Deeper than the shape's inner radius the offset edges cross over: without the check
    // a convex polygon came back as a turned-over copy of itself.
    for (const ShapeCase& c : shapeCases()) {
        for (int cornerStyle : {0, 3}) {
            // At 60, opposite sides of a shape 100 wide land at 60 and 40, having changed places.
            // That still looks like a polygon unless the crossing is noticed. At 150 they pass
            // beyond the shape altogether.
            for (double d : {50.0, 60.0, 150.0}) {
                SCOPED_TRACE(std::string(c.why) + ", inset " + std::to_string(d));
                ShapeOwner offset(makeShape(c.contours, c.flags));
                ASSERT_EQ(offsetShapeOutline({offset.s, F(d), 0, cornerStyle, 0}), noErr);
                EXPECT_TRUE(isEmptyShape(offset.s) || shapeContourCount(offset.s) == 0);
            }
        }
    }
}

TEST(ShapeOffset, MiterCornersStayWithinTheirLimit) {
    for (const ShapeCase& c : shapeCases()) {
        SCOPED_TRACE(c.why);
        ShapeOwner original(makeShape(c.contours, c.flags));
        ShapeOwner offset(makeShape(c.contours, c.flags));
        // Corner style 0 needs the larger reach: 3.1 times 3 is about 9.3 points, and 3.2 allows
        // 9.6 before the tolerance.
        ASSERT_EQ(offsetShapeOutline({offset.s, F(-3), 0, 0, 0}), noErr);
        // The star's sharpest corner is about 38 degrees: its miter reaches 3.1 d.
        expectOffsetBy(original.s, offset.s, -3, 3.2, 0.15);
    }
}

TEST(ShapeOffset, SmallDistancesAndRectangles) {
    ShapeOwner rect(newRectShape({F(10), F(20), F(50), F(80)}));
    // These are raw Fixed units, not points. Distances this small must leave the bounds exactly as
    // they were. The same rectangle goes through all three calls and on into the steps below.
    for (Fixed d : {16, -16, 0}) {
        ASSERT_EQ(offsetShapeOutline({rect.s, d, 0, 0, 0}), noErr);
        FixedRect r;
        shapeBounds(rect.s, &r);
        EXPECT_EQ(r, (FixedRect{F(10), F(20), F(50), F(80)}));
    }
    ASSERT_EQ(offsetShapeOutline({rect.s, F(-2.5), 0, 0, 0}), noErr);
    EXPECT_TRUE(isShapeRectangle(rect.s));
    FixedRect r;
    shapeBounds(rect.s, &r);
    EXPECT_EQ(r, (FixedRect{F(7.5), F(17.5), F(52.5), F(82.5)}));
    // The rectangle is now 45 high after growing by 2.5 on both sides, and 23 from top and bottom
    // takes 46.
    ASSERT_EQ(offsetShapeOutline({rect.s, F(23), 0, 0, 0}), noErr);
    EXPECT_TRUE(isEmptyShape(rect.s));  // inset by more than half its height
}

TEST(ShapeOffset, CurvedShapeOfTooManyPointsIsRefused) {
    std::vector<FixedPoint> many;
    for (int i = 0; i < 2700; ++i) {
        const double a = 2 * M_PI * i / 2700;
        const FixedPoint p = P(50 + 40 * std::sin(a), 50 + 40 * std::cos(a));
        // Both handles sit on the point itself, so the sides are straight but the contour still
        // counts as curved, with three stored points per corner.
        many.insert(many.end(), {p, p, p});
    }
    // Closes the curve by repeating the first group of three, which makes 8103 points. Building
    // the shape is expected to work; it is the offset that must report memFullErr.
    many.insert(many.end(), many.begin(), many.begin() + 3);
    ShapeOwner s(makeShape({{many, kContourBezier}}, kBuildingShapeFlags | kShapeStoredClosed));
    EXPECT_EQ(offsetShapeOutline({s.s, F(2), 0, 0, 0}), memFullErr);
}

TEST(ShapeOffset, OlderRouteUnitesPartsAndFallsBackToTheBand) {
    // Two squares 3 points apart: offset by 4 their grown bounds meet.
    struct Case { int32_t noSweep; double d; const char* why; };
    const Case cases[] = {
        {0, -4, "grown through the swept band"},
        {1, -4, "grown part by part, united"},
        {0, 2, "shrunk through the swept band"},
        {1, 2, "shrunk part by part"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        std::vector<ContourData> contours = {{rectPolygon(0, 0, 40, 40)}, {rectPolygon(0, 43, 40, 80)}};
        ShapeOwner original(makeShape(contours));
        ShapeOwner offset(makeShape(contours));
        // Reach 1.42 is just above the square root of 2, the reach of a mitered right angle. In
        // the grown cases the squares extend to 44 and 39, so a point at 41.5 lies in both and
        // must be inside the united result.
        ASSERT_EQ(offsetPolygonShapeByParts(offset.s, F(c.d), c.noSweep, kFixedOne), noErr);
        expectOffsetBy(original.s, offset.s, c.d, 1.42, 0.15);
    }
    // A hole grows when the shape shrinks.
    std::vector<FixedPoint> hole = rectPolygon(30, 30, 70, 70);
    std::reverse(hole.begin(), hole.end());
    std::vector<ContourData> holed = {{rectPolygon(0, 0, 100, 100)}, {hole}};
    ShapeOwner original(makeShape(holed));
    ShapeOwner offset(makeShape(holed));
    ASSERT_EQ(offsetPolygonShapeByParts(offset.s, F(5), 1, kFixedOne), noErr);
    // The hole's sides move from 30 and 70 to 25 and 75. A point 3 deep in the ring beside the
    // hole must therefore end up outside.
    expectOffsetBy(original.s, offset.s, 5, 1.42, 0.15);
}

TEST(ShapeOffset, OpenContoursRunThereAndBack) {
    ShapeOwner s(makeShape({{{P(0, 0), P(0, 50), P(30, 50)}}}));
    closeOpenContours(s.s);
    const std::vector<FixedPoint> pts = contourPointList(s.s, 0);
    EXPECT_EQ(pts, (std::vector<FixedPoint>{P(0, 0), P(0, 50), P(30, 50), P(0, 50), P(0, 0)}));
    ShapeOwner line(makeShape({{{P(0, 0), P(0, 50), P(30, 50)}}}));
    // This shape is passed in open, so the offset has to close it itself. The doubled path
    // encloses no area, and growing it by 2 leaves a band reaching 2 points to either side of the
    // line.
    ASSERT_EQ(offsetShapeOutline({line.s, F(-2), 0, 1, 0}), noErr);
    EXPECT_TRUE(inside(line.s, 1, 25));
    // One point beyond the second arm at h = 50, so within the band. The last probe is 5 points
    // from the first arm and lies outside.
    EXPECT_TRUE(inside(line.s, 15, 51));
    EXPECT_FALSE(inside(line.s, 5, 25));
}

TEST(ShapeOffset, OutsetsBeyondTheCoordinateRangeAreRefused) {
    const Fixed big = 0x7FF00000;
    ShapeOwner s(makeShape({{polygon({{0, 0}, {-30000, 0}, {0, 30000}})}}));
    EXPECT_EQ(offsetShapeOutline({s.s, -big, 0, 0, 0}), paramErr);
    EXPECT_EQ(contourPointCount(shapeContour(s.s, 0)), 4);  // unchanged
    // Uses the same shape again, which relies on the refused call having left it alone.
    EXPECT_EQ(offsetShapeOutline({s.s, big, 0, 0, 0}), noErr);
    EXPECT_TRUE(isEmptyShape(s.s));  // inset deeper than the shape is wide
}

TEST(ShapeOffset, MalformedShapesGiveACodeOrAResult) {
    // A side from -big to big is 0xFFFE0000 long, more than a signed 32-bit value can hold, so
    // these squares exercise differences as well as sums of coordinates.
    const Fixed big = 0x7FFF0000;
    struct Case { std::vector<ContourData> contours; Fixed d; const char* why; };
    const Case cases[] = {
        {{{{P(5, 5), P(5, 5), P(5, 5), P(5, 5)}}}, F(-2), "coincident points"},
        {{{{P(5, 5), P(5, 5)}}}, F(2), "a contour of one repeated point"},
        {{{rectPolygon(0, 0, 10, 10)}}, kFixedMax, "the largest inset"},
        {{{polygon({{0, 0}, {0, 10}, {10, 5}})}}, kFixedMin, "the largest outset"},
        {{{{{-big, -big}, {-big, big}, {big, big}, {big, -big}, {-big, -big}}}}, F(-3), "coordinates at the limits"},
        {{{{{-big, -big}, {-big, big}, {big, big}, {big, -big}, {-big, -big}}}}, F(3), "inset at the limits"},
        {{{polygon({{0, 0}, {0, 10}, {10, 0}, {10, 10}})}}, F(-2), "a bow tie"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        for (int32_t style : {0, 1, 2, 3}) {
            ShapeOwner s(makeShape(c.contours));
            const OSErr err = offsetShapeOutline({s.s, c.d, 0, style, 0});
            // The geometry of the result is not checked here. The call must return, with one of
            // these three codes.
            EXPECT_TRUE(err == noErr || err == memFullErr || err == paramErr) << err;
            ShapeOwner t(makeShape(c.contours));
            const OSErr older = offsetPolygonShapeByParts(t.s, c.d, 0, kFixedOne);
            EXPECT_TRUE(older == noErr || older == memFullErr || older == paramErr) << older;
        }
    }
}

}  // namespace

namespace {

// Random star-shaped polygons (simple, clockwise on the page), grown and shrunk by random
// distances: the same sampling checks as above, over many shapes.
TEST(ShapeOffset, RandomStarPolygons) {
    uint32_t seed = 2027;
    auto next = [&seed](double lo, double hi) {
        // The fixed seed and the wrap-around of unsigned arithmetic give the same shapes on each
        // run. Adding or reordering draws changes all the later ones.
        seed = seed * 1664525u + 1013904223u;
        // Drops the low 8 bits, which repeat quickly in a generator of this kind. Dividing by
        // 65535 means hi itself can be drawn, so n below runs from 5 to 17.
        return lo + (hi - lo) * ((seed >> 8) & 0xFFFF) / 65535.0;
    };
    for (int round = 0; round < 12; ++round) {
        const int n = 5 + static_cast<int>(next(0, 12));
        std::vector<FixedPoint> pts;
        for (int i = 0; i < n; ++i) {
            // The angle rises steadily and the radius stays at 15 or more. With at least five
            // corners, neighbours are at most 72 degrees apart, so the sides cannot cross.
            const double a = 2 * M_PI * i / n, r = next(15, 45);
            pts.push_back(P(50 + r * std::sin(a), 50 + r * std::cos(a)));
        }
        pts.push_back(pts.front());
        // Odd rounds shrink by 1 to 5 points, even rounds grow by 1 to 8.
        const double d = round % 2 ? next(1, 5) : -next(1, 8);
        SCOPED_TRACE("round " + std::to_string(round) + " d " + std::to_string(d));
        ShapeOwner original(makeShape({{pts}}));
        ShapeOwner offset(makeShape({{pts}}));
        ASSERT_EQ(offsetShapeOutline({offset.s, F(d), 0, 1, 0}), noErr);
        expectOffsetBy(original.s, offset.s, d, 1.0, 0.15);
    }
}

}  // namespace
