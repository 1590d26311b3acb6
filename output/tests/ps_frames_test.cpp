// The dash arrays of printed frames: the entries a pattern gives at a width along a path,
// the written form, and the solid forms.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "output/tests/ps_stream_capture.h"
#include "output/ps_frames.h"
#include "output/ps_stream.h"
#include "resources/tests/program_resources.h"

namespace {

constexpr Fixed kPt = kFixedOne;

DashStripeRecord pattern(std::vector<Fixed> elements, int16_t cap = 0, bool relative = false) {
    DashStripeRecord r{};
    r.kind = kDashPattern;
    r.elementCount = int16_t(elements.size());
    int64_t length = 0;  // huge elements sum past the field: it holds the largest length
    for (size_t i = 0; i < elements.size(); ++i) r.elements[i] = elements[i], length += elements[i];
    r.patternLength = Fixed(std::clamp<int64_t>(length, kFixedMin, kFixedMax));
    r.capStyle = cap;
    r.relative = relative;
    if (relative) r.patternLength = kFixedOne;
    return r;
}

struct DashCase {
    const char* what;
    DashStripeRecord dash;
    Fixed width, length;
    Fixed offset;
    std::vector<Fixed> entries;  // empty: solid
};

TEST(DashArrays, EntriesFollowThePatternAtTheWidth) {
    std::vector<Fixed> fourteen;
    for (int i = 0; i < 14; ++i) fourteen.push_back((i + 1) * kPt);
    const DashCase cases[] = {
        {"dash and gap", pattern({12 * kPt, 6 * kPt}), 4 * kPt, 1000 * kPt, 0, {12 * kPt, 6 * kPt}},
        {"odd count: last joins the first, offset by it", pattern({9 * kPt, 6 * kPt, 3 * kPt}), kPt, 1000 * kPt,
         3 * kPt, {12 * kPt, 6 * kPt}},
        {"round caps shorten dashes by the width", pattern({10 * kPt, 5 * kPt}, 1), 2 * kPt, 1000 * kPt, 0,
         {8 * kPt, 7 * kPt}},
        {"cap style 3 is round", pattern({10 * kPt, 5 * kPt}, 3), 2 * kPt, 1000 * kPt, 0, {8 * kPt, 7 * kPt}},
        // (an element is never shorter than 64 units)
        {"a dot takes its deficit from the gaps", pattern({0, 8 * kPt, 0, 8 * kPt}, 1), 4 * kPt, 1000 * kPt, 0,
         {0, 8 * kPt + 64, 0, 8 * kPt + 64}},
        {"relative elements scale with the width", pattern({kFixedOne / 2, kFixedOne / 2}, 0, true), 4 * kPt,
         1000 * kPt, 0, {2 * kPt, 2 * kPt}},
        {"at most twelve entries, the rest in the last", pattern(fourteen), kPt, 10000 * kPt, 0,
         {1 * kPt, 2 * kPt, 3 * kPt, 4 * kPt, 5 * kPt, 6 * kPt, 7 * kPt, 8 * kPt, 9 * kPt, 10 * kPt, 11 * kPt,
          (12 + 13 + 14) * kPt}},
        {"a path shorter than the first gap is solid", pattern({4 * kPt, 20 * kPt}), kPt, 10 * kPt, 0, {}},
        {"one element is solid", pattern({4 * kPt}), kPt, 1000 * kPt, 0, {}},
        {"no element is solid", pattern({}), kPt, 1000 * kPt, 0, {}},
        {"square caps wider than the dashes keep the repeat", pattern({kPt, kPt}, 2), 8 * kPt, 1000 * kPt, 0,
         {0, 2 * kPt}},
    };
    for (const DashCase& c : cases) {
        SCOPED_TRACE(c.what);
        const DashArray a = dashArrayOf(c.dash, c.width, c.length);
        ASSERT_EQ(a.count, int32_t(c.entries.size()));
        if (a.count) {
            EXPECT_EQ(a.offset, c.offset);
        }
        for (int32_t i = 0; i < a.count; ++i) EXPECT_NEAR(a.entries[i], c.entries[size_t(i)], 2) << i;
    }
}

// Records read from a document: counts out of range, negative or huge elements and widths
// give at most twelve entries, none negative, and never a pattern of only zeros.
TEST(DashArrays, OutOfRangeRecordsGiveAWritableArray) {
    DashStripeRecord huge = pattern({kFixedMax, kFixedMax, kFixedMax}, 1);
    DashStripeRecord negative = pattern({-8 * kPt, 4 * kPt, -kFixedMax, kFixedMax});
    DashStripeRecord counted = pattern({2 * kPt, kPt});
    counted.elementCount = 32767;
    DashStripeRecord uncounted = counted;
    uncounted.elementCount = -5;
    DashStripeRecord zeros = pattern({0, 0, 0, 0}, 1);
    DashStripeRecord relative = pattern({kFixedOne, kFixedOne}, 2, true);
    const struct {
        const char* what;
        DashStripeRecord dash;
        Fixed width, length;
    } cases[] = {
        {"huge elements", huge, kFixedMax, kFixedMax},
        {"negative elements", negative, kPt, 1000 * kPt},
        {"a count past the elements", counted, kPt, 1000 * kPt},
        {"a negative count", uncounted, kPt, 1000 * kPt},
        {"every element zero", zeros, 4 * kPt, 1000 * kPt},
        {"relative at the largest width", relative, kFixedMax, kFixedMax},
        {"an empty path", counted, kPt, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const DashArray a = dashArrayOf(c.dash, c.width, c.length);
        ASSERT_GE(a.count, 0);
        ASSERT_LE(a.count, kDashArrayEntries);
        EXPECT_GE(a.offset, 0);
        bool shows = a.count == 0;
        for (int32_t i = 0; i < a.count; ++i) {
            EXPECT_GE(a.entries[i], 0) << i;
            shows |= a.entries[i] >= kMinimumVisibleDash;
        }
        EXPECT_TRUE(shows);
    }
    EXPECT_EQ(dashArrayOf(uncounted, kPt, 1000 * kPt).count, 0);
}

TEST(DashArrays, AStripeIsNoDashPattern) {
    DashStripeRecord stripe = pattern({kFixedOne / 2, kFixedOne / 2});
    stripe.kind = kStripe;
    EXPECT_EQ(dashArrayOf(stripe, kPt, 1000 * kPt).count, 0);
}

TEST(DashArrays, AFittedPatternEndsOnTheLengthOfThePath) {
    DashStripeRecord dash = pattern({10 * kPt, 10 * kPt});
    dash.stretchToCorners = 1;
    const DashArray a = dashArrayOf(dash, kPt, 105 * kPt);
    ASSERT_EQ(a.count, 2);
    // Whole repeats fill the path: the repeat divides into it (within rounding).
    const int64_t repeat = int64_t(a.entries[0]) + a.entries[1];
    ASSERT_GT(repeat, 0);
    const int64_t rest = (105 * int64_t(kPt)) % repeat;
    EXPECT_TRUE(rest < 64 * kPt / 100 || repeat - rest < 64 * kPt / 100 || rest == a.entries[0]) << repeat << " " << rest;
}

using DashWriting = PsStreamCapture;

TEST_F(DashWriting, WritesTheArrayOrTheSolidForm) {
    DashArray a;
    a.offset = 3 * kPt;
    a.count = 2;
    a.entries[0] = 12 * kPt, a.entries[1] = kPt / 2;
    psWriteDashArray(a);
    psWriteDashArray(DashArray{});
    psWriteLineJoin(7);
    psWriteLineCap(3);
    EXPECT_EQ(take(), "3.000 12.0000 .5000 2 array astore exch setdash\n[] 0 setdash\n0 setlinejoin 1 setlinecap ");
}

}  // namespace

// The frame state: made at a frame's start, it keeps each kind's value (the start trim one
// for each pass, read by the pass that runs), answers 0 for every kind without it, and
// ignores kinds it does not keep.
TEST(FrameOutputValues, EachKindKeepsItsValueWhileAFrameIsWritten) {
    const FrameMetrics metrics;
    EXPECT_FALSE(frameOutputStateExists());
    for (int16_t kind : {1, 2, 8, 16, 32}) EXPECT_EQ(frameOutputValue(kind), 0) << kind;
    EXPECT_EQ(frameOutputMetrics(), nullptr);
    {
        const FrameOutputScope scope(metrics);
        EXPECT_EQ(frameOutputMetrics(), &metrics);
        struct Case {
            int16_t kind, pass;
            Fixed value;
        };
        const Case cases[] = {{kFrameEndTrim, 0, -3 * kPt}, {kFrameStartTrim, 0, kPt / 4}, {kFrameStartTrim, 1, kFixedMax},
                              {kFrameCapOverhang, 0, kFixedMin}, {kFrameStartOverhang, 0, 7 * kPt},
                              {kFrameEndOverhang, 0, -kPt}, {4, 0, 99 * kPt}, {0, 0, 99 * kPt}};
        for (const Case& c : cases) setFrameOutputValue(c.value, c.kind, c.pass);
        EXPECT_EQ(frameOutputValue(kFrameEndTrim), -3 * kPt);
        EXPECT_EQ(frameOutputValue(kFrameStartTrim), kPt / 4) << "the normal pass";
        EXPECT_EQ(frameOutputValue(kFrameCapOverhang), kFixedMin);
        EXPECT_EQ(frameOutputValue(kFrameStartOverhang), 7 * kPt);
        EXPECT_EQ(frameOutputValue(kFrameEndOverhang), -kPt);
        EXPECT_EQ(frameOutputValue(4), 0) << "a kind the state does not keep";
        EXPECT_EQ(frameOutputValue(64), 0);
    }
    // A frame written within another's keeps its own values, and the outer ones come back.
    {
        const FrameOutputScope outer(metrics);
        setFrameOutputValue(4 * kPt, kFrameStartOverhang, 0);
        {
            const FrameMetrics inner;
            const FrameOutputScope scope(inner);
            EXPECT_EQ(frameOutputValue(kFrameStartOverhang), 0);
            setFrameOutputValue(9 * kPt, kFrameStartOverhang, 0);
            EXPECT_EQ(frameOutputMetrics(), &inner);
        }
        EXPECT_EQ(frameOutputValue(kFrameStartOverhang), 4 * kPt);
        EXPECT_EQ(frameOutputMetrics(), &metrics);
    }
    EXPECT_FALSE(frameOutputStateExists()) << "disposed at the frame's end";
    EXPECT_EQ(frameOutputValue(kFrameEndTrim), 0);
    // A value stored with no frame started makes the state; the next frame starts afresh.
    setFrameOutputValue(5 * kPt, kFrameEndTrim, 0);
    EXPECT_EQ(frameOutputValue(kFrameEndTrim), 5 * kPt);
    {
        const FrameOutputScope scope(metrics);
        EXPECT_EQ(frameOutputValue(kFrameEndTrim), 0);
    }
}

// A line's overhangs from the half-frame value by its arrowhead style.
TEST(FrameOutputValues, LineOverhangsFollowTheArrowheadStyle) {
    struct Case {
        Fixed v;
        int16_t style;
        Fixed start, end;
    };
    const Fixed v = -2 * kPt;
    const Case cases[] = {
        {v, 0, v, v},   {v, 1, v, -v},  {v, 2, -v, v},  {v, 3, -v, -v}, {v, 5, -v, -v},
        {v, 6, 0, 0},   {v, 15, 0, 0},  {0, 1, 0, 0},   {3 * kPt, 2, 3 * kPt, 3 * kPt},
        {kFixedMin, 3, kFixedMax, kFixedMax}, {kFixedMax, 4, kFixedMax, kFixedMax},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.v << " style " << c.style);
        Fixed start = 1, end = 1;
        lineOverhangsOfHalfFrame(c.v, c.style, &start, &end);
        EXPECT_EQ(start, c.start);
        EXPECT_EQ(end, c.end);
    }
}
