/*
 * Composes short stories line by line with fixed character advances and checks where the lines
 * break, where they stand and what state they leave behind. Most tests set up a phase, adjust its
 * first paragraph format, and run a driver loop that starts a fresh column, feeds each line's end
 * in as the next line's start and keeps a copy of every finished line. The phase's items outlive
 * such a run, so composing the same phase again also tests hyphens that an earlier run put in. A
 * last group of tests measures with a real font instead of fixed numbers.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/composition/scratch_lines.h"
#include "text/composition/composition_text_state.h"
#include "text/composition/line_breaking.h"
#include "text/composition/line_composer.h"
#include "text/composition/line_finishing.h"
#include "text/composition/line_hyphenation.h"
#include "text/tests/fixed_advance_phase.h"
#include "text/tests/fonted_story_fixture.h"
#include "text/composition/character_widths.h"
#include "fonts/font_cache_entry.h"

namespace {

// Dividing by 65536 is exact in a double, so fractions such as 17.5 can be compared with EXPECT_EQ
// and need no tolerance.
double points(Fixed v) { return v / 65536.0; }

// A snapshot of one finished line. The scratch lines and the line state are reused for the next
// line, so everything a test wants to look at later has to be copied here.
struct Composed {
    int32_t start = 0, next = 0;
    LineScratchItem main;
    RuleScratchItem ruleAbove, ruleBelow;
    LineState state;
};

// A phase whose paragraphs have tab stops and whose run font has measures of its own.
class MeasuredPhase : public FixedAdvancePhase, public LineComposerSources {
public:
    // The shared base is the most derived class's to build: it reads this phase's own
    // job, built after the bases and before any use.
    MeasuredPhase(std::u16string text, Fixed width, Fixed height, Fixed advance)
        : CompositionContext(&job_), FixedAdvancePhase(std::move(text), width, height, advance) {}
    // The same settings serve every position, so a test sets tabs once for the whole story.
    TabSettings tabSettingsAt(int32_t) const override { return tabs; }
    const LineRunSource& runSource() const override { return runs; }
    LineFontMeasures fontMeasuresAt(int32_t) const override { return font; }
    TabSettings tabs;
    // Plain runs whose glyphs kern with a hyphen after them by `hyphenKern`.
    struct KernedRuns : PlainRunSource {
        // Both arguments are ignored: any glyph kerns with a following hyphen by the same amount.
        // Zero, the default, leaves the plain widths, and a negative value pulls the hyphen
        // closer.
        Fixed hyphenKerningAt(int32_t, uint16_t) const override { return hyphenKern; }
        Fixed hyphenKern = 0;
    } runs;
    // The hyphenation tests expect a hyphen 5 pt wide from this phase, so their numbers depend on
    // these measures.
    LineFontMeasures font{pt(10), pt(10), pt(2), pt(5)};

private:
    CompositionJob job_{nullptr};
};

class LineComposer : public ::testing::Test {
protected:
    // The hyphenation service is shared between tests, so it is reset before each one to keep an
    // earlier test from influencing the breaks of a later one.
    void SetUp() override { resetHyphenationService(); }
    // Replaces the whole line state, so a test that wants another column or continue position must
    // set it after this call. The box size is read at each call, which lets a test change boxWidth
    // and compose the same phase again. The phase's items are not touched.
    static void startColumn(FixedAdvancePhase& phase) {
        LineState& ls = phase.lineState;
        ls = LineState{};
        ls.columnLeft = 0;
        ls.columnRight = phase.boxWidth;
        ls.columnBottom = ls.textAreaBottom = phase.boxHeight;
        ls.firstLineOfColumn = true;
    }
    // Composes line after line from the story's start until the story or the column ends.
    static std::vector<Composed> composeAll(FixedAdvancePhase& phase, LineStatus* ended = nullptr) {
        startColumn(phase);
        std::vector<Composed> out;
        LineState& ls = phase.lineState;
        int32_t at = 0;
        // The cap of 1000 lines stops a composition that advances without ever reaching an end. A
        // test can tell the cap was hit by the number of lines.
        while (at < phase.storyLength() && out.size() < 1000) {
            LineParagraphFormat fmt;
            phase.paragraphFormatAt(at, &fmt);
            // The first-line indent belongs only to the line that starts the paragraph. For any
            // later line it is set back to zero, since the line state carries over from one line
            // to the next.
            ls.firstLineIndent = at == fmt.start ? fmt.firstLineIndent : 0;
            // The status is put back before every line, and any other value after the call means
            // that the line was not placed and the loop ends.
            phase.setStatus(lineKindStoryEnd);
            int32_t next = composeLines(nullptr, at, ls, phase.scratchLines, phase.slotFinder(), phase.lines, phase);
            // The line's items changed (a hyphen put in): the driver composes it again.
            if (next == at && phase.status() == lineKindStoryEnd)
                next = composeLines(nullptr, at, ls, phase.scratchLines, phase.slotFinder(), phase.lines, phase);
            // Stored before the break, so the caller sees the status that ended the loop. For an
            // empty story the loop body never runs and the caller's value stays as it was.
            if (ended) *ended = phase.status();
            if (phase.status() != lineKindStoryEnd) break;
            out.push_back({at, next, phase.scratchLines.main, phase.scratchLines.ruleAbove, phase.scratchLines.ruleBelow, ls});
            EXPECT_GT(next, at);
            if (next <= at) break;
            // Cleared only once a line has been kept, so a repeated first line is still composed
            // as the first of its column.
            ls.firstLineOfColumn = false;
            at = next;
        }
        return out;
    }
    // Renders the story text between each line's start and the next line's start, with characters
    // outside printable ASCII as their number: a return becomes <13>. An inserted hyphen never
    // appears, because it is an item of the line and not a character of the story; a hyphenated
    // line reads "an hyphen".
    static std::vector<std::string> texts(const FixedAdvancePhase& phase, const std::vector<Composed>& lines) {
        std::vector<std::string> out;
        for (const Composed& c : lines) {
            std::string t;
            for (int32_t p = c.start; p < c.next; ++p) {
                const char16_t ch = phase.text[size_t(p)];
                t += ch >= 0x20 && ch < 0x7F ? std::string(1, char(ch)) : "<" + std::to_string(int(ch)) + ">";
            }
            out.push_back(t);
        }
        return out;
    }
};

using Lines = std::vector<std::string>;

TEST_F(LineComposer, ComposesLinesOfWordsAndPlacesThemDownTheColumn) {
    // The first two words take 30 + 5 + 30 = 65 pt of the 70, and ccc would end at 100 pt, so the
    // line breaks after the second space.
    FixedAdvancePhase phase(u"aaa bbb ccc\rdd", pt(70), pt(200), pt(10));
    phase.spaceAdvance = pt(5);
    // The space width is set before the items are built, so that the items take it on.
    phase.buildItems();
    const std::vector<Composed> lines = composeAll(phase);
    ASSERT_EQ(texts(phase, lines), (Lines{"aaa bbb ", "ccc<13>", "dd"}));
    for (size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(i);
        const LineScratchItem& m = lines[i].main;
        EXPECT_EQ(points(m.top), 12.0 * double(i));
        EXPECT_EQ(points(m.baseline), 12.0 * double(i + 1));
        EXPECT_EQ(points(m.left), 0);
        EXPECT_EQ(m.startOffset, lines[i].start);
        EXPECT_EQ(m.firstItem, lines[i].start) << "one item per character";
        EXPECT_EQ(m.itemCount, lines[i].next - lines[i].start);
    }
    EXPECT_FALSE(lines[0].main.endsWithForcedBreak);
    EXPECT_TRUE(lines[1].main.endsWithForcedBreak);
    EXPECT_TRUE(lines[1].main.endsParagraph);
    EXPECT_EQ(lines[1].state.lastBreakCharacter, 13u);
    EXPECT_TRUE(lines[2].main.lastLine);
    EXPECT_TRUE(phase.endOfText);
}

TEST_F(LineComposer, AlignmentAndIndentsPlaceTheLine) {
    struct Case {
        uint8_t alignment;
        double left, first, right;
        // The trailing space does not count towards the placing: centred gives (100 - 65) / 2 =
        // 17.5, and right with a 10 pt indent gives 100 - 10 - 65 = 25.
        double wantLeft;
        bool justified;
        const char* why;
    };
    // "aaa bbb " 65 pt of text in a 100 pt column.
    const Case cases[] = {
        {kAlignLeft, 0, 0, 0, 0, false, "left"},
        {kAlignLeft, 10, 5, 0, 15, false, "left and first-line indents"},
        {kAlignCentre, 0, 0, 0, 17.5, false, "centred"},
        {kAlignRight, 0, 0, 10, 25, false, "right, less the right indent"},
        {kAlignJustify, 0, 0, 0, 0, true, "justified"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        FixedAdvancePhase phase(u"aaa bbb cccccc", pt(100), pt(200), pt(10));
        phase.spaceAdvance = pt(5);
        phase.buildItems();
        phase.formats[0].alignment = c.alignment;
        phase.formats[0].leftIndent = pt(c.left);
        phase.formats[0].firstLineIndent = pt(c.first);
        phase.formats[0].rightIndent = pt(c.right);
        phase.formats[0].justifiedSpacing = SpacingValues{pt(-0.25), 0, pt(0.5), 0, 0, 0};
        const std::vector<Composed> lines = composeAll(phase);
        ASSERT_GE(lines.size(), 2u);
        // The line ends after "aaa bbb " in every case, because cccccc would need another 60 pt
        // after the 70 already used. Only the placing differs between the cases.
        EXPECT_EQ(lines[0].next, 8);
        EXPECT_EQ(points(lines[0].main.left), c.wantLeft);
        EXPECT_EQ(lines[0].main.justified, c.justified);
        if (c.justified) {
            EXPECT_EQ(points(lines[0].main.right), 100) << "a justified line reaches the line end";
        }
        if (c.alignment == kAlignLeft) {
            EXPECT_EQ(points(lines[1].main.left), c.left) << "the first-line indent is the first line's alone";
        }
    }
}

// Indents of a stored format may lie anywhere in the 16.16 range: a left and a first-line
// indent whose sum passes it put the line far to the right, never back at the column's edge.
TEST_F(LineComposer, IndentsWhoseSumPassesTheRangeDoNotWrapToTheColumnEdge) {
    FixedAdvancePhase phase(u"aaa bbb cccccc", pt(100), pt(200), pt(10));
    phase.spaceAdvance = pt(5);
    phase.buildItems();
    // These are 27144 pt and 28672 pt. Their sum, 55816 pt, is beyond the 16.16 range of just
    // under 32768, and a wrapped 32-bit sum would read -9720 pt.
    phase.formats[0].leftIndent = 0x6A080000;
    phase.formats[0].firstLineIndent = 0x70000000;
    const std::vector<Composed> lines = composeAll(phase);
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines[0].main.left, 0);
}

// A module or a damaged file may set any 16.16 value: the extreme leadings, spaces and
// indents of both signs compose without overflow (the sums are held, never wrapped), and
// a line pushed past the column's end ends it rather than coming back at the top.
TEST_F(LineComposer, ExtremeLeadingSpacesAndIndentsNeverWrapTheLines) {
    // The order must match the array of field pointers in the loop below, since a value of this
    // enum is used as the index into it.
    enum Value { kLeading, kSpaceBefore, kSpaceAfter, kLeft, kFirst, kRight };
    struct Case {
        Value value;
        bool incremental;
    };
    const Case cases[] = {{kLeading, false}, {kLeading, true}, {kSpaceBefore, false}, {kSpaceAfter, false},
                          {kLeft, false},    {kFirst, false},  {kRight, false}};
    // Seven cases by six values give 42 compositions. Most of them check only that composing comes
    // to an end; the positions are checked for positive leading that is not incremental.
    for (const Case& c : cases)
        for (Fixed v : {INT32_MIN, INT32_MIN + 1, -1, 1, INT32_MAX - 1, INT32_MAX}) {
            SCOPED_TRACE(testing::Message() << int(c.value) << (c.incremental ? " incremental " : " ") << v);
            FixedAdvancePhase phase(u"aaa bbb\rccc ddd\ree", pt(100), pt(200), pt(10));
            phase.spaceAdvance = pt(5);
            phase.buildItems();
            for (LineParagraphFormat& f : phase.formats) {
                if (c.incremental) f.flags |= kParagraphIncrementalLeading;
                // Pointers to the six fields let one loop body set whichever field the case names.
                // The array is built anew for each format, as the pointers lead into that format.
                Fixed* field[] = {&f.leading, &f.spaceBefore, &f.spaceAfter, &f.leftIndent, &f.firstLineIndent, &f.rightIndent};
                *field[c.value] = v;
            }
            LineStatus ended = 0;
            const std::vector<Composed> lines = composeAll(phase, &ended);
            // Staying under the driver's cap shows that the story or the column ended the loop.
            EXPECT_LT(lines.size(), 1000u);
            for (size_t i = 0; i < lines.size(); ++i) {
                SCOPED_TRACE(i);
                const LineScratchItem& m = lines[i].main;
                if (c.value == kLeading && !c.incremental && v > 0) {
                    EXPECT_GE(m.top, 0) << "a line below the last is never placed above the column";
                    // Baselines may repeat but must not go back up. The first line has no
                    // predecessor to compare with.
                    if (i > 0) {
                        EXPECT_GE(m.baseline, lines[i - 1].main.baseline);
                    }
                }
            }
            // A leading of almost 32768 pt leaves no room for a second line in a 200 pt column. At
            // most the first line is kept, and the loop ends with a status other than the ordinary
            // one because text remains.
            if (c.value == kLeading && !c.incremental && v >= INT32_MAX - 1) {
                EXPECT_LE(lines.size(), 1u) << "the second line lies past the column";
                EXPECT_NE(ended, lineKindStoryEnd);
            }
        }
}

TEST_F(LineComposer, AJustifiedLineStretchedPastTheMaximumIsMarked) {
    // "aa bb " leaves 45 pt for one word space that may grow by half its 5 pt.
    FixedAdvancePhase phase(u"aa bb cccccccccc dd", pt(100), pt(200), pt(10));
    phase.spaceAdvance = pt(5);
    phase.buildItems();
    phase.formats[0].alignment = kAlignJustify;
    phase.formats[0].justifiedSpacing = SpacingValues{pt(-0.25), 0, pt(0.5), 0, 0, 0};
    const std::vector<Composed> lines = composeAll(phase);
    // The ten c's take 100 pt, exactly the column's width, so the word fits on a line of its own;
    // its trailing space stays on that line although it lies past the end.
    ASSERT_EQ(texts(phase, lines), (Lines{"aa bb ", "cccccccccc ", "dd"}));
    EXPECT_TRUE(lines[0].main.justified);
    EXPECT_TRUE(lines[0].main.stretched);
    EXPECT_EQ(points(lines[0].main.right), 100);
    EXPECT_FALSE(lines[1].main.stretched) << "a line of one word is not justified past its spacing";
}

// Lines holding a 'T' stand 24 pt tall, the others 12.
class TallPhase : public FixedAdvancePhase {
public:
    TallPhase(std::u16string text, Fixed width, Fixed height, Fixed advance)
        : CompositionContext(&job_), FixedAdvancePhase(std::move(text), width, height, advance) {}
    // Returns the tallest height found in the asked range. The range may reach past the story's
    // end, so the loop also stops at the story length before it indexes the text.
    Fixed lineHeightAt(int32_t position, int32_t count) override {
        for (int32_t p = position; p < position + count && p < storyLength(); ++p)
            if (text[size_t(p)] == u'T') return pt(24);
        return pt(12);
    }

private:
    CompositionJob job_{nullptr};
};

TEST_F(LineComposer, ALineMadeTallerByItsCharactersIsPlacedAgain) {
    // The second line starts at 12 pt and grows from 12 to 24 pt because of its T, so it ends at
    // 36 and still fits the 40 pt column. A third line would end at 48.
    TallPhase phase(u"aaa bT ccc", pt(40), pt(40), pt(10));
    LineStatus ended = 0;
    const std::vector<Composed> lines = composeAll(phase, &ended);
    ASSERT_EQ(texts(phase, lines), (Lines{"aaa ", "bT "}));
    EXPECT_EQ(points(lines[1].main.top), 12);
    EXPECT_EQ(points(lines[1].main.baseline), 36) << "placed again at its own height";
    EXPECT_EQ(ended, lineKindColumnEnd) << "the next line no longer fits";
}

TEST_F(LineComposer, ALineBelowTheColumnEndsItAndTakesNothing) {
    // Two lines of 12 pt reach 24 pt; a third would reach 36, past the 30 pt of the column. The
    // driver drops that line, so only its status is left in the scratch line.
    FixedAdvancePhase phase(u"aaa bbb ccc", pt(40), pt(30), pt(10));
    LineStatus ended = 0;
    const std::vector<Composed> lines = composeAll(phase, &ended);
    EXPECT_EQ(texts(phase, lines), (Lines{"aaa ", "bbb "}));
    EXPECT_EQ(ended, lineKindColumnEnd);
    EXPECT_EQ(phase.scratchLines.main.status, lineKindColumnEnd);
}

TEST_F(LineComposer, ALineTakesAtLeastOneClusterSoLongWordsEnd) {
    // Each line holds 50 / 10 = 5 characters, so 300 characters make 60 lines. At 12 pt each they
    // need 720 pt, and the tall box keeps the column from ending first.
    FixedAdvancePhase phase(std::u16string(300, u'x'), pt(50), pt(10000), pt(10));
    phase.formats[0].autoHyphenation = true;
    const std::vector<Composed> lines = composeAll(phase);
    ASSERT_EQ(lines.size(), 60u);
    for (const Composed& c : lines) EXPECT_EQ(c.next - c.start, 5);

    // No glyph of 10 pt fits in 4 pt. Each line still takes one character, without which the
    // position would never advance.
    FixedAdvancePhase narrow(u"xyz", pt(4), pt(100), pt(10));
    EXPECT_EQ(texts(narrow, composeAll(narrow)), (Lines{"x", "y", "z"})) << "a slot narrower than a glyph";
}

TEST_F(LineComposer, IndentHereAndDropCapsIndentTheFollowingLines) {
    {
        // The mark U+001E stands after two characters, at 20 pt, and that is the indent it leaves.
        // It does not take a character's 10 pt: the first line would then need 75 pt and could not
        // hold cc in its 70.
        FixedAdvancePhase phase(u"aa\u001Ebb cc dd ee", pt(70), pt(200), pt(10));
        phase.spaceAdvance = pt(5);
        phase.buildItems();
        const std::vector<Composed> lines = composeAll(phase);
        ASSERT_EQ(texts(phase, lines), (Lines{"aa<30>bb cc ", "dd ee"}));
        EXPECT_EQ(lines[0].state.indentLines, kIndentHereLines);
        EXPECT_EQ(points(lines[0].state.indentValue), 20);
        EXPECT_EQ(points(lines[1].main.left), 20) << "the next line starts at the indent";
    }
    {
        // The D is 10 pt wide, so the text beside it on the second line starts at 10 pt. A count
        // of 2 means that the first line and one more stand next to the drop cap.
        FixedAdvancePhase phase(u"Dab cd ef gh", pt(40), pt(200), pt(10));
        phase.spaceAdvance = pt(5);
        phase.buildItems();
        phase.formats[0].dropCapLines = 2;
        phase.formats[0].dropCapCharacters = 1;
        const std::vector<Composed> lines = composeAll(phase);
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[0].state.indentLines, 2);
        EXPECT_EQ(points(lines[0].state.indentValue), 10) << "the drop cap's right edge";
        EXPECT_EQ(points(lines[1].main.left), 10);
        // The lines carry the drop cap: every line of the paragraph its line count, the
        // first its characters and width in 1/8 points, and so do their line records.
        EXPECT_EQ(lines[0].main.dropCapLines, 2);
        EXPECT_EQ(lines[0].main.dropCapChars, 1);
        EXPECT_EQ(lines[0].main.dropCapValue, 10 * 8);
        EXPECT_EQ(lines[1].main.dropCapLines, 2);
        EXPECT_EQ(lines[1].main.dropCapChars, 0);
        EXPECT_EQ(lines[1].main.dropCapValue, 0);
        // A record made from the scratch line must keep the same three drop cap values. Changing
        // the width from 80 to 81, one eighth of a point, is enough to make two records differ in
        // layout.
        const LineRecord record = lineRecordFromScratch(lines[0].main, lines[0].next, 0);
        EXPECT_EQ(record.dropCapLines, 2);
        EXPECT_EQ(record.dropCapChars, 1);
        EXPECT_EQ(record.dropCapValue, 80);
        LineRecord other = record;
        other.dropCapValue = 81;
        EXPECT_FALSE(sameLineLayout(record, other)) << "a drop cap of another width is another layout";
    }
}

TEST_F(LineComposer, ParagraphRulesGoToTheFirstAndLastLines) {
    FixedAdvancePhase phase(u"aaa bbb ccc\rdd", pt(40), pt(200), pt(10));
    phase.spaceAdvance = pt(5);
    phase.buildItems();
    LineParagraphFormat& f = phase.formats[0];
    f.flags = kParagraphRuleAbove | kParagraphRuleBelow;
    f.ruleAbove.width = f.ruleBelow.width = pt(1);
    f.ruleAbove.absoluteOffset = f.ruleBelow.absoluteOffset = true;
    f.ruleAbove.lengthMode = f.ruleBelow.lengthMode = kRuleLengthColumn;
    // The second paragraph gets a plain format, so "dd" carries no rules. Adding to the formats
    // may move them in memory, so the reference f is not used after this line.
    phase.formats.push_back(LineParagraphFormat{});
    const std::vector<Composed> lines = composeAll(phase);
    ASSERT_EQ(texts(phase, lines), (Lines{"aaa ", "bbb ", "ccc<13>", "dd"}));
    // The rule below belongs to the third line, which ends the first paragraph, and not to the
    // last line of the story.
    const bool above[] = {true, false, false, false}, below[] = {false, false, true, false};
    for (size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(lines[i].ruleAbove.active, above[i]);
        EXPECT_EQ(lines[i].ruleBelow.active, below[i]);
    }
    // The rule runs the full 40 pt of the column and not just the 30 pt of "aaa".
    EXPECT_EQ(points(lines[0].ruleAbove.right), 40);
}

TEST_F(LineComposer, TabsAndTheRunFontComeFromThePhaseWhenItHasThem) {
    // The space width is not set here, so a space takes 10 pt like any other character. The text
    // after the tab then starts at 100 - 30 = 70 pt, and the tab fills the gap from 10 to 70.
    MeasuredPhase phase(u"a\tb c", pt(200), pt(100), pt(10));
    TabStopEntry stop;
    stop.kind = kTabRight;
    stop.position = pt(100);
    phase.tabs.stops = {stop};
    const std::vector<Composed> lines = composeAll(phase);
    ASSERT_EQ(lines.size(), 1u);
    // The text after the tab, "b c" of 30 pt, ends at the stop.
    EXPECT_EQ(points(lines[0].main.right), 100);
}

// The tab's item carries the tab's width, so that the pen after each item (where the
// drawing puts the next glyph and the caret stands) is where the stop puts the text.
TEST_F(LineComposer, TabItemsCarryTheirWidthForEveryKindOfStop) {
    struct Case {
        const char* why;
        std::u16string text;
        uint8_t kind;
        uint16_t align;
        uint8_t fill;
        // The tab reaches from 20 pt to where the following text has to start. Left gives 72 - 20
        // = 52; right takes off the 20 pt of "cd" for 32; centre takes off half of it for 42. For
        // "1.5" only the 10 pt before the point count, which gives 42, and for "12,5" the two
        // digits before the comma give 32.
        double tabWidth;
    };
    // 10 pt a character; the tab starts at 20 pt, its stop stands at 72 pt.
    const Case cases[] = {
        {"left: the text starts at the stop", u"ab\tcd", kTabLeft, ' ', 0, 52},
        {"left with a dot leader", u"ab\tcd", kTabLeft, ' ', '.', 52},
        {"right: the text ends at the stop", u"ab\tcd", kTabRight, ' ', 0, 32},
        {"centre: the text is centred on the stop", u"ab\tcd", kTabCentre, ' ', 0, 42},
        {"decimal: the point at the stop", u"ab\t1.5", kTabAlign, kDecimalTabCharacter, 0, 42},
        {"decimal: the digits end at the stop", u"ab\t12,5", kTabAlign, kDecimalTabCharacter, '_', 32},
        {"aligned on x", u"ab\tcxd", kTabAlign, 'x', 0, 42},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        MeasuredPhase phase(c.text, pt(200), pt(100), pt(10));
        TabStopEntry stop;
        stop.kind = c.kind;
        stop.alignCharacter = c.align;
        stop.fill = c.fill;
        stop.position = pt(72);
        phase.tabs.stops = {stop};
        const std::vector<Composed> lines = composeAll(phase);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(phase.lines.metricAt(2)->advance, pt(c.tabWidth));
        // The caret after each character.
        Fixed x = lines[0].main.left;
        // The first two characters end at 10 and 20 pt. Item 2 is the tab, whose end is 20 plus
        // its width, and each character after it adds 10 pt. For the left stop the ends are 10,
        // 20, 72, 82 and 92.
        for (int32_t i = 0; i < int32_t(c.text.size()); ++i) {
            x += phase.lines.metricAt(i)->advance;
            const double want = i < 2 ? 10.0 * (i + 1) : 20 + c.tabWidth + 10.0 * (i - 2);
            EXPECT_EQ(points(x), want) << "after item " << i;
        }
        EXPECT_EQ(points(lines[0].main.right), 20 + c.tabWidth + 10.0 * (double(c.text.size()) - 3));
    }
    {
        // Without stops the default interval serves, each tab to its next multiple.
        MeasuredPhase phase(u"ab\tc\td", pt(200), pt(100), pt(10));
        phase.tabs.interval = pt(36);
        const std::vector<Composed> lines = composeAll(phase);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(phase.lines.metricAt(2)->advance, pt(16)) << "20 to 36";
        EXPECT_EQ(phase.lines.metricAt(4)->advance, pt(26)) << "46 to 72";
        EXPECT_EQ(points(lines[0].main.right), 82);
    }
}

TEST_F(LineComposer, TabStopsCountFromTheColumnsLeftEdge) {
    MeasuredPhase phase(u"a\tb", pt(200), pt(100), pt(10));
    TabStopEntry stop;
    stop.position = pt(50);
    phase.tabs.stops = {stop};
    startColumn(phase);
    LineState& ls = phase.lineState;
    // The column is moved after startColumn, which would otherwise set it back to the box. For the
    // same reason the line is composed directly here and not through composeAll.
    ls.columnLeft = pt(110);  // the second column
    ls.columnRight = pt(200);
    EXPECT_EQ(composeLines(nullptr, 0, ls, phase.scratchLines, phase.slotFinder(), phase.lines, phase), 3);
    EXPECT_EQ(points(phase.scratchLines.main.left), 110);
    // The stop at 50 pt counts from the column's edge at 110, so b starts at 160 and ends at 170.
    // Counted from zero, the stop would lie to the left of the text.
    EXPECT_EQ(points(phase.scratchLines.main.right), 110 + 50 + 10);
}

TEST_F(LineComposer, AnAutomaticHyphenEndsTheLineWithItsWidth) {
    MeasuredPhase phase(u"an hyphenation", pt(95), pt(100), pt(10));
    phase.formats[0].autoHyphenation = true;
    phase.formats[0].minimumBefore = 2;
    const std::vector<Composed> lines = composeAll(phase);
    ASSERT_EQ(texts(phase, lines), (Lines{"an hyphen", "ation"}));
    EXPECT_TRUE(lines[0].main.endsWithHyphen);
    EXPECT_EQ(points(lines[0].main.right), 95) << "the hyphen's 5 pt after the 90 pt of text";
    EXPECT_FALSE(lines[1].main.endsWithHyphen);

    // The hyphen is a glyph of the first line, put in once; the word before it goes to be
    // shaped again.
    const int32_t hyphen = lines[0].main.firstItem + lines[0].main.itemCount - 1;
    EXPECT_NE(phase.lines.item(hyphen).flags & kItemFlagInsertedHyphen, 0);
    EXPECT_EQ(phase.lines.itemStart(hyphen), 9);
    EXPECT_EQ(phase.lines.metricAt(hyphen)->advance, pt(5));
    EXPECT_EQ(lines[1].main.firstItem, hyphen + 1) << "the next line starts after it";
    ASSERT_GE(phase.job()->resumeDepth(), 1);
    const CompositionResumeRecord* reshape = phase.job()->resumeRecord(phase.job()->resumeDepth() - 1);
    // The range from 3 to 9 is "hyphen", the part of the word that stays on the first line,
    // without the "an " before it.
    EXPECT_EQ(reshape->area[0], 3);
    EXPECT_EQ(reshape->area[1], 9);

    // Composed again and again, the lines keep the one hyphen; a wider box drops it.
    const int32_t items = phase.lines.itemCount();
    // Each round begins with the hyphen of the round before still among the items. A second hyphen
    // put in next to it would show as a larger item count.
    for (int round = 0; round < 3; ++round) composeAll(phase);
    EXPECT_EQ(phase.lines.itemCount(), items);
    phase.boxWidth = pt(300);
    const std::vector<Composed> wide = composeAll(phase);
    ASSERT_EQ(texts(phase, wide), (Lines{"an hyphenation"}));
    EXPECT_EQ(phase.lines.itemCount(), items - 1) << "no hyphen is left in the line";
}

// The glyph before a hyphen that a line break adds kerns with it, once however often the
// line is composed, and gets its advance back when the hyphen goes. The kerning counts when
// the hyphen is fitted: "an hyphen-" takes 95 pt, 94 with it.
TEST_F(LineComposer, TheGlyphBeforeAnAddedHyphenKernsWithIt) {
    // The text takes 90 pt and the hyphen 5. With 1 pt of kerning the line needs 94, so it fits
    // both widths, the narrower one only because the kerning is counted.
    for (const Fixed width : {pt(95), pt(94)}) {
        SCOPED_TRACE(width);
        MeasuredPhase phase(u"an hyphenation", width, pt(100), pt(10));
        phase.formats[0].autoHyphenation = true;
        phase.formats[0].minimumBefore = 2;
        phase.runs.hyphenKern = -pt(1);
        // Kerning applied again on each round would take the n from 9 pt to 8 and then 7, which is
        // why one composition is not enough to test it.
        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE(round);
            const std::vector<Composed> lines = composeAll(phase);
            ASSERT_EQ(texts(phase, lines), (Lines{"an hyphen", "ation"}));
            const int32_t hyphen = lines[0].main.firstItem + lines[0].main.itemCount - 1;
            ASSERT_NE(phase.lines.item(hyphen).flags & kItemFlagInsertedHyphen, 0);
            EXPECT_EQ(phase.lines.metricAt(hyphen - 1)->advance, pt(9)) << "the n before the hyphen";
            EXPECT_EQ(phase.lines.metricAt(hyphen)->advance, pt(5));
        }
        phase.boxWidth = pt(300);
        const std::vector<Composed> wide = composeAll(phase);
        ASSERT_EQ(texts(phase, wide), (Lines{"an hyphenation"}));
        // In the wide box the n, which stood at 9 pt beside the hyphen, must be back at its full
        // 10 pt like the other letters. The space is left out of the comparison.
        for (int32_t i = 0; i < phase.lines.itemCount(); ++i) {
            if (phase.characterAt(phase.lines.itemStart(i)) == ' ') continue;
            EXPECT_EQ(phase.lines.metricAt(i)->advance, pt(10)) << "item " << i;
        }
    }
}

// A hyphen kept from an earlier composition has its kerning in the glyph before it: the
// fit counts it once, and a narrower box breaks as a fresh composition at its width does.
TEST_F(LineComposer, AKeptHyphenCountsItsKerningOnce) {
    // After this first composition the n already holds the kerning: the line measures 89 + 5 = 94
    // pt. Taking the 1 pt off again at the next fit would give 93, and the line would wrongly seem
    // to fit the narrower box.
    MeasuredPhase phase(u"an hyphenation", pt(94), pt(100), pt(10));
    phase.formats[0].autoHyphenation = true;
    phase.formats[0].minimumBefore = 2;
    phase.runs.hyphenKern = -pt(1);
    ASSERT_EQ(texts(phase, composeAll(phase)), (Lines{"an hyphen", "ation"}));
    MeasuredPhase fresh(u"an hyphenation", pt(93), pt(100), pt(10));
    fresh.formats[0].autoHyphenation = true;
    fresh.formats[0].minimumBefore = 2;
    fresh.runs.hyphenKern = -pt(1);
    const Lines want = texts(fresh, composeAll(fresh));
    // Makes sure that 93 pt really calls for another break; otherwise the comparison below would
    // pass even if the kept hyphen were never looked at again.
    EXPECT_NE(want, (Lines{"an hyphen", "ation"}));
    phase.boxWidth = pt(93);
    EXPECT_EQ(texts(phase, composeAll(phase)), want);
}

TEST_F(LineComposer, ALineEndingInsideAWordHandsItToBeShapedOnceThenFinishes) {
    FixedAdvancePhase phase(u"abcdefgh", pt(45), pt(100), pt(10));
    startColumn(phase);
    LineState& ls = phase.lineState;
    ls.continuePosition = 1000;  // nothing shaped up to there yet
    const auto compose = [&](int32_t at) {
        return composeLines(nullptr, at, ls, phase.scratchLines, phase.slotFinder(), phase.lines, phase);
    };
    // Four characters take 40 of the 45 pt, so the line ends inside the word. The first call
    // leaves a record for the range 0 to 4 and returns its own start. The second returns 4 and
    // adds no further record, so the caller is not sent round again.
    EXPECT_EQ(compose(0), 0) << "the word's range goes to be shaped, the line comes again";
    EXPECT_EQ(ls.continuePosition, 4);
    ASSERT_EQ(phase.testJob().resumeDepth(), 1);
    EXPECT_EQ(phase.testJob().resumeRecord(0)->area[0], 0);
    EXPECT_EQ(phase.testJob().resumeRecord(0)->area[1], 4);
    EXPECT_EQ(compose(0), 4) << "composed again, the line finishes at the same place";
    EXPECT_EQ(phase.testJob().resumeDepth(), 1);
}

TEST_F(LineComposer, ARestartPositionIsComposedOnceAndTheStoryEndIsReported) {
    FixedAdvancePhase phase(u"aaa bbb", pt(200), pt(100), pt(10));
    startColumn(phase);
    // The restart position wins over the position passed in: the call gets 0, but the line starts
    // at 4 and runs to the story's end at 7. Resetting it to -1 keeps the next call from
    // restarting there again.
    phase.restartPosition = 4;
    const int32_t next = composeLines(nullptr, 0, phase.lineState, phase.scratchLines, phase.slotFinder(), phase.lines,
                                      phase);
    EXPECT_EQ(next, 7);
    EXPECT_EQ(phase.scratchLines.main.startOffset, 4);
    EXPECT_EQ(phase.restartPosition, -1) << "the restart is consumed";
    EXPECT_TRUE(phase.endOfText);

    // Cleared by hand so that the second call has to set it itself. Called at the end of the
    // story, it returns the same position.
    phase.endOfText = false;
    EXPECT_EQ(composeLines(nullptr, 7, phase.lineState, phase.scratchLines, phase.slotFinder(), phase.lines, phase), 7);
    EXPECT_TRUE(phase.endOfText);
}

}  // namespace

namespace {

// A phase whose runs are all DejaVu Sans at 12 pt.
class SansPhase : public FixedAdvancePhase, public CompositionFontStatus {
public:
    SansPhase(std::u16string text, Fixed width, int16_t font)
        : CompositionContext(&job_), FixedAdvancePhase(std::move(text), width, pt(100), pt(10)), font_(font) {}
    bool characterFormatAt(int32_t, StyleCharacterAttributes* out) override {
        *out = StyleCharacterAttributes{};
        return true;
    }
    // Every run gets the given font at 12 pt whatever its attributes. The characters of the story
    // keep their fixed 10 pt advance, so only the hyphen and the paragraph end depend on the font.
    FontStyleRecord fontStyleRecordOf(const StyleCharacterAttributes&) override {
        FontStyleRecord r(font_, 0);
        r.size = pt(12);
        return r;
    }

private:
    CompositionJob job_{nullptr};
    int16_t font_;
};

class LineComposerFonts : public FontedStoryFixture {
protected:
    // The fixture sets up its fonts first and the globals are reset after it. TearDown goes the
    // other way round and resets the text state before the fixture is taken down.
    void SetUp() override {
        FontedStoryFixture::SetUp();
        resetTextStateGlobals();
        resetHyphenationService();
    }
    void TearDown() override {
        resetTextStateGlobals();
        FontedStoryFixture::TearDown();
    }
};

TEST_F(LineComposerFonts, TheRunFontMeasuresTheHyphenAndTheParagraphEnd) {
    const int16_t sans = fontService().fontNumberOfName("DejaVu Sans");
    ASSERT_GT(sans, 0);
    // The record has the same font and the same 12 pt as the phase's runs; at another size the
    // widths read here could not be compared with the composed line.
    FontStyleRecord record(sans, 0);
    record.size = pt(12);
    FontEntryHolder holder(record);
    ASSERT_NE(holder.entry(), nullptr);
    const Fixed hyphen = holder.entry()->characterWidth('-');
    const Fixed pilcrow = holder.entry()->characterWidth(0xB6);
    ASSERT_GT(hyphen, 0);

    SansPhase phase(u"an hyphenation\r", pt(100), sans);
    phase.formats[0].autoHyphenation = true;
    phase.formats[0].minimumBefore = 2;
    LineState& ls = phase.lineState;
    // The column is set by hand, as startColumn belongs to the other fixture. The second line
    // below continues from the same state, with only the first-line flag cleared.
    ls.columnRight = pt(100);
    ls.columnBottom = ls.textAreaBottom = pt(100);
    ls.firstLineOfColumn = true;
    EXPECT_EQ(composeLines(nullptr, 0, ls, phase.scratchLines, phase.slotFinder(), phase.lines, phase), 9);
    EXPECT_EQ(phase.scratchLines.main.right, pt(90) + hyphen) << "the text and the font's hyphen";

    ls.firstLineOfColumn = false;
    EXPECT_EQ(composeLines(nullptr, 9, ls, phase.scratchLines, phase.slotFinder(), phase.lines, phase), 15);
    // The second line holds the five letters of "ation", 50 pt, and the return, which makes the
    // story 15 characters long.
    EXPECT_EQ(phase.scratchLines.main.right, pt(50) + std::max(pilcrow, pt(4)))
        << "the paragraph end takes the pilcrow's width, at least 4 pt";
}

}  // namespace
// Across widths, a hyphen's kerning changes only the one width where it makes the hyphen
// fit; composing again over hyphens put in before never loses text.
TEST_F(LineComposer, AHyphensKerningChangesOnlyTheWidthItMakesFit) {
    // Each call builds a new phase, so no hyphen or kerning from another width can influence the
    // result.
    const auto compose = [](int width, Fixed kern) {
        MeasuredPhase p(u"an hyphenation", pt(width), pt(100), pt(10));
        p.formats[0].autoHyphenation = true;
        p.formats[0].minimumBefore = 2;
        p.runs.hyphenKern = kern;
        return texts(p, composeAll(p));
    };
    for (int width = 88; width <= 96; ++width) {
        SCOPED_TRACE(width);
        const Lines plain = compose(width, 0), kerned = compose(width, -pt(1));
        // Joining the lines must give the story back exactly, so a character lost or repeated at a
        // break is caught at every width.
        std::string joined;
        for (const std::string& line : kerned) joined += line;
        EXPECT_EQ(joined, "an hyphenation");
        if (width == 94) {
            EXPECT_EQ(kerned, (Lines{"an hyphen", "ation"}));
            EXPECT_EQ(plain, (Lines{"an hy", "phenation"}));
        } else {
            // Below 94 pt the hyphen after "hyphen" does not fit even with kerning, and from 95 pt
            // on it fits without. At 88 and 89 pt "phenation" with its 90 pt is itself too wide
            // for one line, so here the two results are compared with each other and not with a
            // fixed list.
            EXPECT_EQ(kerned, plain);
        }
    }
}
