// The composition driver over fixture stories of fixed advances, with a small line
// composer of its own: lines 12 pt high (9 above the baseline), broken after spaces and
// soft hyphens, ended by forced breaks, at least one character each.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "text/composition/composition_driver.h"
#include "text/composition/line_phase.h"
#include "text/composition/recomposition_queue.h"
#include "text/tests/fixed_advance_phase.h"

namespace {

// Lines without extra spacing therefore have their baselines at 9, 21, 33 and 45 pt, the numbers
// after "@" in the expected strings.
constexpr Fixed kAscent = pt(9), kLineHeight = pt(12);
// Counts every call, including those that find no room for a line. Tests compare it with the
// number of lines to show that old lines were kept instead of composed.
int32_t composerCalls = 0;

// A line ends after any of these characters. What follows from 11 (new column) and 12 (new box) is
// left to the driver; the composer treats them as plain line ends.
bool endsLine(char16_t ch) { return ch == 13 || ch == 0x2029 || ch == 7 || ch == 11 || ch == 12 || ch == 0x2028; }

// Composes one line from start into scratch.main and returns the position where the next line
// begins. Returning start itself with the column-end status tells the driver that no line fitted.
int32_t testComposer(ItemObject*, int32_t start, LineState& st, ScratchLines& scratch, LineSlotFinder&,
                     LineItemList& items, LinePhase& phase) {
    ++composerCalls;
    LineParagraphFormat format;
    phase.paragraphFormatAt(start, &format);
    // A leading of 0 stands for the default height. The ascent stays 9 pt, so a larger leading
    // adds its surplus below the baseline: 20 pt gives a descent of 11 pt and leaves the line's
    // own baseline where it was.
    const Fixed height = format.leading ? format.leading : kLineHeight;
    LineScratchItem& main = scratch.main;
    main.top = st.linePosition;
    main.baseline = main.top + kAscent;
    main.bottom = main.top + height;
    // The test is strict, so a line that ends exactly on the column's bottom still fits: 48 pt
    // hold four lines of 12 pt.
    if (main.bottom > st.columnBottom) {
        phase.setStatus(lineKindColumnEnd);
        return start;
    }
    // A drop cap indents the paragraph's first lines by two characters.
    if (start == format.start && format.dropCapLines > 1) {
        // The indent goes into the running line state, so the paragraph's later lines find it
        // there. Nothing in this composer clears it again; ending it is the driver's work.
        st.indentLines = format.dropCapLines;
        st.indentValue = 2 * pt(6);
    }
    // The drop cap's indent does not add to the paragraph's own indents: the larger of the two
    // counts.
    const Fixed left = std::max(st.firstLineIndent + format.leftIndent, st.indentValue);
    const Fixed room = st.columnRight - st.columnLeft - format.rightIndent - left;
    const int32_t end = phase.storyLength();
    Fixed x = 0;
    int32_t breakAfter = -1;  // the last position after which the line may end
    int32_t p = start;
    for (; p < end; ++p) {
        const char16_t ch = char16_t(phase.characterAt(p));
        const int32_t item = items.findItem(p, 0, items.itemCount());
        const Fixed advance = items.metricAt(item)->advance;
        if (endsLine(ch)) {
            breakAfter = p + 1;
            break;
        }
        // A space may hang over the right edge. With 60 pt and ten letters before a space, the
        // space is still taken as the eleventh character, and the letter after it stops the loop.
        if (ch != u' ' && x + advance > room) break;
        x += advance;
        if (ch == u' ' || ch == 0x00AD) breakAfter = p + 1;
    }
    // The story's end comes first, then the last break opportunity, then a break inside the word.
    // Of 23 letters in 60 pt the loop stops at 10 with no opportunity, so the line takes 10; in a
    // 4 pt column it stops at start, and start + 1 keeps the composition moving.
    int32_t next = p >= end ? end : breakAfter > start ? breakAfter : std::max(p, start + 1);
    // The line stores its start relative to the box's first position, while the item lookup below
    // takes the position in the story.
    main.startOffset = start - st.boxFirstPosition;
    main.firstItem = items.findItem(start, 0, items.itemCount());
    // Using the character count as the item count relies on the phase building one item for each
    // character.
    main.itemCount = next - start;
    main.left = st.columnLeft + left;
    main.right = main.left + x;
    main.extents[0] = kAscent;
    main.descent = height - kAscent;
    // The first condition covers an empty rest of the story, where next equals start and the
    // character before it belongs to no line of this call.
    main.endsWithHyphen = next > start && phase.characterAt(next - 1) == 0x00AD;
    main.indentLines = st.indentLines;
    // The line keeps its indent in 16 bits, so the fixed-point value is shifted down before it is
    // stored.
    main.indentValue = int16_t(st.indentValue >> kIndentValueShift);
    return next;
}

// The lines of the list as text, one per item: "position+length@baseline" for text lines,
// "col", "box", "over" and "end" for the end items.
std::string describe(const LineItemList& lines, bool withBaselines = true) {
    std::string out;
    for (const LineRecord& l : lines.lines) {
        if (!out.empty()) out += ' ';
        switch (l.kind) {
            case lineKindColumnEnd: out += "col"; break;
            case lineKindBoxEnd: out += "box"; break;
            case lineKindOverflow: out += "over"; break;
            case lineKindStoryEnd: out += "end"; break;
            case lineKindGap: out += "gap"; break;
            default:
                // Rule items have no case of their own and come out here with length 0, such as
                // "3+0" before the line "3+3".
                out += std::to_string(l.position) + "+" + std::to_string(l.length);
                // Shifting by 16 drops the fraction of the fixed-point value, so baselines show in
                // whole points.
                if (withBaselines) out += "@" + std::to_string(l.baseline >> 16);
        }
    }
    return out;
}

// A story with its phase and its lines kept together. The default box of 60 by 48 pt holds four
// lines of ten characters in one column.
struct Story {
    explicit Story(std::u16string text, Fixed width = pt(60), Fixed height = pt(48), int16_t version = 13)
        : phase(std::move(text), width, height) {
        phase.testJob().compositionVersion = version;
    }
    // The lines of an earlier call stay in the phase, so a second call composes incrementally over
    // them. The counter starts at 0 here and covers this call alone.
    std::string compose() {
        composerCalls = 0;
        reached = composeTextBoxLines(phase, phase.lines, testComposer);
        return describe(phase.lines);
    }
    FixedAdvancePhase phase;
    int32_t reached = 0;
};

TEST(CompositionDriver, BreaksLinesAndEndsTheStory) {
    // 60 pt hold ten characters of 6 pt.
    struct Case { const char16_t* text; const char* lines; const char* why; };
    const Case cases[] = {
        {u"", "end", "an empty story gets its end item"},
        {u"aaaa bbbb cccc", "0+10@9 10+4@21 end", "a space is a break opportunity"},
        {u"aaaa\u00A0bbbb cccc", "0+10@9 10+4@21 end", "a non-breaking space glyph is no break here either"},
        {u"aaaaaaaaaaaaaaaaaaaaaaa", "0+10@9 10+10@21 20+3@33 end", "a word wider than the line breaks inside it"},
        {u"ab\rcd\u2028ef\x07gh", "0+3@9 3+3@21 6+3@33 9+2@45 end", "forced breaks end lines"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Story s(c.text);
        EXPECT_EQ(s.compose(), c.lines);
        // All of these stories fit their box, so the position reached is the length of the text;
        // the forced breaks make four lines, which fill the 48 pt exactly.
        EXPECT_EQ(s.reached, int32_t(std::u16string(c.text).size()));
        EXPECT_EQ(s.phase.status(), lineKindStoryEnd);
    }
}

TEST(CompositionDriver, ALineAlwaysTakesAtLeastOneCharacter) {
    // Each character is wider than the 4 pt column: one per line, never an empty line.
    Story s(u"abc", pt(4), pt(100));
    EXPECT_EQ(s.compose(), "0+1@9 1+1@21 2+1@33 end");
}

TEST(CompositionDriver, ColumnsBoxesAndOverflow) {
    // The literals are split after \x0B and \x0C because a hexadecimal escape runs on over c and
    // d, which are hexadecimal digits too.
    struct Case { const char16_t* text; int16_t columns; bool nextBox; const char* lines; int32_t reached; LineStatus status; const char* why; };
    const Case cases[] = {
        {u"aaaa bbbb cccc dddd eeee ffff", 2, false, "0+5@9 5+5@21 col 10+5@9 15+5@21 over", 20, lineKindOverflow,
         "a full last column with no next box overflows"},
        {u"aaaa bbbb cccc dddd eeee ffff", 2, true, "0+5@9 5+5@21 col 10+5@9 15+5@21 box", 20, lineKindBoxEnd,
         "a full box hands on to the next box"},
        {u"ab\x0B" u"cd", 2, false, "0+3@9 col 3+2@9 end", 5, lineKindStoryEnd, "a new-column character"},
        {u"ab\x0B" u"cd", 1, true, "0+3@9 box", 3, lineKindBoxEnd, "a new-column character in the last column ends the box"},
        {u"ab\x0C" u"cd", 2, false, "0+3@9 over", 3, lineKindOverflow, "a new-box character without a next box overflows"},
        {u"ab\x0C" u"cd", 2, true, "0+3@9 box", 3, lineKindBoxEnd, "a new-box character"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Story s(c.text, pt(70), pt(24));
        // Two columns with a gap of 10 pt leave 30 pt each, room for five characters; 24 pt of
        // height give two lines. Four lines of five characters fill both columns, which is why the
        // first two cases stop at 20.
        s.phase.setColumns(c.columns, pt(10));
        s.phase.nextBox = c.nextBox;
        EXPECT_EQ(s.compose(), c.lines);
        EXPECT_EQ(s.reached, c.reached);
        EXPECT_EQ(s.phase.status(), c.status);
    }
}

TEST(CompositionDriver, ColumnEdgesFollowThePitch) {
    // The height of 12 pt leaves one line for each column.
    Story s(u"aaaa bbbb cccc", pt(70), pt(12));
    s.phase.setColumns(2, pt(10));
    s.compose();
    ASSERT_EQ(describe(s.phase.lines, false), "0+5 col 5+5 over");
    EXPECT_EQ(s.phase.lines.lines[0].left, 0);
    // Index 1 is the column-end item, so the second text line is at 2. Its column starts one pitch
    // on, at 30 + 10 = 40 pt, and ends at 40 + 30 = 70 pt, where the line state still stands after
    // the overflow.
    EXPECT_EQ(s.phase.lines.lines[2].left, pt(40));
    EXPECT_EQ(s.phase.lineState.columnRight, pt(70));
}

TEST(CompositionDriver, SpaceBetweenParagraphsAndTheFirstLineIndent) {
    Story s(u"aaaa\rbbbb bbbb bbbb\rcc", pt(60), pt(200));
    // There are three paragraphs but two formats. The last format also serves the third paragraph,
    // which shows in the space above it.
    s.phase.formats.resize(2);
    s.phase.formats[0].spaceAfter = pt(4);
    s.phase.formats[1].spaceBefore = pt(6);
    s.phase.formats[1].firstLineIndent = pt(12);
    s.phase.formats[1].spaceAfter = pt(1);
    // Paragraph 2's first line has room for 8 characters after its indent.
    EXPECT_EQ(s.compose(), "0+5@9 5+5@31 10+10@43 20+2@62 end");
    EXPECT_EQ(s.phase.lines.lines[1].left, pt(12));
    EXPECT_EQ(s.phase.lines.lines[2].left, 0);
}

TEST(CompositionDriver, RulesOfTheCompositionVersion) {
    struct Case { int16_t version; DriverRules want; };
    // The versions sit on both sides of each change: indent state is restored from 5, the current
    // keep rules hold from 8, drop caps stop moving unconditionally at 10, and fixed leading gives
    // way from 13.
    const Case cases[] = {
        {4, {false, false, true, false}},  {5, {true, false, true, false}},  {7, {true, false, true, false}},
        {8, {true, true, true, false}},    {9, {true, true, true, false}},   {10, {true, true, false, false}},
        {12, {true, true, false, false}},  {13, {true, true, false, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        const DriverRules r = driverRules(c.version);
        EXPECT_EQ(r.restoresIndentState, c.want.restoresIndentState);
        EXPECT_EQ(r.currentKeepRules, c.want.currentKeepRules);
        EXPECT_EQ(r.dropCapMovesAlways, c.want.dropCapMovesAlways);
        EXPECT_EQ(r.fixedLeadingGivesWay, c.want.fixedLeadingGivesWay);
    }
}

TEST(CompositionDriver, KeepBreakIndexAtAParagraphEnd) {
    // The sets build on each other: together includes keep with next, and all includes both. The
    // next test uses a smaller set under the name together.
    const uint8_t next = kParagraphKeepWithNext, together = next | kParagraphKeepTogether,
                  all = together | kParagraphKeepAll;
    struct Case { int16_t version; int32_t k; ParagraphKeep p; int32_t want; const char* why; };
    const Case cases[] = {
        {13, -1, {4, 7, 0, 0, 2, 2}, 8, "without keep with next the next line"},
        {7, -1, {4, 7, 0, 0, 2, 2}, 8, "the same in older documents"},
        {13, -1, {4, 7, 0, together, 2, 2}, 6, "the last end lines go on with the next paragraph"},
        {13, -1, {4, 6, 0, together, 2, 2}, 4, "too short to split: the whole paragraph"},
        {13, 2, {4, 6, 0, together, 2, 2}, 2, "a keep already set stays"},
        {13, -1, {4, 7, 0, all, 2, 2}, 4, "all lines: the whole paragraph"},
        {13, -1, {4, 7, 0, next, 2, 2}, 7, "keep with next alone: the last line"},
        {13, 3, {4, 4, 0, next, 0, 0}, 3, "a one-line paragraph keeps an earlier keep"},
        {7, 3, {4, 4, 0, next, 0, 0}, 4, "older documents: a one-line paragraph is its last line"},
        {7, -1, {4, 7, 7, together, 2, 2}, 8, "older documents: a paragraph ending on the column's first line"},
        {7, -1, {4, 7, 0, all, 2, 2}, 8, "older documents: all lines leave k at the next line"},
        {7, -1, {4, 6, 0, together, 2, 2}, 7, "older documents: too short, the next line"},
        {7, -1, {4, 7, 0, together, 2, 2}, 6, "older documents: the last end lines"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(keepBreakIndex(c.k, c.p, driverRules(c.version)), c.want);
    }
}

TEST(CompositionDriver, WhichLinesLeaveAColumn) {
    const uint8_t together = kParagraphKeepTogether;
    // The first four numbers are the line that ends the column, the paragraph's first line, the
    // column's first line and the keep index; then come the target's rule items, the flags, the
    // start lines and the drop cap's lines. The two booleans tell whether the drop cap still
    // indents and whether the box is of line shape. An expected -1 means that nothing moves.
    struct Case { int16_t version; ColumnEndKeep c; int32_t want; const char* why; };
    const Case cases[] = {
        {13, {5, 5, 0, 5, 0, 0, 0, 0, false, false}, -1, "the keep index is the ending line: nothing moves"},
        {13, {5, 5, 0, -1, 0, 0, 0, 0, false, false}, -1, "no keep index: only the whole column would move"},
        {13, {5, 5, 0, 4, 0, 0, 0, 0, false, false}, 4, "a first line alone at the bottom moves"},
        {13, {6, 5, 0, 5, 0, together, 2, 0, false, false}, 5, "fewer than the start lines move"},
        {13, {7, 5, 0, 5, 0, together, 2, 0, false, false}, -1, "enough start lines stay"},
        {13, {7, 5, 0, 5, 0, together | kParagraphKeepAll, 2, 0, false, false}, 5, "all lines move whole"},
        {13, {6, 5, 0, 5, 0, 0, 0, 3, true, false}, 5, "drop-cap lines that still indent move"},
        {13, {6, 5, 0, 5, 0, 0, 0, 3, false, false}, -1, "from version 10 a drop cap that no longer indents stays"},
        {9, {6, 5, 0, 5, 0, 0, 0, 3, false, false}, 5, "up to version 9 drop-cap lines always move"},
        {13, {5, 5, 0, 4, 0, 0, 0, 0, false, true}, -1, "a box of line shape moves nothing"},
        {7, {5, 5, 0, 4, 0, 0, 0, 0, false, false}, 4, "older documents with a keep index"},
        {7, {5, 5, 5, -1, 0, 0, 0, 0, false, false}, -1, "older documents without one at the column's first line"},
        {13, {5, 5, 0, 4, 1, 0, 0, 0, false, false}, 3, "the rule items of the target go with it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // The target is compared only when lines move, so the -1 here never counts as an answer.
        int32_t target = -1;
        const bool moves = linesMustMove(c.c, driverRules(c.version), &target);
        EXPECT_EQ(moves, c.want >= 0);
        if (moves) {
            EXPECT_EQ(target, c.want);
        }
    }
}

TEST(CompositionDriver, KeepRulesMoveParagraphsToTheNextColumn) {
    // Columns of four lines; the first paragraph takes two, the second three.
    const std::u16string text = u"aaaa bbbb\rcccc dddd eeee\rff";
    struct Case { uint8_t flags; uint8_t start, end; int16_t version; const char* lines; const char* why; };
    // Two lines of the second paragraph fit under the first paragraph. With two start and two end
    // lines required, its three lines cannot be split, so the column closes after two lines and
    // all three go on.
    const Case cases[] = {
        {0, 0, 0, 13, "0+5 5+5 10+5 15+5 col 20+5 25+2 end", "no keep: the paragraph splits"},
        {kParagraphKeepTogether, 2, 2, 13, "0+5 5+5 col 10+5 15+5 20+5 25+2 end",
         "start 2 and end 2: three lines move whole"},
        {kParagraphKeepTogether | kParagraphKeepAll, 0, 0, 13, "0+5 5+5 col 10+5 15+5 20+5 25+2 end",
         "all lines move whole"},
        {kParagraphKeepTogether, 2, 2, 7, "0+5 5+5 col 10+5 15+5 20+5 25+2 end", "the same in version 7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Story s(text, pt(70), pt(48), c.version);
        // Each column is (70 - 10) / 2 = 30 pt wide, so every word with its space or paragraph end
        // makes one line.
        s.phase.setColumns(2, pt(10));
        s.phase.formats.resize(3);
        s.phase.formats[1].flags = c.flags;
        s.phase.formats[1].keepStartLines = c.start;
        s.phase.formats[1].keepEndLines = c.end;
        s.compose();
        EXPECT_EQ(describe(s.phase.lines, false), c.lines);
    }
}

TEST(CompositionDriver, KeepWithNextTakesAHeadingAlong) {
    // A heading at the column's bottom goes on with its paragraph.
    Story s(u"aaaa bbbb cccc\rhead\rdddd eeee", pt(70), pt(48));
    s.phase.setColumns(2, pt(10));
    s.phase.formats.resize(3);
    s.phase.formats[1].flags = kParagraphKeepWithNext;
    s.compose();
    EXPECT_EQ(describe(s.phase.lines, false), "0+5 5+5 10+5 col 15+5 20+5 25+4 end");
}

TEST(CompositionDriver, ADropCapParagraphEndingBesideItPushesTheNextOneDown) {
    Story s(u"ab\rcccc", pt(60), pt(200));
    s.phase.formats.resize(2);
    s.phase.formats[0].dropCapLines = 3;
    s.phase.formats[0].dropCapCharacters = 1;
    s.phase.characterHeight = pt(12);
    // The next paragraph starts below the drop cap: two line heights below the first
    // baseline plus the descent.
    EXPECT_EQ(s.compose(), "0+3@9 3+4@45 end");
    EXPECT_EQ(s.phase.lines.lines[1].left, 0) << "the indent ended with the paragraph";
}

TEST(CompositionDriver, ACancelledJobReturnsAtOnce) {
    Story s(u"aaaa bbbb cccc", pt(60), pt(48));
    s.phase.testJob().state = 2;
    EXPECT_EQ(s.compose(), "");
    EXPECT_EQ(s.reached, 0);
    // The composer ran once before the cancelled state took effect, and the line it made was not
    // added to the list.
    EXPECT_EQ(composerCalls, 1);
}

// Incremental composition.

// The edit as a queued change moves the lines (the removal, then the insertion), then the
// driver is told of it.
void edit(FixedAdvancePhase& phase, int32_t at, int32_t erase, const std::u16string& insert) {
    phase.text.replace(size_t(at), size_t(erase), insert);
    phase.buildItems();
    shiftLinesForChange(phase.lines, at, erase, kChangeDeletion, false);
    // The first inserted character decides whether the insertion breaks its line, so an empty
    // insertion has to skip this step.
    if (!insert.empty())
        shiftLinesForChange(phase.lines, at, int32_t(insert.size()), kChangeInsertion, breaksLineAtInsertion(insert[0]));
    const int32_t delta = int32_t(insert.size()) - erase;
    noteTextChange(phase, phase.lines, at, delta);
}

TEST(CompositionDriver, AnEditRestartsAtTheFirstLineOfItsParagraph) {
    Story s(u"aaaa\rbbbb cccc dddd eeee\rffff", pt(60), pt(200));
    s.compose();
    ASSERT_EQ(describe(s.phase.lines, false), "0+5 5+10 15+10 25+4 end");
    edit(s.phase, 21, 1, u"x");  // inside the paragraph's second line
    EXPECT_EQ(s.phase.lineIndex, 2);
    s.compose();
    EXPECT_EQ(describe(s.phase.lines, false), "0+5 5+10 15+10 25+4 end");
    EXPECT_EQ(s.phase.firstChangedLine, 1) << "composition restarted at the paragraph's first line";
    EXPECT_EQ(composerCalls, 3) << "the paragraph's lines up to the edit, then the next line met its old self";
}

TEST(CompositionDriver, LinesAfterAnUnchangedBreakAreShiftedNotComposed) {
    // A taller first paragraph moves the rest down; the old lines are kept and shifted.
    Story s(u"aa\rbbbb cccc dddd eeee ffff gggg", pt(30), pt(300));
    s.compose();
    // Composing the finished list once more must give the same lines.
    ASSERT_EQ(s.compose(), "0+3@9 3+5@21 8+5@33 13+5@45 18+5@57 23+5@69 28+4@81 end");
    s.phase.formats.resize(2);
    // Only the height of the first line changes, from 12 to 20 pt, so the lines after it move down
    // by 8: 21 becomes 29, 33 becomes 41.
    s.phase.formats[0].leading = pt(20);
    // A change of format does not go through the text edit, so the test itself sets the line at
    // which composition starts again.
    s.phase.lineIndex = 0;
    s.phase.firstChangedLine = -1;
    EXPECT_EQ(s.compose(), "0+3@9 3+5@29 8+5@41 13+5@53 18+5@65 23+5@77 28+4@89 end");
    EXPECT_EQ(composerCalls, 2) << "only the changed line and the one that met its old self";
}

TEST(CompositionDriver, OldLinesMeetNewOnesFromTheSideWhenLinesComeAndGo) {
    // Six one-line paragraphs; an edit takes one away or adds one. The lines after it meet
    // their old selves one index up or down and are shifted by a line instead of composed.
    struct Case { const char* why; int32_t at, erase; const char16_t* insert; const char* lines; int32_t calls; };
    const Case cases[] = {
        {"a paragraph deleted", 5, 5, u"", "0+5@9 5+5@21 10+5@33 15+5@45 20+4@57 end", 3},
        {"a paragraph added", 5, 0, u"xxxx\r", "0+5@9 5+5@21 10+5@33 15+5@45 20+5@57 25+5@69 30+4@81 end", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Story s(u"aaaa\rbbbb\rcccc\rdddd\reeee\rffff", pt(60), pt(200));
        ASSERT_EQ(s.compose(), "0+5@9 5+5@21 10+5@33 15+5@45 20+5@57 25+4@69 end");
        edit(s.phase, c.at, c.erase, c.insert);
        EXPECT_EQ(s.compose(), c.lines);
        EXPECT_EQ(composerCalls, c.calls);
        // The same text in a new phase has no old lines to meet, so this also catches a wrong
        // position in a shifted line, not just a wrong count.
        Story scratch(s.phase.text, pt(60), pt(200));
        EXPECT_EQ(scratch.compose(), c.lines) << "as composed from scratch";
    }
}

TEST(CompositionDriver, AKeptLastLineWithARuleBelowAtTheColumnEndIsComposedAgain) {
    // The third paragraph's line is the box's last; its rule below goes with the column's
    // end when the rule's option is set, so after the shift it is composed again.
    for (const bool option : {false, true}) {
        SCOPED_TRACE(option);
        Story s(u"aa\rbbbb\rcccc\rdd", pt(60), pt(40));
        s.phase.nextBox = true;
        s.phase.formats.resize(4);
        // The leading of 16 makes the lines end at 16, 28 and exactly 40, the box's height. Back
        // at 12 they end at 12, 24 and 36; a fourth line would still need 48, so the box ends
        // after the same line and only the option changes the number of calls.
        s.phase.formats[0].leading = pt(16);
        s.phase.formats[2].flags = kParagraphRuleBelow;
        s.phase.formats[2].flags2 = option ? kParagraphRuleBelowOption : 0;
        ASSERT_EQ(s.compose(), "0+3@9 3+5@25 8+5@37 box");
        s.phase.formats[0].leading = 0;
        s.phase.lineIndex = 0;
        EXPECT_EQ(s.compose(), "0+3@9 3+5@21 8+5@33 box");
        EXPECT_EQ(composerCalls, option ? 4 : 3) << "the first line, the one that met its old self, the box end";
    }
}

TEST(CompositionDriver, ShiftedLinesThatNoLongerFitAreComposedAgain) {
    Story s(u"aa\rbbbb cccc dddd eeee", pt(30), pt(60));
    s.phase.setColumns(1, 0);
    s.compose();
    ASSERT_EQ(describe(s.phase.lines, false), "0+3 3+5 8+5 13+5 18+4 end");
    s.phase.formats.resize(2);
    // Five lines of 12 pt fill the 60 pt exactly. With a first line of 20 the fourth ends at 56
    // and the fifth would end at 68, so it may not be taken over by the shift and the box
    // overflows.
    s.phase.formats[0].leading = pt(20);
    s.phase.lineIndex = 0;
    EXPECT_EQ(s.compose(), "0+3@9 3+5@29 8+5@41 13+5@53 over");
}

TEST(CompositionDriver, WithTheLineComposer) {
    // The line composer measures 12 pt lines here: the phase's line height, all ascent.
    struct Case { const char16_t* text; Fixed width, height; int16_t columns; bool nextBox; const char* lines; const char* why; };
    // The breaks are those of the small composer, but the baselines are 3 pt lower, at 12 and 24,
    // because the whole height counts as ascent.
    const Case cases[] = {
        {u"aaaa bbbb cccc", pt(60), pt(48), 1, false, "0+10@12 10+4@24 end", "breaks after spaces"},
        {u"aaaa\u00A0bbbb cccc", pt(60), pt(48), 1, false, "0+10@12 10+4@24 end", "not at a non-breaking space"},
        {u"aaaaaaaaaaaaaaaaaaaaaaa", pt(60), pt(48), 1, false, "0+10@12 10+10@24 20+3@36 end", "a long word"},
        {u"ab\rcd\u2028ef\x07gh", pt(60), pt(48), 1, false, "0+3@12 3+3@24 6+3@36 9+2@48 end", "forced breaks"},
        {u"aaaa bbbb cccc dddd eeee ffff", pt(70), pt(24), 2, false, "0+5@12 5+5@24 col 10+5@12 15+5@24 over",
         "columns, then overflow"},
        {u"ab\x0B" u"cd", pt(70), pt(24), 2, false, "0+3@12 col 3+2@12 end", "a new-column character"},
        {u"ab\x0C" u"cd", pt(70), pt(24), 2, true, "0+3@12 box", "a new-box character"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        FixedAdvancePhase phase(c.text, c.width, c.height);
        phase.setColumns(c.columns, pt(10));
        phase.nextBox = c.nextBox;
        const int32_t reached = composeTextBoxLines(phase, phase.lines);
        EXPECT_EQ(describe(phase.lines), c.lines);
        const LineRecord& last = phase.lines.lines.back();
        // The end item records where the text stopped, relative to the list's text start, and so
        // has to agree with the returned position.
        EXPECT_EQ(reached, phase.lines.textStart() + last.position);
    }
}

TEST(CompositionDriver, KeepTogetherWithTheLineComposer) {
    // Columns of four lines; the second paragraph of three lines moves whole.
    FixedAdvancePhase phase(u"aaaa bbbb\rcccc dddd eeee\rff", pt(70), pt(48));
    phase.setColumns(2, pt(10));
    phase.formats.resize(3);
    // This flag comes without keep with next; two start and two end lines are more than the three
    // lines have, so no split is possible.
    phase.formats[1].flags = kParagraphKeepTogether;
    phase.formats[1].keepStartLines = 2;
    phase.formats[1].keepEndLines = 2;
    composeTextBoxLines(phase, phase.lines);
    EXPECT_EQ(describe(phase.lines, false), "0+5 5+5 col 10+5 15+5 20+5 25+2 end");
}

}  // namespace

namespace {

TEST(CompositionDriver, AutomaticLeadingAfterAFixedOneFromVersion13) {
    // The first paragraph has a fixed leading of 20 pt, the second automatic leading.
    for (int16_t version : {12, 13}) {
        SCOPED_TRACE(version);
        Story s(u"aa\rbb", pt(60), pt(100), version);
        s.phase.formats.resize(2);
        s.phase.formats[0].leading = pt(20);
        // The offset is set by hand in place of a measuring. Version 13 adds it to the 20 pt of
        // the first line, giving 23, while version 12 starts the second paragraph right at 20.
        s.phase.lastAscentOffset = pt(3);
        s.compose();
        const Fixed top = s.phase.lines.lines[1].top;
        EXPECT_EQ(top, version >= 13 ? pt(23) : pt(20)) << "the ascent offset of the last measuring is added";
    }
}

// A composer that sets a pending rule above on each paragraph's first line.
int32_t ruledComposer(ItemObject* box, int32_t start, LineState& st, ScratchLines& scratch, LineSlotFinder& finder,
                      LineItemList& items, LinePhase& phase) {
    const int32_t next = testComposer(box, start, st, scratch, finder, items, phase);
    LineParagraphFormat format;
    phase.paragraphFormatAt(start, &format);
    // A call that found no room returns start and must leave no pending rule, since no line
    // follows for the rule to stand before.
    if (next > start && start == format.start) {
        // The flag makes the driver add a rule item from scratch.ruleAbove; the width given there
        // becomes the item's thickness.
        st.ruleAbovePending = true;
        scratch.ruleAbove.top = scratch.main.top;
        scratch.ruleAbove.width = pt(1);
    }
    return next;
}

TEST(CompositionDriver, RuleItemsGoBeforeTheirLine) {
    FixedAdvancePhase phase(u"aa\rbb bbbb bbbb", pt(30), pt(100));
    composeTextBoxLines(phase, phase.lines, ruledComposer);
    // Two rule items, four text lines and the end item. The second paragraph begins at index 2
    // with its rule, which has the same position 3 as the line after it but length 0.
    ASSERT_EQ(phase.lines.lineCount(), 7);
    EXPECT_EQ(phase.lines.lines[0].kind, lineKindRule);
    EXPECT_EQ(phase.lines.lines[2].kind, lineKindRule);
    EXPECT_EQ(phase.lines.lines[2].position, 3) << "at its paragraph's first line";
    EXPECT_EQ(phase.lines.lines[2].ruleThickness, pt(1));
    EXPECT_EQ(describe(phase.lines, false), "0+0 0+3 3+0 3+3 6+5 11+4 end");
}

// The indent state every line leaves, for the composer below.
int16_t lineIndentLines = 0;

// Overwrites the indent in the finished line and leaves the running line state alone, so what the
// driver reports at the end of the call comes from the line.
int32_t indentingComposer(ItemObject* box, int32_t start, LineState& st, ScratchLines& scratch, LineSlotFinder& f,
                          LineItemList& items, LinePhase& phase) {
    const int32_t next = testComposer(box, start, st, scratch, f, items, phase);
    scratch.main.indentLines = lineIndentLines;
    scratch.main.indentValue = 4;
    return next;
}

TEST(CompositionDriver, TheEndOfACallReportsTheListStateAndTheIndent) {
    struct Case { int16_t alignment, indentLines; int32_t status; int16_t indent; const char* why; };
    const Case cases[] = {
        {0, 0, 0, 0, "top aligned, nothing pending"},
        {2, 0, 3, 0, "bottom aligned: the alignment pass is due"},
        {0, kIndentToParagraphEnd, 0, 4, "an indent to the paragraph's end goes on to the next box"},
        {0, kIndentToParagraphEndStart, 0, 4, "also from the line that starts it"},
        {0, 3, 0, 0, "a drop cap's indent does not"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        FixedAdvancePhase phase(u"aaaa", pt(60), pt(100));
        phase.facts.verticalAlignment = c.alignment;
        // The composer reads this variable while it runs, so it has to be set before the call.
        lineIndentLines = c.indentLines;
        composeTextBoxLines(phase, phase.lines, indentingComposer);
        EXPECT_EQ(phase.lines.compositionStatus, c.status);
        // The 4 is the indent value the composer left in the line; it is reported only for the two
        // indents that last to the paragraph's end.
        EXPECT_EQ(phase.reportedIndent, c.indent);
        EXPECT_EQ(phase.lines.lines.back().kind, lineKindStoryEnd);
    }
}

}  // namespace

namespace {

TEST(CompositionDriver, MeasuringLeavesTheListAlone) {
    Story s(u"aaaa bbbb cccc dddd", pt(30), pt(100));
    const std::string before = s.compose();
    // The end item is taken off so that a measuring run which wrote to the list would show: it
    // would put the item back, and the comparison below, which adds " end" itself, would fail.
    s.phase.lines.lines.pop_back();
    s.phase.lineIndex = 0;
    s.phase.measuringOnly = true;
    composerCalls = 0;
    // Measuring still answers how far the text reaches, here all 19 characters.
    EXPECT_EQ(composeTextBoxLines(s.phase, s.phase.lines, testComposer), 19);
    EXPECT_GT(composerCalls, 0);
    EXPECT_EQ(describe(s.phase.lines) + " end", before);
}

}  // namespace

namespace {

TEST(CompositionDriver, HeadingsKeptWithNextAcrossColumnsAndBoxesByVersion) {
    // Two one-line headings that keep with the next paragraph fill a column's bottom:
    // from version 8 a run of them goes on together, version 7 moves the last one only.
    const std::u16string text = u"aaaa bbbb\rh1\rh2\rcccc dddd";
    struct Case { int16_t version; int16_t columns; bool nextBox; const char* lines; int32_t reached; const char* why; };
    const Case cases[] = {
        {13, 2, false, "0+5 5+5 col 10+3 13+3 16+5 21+4 end", 25, "version 13, the next column"},
        {7, 2, false, "0+5 5+5 10+3 col 13+3 16+5 21+4 end", 25, "version 7, the next column"},
        {13, 1, true, "0+5 5+5 box", 10, "version 13, the next box"},
        {7, 1, true, "0+5 5+5 10+3 box", 13, "version 7, the next box"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // The widths differ so that a column is 30 pt wide either way: one of 30, or two of 30
        // with a gap of 10.
        Story s(text, c.columns == 2 ? pt(70) : pt(30), pt(48), c.version);
        s.phase.setColumns(c.columns, pt(10));
        s.phase.nextBox = c.nextBox;
        s.phase.formats.resize(4);
        s.phase.formats[1].flags = s.phase.formats[2].flags = kParagraphKeepWithNext;
        s.compose();
        EXPECT_EQ(describe(s.phase.lines, false), c.lines);
        EXPECT_EQ(s.reached, c.reached);
    }
}

}  // namespace

namespace {

TEST(CompositionDriver, AWordWiderThanTheBoxNeverMakesEmptyLines) {
    // A 300-character word in a 50 pt box: with no next box the box fills and overflows,
    // every line taking at least one character.
    for (Fixed height : {pt(1000), pt(100)}) {
        // 50 pt hold eight characters, so the word needs 38 lines or 456 pt. That fits 1000 pt,
        // while 100 pt have room for eight lines and the rest overflows.
        SCOPED_TRACE(height >> 16);
        FixedAdvancePhase phase(std::u16string(300, u'w'), pt(50), height);
        const int32_t reached = composeTextBoxLines(phase, phase.lines);
        int32_t characters = 0;
        for (const LineRecord& l : phase.lines.lines) {
            // Gap, rule and end items carry no characters and would fail the length check.
            if (!isTextLineKind(l.kind)) continue;
            EXPECT_GE(l.length, 1);
            characters += l.length;
        }
        // The lengths must add up to the position reached, so no character is lost or counted
        // twice between lines.
        EXPECT_EQ(characters, reached);
        EXPECT_EQ(phase.status(), height == pt(1000) ? lineKindStoryEnd : lineKindOverflow);
    }
}

}  // namespace

namespace {

// A composer that moves the line after each line starting with 'b' 6 pt down and reports
// the gap.
int32_t gappingComposer(ItemObject* box, int32_t start, LineState& st, ScratchLines& scratch, LineSlotFinder& f,
                        LineItemList& items, LinePhase& phase) {
    const int32_t next = testComposer(box, start, st, scratch, f, items, phase);
    // A call that placed no line keeps its column-end status; overwriting it with a gap would hide
    // that the column is full.
    if (next > start && phase.characterAt(start) == u'b') {
        // The driver takes the next line's top from the line state, so the gap has to be written
        // there as well as reported.
        st.linePosition = scratch.main.bottom + pt(6);
        phase.setStatus(lineKindGap);
    }
    return next;
}

TEST(CompositionDriver, GapItemsAndBoxesThatHoldNoText) {
    // Lines of 5 characters: the one of b's reports a gap, so the next line starts 6 pt lower.
    FixedAdvancePhase phase(u"aaaa bbbb cccc", pt(30), pt(100));
    composeTextBoxLines(phase, phase.lines, gappingComposer);
    // The line of b's ends at 24, the gap moves the next top to 30, and its baseline is 30 + 9 =
    // 39.
    EXPECT_EQ(describe(phase.lines), "0+5@9 5+5@21 gap 10+4@39 end");
    EXPECT_EQ(phase.lines.lines[2].bottom, pt(30)) << "the gap records where the next line starts";

    FixedAdvancePhase line(u"aaaa", pt(30), pt(100));
    // A box with this shape code holds no text: composition stops at position 0 and the list gets
    // nothing but its end item.
    line.facts.shapeCode = 2;
    line.nextBox = true;
    EXPECT_EQ(composeTextBoxLines(line, line.lines, testComposer), 0);
    EXPECT_EQ(describe(line.lines), "box");
}

}  // namespace

namespace {

TEST(CompositionDriver, RandomEditsComposeAsFromScratch) {
    struct Box { Fixed width, height; int16_t columns; LineComposerFunction composer; const char* why; };
    const Box boxes[] = {
        {pt(50), pt(100), 3, testComposer, "narrow columns that overflow"},
        {pt(130), pt(400), 2, testComposer, "wide columns that mostly hold the story"},
        {pt(50), pt(100), 3, composeLines, "the line composer, narrow columns"},
        {pt(130), pt(400), 2, composeLines, "the line composer, wide columns"},
        {pt(50), pt(100), 3, gappingComposer, "gap items"},
        {pt(130), pt(400), 2, ruledComposer, "rule items"},
    };
    for (const Box& box : boxes) {
        SCOPED_TRACE(box.why);
        // The fixed seed gives every run the same edits, so a failing round can be repeated.
        std::mt19937 random(48);
        // Repeated letters and spaces make most edits ordinary text, with now and then a paragraph
        // end, a new column or a soft hyphen.
        const std::u16string alphabet = u"aaaaabbbb      \r\x0B\u00AD";
        FixedAdvancePhase incremental(u"aaaa bbbb cccc\rdddd eeee ffff gggg\rhh ii jj kk ll mm nn oo pp\rqqqq",
                                      box.width, box.height);
        incremental.setColumns(box.columns, pt(6));
        // Formats go by paragraph number here, so every paragraph has the same one: an
        // edit that adds or joins paragraphs changes no format.
        LineParagraphFormat& format = incremental.formats[0];
        // Keeps, spacing and a leading other than the default are set together so that edits also
        // change which lines move between columns.
        format.flags = kParagraphKeepTogether;
        format.keepStartLines = 2;
        format.keepEndLines = 2;
        format.spaceBefore = pt(5);
        format.spaceAfter = pt(2);
        format.leading = pt(14);
        composeTextBoxLines(incremental, incremental.lines, box.composer);
        // The same phase goes through all the rounds, so each edit starts from lines that earlier
        // edits shifted, and a small error would carry on into later rounds.
        for (int round = 0; round < 1000; ++round) {
            const int32_t size = int32_t(incremental.text.size());
            // The extra 1 lets an edit fall on the story's very end, where the erase count is cut
            // to 0.
            const int32_t at = int32_t(random() % uint32_t(size + 1));
            const int32_t erase = std::min<int32_t>(size - at, int32_t(random() % 3));
            std::u16string insert;
            for (uint32_t n = random() % 4; n > 0; --n) insert += alphabet[random() % alphabet.size()];
            edit(incremental, at, erase, insert);
            const int32_t reached = composeTextBoxLines(incremental, incremental.lines, box.composer);

            // The reference starts without lines and with the same columns and formats, so it
            // differs from the incremental phase in its history alone.
            FixedAdvancePhase scratch(incremental.text, box.width, box.height);
            scratch.setColumns(box.columns, pt(6));
            scratch.formats = incremental.formats;
            const int32_t fresh = composeTextBoxLines(scratch, scratch.lines, box.composer);
            std::string shown;
            // For the failure message paragraph ends show as "|", new columns as "#" and soft
            // hyphens as "-", since the characters themselves would not be readable.
            for (char16_t ch : incremental.text) shown += ch == 13 ? '|' : ch == 11 ? '#' : ch == 0xAD ? '-' : char(ch);
            ASSERT_EQ(describe(incremental.lines), describe(scratch.lines)) << "round " << round << " " << shown;
            ASSERT_EQ(reached, fresh) << "round " << round;
        }
    }
}

}  // namespace

namespace {

TEST(CompositionDriver, GridLockedParagraphsStopTheShiftUnlessItKeepsTheGrid) {
    // The first paragraph grows by `grow`; the lines after it are kept and shifted, but
    // the third paragraph, locked to the grid, only when that is a whole number of grid
    // increments (always without a grid).
    struct Case { Fixed increment, grow; int32_t calls; const char* why; };
    const Case cases[] = {
        {pt(12), pt(12), 2, "a whole increment: shifted"},
        {pt(12), pt(6), 3, "half an increment: the locked paragraph's first line is composed again"},
        {0, pt(6), 2, "no grid: shifted"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Story s(u"aa\rbbbb cccc\rdddd eeee", pt(30), pt(300));
        s.phase.formats.resize(3);
        s.phase.formats[2].flags = kParagraphLockToGrid;
        // The increment is in place before the first composition, so both runs work on the same
        // grid.
        s.phase.lineState.gridIncrement = c.increment;
        s.compose();
        // The first run used the default height through a leading of 0, so this makes the line
        // taller by exactly the amount to grow.
        s.phase.formats[0].leading = kLineHeight + c.grow;
        s.phase.lineIndex = 0;
        s.compose();
        EXPECT_EQ(composerCalls, c.calls);
        EXPECT_EQ(s.phase.lines.lines[1].top, kLineHeight + c.grow);
        // The last line has four lines above it, so its top is 48 pt plus the growth. That holds
        // in the half-increment case too, because the small composer does not align lines to the
        // grid.
        EXPECT_EQ(s.phase.lines.lines[4].top, 4 * kLineHeight + c.grow);
    }
}

}  // namespace
