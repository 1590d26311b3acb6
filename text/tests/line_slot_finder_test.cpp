/*
 * Checks how LineSlotFinder places a line band of a given height and minimum width in a text shape
 * from which a runaround has been cut. Many tests hand a table of cases to a checker that compares
 * findSlot with a slow scan of sampled points, and the rest state exact numbers. The scan reads
 * the finder's own area, so it proves the search but not the area; two runaround tests therefore
 * check the area by single points. Coordinates are 16.16 fixed point, and points and rectangles
 * name the vertical value first. A finder keeps state between calls, which the tests on recorded
 * slots, restarting and updating rely on.
 */
#include "text/composition/line_slot_finder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "geometry/curve_flattening.h"
#include "geometry/point_in_shape.h"
#include "geometry/region_ref.h"
#include "geometry/shape_boolean.h"
#include "geometry/tests/shape_test_support.h"

namespace {

// Rounds to the nearest fixed unit instead of cutting off: 0.7 * 65536 is 45875.2 and gives 45875.
constexpr Fixed F(double v) { return static_cast<Fixed>(std::lround(v * 65536.0)); }
constexpr double D(Fixed f) { return f / 65536.0; }
constexpr Fixed kSixtyFourth = 0x400;  // 1/64 pt

// The widest run of sample columns, 1/64 pt apart, whose every sampled point over the band
// lies inside the area by geometry's even-odd test. The band is sampled every point and
// just beside each vertex that lies in it: between vertex rows the edges are straight, so
// a column that leaves the area somewhere in the band leaves it at one of those rows.
struct BruteSlot {
    double width = 0, x = 0;
};
// Answers in points, with a width of 0 when no sampled column is free. Since a column counts only
// if all its rows are inside, the result is a rectangle over the full band and not just a gap at
// one height.
BruteSlot bruteSlot(ShapeHandle area, Fixed top, Fixed height, Fixed startX, Fixed usableRight) {
    const Fixed bottom = top + height;
    const Fixed nudge = 64;  // 1/1024 pt: rows just inside the band and beside vertices
    // Both ends of the band are sampled slightly inside it, because a row exactly on a horizontal
    // edge could be counted to either side of that edge.
    std::vector<Fixed> rows = {top + nudge, bottom - nudge};
    for (Fixed y = top + 0x10000; y < bottom; y += 0x10000) rows.push_back(y);
    for (int c = 0; c < contourCount(area); ++c) {
        const ShapeContour* contour = shapeContour(area, c);
        for (int i = 0; i < contourPointCount(contour); ++i) {
            const Fixed v = contourPoints(contour)[i].v;
            // Vertices on the band's own top or bottom need no rows of their own: the two nudged
            // rows above already look just inside those limits.
            if (v <= top || v >= bottom) continue;
            // A vertex closer than the nudge to a limit gets a row on one side only. A row outside
            // the band would report obstacles that the line never touches.
            if (v - nudge > top) rows.push_back(v - nudge);
            if (v + nudge < bottom) rows.push_back(v + nudge);
        }
    }
    ContourPlaces places(area);
    BruteSlot best;
    int run = 0;
    Fixed runStart = 0;
    // Columns are sampled slightly right of their nominal place, so that the first one does not
    // fall on a vertical edge at startX.
    for (Fixed x = startX + nudge; x < usableRight; x += kSixtyFourth) {
        bool free = true;
        for (Fixed y : rows) {
            if (!places.inside(y, x, false)) {
                free = false;
                break;
            }
        }
        if (free) {
            // Takes the nudge off again, so a run that begins at the left limit is reported at
            // exactly startX.
            if (run++ == 0) runStart = x - nudge;
            // Each free column stands for 1/64 pt, so 1280 in a row make 20 pt. The strict
            // comparison keeps the leftmost of equally wide runs.
            if (run / 64.0 > best.width) best = {run / 64.0, D(runStart)};
        } else {
            run = 0;
        }
    }
    return best;
}

// One request to findSlot. The indents default to 0, so most rows leave them out.
struct FinderCase {
    const char* why;
    Fixed top, height, minimum;
    Fixed leftIndent = 0, rightIndent = 0;
};

// Runs each case against the brute-force scan: the finder's slot is as wide as the widest
// free run at the band it answers (within the sampling), that run is at least the minimum,
// the slot itself is free, and no band between the asked top and the answered one (every
// point, and just above the answer) holds a free run of the minimum width.
void checkAgainstBruteForce(LineSlotFinder& finder, const std::vector<FinderCase>& cases, Fixed left, Fixed right,
                            Fixed bottom, bool runaround) {
    for (const FinderCase& c : cases) {
        SCOPED_TRACE(c.why);
        // Both variables carry values in and out: the height is replaced by the top of the band
        // found, and the minimum width by the slot's left edge. They must be set afresh for each
        // call.
        Fixed heightTop = c.height, widthX = c.minimum;
        const Fixed width = finder.findSlot(c.top, &heightTop, &widthX, c.leftIndent, c.rightIndent, false);
        // With a runaround the indents do not narrow the line, so the scan covers the full width.
        // Without one, indents of 25 and 10 in a 100 pt box leave 25 to 90.
        const Fixed startX = left + (runaround ? 0 : c.leftIndent), usableRight = right - (runaround ? 0 : c.rightIndent);
        // Allows for one sample column at each end of a run.
        const double tolerance = 2.0 / 64;
        // If findSlot gave nothing, the scan has to cover the tops down to the lowest band that
        // still fits. For a height of 10 and a bottom of 200 that limit is 190; a request at 195
        // is beyond it and scans nothing.
        const Fixed lastTop = width > 0 ? heightTop : bottom - c.height + 1;
        // The 1/16 pt margin keeps the loop off the answered band, which does have room.
        for (Fixed t = c.top; t < lastTop - 0x1000; t += 0x10000) {
            BruteSlot b = bruteSlot(finder.area(), t, c.height, startX, usableRight);
            // A band just above the answer may be a hair short of the minimum, and sampling may
            // add to its width, hence the tolerance on top of the minimum.
            ASSERT_LT(b.width, D(c.minimum) + tolerance) << "a band at " << D(t) << " already has room";
        }
        // A width of 0 is a valid answer once the loop has found no room, and there is no slot
        // left to compare.
        if (width == 0) continue;
        EXPECT_GE(heightTop, c.top);
        // The loop moves in whole points and could step over a suitable band shortly before the
        // answer. This looks 1/16 pt above it, but only if that is still at or below the asked
        // top.
        if (heightTop - 0x1000 > c.top) {
            BruteSlot above = bruteSlot(finder.area(), heightTop - 0x1000, c.height, startX, usableRight);
            EXPECT_LT(above.width, D(c.minimum) + tolerance) << "the band could stop higher";
        }
        BruteSlot at = bruteSlot(finder.area(), heightTop, c.height, startX, usableRight);
        EXPECT_NEAR(D(width), at.width, tolerance) << "band top " << D(heightTop);
        EXPECT_GE(width, c.minimum);
        // Scans only the columns of the returned slot. A slot of the right width at the wrong x
        // would overlap an obstacle, and its widest free run would come out shorter.
        BruteSlot inside = bruteSlot(finder.area(), heightTop, c.height, widthX, widthX + width);
        EXPECT_NEAR(inside.width, D(width), tolerance) << "the slot at " << D(widthX) << " is not free";
    }
}

// Gives every contour the same flags, so curved and straight contours cannot be mixed in one call.
// The caller has to dispose of the region, which RegionOwner does.
RegionRef shapeRegion(const std::vector<std::vector<FixedPoint>>& contours, uint16_t flags = 0) {
    std::vector<ContourData> data;
    for (const auto& c : contours) data.push_back({c, flags});
    return regionRefFromShape(makeShape(data));
}

// Disposes of its region at the end of the scope. A finder declared after it is destroyed first,
// so the region outlives the finder built from it.
struct RegionOwner {
    RegionRef r;
    ~RegionOwner() { disposeRegionRef(&r); }
};

TEST(LineSlotFinder, RectangleBoxWithRectangularHoles) {
    // A 72 x 200 pt box with two holes side by side from 30 to 60 pt and one below.
    RegionOwner box{shapeRegion({rectPolygon(0, 0, 200, 72)})};
    // Between 30 and 60 pt the free spans are 0 to 20, 34 to 44 and 50 to 72. The widest is 22 pt
    // at the right, enough for a minimum of 15 but not of 30, for which the band has to move down
    // to 60.
    ShapeOwner holes(makeShape({{rectPolygon(30, 20, 60, 34)}, {rectPolygon(40, 44, 70, 50)},
                                {rectPolygon(100, 10, 130, 62)}}));
    LineSlotFinder finder(box.r, 0, F(72), F(200), holes.s, 0, 0, true, {});
    checkAgainstBruteForce(finder,
                           {
                               {"above the holes", F(5), F(12), F(50)},
                               {"beside the holes: the right side is widest", F(32), F(10), F(15)},
                               {"the band ends exactly on a hole's top", F(18), F(12), F(60)},
                               {"too wide beside the holes: moved below the lower hole", F(30), F(10), F(30)},
                               {"moved below the holes into the gap between them", F(50), F(14), F(60)},
                               {"too wide everywhere", F(10), F(10), F(73)},
                               {"below the bottom", F(195), F(10), F(5)},
                           },
                           0, F(72), F(200), true);
}

TEST(LineSlotFinder, CircleBoxAndItsChords) {
    // A circle of radius 40 pt about (40, 40), in a 100 x 80 pt rectangle.
    RegionOwner box{shapeRegion({circle(40, 40)}, kContourBezier)};
    LineSlotFinder finder(box.r, 0, F(100), F(80), nullptr, 0, 0, false, {});
    // A band is as wide as its shorter chord. From 0, a minimum of 60 is first met where the top
    // chord is 60 pt, at 40 - sqrt(1600 - 900), about 13.5. From 40 to 52 the lower chord is about
    // 76 pt, short of 78, and lower bands are narrower still.
    checkAgainstBruteForce(finder,
                           {
                               {"the band through the centre", F(34), F(12), F(40)},
                               {"near the top the chord is too narrow: moved down", F(0), F(10), F(60)},
                               {"a narrow line fits near the top", F(2), F(6), F(20)},
                               {"the lower half only narrows: none", F(40), F(12), F(78)},
                               {"indents narrow the usable width", F(20), F(8), F(30), F(25), F(10)},
                               {"wider than the circle", F(0), F(10), F(81)},
                           },
                           0, F(100), F(80), false);
}

TEST(LineSlotFinder, LShapedBox) {
    RegionOwner box{shapeRegion({{pt(0, 0), pt(0, 72), pt(30, 72), pt(30, 30), pt(100, 30), pt(100, 0), pt(0, 0)}})};
    LineSlotFinder finder(box.r, 0, F(72), F(100), nullptr, 0, 0, false, {});
    // The arm is 72 pt wide down to 30 and the stem below it 30 pt. A band from 24 to 36 has only
    // the stem's width over its full height, so it takes a minimum of 20 but not of 40.
    checkAgainstBruteForce(finder,
                           {
                               {"the full top arm", F(4), F(12), F(60)},
                               {"the band crosses the corner", F(24), F(12), F(20)},
                               {"too wide for the stem: no slot below", F(24), F(12), F(40)},
                               {"in the stem", F(50), F(12), F(25)},
                           },
                           0, F(72), F(100), false);
}

TEST(LineSlotFinder, SlantedShapeMovesTheBandToTheExactWidth) {
    // A trapezoid that widens downwards: the band must stop where its top chord reaches
    // the minimum, found from the slopes rather than at an edge's end.
    RegionOwner box{shapeRegion({{pt(0, 30), pt(100, 0), pt(100, 80), pt(0, 50), pt(0, 30)}})};
    LineSlotFinder finder(box.r, 0, F(80), F(100), nullptr, 0, 0, false, {});
    checkAgainstBruteForce(finder,
                           {
                               {"widening: stops between vertices", F(0), F(10), F(45)},
                               {"already wide enough", F(60), F(10), F(45)},
                           },
                           0, F(80), F(100), false);
    // Repeats the first case against a calculated answer, as the scan above only proves the place
    // to about 1/16 pt. In a shape that widens downwards the top row of the band is its narrowest,
    // so that row decides.
    Fixed heightTop = F(10), widthX = F(45);
    ASSERT_GT(finder.findSlot(0, &heightTop, &widthX, 0, 0, false), 0);
    // The top chord is 20 + 0.6 t wide: 45 pt at t = 41.67.
    EXPECT_NEAR(D(heightTop), 125.0 / 3, 1.0 / 64);
}

// The area of a runaround with side offsets, checked point by point: a point is text area
// when it lies in the box and no point of the runaround lies from `right` pt to its left
// to `left` pt to its right.
TEST(LineSlotFinder, RunaroundHolesWithSideOffsets) {
    RegionOwner box{shapeRegion({rectPolygon(0, 0, 120, 90)})};
    std::vector<FixedPoint> disc = circle(45, 15);
    // Every point, control points included, moves by the same amount, so the curve keeps its form.
    for (FixedPoint& p : disc) p.h += F(5);  // centred at (50, 45)
    ShapeOwner runaround(makeShape({{disc, kContourBezier}, {rectPolygon(80, 10, 95, 30)}}));
    // The offsets widen each obstacle: the bar from 10 to 30 blocks 10 - 4 = 6 to 30 + 6 = 36.
    const double outLeft = 4, outRight = 6;
    LineSlotFinder finder(box.r, 0, F(90), F(120), runaround.s, F(outLeft), F(outRight), false, {});

    // Flattens a copy, so the runaround handed to the finder keeps its curves.
    ShapeOwner flat(newEmptyShape());
    copyShapeData(runaround.s, flat.s);
    flattenShapeCurves(flat.s);
    // Per row, the runaround's points at 1/64 pt and their running count, so that a window
    // of the row is asked in one step.
    constexpr double kFrom = -10;
    int checked = 0;
    for (double v = 0.7; v < 120; v += 1.3) {
        // count[i] is the number of covered samples among the first i, so the difference of two
        // entries tells whether a stretch of the row touches the runaround.
        std::vector<int> count = {0};
        for (double x = kFrom; x < 100; x += 1.0 / 64)
            count.push_back(count.back() + pointInShape(F(v), F(x), flat.s, nullptr, nullptr, false));
        // Looks from 6 pt left of h to 4 pt right of it. The row starts at -10 and ends at 100, so
        // these indexes stay in range even for the first and last h.
        auto inHole = [&](double h) {
            const size_t from = size_t(std::ceil((h - outRight - kFrom) * 64)), to = size_t((h + outLeft - kFrom) * 64);
            return count[to + 1] > count[from];
        };
        for (double h = 0.45; h < 90; h += 1.1) {
            const bool expected = !inHole(h);
            // Near the rim the answer depends on rounding and on the 1/64 pt sampling. A point
            // counts only if its neighbours 0.05 pt away, more than three samples, agree with it.
            if (expected != !inHole(h - 0.05) || expected != !inHole(h + 0.05)) continue;  // on the edge
            ++checked;
            ASSERT_EQ(pointInShape(F(v), F(h), finder.area(), nullptr, nullptr, false), expected)
                << "at (" << v << ", " << h << ")";
        }
    }
    // The grid has 92 rows of 82 points, 7544 in all. The limit makes sure that the skipping above
    // has not emptied the test.
    EXPECT_GT(checked, 6000);
    // In the first case the span left of the disc runs from 0 to about 31. Had the 15 pt indent
    // been applied, only 16 pt would remain and the minimum of 20 would fail there.
    checkAgainstBruteForce(finder,
                           {
                               {"beside the disc: the indents are ignored", F(40), F(10), F(20), F(15), F(15)},
                               {"too wide beside the disc: moved below it", F(35), F(10), F(35)},
                               {"beside the bar", F(78), F(12), F(45)},
                               {"wider than beside the bar: below it", F(70), F(12), F(70)},
                           },
                           0, F(90), F(120), true);
}

TEST(LineSlotFinder, RunaroundOutsideTheTextShapeStaysOutside) {
    // A runaround that reaches past a circular text shape makes no text area of the
    // corner outside the circle.
    RegionOwner box{shapeRegion({circle(40, 40)}, kContourBezier)};
    ShapeOwner runaround(makeShape({{rectPolygon(-10, 60, 90, 90)}}));
    LineSlotFinder finder(box.r, 0, F(80), F(80), runaround.s, 0, 0, false, {});
    // Simply adding the runaround's contour to the circle would count this point once, by the
    // runaround alone, and the even-odd rule would then call it inside.
    EXPECT_FALSE(pointInShape(F(2), F(75), finder.area(), nullptr, nullptr, false));
    EXPECT_FALSE(pointInShape(F(40), F(70), finder.area(), nullptr, nullptr, false));
    EXPECT_TRUE(pointInShape(F(40), F(30), finder.area(), nullptr, nullptr, false));
}

TEST(LineSlotFinder, RecordsEverySlotOfABand) {
    RegionOwner box{shapeRegion({rectPolygon(0, 0, 100, 100)})};
    // Holes leave spans of 20, 10 (never recorded), 24 and 14 pt.
    ShapeOwner holes(makeShape({{rectPolygon(20, 20, 40, 30)}, {rectPolygon(20, 40, 40, 64)},
                                {rectPolygon(20, 88, 40, 100)}}));
    LineSlotFinder finder(box.r, 0, F(100), F(100), holes.s, 0, 0, true, {});
    Fixed heightTop = F(12), widthX = F(12);
    // Returns the widest span, 64 to 88, while the table keeps each span of at least the minimum.
    // The one from 30 to 40 is under 12 pt and is left out.
    ASSERT_EQ(finder.findSlot(F(24), &heightTop, &widthX, 0, 0, false), F(24));
    EXPECT_EQ(heightTop, F(24));
    EXPECT_EQ(widthX, F(64));

    struct Want { double x, width; };
    const Want want[] = {{0, 20}, {64, 24}};
    ASSERT_EQ(HandleAs<LineSlotTable>(finder.slots())->count, 2);
    EXPECT_EQ(HandleAs<LineSlotTable>(finder.slots())->bandTop, F(24));
    EXPECT_EQ(HandleAs<LineSlotTable>(finder.slots())->bandHeight, F(12));
    Fixed top = 0, width = F(12), x = 0;
    bool more = false;
    int32_t index = -1;
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        // nextSlot reads the minimum from width and overwrites it with the slot's width, so it is
        // set again on every pass.
        width = F(12);
        ASSERT_TRUE(finder.nextSlot(&top, &width, &x, &more, &index));
        EXPECT_EQ(index, i);
        EXPECT_EQ(x, F(want[i].x));
        EXPECT_EQ(width, F(want[i].width));
        EXPECT_EQ(top, F(24));
        EXPECT_EQ(more, i == 0);
        // The test moves on by selecting the entry after the one returned; more has already told
        // whether there is another.
        finder.selectSlot(index + 1);
    }
    finder.selectSlot(0);
    // The search starts at the selected entry and passes over the 20 pt span to reach the 24 pt
    // one.
    width = F(22);
    ASSERT_TRUE(finder.nextSlot(&top, &width, &x, &more, &index));
    EXPECT_EQ(index, 1) << "the first slot is too narrow";
    finder.selectSlot(5);  // past the count: unchanged
    width = F(30);
    EXPECT_FALSE(finder.nextSlot(&top, &width, &x, &more, &index));
    EXPECT_EQ(width, 0);

