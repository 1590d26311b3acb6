// The geometry of dash-and-stripe records: element lengths, dash pieces of a polyline,
// fitting to a path, gap merging, pixel snapping, dots, validity and the edge quick test.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "geometry/arc_pieces.h"
#include "geometry/dash_stripe_record.h"
#include "geometry/tests/geometry_test_support.h"
#include "geometry/tests/shape_test_support.h"
#include "geometry/tests/stroke_test_support.h"

namespace {

DashStripeRecord relativeRecord(std::initializer_list<double> fractions, double repeatInWidths) {
    DashStripeRecord r = styleRecord(kDashPattern, fractions);
    r.relative = 1;
    r.patternLength = F(repeatInWidths);
    return r;
}

// Adds in 64 bits so that the sum itself cannot wrap. The count is used unchecked, so the record
// passed in must have an element count that fits its slots.
int64_t sumOf(const DashStripeRecord& r) {
    int64_t s = 0;
    for (int i = 0; i < r.elementCount; ++i) s += r.elements[i];
    return s;
}

// A relative element is share x width x repeat, so its length follows the line width, while the
// floor of 64 units keeps a walk along a path moving when an element is 0.
TEST(DashSegmentLength, ScalesRelativeElementsAndKeepsAFloor) {
    DashStripeRecord r = relativeRecord({0.25, 0.75}, 4);
    EXPECT_EQ(dashSegmentLength(r, 0, F(2)), F(2)) << "0.25 x 2 pt x 4";
    EXPECT_EQ(dashSegmentLength(r, 0, F(0.3)), F(0.3)) << "an ordinary style at its own width";
    // With this mark a width below 1 pt counts as 1 pt: 0.25 x 1 x 4 gives 1 pt, where the same
    // record without the mark gave 0.3 pt.
    r.originMark = 2;
    EXPECT_EQ(dashSegmentLength(r, 0, F(0.3)), F(1)) << "a default-style copy is scaled as at 1 pt";
    const DashStripeRecord zero = styleRecord(kDashPattern, {0, 5});
    EXPECT_EQ(dashSegmentLength(zero, 0, F(1)), 64) << "an element of 0 still advances 1/1024 pt";
    DashStripeRecord wild = zero;
    // Index 41 is the last of the 42 slots, so the lookup itself is in range although the count is
    // far too large. The slot holds 0 here and the answer is the floor.
    wild.elementCount = 30000;
    EXPECT_EQ(dashSegmentLength(wild, 41, F(1)), 64) << "a count past the slots reads only the slots";
}

// Contours of a dash outline as lists of (v, h) in points.
std::vector<std::vector<std::pair<double, double>>> piecesOf(ShapeHandle s) {
    std::vector<std::vector<std::pair<double, double>>> out;
    for (int c = 0; c < contourCount(s); ++c) {
        out.emplace_back();
        for (FixedPoint p : contourPointList(s, c)) out.back().push_back({D(p.v), D(p.h)});
    }
    return out;
}

// The pattern is walked along the path and its element ends become cuts. With 10 and 5 over 30 pt
// the cuts lie at 10, 15, 25 and 30. When split is true each cut begins a contour; when it is
// false only the cuts at 10 and 25, where a dash ends, do so, and 15 stays as an inner point of
// the contour that runs from 10 to 25.
TEST(DashPolyline, CutsThePathIntoThePiecesOfThePattern) {
    using Pieces = std::vector<std::vector<std::pair<double, double>>>;
    // One path, the record that cuts it, the split choice and the expected contours. Coordinates
    // in want are (v, h) in points, in the same order as piecesOf gives them.
    struct Case {
        std::vector<FixedPoint> path;
        DashStripeRecord r;
        bool split;
        Pieces want;
        const char* why;
    };
    // A repeat of 15 pt in absolute units. The width of 1 pt passed below therefore has no part in
    // the positions of its cuts.
    const DashStripeRecord tenFive = styleRecord(kDashPattern, {10, 5});
    const Case cases[] = {
        {{pt(0, 0), pt(0, 30)}, tenFive, true, {{{0, 0}, {0, 10}}, {{0, 10}, {0, 15}}, {{0, 15}, {0, 25}},
                                                {{0, 25}, {0, 30}}, {{0, 30}}},
         "every element a contour; the end falls on a split, which begins an empty piece"},
        {{pt(0, 0), pt(0, 30)}, tenFive, false, {{{0, 0}, {0, 10}}, {{0, 10}, {0, 15}, {0, 25}}, {{0, 25}, {0, 30}}},
         "only dash ends start contours: a gap runs straight into the next dash"},
        {{pt(0, 0), pt(0, 10), pt(10, 10)}, tenFive, true,
         {{{0, 0}, {0, 10}}, {{0, 10}, {5, 10}}, {{5, 10}, {10, 10}}},
         "a split on a vertex: the vertex ends one piece and begins the next"},
        {{pt(0, 0), pt(0, 4), pt(0, 8), pt(0, 12)}, tenFive, true,
         {{{0, 0}, {0, 4}, {0, 8}, {0, 10}}, {{0, 10}, {0, 12}}}, "vertices inside a dash are kept"},
        {{pt(0, 0), pt(0, 4), pt(0, 8), pt(0, 30)}, styleRecord(kDashPattern, {2, 10}), false,
         {{{0, 0}, {0, 2}}, {{0, 2}, {0, 12}, {0, 14}}, {{0, 14}, {0, 24}, {0, 26}}, {{0, 26}}},
         "vertices inside a gap are left out"},
        {{pt(3, 4)}, tenFive, true, {{{3, 4}}}, "a path of one point: one contour of one point"},
        {{pt(0, 0), pt(0, 30)}, styleRecord(kDashPattern, {10}), true, {{{0, 0}, {0, 30}}},
         "one element: a copy of the path"},
        {{pt(0, 0), pt(0, 30)}, styleRecord(kDashPattern, {}), true, {{{0, 0}, {0, 30}}},
         "no elements: a copy of the path"},
        {{pt(0, 0), pt(0, 20)}, styleRecord(kDashPattern, {10, 5, 2}), true,
         {{{0, 0}, {0, 10}}, {{0, 10}, {0, 15}}, {{0, 15}, {0, 17}}, {{0, 17}, {0, 20}}},
         "an odd count: the repeat starts again with a dash"},
    };
    // In the row with vertices at 4 and 8 and the pattern {2, 10}, the gap from 2 to 12 swallows
    // both vertices, and the last gap, from 26, swallows the end of the path as well. That is why
    // its last contour is the single point 26 and not a line to 30.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        ShapeOwner path(makeShape({{c.path}}));
        ShapeOwner pieces(dashPolyline(path.s, &c.r, F(1), c.split));
        // The checks on the pointer and on both sizes are fatal ones, because the lines after them
        // read through the pointer or index both lists together.
        ASSERT_NE(pieces.s, nullptr);
        const Pieces got = piecesOf(pieces.s);
        ASSERT_EQ(got.size(), c.want.size());
        for (size_t i = 0; i < got.size(); ++i) {
            ASSERT_EQ(got[i].size(), c.want[i].size()) << "piece " << i;
            for (size_t k = 0; k < got[i].size(); ++k) {
                // 1e-4 pt is about 6 units of 1/65536, which leaves room for the rounding of cut
                // positions but not for a cut in the wrong place.
                EXPECT_NEAR(got[i][k].first, c.want[i][k].first, 1e-4) << i << "/" << k;
                EXPECT_NEAR(got[i][k].second, c.want[i][k].second, 1e-4) << i << "/" << k;
            }
        }
    }
}

