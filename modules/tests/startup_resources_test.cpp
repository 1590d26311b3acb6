// The pieces of start-up: the version text, the memory budget, the checksums, the
// character tables of the code pages, the localised files and the interface language,
// the hyphenation methods and the preference record's add-on entries.
#include "modules/startup_resources.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "modules/code_page_tables.h"
#include "modules/localised_files.h"
#include "modules/tests/preferences_test_support.h"
#include "toolbox/api_error.h"
#include "toolbox/fuzz/scratch_resources.h"

namespace {

// The first two bytes are read digit by digit in hex: 0x12, 0x35 gives "12.35". The last digit of
// the second byte is written only when it is not 0, so 0x10 gives "7.1" but 0x01 gives "7.01". The
// third byte picks the letters before the fourth: 0x20 d, 0x40 a, 0x60 b, 0x70 fc. The value 0x10
// has no letters, so its number follows directly, as in "7.02".
TEST(StartupResources, VersionTexts) {
    struct Case {
        uint8_t bytes[4];
        const char* text;
        // Taken from the fourth byte when the third is 0x80, where the number stays out of the
        // text: 0x80, 0x03 after 7.01 gives "7.01" and release 3.
        uint16_t release;
    };
    const Case cases[] = {
        {{0x07, 0x00, 0x80, 0x00}, "7.0", 0},  {{0x07, 0x01, 0x80, 0x03}, "7.01", 3},
        {{0x12, 0x35, 0x80, 0x00}, "12.35", 0}, {{0x07, 0x10, 0x60, 0x03}, "7.1b3", 0},
        {{0x07, 0x00, 0x20, 0x12}, "7.0d12", 0}, {{0x07, 0x00, 0x40, 0x01}, "7.0a1", 0},
        {{0x07, 0x00, 0x70, 0x02}, "7.0fc2", 0}, {{0x07, 0x00, 0x10, 0x02}, "7.02", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const ProgramVersion v = versionTextOf(c.bytes);
        EXPECT_EQ(v.text, c.text);
        EXPECT_EQ(v.release, c.release);
    }
}

// A setting counts thousands of bytes, so 150 gives 150000. The settings 0, 100 and 8000 give an
// eighth of the physical memory instead: for 0 and 8 MiB that is 1 MiB. A setting of -1 takes the
// whole memory, and results above 0x7FFFFFFF are held there.
TEST(StartupResources, MemoryBudgets) {
    // The shift is done in 64 bits because 64 << 30 does not fit an int.
    const int64_t gib64 = int64_t{64} << 30;
    struct Case {
        int32_t setting;
        int64_t physical, budget;
    };
    const Case cases[] = {
        {8000, gib64, 0x7FFFFFFF},       // an eighth is 8 GiB: held within 32 bits
        {100, gib64, 0x7FFFFFFF},
        {150, gib64, 150000},            // no lower limit
        {-1, gib64, 0x7FFFFFFF},         // all of it
        {3000000, gib64, 0x7FFFFFFF},    // 3 x 10^9 does not fit 32 bits
        {8000, 1 << 22, 524288},         // an eighth of 4 MiB is raised
        {-1, 1 << 22, 1 << 22},
        {0, int64_t{8} << 20, 1 << 20},
        {2000000, gib64, 2000000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        EXPECT_EQ(memoryBudgetFor(c.setting, c.physical), c.budget);
    }
}

using SettingsStoreTest = PreferencesTest;

TEST_F(SettingsStoreTest, EntriesAreWholeNumbersOfTheirGroup) {
    // An ofstream does not create missing folders, so the folder has to exist before the file is
    // written.
    std::filesystem::create_directories(configFolder());
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // first entry is read. Entry 140 appears in both groups with different values, which shows
    // that the group is part of the lookup.
    std::ofstream(configFolder() + "/" + kSettingsFileName)
        << "[128]\n140=150\n141=x\n142=99999999999\n143=-3\n[129]\n140=7\n";
    int32_t value = 0;
    EXPECT_TRUE(settingsStoreEntry(128, 140, &value));
    EXPECT_EQ(value, 150);
    EXPECT_TRUE(settingsStoreEntry(129, 140, &value));
    EXPECT_EQ(value, 7);
    EXPECT_TRUE(settingsStoreEntry(128, 143, &value));
    EXPECT_EQ(value, -3);
    // A known value goes in first, so that the check after the three failing reads shows that a
    // failure leaves the caller's variable alone.
    value = 5;
    EXPECT_FALSE(settingsStoreEntry(128, 141, &value)) << "not a number";
    EXPECT_FALSE(settingsStoreEntry(128, 142, &value)) << "wider than 32 bits";
    EXPECT_FALSE(settingsStoreEntry(128, 144, &value));
    EXPECT_EQ(value, 5);
    openProgram();
    ASSERT_EQ(loadStartupPreferences(), noErr);
    // The 150 passes through the same rule as in MemoryBudgets: 150 x 1000, not a share of this
    // machine's memory.
    EXPECT_EQ(memoryBudget(), 150000) << "entry 140 of group 128 gives the budget";
    releaseStartupPreferences();
}

// A fold step rotates the sum left by one bit and then adds the next value. The bit that falls off
// the top comes back at the bottom: 0x80000000 becomes 1, and 1 + 5 is 6.
TEST(StartupResources, ChecksumsFoldByRotating) {
    uint32_t checksums[100] = {};
    checksums[99] = 1;
    // The entry at index 99 is folded first and the one at index 0 last, so the 1 is rotated by 99
    // further steps. 99 mod 32 is 3, and 1 << 3 is 8. Folding upwards from index 0 would leave 1.
    EXPECT_EQ(hyphenationChecksum(checksums), 8u) << "1 rotated left 99 times";
    EXPECT_EQ(foldChecksum(0x80000000u, 5), 6u);
    Handle words = HandleNewClear(12);
    const uint32_t values[3] = {1, 2, 3};
    std::memcpy(*words, values, 12);
    // Here the words are folded from the front, so the first is rotated most: 1, then 2 + 2 = 4,
    // then 8 + 3 = 11.
    EXPECT_EQ(wordsChecksum(words), ((1u << 2) + (2u << 1) + 3u));
    HandleDispose(words);
}

// Builds a 256-byte character table. Without a fill, characters not listed hold 0. With a fill of
// 0 or more the table starts with each character mapped to itself, and the entries then replace
// single places.
Bytes table(std::initializer_list<std::pair<int, int>> entries, int fill = -1) {
    Bytes t(256, 0);
    if (fill >= 0)
        for (int c = 0; c < 256; ++c) t[size_t(c)] = static_cast<uint8_t>(c);
    for (auto [c, v] : entries) t[size_t(c)] = static_cast<uint8_t>(v);
    return t;
}

TEST(CodePageTables, DefaultAndCodePageTablesFromTheirResources) {
    Bytes letters = table({{'A', 'a'}, {'a', 'a'}, {'B', 'b'}, {'b', 'b'}});
    Bytes capitals = table({{'a', 'A'}, {'A', 'A'}});
    // A code page takes its letter table from 'CONV' with its own number, the second table from
    // that number plus 100 and the third from plus 200. Page 101 therefore has 101 and 301 but
    // lacks 201, and page 102 has 102 and 202.
    ScratchResources resources({
        {fourCC("CONV"), 1, 0, "", letters},
        {fourCC("CONV"), 13, 0, "", capitals},
        {fourCC("CONV"), 12, 0, "", table({})},
        {fourCC("DLMT"), 0, 0, "", table({{' ', 1}})},
        {fourCC("DLMT"), 1, 0, "", table({{'.', 1}})},
        // 101: letters and a third table but no second one
        {fourCC("CONV"), 101, 0, "", table({{'x', 'x'}})},
        {fourCC("CONV"), 301, 0, "", table({}, 0)},
        // 102: every table maps character 0 to itself
        {fourCC("CONV"), 102, 0, "", table({{'y', 'y'}})},
        {fourCC("CONV"), 202, 0, "", table({{'y', 'Y'}})},
        // 103: a delimiter table alone
        {fourCC("DLMT"), 103, 0, "", table({{',', 1}})},
    });
    ASSERT_TRUE(resources.isOpen());
    ASSERT_EQ(buildDefaultCharacterTables(), noErr);
    fillCodePageTables();
    const uint8_t* classes = codePageTable(kClassTables, 0);
    ASSERT_TRUE(classes);
    EXPECT_EQ(classes[0], 0) << "character 0 has neither 0x10 nor 0x20";
    // '5' stands in none of the 'CONV' tables. Its 0 entries are later filled with the character
    // itself, but that must not count as mapping to itself here, or the own-letter bit would be
    // set too.
    EXPECT_EQ(classes[uint8_t('5')], kCharClassDigit | kCharClassWord);
    // The letter table maps 'a' to 'a', which sets the own-letter bit. The capitals table maps it
    // to 'A', so the own-second bit stays clear. For 'A' it is the other way round.
    EXPECT_EQ(classes[uint8_t('a')], kCharClassLetter | kCharClassWord | kCharClassOwnLetter);
    EXPECT_EQ(classes[uint8_t('A')], kCharClassLetter | kCharClassWord | kCharClassOwnSecond);
    EXPECT_EQ(classes[uint8_t('!')], 0);
    // Starts at 1 because character 0 properly maps to 0. For the others a 0 in the resource means
    // no entry and is replaced by the character.
    for (CodePageTableRow row : {kLetterTables, kSecondConversionTables, kThirdConversionTables})
        for (int c = 1; c < 256; ++c) ASSERT_NE(codePageTable(row, 0)[c], 0) << "row " << row << " char " << c;
    EXPECT_EQ(codePageTable(kMap1Tables, 0)[uint8_t('A')], 'a');
    EXPECT_EQ(codePageTable(kMap1Tables, 0)[uint8_t('!')], '!');
    EXPECT_EQ(codePageTable(kMap3Tables, 0)[uint8_t('A')], 'A');
    EXPECT_EQ(codePageTable(kDelimiterTables, 0)[uint8_t(' ')], 1);
    ASSERT_TRUE(secondDelimiterTable());
    EXPECT_EQ(secondDelimiterTable()[uint8_t('.')], 1);

    const uint8_t* c101 = codePageTable(kClassTables, 101);
    ASSERT_TRUE(c101);
    EXPECT_EQ(codePageTable(kSecondConversionTables, 101), nullptr);
    EXPECT_TRUE(codePageTable(kThirdConversionTables, 101));
    for (int c = 0; c < 256; ++c) ASSERT_EQ(c101[c] & kCharClassOwnSecond, 0) << c << ": no second table";
    EXPECT_EQ(c101[uint8_t('x')], kCharClassLetter | kCharClassWord | kCharClassOwnLetter);
    // Compares addresses, not contents: both rows point at one table, so a change made through one
    // shows in the other.
    EXPECT_EQ(codePageTable(kMap1Tables, 101), codePageTable(kLetterTables, 101));
    EXPECT_EQ(codePageTable(kMap3Tables, 101), nullptr);

    const uint8_t* c102 = codePageTable(kClassTables, 102);
    ASSERT_TRUE(c102);
    EXPECT_EQ(c102[0], kCharClassOwnLetter | kCharClassOwnSecond) << "character 0 maps to itself in both";
    EXPECT_EQ(codePageTable(kSecondConversionTables, 102)[uint8_t('b')], 'b') << "a 0 entry becomes the character";

    for (CodePageTableRow row : {kLetterTables, kClassTables, kSecondConversionTables, kThirdConversionTables})
        EXPECT_EQ(codePageTable(row, 103), nullptr);
    ASSERT_TRUE(codePageTable(kDelimiterTables, 103));
    EXPECT_EQ(codePageTable(kDelimiterTables, 103)[uint8_t(',')], 1);
    // A page without resources gives null and does not fall back to the tables of page 0, so a
    // caller has to test the pointer.
    EXPECT_EQ(codePageTable(kClassTables, 150), nullptr);
    EXPECT_EQ(codePageTable(kClassTables, 200), nullptr);
    // The tables outlive the test body, so they are released here; otherwise a later test in the
    // same process would find them.
    releaseCodePageTables();
    EXPECT_EQ(codePageTable(kClassTables, 0), nullptr);
}

TEST(CodePageTables, AMissingDefaultTableKeepsNothing) {
    ScratchResources resources({{fourCC("CONV"), 1, 0, "", table({})}});
    // The program's resources lie below; a short table on top hides nothing, so take a
    // file whose 'CONV' 13 is short.
    ScratchResources shortTable({{fourCC("CONV"), 13, 0, "", Bytes(10, 1)}});
    EXPECT_EQ(buildDefaultCharacterTables(), resNotFound);
    // 'CONV' 1 is there with its full 256 bytes, yet its table is not kept once the build as a
    // whole has failed.
    EXPECT_EQ(codePageTable(kLetterTables, 0), nullptr);
}

using LocalisedFilesTest = PreferencesTest;

// Lays out a 14-byte build record: words at 0, 2 and 12, longs at 4 and 8. The casts only change
// the sign type and keep the bits.
Bytes buildRecord(uint16_t line0, uint16_t version, uint32_t line4, uint32_t line8, uint16_t build) {
    Bytes b(14, 0);
    putWord(b, 0, static_cast<int16_t>(line0));
    putWord(b, 2, static_cast<int16_t>(version));
    putLong(b, 4, static_cast<int32_t>(line4));
    putLong(b, 8, static_cast<int32_t>(line8));
    putWord(b, 12, static_cast<int16_t>(build));
    return b;
}

TEST_F(LocalisedFilesTest, FilesOfTheBuildAreChosenOnePerRegion) {
    // The program's two records bound the accepted builds, both ends included: 'BNUM' 1 is the
    // newest and 'BNUM' 2 the oldest. Build 51 of version 3 and build 9 of version 2 each miss by
    // one.
    openProgram({{fourCC("BNUM"), 1, 0, "", buildRecord(7, 3, 11, 12, 50)},
                 {fourCC("BNUM"), 2, 0, "", buildRecord(7, 2, 11, 12, 10)}});
    const std::string folder = root_ + "/program";
    struct File {
        const char* name;
        Bytes build;
        int16_t region;
        bool chosen;
    };
    const File files[] = {
        {"oldest.rsrc", buildRecord(7, 2, 11, 12, 10), 4, true},    // equals 'BNUM' 2
        {"newest.rsrc", buildRecord(7, 3, 11, 12, 50), 5, true},    // equals 'BNUM' 1
        {"other-line.rsrc", buildRecord(8, 3, 11, 12, 20), 6, false},
        {"too-new.rsrc", buildRecord(7, 3, 11, 12, 51), 7, false},
        {"too-old.rsrc", buildRecord(7, 2, 11, 12, 9), 8, false},
        {"region-102.rsrc", buildRecord(7, 3, 11, 12, 20), 102, false},
        {"second-of-4.rsrc", buildRecord(7, 3, 11, 12, 20), 4, false},  // region 4 is taken
        {"no-build.rsrc", {}, 9, false},  // must not pass on the program's record
    };
    std::vector<std::string> names;
    for (const File& f : files) {
        Entries e = {{fourCC("vers"), 1, 0, "", versionBytes(7, 0, 0x80, 0, f.region)}};
        // A file without the record gets no 'BNUM' at all. A search that went on into the
        // program's file would find 'BNUM' 1 there, which matches, and region 9 would be chosen
        // wrongly.
        if (!f.build.empty()) e.push_back({fourCC("BNUM"), 1, 0, "", f.build});
        writeImage(folder + "/" + f.name, e);
        names.push_back(f.name);
    }
    // This name has no file behind it, and the selection has to pass over it.
    names.push_back("missing.rsrc");
    selectLocalisedFiles(folder, names);
    for (size_t i = 0; i < std::size(files); ++i) {
        SCOPED_TRACE(files[i].name);
        const int16_t region = files[i].region;
        // Regions from kRegionCount up have no place in the array. The check of the whole region
        // list below covers them.
        if (region >= kRegionCount) continue;
        // The array holds the position in the name list counted from 1. For region 4 it is 1, so
        // "second-of-4.rsrc", at position 7, does not match.
        EXPECT_EQ(localisedFiles().fileOfRegion[size_t(region)] == int16_t(i + 1), files[i].chosen);
    }
    EXPECT_EQ(localisedFiles().regions, (std::vector<uint8_t>{4, 5}));
    // The program's own region goes behind those of the files and from then on counts as
    // available, which is why 3 can be chosen below.
    addProgramRegion(3);
    EXPECT_EQ(localisedFiles().regions, (std::vector<uint8_t>{4, 5, 3}));

    // The language: a stored code with a file stays; -1 takes the system's when it has a
    // file, else the program's; a code without a file takes the program's.
    struct Case {
        int16_t stored, system, chosen;
    };
    // System region 120 has no file, and the files for 6 and 9 were turned down above, so those
    // three cases end at the program's region 3.
    const Case cases[] = {{4, -1, 4}, {-1, 5, 5}, {-1, 120, 3}, {-1, 6, 3}, {9, -1, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        // Each case starts with a fresh preferences file, so the language stored by the case
        // before cannot carry over. That file was closed at the end of its pass.
        std::filesystem::remove_all(configFolder());
        ASSERT_EQ(openOrCreatePreferencesFile(nullptr), noErr);
        // ResourceGet1 searches the current file alone and ResourceAdd adds to it, so the
        // preferences file must be made current first.
        ResourceUseFile(preferencesFileRef);
        Handle lang = ResourceGet1(fourCC("LANG"), 1);
        if (!lang) {
            // The code takes two bytes, low byte first: 9 is stored as 09 00 and -1 as FF FF.
            lang = HandleNewClear(2);
            ResourceAdd(lang, fourCC("LANG"), 1, "");
        }
        (*lang)[0] = static_cast<uint8_t>(c.stored);
        (*lang)[1] = static_cast<uint8_t>(static_cast<uint16_t>(c.stored) >> 8);
        ResourceSaveChanges(lang);
        EXPECT_EQ(setupLanguage(3, c.system), c.chosen);
        // The choice is also written back into the resource, so a stored -1 or 9 is replaced. The
        // handle comes from the preferences file and is read before that file closes.
        EXPECT_EQ(wordAt(Bytes(*lang, *lang + 2), 0), c.chosen);
        closePreferencesFile();
    }
}

TEST_F(LocalisedFilesTest, TheProgramsRegionAloneIsNoChoice) {
    openProgram();
    selectLocalisedFiles(root_ + "/program", {});
    addProgramRegion(3);
    // With no localised file selected, adding the program's region leaves the list empty, unlike
    // in the test above, where it joined 4 and 5. The language still comes out as 3.
    EXPECT_TRUE(localisedFiles().regions.empty());
    ASSERT_EQ(openOrCreatePreferencesFile(nullptr), noErr);
    ResourceUseFile(preferencesFileRef);
    EXPECT_EQ(setupLanguage(3, -1), 3);
    Handle lang = ResourceGet1(fourCC("LANG"), 1);
    ASSERT_TRUE(lang) << "copied into the preferences file";
    closePreferencesFile();
}

// A method entry of the table and a method on offer.
Bytes methodEntry(const char* code, int16_t language, int16_t value) {
    // A table entry has 48 bytes: the code at 0, the language at 4, the value at 6 and zeros after
    // that.
    Bytes b(48, 0);
    std::memcpy(b.data(), code, 4);
    putWord(b, 4, language);
    putWord(b, 6, value);
    return b;
}

HyphenationMethodOffer offer(const char* code, int16_t lower, int16_t upper, std::initializer_list<int> languages) {
    HyphenationMethodOffer o;
    std::memcpy(&o.code, code, 4);
    o.lower = lower;
    o.upper = upper;
    std::memcpy(o.head.data(), code, 4);
    o.head[8] = 'M';
    // Languages are a bit set in 32-bit words: language 40 is bit 8 of word 1.
    for (int n : languages) o.languages[size_t(n / 32)] |= 1u << (n % 32);
    return o;
}

// HYPa stays with its value held within 1 to 4, HYPb is dropped and HYPc is added at the end, so
// the table has three entries before and after.
TEST(HyphenationMethods, TheTableFollowsTheMethodsOnOffer) {
    Bytes all;
    for (const Bytes& e : {methodEntry("HYPa", 5, 9), methodEntry("HYPb", 6, 2), methodEntry("HYPa", 7, 3)})
        all.insert(all.end(), e.begin(), e.end());
    Handle t = HandleNew(static_cast<int32_t>(all.size()));
    std::memcpy(*t, all.data(), all.size());
    Handle defaults = HandleNewClear(400);
    (*defaults)[248] = 0xFF;
    const std::vector<HyphenationMethodOffer> offers = {offer("HYPa", 1, 4, {5, 7}), offer("HYPc", 0, 1, {40, 60})};
    EXPECT_TRUE(checkHyphenationMethodsAgainst(t, offers, defaults));
    ASSERT_EQ(HandleSize(t), 3 * 48);
    // Copied out because the later calls work on the same handle, and the last one shrinks it to
    // nothing.
    const Bytes out(*t, *t + 3 * 48);
    EXPECT_EQ(wordAt(out, 4), 5);
    EXPECT_EQ(wordAt(out, 6), 4) << "9 is above the upper value";
    EXPECT_EQ(wordAt(out, 48 + 4), 7) << "HYPb is no longer offered";
    EXPECT_EQ(wordAt(out, 48 + 6), 3);
    EXPECT_EQ(std::memcmp(out.data() + 96, "HYPc", 4), 0);
    EXPECT_EQ(wordAt(out, 96 + 4), 40) << "the lowest language of the method";
    // The 'M' was set in the offer's head, so a new entry starts out as a copy of that head.
    EXPECT_EQ(out[96 + 8], 'M');
    EXPECT_EQ((*defaults)[248] & 0x40, 0) << "language 6 has no 'HYPH' 406";
    // A second run over the corrected table reports no change, so the result tells whether
    // anything was altered.
    EXPECT_FALSE(checkHyphenationMethodsAgainst(t, offers, defaults)) << "nothing left to change";
    EXPECT_TRUE(checkHyphenationMethodsAgainst(t, {}, defaults));
    EXPECT_EQ(HandleSize(t), 0);
    HandleDispose(t);
    HandleDispose(defaults);
}

TEST(PreferenceEntries, FallbackFontsFlagAndFontArguments) {
    Handle record = HandleNewClear(512);
    // The preference record is shared by the whole program. The test puts its own in place and
    // must restore the old one before disposing of its record, or the program would keep a dead
    // handle.
    Handle saved = appPreferences();
    setAppPreferences(record);
    EXPECT_EQ(getFallbackFontsFlag(nullptr), 4);
    EXPECT_EQ(lastErrorCode(), 4);
    // 9 is a value the getter does not return, so a call that wrote nothing would show.
    uint8_t flag = 9;
    EXPECT_EQ(setFallbackFontsFlag(3), 0);
    EXPECT_EQ(getFallbackFontsFlag(&flag), 0);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(setFallbackFontsFlag(2), 0) << "only bit 0 counts";
    EXPECT_EQ(getFallbackFontsFlag(&flag), 0);
    EXPECT_EQ(flag, 0);
    // Looks into the record itself: bit 1 of the 2 just passed has not been stored.
    EXPECT_EQ(preferenceWord(record, 28), 0);
    int dummy = 0;
    // A negative first argument gives 4 and a null pointer 5. A call that succeeds leaves the last
    // error at 0.
    EXPECT_EQ(checkFontArguments(-1, &dummy), 4);
    EXPECT_EQ(checkFontArguments(0, nullptr), 5);
    EXPECT_EQ(checkFontArguments(2, &dummy), 0);
    EXPECT_EQ(lastErrorCode(), 0);
    setAppPreferences(saved);
    HandleDispose(record);
}

}  // namespace