    // A band that has to move keeps only the spans of the band it stops at.
    heightTop = F(12);
    widthX = F(50);
    // At 24 no span reaches 50 pt, so the band drops to the holes' lower edge at 40, where the
    // full 100 pt is a single span.
    ASSERT_GT(finder.findSlot(F(24), &heightTop, &widthX, 0, 0, false), 0);
    EXPECT_EQ(heightTop, F(40));
    EXPECT_EQ(HandleAs<LineSlotTable>(finder.slots())->count, 1);
}

TEST(LineSlotFinder, TableGrowsPastItsFirstCapacity) {
    RegionOwner box{shapeRegion({rectPolygon(0, 0, 100, 400)})};
    std::vector<ContourData> posts;
    // Twelve posts of 3 pt leave 13 spans: 0 to 13, eleven of 27 pt, and 346 to 400. The minimum
    // of 12 lets even the first one in.
    for (int i = 0; i < 12; ++i) posts.push_back({rectPolygon(10, 13 + 30 * i, 30, 16 + 30 * i)});
    ShapeOwner holes(makeShape(posts));
    LineSlotFinder finder(box.r, 0, F(400), F(100), holes.s, 0, 0, true, {});
    Fixed heightTop = F(10), widthX = F(12);
    ASSERT_EQ(finder.findSlot(F(15), &heightTop, &widthX, 0, 0, false), F(54));  // 346 to 400
    // The table and its entries lie in the handle's block, entries straight after the header. The
    // pointers are taken after findSlot, which may have had to enlarge that block.
    const LineSlotTable* t = HandleAs<LineSlotTable>(finder.slots());
    EXPECT_EQ(t->count, 13);
    EXPECT_EQ(t->capacity, 20);
    const LineSlotEntry* e = reinterpret_cast<const LineSlotEntry*>(*finder.slots() + sizeof(LineSlotTable));
    for (int i = 1; i < t->count; ++i) EXPECT_LT(e[i - 1].x, e[i].x);
}