// A dash of 0 is drawn 64 units long, and that length also moves the pattern on. The cuts over
// 65536 units fall at 64, 32832 and 32896; the next would be at 65664, past the end, so there are
// four contours.
TEST(DashPolyline, ZeroLengthElementsAdvanceAndDamagedRecordsStayInTheirSlots) {
    ShapeOwner path(makeShape({{{pt(0, 0), pt(0, 1)}}}));
    const DashStripeRecord zeroDash = styleRecord(kDashPattern, {0, 0.5});
    ShapeOwner pieces(dashPolyline(path.s, &zeroDash, F(1), true));
    ASSERT_NE(pieces.s, nullptr);
    EXPECT_EQ(contourCount(pieces.s), 4) << "dashes of 64 units at 0 and 0.501 pt";
    EXPECT_EQ(contourPointList(pieces.s, 0).back().h, 64);
    // Contour 2 is the second dash. Its end is first dash + gap + second dash = 64 + 32768 + 64 =
    // 32896 units, which shows that the floor is counted in the position and not just in the drawn
    // length.
    EXPECT_EQ(contourPointList(pieces.s, 2).back().h, 64 + F(0.5) + 64);

    DashStripeRecord damaged = styleRecord(kDashPattern, {10, 5});
    damaged.elementCount = -7;
    ShapeOwner copy(dashPolyline(path.s, &damaged, F(1), true));
    ASSERT_NE(copy.s, nullptr);
    EXPECT_EQ(contourCount(copy.s), 1) << "a negative count draws solid";
    damaged.elementCount = 2;
    damaged.patternLength = 0;
    ShapeOwner still(dashPolyline(path.s, &damaged, F(1), true));
    EXPECT_EQ(contourCount(still.s), 1) << "a pattern with no repeat draws solid";
    // A null path is answered with null, unlike an unusable pattern, which still yields a shape
    // holding the path as one contour.
    EXPECT_EQ(dashPolyline(nullptr, &damaged, F(1), true), nullptr);
}

