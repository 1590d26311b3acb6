/*
 * Hand-worked numbers check the functions that measure a line: how slack is shared between word
 * and character spacing, how deep an underline reaches, how far scripts and styles stretch a line,
 * how a drop cap is scaled and how tracking becomes a width. Table rows carry inputs, the expected
 * result and a reason that SCOPED_TRACE prints on a failure. Sizes are written in points and pass
 * through pt() into 16.16 fixed numbers. The drop cap test adds a fake service object that records
 * what the set-up asks of it.
 */
#include <gtest/gtest.h>

#include "fonts/font_cache_entry.h"
#include "fonts/tests/test_fonts.h"
#include "text/composition/line_metrics.h"
#include "text/tests/line_test_values.h"
#include "text/tests/story_test_support.h"
#include "toolbox/fixed_math.h"

namespace {

using line_test::hjSet;
using line_test::points;
using line_test::pt;

TEST(LineSpacing, SlackGoesToCharactersThenWordsThenBoth) {
    struct Case {
        double slack, spaces, ens;
        double word, character;  // kSpacingUnset for the word: none
        const char* why;
    };
    // The marker is converted to points so that the table can hold it beside real spacings. A row
    // copies this same double, so the exact comparison in the loop is sound.
    const double unset = points(kSpacingUnset);
    // 10 pt of en spaces give 0.625 pt of room to the optimum character spacing; 20 pt of
    // word spaces give 15 pt from minimum to maximum word spacing.
    const Case cases[] = {
        {0, 20, 10, -0.25, 0, "no slack: both at their minimum"},
        {0.5, 20, 10, -0.25, 0.05, "within the character room: characters only"},
        {3, 20, 10, -0.25 + 2.375 / 20, 0.0625, "characters at optimum, words take the rest from their minimum"},
        {15.5, 20, 10, -0.25 + 14.875 / 20, 0.0625, "words just below their maximum"},
        {15.925, 20, 10, 0.5, 0.0625 + 0.3 / 10, "words at maximum, characters beyond optimum"},
        {20, 20, 10, 0.5 + 3.75 / 20, 0.125, "both at maximum, words take what is left"},
        {2, 0, 10, unset, 0.0625 + 1.375 / 10, "no word spaces: the slack goes into the characters"},
        {-2, 20, 0, -0.25, 0, "nothing measured in en spaces: characters stay at their minimum"},
        {2, 0, 0, unset, 0.0625, "nothing stretches at all: the spacing stays at its optimum"},
    };
    // With slack 20 the characters reach their maximum for 0.125 x 10 = 1.25 pt and the words for
    // 15 pt. The 3.75 pt left over go to the words, past their maximum: 0.5 + 3.75 / 20 = 0.6875.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        SpacingPair s;
        EXPECT_TRUE(distributeLineSpacing(hjSet(), &s, pt(c.slack), pt(c.spaces), pt(c.ens), {}, true));
        if (c.word == unset) EXPECT_EQ(s.word, kSpacingUnset);
        else EXPECT_NEAR(points(s.word), c.word, 1e-4);
        // One unit of a 16.16 number is about 0.000015 pt, so 1e-4 leaves room for a few units
        // lost in the divisions and still tells neighbouring rows apart.
        EXPECT_NEAR(points(s.character), c.character, 1e-4);
    }
}

TEST(LineSpacing, ComparingWithThePreviousBreak) {
    struct Case {
        SpacingValues hj;
        double slack, spaces;
        SpacingPair previous;
        bool better;
        const char* why;
    };
    SpacingValues noCharacterRoom = hjSet();
    // With the maximum moved down to the optimum the characters have nothing to gain beyond it,
    // which is the condition that hands the decision to the word spacing.
    noCharacterRoom.charMax = noCharacterRoom.charOpt;
    const Case cases[] = {
        {hjSet(), 3, 20, {}, true, "the first break is always better than none"},
        {hjSet(), 0.5, 20, {pt(-0.25), pt(0.03)}, true, "same word spacing: the character spacing decides"},
        {hjSet(), 0.5, 20, {pt(-0.25), pt(0.0625)}, false, "same word spacing, characters further from optimum"},
        {hjSet(), 3, 20, {pt(0.1), pt(0.0625)}, false, "words further from optimum than before"},
        {hjSet(), 3, 20, {pt(-0.2), pt(0)}, true, "words closer to optimum"},
        {noCharacterRoom, 0.5, 20, {pt(-0.2), pt(0.5)}, false,
         "no character room: the word spacing decides though the characters are closer"},
        {noCharacterRoom, 0.5, 20, {pt(-0.25), pt(0.5)}, true, "no character room: equal words are no worse"},
        {noCharacterRoom, 3, 20, {pt(-0.2), pt(0)}, true, "no character room: closer words win"},
        {hjSet(), 2, 0, {kSpacingUnset, pt(0.3)}, true, "no spaces: characters closer than before"},
        {hjSet(), 2, 0, {kSpacingUnset, pt(0.1)}, false, "no spaces: characters further than before"},
    };
    // The en spaces stay at 10 pt, so slack 0.5 puts the characters at 0.05. Against an optimum of
    // 0.0625 that is 0.0125 away: better than a previous 0.03, which is 0.0325 away, and worse
    // than a previous 0.0625, which is on it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        SpacingPair s;
        EXPECT_EQ(distributeLineSpacing(c.hj, &s, pt(c.slack), pt(c.spaces), pt(10), c.previous, false), c.better);
    }
}

