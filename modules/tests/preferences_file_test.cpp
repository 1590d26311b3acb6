// The preferences file at start-up: made empty, copied from the template, opened as it is,
// upgraded from older versions, left alone when a newer program wrote it, and kept aside
// when damaged; a fault at any write leaves the old or the new file whole.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <tuple>

#include "document/collect/collect_for_output.h"
#include "document/new_layout_defaults.h"
#include "document/print_layout_type.h"
#include "document/save/backup_copies.h"
#include "fonts/hyphenation_methods.h"
#include "modules/preferences_file.h"
#include "modules/startup_resources.h"
#include "modules/tests/preferences_test_support.h"
#include "resources/resource_list.h"
#include "resources/resource_records.h"
#include "resources/resource_tables.h"
#include "toolbox/file_faults.h"
#include "toolbox/profile_strings.h"

namespace {

// The two types that most tests write. 'vers' 128 is the version by which start-up judges a file.
// 'UTIL' 1 is the preference record, and 'UTIL' 2 holds the defaults of new layouts.
constexpr FourCharCode kVers = fourCC("vers");
constexpr FourCharCode kUtil = fourCC("UTIL");

using PreferencesFileTest = PreferencesTest;

TEST_F(PreferencesFileTest, AnEmptyFolderGetsANewFileWithItsTablesAndVersionRecords) {
    openProgram();
    // Set to 9, which is neither possible answer, so that a flag the call leaves unwritten shows
    // up as a failure.
    uint8_t newFile = 9;
    ASSERT_EQ(openOrCreatePreferencesFile(&newFile), noErr);
    EXPECT_EQ(newFile, 1);
    EXPECT_TRUE(preferencesFileFacts().madeEmpty);
    // The file is closed before its contents are read back by path, so the checks see what was
    // stored and not what is held in memory.
    closePreferencesFile();
    auto r = resourcesOf(preferencesPath());
    // The table is 158 bytes long: 26 longs take bytes 0 to 103, each holding 158, the size of the
    // table itself, and the remaining 54 bytes are zero.
    ASSERT_EQ(at(r, fourCC("KTFN"), 0).size(), 158u);
    for (int i = 0; i < 26; ++i) EXPECT_EQ(longAt(at(r, fourCC("KTFN"), 0), size_t(4 * i)), 158);
    for (size_t i = 104; i < 158; ++i) EXPECT_EQ(at(r, fourCC("KTFN"), 0)[i], 0);
    // The resource has to exist even though it holds no bytes, so presence and emptiness are
    // checked one after the other.
    EXPECT_TRUE(has(r, fourCC("KTRK"), 0));
    EXPECT_TRUE(at(r, fourCC("KTRK"), 0).empty());
    EXPECT_EQ(at(r, kVers, 1), (Bytes{0x07, 0x00, 0x80, 0x00, 3, 0, 0, 0})) << "a copy of the program's";
    EXPECT_EQ(at(r, kVers, 128), versionBytes(7, 0, 0x80, 0, 3)) << "the version and the language's region";
    EXPECT_EQ(at(r, kVers, 129), versionBytes(7, 0, 0x80, 0, 3));
}

TEST_F(PreferencesFileTest, TheTemplateIsCopiedAndLeftAsItWas) {
    openProgram();
    Bytes defaults(400, 0);
    // A 16.16 fixed-point number: 0x48 in the upper half is 72. The ratio expected at 384 below is
    // 72 / 72, which is 1.0 or 0x10000 in the same form.
    putLong(defaults, 88, 0x00480000);  // 72 dpi
    writeImage(templatePath(), {{kVers, 128, 0, "", versionBytes(7, 0)}, {kUtil, 1, 0, "", Bytes(512, 7)},
                                {kUtil, 2, 0, "", defaults}});
    const Bytes templateBefore = fileBytes(templatePath());
    uint8_t newFile = 9;
    ASSERT_EQ(openOrCreatePreferencesFile(&newFile), noErr);
    // A file copied from a template does not count as new. The flag is 0 here and 1 only where the
    // file was made empty.
    EXPECT_EQ(newFile, 0);
    EXPECT_TRUE(preferencesFileFacts().fromTemplate);
    closePreferencesFile();
    EXPECT_EQ(fileBytes(templatePath()), templateBefore);
    auto r = resourcesOf(preferencesPath());
    EXPECT_EQ(at(r, kUtil, 1), Bytes(512, 7));
    EXPECT_EQ(longAt(at(r, kUtil, 2), 384), 0x10000) << "72 / 72 dpi";
    // The code at 388 was zero in the template, so the missing value is filled in. The next test
    // stores a code there and expects it to stay.
    EXPECT_EQ(std::memcmp(at(r, kUtil, 2).data() + 388, "VDOC", 4), 0);
}

TEST_F(PreferencesFileTest, ACurrentFileChangesOnlyInItsMissingDocumentDefaults) {
    openProgram();
    Bytes defaults(400, 0);
    // 0x90 is 144, so the ratio written at 384 is 72 / 144 = 0.5, or 0x8000 in 16.16 form.
    putLong(defaults, 88, 0x00900000);  // 144 dpi
    std::memcpy(defaults.data() + 388, "XDOC", 4);
    Bytes prefs(512, 1);
    writePreferences({{kVers, 1, 0x20, "", {0x07, 0x00, 0x80, 0x00, 3, 0, 0, 0}},
                      {kVers, 2, 0x20, "", {0x07, 0x00, 0x80, 0x00, 3, 0, 0, 0}},
                      {kVers, 128, 0x20, "", versionBytes(7, 0, 0x80, 0, 3)},
                      {kVers, 129, 0x20, "", versionBytes(7, 0, 0x80, 0, 3)},
                      {kUtil, 1, 0, "", prefs},
                      {kUtil, 2, 0, "", defaults},
                      {fourCC("PJOB"), 1, 0, "", Bytes(4 + 452, 5)}});
    auto before = resourcesOf(preferencesPath());
    uint8_t newFile = 9;
    ASSERT_EQ(openOrCreatePreferencesFile(&newFile), noErr);
    EXPECT_EQ(newFile, 0);
    EXPECT_FALSE(preferencesFileFacts().upgraded);
    closePreferencesFile();
    auto after = resourcesOf(preferencesPath());
    EXPECT_EQ(longAt(at(after, kUtil, 2), 384), 0x8000) << "72 / 144";
    EXPECT_EQ(std::memcmp(at(after, kUtil, 2).data() + 388, "XDOC", 4), 0) << "a code that is there stays";
    // The one resource that is meant to differ is taken out of both maps. Comparing what is left
    // then covers the other resources in one step, including any that might have been added or
    // lost.
    after.erase({kUtil, 2});
    before.erase({kUtil, 2});
    EXPECT_EQ(after, before);
}

// An older file: 'vers' 128 of the version, the preference record and the other resources.
Entries olderFile(uint8_t major, uint8_t minor, Entries extra) {
    Bytes prefs(512, 0);
    // These three words are set to values that an upgrade replaces. In the 0401 test the 2 at 218
    // becomes 1, the 7 at 276 becomes 2 and the 3 at 278 becomes 20. Left at zero, the word at 218
    // could not show that change.
    putWord(prefs, 218, 2);
    putWord(prefs, 276, 7);
    putWord(prefs, 278, 3);
    // 'LIBO' 1 is there to be removed: the 0401 test expects it to be gone after the upgrade.
    // Further resources are appended after these four.
    Entries entries = {{kVers, 1, 0x20, "", versionBytes(major, minor)},
                       {kVers, 128, 0x20, "", versionBytes(major, minor)},
                       {kUtil, 1, 0, "", prefs},
                       {fourCC("LIBO"), 1, 0, "", Bytes{1, 2}}};
    for (auto& e : extra) entries.push_back(e);
    return entries;
}

TEST_F(PreferencesFileTest, AFileOfVersion0401GetsItsPrintJobsInTheNewFormat) {
    openProgram();
    // The old print job table: a word for the format, here 0, a word for the count and then
    // records of 448 bytes.
    Bytes jobs(4 + 3 * 448);
    putWord(jobs, 0, 0);
    putWord(jobs, 2, 3);
    // A pattern that differs from byte to byte and from one record to the next, so a record copied
    // from the wrong place does not compare equal. It starts at 4 to leave the two head words
    // alone.
    for (size_t i = 4; i < jobs.size(); ++i) jobs[i] = static_cast<uint8_t>(i * 7);
    writePreferences(olderFile(4, 0x01, {{fourCC("PJOB"), 1, 0, "", jobs}}));
    uint8_t newFile = 9;
    ASSERT_EQ(openOrCreatePreferencesFile(&newFile), noErr);
    EXPECT_TRUE(preferencesFileFacts().upgraded);
    closePreferencesFile();
    auto r = resourcesOf(preferencesPath());
    const Bytes& out = at(r, fourCC("PJOB"), 1);
    // A record grows by 4 bytes, from 448 to 452, so three of them and the head take 1360 bytes.
    // The second record moves from offset 452 to 456.
    ASSERT_EQ(out.size(), 3u * 452 + 4);
    EXPECT_EQ(wordAt(out, 0), 1) << "format 1";
    EXPECT_EQ(wordAt(out, 2), 3);
    for (size_t n = 0; n < 3; ++n) {
        SCOPED_TRACE(n);
        const uint8_t* oldRecord = jobs.data() + 4 + n * 448;
        const uint8_t* newRecord = out.data() + 4 + n * 452;
        // The first 384 bytes stay in place, and the last 64 move up by 4 to make room for the new
        // long between them. That long is checked on its own: the preference word 12 as a 16.16
        // number.
        EXPECT_EQ(std::memcmp(newRecord, oldRecord, 384), 0);
        EXPECT_EQ(std::memcmp(newRecord + 388, oldRecord + 384, 64), 0);
        EXPECT_EQ(longAt(out, 4 + n * 452 + 384), 12 * 65536) << "the program's preference word at 156";
    }
    const Bytes& prefs = at(r, kUtil, 1);
    EXPECT_EQ(wordAt(prefs, 276), 2);
    EXPECT_EQ(wordAt(prefs, 278), 20);
    EXPECT_EQ(wordAt(prefs, 218), 1) << "a 2 becomes 1";
    // The four longs have different patterns, so two fields that changed places or came from the
    // wrong offset would be noticed.
    EXPECT_EQ(longAt(prefs, 296), 0x11111111);
    EXPECT_EQ(longAt(prefs, 300), 0x33333333);
    EXPECT_EQ(longAt(prefs, 304), 0x22222222);
    EXPECT_EQ(longAt(prefs, 308), 0x44444444);
    EXPECT_EQ(prefs[216] & 3, 3);
    EXPECT_EQ(prefs[312], 0x55);
    EXPECT_EQ(prefs[313], 0x66);
    EXPECT_FALSE(has(r, fourCC("LIBO"), 1));
    EXPECT_EQ(at(r, kVers, 128), versionBytes(7, 0, 0x80, 0, 3)) << "the program's version replaces the file's";
    EXPECT_EQ(at(r, kVers, 1), (Bytes{0x07, 0x00, 0x80, 0x00, 3, 0, 0, 0}));
}

TEST_F(PreferencesFileTest, PrintJobsOfVersion0402AndJobsOfABadCount) {
    openProgram();
    // One record of the new size with format word 1. The conversion must recognise this and leave
    // the bytes alone, since widening them a second time would spoil the table.
    Bytes jobs(4 + 452, 9);
    putWord(jobs, 0, 1);
    putWord(jobs, 2, 1);
    writePreferences(olderFile(4, 0x02, {{fourCC("PJOB"), 1, 0, "", jobs}}));
    // The flag for a new file is optional, and null is passed where the test does not need it.
    ASSERT_EQ(openOrCreatePreferencesFile(nullptr), noErr);
    closePreferencesFile();
    EXPECT_EQ(at(resourcesOf(preferencesPath()), fourCC("PJOB"), 1), jobs) << "already in the new format";

    // A count the resource cannot hold: the records go (the program's defaults are taken).
    for (int16_t count : {int16_t{3}, int16_t{-1}, int16_t{32767}}) {
        SCOPED_TRACE(count);
        // There is room for one old record in these 452 bytes. A count of 3 would need 4 + 3 * 448
        // = 1348, so the count has to be checked against the size before the records are read. The
        // negative and the largest count test both ends of the range.
        Bytes bad(4 + 448, 1);
        putWord(bad, 2, count);
        writePreferences(olderFile(4, 0x00, {{fourCC("PJOB"), 1, 0, "", bad}}));
        ASSERT_EQ(openOrCreatePreferencesFile(nullptr), noErr);
        closePreferencesFile();
        EXPECT_FALSE(has(resourcesOf(preferencesPath()), fourCC("PJOB"), 1));
    }
}

// 'FHDL' 1 of two entries in the old layout: an id and two texts each.
Bytes oldFontHandles() {
    // Starts with the count as a word, low byte first. An entry is an id word followed by two
    // zero-ended texts without padding, so entries differ in length and can be found only by
    // walking through the table from its start.
    Bytes b = {2, 0};
    for (auto [id, a, c] : {std::tuple{int16_t{5}, "Ab", "x"}, std::tuple{int16_t{9}, "Cde", ""}}) {
        b.push_back(static_cast<uint8_t>(id));
        b.push_back(0);
        for (const char* t : {a, c}) {
            b.insert(b.end(), t, t + std::strlen(t));
            b.push_back(0);
        }
    }
    return b;
}

Bytes fontNames(std::initializer_list<int16_t> ids) {
    Bytes b(12, 0);
    for (int16_t id : ids) {
        const size_t at = b.size();
        // Twelve bytes of head come first, then entries of 14 fixed bytes, with the id in front,
        // and three zero-ended texts of 5 bytes together. The fixed part is filled with 0xEE so
        // that a link which was not written cannot pass for a real offset.
        b.resize(at + 14, 0xEE);
        putWord(b, at, id);
        for (const char* t : {"n", "", "m"}) {
            b.insert(b.end(), t, t + std::strlen(t));
            b.push_back(0);
        }
    }
    return b;
}

TEST_F(PreferencesFileTest, FontHandleTablesOfOlderVersions) {
    openProgram();
    // Version 0x0300 without 'FHDL' 2: the table converts and stays.
    writePreferences(olderFile(3, 0x00, {{fourCC("FHDL"), 1, 0, "", oldFontHandles()}}));
    ASSERT_EQ(openOrCreatePreferencesFile(nullptr), noErr);
    closePreferencesFile();
    auto r = resourcesOf(preferencesPath());
    // Two zero bytes are inserted after each id. The first entry then runs from 2 to 10, and the
    // second starts at 11. The same offsets are the links expected further down.
    const Bytes expected = {2, 0, 5, 0, 0, 0, 'A', 'b', 0, 'x', 0, 9, 0, 0, 0, 'C', 'd', 'e', 0, 0};
    EXPECT_EQ(at(r, fourCC("FHDL"), 1), expected);

    // Version 0x0320 without 'FHDL' 2: the table goes.
    writePreferences(olderFile(3, 0x20, {{fourCC("FHDL"), 1, 0, "", oldFontHandles()}}));
    ASSERT_EQ(openOrCreatePreferencesFile(nullptr), noErr);
    closePreferencesFile();
    EXPECT_FALSE(has(resourcesOf(preferencesPath()), fourCC("FHDL"), 1));

    // Version 0x0330 with 'FHDL' 2: each name entry links to its font entry's offset,
    // found by position or by id.
    writePreferences(olderFile(3, 0x30, {{fourCC("FHDL"), 1, 0, "", oldFontHandles()},
                                         {fourCC("FHDL"), 2, 0, "", fontNames({9, 5})}}));
    ASSERT_EQ(openOrCreatePreferencesFile(nullptr), noErr);
    closePreferencesFile();
    r = resourcesOf(preferencesPath());
    const Bytes& names = at(r, fourCC("FHDL"), 2);
    ASSERT_GE(names.size(), 12u + 2 * 14);
    // The names are listed as 9 and 5 while the table has 5 and 9, so neither entry finds its
    // partner at its own position and the id has to decide. The link is the long 2 bytes into the
    // name entry. The second name entry starts at 12 + 14 + 5 = 31.
    EXPECT_EQ(longAt(names, 12 + 2), 11) << "id 9's entry";
    EXPECT_EQ(longAt(names, 12 + 14 + 5 + 2), 2) << "id 5's entry";

    // A count that passes the table's end: both go, and start-up takes the defaults.
    Bytes cut = oldFontHandles();
    // The count now claims 40 entries where the bytes hold two, so a walk through the table would
    // run past its end.
    cut[0] = 40;
    writePreferences(olderFile(3, 0x30, {{fourCC("FHDL"), 1, 0, "", cut}, {fourCC("FHDL"), 2, 0, "", fontNames({5})}}));
    ASSERT_EQ(openOrCreatePreferencesFile(nullptr), noErr);
    closePreferencesFile();
    r = resourcesOf(preferencesPath());
    EXPECT_FALSE(has(r, fourCC("FHDL"), 1));
    EXPECT_FALSE(has(r, fourCC("FHDL"), 2));
}

TEST_F(PreferencesFileTest, AVersion0300FileMovesItsBackupRecordAndTakesTheProgramsHjList) {
    openProgram();
    // The type here is the number 1 and not a four-character code. The upgrade stores the same
    // bytes under 'BACK' with the same id and removes this entry.
    writePreferences(olderFile(3, 0x00, {{FourCharCode{1}, 1000, 0, "", Bytes{1, 2, 3}}}));
    ASSERT_EQ(openOrCreatePreferencesFile(nullptr), noErr);
    closePreferencesFile();
    auto r = resourcesOf(preferencesPath());
    EXPECT_EQ(at(r, fourCC("BACK"), 1000), (Bytes{1, 2, 3}));
    EXPECT_FALSE(r.contains({FourCharCode{1}, 1000}));
    // The file had no 'HJHL' of its own, so it receives the program's, which is 40 bytes of 0x48.
    EXPECT_EQ(at(r, fourCC("HJHL"), 1), Bytes(40, 0x48));
}

// Gives a list in its stored form as plain bytes. The handle made for the purpose belongs to this
// function, which copies the contents out before disposing of it.
Bytes listBytes(ResourceList& list) {
    Handle h = resourceListToHandle(list);
    Bytes out(*h, *h + HandleSize(h));
    HandleDispose(h);
    return out;
}

TEST_F(PreferencesFileTest, AnUpgradeRebuildsTheDefaultStyleSheetsDashesHjSetsAndLists) {
    // Character styles 5 and 9 with a next style of -1; a paragraph style naming the second
    // by its position (2) and one with attributes of its own (-2).
    CharacterStyleList characters;
    for (auto [name, id] : {std::pair{"Body", 5}, {"Emphasis", 9}}) {
        CharacterStyleRecord c{};
        setRecordName(c.header.name, name);
        c.header.nextStyleId = -1;
        ASSERT_EQ(characters.addRawRecord(&c, id, nullptr), kResourceDone);
    }
    ParagraphStyleList paragraphs;
    // The 2 is a position counted from 1 and means the second character style, Emphasis, whose id
    // is 9. The -2 names no style in the list.
    for (auto [name, named] : {std::pair{"Text", 2}, {"Own", -2}}) {
        ParagraphStyleRecord p{};
        setRecordName(p.header.name, name);
        p.characterStyleId = named;
        ASSERT_EQ(paragraphs.addRawRecord(&p, -1, nullptr), kResourceDone);
    }
    DashStyleList dashes;
    HyphenationSetList sets;
    ListDefinitionList lists;
    // Taken before any upgrade runs, as the reference for what the file should still hold, or no
    // longer hold, afterwards.
    const Bytes storedCharacters = listBytes(characters), storedDashes = listBytes(dashes),
                storedSets = listBytes(sets), storedLists = listBytes(lists);
    const Bytes damaged(30, 0xEE);
    struct Case {
        const char* name;
        uint8_t major, minor;
        Bytes characters;
        bool rebuilt;
    };
    // The cases lie on both sides of the limit: 6.0 is still rebuilt and 6.0.1 is not. The damaged
    // list has a version that would be rebuilt, so it shows that a list which cannot be read is
    // left as stored while the upgrade itself goes on.
    const Case cases[] = {{"Version 5.0", 5, 0x00, storedCharacters, true},
                          {"Version 6.0, the last one rebuilt", 6, 0x00, storedCharacters, true},
                          {"Version 6.0.1 keeps its styles", 6, 0x01, storedCharacters, false},
                          {"A damaged list stays as stored", 5, 0x00, damaged, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The dashes are damaged in each of these cases, which shows that one unreadable list does
        // not keep the others from being handled. Dashes that can be read have a run of their own
        // after the loop.
        writePreferences(olderFile(c.major, c.minor,
                                   {{fourCC("STYP"), 1, 0, "", listBytes(paragraphs)},
                                    {fourCC("STYT"), 1, 0, "", c.characters},
                                    {fourCC("LNDF"), 1, 0, "", damaged},
                                    {fourCC("HJHL"), 1, 0, "", storedSets},
                                    {fourCC("LIST"), 1, 0, "", storedLists}}));
        openProgram();
        ASSERT_EQ(openOrCreatePreferencesFile(nullptr), noErr);
        EXPECT_TRUE(preferencesFileFacts().upgraded);
        closePreferencesFile();
        closeProgram();
        auto r = resourcesOf(preferencesPath());
        EXPECT_EQ(at(r, fourCC("LNDF"), 1), damaged) << "dashes that do not read stay";
        EXPECT_EQ(at(r, fourCC("HJHL"), 1), storedSets);
        EXPECT_EQ(at(r, fourCC("LIST"), 1), storedLists);
        EXPECT_EQ(at(r, fourCC("STYP"), 1), listBytes(paragraphs)) << "the paragraph list is not written";
        if (!c.rebuilt) {
            EXPECT_EQ(at(r, fourCC("STYT"), 1), c.characters);
            continue;
        }
        // Read back: both styles kept, each next style of -1 now the style's own id.
        CharacterStyleList reread;
        Handle h = HandleNew(static_cast<int32_t>(at(r, fourCC("STYT"), 1).size()));
        std::memcpy(*h, at(r, fourCC("STYT"), 1).data(), at(r, fourCC("STYT"), 1).size());
        ASSERT_EQ(readResourceListFromHandle(reread, h), 0);
        ASSERT_EQ(reread.count(), 2);
        for (int32_t i = 0; i < 2; ++i) {
            const ResourceObject& entry = *reread.resourceAtIndex(i);
            CharacterStyleRecord record;
            // The record is copied out of the list's storage into a local one, so the fields are
            // read from a properly typed object.
            std::memcpy(static_cast<void*>(&record), entry.recordData(), sizeof record);
            EXPECT_EQ(entry.id, i == 0 ? 5 : 9);
            EXPECT_EQ(int32_t{record.header.nextStyleId}, entry.id);
        }
    }
    // Dashes that read whole are written again in the same form.
    writePreferences(olderFile(5, 0x00, {{fourCC("LNDF"), 1, 0, "", storedDashes}}));
    openProgram();
    ASSERT_EQ(openOrCreatePreferencesFile(nullptr), noErr);
    closePreferencesFile();
    EXPECT_EQ(at(resourcesOf(preferencesPath()), fourCC("LNDF"), 1), storedDashes);
}

// Positions that point past the character list, or at nothing, leave the styles as they are;
// empty lists are rebuilt as empty lists.
TEST_F(PreferencesFileTest, AStyleRebuildKeepsPositionsPastTheListAndEmptyLists) {
    CharacterStyleList one, none;
    CharacterStyleRecord c{};
    setRecordName(c.header.name, "Body");
    // The style already names itself as its next style, so a rebuild has nothing to change and the
    // stored bytes can be compared directly. With -1 here the rebuild would write the id 4 and the
    // bytes would differ.
    c.header.nextStyleId = 4;
    ASSERT_EQ(one.addRawRecord(&c, 4, nullptr), kResourceDone);
    ParagraphStyleList paragraphs;
    // The list has one character style, so position 2 is just past it. The largest positive
    // number, a negative one other than -2 and zero complete the range, and none of them may be
    // used to index the list.
    for (int32_t named : {2, 0x7FFFFFFF, -5, 0}) {
        ParagraphStyleRecord p{};
        setRecordName(p.header.name, "Text");
        p.characterStyleId = named;
        ASSERT_EQ(paragraphs.addRawRecord(&p, -1, nullptr), kResourceDone);
    }
    ParagraphStyleList noParagraphs;
    HyphenationSetList sets;
    ListDefinitionList lists;
    // Runs the same upgrade twice, once with the lists built above and once with empty ones. In
    // both rounds the stored bytes have to come back unchanged.
    for (auto [name, characters, paragraphStyles] :
         {std::tuple{"One character style", listBytes(one), listBytes(paragraphs)},
          {"Empty lists", listBytes(none), listBytes(noParagraphs)}}) {
        SCOPED_TRACE(name);
        writePreferences(olderFile(5, 0x00,
                                   {{fourCC("STYP"), 1, 0, "", paragraphStyles},
                                    {fourCC("STYT"), 1, 0, "", characters},
                                    {fourCC("HJHL"), 1, 0, "", listBytes(sets)},
                                    {fourCC("LIST"), 1, 0, "", listBytes(lists)}}));
        openProgram();
        ASSERT_EQ(openOrCreatePreferencesFile(nullptr), noErr);
        closePreferencesFile();
        closeProgram();
        auto r = resourcesOf(preferencesPath());
        EXPECT_EQ(at(r, fourCC("STYP"), 1), paragraphStyles);
        EXPECT_EQ(at(r, fourCC("STYT"), 1), characters) << "a linked list that names itself is stored the same";
        EXPECT_EQ(at(r, fourCC("HJHL"), 1), listBytes(sets));
        EXPECT_EQ(at(r, fourCC("LIST"), 1), listBytes(lists));
    }
}

// Files before 5.0 name their hyphenation methods with a length prefix; 5.0 and later ones
// are left as they are.
TEST_F(PreferencesFileTest, HyphenationMethodNamesOfFilesBefore0500LoseTheirLengthPrefix) {
    // Two entries of 48 bytes. The name field starts at offset 8, here with the length 5, and the
    // letters follow from 9 to 13.
    Bytes methods(2 * 48, 0);
    for (size_t e = 0; e < 2; ++e) {
        methods[e * 48 + 8] = 5;
        std::memcpy(methods.data() + e * 48 + 9, "Swiss", 5);
    }
    Bytes converted = methods;
    for (size_t e = 0; e < 2; ++e) {
        std::memcpy(converted.data() + e * 48 + 8, "Swiss", 5);
        // The letters move down by one and end at 12, so the old last letter is still at 13 and
        // has to become the closing zero. Without it the name would read "Swisss".
        converted[e * 48 + 13] = 0;
    }
    for (auto [minor, want] : {std::pair{uint8_t{0x02}, converted}, {uint8_t{0x00}, methods}}) {
        // The plus sign turns the byte into an int, so the trace prints a number and not a
        // character.
        SCOPED_TRACE(+minor);
        // Pairs minor 2 with major 4 and minor 0 with major 5, which gives version 4.2 below the
        // limit and 5.0 exactly on it.
        const uint8_t major = minor == 0x02 ? 4 : 5;
        writePreferences(olderFile(major, minor, {{fourCC("HYPH"), 500, 0, "", methods}}));
        openProgram();
        ASSERT_EQ(openOrCreatePreferencesFile(nullptr), noErr);
        closePreferencesFile();
        closeProgram();
        EXPECT_EQ(at(resourcesOf(preferencesPath()), fourCC("HYPH"), 500), want);
    }
}

TEST_F(PreferencesFileTest, ANewerFileIsLeftAsItIsAndTheProgramRunsOnItsOwnRecord) {
    openProgram();
    // Version 90.0 (BCD 0x90): newer, though its first byte has the sign bit.
    writePreferences({{kVers, 128, 0, "", versionBytes(0x90, 0)}, {kUtil, 1, 0, "", Bytes(512, 4)}});
    const Bytes before = fileBytes(preferencesPath());
    // A newer file is no error: start-up reports success, leaves no preferences file open and
    // works on a copy of the program's record.
    ASSERT_EQ(loadStartupPreferences(), noErr);
    EXPECT_TRUE(preferencesFileFacts().newerLeftAlone);
    EXPECT_EQ(preferencesFileRef, -1);
    ASSERT_TRUE(appPreferences());
    EXPECT_NE(appPreferences(), programRecord_) << "a copy of its own";
    EXPECT_EQ(preferenceWord(appPreferences(), 156), 12) << "the program's record";
    // New layouts take the program's own defaults: a letter page.
    ASSERT_TRUE(newLayoutDefaults());
    // Page sizes are 16.16 numbers in points, so 612 by 792 is 8.5 by 11 inches.
    EXPECT_EQ(defaultPrintLayoutPage().width, 612 << 16);
    EXPECT_EQ(defaultPrintLayoutPage().height, 792 << 16);
    // The defaults of new layouts go with the release, so whatever needs them has to be read
    // before this call.
    releaseStartupPreferences();
    EXPECT_FALSE(newLayoutDefaults());
    EXPECT_EQ(fileBytes(preferencesPath()), before);
    ASSERT_FALSE(AlertLog().empty());
    EXPECT_EQ(AlertLog()[0].message, 332);
}

// A settings folder or preferences file that cannot be used (read-only, full, not a folder,
// not a file) must not stop the program: it starts on its own record and leaves whatever
// is there as it was.
TEST_F(PreferencesFileTest, AFileOrFolderThatCannotBeUsedLeavesTheProgramOnItsOwnRecord) {
    openProgram();
    struct Case {
        const char* why;
        std::string blocked;  // made a plain file, or a folder when it ends in '/'
    };
    // The first case puts a plain file where the settings folder belongs, so the folder cannot be
    // created. The second puts a folder where the preferences file belongs, so the file cannot be
    // opened.
    const Case cases[] = {
        {"the settings folder cannot be made", configFolder()},
        {"the preferences file cannot be opened", preferencesPath() + "/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        std::filesystem::remove_all(configFolder());
        if (c.blocked.back() == '/') {
            // The folder gets another folder inside it. Finding that one at the end shows that
            // start-up did not clear the way by deleting what was there.
            std::filesystem::create_directories(c.blocked + "inside");
        } else {
            // The stream is a temporary object and closes at the end of the statement, so the byte
            // is in the file before start-up looks at it.
            std::ofstream(c.blocked) << "x";
        }
        // The previous case released its record. Setting the program's again gives each case the
        // same start, and the alert log is emptied so that the count of one belongs to this case
        // alone.
        setAppPreferences(programRecord_);
        AlertLogClear();
        ASSERT_EQ(loadStartupPreferences(), noErr) << "start-up goes on";
        EXPECT_TRUE(preferencesFileFacts().notWritable);
        EXPECT_EQ(preferencesFileRef, -1);
        ASSERT_TRUE(appPreferences());
        EXPECT_NE(appPreferences(), programRecord_) << "a copy of its own";
        EXPECT_EQ(preferenceWord(appPreferences(), 156), 12) << "the program's record";
        EXPECT_EQ(AlertLog().size(), 1u) << "the user is told once";
        releaseStartupPreferences();
        if (c.blocked.back() == '/') {
            EXPECT_TRUE(std::filesystem::is_directory(c.blocked + "inside"));
        } else {
            EXPECT_EQ(fileBytes(c.blocked), (Bytes{'x'}));
        }
    }
}

TEST_F(PreferencesFileTest, ADamagedFileOrOneWithoutVersionIsKeptAsideAndANewOneMade) {
    openProgram();
    struct Case {
        const char* why;
        Bytes bytes;
    };
    Bytes noVersion;
    {
        Entries e = {{kUtil, 1, 0, "", Bytes(512, 4)}};
        // Builds the resource image in memory. It is a valid file without a version record, and
        // the damaged case is the same image with all bits of byte 40 reversed, so the two differ
        // in one byte.
        ASSERT_EQ(ResourceImageBuild(e, &noVersion), noErr);
    }
    Bytes damaged = noVersion;
    damaged[40] ^= 0xFF;
    const Case cases[] = {{"not a resource file", Bytes(100, 'x')}, {"a damaged one", damaged},
                          {"no version record", noVersion}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Also removes the file kept aside by the previous case, so the name with the suffix is
        // free again and the exact path can be expected.
        std::filesystem::remove_all(configFolder());
        std::filesystem::create_directories(configFolder());
        {
            // The inner block closes the stream, so the bytes have reached the file before it is
            // opened as preferences.
            std::ofstream out(preferencesPath(), std::ios::binary);
            out.write(reinterpret_cast<const char*>(c.bytes.data()), static_cast<std::streamsize>(c.bytes.size()));
        }
        uint8_t newFile = 0;
        ASSERT_EQ(openOrCreatePreferencesFile(&newFile), noErr);
        EXPECT_EQ(newFile, 1);
        closePreferencesFile();
        const std::string aside = preferencesFileFacts().keptAsidePath;
        EXPECT_EQ(aside, preferencesPath() + " (damaged)");
        // Setting the file aside must not alter it: the bytes under the new name are compared with
        // those that were written.
        EXPECT_EQ(fileBytes(aside), c.bytes) << "kept as it was";
        EXPECT_TRUE(has(resourcesOf(preferencesPath()), kVers, 128)) << "a new file in its place";
    }
}

TEST_F(PreferencesFileTest, AFaultAtAnyWriteOfAnUpgradeLeavesTheOldOrTheNewFileWhole) {
    openProgram();
    Bytes jobs(4 + 448, 3);
    putWord(jobs, 2, 1);
    const Entries older = olderFile(4, 0x01, {{fourCC("PJOB"), 1, 0, "", jobs}});
    // Four kinds of file call, each made to fail at its first to sixth use, give 24 rounds. A
    // write is cut short and the others fail outright. Where an upgrade makes fewer calls of a
    // kind than the number asked for, the fault does not strike and the new file is the expected
    // outcome.
    for (FileCall call : {FileCall::kCreate, FileCall::kWrite, FileCall::kSync, FileCall::kRename}) {
        for (int nth = 1; nth <= 6; ++nth) {
            SCOPED_TRACE(testing::Message() << "call " << int(call) << " n " << nth);
            writePreferences(older);
            FileSkipDiskSyncs(true);
            FileFailCall(call, nth, call == FileCall::kWrite ? FileFaultEffect::kShortWrite : FileFaultEffect::kFail);
            // The result is ignored because it depends on where the fault strikes. What counts is
            // the file that is left behind.
            openOrCreatePreferencesFile(nullptr);
            closePreferencesFile();
            // Faults are cleared before the file is read back, and before the next round writes
            // its own old file, so neither step can run into them.
            FileClearFaults();
            FileSkipDiskSyncs(false);
            auto r = resourcesOf(preferencesPath());
            ASSERT_TRUE(has(r, kVers, 128)) << "a whole resource file";
            const Bytes v = at(r, kVers, 128);
            EXPECT_TRUE(v == versionBytes(4, 1) || v == versionBytes(7, 0, 0x80, 0, 3));
            // 452 bytes is the old table with one record and 456 the converted one. Any other size
            // would mean a file that was written in part.
            const size_t size = at(r, fourCC("PJOB"), 1).size();
            EXPECT_TRUE(size == 4 + 448 || size == 4 + 452) << size;
        }
    }
}

TEST_F(PreferencesFileTest, StartUpTakesTheFilesRecordWithItsAdjustments) {
    openProgram();
    struct Case {
        int16_t count260;
        uint16_t word26, word30;
        int16_t wantCount;
        uint16_t want26, want30;
        uint16_t word252, wantCollect;  // the saved collect options, without the running bit
    };
    constexpr uint16_t kDefaultCollect = kCollectCopyLayout | kCollectPictures;
    // A count of 0 or -4 is replaced by the program's 9, and 15 is kept. In the word at 30, bit 5
    // is added to 0 and to 0x80, which gives 0x20 and 0xA0, but not to 0x90. The collect word
    // comes back with bit 0 cleared, so 0x0105 gives 0x0104 and 0x0001 gives 0, while a stored 0
    // leaves the default options in force.
    const Case cases[] = {
        {0, 0, 0, 9, 0x0004, 0x0020, 0x0105, 0x0104},         // count from the program; bits 5 and 2 set
        {-4, 0, 0x0090, 9, 0x0000, 0x0090, 0, kDefaultCollect},  // bits 4 and 7 set: nothing changes
        {15, 0x0004, 0x0080, 15, 0x0004, 0x00A0, 0x0001, 0},  // saved with every option off
        {15, 0x0004, 0x0080, 15, 0x0004, 0x00A0, 0x0009, kCollectReportOnly},
        {15, 0x0004, 0x0080, 15, 0x0004, 0x00A0, 0xFFFF, 0xFFFE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count260);
        Bytes prefs(512, 0);
        putWord(prefs, 260, c.count260);
        putWord(prefs, 26, static_cast<int16_t>(c.word26));
        putWord(prefs, 30, static_cast<int16_t>(c.word30));
        putWord(prefs, 252, static_cast<int16_t>(c.word252));
        // The options are global and were changed by the round before. Setting them again makes
        // sure that the case with a stored 0 finds the default.
        collectOptions = kDefaultCollect;
        writePreferences({{kVers, 128, 0, "", versionBytes(7, 0)}, {kUtil, 1, 0, "", prefs}});
        setAppPreferences(programRecord_);
        ASSERT_EQ(loadStartupPreferences(), noErr);
        Handle record = appPreferences();
        ASSERT_TRUE(record);
        // Start-up has to work on the record that belongs to the open file, not on a copy as in
        // the tests where the file cannot be used.
        EXPECT_EQ(ResourceHomeFile(record), preferencesFileRef) << "the file's resource";
        EXPECT_EQ(static_cast<int16_t>(preferenceWord(record, 260)), c.wantCount);
        EXPECT_EQ(preferenceWord(record, 26), c.want26);
        EXPECT_EQ(preferenceWord(record, 30), c.want30);
        EXPECT_EQ(collectOptions, c.wantCollect) << "the collect options read back";
        releaseStartupPreferences();
    }
}

TEST_F(PreferencesFileTest, AnOlderFileWithoutScreenAnglesTakesTheProgramsAndOwnAnglesStay) {
    openProgram();
    // The angles are 16.16 numbers, one long for each of the four plates, at offsets 0, 4, 8 and
    // 12 of the preference record.
    const int32_t programAngles[4] = {105 << 16, 75 << 16, 90 << 16, 45 << 16};
    const int32_t ownAngles[4] = {15 << 16, 0, 0, 0};  // one angle of the user's own is kept as it is
    const int32_t noAngles[4] = {0, 0, 0, 0};
    struct Case {
        const int32_t* stored;
        const int32_t* want;
    };
    // The four angles are judged together. All zero means that none were stored and the program's
    // are taken; with 15 and three zeros the zeros count as chosen and are not filled in one by
    // one.
    for (const Case& c : {Case{noAngles, programAngles}, Case{ownAngles, ownAngles}}) {
        SCOPED_TRACE(c.stored[0]);
        Bytes prefs(512, 0);
        for (int32_t plate = 0; plate < 4; ++plate) putLong(prefs, 4 * plate, c.stored[plate]);
        writePreferences({{kVers, 128, 0, "", versionBytes(7, 0)}, {kUtil, 1, 0, "", prefs}});
        setAppPreferences(programRecord_);
        ASSERT_EQ(loadStartupPreferences(), noErr);
        ASSERT_TRUE(appPreferences());
        for (int32_t plate = 0; plate < 4; ++plate) EXPECT_EQ(appPreferenceFixed(4 * plate), c.want[plate]) << plate;
        releaseStartupPreferences();
    }
}

// A module's method 'HYPa' of versions 1 to 4 for language 5.
void registerMethodHYPa() {
    HyphenationMethodRecord method;
    std::memcpy(&method.code, "HYPa", 4);
    method.lowestVersion = 1;
    method.highestVersion = 4;
    method.languages.set(5);
    // The registration is global and outlives the test, so a test that calls this function also
    // calls clearHyphenationMethods before it ends.
    registerHyphenationMethod(method);
}

TEST_F(PreferencesFileTest, StartUpChecksTheStoredHyphenationMethodsAgainstTheInstalledOnes) {
    openProgram();
    Bytes entries(96, 0);
    // An entry has 48 bytes, with the method's code at 0, the language at 4 and the version at 6.
    // The first entry names a method that is installed later, but with version 9, above its
    // highest, which is 4. The second starts at 48 and names a method for language 6 that is not
    // installed.
    std::memcpy(entries.data(), "HYPa", 4);
    putWord(entries, 4, 5);
    putWord(entries, 6, 9);
    std::memcpy(entries.data() + 48, "HYPz", 4);
    putWord(entries, 52, 6);
    // The document defaults mark language 6 as having rules; the program has no 'HYPH' 406.
    Bytes defaults(392, 0);
    // Bit 6 of this byte stands for language 6, hence 0x40. Once the method of that language is
    // dropped, the byte is expected to be 0.
    defaults[248] = 0x40;
    writePreferences({{kVers, 128, 0, "", versionBytes(7, 0)},
                      {fourCC("HYPH"), 500, 0, "", entries},
                      {kUtil, 2, 0, "", defaults}});
    ASSERT_EQ(loadStartupPreferences(), noErr);
    // Without this exception an early check, made before any method has registered, would throw
    // out both entries.
    EXPECT_FALSE(checkStoredHyphenationMethods()) << "no method installed: the table stays";
    registerMethodHYPa();
    EXPECT_TRUE(checkStoredHyphenationMethods());
    releaseStartupPreferences();
    clearHyphenationMethods();
    const Bytes stored = at(resourcesOf(preferencesPath()), fourCC("HYPH"), 500);
    ASSERT_EQ(stored.size(), 48u) << "the method no longer installed went";
    // The version is brought down to the highest one the installed method has, and the entry is
    // kept.
    EXPECT_EQ(wordAt(stored, 6), 4) << "9 is above the method's upper value";
    EXPECT_EQ(at(resourcesOf(preferencesPath()), kUtil, 2)[248], 0x00)
        << "the language whose method went has no rules: its bit is cleared and kept";
}

// Read back a stored style list into records, by position.
template <class List, class Record>
std::vector<Record> storedStyles(const Bytes& stored) {
    List list;
    Handle h = HandleNew(static_cast<int32_t>(stored.size()));
    std::memcpy(*h, stored.data(), stored.size());
    // EXPECT is used because the ASSERT macros return without a value, which does not compile in a
    // function that returns a vector.
    EXPECT_EQ(readResourceListFromHandle(list, h), 0);
    std::vector<Record> out;
    for (int32_t i = 0; i < list.count(); ++i) {
        Record r;
        std::memcpy(static_cast<void*>(&r), list.resourceAtIndex(i)->recordData(), sizeof r);
        out.push_back(r);
    }
    return out;
}

// Start-up gives the default style sheets the default language (the first word of 'LANG'
// 1, here 3) where their language byte is not set (0xFF), and leaves every set byte and
// every other field as stored.
TEST_F(PreferencesFileTest, DefaultStylesWithoutALanguageTakeTheDefaultLanguage) {
    openProgram();
    CharacterStyleList characters;
    // Only 0xFF means that no language is set. The 0 is a language like any other, and 0xFE tests
    // the value next to the marker.
    const uint8_t characterLanguages[] = {0xFF, 5, 0, 0xFE};
    for (uint8_t language : characterLanguages) {
        CharacterStyleRecord c{};
        setRecordName(c.header.name, "Style");
        c.header.nextStyleId = -1;
        characterLanguageByte(c.character) = language;
        c.character.bytes36[2] = 0xFF;  // the byte beside it is no language
        // All bits are set so that a change spilling over from the language byte into this field
        // would be seen.
        c.character.openTypeFeatures = 0xFFFFFFFF;
        ASSERT_EQ(characters.addRawRecord(&c, -1, nullptr), kResourceDone);
    }
    struct Pair {
        uint8_t own, character;
    };
    // A paragraph style has two language bytes, its own and the one in its character attributes,
    // and each is settled by itself. The pair 0xFF and 7 becomes 3 and 7, and 9 and 0xFF becomes 9
    // and 3.
    const Pair paragraphLanguages[] = {{0xFF, 0xFF}, {0xFF, 7}, {9, 0xFF}, {0, 0}};
    ParagraphStyleList paragraphs;
    for (Pair l : paragraphLanguages) {
        ParagraphStyleRecord p{};
        setRecordName(p.header.name, "Paragraph");
        p.characterStyleId = -2;
        paragraphLanguageByte(p) = l.own;
        characterLanguageByte(p.character) = l.character;
        p.bytes116[0] = 0xFF;
        ASSERT_EQ(paragraphs.addRawRecord(&p, -1, nullptr), kResourceDone);
    }
    const Bytes storedCharacters = listBytes(characters), storedParagraphs = listBytes(paragraphs);
    // As the stored lists read: each record compares with its own form after the change.
    const auto before = storedStyles<CharacterStyleList, CharacterStyleRecord>(storedCharacters);
    const auto paragraphsBefore = storedStyles<ParagraphStyleList, ParagraphStyleRecord>(storedParagraphs);
    writePreferences({{kVers, 128, 0, "", versionBytes(7, 0)},
                      {fourCC("STYT"), 1, 0, "", storedCharacters},
                      {fourCC("STYP"), 1, 0, "", storedParagraphs}});
    ASSERT_EQ(loadStartupPreferences(), noErr);
    releaseStartupPreferences();
    auto r = resourcesOf(preferencesPath());
    const auto c = storedStyles<CharacterStyleList, CharacterStyleRecord>(at(r, fourCC("STYT"), 1));
    ASSERT_EQ(c.size(), std::size(characterLanguages));
    for (size_t i = 0; i < c.size(); ++i) {
        SCOPED_TRACE(i);
        CharacterStyleRecord want = before[i];
        if (characterLanguages[i] == 0xFF) characterLanguageByte(want.character) = 3;
        // Comparing the whole record shows that the expected language byte changed and nothing
        // else did.
        EXPECT_EQ(std::memcmp(&c[i], &want, sizeof want), 0);
        // Checks the byte by its position in the record as well, so the test does not depend only
        // on the accessor that was also used to set it.
        EXPECT_EQ(c[i].character.bytes36[1], characterLanguages[i] == 0xFF ? 3 : characterLanguages[i]);
    }
    const auto p = storedStyles<ParagraphStyleList, ParagraphStyleRecord>(at(r, fourCC("STYP"), 1));
    ASSERT_EQ(p.size(), std::size(paragraphLanguages));
    for (size_t i = 0; i < p.size(); ++i) {
        SCOPED_TRACE(i);
        ParagraphStyleRecord want = paragraphsBefore[i];
        if (paragraphLanguages[i].own == 0xFF) paragraphLanguageByte(want) = 3;
        if (paragraphLanguages[i].character == 0xFF) characterLanguageByte(want.character) = 3;
        EXPECT_EQ(std::memcmp(&p[i], &want, sizeof want), 0);
        EXPECT_EQ(p[i].bytes116[0], 0xFF);
    }

    // Styles that all name a language are not written again.
    const Bytes settledCharacters = at(r, fourCC("STYT"), 1), settledParagraphs = at(r, fourCC("STYP"), 1);
    // A second start on the file that was just settled. It must find nothing left to do, so the
    // lists have to be the same byte for byte.
    setAppPreferences(programRecord_);
    ASSERT_EQ(loadStartupPreferences(), noErr);
    releaseStartupPreferences();
    r = resourcesOf(preferencesPath());
    EXPECT_EQ(at(r, fourCC("STYT"), 1), settledCharacters);
    EXPECT_EQ(at(r, fourCC("STYP"), 1), settledParagraphs);
}

}  // namespace

// The defaults of new layouts are the preferences file's 'UTIL' 2, kept for the run: a new
// layout's page takes its size, margins, columns and facing pages.
TEST_F(PreferencesFileTest, NewLayoutsTakeTheDefaultsOfThePreferencesFile) {
    openProgram();
    Bytes defaults(kNewLayoutDefaultsSize, 0);
    // Sizes and margins are 16.16 numbers in points, so 420 is stored as 420 << 16. The column
    // count and the flags are plain words.
    putLong(defaults, kDefaultsPageWidth, 420 << 16);
    putLong(defaults, kDefaultsPageHeight, 595 << 16);
    putLong(defaults, kDefaultsTopMargin, 36 << 16);
    putLong(defaults, kDefaultsGutter, 12 << 16);
    putWord(defaults, kDefaultsColumns, 3);
    putWord(defaults, kDefaultsFlags, kDefaultsFacingPagesBit);
    putLong(defaults, 88, 0x00480000);
    writePreferences({{kVers, 128, 0, "", versionBytes(7, 0)}, {kUtil, 2, 0, "", defaults}});
    ASSERT_EQ(loadStartupPreferences(), noErr);
    ASSERT_TRUE(newLayoutDefaults());
    EXPECT_EQ(ResourceHomeFile(newLayoutDefaults()), preferencesFileRef) << "the file's resource";
    // Read before the release below, after which the defaults are no longer there.
    const PageSetupValues page = defaultPrintLayoutPage();
    EXPECT_EQ(page.width, 420 << 16);
    EXPECT_EQ(page.height, 595 << 16);
    EXPECT_EQ(page.top, 36 << 16);
    EXPECT_EQ(page.gutter, 12 << 16);
    EXPECT_EQ(page.columns, 3);
    EXPECT_EQ(page.facing, 1);
    releaseStartupPreferences();
    EXPECT_FALSE(newLayoutDefaults());
}

// The end of start-up: a language with rules and no exception list gets 'HYPH' 2 as its
// list, a list without a stored checksum gets one, and the folded checksums go into the
// defaults of new layouts with the word at 110 set to 13.
TEST_F(PreferencesFileTest, StartUpSettlesTheExceptionListsAndStoresTheChecksums) {
    constexpr FourCharCode kHyph = fourCC("HYPH");
    // The numbers are 100 + n for the exception list of language n, 200 + n for its checksum and
    // 300 + n for its rules. The program supplies rules for languages 3 and 7, and neither has a
    // list yet.
    openProgram({{kHyph, 303, 0, "", Bytes{1, 2}}, {kHyph, 307, 0, "", Bytes{3}}});
    const Bytes blank{9, 8, 7, 6, 5};
    const Bytes list5{1, 0, 0, 0, 2};
    Bytes stored99(4, 0);
    // The stored checksum of language 99 is 1. It is kept, and no new one is worked out from the
    // two bytes of list 199.
    putLong(stored99, 0, 1);
    Bytes defaults(kNewLayoutDefaultsSize, 0);
    putLong(defaults, 88, 0x00480000);
    writePreferences({{kVers, 128, 0, "", versionBytes(7, 0)},
                      {kUtil, 2, 0, "", defaults},
                      {kHyph, 2, 0, "", blank},
                      {kHyph, 105, 0, "", list5},
                      {kHyph, 199, 0, "", Bytes{4, 4}},
                      {kHyph, 299, 0, "", stored99},
                      {kHyph, 207, 0, "", Bytes{1, 2}}});
    ASSERT_EQ(loadStartupPreferences(), noErr);
    const StartupChecksums sums = storeStartupChecksums();
    releaseStartupPreferences();

    Handle h = HandleNew(static_cast<int32_t>(blank.size()));
    std::memcpy(*h, blank.data(), blank.size());
    const uint32_t blankSum = exceptionListChecksum(h);
    // One handle serves both lists. It is resized before the second copy because the checksum
    // covers the whole handle.
    HandleSetSize(h, static_cast<int32_t>(list5.size()));
    std::memcpy(*h, list5.data(), list5.size());
    const uint32_t list5Sum = exceptionListChecksum(h);
    HandleDispose(h);
    // Each step doubles the sum and adds the next byte: 9, 26, 59, 124, 253.
    EXPECT_EQ(blankSum, ((((9u * 2 + 8) * 2 + 7) * 2 + 6) * 2 + 5)) << "the bytes folded one at a time";

    auto r = resourcesOf(preferencesPath());
    EXPECT_EQ(at(r, kHyph, 103), blank) << "rules without a list take 'HYPH' 2";
    EXPECT_EQ(at(r, kHyph, 107), blank);
    EXPECT_EQ(static_cast<uint32_t>(longAt(at(r, kHyph, 203), 0)), blankSum);
    EXPECT_EQ(static_cast<uint32_t>(longAt(at(r, kHyph, 205), 0)), list5Sum);
    EXPECT_EQ(at(r, kHyph, 299), stored99) << "a stored checksum is taken as it is";
    EXPECT_EQ(at(r, kHyph, 207), (Bytes{1, 2})) << "one too short is left, and counts as 0";
    // One place for each language from 0 to 99. Those without a usable checksum stay 0, and they
    // still take part in the folding, so language 7 counts as 0.
    uint32_t expected[100] = {};
    expected[3] = blankSum;
    expected[5] = list5Sum;
    expected[99] = 1;
    EXPECT_EQ(sums.hyphenation, hyphenationChecksum(expected));
    const Bytes& out = at(r, kUtil, 2);
    ASSERT_GE(out.size(), size_t(kNewLayoutDefaultsSize));
    EXPECT_EQ(wordAt(out, kDefaultsChecksumWord), 13);
    // The sums that the call returned must be the ones it stored in the defaults.
    EXPECT_EQ(static_cast<uint32_t>(longAt(out, kDefaultsHyphenationChecksum)), sums.hyphenation);
    EXPECT_EQ(static_cast<uint32_t>(longAt(out, kDefaultsKerningChecksum)), sums.kerning);
    EXPECT_EQ(static_cast<uint32_t>(longAt(out, kDefaultsFrameChecksum)), sums.frame);
    EXPECT_EQ(sums.kerning, 0xFFFFFFFFu) << "a file without its tracking tables";
}

// The languages the preferences mark get an exception list at the end of start-up: the
// lowest of the first set and every language below 100 of the second; each list made
// there has its checksum 0, and the folded checksum is the one taken before.
TEST_F(PreferencesFileTest, TheMarkedLanguagesGetTheirExceptionListsWithChecksum0) {
    constexpr FourCharCode kHyph = fourCC("HYPH");
    openProgram();
    const Bytes blank{9, 8, 7};
    const Bytes list11{5, 5};
    Bytes defaults(kNewLayoutDefaultsSize, 0);
    putLong(defaults, 88, 0x00480000);
    // The first set marks languages 4 and 9, and only the lower one is taken. The second set marks
    // 4 again, which must not put it into the result twice.
    putLong(defaults, kDefaultsFirstLanguageSet, (1 << 4) | (1 << 9));
    putLong(defaults, kDefaultsSecondLanguageSet, (1 << 4) | (1 << 11));
    // Each long of a set covers 32 languages, so language 50 is bit 18 of the second long.
    putLong(defaults, kDefaultsSecondLanguageSet + 4, 1 << (50 - 32));
    // The fourth long begins at language 96. Bit 0 is 96 itself, and bit 31 is 127, which falls
    // outside the range of languages and is left out.
    putLong(defaults, kDefaultsSecondLanguageSet + 12, static_cast<int32_t>(0x80000001u));  // 96 and 127
    const Bytes stale50{1, 2, 3, 4};
    writePreferences({{kVers, 128, 0, "", versionBytes(7, 0)},
                      {kUtil, 2, 0, "", defaults},
                      {kHyph, 2, 0, "", blank},
                      {kHyph, 111, 0, "", list11},
                      {kHyph, 250, 0, "", stale50}});
    ASSERT_EQ(loadStartupPreferences(), noErr);
    EXPECT_EQ(markedHyphenationLanguages(), (std::vector<int16_t>{4, 11, 50, 96}))
        << "9 is marked only in the first set and is not its lowest; 127 is past 99";
    const StartupChecksums sums = storeStartupChecksums();
    releaseStartupPreferences();

    auto r = resourcesOf(preferencesPath());
    // Language 50 had a checksum without a list. It now gets the blank list, and the stale
    // checksum is replaced by 0.
    for (int16_t n : {4, 50, 96}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(at(r, kHyph, static_cast<int16_t>(100 + n)), blank);
        EXPECT_EQ(at(r, kHyph, static_cast<int16_t>(200 + n)), Bytes(4, 0));
    }
    EXPECT_FALSE(has(r, kHyph, 109)) << "not visited";
    EXPECT_EQ(at(r, kHyph, 111), list11) << "a language with its list keeps it";
    Handle h = HandleNew(static_cast<int32_t>(list11.size()));
    std::memcpy(*h, list11.data(), list11.size());
    uint32_t expected[100] = {};
    // Language 11 brought a list of its own, so it gets a real checksum where the lists made from
    // the marks get 0.
    expected[11] = exceptionListChecksum(h);
    HandleDispose(h);
    EXPECT_EQ(static_cast<uint32_t>(longAt(at(r, kHyph, 211), 0)), expected[11]);
    // The bytes 1, 2, 3, 4 read with the lowest byte first. The folding used this value before the
    // checksum was set to 0, so the stored resource and the folded sum differ on purpose.
    expected[50] = 0x04030201u;  // the stale checksum as step 16 read it
    EXPECT_EQ(sums.hyphenation, hyphenationChecksum(expected)) << "not folded again";
    EXPECT_EQ(static_cast<uint32_t>(longAt(at(r, kUtil, 2), kDefaultsHyphenationChecksum)), sums.hyphenation);
}

// The marked languages are taken before the stored methods are checked: the check clears
// the mark of a language whose method went, and that language still gets its list.
TEST_F(PreferencesFileTest, TheMarkedLanguagesAreTakenBeforeTheMethodsAreChecked) {
    constexpr FourCharCode kHyph = fourCC("HYPH");
    openProgram();
    Bytes entries(48, 0);
    std::memcpy(entries.data(), "HYPz", 4);
    putWord(entries, 4, 6);
    Bytes defaults(kNewLayoutDefaultsSize, 0);
    // Marks languages 6 and 8. Only the lowest of this set gets a list, so 6 is served and 8 is
    // not, as long as the marks are read before the mark of 6 is cleared.
    putLong(defaults, kDefaultsFirstLanguageSet, (1 << 6) | (1 << 8));
    const Bytes blank{3, 1};
    writePreferences({{kVers, 128, 0, "", versionBytes(7, 0)},
                      {kUtil, 2, 0, "", defaults},
                      {kHyph, 2, 0, "", blank},
                      {kHyph, 500, 0, "", entries}});
    // Registered before start-up, because the check of the stored methods leaves the table alone
    // while no method is installed.
    registerMethodHYPa();
    ASSERT_EQ(loadStartupPreferences(), noErr);
    storeStartupChecksums();
    releaseStartupPreferences();
    clearHyphenationMethods();

    auto r = resourcesOf(preferencesPath());
    EXPECT_EQ(at(r, kHyph, 106), blank) << "6 was the lowest marked language";
    EXPECT_FALSE(has(r, kHyph, 108));
    const Bytes methods = at(r, kHyph, 500);
    ASSERT_EQ(methods.size(), 48u);
    EXPECT_EQ(wordAt(methods, 4), 5) << "the method of language 6 went, the installed one's came";
    // The mark of 8 is still there, and the one of 6 is gone.
    EXPECT_EQ(longAt(at(r, kUtil, 2), kDefaultsFirstLanguageSet), 1 << 8) << "and so did its mark";
}

// Without a preferences file of its own the program's defaults are not written.
TEST_F(PreferencesFileTest, ChecksumsAreNotWrittenIntoTheProgramsDefaults) {
    Bytes defaults(kNewLayoutDefaultsSize, 0);
    openProgram({{kUtil, 2, 0, "", defaults}});
    // The file has a version but no 'UTIL' 2, so the defaults come from the program's own
    // resources, as the check of their home file confirms.
    writePreferences({{kVers, 128, 0, "", versionBytes(7, 0)}});
    ASSERT_EQ(loadStartupPreferences(), noErr);
    ASSERT_TRUE(newLayoutDefaults());
    EXPECT_EQ(ResourceHomeFile(newLayoutDefaults()), programResourceFileRef());
    storeStartupChecksums();
    releaseStartupPreferences();
    // The program's file is closed first, so the comparison reads what is on disk, including
    // anything a write would have left there.
    closeProgram();
    EXPECT_EQ(at(resourcesOf(programPath()), kUtil, 2), defaults);
}

// A new preferences file sets the user's start-up value to 0 when the settings ask for it;
// an existing file, or settings that do not ask, leave the settings file as it was.
TEST_F(PreferencesFileTest, ANewFileSetsTheUsersStartupValueWhenTheSettingsAskForIt) {
    struct Case {
        const char* name;
        const char* settings;
        bool existingFile;
        const char* want;
    };
    const Case cases[] = {{"Asked, new file", "[128]\n133=1\n", false, "0"},
                          {"Asked, existing file", "[128]\n133=1\n", true, "(none)"},
                          {"Not asked", "[128]\n133=0\n", false, "(none)"},
                          {"No entry", "[128]\n140=5\n", false, "(none)"}};
    openProgram();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removing the folder makes the preferences file missing in each case. It is written again
        // only where the case asks for an existing file.
        std::filesystem::remove_all(configFolder());
        if (c.existingFile) writePreferences({{kVers, 128, 0, "", versionBytes(7, 0)}});
        // The settings file needs its folder even in the cases where no preferences file was
        // written.
        std::filesystem::create_directories(configFolder());
        const std::string settings = configFolder() + "/" + kSettingsFileName;
        {
            std::ofstream out(settings);
            out << "[user key]\nOther=4\n" << c.settings;
        }
        ASSERT_EQ(loadStartupPreferences(), noErr);
        EXPECT_EQ(preferencesMadeAfresh(), !c.existingFile);
        releaseStartupPreferences();
        char out[16];
        // The text "(none)" is the default for a missing entry. It tells an entry that was not
        // written apart from one that was written as 0.
        GetPrivateProfileStringA(kUserKeySection, kUserStartupValue, "(none)", out, sizeof out, settings.c_str());
        EXPECT_STREQ(out, c.want);
        GetPrivateProfileStringA(kUserKeySection, "Other", "", out, sizeof out, settings.c_str());
        EXPECT_STREQ(out, "4") << "the rest of the file stays";
    }
}

// The backup folder is the path of the file's 'BACK' 1000 record; a record too short for
// its path, or whose path has no end inside it, names none, and so does a file without one.
TEST_F(PreferencesFileTest, BackupsGoIntoTheFolderOfTheBackupFolderRecord) {
    openProgram();
    auto record = [](const std::string& path, bool ended) {
        Bytes b(kBackupFolderPathOffset + path.size() + (ended ? 1 : 0), 0);
        putWord(b, 2, -1);
        putLong(b, 4, 77);
        for (size_t i = 0; i < path.size(); ++i) b[kBackupFolderPathOffset + i] = static_cast<uint8_t>(path[i]);
        return b;
    };
    struct Case {
        const char* why;
        bool has;
        Bytes bytes;
        std::string want;
    };
    const Case cases[] = {
        {"a path", true, record("/home/user/Backups", true), "/home/user/Backups"},
        {"an empty path", true, record("", true), ""},
        {"no end inside the record", true, record("/home/user/Backups", false), ""},
        {"too short for a path", true, Bytes(6, 0), ""},
        {"no record", false, {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Entries entries = {{kVers, 128, 0, "", versionBytes(7, 0)}};
        if (c.has) entries.push_back({kBackupFolderType, kBackupFolderId, 0, "", c.bytes});
        writePreferences(entries);
        // Sets a folder beforehand, so an empty result shows that start-up cleared the old value
        // and did not simply leave it.
        setBackupFolder("/elsewhere");
        ASSERT_EQ(loadStartupPreferences(), noErr);
        EXPECT_EQ(backupFolder(), c.want);
        releaseStartupPreferences();
        // Releasing the preferences also drops the folder, so the next start does not inherit it.
        EXPECT_EQ(backupFolder(), "");
    }

    // A set record naming a folder that exists takes the folder's present id at start-up;
    // a record of a folder that is gone, or one not set, stays as it was.
    const std::string kept = tempPath("backup_kept");
    std::filesystem::create_directories(kept);
    int32_t keptId = 0;
    // Asks for the folder's present id, the value that a refreshed record is expected to hold.
    ASSERT_EQ(FileFolderId(kept.c_str(), &keptId), noErr);
    struct Refresh { const char* why; std::string path; uint16_t flags; bool refreshed; };
    const Refresh refreshes[] = {
        {"a set record of a folder that exists", kept, 1, true},
        {"a record not set", kept, 0, false},
        {"a folder that is gone", kept + "/gone", 1, false},
    };
    for (const Refresh& c : refreshes) {
        SCOPED_TRACE(c.why);
        Bytes b = record(c.path, true);
        putWord(b, 0, static_cast<int16_t>(c.flags));
        writePreferences({{kVers, 128, 0, "", versionBytes(7, 0)}, {kBackupFolderType, kBackupFolderId, 0, "", b}});
        ASSERT_EQ(loadStartupPreferences(), noErr);
        // The path is used in each of these cases, even with the flag clear or the folder gone.
        // Only the update of the stored id depends on those two.
        EXPECT_EQ(backupFolder(), c.path);
        releaseStartupPreferences();
        // Starts from the bytes that were written and changes the word at 2 and the long at 4
        // where a refresh is due, so the comparison also covers the flags and the path.
        Bytes want = b;
        if (c.refreshed) {
            putWord(want, 2, 0);
            putLong(want, 4, keptId);
        }
        EXPECT_EQ(at(resourcesOf(preferencesPath()), kBackupFolderType, kBackupFolderId), want);
    }
    std::filesystem::remove_all(kept);
}