TEST(LineSlotFinder, GivesNothingAtOnce) {
    RegionOwner box{shapeRegion({circle(40, 40)}, kContourBezier)};
    LineSlotFinder finder(box.r, 0, F(80), F(80), nullptr, 0, 0, false, {});
    struct Case { const char* why; Fixed top, height, minimum, leftIndent, rightIndent; };
    const Case cases[] = {
        {"the band reaches below the bottom", F(75), F(10), F(1), 0, 0},
        {"wider than the box", F(30), F(10), F(81), 0, 0},
        {"wider than the box between its indents", F(30), F(10), F(60), F(15), F(10)},
    };
    // Every case must fail: 75 + 10 passes the bottom at 80, 81 exceeds the box, and the indents
    // leave 80 - 15 - 10 = 55 of the 60 pt needed.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Fixed heightTop = c.height, widthX = c.minimum;
        EXPECT_EQ(finder.findSlot(c.top, &heightTop, &widthX, c.leftIndent, c.rightIndent, false), 0);
    }
    // A text shape outside the box rectangle leaves no text area.
    RegionOwner away{shapeRegion({rectPolygon(0, 200, 50, 260)})};
    LineSlotFinder empty(away.r, 0, F(80), F(80), nullptr, 0, 0, false, {});
    // The minimum is just 1 pt, so even a sliver of area would give a slot.
    Fixed heightTop = F(10), widthX = F(1);
    EXPECT_EQ(empty.findSlot(0, &heightTop, &widthX, 0, 0, false), 0);
}

