/*
 * Checks how records are ordered and marked preferred in the table held in memory, how that table
 * survives encoding to bytes and decoding, and how a folder search fills the list of PPD folders.
 * Records go from record() through insertDescriptionRecord() into a table, then through
 * encodeDescriptionTable() and decodeDescriptionTable() into a second one. Decoding compares
 * record paths with the description folder, a setting outside the table, so the fixture sets it
 * before each of its tests and resets it afterwards.
 */
#include "output/ppd/printer_description_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "output/ppd/ppd_folder_list.h"
#include "resources/tests/program_resources.h"
#include "toolbox/find_files.h"
#include "toolbox/text_string.h"

namespace {

// The path is put under /descriptions/, the folder TableFileTest sets, since decoding drops
// records whose file lies elsewhere. Preferred starts at 1, so a 0 found later was written by the
// insertion.
PrinterDescriptionRecord record(const std::string& name, int32_t folder, uint32_t stamp, bool builtIn = false) {
    PrinterDescriptionRecord r;
    setDisplayName(&r, name);
    setRecordText(r.descriptionPath, "/descriptions/" + name);
    r.folderNumber = folder;
    r.stamp = stamp;
    r.builtIn = builtIn ? 1 : 0;
    r.preferred = r.included = r.listed = 1;
    return r;
}

std::vector<std::string> names(const PrinterDescriptionTable& t) {
    std::vector<std::string> out;
    for (const auto& r : t.records) out.push_back(r->displayName);
    return out;
}

TEST(PrinterDescriptionTable, InsertsBuiltinsFirstThenByNameWithPreference) {
    PrinterDescriptionTable t;
    ASSERT_EQ(insertDescriptionRecord(record("Zeta built-in", 0, 0, true), t), 0);
    ASSERT_EQ(insertDescriptionRecord(record("Alpha built-in", 0, 0, true), t), 0);
    ASSERT_EQ(insertDescriptionRecord(record("Mid", 1, 5), t), 0);
    ASSERT_EQ(insertDescriptionRecord(record("Beta", 1, 5), t), 0);
    // The same name: the earlier folder stays preferred; in the same folder the newer one.
    ASSERT_EQ(insertDescriptionRecord(record("Mid", 2, 9), t), 0);
    ASSERT_EQ(insertDescriptionRecord(record("Beta", 1, 9), t), 0);
    // Built-in records keep the order they came in, Zeta before Alpha, while the others behind
    // them are sorted by name. The older Beta, stamp 5, stands at index 2 and has lost its
    // preference to stamp 9 at index 3; for Mid, folder 1 beats folder 2 although its stamp is
    // only 5.
    EXPECT_EQ(names(t), (std::vector<std::string>{"Zeta built-in", "Alpha built-in", "Beta", "Beta", "Mid", "Mid"}));
    EXPECT_EQ(t.records[2]->stamp, 5u);
    EXPECT_EQ(t.records[2]->preferred, 0u);
    EXPECT_EQ(t.records[3]->preferred, 1u);
    EXPECT_EQ(t.records[4]->folderNumber, 1);
    EXPECT_EQ(t.records[4]->preferred, 1u);
    EXPECT_EQ(t.records[5]->preferred, 0u);
    // An earlier folder wins over a newer stamp whichever comes first.
    PrinterDescriptionTable u;
    insertDescriptionRecord(record("Same", 2, 9), u);
    insertDescriptionRecord(record("Same", 1, 1), u);
    EXPECT_EQ(u.records[0]->preferred, 0u);
    EXPECT_EQ(u.records[1]->preferred, 1u);
    EXPECT_EQ(t.capacity, 10);
    removeDescriptionRecord(t, 0);
    // Index 99 is past the end and is ignored, so six records become five by the call before
    // alone.
    removeDescriptionRecord(t, 99);
    EXPECT_EQ(t.count(), 5);
}

TEST(PrinterDescriptionTable, CountIsSixteenBits) {
    PrinterDescriptionTable t;
    // These slots hold null pointers, so the insertion has to refuse on the count before it looks
    // at any name. One record more would make 65536, which a 16-bit count cannot hold.
    t.records.resize(UINT16_MAX);
    t.capacity = UINT16_MAX;
    EXPECT_EQ(insertDescriptionRecord(record("One more", 1, 1), t), kPpdTooLarge);
    EXPECT_EQ(t.count(), UINT16_MAX);
}

TEST(PrinterDescriptionTable, DisplayNamesAreCutTo79) {
    PrinterDescriptionRecord r;
    setDisplayName(&r, std::string(100, 'd'));
    EXPECT_EQ(std::string(r.displayName), std::string(79, 'd'));
    // Other texts are never cut: a text that does not fit is refused.
    EXPECT_FALSE(setRecordText(r.ppdFileName, std::string(256, 'p')));
    EXPECT_TRUE(setRecordText(r.ppdFileName, std::string(255, 'p')));
}

class TableFileTest : public ::testing::Test {
protected:
    void SetUp() override { setDescriptionFolderPath("/descriptions"); }
    void TearDown() override { setDescriptionFolderPath({}); }