// The outline of a 500 pt path cut each 0.01 pt has about 50000 pieces, so it has to grow many
// times. When memory runs out on the way the caller gets null and not a shortened outline.
TEST(DashPolyline, RunningOutOfMemoryAnswersNull) {
    ShapeOwner path(makeShape({{{pt(0, 0), pt(0, 500)}}}));
    const DashStripeRecord fine = styleRecord(kDashPattern, {0.01, 0.01});
    // Declared after the path and the record are built, so that the limit bears on dashPolyline
    // and not on the set-up. Being the last local object, it is also destroyed first, before the
    // path is released.
    AllocationLimit limit(2000);
    EXPECT_EQ(dashPolyline(path.s, &fine, F(1), true), nullptr);
}

// One call of fitDashPattern with what it should leave behind. The pattern value is compared only
// when elements is not empty, so the 0 in rows with an empty list is a filler and no expected
// length.
struct FitCase {
    DashStripeRecord r;
    double length, width;
    int16_t s, mode;
    int32_t count;                    // -1: not written
    std::vector<double> elements;     // after the fit; empty: as before
    double pattern;
    const char* why;
};

TEST(FitDashPattern, FitsWholeRepeatsByMode) {
    const DashStripeRecord tenFive = styleRecord(kDashPattern, {10, 5});
    DashStripeRecord capped = tenFive;
    capped.capStyle = 1;
    // The 10 and 5 pt elements keep their shares of 2/3 and 1/3, so at a repeat of 14.29 pt they
    // become 9.52 and 4.76 pt.
    const double shrunk = 100.0 / 7;  // seven repeats in 100 pt
    // Six repeats and a tail of one third of a repeat share 100 pt, so the repeat grows from 15 to
    // 15.79 pt.
    const double grown = 100.0 / (6 + 1.0 / 3);
    // Mode 2 reserves the 5 pt gap and half of the 10 pt dash, and the 90 pt left hold exactly 6
    // repeats, so nothing is rescaled. In the 3 pt case of mode 4 the tail of a third of a repeat
    // is alone on the path, which makes the repeat 3 x 3 = 9 pt and the count 1.
    const FitCase cases[] = {
        {tenFive, 100, 1, 0, 0, 14, {shrunk * 2 / 3, shrunk / 3}, shrunk, "mode 0: 6.67 repeats become 7"},
        {tenFive, 7, 1, 0, 0, -1, {10}, 1, "mode 0: under half a repeat is solid"},
        {tenFive, 100, 1, 1, 4, 13, {grown * 2 / 3, grown / 3}, grown, "mode 4: the tail gap and 6 repeats"},
        {tenFive, 100, 1, 1, 1, 13, {shrunk * 2 / 3, shrunk / 3}, shrunk, "mode 1: the tail and element 0 fill one"},
        {capped, 100, 2, 1, 1, 13, {}, 0, "mode 1 with caps: half the width more in the tail"},
        {tenFive, 100, 1, 1, 2, 13, {10, 5}, 15, "mode 2: half of element 0 ends the path: 6 repeats fit"},
        {tenFive, 100, 1, 1, 3, -1, {10, 5}, 15, "mode 3 changes nothing"},
        {tenFive, 3, 1, 1, 4, 1, {6, 3}, 9, "mode 4 shorter than the tail: shrunk"},
        {tenFive, 100, 1, 0, 4, 14, {shrunk * 2 / 3, shrunk / 3}, shrunk, "mode 4 from element 0: no tail"},
        {tenFive, 100, 1, 5, 4, 14, {}, 0, "a start past the elements: no tail elements"},
        {styleRecord(kStripe, {0.5, 0.5}), 100, 1, 1, 4, -1, {0.5, 0.5}, 1, "a stripe is left"},
        {styleRecord(kDashPattern, {4}), 100, 1, 1, 4, -1, {4}, 4, "a solid record is left"},
    };
    for (const FitCase& c : cases) {
        SCOPED_TRACE(c.why);
        DashStripeRecord r = c.r;
        // Preset to a value no fit produces, so that a row expecting -1 proves the count was left
        // unwritten. This holds for a pattern turned solid, for mode 3, for stripes and for solid
        // records.
        int32_t count = -1;
        fitDashPattern(&r, F(c.length), F(c.width), c.s, c.mode, &count, kFixedOne);
        EXPECT_EQ(count, c.count);
        if (!c.elements.empty()) {
            ASSERT_EQ(r.elementCount, static_cast<int16_t>(c.elements.size()));
            for (size_t i = 0; i < c.elements.size(); ++i) EXPECT_NEAR(D(r.elements[i]), c.elements[i], 1e-3) << i;
            EXPECT_NEAR(D(r.patternLength), c.pattern, 1e-3);
        }
        // Fitting keeps every element's share of the repeat.
        if (r.elementCount == 2 && c.r.elementCount == 2) {
            // Compares shares and not lengths, so it also covers the rows whose lengths are not
            // listed, such as the one with caps.
            EXPECT_NEAR(D(r.elements[0]) / D(r.patternLength), D(c.r.elements[0]) / D(c.r.patternLength), 1e-3);
        }
    }
}