TEST(LineSlotFinder, RectangularAreaIsTheTextArea) {
    // A text shape inset in the box rectangle: lines go inside it, below its top.
    RegionOwner box{shapeRegion({rectPolygon(10, 5, 90, 75)})};
    LineSlotFinder finder(box.r, 0, F(80), F(100), nullptr, 0, 0, true, {});
    struct Case { const char* why; Fixed top, minimum, wantTop, wantX, wantWidth; };
    const Case cases[] = {
        {"above the shape: moved to its top", 0, F(20), F(10), F(5), F(70)},
        {"inside", F(30), F(20), F(30), F(5), F(70)},
        {"wider than the shape", F(30), F(71), 0, 0, 0},
        {"past the shape's bottom", F(85), F(10), 0, 0, 0},
    };
    // The shape covers 10 to 90 down and 5 to 75 across. The last case ends at 95, inside the box
    // rectangle but below the shape, and must give nothing.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Fixed heightTop = F(10), widthX = c.minimum;
        EXPECT_EQ(finder.findSlot(c.top, &heightTop, &widthX, 0, 0, false), c.wantWidth);
        if (c.wantWidth == 0) continue;
        EXPECT_EQ(heightTop, c.wantTop);
        EXPECT_EQ(widthX, c.wantX);
    }
}

