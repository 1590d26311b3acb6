/*
 * Checks lineSpaceAdjust, which settles how far a line is shifted and how much space is carried on
 * to later lines. Part of its input comes from shared state: the delta, the scale divisor and the
 * current character format, which each test sets before calling. The accumulated space goes in and
 * out through a pointer, the offset comes back through another, and the return value is a separate
 * yes or no. In the case notes D is the delta, P the accumulated space, C the explicit value, A
 * the second argument and O the offset.
 */
#include "text/composition/line_space.h"

#include <gtest/gtest.h>

#include "text/stories/story_attributes.h"

namespace {

constexpr Fixed pt(double v) { return Fixed(v * 65536.0); }

// Clears the shared state before and after each test, so that no value leaks into the next one or
// into other tests of the same program.
class LineSpace : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    static void reset() {
        lineSpaceDelta = 0;
        textScaleDivisor = 0;
        storyReadingState().currentCharacterFormat.attributes = {};
    }
};

TEST_F(LineSpace, TheCasesOfTheDeltaTheExplicitValueAndTheRelativeLeading) {
    struct Case {
        Fixed delta;
        Fixed accumulated;
        bool firstLineFlag;
        uint8_t flags;
        Fixed explicitValue;
        int16_t level;
        uint8_t documentFlags;
        bool answer;
        Fixed offset, accumulatedAfter;
        const char* why;
    };
    // With P = 5, a D of -8 can take back only 5 and leaves 5 - 8 = -3. In the explicit cases O =
    // 5 - 14 + 9 = 0, and P grows to 7 only without the first-line flag.
    const Case cases[] = {
        {0, pt(5), false, 0, 0, 7, 0, false, 0, pt(5), "D 0 at format level 7: carried, nothing moves"},
        {0, pt(5), false, 0, 0, 8, 0, true, 0, pt(5), "D 0 at format level 8: answers yes with offset 0"},
        {pt(3), pt(5), false, 0, 0, 7, 0, false, 0, pt(8), "a positive D at level 7 is accumulated"},
        {pt(3), pt(5), true, 0, 0, 7, 0, true, pt(3), pt(5), "with the flag set D is the offset"},
        {pt(-8), pt(5), false, 0, 0, 13, 0, false, pt(5), pt(-3), "a negative D larger than P gives O = P"},
        {pt(-2), pt(5), false, 0, 0, 13, 0, false, pt(2), pt(3), "a smaller negative D gives O = -D"},
        {pt(2), pt(5), false, 0, pt(14), 13, 0, false, pt(5) - pt(14) + pt(9), pt(7), "explicit: O = P - C + A"},
        {pt(2), pt(5), true, 0, pt(14), 13, 0, false, pt(5) - pt(14) + pt(9), pt(5), "explicit, flag set: P kept"},
        {pt(2), pt(5), false, 0, pt(14), 13, kLeadingKeepsLine, false, 0, pt(7), "document bit 0 keeps the line"},
        {pt(2), pt(5), false, kLeadingRelative, pt(3), 13, 0, false, 0, pt(7), "relative, positive C: O 0"},
        {pt(2), pt(5), false, kLeadingRelative, pt(-9), 13, 0, false, pt(5), pt(7), "relative, C below -P: O = P"},
        {pt(2), pt(5), false, kLeadingRelative, pt(-1), 13, 0, false, pt(1), pt(7), "relative, small negative C"},
        {pt(2), pt(5), true, kLeadingRelative, pt(3), 13, 0, true, pt(3), pt(5),
         "relative on the first line: W = C plus the size difference (none here)"},
        {pt(2), pt(5), true, kLeadingRelative, pt(-7), 13, 0, false, pt(5), pt(-2), "a negative W takes back P"},
    };
    // Equal to the size passed in, so the size difference in the relative cases is 0.
    storyReadingState().currentCharacterFormat.attributes.fontSize = pt(12);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        lineSpaceDelta = c.delta;
        // The odd start value shows that the offset is written even where 0 is expected.
        Fixed p = c.accumulated, o = 12345;
        const LineSpaceDocument document{c.level, c.documentFlags};
        EXPECT_EQ(lineSpaceAdjust(pt(12), pt(9), &p, &o, c.firstLineFlag, c.flags, c.explicitValue, document), c.answer);
        EXPECT_EQ(o, c.offset);
        EXPECT_EQ(p, c.accumulatedAfter);
    }
}

TEST_F(LineSpace, TheFirstLinesSizeIsUnscaledBeforeItIsCompared) {
    StyleCharacterAttributes& current = storyReadingState().currentCharacterFormat.attributes;
    current.fontSize = pt(12);
    // Without this scaling the size difference would be 12 - 24, and W would be -11 instead of 1.
    current.charFlags = 1;
    current.blockValue8 = pt(2);  // the size value 24 scaled by 2 is the current 12
    Fixed p = 0, o = 0;
    EXPECT_TRUE(lineSpaceAdjust(pt(24), pt(9), &p, &o, true, kLeadingRelative, pt(1), {}));
    EXPECT_EQ(o, pt(1));
    textScaleDivisor = pt(2);  // 24 / 2 / 2 = 6: W = 1 + 12 - 6
    EXPECT_TRUE(lineSpaceAdjust(pt(24), pt(9), &p, &o, true, kLeadingRelative, pt(1), {}));
    EXPECT_EQ(o, pt(7));
}

TEST_F(LineSpace, ExtremeValuesSaturate) {
    // The sum of the two maxima must stay at the limit; wrapping round would turn a large space
    // into a negative one.
    lineSpaceDelta = INT32_MAX;
    Fixed p = INT32_MAX, o = 0;
    EXPECT_FALSE(lineSpaceAdjust(pt(12), 0, &p, &o, false, 0, 0, {7, 0}));
    EXPECT_EQ(p, INT32_MAX);
    // The negation of this value does not fit in 32 bits, yet the offset must still be held to the
    // accumulated 0.
    lineSpaceDelta = INT32_MIN;
    p = 0;
    EXPECT_FALSE(lineSpaceAdjust(pt(12), 0, &p, &o, false, 0, 0, {}));
    EXPECT_EQ(o, 0) << "nothing accumulated: nothing taken back";
    EXPECT_EQ(p, INT32_MIN);
}

}  // namespace
