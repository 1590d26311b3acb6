/*
 * Checks which language codes count as served, what replaces a code that is not, and how the entry
 * with error codes guards that step. The fixture serves 14, 20 and 150 before each test, and the
 * cases are picked around those three. The set of served languages is shared state, so TearDown
 * puts an empty one back, and the first test empties it itself.
 */
#include <gtest/gtest.h>

#include "fonts/hyphenation_methods.h"
#include "fonts/language_availability.h"
#include "fonts/script_tables.h"
#include "toolbox/api_error.h"

namespace {

class LanguageAvailability : public ::testing::Test {
protected:
    void SetUp() override {
        HyphenationLanguages languages;
        languages.programResources.set(14);  // the default of script 1
        languages.firstSet.set(20);           // the default of script 6
        languages.secondSet.set(150);
        setHyphenationLanguages(languages);
    }
    void TearDown() override { setHyphenationLanguages({}); }
};

TEST_F(LanguageAvailability, LanguagesZeroAndTwoAreAlwaysServed) {
    setHyphenationLanguages({});
    EXPECT_TRUE(isLanguageAvailable(0));
    EXPECT_TRUE(isLanguageAvailable(2));
    EXPECT_FALSE(isLanguageAvailable(14));
    EXPECT_FALSE(isLanguageAvailable(255));
}

TEST_F(LanguageAvailability, ResolveKeepsAServedLanguageElseTakesTheScriptsDefault) {
    struct Case { int16_t script; int32_t language; int32_t want; bool kept; const char* why; };
    // The low byte decides: 0x12340014 ends in 0x14, which is 20 and served, so the whole value
    // stays; 0x7FFFFF63 ends in 0x63, which is 99 and not served, so it becomes 254.
    const Case cases[] = {
        {5, 0, 0, true, "language 0"},
        {5, 2, 2, true, "language 2 counts as 0"},
        {6, 0x12340014, 0x12340014, true, "low byte served: the upper bytes stay"},
        {7, 150, 150, true, "served by the second set beyond the 100-entry tables"},
        {30, 0x100, 0x100, true, "low byte 0"},
        {1, 13, 14, false, "not served: the script's default, which is"},
        {6, 99, 20, false, "default from the first set"},
        {5, 13, 254, false, "neither the language nor the default"},
        {7, 0x7FFFFF63, 254, false, "neither, upper bytes dropped with the value"},
        {8, 13, 254, false, "a script without a default language"},
        {0, 13, 0, false, "Roman's default is 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        int32_t language = c.language;
        // The answer alone cannot tell kept from replaced: a replacement answers the new language,
        // which is 14 for script 1 but 0 for Roman.
        const uint8_t answer = resolveLanguage(c.script, &language);
        EXPECT_EQ(language, c.want);
        if (c.kept) EXPECT_NE(answer, 0);
        else EXPECT_EQ(answer, c.want) << "the new language";
    }
    EXPECT_EQ(languageOfScript(8), kNoScriptLanguage);
    EXPECT_EQ(languageOfScript(29), 39);
}

TEST_F(LanguageAvailability, TheEntryChecksTheScriptThenThePointer) {
    struct Case { int16_t script; bool pointer; int32_t want; int32_t after; };
    // The row {55, false} has both arguments wrong and yields 4, so the script is tested first;
    // {54, false} passes that test and yields 5. A refused script leaves the 13 untouched.
    const Case cases[] = {
        {55, true, 4, 13}, {-1, true, 4, 13}, {int16_t(0x8001), true, 4, 13},
        {55, false, 4, 13}, {54, false, 5, 13}, {1, true, 0, 14}, {54, true, 0, 254},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        int32_t language = 13;
        EXPECT_EQ(apiResolveLanguage(c.script, c.pointer ? &language : nullptr), c.want);
        EXPECT_EQ(lastErrorCode(), c.want);
        EXPECT_EQ(language, c.after);
    }
}

}  // namespace
