/*
 * Checks with hand-worked numbers how tab leaders are laid out, how far a line's box reaches, and
 * where a line's content and its stretches of entries end. The leader and box tests call plain
 * functions on 16.16 values. The LineRules tests put a string into a box, add one line over its
 * characters and read it through LineEntryText, the view that lineContentEnd and stretchEnd work
 * on. The fixture carries box, story and tables between these steps, so makeBox comes first, then
 * addLine, then the view.
 */
#include "text/drawing/line_drawing_rules.h"

#include <gtest/gtest.h>

#include "text/tests/text_line_fixture.h"

namespace {

// The cast drops what lies below 1/65536 pt: 0.6 becomes 39321 instead of 39321.6, while halves,
// quarters and eighths are exact.
constexpr Fixed pts(double v) { return Fixed(v * 65536.0); }

TEST(TabLeaderLayout, CountsStartsAndTrackingOfLeaders) {
    struct Case {
        uint16_t fill;
        double w0, w1, start, end, limit, tracking;
        int32_t count;
        double first, wantTracking;
        const char* why;
    };
    // From 10 to 43 there are 33 pt: five 6 pt characters take 30, and the 3 left over move an 'x'
    // to 13 but give a dot 3 / 5 = 0.6 pt of tracking. With the limit at 28 the room is 18, three
    // characters without a remainder, so the start stays at 10. For the pair, 35 pt hold three
    // pairs of 10, hence six characters starting at 5.
    const Case cases[] = {
        {'_', 0.5, 0, 10, 30, 100, 0, 20, 10, 0.5, "a half-point fill is spaced out to one point"},
        {'x', 6, 0, 10, 40, 100, 0, 5, 10, 0, "whole characters from the start"},
        {'x', 6, 0, 10, 43, 100, 0, 5, 13, 0, "the remainder goes before the first"},
        {'.', 6, 0, 10, 43, 100, 0, 5, 10, 0.6, "a dot spreads the remainder over its characters"},
        {'x', 6, 0, 10, 43, 28, 0, 3, 10, 0, "cut at the line's right limit"},
        {'x', 5, 0, 10, 40, 100, 1, 5, 10, 1, "the drawing tracking widens each character"},
        {('a' << 8) | 'b', 4, 6, 0, 35, 100, 0, 6, 5, 0, "two characters: pairs, each counted"},
        {' ', 3, 0, 0, 30, 100, 0, 0, 0, 0, "a space fill draws nothing"},
        {'x', 6, 0, 20, 10, 100, 0, 0, 20, 0, "no room"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const Fixed widths[2] = {pts(c.w0), pts(c.w1)};
        const TabLeader l = layOutTabLeader(c.fill, widths, pts(c.start), pts(c.end), pts(c.limit), pts(c.tracking));
        EXPECT_EQ(l.count, c.count);
        if (c.count == 0) continue;
        EXPECT_EQ(l.start, pts(c.first));
        EXPECT_NEAR(l.tracking, pts(c.wantTracking), 2);
    }
}

TEST(TabLeaderLayout, FillCharactersComeFromTheCodePage) {
    uint16_t out[2];
    EXPECT_EQ(tabFillCharacters('.', out), 1);
    EXPECT_EQ(out[0], '.');
    EXPECT_EQ(tabFillCharacters(0x2D95, out), 2) << "above 255: two characters";
    EXPECT_EQ(out[0], '-');
    EXPECT_EQ(out[1], 0x2022) << "Windows 0x95 is the bullet";
}

TEST(LineBoxExtent, WidenedKeptInTheColumnAndCutToTheLimits) {
    struct Case {
        double left, right, side0, side1;
        bool noWidening, limits;
        double wantLeft, wantRight;
        const char* why;
    };
    // Side values 4 and 8 add up to 12, and half of that, 6, moves both edges: 110 to 104 and 190
    // to 196. The column, 0 to 200, is shifted by the origin like the line and stops it at 100 and
    // 300; the limits 130 and 150 are compared without that shift.
    const Case cases[] = {
        {10, 90, 0, 0, false, false, 110, 190, "from the origin"},
        {10, 90, 4, 8, false, false, 104, 196, "half the side values each way"},
        {10, 90, 4, 8, true, false, 110, 190, "the line asks not to be widened"},
        {-20, 250, 0, 0, false, false, 100, 300, "inside the column"},
        {10, 90, 0, 0, false, true, 130, 150, "the update's limits"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        LineBoxInput in;
        in.originX = pts(100);
        in.lineLeft = pts(c.left), in.lineRight = pts(c.right);
        in.sideValues[0] = pts(c.side0), in.sideValues[1] = pts(c.side1);
        in.noSideWidening = c.noWidening;
        in.columnLeft = 0, in.columnWidth = pts(200);
        in.limitsApply = c.limits;
        in.leftLimit = pts(130), in.rightLimit = pts(150);
        Fixed l, r;
        lineBoxExtent(in, &l, &r);
        EXPECT_EQ(l, pts(c.wantLeft));
        EXPECT_EQ(r, pts(c.wantRight));
    }
    EXPECT_EQ(cutToEighthPoint(pts(10.3), pts(4)), pts(10.25));
    // The distance from the column start is -0.1, which goes down to -0.125; cutting toward zero
    // would give 4.
    EXPECT_EQ(cutToEighthPoint(pts(3.9), pts(4)), pts(3.875)) << "left of the column start: down as well";
}

class LineRules : public TextLineFixture {};

TEST_F(LineRules, ContentEndLeavesTrailingSpacesAndControlsOut) {
    struct Case {
        const char16_t* text;
        bool endsStory, hyphenBreak;
        int32_t want;  // from the first entry
        const char* why;
    };
    // Wanted values are entry indexes, so -1, one before the first entry, stands for no content.
    const Case cases[] = {
        {u"word  ", false, false, 3, "trailing spaces"},
        {u"word  ", true, false, 5, "not at the story's end"},
        {u"word \r", false, false, 4, "spaces before a line end stay"},
        {u"word\r", false, false, 3, "the line end itself is left out"},
        {u"hy\u00AD", false, true, 2, "a discretionary hyphen at a hyphenation break stays"},
        {u"   ", false, false, -1, "nothing but spaces"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        makeBox(c.text, 0, 0, 200, 100);
        const int32_t n = story->characterCount();
        addLine(0, n, 0);
        const LineEntryText text(box->lines, story);
        EXPECT_EQ(lineContentEnd(text, 0, n - 1, c.endsStory, c.hyphenBreak), c.want);
        tables->swapItemLink(box.get(), StoryRef());
        box.reset();
    }
}

// A line far longer than the characters read at once: each entry's character is the
// story's, read forward, backward and in jumps, and past the story's end it is 0.
TEST_F(LineRules, EntryCharactersAreTheStorysInAnyOrder) {
    std::u16string long_;
    // The letters repeat after 26 entries, so a read from a wrong place shows unless it is off by
    // a multiple of 26: entry 63 is 'l', entry 64 'm'.
    for (int i = 0; i < 300; ++i) long_ += char16_t(u'a' + i % 26);
    makeBox(long_.c_str(), 0, 0, 200, 100);
    const int32_t n = story->characterCount();
    addLine(0, n, 0);
    const LineEntryText text(box->lines, story);
    std::vector<int32_t> order;
    for (int32_t i = 0; i < n; ++i) order.push_back(i);
    for (int32_t i = n - 1; i >= 0; --i) order.push_back(i);
    for (int32_t i : {299, 0, 150, 17, 280, 63, 64, 65, 1}) order.push_back(i);
    for (int32_t entry : order) ASSERT_EQ(text.character(entry), story->characterAt(entry)) << entry;
    EXPECT_EQ(text.character(n), 0);
    EXPECT_EQ(text.character(-1), 0);
}

TEST_F(LineRules, StretchesEndAtSpacesRunsAndTheirLimit) {
    makeBox(u"ab cd\u00A0ef", 0, 0, 200, 100);
    addLine(0, 8, 0);
    const LineEntryText text(box->lines, story);
    StretchRules plain;
    // The result is the first entry left out: 'a' and 'b' are 0 and 1, the space is 2.
    EXPECT_EQ(stretchEnd(text, 0, 7, 100, plain), 2) << "the space is no ordinary entry";
    EXPECT_EQ(stretchEnd(text, 3, 7, 100, plain), 5) << "nor the no-break space";
    EXPECT_EQ(stretchEnd(text, 0, 7, 1, plain), 1) << "the run ends";
    StretchRules oneByOne;
    oneByOne.glyphAtATime = true;
    EXPECT_EQ(stretchEnd(text, 0, 7, 100, oneByOne), 1);
    // Entry 1 is the 'b', so "ab", which ran to 2 above, now parts after the 'a'.
    box->lines.setItemFlag(1, kGlyphCaseMapped, true);
    StretchRules smallCaps;
    smallCaps.smallCaps = true;
    EXPECT_EQ(stretchEnd(text, 0, 7, 100, smallCaps), 1) << "small caps: mapped and unmapped letters part";
}

}  // namespace
