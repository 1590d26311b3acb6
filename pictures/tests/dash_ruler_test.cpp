// The dash and stripe editor's ruler: positions snapped to 5 % within half a percent,
// markers from a record and back, presses that add, select and pick up, drags along, off
// and back onto the ruler, full rulers, typed positions, and the cleaning of the record
// that OK hands back.
#include "pictures/frames/dash_ruler.h"

#include "resources/edit_session.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr Fixed pc(double percent) { return Fixed(percent / 100.0 * 65536.0 + (percent < 0 ? -0.5 : 0.5)); }
constexpr Fixed pt(double v) { return Fixed(v * 65536.0 + (v < 0 ? -0.5 : 0.5)); }

// A horizontal ruler of 1000 pixels (x = 10 + 10 x percent) and a vertical one.
constexpr SysRect kWide{0, 0, 1020, 60};
constexpr SysRect kTall{0, 0, 80, 1020};
constexpr int32_t kMarkerRow = 25, kBandRow = 45;
int32_t xOf(double percent) { return 10 + int32_t(percent * 10 + 0.5); }

DashStripeRecord dashOf(std::vector<Fixed> elements, bool relative = true, Fixed patternLength = pt(1)) {
    DashStripeRecord r{};
    r.kind = kDashPattern;
    r.relative = relative ? 1 : 0;
    r.patternLength = patternLength;
    r.elementCount = int16_t(elements.size());
    for (size_t i = 0; i < elements.size(); ++i) r.elements[i] = elements[i];
    return r;
}

// A relative pattern whose markers stand at the given percentages exactly (each element the
// difference of their Fixed values, the last closing at 100 %).
DashStripeRecord markersAt(std::vector<double> percents) {
    std::vector<Fixed> elements;
    Fixed previous = 0;
    for (double p : percents) elements.push_back(pc(p) - previous), previous = pc(p);
    return dashOf(elements);
}

std::vector<Fixed> elementsOf(const DashStripeRecord& r) {
    std::vector<Fixed> out;
    for (int i = 0; i < r.elementCount; ++i) out.push_back(r.elements[i]);
    return out;
}
std::vector<Fixed> positionsOf(const RulerState& ruler) {
    std::vector<Fixed> out;
    for (const DashMarker& m : ruler.markers()) out.push_back(m.position);
    return out;
}