TEST(LineMetrics, UnderlineDepthBounds) {
    struct Case {
        uint32_t style;
        double size, scale;
        uint16_t flagWord;
        double thickness, position;
        double depth;
        const char* why;
    };
    const uint16_t builtIn = kUnderlineBuiltIn;
    const uint16_t absolute = kUnderlinePositionAbsolute | kUnderlineThicknessAbsolute;
    // In the last row 0.05 x 40 gives 2 pt of thickness and 0.1 x 40 gives 4 pt of position. The
    // line is centred on its position, so the depth is 4 - 1 + 2 = 5. The 30 pt row works out
    // alike: 3 - 1 + 2 = 4.
    const Case cases[] = {
        {kRunUnderline, 2, 1, builtIn, 0, 0, 2, "a very small size is still 1 pt thick"},
        {kRunUnderline | kRunOutline, 2, 1, builtIn, 0, 0, 2, "with outline at least 3 pt"},
        {kRunUnderline | kRunOutline | kRunShadow, 2, 1, builtIn, 0, 0, 2, "outline and shadow add a third"},
        {kRunWordUnderline, 12, 1, builtIn, 0, 0, 2, "word underline, 12 pt"},
        {kRunUnderline, 30, 1, builtIn, 0, 0, 4, "30 pt: 2 pt thick, 3 pt down"},
        {kRunUnderline, 30, 2, builtIn, 0, 0, 4, "the depth is in unscaled points"},
        {kRunUnderline, 30, 1, absolute, 0.5, 2, 3, "absolute document values"},
        {kRunUnderline, 40, 1, 0, 0.05, 0.1, 5, "values relative to the size"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        RunFontMetrics font;
        font.size = pt(c.size);
        DocumentTypography doc;
        doc.flagWord = c.flagWord;
        doc.underlineThickness = pt(c.thickness);
        doc.underlinePosition = pt(c.position);
        Fixed depth = 0;
        // The scale is a 16.16 number as well, so pt(1) is a scale of one and pt(2) doubles.
        ASSERT_TRUE(underlineDepth(font, pt(c.scale), &depth, {c.style, 0}, doc));
        EXPECT_EQ(depth, pt(c.depth));
    }
    // The thickness bounds themselves: depth - position part.
    RunFontMetrics tiny;
    tiny.size = pt(1);
    DocumentTypography doc;
    doc.flagWord = kUnderlineBuiltIn;
    Fixed plain = 0, outlined = 0;
    underlineDepth(tiny, pt(1), &plain, {kRunUnderline, 0}, doc);
    underlineDepth(tiny, pt(1), &outlined, {kRunUnderline | kRunOutline, 0}, doc);
    EXPECT_EQ(plain, pt(1 + 1)) << "thickness 1, position raised to 1";
    EXPECT_EQ(outlined, pt(3 - 1)) << "thickness 3, position 0 - 3/2";
    // A style without an underline must return false and leave the output alone; 7 is a value no
    // real depth here would have.
    Fixed untouched = 7;
    EXPECT_FALSE(underlineDepth(tiny, pt(1), &untouched, {kRunOutline, 0}, doc));
    EXPECT_EQ(untouched, 7);
}

TEST(LineMetrics, ExtentsOfScriptsAndStyles) {
    RunFontMetrics font;
    font.ascent = pt(9);
    font.descent = pt(3);
    font.firstBaselineHeights[0] = pt(7);
    font.firstBaselineHeights[1] = pt(6);
    font.size = pt(12);
    DocumentTypography doc;
    doc.superscriptScale = pt(1.5);
    doc.subscriptScale = pt(2);
    struct Case {
        bool firstLine;
        uint32_t flags;
        uint32_t second;
        double ascent, superExtra, subExtra;
        const char* why;
    };
    // The flags choose a baseline height on a column's first line: 0x20 takes the first entry,
    // 0x40 with 0x80 the second, and neither keeps the ascent. The superscript row comes to 2 + 9
    // x 1.5 - 9 = 6.5 pt and the subscript row to 2 + 3 x 2 - 3 = 5 pt.
    const Case cases[] = {
        {false, 0x20, 0, 9, 0, 0, "not the first line: the ascent"},
        {true, 0, 0, 9, 0, 0, "first line, baseline at the ascent"},
        {true, 0x20, 0, 7, 0, 0, "first line, first further height"},
        {true, 0x40 | 0x80, 0, 6, 0, 0, "first line, second further height"},
        {false, 0, kRunSuperscript, 9, 2 + 13.5 - 9, 0, "superscript raises above the ascent"},
        {false, 0, kRunSubscript, 9, 0, 2 + 6 - 3, "subscript lowers below the descent"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        LineState line;
        line.firstLineOfColumn = c.firstLine;
        line.flags = c.flags;
        // The extras start at -1 so that a write shows even if it stores 0.
        Fixed ascent = 0, descent = 0, superExtra = -1, subExtra = -1;
        lineFontExtents(line, ascent, font, descent, &superExtra, &subExtra, pt(2), {0, c.second}, doc);
        EXPECT_EQ(ascent, pt(c.ascent));
        EXPECT_EQ(descent, pt(3));
        if (c.second & kRunSuperscript) EXPECT_EQ(superExtra, pt(c.superExtra));
        else EXPECT_EQ(superExtra, -1) << "untouched without superscript";
        if (c.second & kRunSubscript) EXPECT_EQ(subExtra, pt(c.subExtra));
        else EXPECT_EQ(subExtra, -1);
    }
    Fixed ascent = 0, descent = 0;
    lineFontExtents(LineState{}, ascent, font, descent, nullptr, nullptr, pt(2), {0, kRunSuperscript | kRunSubscript},
                    doc);
    EXPECT_EQ(ascent, pt(9)) << "extras are optional";

    font.scriptOffset = pt(4);
    doc.superscriptScale = pt(0.5);
    Fixed top = pt(10), bottom = pt(2), raise = -1;
    // This function divides by the script scale where lineFontExtents multiplies: 10 / 0.5 = 20
    // and 2 / 0.5 = 4. The raise would be 4 + 10 - 20 = -6 and is held at 0.
    scriptVerticalExtents(top, &raise, bottom, font, nullptr, {0, kRunSuperscript}, doc);
    EXPECT_EQ(top, pt(20));
    EXPECT_EQ(bottom, pt(4));
    EXPECT_EQ(raise, 0) << "4 + 10 is below the new top";
    top = pt(10), bottom = pt(2);
    Fixed lower = -1;
    // The subscript scale is still 2 from the start of the test, so the bottom shrinks to 2 / 2 =
    // 1.
    scriptVerticalExtents(top, nullptr, bottom, font, &lower, {0, kRunSubscript}, doc);
    EXPECT_EQ(bottom, pt(1));
    EXPECT_EQ(lower, pt(4 + 2 - 1));
    doc.superiorScale = pt(0.5);
    top = pt(10), bottom = pt(2);
    scriptVerticalExtents(top, nullptr, bottom, font, nullptr, {0, kRunSuperior}, doc);
    EXPECT_EQ(top, pt(20));

    Fixed b = 0, t = 0;
    EXPECT_FALSE(styleExtraWidths(pt(1), b, t, font, {0, 0}));
    EXPECT_TRUE(styleExtraWidths(pt(1), b, t, font, {kRunOutline | kRunShadow, 0}));
    EXPECT_EQ(t, pt(1)) << "12 pt x 786 is below 1 pt: 1 pt";
    EXPECT_EQ(b, pt(2));
    font.size = pt(200);
    // Cleared because the call before left widths in both, and the shadow alone must leave t at 0.
    b = t = 0;
    styleExtraWidths(pt(2), b, t, font, {kRunShadow, 0});
    EXPECT_EQ(b, pt(5)) << "200 / 20 at scale 2";
    EXPECT_EQ(t, 0);
}

// The drop cap's measuring phase and scratch item.
class FakeDropCapServices : public DropCapServices {
public:
    DropCapMeasure answer{pt(10), pt(8), pt(12), pt(20), pt(2)};
    // The item ends at a scale of 3 although 3.2 is requested. The difference lets the test see
    // that the cap's height and bottom follow the resulting scale: 10 x 3 = 30 and 2 x 3 = 6.
    Fixed scaleSet = 0, resulting = pt(3);
    // A spacingAt of -1 means that spacing was not set up; measured counts the calls so that a
    // refusal can be shown to come before measuring.
    int32_t countSet = 0, spacingAt = -1, measured = 0;
    DropCapMeasure measure(int32_t, int32_t) override {
        ++measured;
        return answer;
    }
    void setScale(Fixed scale, int32_t count) override { scaleSet = scale, countSet = count; }
    Fixed resultingScale() override { return resulting; }
    void setUpSpacing(int32_t position) override { spacingAt = position; }
};

using DropCapTest = StoryFixture;

TEST_F(DropCapTest, SetUpScalesAndIndentsOrRefuses) {
    Story* s = makeStory();
    insert(s, 0, u"Once upon\r");
    DropCapSettings settings{1, 3, 9};
    FakeDropCapServices services;
    LineState line;
    // Stale indents go in on purpose: the set-up has to replace the line count with the cap's 3
    // and clear the line's own indent.
    line.indentValue = pt(5);
    LineProgress progress = LineProgress::atLineStart();
    progress.indentLines = 9;
    DropCap cap;
    ASSERT_TRUE(computeDropCap(settings, &cap, services, s, 0, line, progress, true));
    EXPECT_EQ(progress.indentLines, 3);
    EXPECT_EQ(line.indentValue, 0);
    EXPECT_NEAR(points(services.scaleSet), (8 + 2 * 12) / 10.0, 1e-4) << "(top + 2 leadings) / height";
    EXPECT_EQ(services.countSet, 1);
    EXPECT_EQ(cap.characterCount, 1);
    EXPECT_EQ(cap.firstPosition, 0);
    EXPECT_EQ(cap.measure.height, pt(30)) << "height and bottom at the scale the item ended with";
    EXPECT_EQ(cap.measure.bottom, pt(6));
    EXPECT_EQ(services.spacingAt, 0) << "justified lines set their spacing up";

    FakeDropCapServices ragged;
    ASSERT_TRUE(computeDropCap(settings, &cap, ragged, s, 0, line, progress, false));
    EXPECT_EQ(ragged.spacingAt, -1);

    struct Refusal {
        DropCapSettings settings;
        Fixed height;
        bool measured;
        const char* why;
    };
    // The paragraph has nine characters and its return, so a count of 9 already leaves nothing
    // beside the cap. Counts are refused before measuring; a height can be refused only after one
    // measurement.
    const Refusal refusals[] = {
        {{9, 3, 9}, pt(10), false, "the characters reach the paragraph end"},
        {{12, 3, 9}, pt(10), false, "more characters than the paragraph"},
        {{1, 3, 9}, pt(0.5), true, "a height below 1 pt"},
        {{0, 3, 9}, pt(10), false, "no characters"},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.why);
        FakeDropCapServices none;
        none.answer.height = r.height;
        // Leftovers are put back for each row, since a refusal must clear them and the row before
        // has already done so.
        progress.indentLines = 7;
        line.indentValue = pt(5);
        cap.characterCount = 5;
        EXPECT_FALSE(computeDropCap(r.settings, &cap, none, s, 0, line, progress, true));
        EXPECT_EQ(progress.indentLines, 0);
        EXPECT_EQ(line.indentValue, 0);
        EXPECT_EQ(cap.characterCount, 0);
        EXPECT_EQ(none.measured, r.measured ? 1 : 0);
        EXPECT_EQ(none.countSet, 0);
    }
}

using Tracking = FontServiceTest;

TEST_F(Tracking, AmountIsAnEnSpaceTimesTheTrack) {
    const int16_t f = font("DejaVu Sans");
    ASSERT_GT(f, 0);
    FontStyleRecord record(f, 0);
    FontEntryHolder holder(record);
    ASSERT_NE(holder.entry(), nullptr);
    const Fixed en = holder.entry()->enSpace();
    ASSERT_GT(en, 0);
    const Fixed own = holder.entry()->metrics().tracking;
    EXPECT_EQ(trackingAmount(record, 0, 0), FixedMultiply(en, own));
    // The two amounts add up in hundredths: 60 + 40 = 100 is 0x10000, one whole en space on top of
    // the font's own tracking, and -50 takes half an en away.
    EXPECT_EQ(trackingAmount(record, 60, 40), FixedMultiply(en, own + 0x10000));
    EXPECT_EQ(trackingAmount(record, -50, 0), FixedMultiply(en, own - 0x8000));
}

}  // namespace
