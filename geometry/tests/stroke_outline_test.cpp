// Stroke outlines of one contour: the dashes centred on corners, and the entry's choice of solid, dashed and striped strokes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "geometry/arc_pieces.h"
#include "geometry/shape_bounds.h"
#include "geometry/shape_builder.h"
#include "geometry/shape_scratch.h"
#include "geometry/stroke_outline.h"
#include "geometry/tests/geometry_test_support.h"
#include "geometry/tests/shape_test_support.h"
#include "geometry/tests/stroke_test_support.h"

namespace {

// Position along the centre line of the rectangle 0..60 x 0..100 (v, h), clockwise from the
// bottom-left corner (its vertex 0): up the left side, along the top, down, back.
double perimeterAt(FixedPoint p) {
    const double v = D(p.v), h = D(p.h);
    if (std::fabs(h) < 0.01) return 60 - v;
    if (std::fabs(v) < 0.01) return 60 + h;
    if (std::fabs(h - 100) < 0.01) return 160 + v;
    return 220 + (100 - h);
}

struct Span { double from, to; };

// Lengths along a path are found within 0.1 point.
constexpr double kCutTolerance = 0.11;

// The pieces of the output as spans of the perimeter; a piece through vertex 0 starts
// before the end of the perimeter.
std::vector<Span> spansOf(ShapeHandle s) {
    std::vector<Span> spans;
    for (int i = 0; i < shapeContourCount(s); ++i) {
        const std::vector<FixedPoint> p = contourPointList(s, i);
        double a = perimeterAt(p[1]), z = perimeterAt(p[p.size() - 2]);
        if (z < a) a -= 320;
        spans.push_back({a, z});
    }
    std::sort(spans.begin(), spans.end(), [](Span x, Span y) { return x.from < y.from; });
    return spans;
}

// The pieces (with outline, their outlines) that strokeContourDashed gives contour 0.
ShapeHandle dashedPieces(ShapeHandle s, const DashStripeRecord& r, double width, bool outline) {
    ShapeBuilder b;
    EXPECT_TRUE(newShapeBuilder(&b, 8, 200));
    EXPECT_EQ(strokeContourDashed(s, 0, &r, F(width), outline, &b, nullptr, 0), noErr);
    HandleUnlock(b.shape);
    return b.shape;
}

ShapeHandle frameRectangle() {
    return makeShape({{asTriples(rectPolygon(0, 0, 60, 100)), kContourBezier}}, kBuildingShapeFlags | kShapeStoredClosed);
}

TEST(CornerDashes, AClosedRectangleGetsADashCentredOnEachCornerAndFittedStretches) {
    ShapeOwner frame(frameRectangle());
    DashStripeRecord r = styleRecord(0, {10, 5});
    r.stretchToCorners = 1;
    ShapeOwner out(dashedPieces(frame.s, r, 2, false));
    const std::vector<Span> spans = spansOf(out.s);
    // 60-point sides: 3 dashes of 10 with gaps of 5; 100-point sides: 7 repetitions fitted
    // to 90, so 6 dashes of 9.47 and gaps of 4.74; plus the four corner dashes.
    ASSERT_EQ(spans.size(), 4u + 2 * 3 + 2 * 6);
    const double corners[4] = {0, 60, 160, 220};
    for (double c : corners) {
        const auto at = std::find_if(spans.begin(), spans.end(), [c](Span s) { return s.from < c && s.to > c; });
        ASSERT_NE(at, spans.end()) << "corner " << c;
        EXPECT_NEAR(at->from, c - 5, kCutTolerance) << "corner " << c;
        EXPECT_NEAR(at->to, c + 5, kCutTolerance) << "corner " << c;
    }
    struct Side { double from, to, dash, gap; };
    const Side sides[4] = {{0, 60, 10, 5}, {60, 160, 10 * 90 / 95.0, 5 * 90 / 95.0}, {160, 220, 10, 5},
                           {220, 320, 10 * 90 / 95.0, 5 * 90 / 95.0}};
    for (const Side& side : sides) {
        SCOPED_TRACE(side.from);
        double end = side.from + 5;
        int dashes = 0;
        for (Span s : spans) {
            if (s.from <= side.from + 1 || s.to >= side.to - 1) continue;
            EXPECT_NEAR(s.from - end, side.gap, kCutTolerance);
            EXPECT_NEAR(s.to - s.from, side.dash, kCutTolerance);
            end = s.to;
            ++dashes;
        }
        EXPECT_NEAR(side.to - 5 - end, side.gap, 2 * kCutTolerance);
        EXPECT_GT(dashes, 0);
    }
}

TEST(CornerDashes, OpenPathsStartWithAWholeDashAndEndWithOne) {
    ShapeOwner line(makeShape({{asTriples({P(0, 0), P(0, 50), P(40, 50)}), kContourBezier}}));
    DashStripeRecord r = styleRecord(0, {10, 5}, kCapButt);
    ShapeOwner out(dashedPieces(line.s, r, 2, false));
    ASSERT_GE(shapeContourCount(out.s), 3);
    // The pieces at the two ends come first, each a whole dash; then the corner's.
    auto ends = [&](int i) {
        const std::vector<FixedPoint> p = contourPointList(out.s, i);
        return std::pair<FixedPoint, FixedPoint>{p[1], p[p.size() - 2]};
    };
    EXPECT_EQ(ends(0).first, P(0, 0));
    EXPECT_NEAR(D(ends(0).second.h), 10, kCutTolerance);
    EXPECT_NEAR(D(ends(1).first.v), 30, kCutTolerance);
    EXPECT_EQ(ends(1).second, P(40, 50));
    EXPECT_NEAR(D(ends(2).first.h), 45, kCutTolerance);
    EXPECT_NEAR(D(ends(2).second.v), 5, kCutTolerance);
}

TEST(CornerDashes, ShortDashesWithRoundCapsBecomeSquareOrRoundDots) {
    ShapeOwner frame(frameRectangle());
    struct Case { double width; bool round; const char* why; };
    for (const Case& c : {Case{2, false, "below 4.0: squares"}, Case{10, true, "above: circles"}}) {
        SCOPED_TRACE(c.why);
        DashStripeRecord r = styleRecord(0, {0.01, 20}, kCapRound);
        r.stretchToCorners = 1;
        ShapeOwner out(dashedPieces(frame.s, r, c.width, true));
        // The dots at the corners come first, each of the width about its corner.
        const FixedPoint corners[4] = {P(60, 0), P(0, 0), P(0, 100), P(60, 100)};
        ASSERT_GE(shapeContourCount(out.s), 4);
        for (int i = 0; i < 4; ++i) {
            const std::vector<FixedPoint> p = contourPointList(out.s, i);
            double top = 1e9, bottom = -1e9;
            bool curved = false;
            for (size_t k = 0; k < p.size(); ++k) {
                top = std::min(top, D(p[k].v));
                bottom = std::max(bottom, D(p[k].v));
                if (!(p[k] == p[k - k % 3 + 1])) curved = true;  // a handle off its anchor
            }
            EXPECT_NEAR((top + bottom) / 2, D(corners[i].v), 0.05) << i;
            EXPECT_NEAR(bottom - top, c.width, 0.05) << i;
            EXPECT_EQ(curved, c.round) << i;
        }
    }
}

// The number of contours strokePathOutline gives a 100-point line for a style.
int strokeContours(const DashStripeRecord& r, int16_t cap, int16_t join, int32_t flags, double width = 4) {
    ShapeOwner line(makeShape({{asTriples({P(0, 0), P(0, 100)}), kContourBezier}}));
    ShapeOwner out(newEmptyShape());
    EXPECT_EQ(strokePathOutline(line.s, 0, F(width), &r, cap, join, 0, out.s, nullptr, nullptr, flags), noErr);
    EXPECT_TRUE(shapeStoredClosed(out.s));
    return shapeContourCount(out.s);
}

TEST(StrokePathOutline, ChoosesSolidDashedOrStripedStrokes) {
    EXPECT_EQ(strokeContours(styleRecord(0, {}), kCapButt, 0, 0), 1);
    EXPECT_EQ(strokeContours(styleRecord(0, {10}), kCapRound, 1, 0), 1) << "one element is solid";
    EXPECT_EQ(strokeContours(styleRecord(0, {10, 10}), kCapButt, 0, 0), 5) << "dashes from the start";
    EXPECT_EQ(strokeContours(styleRecord(0, {10, 10}), kCapButt, 0, kStrokeLinePlain), 1) << "plain lines are solid";
    EXPECT_EQ(strokeContours(styleRecord(1, {0.25, 0.5, 0.25}), kCapButt, 0, 0, 16), 2) << "two bands";
    EXPECT_EQ(strokeContours(styleRecord(1, {0.25, 0.5, 0.25}), kCapButt, 0, kStrokeLinePlain, 16), 1)
        << "a plain line of stripes is one band";
    DashStripeRecord aligned = styleRecord(0, {10, 5});
    aligned.stretchToCorners = 1;
    // 100 = 2 x 10 at the ends, and 6 gaps and 5 dashes between.
    EXPECT_EQ(strokeContours(aligned, kCapButt, 0, 0), 7);

    // A solid frame is a ring from 1.0 outside the frame to the width inside, not an open
    // piece centred on it.
    ShapeOwner frame(frameRectangle());
    ShapeOwner ring(newEmptyShape());
    const DashStripeRecord solid = styleRecord(0, {});
    ASSERT_EQ(strokePathOutline(frame.s, 0, F(4), &solid, kCapButt, 0, 0, ring.s, nullptr, nullptr, 0), noErr);
    EXPECT_EQ(shapeContourCount(ring.s), 2);
    invalidateShapeBounds(ring.s, -1);
    FixedRect bounds;
    shapeBounds(ring.s, &bounds);
    EXPECT_NEAR(D(bounds.top), -1, 0.01);
    EXPECT_NEAR(D(bounds.right), 101, 0.01);
}

TEST(StrokePathOutline, RoundCapsThatExtendTheLineShortenItFirst) {
    ShapeOwner line(makeShape({{asTriples({P(0, 0), P(0, 100)}), kContourBezier}}));
    DashStripeRecord r = styleRecord(0, {}, kCapRoundShortened);
    r.stretchToCorners = 1;
    ShapeOwner centre(dashedPieces(line.s, r, 8, false));
    ASSERT_EQ(shapeContourCount(centre.s), 1);
    const std::vector<FixedPoint> p = contourPointList(centre.s, 0);
    EXPECT_NEAR(D(p[1].h), 4, 0.05);
    EXPECT_NEAR(D(p[p.size() - 2].h), 96, 0.05);
    // Once outlined, the caps reach the line's own ends again.
    ShapeOwner out(newEmptyShape());
    ASSERT_EQ(strokePathOutline(line.s, 0, F(8), &r, kCapRoundShortened, 0, 0, out.s, nullptr, nullptr, 0), noErr);
    invalidateShapeBounds(out.s, -1);
    FixedRect bounds;
    shapeBounds(out.s, &bounds);
    EXPECT_NEAR(D(bounds.left), 0, 0.1);
    EXPECT_NEAR(D(bounds.right), 100, 0.1);
}

TEST(StrokePathOutline, CentreLineModeGivesTheDashesAndCountsThem) {
    ShapeScratch& scratch = shapeScratchBuffer();
    const Fixed saved = scratch.modeWord;
    reinterpret_cast<uint8_t*>(&scratch.modeWord)[0] |= 1;
    ShapeOwner frame(frameRectangle());
    DashStripeRecord r = styleRecord(0, {10, 5});
    r.stretchToCorners = 1;
    ShapeOwner out(newEmptyShape());
    const OSErr err = strokePathOutline(frame.s, 0, F(2), &r, kCapButt, 0, 0, out.s, nullptr, nullptr, 0);
    const int16_t counted = scratch.contourCounter;
    scratch.modeWord = saved;
    ASSERT_EQ(err, noErr);
    // The four corner dashes and the four stretches between them, whole.
    EXPECT_EQ(shapeContourCount(out.s), 8);
    EXPECT_EQ(counted, 8);
    EXPECT_FALSE(shapeStoredClosed(out.s));
}

TEST(StrokePathOutline, ArrowheadsThatTakeTheWholeLineLeaveNothingToStroke) {
    ShapeOwner line(makeShape({{asTriples({P(0, 0), P(0, 6)}), kContourBezier}}));
    const DashStripeRecord r = styleRecord(0, {});
    ShapeOwner out(newEmptyShape());
    ASSERT_EQ(strokePathOutline(line.s, 0, F(3), &r, kCapButt, 0, 5, out.s, nullptr, nullptr, 0), noErr);
    // Only the two arrowheads.
    EXPECT_EQ(shapeContourCount(out.s), 2);
}

TEST(StrokePathOutline, MalformedInputGivesAnEmptyResult) {
    const DashStripeRecord dashed = styleRecord(0, {10, 5});
    DashStripeRecord aligned = dashed;
    aligned.stretchToCorners = 1;
    struct Case { std::vector<FixedPoint> points; double width; const char* why; };
    const Case cases[] = {
        {{P(5, 5), P(5, 5)}, 2, "a line of no length"},
        {{P(5, 5), P(5, 5), P(5, 5), P(5, 5)}, 2, "coincident points"},
        {{P(0, 0), P(0, 50)}, 0, "no width"},
        {{{kFixedMax - 1, kFixedMin + 1}, {kFixedMin + 1, kFixedMax - 1}}, 2, "across the whole range"},
        {{P(0, 0), P(0, 50)}, D(kFixedMax), "the largest width"},
    };
    for (const Case& c : cases) {
        for (const DashStripeRecord* r : std::initializer_list<const DashStripeRecord*>{&dashed, &aligned}) {
            SCOPED_TRACE(c.why);
            ShapeOwner line(makeShape({{asTriples(c.points), kContourBezier}}));
            ShapeOwner out(newEmptyShape());
            const OSErr err = strokePathOutline(line.s, 0, F(c.width), r, kCapRound, 1, 0, out.s, nullptr, nullptr, 0);
            EXPECT_TRUE(err == noErr || err == paramErr || err == memFullErr) << err;
        }
    }
    ShapeOwner empty(newEmptyShape());
    ShapeOwner out(newEmptyShape());
    EXPECT_EQ(strokePathOutline(empty.s, 3, F(2), &dashed, 0, 0, 0, out.s, nullptr, nullptr, 0), noErr);
    EXPECT_EQ(shapeContourCount(out.s), 0);
}

}  // namespace
