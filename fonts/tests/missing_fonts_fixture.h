// The fixture of the missing-font tests: rules for Times and Arial in the preferences, and
// a document naming Times, Arial and Garamond, none of them installed.
#pragma once

#include <cstdint>
#include <vector>

#include "fonts/font_mapping_rules.h"
#include "fonts/missing_fonts.h"
#include "fonts/tests/test_fonts.h"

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
