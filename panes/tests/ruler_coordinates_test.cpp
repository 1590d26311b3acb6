// User coordinates against page and spread zero points, page values as spread values,
// whole-point rounding and the values a line shows in each display mode.
#include "panes/ruler_coordinates.h"

#include <cmath>

#include "panes/tests/pane_test_support.h"
#include "toolbox/api_error.h"

namespace {

// Checks how stored positions, which count from the spread's corner, turn into the values that
// rulers and panes show, and how typed page values turn back into spread values. The fixture lays
// out one spread of two pages. Tests change the layout's ruler origins through a reference, put
// boxes, lines or a group on the spread, then compare the converted numbers. Stored positions lie
// one point beyond what the user sees, so expected values take off that point as well as the
// page's corner and the zero point. FixedPoint and the box helper take the vertical value first,
// while the conversion functions take x first.
class RulerCoordinatesTest : public PaneLayoutTest {
protected:
    void SetUp() override {
        PaneLayoutTest::SetUp();
        makeSpreadsOf(1, 2);
    }
    FixedPoint userOrigin(const ItemObject* item) {
        FixedPoint p{};
        itemUserPosition(item, nullptr, &p);
        return p;
    }
    // Returns the layout's own origins rather than a copy, so whatever a test assigns here is what
    // the next conversion reads.
    RulerOrigins& rulers() { return layout().rulerOrigins; }
};

TEST_F(RulerCoordinatesTest, OriginsAgainstPageAndSpreadZeroPoints) {
    struct Case {
        Fixed top, left;   // stored corner of a 10-point box
        bool spread;       // rulers measure spreads from (36, 36)
        FixedPoint pageZero;
        FixedPoint want;   // v, h
        const char* why;
    };
    // Worked through for the last row: the left edge lies 5 points into the second page, less the
    // stored point and the zero point of 3 gives 1, while the top gives 1 - 1 - 2 = -2. In the row
    // left of the first page, 11 - 1 - 36 = -26 points.
    const Case cases[] = {
        {kPasteboard + kPt, pageLeft(0) + kPt, false, {0, 0}, {0, 0}, "first page's corner is (0, 0)"},
        {kPasteboard + kPt, pageLeft(1) + kPt, false, {0, 0}, {0, 0}, "second page's corner is (0, 0) too"},
        {kPasteboard + kPt, pageLeft(1) + kPt, true, {0, 0}, {0, kPageWidth}, "spread rulers: one page width"},
        {kPasteboard + 11 * kPt, pageLeft(0) + 21 * kPt, false, {10 * kPt, 20 * kPt}, {0, 0},
         "a moved page zero point is subtracted"},
        {kPasteboard + kPt, 11 * kPt, false, {0, 0}, {0, 10 * kPt - kPasteboard},
         "left of the first page stays negative, not wrapped"},
        {kPasteboard + kPt, pageLeft(1) + 5 * kPt, false, {2 * kPt, 3 * kPt}, {-2 * kPt, kPt}, "second page and zero point"},
    };
    int32_t id = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Origins live in the layout and would otherwise carry over from the case before.
        rulers() = RulerOrigins{};
        rulers().firstPageV = kPasteboard;
        rulers().flags = c.spread ? kRulersMeasureSpreads : 0;
        // Set in every case, but it counts only with the spread flag: the same box on the second
        // page reads 0 across without the flag and one page width with it.
        rulers().spreadOriginV = kPasteboard, rulers().spreadOriginH = kPasteboard;
        rulers().zeroV = c.pageZero.v, rulers().zeroH = c.pageZero.h;
        const ItemObject* item = box(0, id++, c.top, c.left, c.top + 10 * kPt, c.left + 10 * kPt);
        const FixedPoint p = userOrigin(item);
        EXPECT_EQ(p.v, c.want.v);
        EXPECT_EQ(p.h, c.want.h);
    }
    // Down, the page lies where the vertical ruler counts from (the first page's top in its
    // spread), not a spread margin below it.
    rulers() = RulerOrigins{};
    const ItemObject* top = box(0, id++, kPt, pageLeft(0) + kPt, 11 * kPt, pageLeft(0) + 11 * kPt);
    EXPECT_EQ(userOrigin(top).v, 0) << "a first page at the spread's top";
    EXPECT_EQ(userOrigin(top).h, 0);
}

