// The preferences-file font tables: font-name lists, tracking records and their checksum,
// font-number indexes, the tracking add-on entries and the rebuild of the information
// tables when tables are missing.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <initializer_list>

#include "fonts/font_tables.h"
#include "fonts/tests/test_fonts.h"
#include "toolbox/api_error.h"
#include "toolbox/fuzz/seed_files.h"
#include "toolbox/resources.h"

namespace {

// Packs the records end to end into a new handle, 24 bytes each, as six 32-bit words in the
// machine's own byte order. An empty list gives a handle of size 0. The caller owns the handle and
// has to dispose of it.
Handle recordsOf(std::initializer_list<std::array<uint32_t, 6>> records) {
    Handle h = HandleNew(int32_t(records.size() * 24));
    size_t i = 0;
    for (const auto& r : records) std::memcpy(*h + 24 * i++, r.data(), 24);
    return h;
}

// Both overflowing cases matter, since they end differently. 0xFFFFFFFF + 2 wraps to 1 and the
// carry makes it 2, with more words still to come after the overflow. 1 + 0xFFFFFFFF wraps to 0 on
// the very last word and the expected sum stays 0. The fifth word of a record never counts: 1 + 2
// + 3 + 4 + 5 gives 15, and a lone 77 there gives 0.
TEST(TrackingChecksum, SumsRecordsWithAnEndAroundCarry) {
    struct Case {
        std::initializer_list<std::array<uint32_t, 6>> records;
        uint32_t want;
        const char* why;
    } cases[] = {
        {{}, 0, "no records"},
        {{{0, 0, 0, 0, 0, 0}, {1, 0, 0, 0, 0, 0xFFFFFFFF}}, 0, "records that sum to 0"},
        {{{0xFFFFFFFF, 0, 0, 0, 0, 0}, {2, 0, 0, 0, 0, 0}}, 2, "the carry comes back"},
        {{{0, 0, 0, 0, 77, 0}}, 0, "the kerning-table word is left out"},
        {{{1, 2, 3, 4, 0, 5}}, 15, "five words"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Handle h = recordsOf(c.records);
        EXPECT_EQ(trackingChecksum(h), c.want);
        HandleDispose(h);
    }
}

TEST(FontNameList, KeepsNamesSortedWithoutRegardToCase) {
    Handle list = newFontNameList();
    EXPECT_EQ(HandleSize(list), kFontNameListHeader);
    uint32_t first;
    std::memcpy(&first, *list, 4);
    EXPECT_EQ(first, 158u) << "an empty list points every letter at the names";
    bool inserted = false;
    EXPECT_EQ(insertFontName(list, "Times", &inserted), 0);
    // Each insertion returns the place the name took. "arial" goes in front of "Times" at 0, which
    // moves "Times" to 1, and "Courier" then lands between them at 1. A plain byte comparison
    // would put "Times" first, because 'T' (0x54) is below 'a' (0x61).
    EXPECT_EQ(insertFontName(list, "arial", &inserted), 0);
    EXPECT_EQ(insertFontName(list, "Courier", &inserted), 1);
    // A name that differs only in case is a duplicate: the place of the existing entry comes back,
    // the flag is cleared and the stored spelling "arial" stays.
    EXPECT_EQ(insertFontName(list, "ARIAL", &inserted), 0);
    EXPECT_FALSE(inserted);
    EXPECT_EQ(fontNames(list), (std::vector<std::string>{"arial", "Courier", "Times"}));
    // The seed is taken while the list still holds its three names, before the deletion and the
    // damaged count below.
    std::vector<uint8_t> input{0};
    input.insert(input.end(), *list, *list + HandleSize(list));
    EXPECT_TRUE(writeSeedIfAsked("fonts/fuzz/seeds", "font_tables_fuzz", "font-name-list", input));
    EXPECT_EQ(findFontName(list, "courier"), 1);
    EXPECT_TRUE(deleteFontName(list, 0));
    EXPECT_EQ(fontNames(list), (std::vector<std::string>{"Courier", "Times"}));
    // A count that runs past the names is no list.
    uint16_t bad = 9;
    // The count is overwritten in place, so the handle keeps its size while the header claims nine
    // names and two are there. Counting and inserting both have to refuse with -1.
    std::memcpy(*list + kFontNameCountOffset, &bad, 2);
    EXPECT_EQ(fontNameCount(list), -1);
    EXPECT_EQ(insertFontName(list, "Zapf", nullptr), -1);
    HandleDispose(list);
}

TEST(FontNumberIndex, InsertsInOrderAndFindsByFontNumber) {
    Handle index = HandleNew(0);
    int32_t count = 0;
    for (int16_t font : {40, 7, 19, 7}) {
        // The caller makes the room: the handle grows by one 4-byte entry before each insertion,
        // and the count passed is the number of entries before it. Fonts arrive as 40, 7, 19, 7,
        // so entries have to shift, and each value is twice its font number, which makes 19 give
        // 38.
        HandleSetSize(index, (count + 1) * 4);
        insertFontNumberIndex(index, count++, font, int16_t(font * 2));
    }
    EXPECT_EQ(findFontNumberIndex(index, 19), 38);
    EXPECT_EQ(findFontNumberIndex(index, 40), 80);
    EXPECT_EQ(findFontNumberIndex(index, 8), -1);
    EXPECT_EQ(readRecord<FontNumberIndexEntry>(*index, false).font, 7);
    // Here the handle was not grown first: it still has 16 bytes for its four entries, and a fifth
    // would need 20.
    EXPECT_EQ(insertFontNumberIndex(index, count, 3, 0), -1) << "no room for another entry";
    // Seven bytes are not a multiple of the 4-byte entry.
    HandleSetSize(index, 7);
    EXPECT_EQ(findFontNumberIndex(index, 19), -1) << "a handle of a broken size is not walked";
    HandleDispose(index);
}

using TrackingEntryTest = FontServiceTest;

TEST_F(TrackingEntryTest, SetAddsChangesAndRemovesRecords) {
    FontTableSet doc;
    doc.ownTables = true;
    // The table set is registered by address and lives on the stack, so it has to be unregistered
    // before this function returns.
    registerDocumentFontTables(5, &doc);
    int16_t dejavu = font("DejaVu Sans"), liberation = font("Liberation Sans"), nimbus = font("Nimbus Roman");
    TrackingRecord r{};
    r.sizes[0] = 10;
    r.tracks[0] = 20;
    // A bad document number gives 4 and a null record gives 6; neither is taken as a request to
    // remove.
    EXPECT_EQ(setTrackingRecord(-1, dejavu, &r), 4);
    EXPECT_EQ(setTrackingRecord(5, dejavu, nullptr), 6);
    // A record of zeros is the request to remove a font's tracking. The same record is used
    // further down on a font that does have one.
    TrackingRecord empty{};
    EXPECT_EQ(setTrackingRecord(5, dejavu, &empty), 0);
    EXPECT_EQ(fontNameCount(doc.fontNames), 0) << "an empty record for a font without one changes nothing";
    for (int16_t f : {nimbus, dejavu, liberation}) {
        // The font number is stamped into each record, so that a lookup returning a neighbour's
        // record shows up. The fonts are set out of alphabetical order, and the names still come
        // back sorted.
        r.tracks[1] = int8_t(f);
        EXPECT_EQ(setTrackingRecord(5, f, &r), 0);
    }
    EXPECT_EQ(fontNames(doc.fontNames), (std::vector<std::string>{"DejaVu Sans", "Liberation Sans", "Nimbus Roman"}));
    TrackingRecord got{};
    EXPECT_EQ(getTrackingRecord(5, liberation, &got), 0);
    EXPECT_EQ(got.tracks[1], int8_t(liberation));
    // Removing DejaVu: its name and record go, later records move down in the index.
    EXPECT_EQ(setTrackingRecord(5, dejavu, &empty), 0);
    EXPECT_EQ(fontNames(doc.fontNames), (std::vector<std::string>{"Liberation Sans", "Nimbus Roman"}));
    EXPECT_EQ(findFontNumberIndex(doc.trackingIndex, dejavu), -1);
    // The indexes equal the places in the sorted name list, 0 for Liberation and 1 for Nimbus, so
    // names and records have to move together.
    EXPECT_EQ(findFontNumberIndex(doc.trackingIndex, liberation), 0);
    EXPECT_EQ(findFontNumberIndex(doc.trackingIndex, nimbus), 1);
    // A font without a record gives 12 and the output is cleared: got still held Liberation's size
    // 10 from the lookup above.
    EXPECT_EQ(getTrackingRecord(5, dejavu, &got), 12);
    EXPECT_EQ(got.sizes[0], 0);
    EXPECT_EQ(getTrackingRecord(5, nimbus, &got), 0);
    EXPECT_EQ(got.tracks[1], int8_t(nimbus));
    // Stores the checksum in the table set, where it is compared below with one computed afresh
    // from the same records.
    documentTrackingChecksum(doc);
    std::vector<uint8_t> records{0};
    records.insert(records.end(), *doc.trackingRecords, *doc.trackingRecords + HandleSize(doc.trackingRecords));
    EXPECT_TRUE(writeSeedIfAsked("fonts/fuzz/seeds", "font_tables_fuzz", "tracking-records", records));
    EXPECT_EQ(doc.trackingChecksum, trackingChecksum(doc.trackingRecords));
    // Unregistering comes before the handles are disposed of, so the registry never refers to
    // tables whose handles are gone.
    unregisterDocumentFontTables(5);
    for (Handle h : {doc.fontNames, doc.trackingRecords, doc.trackingIndex}) HandleDispose(h);
}

TEST_F(TrackingEntryTest, MissingTablesAreMadeEmptyAndTheRebuildGoesOn) {
    FileSpec fileSpec = folder_.fileSpec("Preferences");
    ResourceCreateFileSpec(fileSpec);
    int16_t prefs = ResourceOpenFileSpec(fileSpec, kFilePermissionReadWrite);
    ASSERT_GE(prefs, 0);
    FileSpec programSpec = folder_.fileSpec("Program");
    ResourceCreateFileSpec(programSpec);
    int16_t program = ResourceOpenFileSpec(programSpec, kFilePermissionReadWrite);
    ASSERT_GE(program, 0);
    setFontTableFiles(prefs, program);
    rebuildFontInfoTables();  // no 'KTFN', 'KTRK' nor 'FINF' anywhere
    FontInfoRecord info{};
    int16_t dejavu = font("DejaVu Sans");
    EXPECT_TRUE(fontInfoRecordOf(dejavu, &info)) << "every installed font gets its 'FINF' 1 entry";
    EXPECT_EQ(info.flags, 0);
    EXPECT_EQ(fontNameCount(appFontTables().fontNames), 0);
    loadTrackingTables();
    EXPECT_EQ(appFontTables().trackingChecksum, 0u) << "the empty tables' checksum";
    int16_t current = ResourceCurrentFile();
    // The lookups go to the current file, so the preferences file is made current first and the
    // earlier one is put back afterwards.
    ResourceUseFile(prefs);
    EXPECT_TRUE(ResourceGet1(fourCC("KTFN"), 0)) << "the empty table is stored";
    EXPECT_TRUE(ResourceGet1(fourCC("FINF"), 3));
    ResourceUseFile(current);
    // The tables are cleared while their files are still open, because closing a resource file
    // takes its handles with it.
    clearAppFontTables();
    ResourceCloseFile(program);
    ResourceCloseFile(prefs);
    // The file numbers are shared state and are stale once the files are closed; -1 replaces them
    // for whatever runs next.
    setFontTableFiles(-1, -1);
}

TEST_F(TrackingEntryTest, ARebuildAfterTheTablesFileClosedReadsTheTablesAgain) {
    // Creates the file and opens it for reading and writing. A negative number means that the open
    // failed, which each caller checks before going on.
    auto openFile = [&](const char* name) {
        FileSpec file = folder_.fileSpec(name);
        ResourceCreateFileSpec(file);
        return ResourceOpenFileSpec(file, kFilePermissionReadWrite);
    };
    int16_t prefs = openFile("Preferences"), program = openFile("Program");
    ASSERT_GE(prefs, 0);
    ASSERT_GE(program, 0);
    setFontTableFiles(prefs, program);
    rebuildFontInfoTables();
    ResourceCloseFile(prefs);  // takes the tables' handles with it; the program still holds them
    int16_t second = openFile("Preferences 2");
    ASSERT_GE(second, 0);
    // Only the preferences file changes; the program file stays open across both rebuilds. The
    // second rebuild must not use handles left over from the first file.
    setFontTableFiles(second, program);
    rebuildFontInfoTables();
    FontInfoRecord info{};
    EXPECT_TRUE(fontInfoRecordOf(font("DejaVu Sans"), &info));
    int16_t current = ResourceCurrentFile();
    ResourceUseFile(second);
    EXPECT_TRUE(ResourceGet1(fourCC("FINF"), 3)) << "the tables are stored in the file now open";
    ResourceUseFile(current);
    clearAppFontTables();
    ResourceCloseFile(program);
    ResourceCloseFile(second);
    setFontTableFiles(-1, -1);
}

}  // namespace
