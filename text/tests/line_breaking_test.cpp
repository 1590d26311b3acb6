/*
 * Breaks short texts into lines with breakLine and compares where each line ends, and what the
 * result says about that end, with sums of widths that can be added up by hand. The fixture holds
 * a story and its items; setText must build both before a line is broken. Its settings are the
 * base that a test alters, lineAt breaks one line, and linesOf repeats that, with each end
 * position as the next start. Tests that need several runs or a kerning of their own call
 * breakLine directly with a run source written here. Several tests run one text under two
 * composition versions to pin both sides of a threshold.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "text/composition/line_breaking.h"
#include "text/composition/line_finishing.h"
#include "text/line_item_list.h"
#include "text/tests/fixed_advance_items.h"
#include "toolbox/char_classes.h"
#include "toolbox/hyphenator.h"

namespace {

using line_test::FixedAdvances;
using line_test::points;
using line_test::pt;

// Printable ASCII stays as it is and any other unit becomes its decimal code in angle brackets, so
// U+00A0 reads "<160>". An expected line can thus tell a no-break space from an ordinary one, and
// a failure message shows characters that would otherwise be invisible.
std::string shown(const std::u16string& s) {
    std::string out;
    for (char16_t c : s) {
        if (c >= 0x20 && c < 0x7F) out += char(c);
        else out += "<" + std::to_string(int(c)) + ">";
    }
    return out;
}

// Story and items describe the same text and are used together by lineAt, so a test calls setText
// first; until then story_ is null and lineAt would dereference it.
class LineBreaking : public ::testing::Test {
protected:
    void SetUp() override { resetHyphenationService(); }
    // Replaces story and items together, because positions in one must match the other. Tests call
    // it repeatedly inside a loop over cases, so the list is reset before it is filled again.
    void setText(const std::u16string& text, const FixedAdvances& a = {}) {
        story_ = std::make_unique<TextCharacters>(text);
        items_.reset();
        fillFixedItems(items_, *story_, a);
    }
    // The line runs from 0 to the width, so lineEnd equals the width only while lineStart stays 0.
    // A test that moves lineStart afterwards shortens the line unless it moves lineEnd too. With
    // the default advances a glyph takes 10 pt and a word space 5 pt, the figures behind the sums
    // in the tests below.
    LineBreakSettings settings(Fixed width) const {
        LineBreakSettings s;
        s.lineStart = 0;
        s.lineEnd = width;
        s.spacing = line_test::hjSet();
        s.hyphenWidth = pt(5);
        s.pilcrowWidth = pt(2);
        s.spaceWidth = pt(5);
        s.enSpaceWidth = pt(6);
        s.start = LineProgress::atLineStart();
        return s;
    }
    // The settings are read only, so each line begins from the same start state and the same count
    // of hyphens in a row. Whatever a line leaves in its end state is not carried into the next
    // call.
    LineBreakResult lineAt(const LineBreakSettings& s, int32_t start, LineRunFacts run = {}) {
        PlainRunSource runs(run);
        return breakLine(s, *story_, items_, start, runs);
    }
    // The text of each line, breaking from the story's start to its end.
    std::vector<std::string> linesOf(const LineBreakSettings& s, std::vector<LineBreakResult>* results = nullptr,
                                     LineRunFacts run = {}) {
        // Two guards keep a breaker that makes no progress from looping for good: the cap of 1000
        // lines and the break below. The expectation on its own would only record the failure and
        // go on.
        std::vector<std::string> out;
        int32_t at = 0;
        while (at < story_->length() && out.size() < 1000) {
            const LineBreakResult r = lineAt(s, at, run);
            std::u16string text;
            for (int32_t p = at; p < r.end.position; ++p) text += char16_t(story_->characterAt(p));
            out.push_back(shown(text));
            // Stored before the progress check, so results and the returned lines have the same
            // count and results[0] belongs to the first line.
            if (results) results->push_back(r);
            EXPECT_GT(r.end.position, at) << "a line takes at least one cluster";
            if (r.end.position <= at) break;
            at = r.end.position;
        }
        return out;
    }
    std::unique_ptr<TextCharacters> story_;
    LineItemList items_;
};

using Lines = std::vector<std::string>;

// Each text is broken to its end, so the expected lists also fix where the rest of the text goes:
// a character that does not end a line must open the next one, never vanish.
TEST_F(LineBreaking, BreakOpportunitiesOfSpacesForcedBreaksAndHyphens) {
    struct Case {
        std::u16string text;
        double width;
        Lines want;
        const char* why;
    };
    // In the first two rows "aaa bbb" takes 30 + 5 + 30 = 65 pt: it fits 70 but not 64, where bbb
    // moves down. The discretionary hyphen needs room for its own 5 pt: 30 + 5 fits 50, while 40 +
    // 5 does not fit 44, so that line ends by glyph count and the character 173 opens the next
    // line. With the en space, 20 + 6 + 60 passes 70 and the line falls back to the space.
    const Case cases[] = {
        {u"aaa bbb ccc", 70, {"aaa bbb ", "ccc"}, "a breaking space ends the line; its trailing space hangs"},
        {u"aaa bbb ccc", 64, {"aaa ", "bbb ", "ccc"}, "a word that does not fit goes to the next line"},
        {u"aaa bbb\u00A0ccc", 70, {"aaa ", "bbb<160>ccc"}, "a non-breaking space is no break opportunity"},
        {u"aaaaaaa\u00A0b", 70, {"aaaaaaa", "<160>b"}, "an overflowing non-breaking space ends the line before it"},
        {u"aa\u2002bbbbbb", 70, {"aa<8194>", "bbbbbb"}, "a fixed-width space breaks"},
        {u"aa\u2007bbbbbb", 70, {"aa<8199>bbbb", "bb"}, "a figure space does not break"},
        {u"aa\u000Bbb", 200, {"aa<11>", "bb"}, "a new column character ends the line"},
        {u"aa\u000Cbb", 200, {"aa<12>", "bb"}, "a new box character"},
        {u"aa\u0007bb", 200, {"aa<7>", "bb"}, "character 7"},
        {u"aa\u2028bb", 200, {"aa<8232>", "bb"}, "a line separator"},
        {u"aa\rbb cc", 200, {"aa<13>", "bb cc"}, "a paragraph end"},
        {u"aa\u2029bb", 200, {"aa<8233>", "bb"}, "a paragraph separator"},
        {u"aaa\u200Bbbb", 50, {"aaa<8203>", "bbb"}, "a zero-width break opportunity"},
        {u"aaa-bbb", 50, {"aaa-", "bbb"}, "after a hard hyphen"},
        {u"aaa\u00ADbbb", 50, {"aaa<173>", "bbb"}, "at a discretionary hyphen that fits with its hyphen"},
        {u"aaaa\u00ADbbb", 44, {"aaaa", "<173>bbb"}, "a discretionary hyphen whose hyphen does not fit"},
        {u"aaaaaaaaaa", 35, {"aaa", "aaa", "aaa", "a"}, "a word wider than the slot: the glyphs that fit"},
        {u"aaaa", 5, {"a", "a", "a", "a"}, "a slot narrower than a glyph still takes one"},
        {u"a\u2060aaaa", 25, {"a<8288>a", "aa", "a"}, "glue has no width and no break"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        setText(c.text);
        EXPECT_EQ(linesOf(settings(pt(c.width))), c.want);
    }
}

// The flags overlap: a soft break is also a forced one, a paragraph end is forced but not soft,
// and a discretionary hyphen also counts as ending with a hyphen, while a hard hyphen is not
// discretionary.
TEST_F(LineBreaking, TheLineEndTellsWhatEndedIt) {
    struct Case {
        std::u16string text;
        bool forced, soft, paragraphEnd, hyphen, discretionary, exhausted;
        const char* why;
    };
    // At 60 pt the rows with a long second word overflow, so the line goes back to its last
    // opportunity. In the rows with a forced break the rest would have fitted, which shows that
    // the character itself ended the line.
    const Case cases[] = {
        {u"aa bbbbbbbb", false, false, false, false, false, false, "a space"},
        {u"aa\u2028bb", true, true, false, false, false, false, "a soft break"},
        {u"aa\u000Bbb", true, false, false, false, false, false, "a new column"},
        {u"aa\rbb", true, false, true, false, false, false, "a paragraph end"},
        {u"aa-bbbbbbbb", false, false, false, true, false, false, "a hard hyphen"},
        {u"aaaa\u00ADbbbbbbb", false, false, false, true, true, false, "a discretionary hyphen"},
        {u"aa", false, false, false, false, false, true, "the story's end"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        setText(c.text);
        const LineBreakResult r = lineAt(settings(pt(60)), 0);
        EXPECT_EQ(r.forcedBreak, c.forced);
        EXPECT_EQ(r.softBreak, c.soft);
        EXPECT_EQ(r.paragraphEnd, c.paragraphEnd);
        EXPECT_EQ(r.endsWithHyphen, c.hyphen);
        EXPECT_EQ(r.discretionaryHyphen, c.discretionary);
        // Running out of text is reported through the outcome and not as a forced break: the last
        // row has every other flag false.
        EXPECT_EQ(r.outcome == LineBreakOutcome::TextExhausted, c.exhausted);
        // The hyphen shown at a discretionary break is no item with an advance in the story, so
        // the end state gives its width apart from the pen: 40 pt of glyphs and 5 pt for the
        // hyphen.
        if (c.discretionary) {
            EXPECT_EQ(points(r.end.state.hyphenWidth), 5);
        }
    }
}

// The pen after "a" is 10 + 1 = 11 pt. A new column then adds 4 + 1 below version 13, giving 16,
// and only 4 from 13, giving 15. The paragraph end alone at version 12 gives 2.5 / 2 + 5 = 6.25.
TEST_F(LineBreaking, ForcedBreaksAdvanceFourPointsAndTheAmountBelowVersion13) {
    struct Case {
        std::u16string text;
        int16_t version;
        double pen;
        const char* why;
    };
    // A glyph of 10 pt and 1 pt per character at minimum spacing.
    const Case cases[] = {
        {u"a\u000Bb", 12, 16, "new column, version 12: 4 pt and the amount"},
        {u"a\u000Bb", 13, 15, "new column, version 13: exactly 4 pt"},
        {u"a\u0007b", 12, 16, "character 7 below 13"},
        {u"a\u000Cb", 13, 15, "new box from 13"},
        {u"a\u2028b", 12, 16, "line separator below 13"},
        {u"a\rb", 13, 15, "a paragraph end with a narrow pilcrow takes at least 4 pt"},
        {u"\rb", 13, 4, "a paragraph end alone on a line"},
        {u"\rb", 12, 6.25, "below 13: half a pilcrow and a space at optimum spacing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        setText(c.text);
        LineBreakSettings s = settings(pt(100));
        s.compositionVersion = c.version;
        s.amounts.characterMinimum = pt(1);
        // Narrower than 4 pt on purpose, so that the least advance decides the version 13 rows:
        // with a wider pilcrow "a\rb" would not show that floor.
        s.pilcrowWidth = pt(2.5);
        const LineBreakResult r = lineAt(s, 0);
        EXPECT_TRUE(r.forcedBreak);
        // Every text has exactly one character after the breaking one, so the line must end just
        // behind the break and include it.
        EXPECT_EQ(r.end.position, c.text.size() - 1);
        EXPECT_EQ(points(r.end.state.penX), c.pen);
    }
}

TEST_F(LineBreaking, ThePenCountsSpacingAmountsAndTrailingSpace) {
    setText(u"ab cd\u2002ef gh");
    LineBreakSettings s = settings(pt(70));
    // The order is word minimum, word optimum, character minimum, character optimum, as the sums
    // below show: a space grows to 5.5 or 6 pt and a glyph to 10.25 or 10.5 pt.
    s.amounts = {pt(0.5), pt(1), pt(0.25), pt(0.5)};
    s.compositionVersion = 12;
    const LineBreakResult r = lineAt(s, 0);
    // ab(2 x 10.25) space(5.5) cd(20.5) en(6 + 0.25) ef(20.5) = 73.25 > 70: ends after the en space.
    EXPECT_EQ(r.end.position, 6);
    // Two pens run side by side: 52.75 pt at minimum spacing, which decides the fit, and 54.5 pt
    // at optimum. Both include the trailing en space, whose width is also given on its own as
    // trailing space.
    EXPECT_EQ(points(r.end.state.penX), 20.5 + 5.5 + 20.5 + 6.25);
    EXPECT_EQ(points(r.end.state.penXOptimum), 21 + 6 + 21 + 6.5);
    EXPECT_EQ(points(r.end.state.trailingSpace), 6.25);
    // These sums hold natural widths without amounts: 5 for the word space and 6 for the en space,
    // although the pen moved by 5.5 and 6.25.
    EXPECT_EQ(points(r.end.state.spaceSum), 5);
    EXPECT_EQ(points(r.end.state.fixedSpaceEnSum), 6);
    EXPECT_EQ(points(r.end.state.trailingFixedEnSum), 6);
    // One en, 6 pt, for each of the five items that take a character amount: the four letters and,
    // at version 12, the en space. The word space adds nothing here.
    EXPECT_EQ(points(r.end.state.enSpaceSum), 6 * 5);

    s.compositionVersion = 13;
    EXPECT_EQ(points(lineAt(s, 0).end.state.penX), 20.5 + 5.5 + 20.5 + 6) << "fixed spaces take no amount from 13";
}

// The whole text is one no-break run of 70 pt in a 55 pt line, so the line still has to end
// somewhere. It does so after the second space, at 20 + 5 + 20 + 5 = 50 pt, and not inside "cc".
TEST_F(LineBreaking, NoBreakRunsKeepWordsTogether) {
    setText(u"aa bb cc");
    LineRunFacts noBreak;
    noBreak.noBreak = true;
    EXPECT_EQ(linesOf(settings(pt(55)), nullptr, noBreak), (Lines{"aa bb ", "cc"}));
}

// Automatic hyphenation is on, yet a line with a hyphen would hold four glyphs at most, as 50 + 5
// pt overflows. Five glyphs on each of the 60 lines show that the word is cut where the glyphs
// fill the width, with no hyphen.
TEST_F(LineBreaking, AThreeHundredCharacterWordInAFiftyPointBox) {
    setText(std::u16string(300, u'x'));
    LineBreakSettings s = settings(pt(50));
    s.hyphenation.automatic = true;
    std::vector<LineBreakResult> results;
    const Lines lines = linesOf(s, &results);
    ASSERT_EQ(lines.size(), 60u);
    for (const std::string& l : lines) EXPECT_EQ(l, "xxxxx");
}

// What counts is how the line ends. A line that breaks for lack of room or at a soft break is
// justified, one that ends its paragraph only under forced justification or when it reaches the
// flush zone and has a word space.
TEST_F(LineBreaking, JustificationAtBreaksAndOnLastLines) {
    struct Case {
        std::u16string text;
        int32_t alignment;
        double flushZone;
        bool justified;
        const char* why;
    };
    // 100 pt lines of 10 pt glyphs and 5 pt spaces.
    const Case cases[] = {
        {u"aaa bbb ccc ddd", 3, 0, true, "a full line is justified"},
        {u"aaa bbb\r", 3, 0, false, "a short last line is not"},
        {u"aaa bbb cc\r", 3, 0, false, "nor one that ends short of the flush zone"},
        {u"aaa bbb cc\r", 3, 30, true, "one that reaches into the flush zone is"},
        {u"aaaaaaaaa\r", 3, 30, false, "a last line without a word space is not"},
        {u"aaa bbb\r", 4, 0, true, "forced justification justifies the last line too"},
        {u"aaa bbb", 4, 0, true, "and the story's last line"},
        {u"aaa bbb", 3, 0, false, "the story's end ends a paragraph"},
        {u"aaa bbb\u2028ccc", 3, 0, true, "a line ended by a soft break is justified"},
        {u"aaa bbb\u000Bccc", 3, 0, false, "a new column ends it like a paragraph"},
        {u"aaa bbb ccc ddd", 0, 0, false, "left aligned lines are never justified"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        setText(c.text);
        LineBreakSettings s = settings(pt(100));
        s.alignment = c.alignment;
        // The zone is measured back from the line's end. "aaa bbb cc" takes 90 of 100 pt and
        // leaves 10, so it is justified with a zone of 30 and not with a zone of 0.
        s.flushZone = pt(c.flushZone);
        const LineBreakResult r = lineAt(s, 0);
        EXPECT_EQ(r.justified, c.justified);
        // Checked in the justified rows only; the test promises nothing about the spacing that an
        // unjustified line reports.
        if (c.justified) {
            EXPECT_NE(r.end.state.charSpacing, kSpacingUnset) << "its spacing was shared out";
        }
    }
}

TEST_F(LineBreaking, AJustifiedLineEndsWhereItsSpacingIsBest) {
    // Word spaces of 5 pt from 50 % to 150 %, no character spacing: seven words fit the
    // 86 pt at 53 % spacing, six at 104 %, nearer the optimum, so the line takes six.
    setText(u"a b c d e f g h i");
    // Seven words need 70 pt of glyphs, which leaves 16 / 6 = 2.67 pt for each space, 53 % of 5.
    // Six need 60 and leave 26 / 5 = 5.2 pt, 104 %. Eight do not fit even at minimum: 80 + 7 x 2.5
    // = 97.5.
    LineBreakSettings s = settings(pt(86));
    s.alignment = kAlignJustify;
    s.spacing = SpacingValues{pt(-0.5), 0, pt(0.5), 0, 0, 0};
    // The same minimum as in the spacing values, here as a length: -50 % of a 5 pt space is -2.5
    // pt. The two must agree, or the fit would be judged at another spacing than the one shared
    // out.
    s.amounts.wordMinimum = pt(-2.5);
    std::vector<LineBreakResult> results;
    const Lines lines = linesOf(s, &results);
    ASSERT_EQ(lines, (Lines{"a b c d e f ", "g h i"}));
    EXPECT_TRUE(results[0].justified);
    // Word spacing is given as a change relative to the space's width: 5.2 / 5 - 1 = 0.04. The
    // tolerance allows for fixed-point rounding.
    EXPECT_NEAR(points(results[0].end.state.wordSpacing), 0.04, 1e-4);

    // Only the alignment changes, so the difference comes from the choice of the best spacing:
    // filled at the minimum, seven words take 70 + 6 x 2.5 = 85 pt and stay on the line.
    s.alignment = kAlignLeft;
    EXPECT_EQ(linesOf(s), (Lines{"a b c d e f g ", "h i"})) << "unjustified lines fill up at minimum spacing";
}

// A tab other than a left one needs the width of the text after it before its own advance is
// known. For "bb", 20 pt wide, the pen after the tab is 60 - 20 = 40 at a right stop and 60 - 10 =
// 50 at a centred one. "1.22" has one digit before its point, hence 60 - 10 = 50.
TEST_F(LineBreaking, TabsAdvanceToTheirStops) {
    struct Case {
        uint8_t kind;
        std::u16string text;
        double penAfterTab;
        const char* why;
    };
    // A stop at 60 pt; glyphs of 10 pt.
    const Case cases[] = {
        {kTabLeft, u"a\tbb", 60, "left: to the stop"},
        {kTabRight, u"a\tbb", 40, "right: the following text ends at the stop"},
        {kTabCentre, u"a\tbb", 50, "centre: the following text centred on the stop"},
        {kTabAlign, u"a\t1.22", 50, "decimal: the point stands at the stop"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        setText(c.text);
        LineBreakSettings s = settings(pt(200));
        TabStopEntry stop;
        stop.kind = c.kind;
        stop.alignCharacter = '.';
        stop.position = pt(60);
        s.tabs.stops = {stop};
        const LineBreakResult r = lineAt(s, 0);
        // The text less the "a" and the tab is what follows the tab, 10 pt a character, so the end
        // pen is traced back to the pen behind the tab. The right tab gives 40 + 20 = 60.
        EXPECT_EQ(points(r.end.state.penX), c.penAfterTab + 10 * double(c.text.size() - 2));
        EXPECT_EQ(r.tabCount, 1);
        EXPECT_TRUE(r.tabBeforeEnd);
    }
}

TEST_F(LineBreaking, ATabIsABreakOpportunityAndAJustifiedTabTakesTheOptimumPen) {
    setText(u"aa\tbbbbbb");
    LineBreakSettings s = settings(pt(100));
    TabStopEntry stop;
    stop.position = pt(50);
    s.tabs.stops = {stop};
    // The tab moves the pen from 20 to 50 and the b's would end at 110, past 100, so the line ends
    // behind the tab and keeps it.
    EXPECT_EQ(linesOf(s), (Lines{"aa<9>", "bbbbbb"}));

    setText(u"a a\tb");
    s.alignment = kAlignJustify;
    // The word minimum is 1 pt below the natural 5 pt, so the minimum and optimum pens differ
    // before the tab: 24 and 25 pt.
    s.amounts = {pt(-1), 0, 0, 0};
    const LineBreakResult r = lineAt(s, 0);
    EXPECT_EQ(points(r.end.state.penX), 60) << "the spaces before the tab at optimum, then to the stop";
    EXPECT_EQ(points(r.end.state.lastTabPosition), 50);

    // The spaces fit at minimum spacing but not at the optimum a tab needs: the line ends
    // before the tab with a forced break.
    setText(u"aaaa \tb");
    // Relies on the justified alignment and the -1 pt minimum set above. "aaaa " takes 40 + 4 = 44
    // pt at minimum, within 44.5, but 45 at the optimum. Position 5 is the tab itself, which is
    // left to the next line and so not counted.
    s.lineEnd = pt(44.5);
    const LineBreakResult before = lineAt(s, 0);
    EXPECT_EQ(before.end.position, 5);
    EXPECT_TRUE(before.forcedBreak);
    EXPECT_EQ(before.tabCount, 0);
}

TEST_F(LineBreaking, IndentHereSetsTheIndentForTheParagraph) {
    setText(u"aa\u001Ebb cc");
    LineBreakSettings s = settings(pt(100));
    s.lineStart = pt(3);
    // The indent is the pen where the character stands, measured with the line's start: 3 pt and
    // two glyphs of 10 pt make 23 pt, stored as 184 eighths.
    LineBreakResult r = lineAt(s, 0);
    EXPECT_EQ(r.end.state.indentLines, kIndentHereLines);
    EXPECT_EQ(r.end.state.indentHere, (3 + 20) * 8) << "in 1/8 pt from the column's left";

    // At a line end with less room than the least line width.
    s.lineEnd = pt(25);
    struct Case {
        int16_t version;
        Lines want;
        bool becameTab;
    } cases[] = {{9, {"aa", "<30>bb ", "cc"}, true}, {10, {"aa<30>", "bb ", "cc"}, false}};
    // "aa" leaves 5 of 25 pt. Version 9 ends the line before the character and reports the change
    // to a tab; version 10 keeps the character at the line's end. Neither sets an indent, so the
    // lines below start at the column's left.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        s.compositionVersion = c.version;
        s.lineStart = 0;
        std::vector<LineBreakResult> results;
        EXPECT_EQ(linesOf(s, &results), c.want);
        EXPECT_EQ(results[0].ruleChangedTab, c.becameTab);
        EXPECT_EQ(results[0].end.state.indentLines, 0);
    }
    // A drop cap or the box's flag switch it off.
    s = settings(pt(100));
    s.box.indentHereOff = true;
    EXPECT_EQ(lineAt(s, 0).end.state.indentLines, 0);
}

TEST_F(LineBreaking, ADropCapHandsItsRightEdgeOnAsTheIndent) {
    // A 2-character drop cap of 10.3 pt glyphs over 3 lines.
    FixedAdvances a;
    // An advance that is no multiple of 1/8 pt, so that rounding shows: two glyphs take 20.6 pt,
    // which becomes 20.5, and the line start of 2 pt brings the indent to 22.5 pt, or 180 eighths.
    a.glyph = pt(10.3);
    setText(u"Ab cc dd ee", a);
    LineBreakSettings s = settings(pt(200));
    s.lineStart = pt(2);
    s.alignment = kAlignJustify;
    s.dropCap = {2, 3};
    const LineBreakResult r = lineAt(s, 0);
    EXPECT_TRUE(r.dropCapEnded);
    // The indent holds for as many lines as the drop cap is high, the second value of the setting;
    // the first is its count of characters.
    EXPECT_EQ(r.end.state.indentLines, 3);
    EXPECT_EQ(r.end.state.indentHere, (20 + 2) * 8 + 4) << "the pen rounded down to 1/8 pt: 20.5";
    EXPECT_EQ(points(r.dropCapRight), 22.5);
    // One 6 pt en for each of the six letters of "cc dd ee"; "Ab" and the word spaces add none.
    EXPECT_EQ(points(r.end.state.enSpaceSum), 6 * 6) << "the drop cap's characters take no spacing";

    s.dropCap = {};
    EXPECT_FALSE(lineAt(s, 0).dropCapEnded);
    EXPECT_EQ(lineAt(s, 0).end.state.indentLines, 0);
}

// Adds a hyphenator opened straight from the dictionary, apart from the breaker, so that the
// long-text test can ask it for a word's points and compare. These tests need the US English
// dictionary on the machine.
class LineHyphenating : public LineBreaking {
protected:
    void SetUp() override {
        // The override replaces the base version, so it must call it, or the hyphenation service
        // would not be reset. A failed assertion in SetUp keeps the test body from running, so
        // oracle_ is never null there.
        LineBreaking::SetUp();
        oracle_ = Hyphenator::open(hyphenationFolder() + "/hyph_en_US.dic");
        ASSERT_TRUE(oracle_) << "hyphen-en-us is not installed";
    }
    // Two characters before a hyphen are enough here, which admits early points in a word; a test
    // that wants a stricter minimum sets it afterwards.
    LineBreakSettings hyphenating(Fixed width) const {
        LineBreakSettings s = settings(width);
        s.hyphenation.automatic = true;
        s.hyphenation.minimumBefore = 2;
        return s;
    }
    std::unique_ptr<Hyphenator> oracle_;
};

TEST_F(LineHyphenating, AWordThatDoesNotFitBreaksAtItsLastPointThatFits) {
    setText(u"an hyphenation");
    // "an " 25 pt, "hyphen" 60 and the hyphen 5: 90.
    std::vector<LineBreakResult> results;
    EXPECT_EQ(linesOf(hyphenating(pt(95)), &results), (Lines{"an hyphen", "ation"}));
    EXPECT_TRUE(results[0].automaticHyphen);
    EXPECT_TRUE(results[0].endsWithHyphen);
    EXPECT_EQ(points(results[0].end.state.hyphenWidth), 5);
    EXPECT_FALSE(results[1].endsWithHyphen);
}

// From version 13 a hyphen fits with its kerning to the glyph before it: "an hyphen" and
// its hyphen take 90 pt, and a kerning of -1 pt lets them fit in 89.
TEST_F(LineHyphenating, FromVersion13AHyphenFitsWithItsKerning) {
    // Gives the same kerning for every position and records each question, so a test sees both the
    // effect on the fit and whether, and with which glyph, the breaker asked. The method is const,
    // hence the mutable list.
    struct HyphenKerned : PlainRunSource {
        Fixed kern = 0;
        mutable std::vector<std::pair<int32_t, uint16_t>> asked;
        Fixed hyphenKerningAt(int32_t position, uint16_t glyph) const override {
            asked.emplace_back(position, glyph);
            return kern;
        }
    };
    struct Case {
        const char* why;
        int16_t version;
        Fixed width, kern;
        bool hyphenAfterN;  // the first line is "an hyphen" with a hyphen
    };
    // The need is 90 pt plus the kerning: 89 fits 89 and 91 fits 91, but 91 does not fit 90. Below
    // version 13 it stays 90 whatever the kerning, which turns the results for 89 and 90 round.
    const Case cases[] = {
        {"a kerning that makes it fit", 13, pt(89), -pt(1), true},
        {"without kerning it does not fit", 13, pt(89), 0, false},
        {"below version 13 the kerning is not counted", 12, pt(89), -pt(1), false},
        {"a kerning that makes it too wide", 13, pt(90), pt(1), false},
        {"the same below version 13", 12, pt(90), pt(1), true},
        {"a hyphen that fits to the point", 13, pt(91), pt(1), true},
    };
    setText(u"an hyphenation");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        LineBreakSettings s = hyphenating(c.width);
        s.compositionVersion = c.version;
        HyphenKerned runs;
        runs.kern = c.kern;
        const LineBreakResult r = breakLine(s, *story_, items_, 0, runs);
        // "an hyphen" has nine characters. A line that ends elsewhere, or there without an
        // automatic hyphen, counts as a miss; where it ends instead is not fixed.
        EXPECT_EQ(r.automaticHyphen && r.end.position == 9, c.hyphenAfterN) << "ends at " << r.end.position;
        // Below the threshold the breaker must not even ask, which is stricter than ignoring the
        // answer.
        if (c.version < 13) {
            EXPECT_TRUE(runs.asked.empty());
            continue;
        }
        // Asked for the last character before each point the walk reaches, with its glyph.
        ASSERT_FALSE(runs.asked.empty());
        for (const auto& [position, glyph] : runs.asked)
            EXPECT_EQ(glyph, items_.glyphId(items_.glyphIndexAt(position, nullptr))) << position;
        // Position 8 is the last letter before the break at 9. The hyphen is kerned to the glyph
        // it follows, not to the one that starts the next line.
        EXPECT_TRUE(std::count(runs.asked.begin(), runs.asked.end(),
                               std::pair<int32_t, uint16_t>(8, items_.glyphId(items_.glyphIndexAt(8, nullptr)))))
            << "the n of hyphen";
    }
}

// The counter holds how many more hyphens may follow and stops them at 0, but a limit of 8 leaves
// it unread: the first row hyphenates with a counter of 0. Without a hyphen the word moves down
// and is cut by glyphs: "hyphenati" takes 90 of 95 pt. In the last row 95 - 25 = 70 pt are left at
// the word, less than the zone of 80; on the next line the full 95 pt exceed it and the word is
// hyphenated.
TEST_F(LineHyphenating, HyphenationRulesStopAutomaticHyphens) {
    struct Case {
        int16_t limit, counter;
        bool automatic;
        bool noHyphenationRun;
        Fixed zone;
        Lines want;
        const char* why;
    };
    const Case cases[] = {
        {8, 0, true, false, 0, {"an hyphen", "ation"}, "no limit"},
        {2, 1, true, false, 0, {"an hyphen", "ation"}, "one more hyphen allowed"},
        {2, 0, true, false, 0, {"an ", "hyphenati", "on"}, "the hyphens in a row used up"},
        {8, 8, false, false, 0, {"an ", "hyphenati", "on"}, "automatic hyphenation off"},
        {8, 8, true, true, 0, {"an ", "hyphenati", "on"}, "a run marked not to hyphenate"},
        {8, 8, true, false, pt(80), {"an ", "hyphen", "ation"},
         "a zone wider than the room left at the word: the word starts the next line"},
    };
    setText(u"an hyphenation");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        LineBreakSettings s = hyphenating(pt(100));
        s.lineEnd = pt(95);
        s.hyphenation.automatic = c.automatic;
        s.hyphenation.inRowLimit = c.limit;
        s.hyphensInRowCounter = c.counter;
        s.hyphenation.zone = c.zone;
        LineRunFacts run;
        run.noHyphenation = c.noHyphenationRun;
        EXPECT_EQ(linesOf(s, nullptr, run), c.want);
    }
}

TEST_F(LineHyphenating, AJustifiedWordSqueezedBelowOptimumIsWalkedWithItsPointsFromVersion11) {
    // "a hyphenation" fits the 123 pt at minimum word spacing (122.5) but not at the
    // optimum (125): from version 11 the word is walked again with its points, and the
    // squeezed break stays the better one.
    setText(u"a hyphenation b");
    LineBreakSettings s = hyphenating(pt(123));
    s.alignment = kAlignJustify;
    s.spacing = SpacingValues{pt(-0.5), 0, pt(0.5), 0, 0, 0};
    s.amounts.wordMinimum = pt(-2.5);
    for (int16_t version : {10, 11}) {
        SCOPED_TRACE(version);
        s.compositionVersion = version;
        const LineBreakResult r = lineAt(s, 0);
        // Position 14 is behind the space after the word, so both versions keep the whole word on
        // the line. Only the count of attempts tells that version 11 walked it a second time.
        EXPECT_EQ(r.end.position, 14);
        EXPECT_EQ(r.attempts, version >= 11 ? 1 : 0);
    }
}

// Each block runs one text just below and at the version where a rule changes, so a threshold that
// moves by one fails on one side.
TEST_F(LineHyphenating, VersionThresholdsOnBothSides) {
    {
        SCOPED_TRACE("an en dash breaks and ends a line with a hyphen from 13");
        setText(u"aaa\u2013bbbbbb");
        LineBreakSettings s = settings(pt(60));
        s.compositionVersion = 12;
        // At version 12 the dash is an ordinary glyph and six glyphs fill the 60 pt. At 13 the
        // break behind it is taken, although two more letters would fit.
        EXPECT_EQ(linesOf(s), (Lines{"aaa<8211>bb", "bbbb"}));
        s.compositionVersion = 13;
        std::vector<LineBreakResult> results;
        EXPECT_EQ(linesOf(s, &results), (Lines{"aaa<8211>", "bbbbbb"}));
        EXPECT_TRUE(results[0].endsWithHyphen);
    }
    {
        SCOPED_TRACE("a tab's advance counts as trailing space from 10");
        setText(u"a\tbbbbbbbbbb");
        LineBreakSettings s = settings(pt(100));
        TabStopEntry stop;
        stop.position = pt(50);
        s.tabs.stops = {stop};
        s.compositionVersion = 9;
        // The b's need 100 pt and only 50 are left after the stop, so the tab ends the line. Its
        // advance, from 10 to 50, is the 40 pt that count as trailing space from version 10.
        EXPECT_EQ(points(lineAt(s, 0).end.state.trailingSpace), 0);
        s.compositionVersion = 10;
        EXPECT_EQ(points(lineAt(s, 0).end.state.trailingSpace), 40);
    }
    {
        SCOPED_TRACE("an automatic hyphen takes the run's tracking below 13");
        setText(u"an hyphenation");
        LineBreakSettings s = hyphenating(pt(95));
        LineRunFacts tracked;
        tracked.tracking = pt(1);
        s.compositionVersion = 12;
        EXPECT_EQ(points(lineAt(s, 0, tracked).end.state.hyphenWidth), 6);
        s.compositionVersion = 13;
        EXPECT_EQ(points(lineAt(s, 0, tracked).end.state.hyphenWidth), 5);
    }
}

// Checks the breaker against the dictionary over some 100000 characters instead of chosen
// examples: each automatic hyphen must stand at a point the hyphenator gives for the whole word,
// keep the minimum before it and fit the line.
TEST_F(LineHyphenating, EveryHyphenOfALongTextSitsAtALibhyphenPoint) {
    const char* words[] = {"composition", "typography", "hyphenation", "paragraph", "justification",
                           "characteristically", "information", "a", "of", "the", "incomprehensible",
                           "internationalization", "electroencephalograph", "page", "layout", "program"};
    std::u16string text;
    // A fixed seed and unsigned arithmetic, which wraps by definition, make the same text on each
    // run, so a failure can be repeated.
    uint32_t seed = 12345;
    while (text.size() < 100000) {
        seed = seed * 1103515245u + 12345u;
        const char* w = words[(seed >> 16) % std::size(words)];
        text += std::u16string(w, w + std::strlen(w));
        text += (seed >> 8) % 13 == 0 ? u'\r' : u' ';
    }
    setText(text);
    const int32_t widths[] = {95, 130, 175};
    int32_t hyphens = 0;
    for (int32_t width : widths) {
        SCOPED_TRACE(width);
        LineBreakSettings s = hyphenating(pt(width));
        s.hyphenation.minimumBefore = 3;
        int32_t at = 0;
        while (at < story_->length()) {
            const LineBreakResult r = lineAt(s, at);
            ASSERT_GT(r.end.position, at);
            if (r.automaticHyphen) {
                ++hyphens;
                // Widens from the break in both directions to recover the whole word. Going back
                // to the word's start, not the line's, matters when a long word is broken twice:
                // the hyphenator counts its points from the word's start.
                int32_t from = r.end.position, to = r.end.position;
                while (from > 0 && CharIsClassP(story_->characterAt(from - 1))) --from;
                while (to < story_->length() && CharIsClassP(story_->characterAt(to))) ++to;
                std::string word;
                for (int32_t p = from; p < to; ++p) word += char(story_->characterAt(p));
                const std::vector<int> breaks = oracle_->breaks(word);
                const int before = r.end.position - from;
                EXPECT_NE(std::find(breaks.begin(), breaks.end(), before), breaks.end()) << word << " after " << before;
                EXPECT_GE(before, 3) << word;
                // The pen does not include the hyphen, so the two are added before they are
                // compared with the width.
                EXPECT_LE(points(r.end.state.penX + r.end.state.hyphenWidth), width) << word;
            }
            at = r.end.position;
        }
    }
    // Keeps the test from passing with nothing checked, as it would if no line ended with an
    // automatic hyphen.
    EXPECT_GT(hyphens, 100);
}

// The flags are weighed in order: the space flag first, then special, then control. The word-space
// flag only chooses between the two kinds of space; without the space flag the item is a glyph.
TEST(LineItemClasses, FlagsChooseTheClass) {
    struct Case {
        uint16_t flags;
        int32_t cls;
    } cases[] = {
        {kItemFlagSpace | kItemFlagWordSpace, kItemWordSpace},
        {kItemFlagSpace, kItemFixedSpace},
        {kItemFlagSpace | kItemFlagSpecial | kItemFlagControl, kItemFixedSpace},
        {kItemFlagSpecial | kItemFlagControl, kItemSpecial},
        {kItemFlagControl, kItemControl},
        {kItemFlagWordSpace, kItemGlyph},
        {0, kItemGlyph},
    };
    for (const Case& c : cases) EXPECT_EQ(lineItemClass(c.flags), c.cls) << c.flags;
    // An index outside the list, here any index since it is empty, reads as a control item, so a
    // caller may look one place past either end.
    LineItemList items;
    EXPECT_EQ(lineItemClassAt(items, 0), kItemControl);
    EXPECT_EQ(lineItemClassAt(items, -1), kItemControl);
}

}  // namespace

namespace {

// Runs that start at given positions, each with its facts, and a kerning that every glyph
// after a break holds.
class SplitRuns : public LineRunSource {
public:
    // Must be sorted by start and hold at least one run, since runAt reads runs[i] without
    // checking for an empty list.
    std::vector<std::pair<int32_t, LineRunFacts>> runs;  // by start
    Fixed kern = 0;
    // Finds the last run that starts at or before the position and tells where the next one
    // begins. With runs at 0 and 4, position 3 gives the first run and 4, position 5 the second
    // and INT32_MAX, meaning no further change.
    LineRunFacts runAt(int32_t position, int32_t* nextChange) const override {
        size_t i = 0;
        while (i + 1 < runs.size() && runs[i + 1].first <= position) ++i;
        *nextChange = i + 1 < runs.size() ? runs[i + 1].first : INT32_MAX;
        return runs[i].second;
    }
    Fixed kernAfterBreak(int32_t) const override { return kern; }
};

// Runs made with different words differ in one attribute only, and runs made with the same word
// are equal, which separates a real change from a mere run boundary.
LineRunFacts runWithWord(uint32_t word) {
    LineRunFacts f;
    f.attributeWords[0] = word;
    return f;
}

TEST_F(LineBreaking, TheFactsOfEachRunChangeTheBreaks) {
    struct Case {
        const char* why;
        std::u16string text;
        Fixed width;
        int16_t version;
        SplitRuns runs;
        Lines expected;
    };
    // Both have a boundary at 4, in the middle of "aaaabbbb"; in sameRuns the attributes on either
    // side are equal, so any difference in the result comes from the attributes and not from the
    // boundary.
    SplitRuns twoRuns;
    twoRuns.runs = {{0, runWithWord(1)}, {4, runWithWord(2)}};
    SplitRuns sameRuns;
    sameRuns.runs = {{0, runWithWord(1)}, {4, runWithWord(1)}};
    SplitRuns kerned;
    kerned.runs = {{0, {}}};
    kerned.kern = pt(2);
    SplitRuns inline13;
    LineRunFacts goesOn;
    goesOn.paragraphEndGoesOn = true;
    inline13.runs = {{0, goesOn}};
    const Case cases[] = {
        {"a changed run inside a word fits whole or the line ends before it", u"aaaabbbb", pt(60), 13, twoRuns,
         {"aaaa", "bbbb"}},
        {"from version 10 on", u"aaaabbbb", pt(60), 10, twoRuns, {"aaaa", "bbbb"}},
        {"below version 10 the clusters that fit", u"aaaabbbb", pt(60), 9, twoRuns, {"aaaabb", "bb"}},
        {"runs of the same attributes are no change", u"aaaabbbb", pt(60), 13, sameRuns, {"aaaabb", "bb"}},
        {"below version 13 a glyph after a break takes its kerning back", u"aa b", pt(34), 12, kerned, {"aa b"}},
        {"from version 13 it does not", u"aa b", pt(34), 13, kerned, {"aa ", "b"}},
        {"a paragraph end whose style keeps it in the line", u"ab\rcd", pt(200), 13, inline13, {"ab<13>cd"}},
    };
    // At 60 pt the a's leave 20 for a changed run of 40, so from version 10 the line ends at 4;
    // otherwise six glyphs fit. "aa b" takes 20 + 5 + 10 = 35 pt, over 34, and fits only when the
    // 2 pt of kerning are taken back.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        setText(c.text);
        LineBreakSettings s = settings(c.width);
        s.compositionVersion = c.version;
        std::vector<std::string> out;
        for (int32_t at = 0; at < story_->length() && out.size() < 20;) {
            const LineBreakResult r = breakLine(s, *story_, items_, at, c.runs);
            std::u16string text;
            for (int32_t p = at; p < r.end.position; ++p) text += char16_t(story_->characterAt(p));
            out.push_back(shown(text));
            if (r.end.position <= at) break;
            at = r.end.position;
        }
        EXPECT_EQ(out, c.expected);
    }
}

// A changed run measured at a line far to the right: the line start, the pen and the run's
// width together pass the 32-bit range, and the run must still not fit a line it overflows.
TEST_F(LineBreaking, AChangedRunNearTheTopOfTheRangeStillEndsTheLine) {
    SplitRuns twoRuns;
    twoRuns.runs = {{0, runWithWord(1)}, {4, runWithWord(2)}};
    setText(u"aaaabbbb");
    LineBreakSettings s = settings(pt(60));
    s.compositionVersion = 13;
    struct Case {
        const char* why;
        Fixed lineStart;
    };
    // In the second row the line ends 10 pt below INT32_MAX, while the b's would end at start +
    // 80, 10 pt above it. A sum that wrapped would turn negative and seem to fit. The first row is
    // the same line at zero, for comparison.
    const Case cases[] = {
        {"at zero", 0},
        {"start + pen + width passes INT32_MAX", INT32_MAX - pt(70)},
        {"the line ends at INT32_MAX", INT32_MAX - pt(60)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        s.lineStart = c.lineStart;
        // This sum stays in range in every row: the largest start is 60 pt below INT32_MAX, so the
        // end is at most INT32_MAX itself.
        s.lineEnd = c.lineStart + pt(60);
        const LineBreakResult first = breakLine(s, *story_, items_, 0, twoRuns);
        EXPECT_EQ(first.end.position, 4) << "the run of b's does not fit after the a's";
    }
}

TEST_F(LineBreaking, SmallCapsGlyphsHyphenateWithTheSmallCapsHyphen) {
    setText(u"an hyphenation");
    LineBreakSettings s = settings(pt(95));
    s.hyphenation.automatic = true;
    s.hyphenation.minimumBefore = 2;
    LineRunFacts run;
    // The widths differ so that the result tells which hyphen was used. Both fit 95 pt, 85 + 5 =
    // 90 and 85 + 8 = 93, so the break stays at 9 and only the reported width changes.
    run.hyphenWidth = pt(5);
    run.smallCapsHyphenWidth = pt(8);
    run.smallCaps = true;
    SplitRuns runs;
    runs.runs = {{0, run}};
    for (const bool caseMapped : {false, true}) {
        SCOPED_TRACE(caseMapped ? "small caps" : "plain");
        // The run is marked small caps in both rounds, so the glyph's own flag decides. It is
        // written in either round because the items are shared between them.
        for (int32_t i = 0; i < items_.itemCount(); ++i) items_.setItemFlag(i, kGlyphCaseMapped, caseMapped);
        const LineBreakResult r = breakLine(s, *story_, items_, 0, runs);
        EXPECT_EQ(r.end.position, 9);
        EXPECT_TRUE(r.automaticHyphen);
        EXPECT_EQ(r.end.state.hyphenWidth, caseMapped ? pt(8) : pt(5));
    }
}

}  // namespace
