// Missing fonts of a document replaced by rules, by the alert and dialog, and by a
// module, with format records, style sheets and story runs rewritten.
#include <gtest/gtest.h>

#include <cstring>

#include "fonts/font_list.h"
#include "fonts/missing_fonts.h"
#include "fonts/tests/missing_fonts_fixture.h"
#include "fonts/tests/test_fonts.h"
#include "toolbox/alerts.h"
#include "toolbox/resources.h"

namespace {


TEST_F(MissingFontsTest, MissingFontsAreTheUnknownOnesThatFormatsUse) {
    FontUseContext c;
    fill(c);
    c.formats = {{300, 0}};
    // The comma operator disposes the handle made by fill before the new list takes its place, so
    // the first list is not leaked.
    c.fontList = (HandleDispose(c.fontList), testNameList({{300, "Times"}, {302, "Garamond"}, {1, "DejaVu Sans"}}));
    // Garamond is used by a style sheet only.
    EXPECT_EQ(documentMissingFonts(c), std::vector<int16_t>{300});
    // Garamond counts here through its paragraph style sheet. Arial does not, although a story run
    // still names 301, and neither does the -1 of the first paragraph style.
    EXPECT_EQ(usedFontNumbers(c), (std::vector<int16_t>{300, 302}));
}

// Counts the runs of the missing-fonts dialog while a test has it installed.
int dialogRuns = 0;
void countDialogRun(FontUseContext&, const std::vector<int16_t>&, FontMappingRuleList&) { ++dialogRuns; }

TEST_F(MissingFontsTest, AutomaticReplacementByRules) {
    const int16_t serif = font("Liberation Serif"), fallback = fontService().ResolveDefaultObject();
    dialogRuns = 0;
    // The setter answers the runner it replaces. The fixture's TearDown resets the settings and
    // the handler but not the dialog, so the test has to put the old runner back itself.
    const MissingFontsDialogRunner dialog = setMissingFontsDialog(&countDialogRun);
    struct Case {
        const char* name;
        uint8_t preferences;
        std::vector<int16_t> runs;
    } cases[] = {
        // A rule whose replacement is not installed leaves Arial missing.
        {"rules only", kMissingAutomatic, {serif, 301, 302}},
        {"default for the rest", kMissingAutomatic | kMissingUseDefault, {serif, fallback, fallback}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        AlertLogClear();
        settings(k.preferences);
        FontUseContext c;
        fill(c);
        EXPECT_EQ(resolveContextFonts(c), 0);
        EXPECT_EQ(runFonts(c), k.runs);
        EXPECT_EQ(c.characterStyles[0].font, serif);
        EXPECT_EQ(c.characterStyles[0].style, 1);
        EXPECT_EQ(c.stories[0].typingFont, serif);
        // This style sheet named Garamond just as the third run did, so both must end on the same
        // number: 302 with rules only, the fallback with the default.
        EXPECT_EQ(c.paragraphStyles[1].font, k.runs[2]);
        EXPECT_TRUE(AlertLog().empty());
        EXPECT_EQ(dialogRuns, 0);
    }
    setMissingFontsDialog(dialog);
}

TEST_F(MissingFontsTest, TheAlertDecides) {
    const int16_t fallback = fontService().ResolveDefaultObject();
    // Answer 2 cancels and leaves the document as it was. Answer 10 goes on without the rules:
    // Times keeps 300 although its rule names an installed font, and with the default preference
    // it takes the fallback like the other two.
    struct Case {
        int16_t answer;
        uint8_t preferences;
        int32_t result;
        std::vector<int16_t> runs;
    } cases[] = {
        {2, 0, kMissingFontsCancelled, {300, 301, 302}},
        {10, 0, 0, {300, 301, 302}},
        {10, kMissingUseDefault, 0, {fallback, fallback, fallback}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.answer);
        AlertLogClear();
        settings(k.preferences);
        // The responder plays the user's choice of button. It reads the case of the current pass
        // by reference, so each pass installs its own.
        AlertSetResponder([&](const AlertRecord&) { return k.answer; });
        FontUseContext c;
        fill(c);
        EXPECT_EQ(resolveContextFonts(c), k.result);
        EXPECT_EQ(runFonts(c), k.runs);
        ASSERT_EQ(AlertLog().size(), 1u);
        EXPECT_EQ(AlertLog()[0].alertId, kMissingFontsAlert);
    }
}

TEST_F(MissingFontsTest, WithoutTheDialogTheFontsAreReplacedAsItWouldPropose) {
    const int16_t serif = font("Liberation Serif"), fallback = fontService().ResolveDefaultObject();
    const MissingFontsDialogRunner dialog = setMissingFontsDialog(nullptr);
    // Answer 1 is the choice that leads to the dialog. With a null runner nothing can be shown,
    // and the proposals are applied directly.
    AlertSetResponder([](const AlertRecord&) { return int16_t(1); });
    for (uint8_t preferences : {uint8_t(0), kMissingUseDefault}) {
        SCOPED_TRACE(int(preferences));
        settings(preferences);
        FontUseContext c;
        fill(c);
        EXPECT_EQ(resolveContextFonts(c), 0);
        // Times by its rule; Arial's rule names no installed font and Garamond has none.
        const int16_t left = preferences ? fallback : int16_t(0);
        // A zero in left means no replacement, so the runs keep 301 and 302; with the default
        // preference both take the fallback, while Times follows its rule either way.
        EXPECT_EQ(runFonts(c), (std::vector<int16_t>{serif, left ? left : int16_t(301), left ? left : int16_t(302)}));
    }
    setMissingFontsDialog(dialog);
}

TEST_F(MissingFontsTest, AModuleTakesTheDecisionOver) {
    const int16_t sans = font("Liberation Sans");
    std::vector<int16_t> seen;
    // The handler gets the missing fonts and changes the document itself. What it leaves alone
    // stays missing: 301 and 302 survive and no alert follows. It captures locals by reference, so
    // it must not be called after this test; TearDown removes it.
    setMissingFontHandler([&](const std::vector<int16_t>& fonts, FontUseContext& c) {
        seen = fonts;
        // The -1 in place of a font number selects the four pairs, one for each combination of the
        // two lowest style bits.
        FontReplacement byStyle{300, -1, {{sans, 0}, {sans, 0}, {sans, 0}, {sans, 0}}};
        applyFontReplacements(c, {byStyle}, true);
    });
    FontUseContext c;
    fill(c);
    EXPECT_EQ(resolveContextFonts(c), 0);
    EXPECT_EQ(seen, (std::vector<int16_t>{300, 301, 302}));
    EXPECT_EQ(runFonts(c), (std::vector<int16_t>{sans, 301, 302}));
    EXPECT_TRUE(AlertLog().empty());
}

TEST_F(MissingFontsTest, AReplacementByStyleTakesThePairOfTheStyle) {
    FontReplacement r{300, -1, {{10, 0}, {11, 0}, {12, 0}, {13, 0x10}}};
    // The two lowest style bits pick the pair and are then dropped: 0x0B gives index 3, font 13,
    // and the remaining 0x08 joined with the pair's 0x10 makes 0x18. A plain replacement, as with
    // font 7 below, keeps the style whole.
    EXPECT_EQ(replacedFontAndStyle(r, 0x0B), std::make_pair(int16_t(13), int16_t(0x18)));
    EXPECT_EQ(replacedFontAndStyle(r, 0x01), std::make_pair(int16_t(11), int16_t(0)));
    FontReplacement plain{300, 7, {}};
    EXPECT_EQ(replacedFontAndStyle(plain, 3), std::make_pair(int16_t(7), int16_t(3)));
}

TEST_F(MissingFontsTest, InstalledFontsNamedByADocumentTakeTheirInstalledNumbers) {
    // Automatic mode keeps the alert out of the way; Lost Font has no rule, so it stays missing
    // and only its number can change.
    settings(kMissingAutomatic);
    FontUseContext c;
    c.fontList = testNameList({{900, "Liberation Sans"}, {1, "Lost Font"}});
    c.formats = {{900, 0}, {1, 0}};
    c.stories = {{{{0, 4, 900, 0}, {4, 8, 1, 0}}, 900, 0}};
    EXPECT_EQ(resolveContextFonts(c), 0);
    // The missing font that held an installed font's number moves to a number of its own.
    EXPECT_EQ(runFonts(c), (std::vector<int16_t>{font("Liberation Sans"), -2}));
    // The document's own name list must be renumbered along with the runs, or the new numbers
    // would no longer lead to their names.
    EXPECT_EQ(documentFontName(c, font("Liberation Sans")), "Liberation Sans");
    EXPECT_EQ(documentFontName(c, -2), "Lost Font");
}

}  // namespace