TEST(LineSlotFinder, HigherBandAfterALowerOneRestartsTheScan) {
    RegionOwner box{shapeRegion({circle(40, 40)}, kContourBezier)};
    LineSlotFinder used(box.r, 0, F(80), F(80), nullptr, 0, 0, false, {});
    Fixed heightTop = F(10), widthX = F(30);
    // Takes this finder down to 55 first, so the request at 5 below has to go back up. The later
    // step from 30 to 12 makes both finders go back.
    ASSERT_GT(used.findSlot(F(55), &heightTop, &widthX, 0, 0, false), 0);
    LineSlotFinder fresh(box.r, 0, F(80), F(80), nullptr, 0, 0, false, {});
    for (Fixed top : {F(5), F(30), F(12)}) {
        SCOPED_TRACE(D(top));
        Fixed h1 = F(10), w1 = F(30), h2 = F(10), w2 = F(30);
        EXPECT_EQ(used.findSlot(top, &h1, &w1, 0, 0, false), fresh.findSlot(top, &h2, &w2, 0, 0, false));
        EXPECT_EQ(h1, h2);
        EXPECT_EQ(w1, w2);
    }
}

TEST(LineSlotFinder, OldDocumentsDropHorizontalEdgesWithTheSameSlots) {
    RegionOwner box{shapeRegion({rectPolygon(0, 0, 200, 72)})};
    ShapeOwner hole(makeShape({{rectPolygon(30, 20, 60, 34)}}));
    LineSlotFinder current(box.r, 0, F(72), F(200), hole.s, 0, 0, false, {});
    LineSlotFinder old(box.r, 0, F(72), F(200), hole.s, 0, 0, false, {0, 8});
    LineSlotFinder kept(box.r, 0, F(72), F(200), hole.s, 0, 0, false, {1, 8});
    // The four missing edges are the top and bottom of the box and of the hole. A horizontal edge
    // does not limit a span sideways, so the slots below must agree.
    EXPECT_EQ(old.edges().size() + 4, current.edges().size());
    EXPECT_EQ(kept.edges().size(), current.edges().size());
    // The bands cross the hole's top at 30, lie beside it, and cross its bottom at 60, the places
    // where a lost horizontal edge could matter.
    for (Fixed top : {F(25), F(35), F(55)}) {
        SCOPED_TRACE(D(top));
        Fixed h1 = F(10), w1 = F(30), h2 = F(10), w2 = F(30);
        EXPECT_EQ(old.findSlot(top, &h1, &w1, 0, 0, false), current.findSlot(top, &h2, &w2, 0, 0, false));
        EXPECT_EQ(h1, h2);
        EXPECT_EQ(w1, w2);
    }
}

