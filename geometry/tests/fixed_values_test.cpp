#include <gtest/gtest.h>

#include <cmath>

#include "geometry/fixed_values.h"
#include "geometry/format_rules.h"
#include "geometry/layout_busy_flag.h"
#include "geometry/tests/geometry_test_support.h"
#include "geometry/tests/scoped_geometry_facts.h"
#include "toolbox/regions.h"
#include "toolbox/api_error.h"

namespace {

// Sets display toggle 0 for one test and puts it back afterwards.
class ScopedToggleZero : public ScopedGeometryFacts {
public:
    explicit ScopedToggleZero(uint8_t state) { aboutOrigin = state != 0; }
};

TEST(FixedValues, PackedIntegerPoints) {
    struct Case { Fixed v, h; int16_t wantV, wantH; const char* why; };
    const Case cases[] = {
        {0x00018000, static_cast<Fixed>(0xFFFF8000), 2, 0, "halves round upward, also below 0"},
        {F(-1.5), F(-2.25), -1, -2, "negative values"},
        {F(3), F(-7), 3, -7, "whole points"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        PackedIntPoint p = fixedPairToPoint(c.v, c.h);
        EXPECT_EQ(static_cast<int16_t>(p >> 16), c.wantV);
        EXPECT_EQ(static_cast<int16_t>(p & 0xFFFF), c.wantH);
        EXPECT_EQ(pointToFixedPair(p), (FixedPoint{c.wantV * kFixedOne, c.wantH * kFixedOne}));
    }
}

TEST(FixedValues, RectanglesAndContainment) {
    FixedRect a, b;
    rectFromPoints(F(5), F(1), F(2), F(4), &a);
    rectFromPoints(F(2), F(4), F(5), F(1), &b);
    EXPECT_EQ(a, (FixedRect{F(2), F(1), F(5), F(4)}));
    EXPECT_EQ(a, b);

    struct Case { Fixed v, h; bool want; const char* why; };
    const Case cases[] = {
        {F(2), F(1), true, "top-left corner"},
        {F(5), F(4), true, "bottom-right corner"},
        {F(3), F(4), true, "right edge"},
        {F(3), F(4) + 1, false, "one unit right of it"},
        {F(2) - 1, F(2), false, "one unit above"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(pointInRect(c.v, c.h, a), c.want);
        EXPECT_FALSE(pointInRect(c.v, c.h, kEmptyFixedRect));
    }
    FixedRect copy{};
    copyFixedRect(&copy, &a);
    EXPECT_EQ(copy, a);

    FixedPoint p{F(1), F(1)}, q16{F(1) + 16, F(1) - 16}, q17{F(1), F(1) + 17};
    EXPECT_TRUE(pointsWithin16(&p, &q16));
    EXPECT_FALSE(pointsWithin16(&p, &q17));
    FixedPoint far1{kFixedMax, 0}, far2{kFixedMin, 0};
    EXPECT_FALSE(pointsWithin16(&far1, &far2)) << "the difference must not wrap";
}

TEST(FixedValues, HypotInEveryRegime) {
    struct Case { Fixed dh, dv; const char* why; };
    const Case cases[] = {
        {F(3), F(4), "3-4-5"},
        {F(-3), F(4), "negative component"},
        {0x4000, 0x3000, "both below half a point"},
        {F(0.001), F(1000), "very unequal"},
        {F(5000), F(-12000), "beyond what the older sums hold: the exact root"},
        {F(3000), F(-4000), "large page coordinates"},
        {F(10000), 1, "long and nearly along an axis: one square saturates, the other is 0"},
        {F(1) + 7, F(1) - 3, "near a whole point"},
    };
    const int16_t levels[] = {3, 4, 5, 6, 7, kExactFormatLevel};
    for (const Case& c : cases) {
        double want = std::hypot(D(c.dh), D(c.dv));
        for (int16_t level : levels) {
            SCOPED_TRACE(testing::Message() << c.why << ", level " << level);
            // The older rules work with fewer bits: allow one part in 2^12 (at least 2 units).
            double tolerance = level >= 7 ? 1.0 / 65536 : std::max(2.0 / 65536, want / 4096);
            EXPECT_NEAR(D(fixedHypotAtLevel(c.dh, c.dv, level)), want, tolerance);
        }
    }
    for (int16_t level : levels) {
        SCOPED_TRACE(level);
        EXPECT_EQ(fixedHypotAtLevel(0, F(-5), level), F(5));
        EXPECT_EQ(fixedHypotAtLevel(F(-7), 0, level), F(7));
    }
    EXPECT_EQ(fixedHypotAtLevel(F(20000), F(1), 5), fixedHypotAtLevel(F(20000), F(1), 7))
        << "beyond 16,256 points the level-5 rules give way to the exact root";
    EXPECT_EQ(fixedHypotAtLevel(kFixedMax, kFixedMax, 7), kFixedMax) << "too long saturates";
    EXPECT_EQ(fixedHypotAtLevel(0, kFixedMin, 7), kFixedMax);
    // The smallest Fixed is no short component in any regime: the vector saturates.
    for (int16_t level : levels) {
        SCOPED_TRACE(testing::Message() << "extreme component, level " << level);
        EXPECT_EQ(fixedHypotAtLevel(kFixedMin, 1, level), kFixedMax);
        EXPECT_EQ(fixedHypotAtLevel(1, kFixedMin, level), kFixedMax);
        EXPECT_EQ(fixedHypotAtLevel(kFixedMin, kFixedMin, level), kFixedMax);
    }
    // With no current document the exact rule applies.
    EXPECT_EQ(fixedHypot(F(3), F(4)), F(5));
    EXPECT_EQ(pointDistance(F(1), F(1), F(4), F(5)), F(5));
}

TEST(FixedValues, ScalingAboutTheUnitPointOrTheOrigin) {
    {
        ScopedToggleZero off(0);
        EXPECT_EQ(scaleFixedPoint(F(2), F(1), F(1)), P(1, 1));
        EXPECT_EQ(scaleFixedPoint(F(2), F(2), F(3)), P(3, 5));
        FixedPoint in = P(3, 5), out{};
        EXPECT_EQ(unscalePointChecked(&in, &out, F(2)), 0);
        EXPECT_EQ(out, P(2, 3));
    }
    {
        ScopedToggleZero on(1);
        EXPECT_EQ(scaleFixedPoint(F(2), F(2), F(3)), P(4, 6));
        EXPECT_EQ(scaleFixedPoint(kFixedOne, F(2), F(3)), P(2, 3));
        EXPECT_EQ(unscaleFixedPoint(F(2), P(4, 6)), P(2, 3));
    }
}

TEST(FixedValues, UnscaleReportsItsErrors) {
    int32_t reported = -1;
    setApiErrorReporter([&](int32_t code, int32_t) { reported = code; });
    FixedPoint in = P(4, 6);
    const FixedPoint untouched = P(9, 9);
    struct Case { const FixedPoint* p; bool withOut; Fixed s; int32_t want; const char* why; };
    const Case cases[] = {
        {nullptr, true, F(2), 4, "no point"},
        {&in, false, F(2), 5, "no out point"},
        {&in, true, 0, 6, "zero scale"},
        {&in, true, -F(1), 6, "negative scale"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        reported = -1;
        FixedPoint out = untouched;
        EXPECT_EQ(unscalePointChecked(c.p, c.withOut ? &out : nullptr, c.s), c.want);
        EXPECT_EQ(lastErrorCode(), c.want);
        EXPECT_EQ(reported, c.want);
        EXPECT_EQ(out, untouched) << "the out point is not written on failure";
    }
    EXPECT_EQ(unscaleFixedPoint(0, in), (FixedPoint{0, 0}));
    FixedPoint out{};
    EXPECT_EQ(unscalePointChecked(&in, &out, F(2)), 0);
    EXPECT_EQ(lastErrorCode(), 0) << "success clears the pair";
    setApiErrorReporter(nullptr);
}

TEST(FixedValues, BusyGuardsNest) {
    uint8_t* busy = layoutBusyFlag();
    EXPECT_EQ(getLayoutBusyFlag(busy), 0);
    {
        LayoutBusyGuard outer(busy, true);
        EXPECT_EQ(*busy, 1);
        {
            LayoutBusyGuard inner(busy, true);
        }
        EXPECT_EQ(*busy, 1) << "a keeping guard restores the outer guard's 1";
        {
            LayoutBusyGuard inner(busy, false);
        }
        EXPECT_EQ(*busy, 0) << "a clearing guard leaves 0 whatever was set";
    }
    EXPECT_EQ(setLayoutBusyFlag(busy, 5), 0);
    EXPECT_EQ(getLayoutBusyFlag(busy), 5);
    clearLayoutBusyFlag(busy);
    EXPECT_EQ(*busy, 0);
}

TEST(FixedValues, SpaceCharacters) {
    for (uint16_t c : {uint16_t{32}, uint16_t{9}, uint16_t{10}, uint16_t{13}, uint16_t{15}, uint16_t{16}, uint16_t{8194}}) EXPECT_TRUE(isSpaceCharacter(c)) << c;
    for (uint16_t c : {uint16_t{0}, uint16_t{'a'}, uint16_t{0xA0}, uint16_t{17}, uint16_t{8195}}) EXPECT_FALSE(isSpaceCharacter(c)) << c;
}

}  // namespace

namespace {

TEST(FixedValues, RegionsScaleAboutTheUnitPoint) {
    HRGN r = CreateRectRgn(1, 1, 11, 6);
    HRGN notch = CreateRectRgn(1, 1, 3, 3);
    CombineRgn(r, r, notch, kCombineDiff);
    scaleRegionAboutUnit(r, F(2));
    SysRect box;
    GetRgnBox(r, &box);
    EXPECT_EQ(box, (SysRect{1, 1, 21, 11}));
    EXPECT_FALSE(PtInRegion(r, 4, 4)) << "the notch scales with the region";
    EXPECT_TRUE(PtInRegion(r, 5, 5));
    HRGN empty = CreateRectRgn(0, 0, 0, 0);
    scaleRegionAboutUnit(empty, F(2));
    EXPECT_TRUE(RegionIsEmpty(empty));
    DeleteObject(r);
    DeleteObject(notch);
    DeleteObject(empty);
}

}  // namespace

namespace {

// The current document's format level chooses the rules; the distance rule also waits
// for the end of start-up.
TEST(DocumentRegime, DistanceFollowsTheDocumentAfterStartUp) {
    // 3-4-5 scaled so that the older rules lose their last bits: they differ from the root.
    const Fixed dh = F(3) + 3, dv = F(4) + 5;
    ASSERT_NE(fixedHypotAtLevel(dh, dv, 4), fixedHypotAtLevel(dh, dv, kExactFormatLevel));
    ScopedGeometryFacts document;
    document.level = 4;
    document.follows = true;
    EXPECT_EQ(geometryFormatLevel(), 4);
    EXPECT_EQ(fixedHypot(dh, dv), fixedHypotAtLevel(dh, dv, 4));
    document.level = 6;
    EXPECT_EQ(fixedHypot(dh, dv), fixedHypotAtLevel(dh, dv, 6));
    document.level = kTodaysFormatLevel;
    EXPECT_EQ(fixedHypot(dh, dv), fixedHypotAtLevel(dh, dv, kExactFormatLevel));
    document.level = 4;
    document.follows = false;
    EXPECT_EQ(fixedHypot(dh, dv), fixedHypotAtLevel(dh, dv, kExactFormatLevel))
        << "during start-up the exact rule applies";
}

}  // namespace