TEST_F(RulerCoordinatesTest, PageValuesBecomeSpreadValuesOfTheItemsPage) {
    rulers().zeroV = 5 * kPt, rulers().zeroH = 7 * kPt;
    rulers().spreadOriginV = 2 * kPt, rulers().spreadOriginH = 3 * kPt;
    const ItemObject* second = box(0, 10, kPasteboard + kPt, pageLeft(1) + kPt, kPasteboard + 50 * kPt, pageLeft(1) + 50 * kPt);
    Fixed x = 100 * kPt, y = 200 * kPt;
    // The result is the page the values were taken to belong to, here 1 for the second page.
    // Across, the sum is the page width + 7 + 36 + 100 - 3, so the page width plus 140 points;
    // down it is 5 + 36 + 200 - 2 = 239 points.
    EXPECT_EQ(pageValuesToSpreadValues(second, &x, &y), 1);
    EXPECT_EQ(x, kPageWidth + 7 * kPt + kPasteboard + 100 * kPt - 3 * kPt);
    EXPECT_EQ(y, 5 * kPt + kPasteboard + 200 * kPt - 2 * kPt);

    Fixed blankX = kBlankField, blankY = kBlankField;
    EXPECT_EQ(pageValuesToSpreadValues(second, &blankX, &blankY), 1);
    EXPECT_EQ(blankX, kBlankField) << "an empty field stays empty";
    EXPECT_EQ(blankY, kBlankField);

    const ItemObject* left = box(0, 11, kPt, kPt, 10 * kPt, 10 * kPt);
    x = y = 0;
    EXPECT_EQ(pageValuesToSpreadValues(left, &x, &y), 0) << "left of the first page is page 0";

    // The page is still reported as 1 in this mode, but the zero points and spread origins set
    // above no longer enter the result.
    rulers().flags = kRulersMeasureSpreads;
    x = y = 9 * kPt;
    EXPECT_EQ(pageValuesToSpreadValues(second, &x, &y), 1);
    EXPECT_EQ(x, 9 * kPt) << "spread rulers: the values are spread values already";
    EXPECT_EQ(y, 9 * kPt);

    // A damaged zero point far out holds the result at the range instead of wrapping.
    rulers().flags = 0;
    rulers().zeroH = kFixedMax;
    x = kFixedMax;
    // This form takes the layout instead of an item and accepts null for a value that isn't
    // wanted. The add-on entry tested below refuses null for either one.
    pageValuesToSpreadValues(layoutPtr(), &x, nullptr, 3);
    EXPECT_EQ(x, kFixedMax);
}

TEST_F(RulerCoordinatesTest, TheAddOnEntryChecksItsArguments) {
    const ItemObject* item = box(0, 10, kPasteboard + kPt, pageLeft(0) + kPt, kPasteboard + 9 * kPt, pageLeft(0) + 9 * kPt);
    Fixed x = 0, y = 0;
    // Each refused call breaks a single argument, so each code belongs to one check. A null x and
    // a null y give different codes.
    EXPECT_EQ(apiPageValuesToSpreadValues(nullptr, &x, &y), kApiNoObject);
    EXPECT_EQ(apiPageValuesToSpreadValues(item, nullptr, &y), kApiOutOfRange);
    EXPECT_EQ(apiPageValuesToSpreadValues(item, &x, nullptr), kApiMissingArgument1);
    EXPECT_EQ(apiPageValuesToSpreadValues(item, &x, &y), 0);
    // With all origins at zero, a page value of 0 on the first page lands at the pasteboard's
    // width.
    EXPECT_EQ(x, kPasteboard);
    EXPECT_EQ(lastErrorCode(), 0);
}

