// Dash walks, end trimming and the arrowhead preparation of lines.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "geometry/shape_builder.h"
#include "geometry/shape_system_region.h"
#include "geometry/stroke_pieces.h"
#include "geometry/stroke_dashes.h"
#include "geometry/tests/geometry_test_support.h"
#include "geometry/tests/shape_test_support.h"
#include "geometry/tests/stroke_test_support.h"
#include "toolbox/gdi_objects.h"
#include "toolbox/regions.h"

namespace {

// An open straight line from (0, 0) eastward, as one Bezier segment.
ShapeHandle straightLine(double length) {
    return makeShape({{asTriples({P(0, 0), P(0, length)}), kContourBezier}});
}

DashStripeRecord pattern(std::initializer_list<double> elements) { return styleRecord(0, elements); }

std::vector<ExtendedPoint> extendedRun(ShapeHandle s) {
    const std::vector<FixedPoint> p = contourPointList(s, 0);
    std::vector<ExtendedPoint> run;
    for (size_t i = 1; i + 1 < p.size(); ++i) run.push_back(widenPoint(p[i]));
    return run;
}

TEST(StrokeDashes, DashWalksStartAtTheirElementAndDropStubs) {
    ShapeOwner line(straightLine(46));
    const DashStripeRecord r = pattern({10, 5});
    struct Case { int16_t first; bool drop; std::vector<double> starts; const char* why; };
    const Case cases[] = {
        {0, false, {0, 15, 30, 45}, "from a dash: 0-10, 15-25, 30-40, and a 1-point stub"},
        {0, true, {0, 15, 30}, "the stub of a tenth of its dash dropped"},
        {1, false, {5, 20, 35}, "from the gap"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        std::vector<ExtendedPoint> run = extendedRun(line.s);
        ShapeBuilder b;
        ASSERT_TRUE(newShapeBuilder(&b, 8, 100));
        ShapeOwner out(b.shape);
        walkDashPattern({run.data(), static_cast<int32_t>(run.size()), &r, kFixedOne, c.first, &b, c.drop});
        ASSERT_EQ(shapeContourCount(out.s), static_cast<int>(c.starts.size()));
        for (int i = 0; i < shapeContourCount(out.s); ++i) {
            EXPECT_NEAR(D(contourPointList(out.s, i)[1].h), c.starts[i], 0.11) << i;
        }
    }
}

TEST(StrokeDashes, EndDirectionPoints) {
    const FixedPoint tiny[4] = {P(0, 0), {10, 10}, {20, 20}, {30, 30}};
    EXPECT_FALSE(endDirectionPoint(tiny, true, nullptr));
    const FixedPoint s[4] = {P(0, 0), P(0, 0), P(0, 5), P(0, 10)};
    FixedPoint out;
    ASSERT_TRUE(endDirectionPoint(s, true, &out));
    EXPECT_EQ(out, P(0, 5));
    ASSERT_TRUE(endDirectionPoint(s, false, &out));
    EXPECT_EQ(out, P(0, 5));
}

TEST(StrokeDashes, TrimmingShortensAndLengthensEnds) {
    ShapeOwner line(straightLine(10));
    FixedPoint ends[4];
    ShapeOwner shorter(trimContourEnds(line.s, 0, F(-2), F(-2), ends));
    ASSERT_EQ(shapeContourCount(shorter.s), 1);
    std::vector<FixedPoint> p = contourPointList(shorter.s, 0);
    EXPECT_LE(std::abs(p[1].h - F(2)), 64);
    EXPECT_LE(std::abs(p[p.size() - 2].h - F(8)), 64);
    EXPECT_LE(std::abs(ends[1].h - F(2)), 64);
    EXPECT_LE(std::abs(ends[3].h - F(8)), 64);
    EXPECT_EQ(ends[0], P(0, 0));
    EXPECT_EQ(ends[2], P(0, 10));

    ShapeOwner gone(trimContourEnds(line.s, 0, F(-6), F(-6), ends));
    EXPECT_EQ(shapeContourCount(gone.s), 0);
    EXPECT_EQ(ends[0], P(0, 0));
    EXPECT_EQ(ends[1], P(0, 10));
    EXPECT_EQ(ends[2], P(0, 10));
    EXPECT_EQ(ends[3], P(0, 0));

    ShapeOwner longer(trimContourEnds(line.s, 0, F(3), F(4), nullptr));
    p = contourPointList(longer.s, 0);
    EXPECT_EQ(p[1], P(0, -3));
    EXPECT_EQ(p[p.size() - 2], P(0, 14));
}

TEST(StrokeDashes, ArrowheadTrimsByStyle) {
    // Style 5 on a 1-point line: b = 2, cuts 8.5 from the tips, the line stops 7.5 from them.
    ShapeOwner line(straightLine(40));
    DashStripeRecord butt = pattern({});
    ShapeOwner heads(newEmptyShape());
    ShapeOwner both(trimForArrowheads(line.s, 0, 5, F(1), heads.s, &butt));
    ASSERT_EQ(shapeContourCount(both.s), 1);
    std::vector<FixedPoint> p = contourPointList(both.s, 0);
    EXPECT_NEAR(D(p[0].h), 7.5, 0.01);
    EXPECT_NEAR(D(p.back().h), 32.5, 0.01);
    EXPECT_NEAR(D(p[4].h), 8.5, 0.01);  // the cut point, after the three points of the stop
    EXPECT_EQ(shapeContourCount(heads.s), 2);
    struct Case { int16_t style; double start, end; };
    for (const Case& c : {Case{1, 0, 32.5}, Case{2, 7.5, 40}}) {
        SCOPED_TRACE(c.style);
        ShapeOwner t(trimForArrowheads(line.s, 0, c.style, F(1), ShapeHandle{}, &butt));
        ASSERT_EQ(shapeContourCount(t.s), 1);
        std::vector<FixedPoint> q = contourPointList(t.s, 0);
        EXPECT_NEAR(D(q[c.style == 1 ? 1 : 0].h), c.start, 0.01);
        EXPECT_NEAR(D(q.back().h), c.end, 0.01);
    }
    EXPECT_EQ(trimForArrowheads(line.s, 0, 0, F(1), heads.s, &butt), ShapeHandle{});
}

TEST(StrokeDashes, DashPiecesOfSolidAndDashedStyles) {
    ShapeOwner line(straightLine(46));
    for (bool dashed : {false, true}) {
        SCOPED_TRACE(dashed);
        const DashStripeRecord r = dashed ? pattern({10, 5}) : pattern({});
        ShapeBuilder b;
        ASSERT_TRUE(newShapeBuilder(&b, 8, 100));
        ShapeOwner out(b.shape);
        buildDashPieces({line.s, 0, F(1), &r, &b});
        out.s = b.shape;
        EXPECT_EQ(shapeContourCount(out.s), dashed ? 4 : 1);
    }
}

// A closed square of side 105 and dashes of 30 with gaps of 20: the pattern ends 20 into
// a dash at the start corner, which the first dash leaves. The two are one piece through
// the corner; open, the same square keeps them apart.
TEST(StrokeDashes, ThePieceThatClosesAPathRunsOnIntoTheFirst) {
    const std::vector<FixedPoint> corners{P(0, 0), P(0, 105), P(105, 105), P(105, 0), P(0, 0)};
    const DashStripeRecord r = pattern({30, 20});
    for (bool closed : {true, false}) {
        SCOPED_TRACE(closed);
        ShapeOwner square(makeShape({{asTriples(corners), kContourBezier}},
                                    static_cast<uint16_t>(kBuildingShapeFlags | (closed ? kShapeStoredClosed : 0))));
        ShapeBuilder b;
        ASSERT_TRUE(newShapeBuilder(&b, 8, 100));
        ShapeOwner out(b.shape);
        buildDashPieces({square.s, 0, F(1), &r, &b});
        out.s = b.shape;
        ASSERT_EQ(shapeContourCount(out.s), closed ? 8 : 9);
        const std::vector<FixedPoint> first = contourPointList(out.s, 0);
        const FixedPoint start = first[1], end = first[first.size() - 2];
        if (closed) {
            // From 20 up the last side, through the corner, to 30 along the first.
            EXPECT_NEAR(D(start.v), 20, 0.01);
            EXPECT_NEAR(D(start.h), 0, 0.01);
            EXPECT_NEAR(D(end.h), 30, 0.01);
            bool throughCorner = false;
            for (size_t i = 1; i + 1 < first.size(); i += 3) throughCorner |= first[i].v == 0 && first[i].h == 0;
            EXPECT_TRUE(throughCorner);
        } else {
            EXPECT_EQ(start.v, 0);
            EXPECT_EQ(start.h, 0);
        }
    }
}

// A thick frame's dashes of 12 and 6 points at a width of 12 round a square of side 68:
// the pieces that turn a corner have a leg shorter than half the width (2 and 4 points),
// and each outline, filled alone, must cover exactly the bands of its segments with the
// mitred corner square, and nothing else: a straight bridge of the inner side left a notch
// there, and a seam where the closing dash runs on into the first.
TEST(StrokeDashes, OutlinesOfDashesThroughCornersCoverTheirWholeBands) {
    const std::vector<FixedPoint> corners{P(10, 10), P(10, 78), P(78, 78), P(78, 10), P(10, 10)};
    const DashStripeRecord r = pattern({12, 6});
    const Fixed half = F(6);
    ShapeOwner square(makeShape({{asTriples(corners), kContourBezier}},
                                static_cast<uint16_t>(kBuildingShapeFlags | kShapeStoredClosed)));
    ShapeBuilder pb;
    ASSERT_TRUE(newShapeBuilder(&pb, 20, 200));
    ShapeOwner pieces(pb.shape);
    buildDashPieces({square.s, 0, F(12), &r, &pb});
    pieces.s = pb.shape;
    const Fixed scale = F(1);
    int turning = 0;
    for (int c = 0; c < shapeContourCount(pieces.s); ++c) {
        SCOPED_TRACE(c);
        // The piece's anchors, each segment's band (the segment widened by the half width)
        // and at every joint inside the piece the mitre's square, where the two bands
        // lengthened past the joint by the half width meet.
        const std::vector<FixedPoint> p = contourPointList(pieces.s, c);
        std::vector<FixedPoint> anchors;
        for (size_t i = 1; i < p.size(); i += 3) anchors.push_back(p[i]);
        if (anchors.size() > 2) ++turning;
        struct Band { double top, left, bottom, right; };
        auto band = [&](FixedPoint a, FixedPoint b, double atA, double atB) {
            Band r{std::min(D(a.v), D(b.v)), std::min(D(a.h), D(b.h)), std::max(D(a.v), D(b.v)), std::max(D(a.h), D(b.h))};
            const double w = D(half);
            if (a.v == b.v) {
                r.top -= w, r.bottom += w;
                if (a.h < b.h) r.left -= atA, r.right += atB;
                else r.right += atA, r.left -= atB;
            } else {
                r.left -= w, r.right += w;
                if (a.v < b.v) r.top -= atA, r.bottom += atB;
                else r.bottom += atA, r.top -= atB;
            }
            return r;
        };
        std::vector<Band> bands;
        for (size_t i = 0; i + 1 < anchors.size(); ++i) {
            bands.push_back(band(anchors[i], anchors[i + 1], 0, 0));
            if (i + 2 < anchors.size()) {
                const Band x = band(anchors[i], anchors[i + 1], 0, D(half));
                const Band y = band(anchors[i + 1], anchors[i + 2], D(half), 0);
                bands.push_back({std::max(x.top, y.top), std::max(x.left, y.left), std::min(x.bottom, y.bottom),
                                 std::min(x.right, y.right)});
            }
        }
        ShapeBuilder ob;
        ASSERT_TRUE(newShapeBuilder(&ob, 4, 200));
        ASSERT_EQ(outlineStrokePiece(pieces.s, &scale, F(12), 0, 0, static_cast<int16_t>(c), false, &ob, 0), noErr);
        ShapeOwner outline(ob.shape);
        ASSERT_EQ(shapeContourCount(outline.s), 1);
        HRGN region = shapeToSystemRegion(nullptr, nullptr, outline.s, false);
        ASSERT_TRUE(region);
        int wrong = 0;
        for (int y = 0; y < 90; ++y) {
            for (int x = 0; x < 90; ++x) {
                bool inside = false;
                for (const Band& b : bands) inside |= y + 0.5 > b.top && y + 0.5 < b.bottom && x + 0.5 > b.left && x + 0.5 < b.right;
                if (inside != PtInRegion(region, x, y)) ++wrong;
            }
        }
        DeleteObject(region);
        EXPECT_EQ(wrong, 0) << "pixels the outline covers where the bands do not, or misses";
    }
    EXPECT_EQ(turning, 3) << "three dashes turn a corner, one of them the closing dash";
}

}  // namespace