    ProgramResources resources;  // the table file's name
};

TEST_F(TableFileTest, RoundTripsEveryField) {
    PrinterDescriptionTable t;
    t.secondPpdFolder = std::string(255, 's');
    t.userFolder = "/home/user/ppd";
    t.singleFolder = 1;
    PrinterDescriptionRecord full = record("Full", INT32_MIN, UINT32_MAX, true);
    full.preferred = 0;
    full.hidden = 7;
    full.reserved1 = 3;
    full.reserved2[103] = 9;
    setRecordText(full.ppdFileName, std::string(255, 'f'));
    insertDescriptionRecord(full, t);
    insertDescriptionRecord(record("Second", 1, 0), t);
    const std::vector<uint8_t> bytes = encodeDescriptionTable(t);
    // 512 bytes come before the 16-bit count, each record takes 728 and one byte closes the table:
    // 512 + 2 + 1456 + 1 = 1971.
    ASSERT_EQ(bytes.size(), 512u + 2 + 2 * 728 + 1);
    PrinterDescriptionTable back;
    ASSERT_EQ(decodeDescriptionTable(bytes.data(), bytes.size(), back), 0);
    EXPECT_EQ(back.secondPpdFolder, t.secondPpdFolder);
    EXPECT_EQ(back.userFolder, t.userFolder);
    EXPECT_EQ(back.singleFolder, 1);
    ASSERT_EQ(back.count(), 2);
    for (size_t i = 0; i < 2; ++i) EXPECT_TRUE(*back.records[i] == *t.records[i]);
    EXPECT_EQ(bytes[512], 2);
    // INT32_MIN is stored as 00 00 00 80, so the fourth byte of the field at offset 596 tells the
    // byte order.
    EXPECT_EQ(bytes[514 + 596 + 3], 0x80);  // folder number, little-endian
}

TEST_F(TableFileTest, DamagedTablesKeepOnlySoundRecords) {
    PrinterDescriptionTable t;
    insertDescriptionRecord(record("A", 1, 1), t);
    insertDescriptionRecord(record("B", 1, 1), t);
    std::vector<uint8_t> bytes = encodeDescriptionTable(t);
    PrinterDescriptionTable back;
    // Short: the records read stay.
    EXPECT_EQ(decodeDescriptionTable(bytes.data(), bytes.size() - 728, back), kPpdEndOfFile);
    // 1971 - 728 leaves 1243 bytes. Record A ends at 514 + 728 = 1242, so B has a single byte and
    // is not kept.
    EXPECT_EQ(names(back), (std::vector<std::string>{"A"}));
    // 100 bytes end before the count, and the record A left in the output by the call before is
    // gone too: decoding starts from an empty table.
    EXPECT_EQ(decodeDescriptionTable(bytes.data(), 100, back), kPpdEndOfFile);
    EXPECT_EQ(back.count(), 0);
    // A count beyond the file is believed only as far as the file goes.
    std::vector<uint8_t> counted = bytes;
    counted[512] = 0xFF;
    counted[513] = 0xFF;
    EXPECT_EQ(decodeDescriptionTable(counted.data(), counted.size(), back), kPpdEndOfFile);
    EXPECT_EQ(back.count(), 2);
    // A record whose file lies outside the description folder, or whose text runs on, is
    // dropped.
    struct Case { const char* path; };
    for (const char* path : {"/etc/passwd", "/descriptions/../etc/passwd", "/descriptions/sub/file",
                             "/descriptions/", "/descriptionsX/file", "relative", "/descriptions/..",
                             "/descriptions/descriptions.table"}) {
        SCOPED_TRACE(path);
        std::vector<uint8_t> planted = bytes;
        // The first record starts at 514 and has its path at 336, a field of 256 bytes, cleared
        // first so that no rest of the old path follows a shorter one. A dropped record is no
        // error: the result stays 0 and B survives.
        std::memset(planted.data() + 514 + 336, 0, 256);
        std::memcpy(planted.data() + 514 + 336, path, std::strlen(path));
        ASSERT_EQ(decodeDescriptionTable(planted.data(), planted.size(), back), 0);
        EXPECT_EQ(names(back), (std::vector<std::string>{"B"}));
    }
    std::vector<uint8_t> unterminated = bytes;
    std::memset(unterminated.data() + 514, 'x', 80);
    ASSERT_EQ(decodeDescriptionTable(unterminated.data(), unterminated.size(), back), 0);
    EXPECT_EQ(names(back), (std::vector<std::string>{"B"}));
}

TEST(PpdFolderList, EntriesFromTheLastSearch) {
    PpdFolderList list;
    std::string out;
    EXPECT_EQ(list.first(&out), kPpdNoFolder);
    EXPECT_EQ(list.at(1, &out), kPpdNoFolder);
    FileSearchResult result;
    result.folders = {"/ppd/one", "", "/ppd/two"};
    EXPECT_EQ(list.load(result, false), 0);
    // The empty folder is left out, and the last folder is put in front as entry 0 in addition to
    // its own place. at() counts from 1, so it refuses 0, and with three entries 2 is its last
    // index.
    EXPECT_EQ(list.entries(), (std::vector<std::string>{"/ppd/two", "/ppd/one", "/ppd/two"}));
    EXPECT_EQ(list.first(&out), 0);
    EXPECT_EQ(out, "/ppd/two");
    EXPECT_EQ(list.at(1, &out), 0);
    EXPECT_EQ(out, "/ppd/one");
    EXPECT_EQ(list.at(0, &out), kPpdNoFolder);
    EXPECT_EQ(list.at(3, &out), kPpdNoFolder);
    // Without force a second load keeps the entries.
    result.folders = {"/elsewhere"};
    list.load(result, false);
    EXPECT_EQ(list.entries().size(), 3u);
    list.load(result, true);
    EXPECT_EQ(list.entries(), (std::vector<std::string>{"/elsewhere", "/elsewhere"}));
    // Clearing drops the entries but leaves both flags set, so hasFirst() alone does not promise
    // that first() succeeds.
    list.clear();
    EXPECT_TRUE(list.loaded());
    EXPECT_TRUE(list.hasFirst());
    EXPECT_EQ(list.first(&out), kPpdNoFolder);
    // An empty search puts no entry 0 in front.
    PpdFolderList empty;
    empty.load(FileSearchResult{}, true);
    EXPECT_FALSE(empty.hasFirst());

    destroyPpdFolderList();
    char buffer[256];
    EXPECT_EQ(firstPpdFolder(buffer), kPpdNoFolder);
    // The free functions work on a shared list, hence its destruction before and after. Setting a
    // first folder is enough for firstPpdFolder(), without any load.
    setFirstPpdFolder("/chosen");
    EXPECT_EQ(firstPpdFolder(buffer), 0);
    EXPECT_STREQ(buffer, "/chosen");
    StringBuffer string;
    EXPECT_EQ(ppdFolderStringAt(1, &string), kPpdNoFolder);
    EXPECT_STREQ(string.c_str(), "");
    destroyPpdFolderList();
}

}  // namespace