TEST_F(RulerCoordinatesTest, WholePointRoundingGoesHalfAwayFromZero) {
    struct Case {
        Fixed in, want;
    };
    // Half a point is 0x8000, so 0x7FFF over 3 points falls back to 3. Both extremes stop at
    // 0x7FFF whole points, since rounding the largest value up to 0x8000 points would not fit a
    // Fixed.
    const Case cases[] = {
        {-0x8000, -kPt}, {0x8000, kPt}, {0x4000, 0}, {-0x4000, 0}, {0, 0},
        {3 * kPt + 0x7FFF, 3 * kPt}, {kFixedMax, 0x7FFF * kPt}, {kFixedMin + 1, -0x7FFF * kPt},
    };
    // This pass must run before the flag is set below, because the flag then stays on the layout.
    for (const Case& c : cases) {
        Fixed v = c.in;
        roundToWholePoint(layoutPtr(), &v);
        EXPECT_EQ(v, c.in) << "without the whole-point setting nothing changes";
    }
    // The layout's own type settings set it as well as the effective ones.
    layout().ownTypeSettings.flags2[0] |= 0x02;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        Fixed v = c.in;
        roundToWholePoint(layoutPtr(), &v);
        EXPECT_EQ(v, c.want);
    }
}

// The four modes of a line from (stored) (137, 149) to (237, 249) on the first page.
TEST_F(RulerCoordinatesTest, LineValuesInEveryMode) {
    const FixedPoint a{kPasteboard + 101 * kPt, pageLeft(0) + 113 * kPt}, b{a.v + 100 * kPt, a.h + 100 * kPt};
    const ItemObject* l = line(0, 10, a, b);
    Fixed values[kLineValueCount] = {};
    // Mode 0 shows only the two ends, yet the middle, angle and length are filled in too. The loop
    // below relies on that, taking its expected values for every mode from this one call.
    lineValues(l, 0, values, nullptr, nullptr, nullptr, false, nullptr);
    EXPECT_EQ(values[kLineFirstX], 112 * kPt);
    EXPECT_EQ(values[kLineFirstY], 100 * kPt);
    EXPECT_EQ(values[kLineSecondX], 212 * kPt);
    EXPECT_EQ(values[kLineSecondY], 200 * kPt);
    EXPECT_EQ(values[kLineMidX], 162 * kPt);
    EXPECT_EQ(values[kLineMidY], 150 * kPt);
    EXPECT_NEAR(values[kLineAngle] / 65536.0, -45.0, 0.01) << "down and right, counter-clockwise angles";
    EXPECT_NEAR(values[kLineLength] / 65536.0, 100.0 * std::sqrt(2.0), 0.01);

    struct ModeCase {
        int16_t mode;
        LineValue shownValues[4];
        bool vertical[4];
    };
    // Each row lists the four slots in order. Only y coordinates are marked vertical; angle and
    // length are not.
    const ModeCase modes[] = {
        {0, {kLineFirstX, kLineFirstY, kLineSecondX, kLineSecondY}, {false, true, false, true}},
        {1, {kLineFirstX, kLineFirstY, kLineAngle, kLineLength}, {false, true, false, false}},
        {2, {kLineMidX, kLineMidY, kLineAngle, kLineLength}, {false, true, false, false}},
        {3, {kLineSecondX, kLineSecondY, kLineAngle, kLineLength}, {false, true, false, false}},
    };
    for (const ModeCase& m : modes) {
        SCOPED_TRACE(m.mode);
        Fixed shown[4], newValues[kLineValueCount] = {};
        for (int i = 0; i < 4; ++i) shown[i] = values[m.shownValues[i]];
        shown[2] = kBlankField;           // a blank field is never a change
        shown[3] = values[m.shownValues[3]] + kPt;
        // Starting from 9 proves that the zeros expected below were really written.
        uint8_t changed[4] = {9, 9, 9, 9};
        Fixed again[kLineValueCount] = {};
        FixedPoint zero{};
        lineValues(l, m.mode, again, newValues, shown, &zero, true, changed);
        EXPECT_EQ(zero.v, kPasteboard + kPt) << "the page's zero point in stored coordinates";
        EXPECT_EQ(zero.h, pageLeft(0) + kPt);
        for (int16_t i = 0; i < 4; ++i) {
            EXPECT_EQ(lineSlot(m.mode, i).value, m.shownValues[i]);
            EXPECT_EQ(lineSlot(m.mode, i).vertical, m.vertical[i]);
            // The blank in slot 2 is copied as well, although it is not flagged as changed, so new
            // values have to be read together with the change flags.
            EXPECT_EQ(newValues[m.shownValues[i]], shown[i]) << "copied into the new values";
        }
        EXPECT_EQ(changed[0], 0);
        EXPECT_EQ(changed[1], 0);
        EXPECT_EQ(changed[2], 0);
        EXPECT_EQ(changed[3], kLineSlotChanged);
    }
    // A vertical slot's word has the 0x8000 bit added, which makes it negative as a signed 16-bit
    // number; the angle's word stays plain.
    EXPECT_EQ(lineSlotFormatWord(lineSlot(0, 1)), 116 - 0x8000);
    EXPECT_EQ(lineSlotFormatWord(lineSlot(1, 2)), 105);
}