TEST(DashRulerTest, PositionsSnapToFivePercentWithinHalfAPercent) {
    const RulerState dash(dashOf({}), kWide);
    DashStripeRecord stripe{};
    stripe.kind = kStripe;
    const RulerState tall(stripe, kTall);
    const RulerState absolute(dashOf({}, false, pt(20)), kWide);
    struct Case {
        const char* why;
        const RulerState& ruler;
        double percent;
        bool asLength;
        Fixed want;
    };
    const Case cases[] = {
        {"49.6 % snaps to 50 %", dash, 49.6, false, pc(50)},
        {"50.4 % snaps to 50 %", dash, 50.4, false, pc(50)},
        {"48.7 % is kept", dash, 48.7, false, pc(48.7)},
        {"49.5 % lies just beyond half a percent", dash, 49.5, false, pc(49.5)},
        {"the start", dash, 0, false, 0},
        {"the end", dash, 100, false, 0x10000},
        {"a stripe's ruler runs down", tall, 49.6, false, pc(50)},
        {"an absolute pattern's length is not snapped", absolute, 49.6, true, pt(0.496 * 20)},
        {"its fraction is", absolute, 49.6, false, pc(50)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const bool down = !c.ruler.horizontal();
        const int32_t a = xOf(c.percent);
        EXPECT_NEAR(c.ruler.rulerPosition(down ? 40 : a, down ? a : kMarkerRow, c.asLength), c.want, 1);
    }
    EXPECT_EQ(dash.rulerPoint(pc(50)), (SysPoint{510, 25}));
    EXPECT_EQ(tall.rulerPoint(pc(50)), (SysPoint{40, 510}));
    EXPECT_EQ(RulerState(dashOf({}), SysRect{0, 0, 20, 60}).rulerPosition(10, 25), 0) << "a ruler with no length";
}

// Markers stand at the running sums of the elements (fractions of the repeat); the record
// made again from them is the record, every field of it.
TEST(DashRulerTest, MarkersComeFromTheRecordAndGiveItBack) {
    const DashStripeRecord records[] = {
        dashOf({pc(25), pc(25), pc(50)}),
        dashOf({pt(5), pt(5), pt(10)}, false, pt(20)),
        dashOf({pc(10), pc(20), pc(30), pc(40)}),
    };
    for (const DashStripeRecord& r : records) {
        RulerState ruler(r, kWide);
        ASSERT_EQ(int(ruler.markers().size()), r.elementCount);
        EXPECT_EQ(ruler.markers().back().position, 0x10000) << "the last marker closes the repeat";
        EXPECT_EQ(ruler.markers().front().x, r.relative ? xOf(r.elements[0] / 655.36) : xOf(25));
        ruler.recordFromMarkers();
        EXPECT_EQ(std::memcmp(&ruler.record(), &r, sizeof r), 0);
    }
    DashStripeRecord wild = dashOf({pc(50), pc(50)});
    wild.elementCount = 900;
    EXPECT_EQ(RulerState(wild, kWide).markers().size(), 42u) << "a count from a file is held to the slots";
    EXPECT_EQ(RulerState(wild, kWide).record().elementCount, 42);
    wild.elementCount = -3;
    EXPECT_EQ(RulerState(wild, kWide).record().elementCount, 0);
    DashStripeRecord huge = dashOf({INT32_MAX, INT32_MAX}, false, 1);
    const RulerState held(huge, kWide);
    EXPECT_EQ(held.markers().back().position, INT32_MAX) << "sums past the Fixed range are held";
}

TEST(DashRulerTest, PressesAddMarkersAndDragsPlaceThem) {
    RulerState ruler(dashOf({}), kWide);
    EXPECT_EQ(ruler.press({xOf(10), kMarkerRow}, false), RulerPress::added);
    EXPECT_EQ(ruler.partner(), -1) << "a first marker has no partner";
    ruler.drag({xOf(30.2), kMarkerRow});
    ruler.release();
    EXPECT_EQ(elementsOf(ruler.record()), (std::vector<Fixed>{pc(30), pc(70)})) << "snapped to 30 %";

    // Beside a marker a press adds two; the second is dragged open.
    EXPECT_EQ(ruler.press({xOf(60), kMarkerRow}, false), RulerPress::added);
    EXPECT_EQ(ruler.markers().size(), 3u);
    EXPECT_EQ(ruler.selected(), 2);
    EXPECT_EQ(ruler.partner(), 1);
    ruler.drag({xOf(80), kMarkerRow});
    ruler.release();
    EXPECT_EQ(positionsOf(ruler), (std::vector<Fixed>{pc(30), pc(60), pc(80)}));
    EXPECT_EQ(elementsOf(ruler.record()), (std::vector<Fixed>{pc(30), pc(30), pc(20), pc(20)}));

    // A marker dragged past its neighbours takes its place in order.
    EXPECT_EQ(ruler.press({xOf(80) + 3, kMarkerRow}, false), RulerPress::selected) << "within 5 pixels";
    EXPECT_EQ(ruler.selected(), 2);
    ruler.drag({xOf(10) + 3, kMarkerRow});
    EXPECT_EQ(ruler.selected(), 0) << "resorted";
    ruler.release();
    EXPECT_EQ(positionsOf(ruler), (std::vector<Fixed>{pc(10), pc(30), pc(60)}));

    EXPECT_EQ(ruler.press({xOf(50), kMarkerRow}, true), RulerPress::cleared);
    EXPECT_TRUE(ruler.markers().empty());
    EXPECT_EQ(ruler.record().elementCount, 0);
}

// Dragged off the ruler a marker and the other end of its dash show as removed and come
// back when the pointer does; released off, exactly those two go.
TEST(DashRulerTest, MarkersDraggedOffShowRemovedAndGoWhenReleasedThere) {
    RulerState ruler(markersAt({20, 40, 60, 100}), kWide);
    ASSERT_EQ(ruler.press({xOf(40), kMarkerRow}, false), RulerPress::selected);
    EXPECT_EQ(ruler.partner(), 2) << "an odd marker's dash follows it";
    ruler.drag({xOf(45), -5});
    EXPECT_TRUE(ruler.draggedOff());
    EXPECT_EQ(ruler.markers()[1].x, kMarkerRemoved);
    EXPECT_EQ(ruler.markers()[2].x, kMarkerRemoved);
    EXPECT_EQ(ruler.cursorAt({xOf(45), -5}), 1053);
    ruler.drag({xOf(45), kMarkerRow});
    EXPECT_FALSE(ruler.draggedOff()) << "back on the ruler";
    EXPECT_EQ(ruler.markers()[2].x, xOf(60));
    ruler.release();
    EXPECT_EQ(positionsOf(ruler), (std::vector<Fixed>{pc(20), pc(45), pc(60), pc(100)}));

    ASSERT_EQ(ruler.press({xOf(60), kMarkerRow}, false), RulerPress::selected);
    EXPECT_EQ(ruler.partner(), 1) << "an even marker's dash lies before it";
    ruler.drag({xOf(60), 70});
    ruler.release();
    EXPECT_EQ(positionsOf(ruler), (std::vector<Fixed>{pc(20), pc(100)}));
    EXPECT_EQ(elementsOf(ruler.record()), (std::vector<Fixed>{pc(20), pc(100) - pc(20)}));

    ASSERT_EQ(ruler.press({xOf(20), kMarkerRow}, false), RulerPress::selected);
    EXPECT_EQ(ruler.partner(), -1) << "marker 0 bounds the first dash alone";
    ruler.drag({xOf(20), -1});
    ruler.release();
    EXPECT_EQ(positionsOf(ruler), (std::vector<Fixed>{pc(100)}));
}

// A stored record may step back (a negative element, its sum still the whole repeat): the
// markers stand in position order all the same, a picked-up dash stays between its
// neighbours, and the record given back has no negative element.
TEST(DashRulerTest, ARecordThatStepsBackGivesOrderedMarkers) {
    RulerState ruler(dashOf({pc(60), -pc(30), pc(70)}), kWide);
    ASSERT_EQ(positionsOf(ruler), (std::vector<Fixed>{pc(30), pc(60), pc(100)}));
    ASSERT_EQ(ruler.press({xOf(80), kBandRow}, false), RulerPress::pickedUp);
    EXPECT_EQ(ruler.selected(), 1);
    EXPECT_EQ(ruler.partner(), 2);
    ruler.drag({xOf(10), kBandRow});  // held at the marker before it
    ruler.release();
    EXPECT_EQ(positionsOf(ruler), (std::vector<Fixed>{pc(30), pc(30), pc(70)}));
    for (const Fixed e : elementsOf(ruler.record())) EXPECT_GE(e, 0);
}

TEST(DashRulerTest, APressBeyondTheMarkersPicksUpAWholeDash) {
    RulerState ruler(markersAt({20, 40, 60, 100}), kWide);  // dash, gap, dash, gap
    EXPECT_EQ(ruler.cursorAt({xOf(50), kBandRow}), 1001);
    EXPECT_EQ(ruler.press({xOf(30), kBandRow}, false), RulerPress::nothing) << "a gap";
    ASSERT_EQ(ruler.press({xOf(50), kBandRow}, false), RulerPress::pickedUp);
    EXPECT_EQ(ruler.selected(), 1);
    EXPECT_EQ(ruler.partner(), 2);
    EXPECT_TRUE(ruler.pairPicked());
    ruler.drag({xOf(60), kBandRow});
    ruler.drag({xOf(100), kBandRow});  // held at the next marker, the repeat's end
    ruler.release();
    EXPECT_EQ(positionsOf(ruler), (std::vector<Fixed>{pc(20), pc(80), pc(100), pc(100)}));
    EXPECT_EQ(elementsOf(ruler.record()), (std::vector<Fixed>{pc(20), pc(80) - pc(20), pc(100) - pc(80), 0}));

    // The first dash gets two markers at the start, so that both its ends move.
    ASSERT_EQ(ruler.press({xOf(10), kBandRow}, false), RulerPress::pickedUp);
    EXPECT_EQ(positionsOf(ruler), (std::vector<Fixed>{0, 0, pc(20), pc(80), pc(100), pc(100)}));
    ruler.drag({xOf(20), kBandRow});
    ruler.release();
    EXPECT_EQ(positionsOf(ruler), (std::vector<Fixed>{0, pc(10), pc(30), pc(80), pc(100), pc(100)}));

    // A pattern that ends with a dash first gets its end marker.
    RulerState open(dashOf({}), kWide);
    EXPECT_EQ(open.press({xOf(50), kBandRow}, false), RulerPress::endAdded);
    EXPECT_EQ(positionsOf(open), (std::vector<Fixed>{0x10000}));
    EXPECT_EQ(open.press({xOf(50), kBandRow}, false), RulerPress::pickedUp);
}

TEST(DashRulerTest, AFullRulerAddsNothing) {
    RulerState ruler(dashOf(std::vector<Fixed>(9, pc(10))), kWide);  // 9 markers, 10 % apart
    EXPECT_EQ(ruler.press({xOf(95), kMarkerRow}, false), RulerPress::full) << "the pair needs two places";
    EXPECT_EQ(ruler.markers().size(), 9u) << "the first of them is taken back";
    EXPECT_TRUE(ruler.add(pc(95)));
    EXPECT_TRUE(ruler.full());
    EXPECT_FALSE(ruler.add(pc(97)));

    DashStripeRecord stripe{};
    stripe.kind = kStripe;
    stripe.elementCount = 41;
    for (int i = 0; i < 41; ++i) stripe.elements[i] = 0x10000 / 42;
    RulerState bands(stripe, kTall);
    EXPECT_EQ(bands.capacity(), kDashRulerFullStripe);
    EXPECT_TRUE(bands.full());
    EXPECT_EQ(bands.press({40, xOf(99)}, false), RulerPress::full);
    bands.recordFromMarkers();
    EXPECT_EQ(bands.record().elementCount, 42) << "41 markers make 42 bands";
}

TEST(DashRulerTest, TypedPositionsAreAddedInOrderOnce) {
    RulerState ruler(dashOf({pc(50), pc(50)}), kWide);
    EXPECT_FALSE(ruler.canAdd(pc(50))) << "a marker stands there";
    EXPECT_FALSE(ruler.canAdd(pc(101)));
    EXPECT_TRUE(ruler.add(pc(25)));
    EXPECT_EQ(elementsOf(ruler.record()), (std::vector<Fixed>{pc(25), pc(25), pc(50)}));

    RulerState points(dashOf({pt(10), pt(10)}, false, pt(20)), kWide);
    EXPECT_TRUE(points.add(pt(5))) << "points of an absolute pattern";
    EXPECT_EQ(elementsOf(points.record()), (std::vector<Fixed>{pt(5), pt(5), pt(10)}));
    EXPECT_FALSE(points.canAdd(pt(21)));
    points.setPatternLength(pt(40));
    EXPECT_EQ(elementsOf(points.record()), (std::vector<Fixed>{pt(10), pt(10), pt(20)})) << "the markers stay";
}

TEST(DashRulerTest, TheConfirmedRecordLosesItsZeroLengthElements) {
    const Fixed a = pc(10), b = pc(20), g = pc(30);
    struct Case {
        const char* why;
        std::vector<Fixed> in;
        int16_t capStyle;
        std::vector<Fixed> want;
    };
    const Case cases[] = {
        {"a gap of nothing joins its dashes", {a, 0, b, g}, 0, {a + b, g}},
        {"with round caps it is a dot's gap and stays", {a, 0, b, g}, 1, {a, 0, b, g}},
        {"two in a row go", {0, 0, a, g}, 1, {a, g}},
        {"two at the end: only the last", {a, g, 0, 0}, 1, {a, g, 0}},
        {"butt caps: the last alone", {a, g, b, 0}, 0, {a, g, b}},
        {"a first element of nothing stays", {0, a, b, g}, 0, {0, a, b, g}},
        {"one element left is none", {a, 0, b}, 0, {}},
        {"nothing", {}, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        DashStripeRecord r = dashOf(c.in);
        r.capStyle = c.capStyle;
        r.elements[41] = 77;  // past the count
        cleanDashRecord(&r);
        EXPECT_EQ(elementsOf(r), c.want);
        for (int i = r.elementCount; i < kDashElementsMaximum; ++i) EXPECT_EQ(Fixed(r.elements[i]), 0) << i;
    }
    // A stripe drops the dash settings.
    DashStripeRecord stripe = dashOf({pc(50), pc(50)}, false, pt(9));
    stripe.kind = kStripe;
    stripe.capStyle = 2;
    stripe.stretchToCorners = 1;
    const DashStripeRecord done = RulerState(stripe, kTall).confirmedRecord();
    EXPECT_EQ(Fixed(done.patternLength), 0);
    EXPECT_EQ(done.relative, 1);
    EXPECT_EQ(done.capStyle, 0);
    EXPECT_EQ(done.stretchToCorners, 0);
    EXPECT_EQ(elementsOf(done), (std::vector<Fixed>{pc(50), pc(50)}));
}

// OK's name checks: blanks trimmed (the no-break space too), an empty name refused with
// 148, another style's name with 149, the style's own name in another case taken, and a
// changed name stored with the origin mark.
TEST(DashRulerTest, TheConfirmedNameIsTrimmedAndChecked) {
    DashEditList list;
    for (const char* name : {"Dotted", "Wide Stripes"}) {
        DashStripeRecord r = markersAt({50, 100});
        std::memcpy(r.name, name, std::strlen(name));
        list.addEntry(list.makeEntryFromRaw(&r, nullptr));
    }
    DashStripeRecord edited = markersAt({25, 50, 100});
    const RulerState ruler(edited, kWide);
    struct Case {
        const char* why;
        std::string typed, former;
        int32_t answer;
        const char* stored;
        uint8_t originMark;
    };
    const Case cases[] = {
        {"blanks and no-break spaces go", " \t\xA0" "Fine dash\xA0 ", "Fine dash", 0, "", 0},
        {"an empty name", " \xA0\t", "Fine dash", kDashNameMissing, "", 0},
        {"nothing at all", "", "", kDashNameMissing, "", 0},
        {"past 63 characters", std::string(64, 'x'), "", kDashNameMissing, "", 0},
        {"63 characters are taken", std::string(63, 'x'), "", 0, "", 1},
        {"another style's name", "Dotted", "Fine dash", kDashNameTaken, "", 0},
        {"another style's name in another case", "dotted", "Fine dash", kDashNameTaken, "", 0},
        {"another style's name, trimmed, in another case", " WIDE stripes ", "", kDashNameTaken, "", 0},
        {"a new name", "Coarse", "Fine dash", 0, "Coarse", 1},
        {"its own name in another case", "FINE DASH", "Fine dash", 0, "FINE DASH", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        DashStripeRecord out{};
        std::memcpy(out.name, "untouched", 9);
        EXPECT_EQ(confirmDashEdit(ruler, c.typed, c.former, list, &out), c.answer);
        if (c.answer != 0) {
            EXPECT_STREQ(out.name, "untouched") << "nothing handed back";
            continue;
        }
        EXPECT_EQ(out.originMark, c.originMark);
        const std::string want = c.originMark ? (*c.stored ? c.stored : trimmedDashName(c.typed)) : std::string();
        EXPECT_EQ(std::string(out.name, strnlen(out.name, sizeof out.name)), want);
        EXPECT_EQ(elementsOf(out), elementsOf(ruler.confirmedRecord()));
    }
}

}  // namespace
