// Fallback fonts: the groups of characters, the preferred fonts of list 556, the search of
// the installed fonts and the preference that turns the feature on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fonts/fallback_fonts.h"
#include "fonts/font_cache_entry.h"
#include "fonts/font_service.h"
#include "fonts/tests/test_fonts.h"
#include "modules/app_preferences.h"
#include "toolbox/char_classes.h"
#include "toolbox/resources.h"

namespace {

// A Cyrillic Supplement letter (class 97) that only Noto Sans Mono among the test fonts has.
constexpr uint32_t kKomiLetter = 0x0528;
// A CJK ideograph that none of the test fonts has.
constexpr uint32_t kIdeograph = 0x4E2D;
// The bitcoin sign: a currency symbol (no group) in the Liberation faces but not in DejaVu.
constexpr uint32_t kBitcoinSign = 0x20BF;

Handle stringList(const std::vector<std::string>& lines) {
    std::vector<uint8_t> bytes{uint8_t(lines.size()), uint8_t(lines.size() >> 8)};
    for (const std::string& line : lines) {
        bytes.push_back(uint8_t(line.size()));
        bytes.insert(bytes.end(), line.begin(), line.end());
    }
    Handle h = HandleNew(int32_t(bytes.size()));
    std::memcpy(*h, bytes.data(), bytes.size());
    return h;
}

class FallbackFontsTest : public ::testing::Test {
protected:
    void SetUp() override {
        service_.emplace(folder_, std::vector<const char*>{kNotoFontFolder});
        ResourceCreateFile(0, folder_.folder(), "names");
        file_ = ResourceOpenFile(0, folder_.folder(), "names", kFilePermissionReadWrite);
        ASSERT_GT(file_, 0);
        noto_ = fontService().fontNumberOfName("Noto Sans Mono");
        dejavu_ = fontService().fontNumberOfName("DejaVu Sans");
        ASSERT_GT(noto_, 0);
        ASSERT_GT(dejavu_, 0);
    }
    void TearDown() override {
        if (list_) {
            ResourceRemove(list_);
            HandleDispose(list_);
        }
        ResourceCloseFile(file_);
        service_.reset();
    }
    // List 556 with these lines in place of the one before.
    void install(const std::vector<std::string>& names) {
        if (list_) {
            ResourceRemove(list_);
            HandleDispose(list_);
        }
        list_ = stringList(names);
        ResourceUseFile(file_);
        ResourceAdd(list_, kStringListType, kFallbackFontNames, "");
    }
    // List 556 with these lines, loaded into a fresh table.
    FallbackFontTable loaded(const std::vector<std::string>& names) {
        install(names);
        FallbackFontTable table;
        loadFallbackFonts(&table);
        return table;
    }