TEST(LineSlotFinder, UpdateRebuildsOnlyForNewSettings) {
    RegionOwner box{shapeRegion({circle(40, 40)}, kContourBezier)};
    ShapeOwner hole(makeShape({{rectPolygon(30, 20, 60, 34)}}));
    const LineSlotRules rules{};
    LineSlotFinder finder(box.r, 0, F(80), F(80), hole.s, F(2), F(2), false, rules);
    EXPECT_TRUE(finder.sameSettings(box.r, 0, F(80), F(80), hole.s, F(2), F(2), false, rules));
    // An unchanged handle after update shows that the area was not built again.
    const ShapeHandle area = finder.area();
    finder.update(box.r, 0, F(80), F(80), hole.s, F(2), F(2), false, rules);
    EXPECT_EQ(finder.area(), area);

    ShapeOwner other(makeShape({{rectPolygon(30, 20, 60, 40)}}));
    RegionOwner otherBox{shapeRegion({circle(40, 39)}, kContourBezier)};
    struct Case { const char* why; bool same; };
    // Each row changes one setting from those the finder holds. The calls run while the array is
    // filled, before the second update changes these settings.
    const Case cases[] = {
        {"right", finder.sameSettings(box.r, 0, F(79), F(80), hole.s, F(2), F(2), false, rules)},
        {"no runaround", finder.sameSettings(box.r, 0, F(80), F(80), nullptr, F(2), F(2), false, rules)},
        {"runaround offset", finder.sameSettings(box.r, 0, F(80), F(80), hole.s, F(3), F(2), false, rules)},
        {"runaround shape", finder.sameSettings(box.r, 0, F(80), F(80), other.s, F(2), F(2), false, rules)},
        {"box shape", finder.sameSettings(otherBox.r, 0, F(80), F(80), hole.s, F(2), F(2), false, rules)},
        {"keep slots", finder.sameSettings(box.r, 0, F(80), F(80), hole.s, F(2), F(2), true, rules)},
        {"version", finder.sameSettings(box.r, 0, F(80), F(80), hole.s, F(2), F(2), false, {1, 12})},
    };
    for (const Case& c : cases) EXPECT_FALSE(c.same) << c.why;

    // Switching on the keeping of slots counts as a new setting, after which the slot table exists
    // and the old comparison succeeds with true.
    finder.update(box.r, 0, F(80), F(80), hole.s, F(2), F(2), true, rules);
    EXPECT_TRUE(finder.slots());
    EXPECT_TRUE(finder.sameSettings(box.r, 0, F(80), F(80), hole.s, F(2), F(2), true, rules));
}

}  // namespace