// Uses four unequal elements so that the tail is several elements long. The path is rebuilt from
// the returned count and the new repeat, which ties the two results together: a count that does
// not belong to the repeat misses the length.
TEST(FitDashPattern, WholeRepeatsAndTheTailFillThePath) {
    // With mode 4 from element 1, (n + U) repeats of the new length make the path.
    for (double length : {31.0, 100.0, 1234.5}) {
        for (int16_t mode : {int16_t{1}, int16_t{4}}) {
            SCOPED_TRACE(length);
            DashStripeRecord r = styleRecord(kDashPattern, {6, 2, 1, 3});
            int32_t count = 0;
            fitDashPattern(&r, F(length), F(1), 1, mode, &count, kFixedOne);
            // From element 1 the tail is 2 + 1 + 3 = 6 of the 12 pt repeat, so half a repeat in
            // mode 4. Mode 1 adds the 6 pt of element 0 and comes to one full repeat.
            const double tailUnits = (mode == 1 ? 12.0 : 6.0) / 12.0;
            // Undoes the count to get the whole repeats. For example, a count of 35 means (35 - 3)
            // / 4 = 8 repeats, and with the half-repeat tail of mode 4 a 100 pt path then has a
            // repeat of 100 / 8.5 = 11.76 pt.
            const double n = (count - 3) / 4.0;  // the three tail elements, then whole repeats
            EXPECT_NEAR((n + tailUnits) * D(r.patternLength), length, 0.01);
        }
    }
    // A relative pattern: the repeat in line widths shrinks or grows.
    DashStripeRecord r = relativeRecord({0.5, 0.5}, 4);
    int32_t count = 0;
    // The repeat is 4 widths of 2 pt, thus 8 pt. The length is stored in widths, so after the fit
    // it is 100 / 13 / 2 = 3.85, and the check below multiplies by 2 to get back to points.
    fitDashPattern(&r, F(100), F(2), 0, 0, &count, kFixedOne);
    EXPECT_EQ(count, 26) << "12.5 repeats of 8 pt round to 13";
    EXPECT_NEAR(13 * D(r.patternLength) * 2, 100, 0.01);
    EXPECT_EQ(r.elements[0], F(0.5)) << "relative elements stay fractions";
    // A copy of a default style at 0.3 pt is fitted as at 1 pt.
    DashStripeRecord copy = relativeRecord({0.5, 0.5}, 4);
    // At the true width of 0.3 pt the repeat would be 1.2 pt and about 33 repeats would fit. The
    // expected count of 20 is reached only if the width is taken as 1 pt.
    copy.originMark = 2;
    fitDashPattern(&copy, F(40), F(0.3), 0, 0, &count, kFixedOne);
    EXPECT_EQ(count, 20) << "ten repeats of 4 pt";
    // A repeat of 0 draws solid rather than dividing by it.
    DashStripeRecord flat = styleRecord(kDashPattern, {0, 0});
    fitDashPattern(&flat, F(40), F(1), 1, 4, &count, kFixedOne);
    EXPECT_EQ(flat.elementCount, 1);
}