TEST_F(RulerCoordinatesTest, SteepLinesGroupsAndLinesOfNoDocument) {
    const FixedPoint a{kPasteboard + 101 * kPt, pageLeft(1) + 11 * kPt};
    Fixed v[kLineValueCount] = {};
    lineValues(line(0, 10, a, {a.v + 50 * kPt, a.h}), 0, v, nullptr, nullptr, nullptr, false, nullptr);
    EXPECT_EQ(v[kLineAngle], -90 * kPt) << "straight down";
    EXPECT_EQ(v[kLineLength], 50 * kPt) << "a vertical line is as long as its height";
    EXPECT_EQ(v[kLineFirstX], 10 * kPt) << "measured from the second page's zero point";

    // The ends are only 0x10, or 1/4096 of a point, apart across, so the length has to come almost
    // wholly from the height of 3 points.
    lineValues(line(0, 11, a, {a.v - 3 * kPt, a.h + 0x10}), 0, v, nullptr, nullptr, nullptr, false, nullptr);
    EXPECT_NEAR(v[kLineLength] / 65536.0, 3.0, 0.001) << "a nearly vertical line keeps its length";

    GroupItem* g = putGroup(0, 20, {21});
    g->rotation = 30 * kPt;
    // A marker value: the array is reused from the calls above, and this entry must come through
    // the group's call untouched.
    v[kLineSecondX] = 1234;
    lineValues(g, 0, v, nullptr, nullptr, nullptr, false, nullptr);
    EXPECT_EQ(v[kLineLength], kBlankField) << "a group has no length";
    EXPECT_EQ(v[kLineAngle], 30 * kPt);
    EXPECT_EQ(v[kLineSecondX], 1234) << "a group leaves the other values";

    // The line is placed on the spread first and only then given a document id that matches no
    // document. The zero point is then an input as well as an output: (4, 5) comes back as (5, 6),
    // and the first x is the stored position less 6 points, with no page offset taken off.
    ItemObject* loose = line(0, 12, a, {a.v, a.h + 10 * kPt});
    loose->documentId = 9999;
    FixedPoint zero{4 * kPt, 5 * kPt};
    lineValues(loose, 0, v, nullptr, nullptr, &zero, false, nullptr);
    EXPECT_EQ(zero.v, 5 * kPt) << "without a document the caller's zero point plus 1.0";
    EXPECT_EQ(zero.h, 6 * kPt);
    EXPECT_EQ(v[kLineFirstX], a.h - 6 * kPt);
}

}  // namespace
