// Runs of characters on a PostScript page: the spacing kinds and their show operators, the
// moves along a baseline, the text colour opened for the text, the lines after a run, the
// text state an item's text opens and closes; and the runs of every kind in Ghostscript.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "items/item_object.h"
#include "output/ps_stream.h"
#include "output/ps_text_runs.h"
#include "output/tests/ghostscript_run.h"
#include "output/tests/ps_stream_capture.h"
#include "toolbox/tests/temp_folder.h"
#include "toolbox/fixed_math.h"

namespace {

constexpr Fixed kOne = 0x10000;

using PsTextRunsTest = PsStreamCapture;

TEST(PsTextRuns, SpacingKindsAndTheirShowOperators) {
    struct Case {
        const char* name;
        int32_t count;
        bool secondForm, byKind;
        TextRunSpacing spacing;
        int32_t kind;
    } cases[] = {
        {"a single character", 1, true, false, {kOne, kOne, kOne, kOne}, 0},
        {"the second form", 5, true, true, {kOne, 0, 0, 0}, -1},
        {"not by kind", 5, false, false, {kOne, 0, 0, 0}, -1},
        // tracking equal to -(space + word): no word spacing; letter space not past it: none.
        {"plain", 5, false, true, {0, 0, 0, 0}, 0},
        {"letters", 5, false, true, {2 * kOne, -kOne / 2, 0, kOne / 2}, 1},
        {"letter space equal to tracking", 5, false, true, {kOne, -kOne, 0, kOne}, 0},
        {"words", 5, false, true, {0, kOne, 0, 0}, 2},
        {"both", 5, false, true, {2 * kOne, kOne, kOne, kOne}, 3},
        {"at the edges of Fixed", 5, false, true, {Fixed(0x7FFFFFFF), Fixed(0x7FFFFFFF), Fixed(0x7FFFFFFF),
                                                   Fixed(0x80000000)}, 3},
        {"an empty run", 0, false, true, {0, kOne, 0, 0}, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(textSpacingKind(c.count, c.secondForm, c.byKind, c.spacing), c.kind) << c.name;

    struct Show {
        int32_t kind;
        bool mode2, secondForm, pair;
        PsStringRef op;
    } shows[] = {
        {-1, true, false, true, {800, 23}},  {-1, false, false, true, {800, 24}},
        {-1, false, true, false, {800, 25}}, {0, true, false, false, {800, 26}},
        {0, false, false, false, {801, 56}}, {0, false, true, false, {801, 30}},
        {1, false, false, false, {801, 42}}, {1, true, true, false, {801, 60}},
        {2, false, false, false, {801, 19}}, {2, false, true, false, {801, 31}},
        {3, false, false, false, {801, 22}}, {3, false, true, false, {801, 32}},
    };
    for (const Show& s : shows)
        EXPECT_EQ(textShowOperator(s.kind, s.mode2, s.secondForm, s.pair), s.op)
            << s.kind << s.mode2 << s.secondForm << s.pair;
}

PsTextRun runOf(const std::u16string& text, std::vector<Fixed>& advances, Fixed x, Fixed y) {
    advances.assign(text.size(), 6 * kOne);
    PsTextRun run;
    run.characters = reinterpret_cast<const uint16_t*>(text.data());
    run.count = int32_t(text.size());
    run.advances = advances.data();
    run.startX = x, run.startY = y;
    run.end = x + Fixed(text.size()) * 6 * kOne;
    run.size = 12 * kOne;
    return run;
}

TEST_F(PsTextRunsTest, RunsAreWrittenByTheirKindAlongTheirBaseline) {
    ItemObject box(kItemTextBox);
    psBeginText(&box);
    // A text box's own geometry is written by its frame: only the glyph mode.
    EXPECT_EQ(take(), "1 gGlyphMode ");
    std::vector<Fixed> advances;
    const std::u16string spaces = u"  \t";
    PsTextRun blank = runOf(spaces, advances, 0, 0);
    psWriteTextRun(blank);
    EXPECT_EQ(take(), "") << "a run of blanks without lines writes nothing";

    const std::u16string word = u"Text";
    PsTextRun first = runOf(word, advances, 10 * kOne, 20 * kOne);
    psWriteTextRun(first);
    EXPECT_EQ(take(), "10.0000 20.0000 gPolyFirst 3 0 (Text) gRunWidths\n");
    // On the same baseline only x moves; spacing by kind picks word spacing.
    PsTextRun second = runOf(word, advances, 40 * kOne, 20 * kOne);
    second.spacingByKind = true;
    second.spacing = {0, kOne, 0, 0};
    psWriteTextRun(second);
    EXPECT_EQ(take(), "40.0000 gRunX 1.0000 0 (Text) gRunWords\n");
    // Letters and words together; a single character.
    PsTextRun both = runOf(word, advances, 0, 30 * kOne);
    both.spacingByKind = true;
    both.spacing = {2 * kOne, kOne, 0, 0};
    psWriteTextRun(both);
    EXPECT_EQ(take(), "0 30.0000 gPolyFirst 2.0000 0 32 1.0000 0 (Text) gRunBoth\n");
    const std::u16string one = u"T";
    PsTextRun single = runOf(one, advances, 0, 30 * kOne);
    single.secondForm = true;
    psWriteTextRun(single);
    EXPECT_EQ(take(), "0 gRunX (T) gRunOne\n");
    // Explicit widths with the pair, the extra width spread over the run.
    PsTextRun spread = runOf(word, advances, 0, 40 * kOne);
    spread.spacing = {kOne, 0, 0, 0};
    spread.end += 3 * kOne;
    psWriteTextRun(spread);
    EXPECT_EQ(take(), "0 40.0000 gPolyFirst 1.0000 0 3 3.0000 (Text) gRunWidthsPair\n");
    // Spacing mode 2 always writes the pair and the effect value after the characters.
    PsTextRun effect = runOf(word, advances, 0, 40 * kOne);
    effect.textFlags = 2u << 3;
    effect.effectValue = 40 * kOne;
    psWriteTextRun(effect);
    EXPECT_EQ(take(), "0 gRunX 0 0 3 0 (Text) 2.0000 gRunWidthsEffect\n");
    // The characters in the output's encoding, as a string literal: what it lacks is "?".
    const uint16_t mixed[] = {u'A', 0x00E9, 0x4E00, u'(', u'\\'};
    psWriteConvertedText(mixed, 5);
    EXPECT_EQ(take(), "(A\\351?\\(\\\\)");
    // Windows-1252's 0x80-0x9F from their characters (its five unused codes from their C1
    // controls), the other C1 controls, unpaired surrogates, controls and delimiters: each
    // stays inside the string literal.
    const uint16_t high[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                               0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                               0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                               0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    psWriteConvertedText(high, 32);
    std::string expected = "(";
    for (int b = 0x80; b < 0xA0; ++b) expected += "\\" + std::to_string(b >> 6) + std::to_string((b >> 3) & 7) + std::to_string(b & 7);
    EXPECT_EQ(take(), expected + ")");
    const uint16_t odd[] = {0x0080, 0x0085, 0x009F, 0xD800, 0xDFFF, 0x0000, 0x000D, 0x000A, 0x001F, u')', u'(', 0x007F, 0x00FF};
    psWriteConvertedText(odd, 13);
    EXPECT_EQ(take(), "(?????\\000\\015\\012\\037\\)\\(\\177\\377)");
    // A cancel writes nothing.
    outputErrorWord() = -27;
    psWriteTextRun(first);
    psEndText();
    EXPECT_EQ(take(), "");
    outputErrorWord() = 0;
}

TEST_F(PsTextRunsTest, TextColoursApartAndTheLinesOfARun) {
    psBeginText(nullptr);
    take();
    std::vector<Fixed> advances;
    const std::u16string word = u"Ab";
    PsTextRun run = runOf(word, advances, 0, 10 * kOne);
    run.textFlags = kTextColoursApart;
    run.colourId = 0;  // no colour table: the colour is written as the writer finds it
    psWriteTextRun(run);
    const std::string first = take();
    EXPECT_EQ(first.rfind("gsave\n", 0), 0u) << first;
    EXPECT_NE(first.find("gRunColour\n"), std::string::npos) << first;
    // The same colour again: no colour lines.
    run.startX = 20 * kOne;
    run.end = run.startX + 12 * kOne;
    psWriteTextRun(run);
    EXPECT_EQ(take().find("gRunColour"), std::string::npos);
    // Blanks with an underline are written for the line, as a line end.
    const std::u16string blanks = u"  ";
    PsTextRun under = runOf(blanks, advances, 0, 10 * kOne);
    under.textFlags = kTextUnderline;
    under.underlineThickness = kOne;
    under.underlineOffset = 2 * kOne;
    psWriteTextRun(under);
    EXPECT_EQ(take(), "0 gRunX \ngsave 0 10.0000 gPolyFirst 12.0000 1.0000 2.0000 0 false true gRunUnderline grestore\n");
    // Rules: the default one a third of the size above the baseline, one point wide.
    PsTextRun rules = runOf(word, advances, 0, 10 * kOne);
    rules.textFlags = kTextRules;
    rules.rulesDefault = true;
    psWriteTextRun(rules);
    const std::string ruled = take();
    EXPECT_NE(ruled.find("0 6.0001 12.0000 6.0001 1.0000 gRunRule\n"), std::string::npos) << ruled;
    // Two rules of the settings, in units of three times the size (36 points here).
    rules.rulesDefault = false;
    rules.ruleOffsets[0] = kOne / 8, rules.ruleThicknesses[0] = kOne / 16;
    rules.ruleOffsets[1] = kOne / 4, rules.ruleThicknesses[1] = kOne / 32;
    psWriteTextRun(rules);
    const std::string two = take();
    EXPECT_NE(two.find("0 5.5000 12.0000 5.5000 2.2500 gRunRule\n0 1.0000 12.0000 1.0000 1.1250 gRunRule\n"),
              std::string::npos)
        << two;
    psEndText();
    EXPECT_EQ(take(), "grestore\n");
    EXPECT_EQ(psTextRunState().lastColour, -2);
}

// Every kind of run, with lines, through the prolog's procedures: Ghostscript runs them.
TEST_F(PsTextRunsTest, EveryKindRunsInGhostscript) {
    std::string program = "%!PS\n<< /PageSize [612 792] >> setpagedevice\n/bd { bind def } def /GalleyDict 200 dict def GalleyDict begin\n";
    psWritePrologPiece(-1014);
    psWritePrologPiece(-1041);
    program += take();
    program += "/Courier findfont 12 scalefont setfont\n";
    psBeginText(nullptr);
    std::vector<Fixed> advances;
    const std::u16string word = u"Text run";
    Fixed y = 100 * kOne;
    const TextRunSpacing spacings[] = {{0, 0, 0, 0}, {2 * kOne, -kOne, 0, kOne / 2}, {0, kOne, 0, 0},
                                       {2 * kOne, kOne, kOne, kOne}};
    for (const bool byKind : {false, true})
        for (const TextRunSpacing& s : spacings)
            for (const uint32_t flags : {0u, 2u << 3, kTextUnderline | kTextRules}) {
                PsTextRun run = runOf(word, advances, 36 * kOne, y);
                run.spacingByKind = byKind;
                run.spacing = s;
                run.textFlags = flags;
                run.effectValue = 20 * kOne;
                run.underlineThickness = kOne;
                run.underlineOffset = 2 * kOne;
                psWriteTextRun(run);
                y += 14 * kOne;
            }
    const std::u16string one = u"x";
    PsTextRun single = runOf(one, advances, 36 * kOne, y);
    psWriteTextRun(single);
    psWriteTextRun(runOf(one, advances, 50 * kOne, y));
    // Overprinted runs on a plate of their own, of each kind and of blanks: the overprint
    // ends with each run.
    const std::u16string blanks = u"  ";
    for (const bool byKind : {false, true})
        for (const TextRunSpacing& s : spacings)
            for (const std::u16string* text : {&word, &one, &blanks}) {
                y += 14 * kOne;
                PsTextRun run = runOf(*text, advances, 36 * kOne, y);
                run.spacingByKind = byKind;
                run.spacing = s;
                run.textFlags = text == &blanks ? kTextUnderline : 0;
                run.colourId = 0;
                run.plate = 2;
                run.overprint = true;
                psWriteTextRun(run);
                psWriteLine("currentoverprint { (overprint left on) print } if");
            }
    psEndText();
    program += take() + "count 0 ne { (operands left) print count == } if end showpage\n";
    const GhostscriptRun run = runGhostscript(program);
    EXPECT_EQ(run.status, 0) << run.out << run.err << program;
    EXPECT_EQ(run.out, "") << "nothing left on the stack";
    // Each line of runs inks its band above the baseline (the page's y grows upwards here).
    TempFolder dir;
    const std::string path = dir.pathOf("runs.ps");
    std::ofstream(path, std::ios::binary) << program;
    const Pixels page = renderWithGhostscript(path, 72);
    ASSERT_EQ(page.height, 792);
    for (int32_t line = 0; line <= 24; ++line) {
        const int32_t baselineRow = 792 - (100 + 14 * line);
        int64_t inked = 0;
        for (int32_t y = baselineRow - 9; y <= baselineRow + 1; ++y)
            for (int32_t x = 0; x < page.width; ++x) inked += (page.rgb[size_t(y) * size_t(page.width) + size_t(x)] & 0xFF) < 128;
        // The last line holds two single characters.
        EXPECT_GT(inked, line < 24 ? 30 : 10) << "line " << line;
    }
}

}  // namespace
