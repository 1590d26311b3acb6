// Missing fonts of a document replaced by rules, by the alert and dialog, and by a
// module, with format records, style sheets and story runs rewritten.
#include <gtest/gtest.h>

#include <cstring>

#include "fonts/font_list.h"
#include "fonts/missing_fonts.h"
#include "fonts/tests/test_fonts.h"
#include "toolbox/alerts.h"
#include "toolbox/ui/dialog_manager.h"
#include "toolbox/resources.h"

namespace {


class MissingFontsTest : public FontPreferencesTest {
protected:
    void SetUp() override {
        FontPreferencesTest::SetUp();
        FontMappingRuleList rules;
        rules.insertSorted({"Times", "Liberation Serif"});
        rules.insertSorted({"Arial", "Not Installed Sans"});
        ASSERT_EQ(saveFontMappingRules(rules, prefs_), 0);
    }
    void TearDown() override {
        setMissingFontSettings({});
        setMissingFontHandler(nullptr);
        FontPreferencesTest::TearDown();
    }
    // A document naming Times (300), Arial (301) and Garamond (302), none installed, with
    // Times set in bold in a run and a character style sheet.
    void fill(FontUseContext& c) {
        c.documentName = "Report";
        c.fontList = testNameList({{300, "Times"}, {301, "Arial"}, {302, "Garamond"}});
        c.formats = {{300, 1}, {301, 0}, {302, 2}};
        c.characterStyles = {{300, 1, 0}};
        c.paragraphStyles = {{-1, 0, -2}, {302, 0, -2}};
        c.stories = {{{{0, 5, 300, 1}, {5, 9, 301, 0}, {9, 12, 302, 2}}, 300, 1}};
    }
    void settings(uint8_t preferences) { setMissingFontSettings({preferences, 0, prefs_}); }
    std::vector<int16_t> runFonts(const FontUseContext& c) {
        std::vector<int16_t> out;
        for (const StoryFontRun& r : c.stories[0].runs) out.push_back(r.font);
        return out;
    }
};

TEST_F(MissingFontsTest, MissingFontsAreTheUnknownOnesThatFormatsUse) {
    FontUseContext c;
    fill(c);
    c.formats = {{300, 0}};
    c.fontList = (HandleDispose(c.fontList), testNameList({{300, "Times"}, {302, "Garamond"}, {1, "DejaVu Sans"}}));
    // Garamond is used by a style sheet only.
    EXPECT_EQ(documentMissingFonts(c), std::vector<int16_t>{300});
    EXPECT_EQ(usedFontNumbers(c), (std::vector<int16_t>{300, 302}));
}

TEST_F(MissingFontsTest, AutomaticReplacementByRules) {
    const int16_t serif = font("Liberation Serif"), fallback = fontService().defaultFontNumber();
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
        EXPECT_EQ(c.paragraphStyles[1].font, k.runs[2]);
        EXPECT_TRUE(AlertLog().empty());
        EXPECT_TRUE(DialogLog().empty());
    }
}

TEST_F(MissingFontsTest, TheAlertDecides) {
    const int16_t fallback = fontService().defaultFontNumber();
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
        AlertSetResponder([&](const AlertRecord&) { return k.answer; });
        FontUseContext c;
        fill(c);
        EXPECT_EQ(resolveContextFonts(c), k.result);
        EXPECT_EQ(runFonts(c), k.runs);
        ASSERT_EQ(AlertLog().size(), 1u);
        EXPECT_EQ(AlertLog()[0].alertId, kMissingFontsAlert);
    }
}

TEST_F(MissingFontsTest, TheDialogChoosesAndKeepsRules) {
    const int16_t serif = font("Liberation Serif"), mono = font("DejaVu Sans Mono");
    settings(0);
    AlertSetResponder([](const AlertRecord& a) { return a.alertId == kMissingFontsAlert ? int16_t(1) : int16_t(1); });
    DialogScriptPush({kMissingFontsDialog, [] {
                          EXPECT_EQ(DlgListRowCount(4), 3);
                          EXPECT_EQ(DlgListGetRowText(4, 0), "Times\tLiberation Serif");
                          EXPECT_EQ(DlgGetItemState(3), kItemDisabled);
                          DlgChooseRow(4, 2);
                          EXPECT_EQ(DlgGetItemState(3), kItemEnabled);
                          DlgClickItem(3);
                          EXPECT_EQ(DlgListGetRowText(4, 2), "Garamond\tDejaVu Sans Mono");
                          EXPECT_EQ(DlgGetItemState(8), kItemEnabled);
                          DlgClickItem(8);
                      }, 1});
    DialogScriptPush({kReplacementChooserDialog, [] { DlgTypeText(4, "DejaVu Sans Mono"); }, 1});
    FontUseContext c;
    fill(c);
    EXPECT_EQ(resolveContextFonts(c), 0);
    EXPECT_EQ(runFonts(c), (std::vector<int16_t>{serif, 301, mono}));
    EXPECT_EQ(c.changeBroadcasts, 1);
    std::string rule;
    EXPECT_TRUE(mappingRuleFor(loadFontMappingRules(prefs_), "Garamond", &rule));
    EXPECT_EQ(rule, "DejaVu Sans Mono");

    // Cancelled: nothing changes.
    DialogScriptPush({kMissingFontsDialog, nullptr, 2});
    FontUseContext cancelled;
    fill(cancelled);
    EXPECT_EQ(resolveContextFonts(cancelled), kMissingFontsCancelled);
    EXPECT_EQ(runFonts(cancelled), (std::vector<int16_t>{300, 301, 302}));
}

TEST_F(MissingFontsTest, AModuleTakesTheDecisionOver) {
    const int16_t sans = font("Liberation Sans");
    std::vector<int16_t> seen;
    setMissingFontHandler([&](const std::vector<int16_t>& fonts, FontUseContext& c) {
        seen = fonts;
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
    EXPECT_EQ(replacedFontAndStyle(r, 0x0B), std::make_pair(int16_t(13), int16_t(0x18)));
    EXPECT_EQ(replacedFontAndStyle(r, 0x01), std::make_pair(int16_t(11), int16_t(0)));
    FontReplacement plain{300, 7, {}};
    EXPECT_EQ(replacedFontAndStyle(plain, 3), std::make_pair(int16_t(7), int16_t(3)));
}

TEST_F(MissingFontsTest, InstalledFontsNamedByADocumentTakeTheirInstalledNumbers) {
    settings(kMissingAutomatic);
    FontUseContext c;
    c.fontList = testNameList({{900, "Liberation Sans"}, {1, "Lost Font"}});
    c.formats = {{900, 0}, {1, 0}};
    c.stories = {{{{0, 4, 900, 0}, {4, 8, 1, 0}}, 900, 0}};
    EXPECT_EQ(resolveContextFonts(c), 0);
    // The missing font that held an installed font's number moves to a number of its own.
    EXPECT_EQ(runFonts(c), (std::vector<int16_t>{font("Liberation Sans"), -2}));
    EXPECT_EQ(documentFontName(c, font("Liberation Sans")), "Liberation Sans");
    EXPECT_EQ(documentFontName(c, -2), "Lost Font");
}

}  // namespace