// The extra length is divided by the scale, and for a relative record by the line width too,
// before it is added to the repeat. Absolute elements grow in proportion: 15 to 16.5 pt is a
// factor of 1.1, hence 11 and 5.5.
TEST(StretchDashPattern, LengthensTheRepeatInItsUnits) {
    DashStripeRecord r = styleRecord(kDashPattern, {10, 5});
    stretchDashPattern(&r, F(3), F(1), F(2));  // 3 units at 2 per point: 1.5 pt
    EXPECT_NEAR(D(r.elements[0]), 11, 1e-3);
    EXPECT_NEAR(D(r.elements[1]), 5.5, 1e-3);
    EXPECT_NEAR(D(r.patternLength), 16.5, 1e-3);
    DashStripeRecord rel = relativeRecord({0.5, 0.5}, 4);
    stretchDashPattern(&rel, F(-2), F(2), kFixedOne);
    EXPECT_EQ(rel.patternLength, F(3)) << "-2 pt at 2 pt wide is one width less";
    // Both divisors are 0 here. The exact result depends on the floors, so the check asks just for
    // growth from the 3 widths left by the previous call.
    stretchDashPattern(&rel, F(1), 0, 0);
    EXPECT_GT(rel.patternLength, F(3)) << "a width of 0 gets a floor, not a division by 0";
}