    TempFolder folder_;
    std::optional<TestFontService> service_;
    int16_t file_ = -1;
    Handle list_ = nullptr;
    int16_t noto_ = 0, dejavu_ = 0;
};

TEST(FallbackFontGroups, ScriptCodeFirstThenCharacterClass) {
    struct Case {
        int32_t characterClass;
        int16_t script;
        int32_t group;
    };
    const Case cases[] = {
        {97, 10, 0}, {97, 51, 3}, {1, 14, 2}, {0, 14, 2}, {200, 14, 2}, {12, 52, 1}, {12, 53, 1},
        {1, 0, 0},   {2, 0, 0},   {3, 0, 0},  {4, 0, 0},  {8, 0, 0},    {9, 0, 0},   {11, 0, 0},
        {38, 0, 0},  {39, 0, 0},  {64, 0, 1}, {67, 0, 1}, {72, 0, 1},   {73, 0, 1},  {61, 0, 2},
        {62, 0, 2},  {63, 0, 2},  {68, 0, 2}, {69, 0, 2}, {71, 0, 2},   {80, 0, 2},  {83, 0, 2},
        {87, 0, 2},  {30, 0, 3},  {65, 0, 3}, {74, 0, 3}, {12, 0, 4},   {81, 0, 4},  {85, 0, 4},
        {0, 0, -1},  {5, 0, -1},  {10, 0, -1}, {42, 0, -1}, {86, 0, -1}, {98, 0, -1}, {-1, 0, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fallbackFontGroup(c.characterClass, c.script), c.group)
            << "class " << c.characterClass << " script " << c.script;
}

TEST(FallbackFontGroups, CharacterClassesAreTheUnicodeBlocks) {
    const std::pair<uint16_t, int32_t> cases[] = {
        {'A', 1},     {0x00E9, 2},  {0x03B1, 8},  {0x0416, 9},  {0x0528, 97}, {0x05D0, 11}, {0x0627, 12},
        {0x1100, 30}, {0x3001, 61}, {0x3042, 62}, {0x30A2, 63}, {0x3105, 64}, {0x3131, 65}, {0x4E2D, 71},
        {0xAC00, 74}, {0xFB50, 81}, {0xFE70, 85}, {0xFF21, 87}, {0xFFFD, 86}, {0x20AC, 42},
    };
    for (auto [c, want] : cases) EXPECT_EQ(CharacterClasses::classOf(c), want) << std::hex << c;
}

TEST_F(FallbackFontsTest, ListNamesFillTheirEntriesAndUnknownOrEmptyNamesLeaveThem) {
    FallbackFontTable table = loaded({"Noto Sans Mono", "", "Nowhere Sans", "dejavu sans"});
    EXPECT_EQ(table.fonts[0], noto_);
    EXPECT_EQ(table.fonts[1], -1) << "an empty name";
    EXPECT_EQ(table.fonts[2], -1) << "a name the font service does not know";
    EXPECT_EQ(table.fonts[3], dejavu_) << "names are found without regard to case";
    EXPECT_EQ(table.fonts[4], -1) << "a list shorter than five";

    // Loading again over a filled table keeps what an unknown name cannot replace.
    FallbackFontTable again = table;
    install({"Nowhere", "DejaVu Sans"});
    loadFallbackFonts(&again);
    EXPECT_EQ(again.fonts[0], noto_);
    EXPECT_EQ(again.fonts[1], dejavu_);
    loadFallbackFonts(nullptr);
}

TEST_F(FallbackFontsTest, PreferredFontOfTheGroup) {
    const FallbackFontTable table = loaded({"Noto Sans Mono", "", "", "DejaVu Sans", ""});
    int32_t font = 7;
    EXPECT_TRUE(preferredFallbackFont(&table, kKomiLetter, 97, 10, &font));
    EXPECT_EQ(font, noto_);
    // Script code 51 makes it a group 3 character: DejaVu Sans, which lacks it.
    EXPECT_FALSE(preferredFallbackFont(&table, kKomiLetter, 97, 51, &font));
    EXPECT_EQ(font, dejavu_) << "the entry's font also when it lacks the glyph";
    // An empty entry and a character of no group.
    EXPECT_FALSE(preferredFallbackFont(&table, kIdeograph, 71, 0, &font));
    EXPECT_EQ(font, -1);
    EXPECT_FALSE(preferredFallbackFont(&table, kBitcoinSign, 42, 0, &font));
    EXPECT_EQ(font, -1);
    EXPECT_FALSE(preferredFallbackFont(nullptr, kKomiLetter, 97, 0, &font));
    EXPECT_EQ(font, -1);
}

TEST_F(FallbackFontsTest, InstalledFontSearchSkipsExcludedFontsAndReleasesEveryObject) {
    const FallbackFontTable table;
    const int32_t live = fontService().liveObjectCount();
    EXPECT_EQ(anyFallbackFont(&table, kKomiLetter, 97, 0, {}), noto_);
    EXPECT_EQ(anyFallbackFont(&table, kKomiLetter, 97, 0, {noto_}), 0) << "the only font with it is excluded";
    EXPECT_EQ(anyFallbackFont(&table, kIdeograph, 71, 0, {}), 0);
    const int32_t liberation = fontService().fontNumberOfName("Liberation Mono");
    EXPECT_EQ(anyFallbackFont(&table, kBitcoinSign, 42, 0, {dejavu_}), liberation) << "the first in order";
    EXPECT_NE(anyFallbackFont(&table, kBitcoinSign, 42, 0, {liberation}), liberation);
    EXPECT_EQ(fontService().liveObjectCount(), live);
}

TEST_F(FallbackFontsTest, FallbackFontForNeverAnswersTheCurrentFont) {
    // An empty list: the search goes straight to the installed fonts.
    const FallbackFontTable empty = loaded({"", "", "", "", ""});
    EXPECT_EQ(fallbackFontFor(&empty, {kKomiLetter, 0, dejavu_}), noto_);
    EXPECT_EQ(fallbackFontFor(&empty, {kKomiLetter, 0, noto_}), 0);
    EXPECT_EQ(fallbackFontFor(&empty, {kIdeograph, 0, dejavu_}), 0);
    // The preferred font answers when it has the glyph; when it lacks it, it is not
    // searched again.
    const FallbackFontTable table = loaded({"Noto Sans Mono", "", "", "DejaVu Sans", ""});
    EXPECT_EQ(fallbackFontFor(&table, {kKomiLetter, 10, dejavu_}), noto_);
    EXPECT_EQ(fallbackFontFor(&table, {kKomiLetter, 51, dejavu_}), noto_) << "found among the installed fonts";
}

TEST_F(FallbackFontsTest, TheTextCodeAsksOnlyWithThePreferenceOn) {
    loaded({"", "", "", "", ""});
    Handle prefs = HandleNew(kAppPreferencesSize);
    std::memset(*prefs, 0, size_t(kAppPreferencesSize));
    setAppPreferences(prefs);
    EXPECT_EQ(textFallbackFont(kKomiLetter, 0, dejavu_), 0);
    FontStyleRecord record(dejavu_, 0);
    record.size = 12 << 16;
    FontEntryHolder dejavu(record);
    ASSERT_NE(dejavu.entry(), nullptr);
    {
        FallbackFontEntries entries;
        EXPECT_EQ(entries.entryFor(*dejavu.entry(), kKomiLetter), nullptr) << "preference off";
    }
    setPreferenceBit(prefs, kPrefFlags28, 13, true);
    EXPECT_EQ(textFallbackFont(kKomiLetter, 0, dejavu_), noto_);
    {
        FallbackFontEntries entries;
        EXPECT_EQ(entries.entryFor(*dejavu.entry(), 'a'), nullptr) << "the font has the glyph";
        FontCacheEntry* fallback = entries.entryFor(*dejavu.entry(), kKomiLetter);
        ASSERT_NE(fallback, nullptr);
        EXPECT_EQ(fallback->record().font, noto_);
        EXPECT_EQ(fallback->record().size, record.size) << "the run's record with the font replaced";
        EXPECT_NE(fallback->glyphOfCharacter(kKomiLetter), 0);
        EXPECT_EQ(entries.entryFor(*dejavu.entry(), kKomiLetter + 1), fallback) << "one entry per font";
        EXPECT_EQ(entries.entryFor(*dejavu.entry(), kIdeograph), nullptr);
    }
    // Fonts loaded again forget the answers given before: without Noto none has the letter.
    dejavu.release();
    service_.reset();
    service_.emplace(folder_);
    EXPECT_EQ(textFallbackFont(kKomiLetter, 0, fontService().fontNumberOfName("DejaVu Sans")), 0);
    setAppPreferences(nullptr);
    HandleDispose(prefs);
}

}  // namespace
