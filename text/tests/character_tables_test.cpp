/*
 * Checks how characters are mapped, classed and flagged for composition. Mappings are looked up
 * first in maps chosen by a composition version and then, where a map has no entry, on the
 * platform. Modules can change those maps, so the fixture reloads them around its tests. Other
 * tests cover quote straightening, which reads its style from the current preferences, the word
 * classes, and the base letters of the upper code page half. Most tests walk a table of cases and
 * name the failing row through SCOPED_TRACE.
 */
#include "text/stories/character_tables.h"

#include <gtest/gtest.h>

#include "modules/app_preferences.h"
#include "toolbox/api_error.h"
#include "toolbox/memory.h"

namespace {

// Modules' changes last until the program ends; each test starts from the constant tables.
class CharacterTables : public ::testing::Test {
protected:
    void SetUp() override { reloadCaseMappingTables(); }
    // The second reload keeps a changed entry, such as 'x' to 'Y', from reaching tests of other
    // suites in the same program.
    void TearDown() override { reloadCaseMappingTables(); }
};

TEST_F(CharacterTables, TheCompositionVersionChoosesTheMapsAndThePlatformAnswersTheRest) {
    // Versions 12 and 13 are neighbours on the two sides of the change of maps, so a boundary off
    // by one fails here.
    const CaseMappingTables early(12), late(13);
    struct Case {
        const CaseMappingTables* tables;
        uint32_t c;
        int32_t kind;
        // Tells whether the map itself has an entry, not whether the character changes. For 'a'
        // the early map gives true and the late map false, yet both rows want 'A'; only this field
        // shows which source answered.
        bool mapped;
        uint32_t want;
        const char* why;
    };
    const Case cases[] = {
        {&early, 'a', kMapUpperCase, true, 'A', "the early map holds the ASCII letters"},
        {&late, 'a', kMapUpperCase, false, 'A', "the late map leaves them to the platform"},
        {&late, 0x00B5, kMapUpperCase, true, 0x039C, "the late map's one entry"},
        {&early, 0x0101, kMapUpperCase, true, 0x0100, "Latin Extended-A in the early map"},
        {&early, 0x0430, kMapUpperCase, false, 0x0410, "Cyrillic from the platform"},
        {&late, 0x0130, kMapLowerCase, true, 'i', "the lower map's entry"},
        {&late, 'Q', kMapLowerCase, false, 'q', "the platform's lower case"},
        {&late, 0x00DF, kMapOverride, true, 0x1E9E, "the override of the sharp s"},
        {&early, 0x00E9, kMapOverride, false, uint32_t('E'), "an accented letter's base, upper-cased"},
        {&late, 0x1F600, kMapUpperCase, false, 0x1F600, "a character beyond 16 bits stays"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.why);
        EXPECT_EQ(hasMapping(*k.tables, k.c, k.kind), k.mapped);
        EXPECT_EQ(mappedCharacter(*k.tables, k.c, k.kind), k.want);
    }
    // The first map of early versions comes from the simple case mapping alone.
    EXPECT_EQ(mappedCharacter(early, 0x00FF, kMapUpperCase), 0x0178u);
}

TEST_F(CharacterTables, ClassesComeFromTheClassMapAndElseFromThePlatform) {
    const CaseMappingTables early(12), late(13);
    EXPECT_TRUE(hasClass(early, 'a', kClassLetter));
    EXPECT_FALSE(hasClass(early, 'a', kClassDigit));
    EXPECT_TRUE(hasClass(early, '7', kClassDigit));
    EXPECT_TRUE(hasClass(early, '!', kClassPunctuation));
    EXPECT_TRUE(hasClass(early, '+', kClassSymbol));
    EXPECT_TRUE(hasClass(late, '_', kClassPunctuation)) << "the late map's one entry";
    EXPECT_TRUE(hasClass(late, 0x00E9, kClassLetter)) << "the platform's test";
    EXPECT_TRUE(hasClass(late, 0x2003, kClassSpace));
    // The letter test would hold for 'a', so a true result here would mean that unknown bits fall
    // through to some other test.
    EXPECT_FALSE(hasClass(late, 'a', 64)) << "a bit without a test";
}

TEST_F(CharacterTables, ModulesReadAndChangeTheMapsThroughTheirEntries) {
    // The getters share this variable, and the tests store a different character each time (Y, Z,
    // 4). A getter that returned 0 without writing would leave the previous value and fail.
    uint32_t out = 0;
    EXPECT_EQ(setCaseMapping2('x', 'Y'), 0);
    // Two versions on each side of the change: entry 2 must reach the override map that both sides
    // use. The tables are constructed after the change is made.
    for (int16_t version : {3, 12, 13, 20}) {
        SCOPED_TRACE(version);
        EXPECT_EQ(mappedCharacter(CaseMappingTables(version), 'x', kMapOverride), uint32_t('Y'));
    }
    EXPECT_EQ(getCaseMapping2('x', &out), 0);
    EXPECT_EQ(out, uint32_t('Y'));
    EXPECT_EQ(setCaseMapping1('q', 'Z'), 0);
    EXPECT_EQ(getCaseMapping1('q', &out), 0);
    EXPECT_EQ(out, uint32_t('Z'));
    EXPECT_EQ(setCaseMapping0('A', '4'), 0);
    EXPECT_EQ(getCaseMapping0('A', &out), 0);
    EXPECT_EQ(out, uint32_t('4'));
    EXPECT_EQ(getCaseMapping0('A', nullptr), kApiOutOfRange);
    EXPECT_EQ(lastErrorCode(), kApiOutOfRange) << "reported";
}

TEST_F(CharacterTables, QuotesOfTheCurrentStyleStraighten) {
    Handle saved = appPreferences();
    Handle preferences = HandleNewClear(512);
    setAppPreferences(preferences);
    struct Case { uint8_t style; uint32_t c, want; };
    // The style decides which quotes are known: 0x2018 becomes an apostrophe in style 0 but stays
    // as it is in style 1. A style number as high as 200 must still give an answer.
    const Case cases[] = {
        {0, 0x2018, '\''}, {0, 0x201D, '"'}, {0, 'a', 'a'}, {2, 0x201E, '"'}, {2, 0x201A, '\''},
        {1, 0x2018, 0x2018}, {200, 0x201C, '"'},
    };
    for (const Case& c : cases) {
        // Packs both inputs into one number: style 2 with 0x201E is traced as 0x2201E, or 139294
        // in decimal.
        SCOPED_TRACE(c.style * 0x10000 + c.c);
        (*preferences)[kPreferencesQuoteStyle] = c.style;
        EXPECT_EQ(straightenQuote(c.c), c.want);
    }
    // The saved handle goes back before the temporary one is disposed of, so the preferences never
    // refer to a freed handle. The loop uses EXPECT, not ASSERT, so a failing row still gets here.
    setAppPreferences(saved);
    HandleDispose(preferences);
}

TEST_F(CharacterTables, WordClassesTakeTheFirstTestThatHolds) {
    struct Case { uint32_t c; int32_t want; };
    // The left number is a character code, the right one a class: {4, 1} and {1, 4} are different
    // facts. Letters and digits share class 0, and the carriage return (13) counts with the space.
    const Case cases[] = {{'a', 0}, {'5', 0}, {' ', 2}, {13, 2}, {4, 1}, {1, 4}, {0x2029, 3}, {',', 4}, {'+', 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.c);
        EXPECT_EQ(wordClassOfCharacter(c.c), c.want);
    }
}

TEST_F(CharacterTables, LettersOfTheUpperCodePageHalfGiveTheirBaseLetter) {
    struct Case {
        uint32_t c;
        uint16_t value;  // 0: no flag
        const char* why;
    };
    // The base letter's ASCII code stands in the high byte with its case kept: e acute gives 'e',
    // 0x65, hence 0x6500, while A grave gives 'A', 0x41, hence 0x4100.
    const Case cases[] = {
        {0x00E9, 0x6500, "e acute"},
        {0x00C0, 0x4100, "A grave, the first letter of the half"},
        {0x00C7, 0x4300, "C cedilla"},
        {0x00D1, 0x4E00, "N tilde"},
        {0x00FF, 0x7900, "y diaeresis, the last byte"},
        {0x00D8, 0, "O stroke has no canonical base"},
        {0x00C6, 0, "AE is a letter of its own"},
        {0x00DF, 0, "sharp s"},
        {0x00A0, 0, "no-break space, the first code of the half"},
        {0x00A9, 0, "copyright sign"},
        {0x0160, 0, "S caron lies below 160 in the code page (0x8A)"},
        {0x20AC, 0, "the euro sign is 0x80"},
        {0x0151, 0, "o double acute is not in the code page"},
        {'e', 0, "ASCII"},
        {0x1F600, 0, "beyond 16 bits"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(hasHighCodeFlag(c.c), c.value != 0);
        EXPECT_EQ(highCodeValue(c.c), c.value);
    }
    // The flag and the value agree for every character, the value's low byte is empty.
    for (uint32_t c = 0; c <= 0xFFFF; ++c) {
        const uint16_t v = highCodeValue(c);
        // ASSERT ends the sweep at the first disagreement instead of reporting up to 65536 of
        // them; the streamed c names the character.
        ASSERT_EQ(hasHighCodeFlag(c), v != 0) << c;
        ASSERT_EQ(v & 0xFF, 0) << c;
    }
}

}  // namespace