// A gap that is too short for the caps is added to the dash before it together with the dash after
// it, so the repeat keeps its length: 10 + 0.5 + 10 = 20.5. In the six-element row the next gap
// then moves down to the same index and must be judged again, giving 20.5 + 0.5 + 3 = 24. A scan
// that stepped on after a merge would miss it.
TEST(MergeShortGaps, GapsTheCapsWouldCloseJoinTheirDashes) {
    struct Case { DashStripeRecord r; double width, scale; std::vector<double> want; const char* why; };
    const Case cases[] = {
        {styleRecord(0, {10, 0.5}, kCapButt), 2, 1, {10, 0.5}, "butt caps close no gap"},
        {styleRecord(0, {10, 0.5}, kCapRound), 2, 1, {10.5}, "a too-short trailing gap is simply dropped"},
        {styleRecord(0, {10, 0.5, 10, 5}, kCapRound), 2, 1, {20.5, 5}, "dash, gap, dash become one dash"},
        {styleRecord(0, {10, 0.5, 10, 0.5, 3, 5}, kCapRound), 2, 1, {24, 5}, "the same gap index again"},
        {styleRecord(0, {10, 3}, kCapRound), 2, 2, {10, 3}, "the gap is judged in points, at least 1 device unit"},
        {styleRecord(0, {10, 0.8}, kCapRound), 0.5, 1, {10.8}, "never less than 1.0"},
        {styleRecord(0, {10, 7}, kCapSquare), 8, 1, {17}, "square caps: the whole width"},
        {styleRecord(0, {10, 7}, kCapRound), 8, 1, {10, 7}, "round caps above 6.0: half the width"},
        {styleRecord(1, {0.5, 0.01, 0.49}, kCapRound), 8, 1, {0.5, 0.01, 0.49}, "stripes are left"},
    };
    // Works on a copy since the merge changes the record in place. For round caps at a width of 8
    // the limit is 4, so the 7 pt gap stays, while square caps at the same width have a limit of 8
    // and close it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        DashStripeRecord r = c.r;
        mergeShortGaps(&r, F(c.width), F(c.scale));
        ASSERT_EQ(r.elementCount, static_cast<int16_t>(c.want.size()));
        for (size_t i = 0; i < c.want.size(); ++i) EXPECT_NEAR(D(r.elements[i]), c.want[i], 1e-4) << i;
    }
    DashStripeRecord r = styleRecord(0, {10, 0.5}, kCapRound);
    mergeShortGaps(&r, F(2), 0);
    EXPECT_EQ(r.elementCount, 1) << "a scale of 0 gets a floor";
}

// Lengths are rounded to a whole number of device pixels per repeat, and each element then gets
// whole pixels. Rounding down can leave pixels over, and these have to be handed out again or the
// elements would no longer fill the repeat.
TEST(QuantiseDashPattern, SnapsElementsToWholeDevicePixels) {
    // 5.2 pt at 2 pixels per point: 10 pixels of 0.52 pt.
    DashStripeRecord r = styleRecord(kDashPattern, {3.3, 1.9});
    quantiseDashPattern(&r, F(1), F(2));
    ASSERT_EQ(r.elementCount, 2);
    // 5.2 x 2 = 10.4 pixels round to 10. In pixels of 0.52 pt the elements are 6.35 and 3.65, cut
    // to 6 and 3, and the tenth pixel goes to the second. The division is an integer one, so the
    // new repeat is compared with 10 * unit and not with 5.2 pt, from which it differs by a few
    // units.
    const Fixed unit = (F(3.3) + F(1.9)) / 10;
    EXPECT_EQ(r.elements[0], 6 * unit) << "rounded down to 6 pixels";
    EXPECT_EQ(r.elements[1], 4 * unit) << "3 pixels and the one missing";
    EXPECT_EQ(r.patternLength, 10 * unit);

    // Ten relative elements at 4 pixels per repeat keep four, each a pixel.
    DashStripeRecord many = relativeRecord({0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1}, 1);
    // The repeat is 1 width x 1 pt x 4 = 4 pixels, too few to give ten elements one each. The four
    // that remain share it equally, so each fraction becomes 0.25.
    quantiseDashPattern(&many, F(1), F(4));
    ASSERT_EQ(many.elementCount, 4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(many.elements[i], F(0.25)) << i;

    // Fractions always add up to exactly 1.0.
    for (double scale : {1.7, 3.3, 7.9, 12.0}) {
        for (double width : {0.5, 1.0, 3.0}) {
            SCOPED_TRACE(scale * 100 + width);
            // The shares are uneven and the scales give pixel counts that rarely divide 65536, so
            // rounding each fraction alone would leave the sum a few units off. The exact
            // comparison requires that remainder to be put back into an element.
            DashStripeRecord f = relativeRecord({0.3, 0.13, 0.07, 0.5}, 6);
            quantiseDashPattern(&f, F(width), F(scale));
            // A record that has become solid is exempt, since one element no longer describes
            // shares of a repeat.
            if (f.elementCount > 1) {
                EXPECT_EQ(sumOf(f), kFixedOne);
            }
        }
    }

    DashStripeRecord tiny = relativeRecord({0.5, 0.5}, 1);
    quantiseDashPattern(&tiny, F(1), F(1));
    EXPECT_EQ(tiny.elementCount, 1) << "one pixel per repeat: solid";

    DashStripeRecord stretched = styleRecord(kDashPattern, {3.3, 1.9});
    stretched.stretchToCorners = 1;
    const DashStripeRecord before = stretched;
    quantiseDashPattern(&stretched, F(1), F(2));
    // Comparing the raw record covers its flags and unused slots too, not just the elements and
    // the repeat.
    EXPECT_EQ(std::memcmp(&stretched, &before, sizeof before), 0) << "a stretched record is left";

    DashStripeRecord wild = styleRecord(kDashPattern, {1, 1});
    // Count, repeat, width and scale are extreme together. The result is not specified beyond a
    // count that fits the slots, which is what later loops over the elements rely on.
    wild.elementCount = 500;
    wild.patternLength = kFixedMax;
    quantiseDashPattern(&wild, kFixedMax, kFixedMax);
    EXPECT_LE(wild.elementCount, kDashElementsMaximum);
}

// The limit is dash / width up to 4000/65536. A width of 10 makes it exactly 40000 units, so the
// two rows one unit apart pin the comparison as inclusive. Cap kRound counts only for dash
// patterns, whereas kCapRoundShortened counts for a stripe too.
TEST(IsDotPattern, RoundCapsAndShortDashes) {
    struct Case { DashStripeRecord r; double width; bool want; const char* why; };
    const Case cases[] = {
        {styleRecord(0, {}, kCapRound), 1, true, "round caps, no elements"},
        {styleRecord(0, {}, kCapSquare), 1, false, "square caps are never dots"},
        {styleRecord(0, {40000.0 / 65536, 5}, kCapRound), 10, true, "a dash of 4000/65536 of the width"},
        {styleRecord(0, {40001.0 / 65536, 5}, kCapRound), 10, false, "one unit more"},
        {styleRecord(0, {0, 5, 0.01}, kCapRoundShortened), 1, true, "cap 3"},
        {styleRecord(1, {0, 5}, kCapRound), 1, false, "a stripe with cap 1"},
        {styleRecord(1, {0, 5}, kCapRoundShortened), 1, true, "any kind with cap 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(isDotPattern(&c.r, F(c.width)), c.want);
    }
    EXPECT_FALSE(isDotPattern(nullptr, F(1)));
}

// The element sum may miss the repeat by 16/65536 of its length, but the allowance does not fall
// below 16 units: at 0.5 pt it is 16 and not 8, at 100 pt it is 100 x 16 = 1600. Rows in pairs one
// unit apart fix each limit.
TEST(IsValidDashRecord, SumsWithin16UnitsAndCountsWithinTheEditor) {
    auto relative = [](Fixed extra) {
        DashStripeRecord r = relativeRecord({0.5, 0.5}, 4);
        r.elements[1] += extra;
        return r;
    };
    auto inPoints = [](double length, Fixed extra) {
        DashStripeRecord r = styleRecord(kDashPattern, {length / 2, length / 2});
        // The repeat was set from the two equal halves, so changing an element afterwards puts the
        // sum exactly extra units away from it.
        r.elements[1] += extra;
        return r;
    };
    // The first slot already holds the full 1.0, so the sum is right for a positive count and the
    // count alone decides. The limit depends on the kind: 11 for dash patterns, 42 for stripes.
    auto counted = [](uint8_t kind, int16_t n) {
        DashStripeRecord r = styleRecord(kind, {1});
        r.elementCount = n;
        r.relative = 1;
        return r;
    };
    struct Case { DashStripeRecord r; bool want; const char* why; };
    const Case cases[] = {
        {relative(16), true, "1.0 + 16/65536"},
        {relative(17), false, "1.0 + 17/65536"},
        {relative(-16), true, "1.0 - 16/65536"},
        {relative(-17), false, "1.0 - 17/65536"},
        {inPoints(0.5, 16), true, "points: 16 units over a short length"},
        {inPoints(0.5, 17), false, "points: 17 units over a short length"},
        {inPoints(100, 1600), true, "16/65536 of 100 pt"},
        {inPoints(100, 1601), false, "just past 16/65536 of 100 pt"},
        {counted(kDashPattern, 11), true, "11 dash elements"},
        {counted(kDashPattern, 12), false, "12 dash elements"},
        {counted(kStripe, 41), true, "a stripe of 41 bands"},
        {counted(kStripe, 42), true, "42 bands: as many as the editor's 41 markers make"},
        {counted(kStripe, 43), false, "43 bands: more than a record holds"},
        {counted(kDashPattern, -1), false, "a negative count"},
        {counted(kDashPattern, 0), true, "no elements"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(isValidDashRecord(&c.r), c.want);
    }
    EXPECT_FALSE(isValidDashRecord(nullptr));
}

// The quick test may say yes to edges that do not meet, but a no means that they can be skipped.
// Boxes count as touching up to 16 units apart. Edges joined end to end whose boxes meet just at a
// corner are the one close case answered no, unless an edge is horizontal or vertical or carries
// flag 0x80.
TEST(SegmentsMayCross, BoxesAndSharedEnds) {
    // Box values are raw fixed-point units, not points, so a row can place an edge exactly 16 or
    // 17 units away. A double holds all 32-bit values exactly, so kFixedMin and kFixedMax pass
    // through unchanged.
    auto edge = [](double minX, double minY, double maxX, double maxY, int32_t e0, int32_t e1, uint16_t flags = 0) {
        CombineEdgeRecord r{};
        r.flags = flags;
        r.minX = static_cast<Fixed>(minX);
        r.minY = static_cast<Fixed>(minY);
        r.maxX = static_cast<Fixed>(maxX);
        r.maxY = static_cast<Fixed>(maxY);
        r.firstEnd = e0;
        r.secondEnd = e1;
        return r;
    };
    // 1.0 in raw units. The row with the extreme boxes has sides at kFixedMax, where adding the 16
    // units of slack in 32 bits would wrap and turn a hit into a miss.
    const int32_t k = 0x10000;
    struct Case { CombineEdgeRecord a, b; bool want; const char* why; };
    const Case cases[] = {
        {edge(0, 0, k, k, 1, 2), edge(k + 16, 0, 2 * k, k, 3, 4), true, "16 units apart along x"},
        {edge(0, 0, k, k, 1, 2), edge(k + 17, 0, 2 * k, k, 3, 4), false, "17 units apart along x"},
        {edge(0, k + 17, k, 2 * k, 3, 4), edge(0, 0, k, k, 1, 2), false, "17 units apart along y"},
        {edge(0, 0, k, k, 1, 2), edge(k, k, 2 * k, 2 * k, 2, 3), false, "end to end, boxes touch at a corner"},
        {edge(0, 0, k, k, 1, 2), edge(k, k, 2 * k, k, 2, 3), true, "the same with a horizontal edge"},
        {edge(0, 0, k, k, 1, 2), edge(k, 0, k, 2 * k, 3, 1), true, "a vertical edge"},
        {edge(0, 0, k, k, 1, 2), edge(k / 2, 0, 2 * k, k, 2, 3), true, "a shared end and overlapping boxes"},
        {edge(0, 0, k, k, 1, 2, 0x80), edge(k, k, 2 * k, 2 * k, 2, 3), true, "flag 0x80"},
        {edge(0, 0, k, k, 1, 2), edge(k, k, 2 * k, 2 * k, 5, 6), true, "no shared end"},
        {edge(kFixedMin, kFixedMin, kFixedMax, kFixedMax, 1, 2), edge(kFixedMax, kFixedMax, kFixedMax, kFixedMax, 3, 4),
         true, "the widest boxes do not overflow"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(segmentsMayCross(c.a, c.b), c.want);
    }
}

}  // namespace
