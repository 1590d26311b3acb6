/*
 * Tests that resource records survive being written to a stream and read back, one at a time and
 * as whole lists in a handle. The list round trips fill records with a pattern and clear what is
 * not streamed, so that whole records can be compared byte by byte. Other tests look at or alter
 * the stored bytes through streamOf and readFrom, to pin offsets, byte order and the corrections
 * made while reading. The fixture opens the application's resource file if it is not open yet,
 * since the last test compares with a list stored there.
 */
#include "resources/record_streams.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fileformat/handle_stream.h"
#include "resources/resource_tables.h"
#include "toolbox/fuzz/seed_files.h"
#include "toolbox/resources.h"
#include "toolbox/tests/patterned_records.h"

namespace {

// Every streamed byte of a record is filled with a pattern (patterned); the bytes that are
// not streamed, the order word and the tab handle stay as the caller sets them.

template <class Record>
void clearUnstreamed(Record&) {}
// Being a plain function, this is preferred to the empty template for its record type. The order
// word is set to II because records are written as II whatever they hold; a patterned word would
// come back changed and fail the byte comparison.
void clearUnstreamed(CharacterStyleRecord& r) {
    std::memset(r.header.unstreamed88, 0, 4);
    r.header.byteOrder = kStyleByteOrderII;
}
void clearUnstreamed(ParagraphStyleRecord& r) {
    std::memset(r.header.unstreamed88, 0, 4);
    r.header.byteOrder = kStyleByteOrderII;
    std::memset(r.unstreamed330, 0, 2);
    // A patterned value here would pass for a handle reference although no such handle exists, so
    // the style is given no tab stops at all.
    r.tabs = 0;
    r.tabCount = 0;
}
void clearUnstreamed(HjSetRecord& r) {
    std::memset(r.unstreamed0, 0, 2);
    std::memset(r.unstreamed44, 0, 4);
}
void clearUnstreamed(DashStripeRecord& r) { std::memset(r.unstreamed250, 0, 2); }
void clearUnstreamed(ListDefinitionRecord& r) {
    std::memset(r.unstreamed66, 0, 2);
    std::memset(r.unstreamed580, 0, 4);
    // Each entry of the definition has its own four bytes that are not streamed, besides those of
    // the record.
    for (ListDefinitionEntry& e : r.entries) std::memset(e.unstreamed12, 0, 4);
}

template <class Record>
void setName(Record& r, const char* name) {
    // Style records keep their name in a header, the others directly in the record; the requires
    // test picks the right one at compile time.
    if constexpr (requires { r.header.name; })
        setRecordName(r.header.name, name);
    else
        setRecordName(r.name, name);
    // The bytes after the zero are streamed too; keep them defined.
    auto& field = [&]() -> char(&)[kResourceNameField] {
        // The lambda returns a reference to the array, so the clearing below reaches the record
        // itself and not a copy of the name.
        if constexpr (requires { r.header.name; }) return r.header.name; else return r.name;
    }();
    std::memset(field + std::strlen(name), 0, kResourceNameField - std::strlen(name));
}

// Writes the list into a handle and reads it into a fresh list of the same kind.
template <class List>
std::unique_ptr<List> roundTrip(List& list) {
    Handle h = resourceListToHandle(list);
    auto copy = std::make_unique<List>();
    EXPECT_EQ(readResourceListFromHandle(*copy, h), 0);
    return copy;
}

// The first byte by which the list fuzz target picks the kind.
template <class List>
constexpr uint8_t resourceListFuzzChoice() {
    // The values have to agree with the kinds the fuzz target reads from the first byte, or a seed
    // would be parsed as another kind of list. The last branch takes every remaining type, which
    // here means list definitions.
    if constexpr (std::is_same_v<List, CharacterStyleList>) return 0;
    else if constexpr (std::is_same_v<List, ParagraphStyleList>) return 1;
    else if constexpr (std::is_same_v<List, HyphenationSetList>) return 2;
    else if constexpr (std::is_same_v<List, DashStyleList>) return 3;
    else return 4;
}

template <class List, class Resource>
void expectRoundTrip(const char* kind) {
    SCOPED_TRACE(kind);
    using Record = typename Resource::RecordType;
    List list;
    std::vector<Record> records;
    const char* names[] = {"Alpha", "Beta"};
    for (int i = 0; i < 2; ++i) {
        // The patterns start at 3 and 43, so the two records differ and a mix-up between them
        // would show.
        Record r = patterned<Record>(static_cast<uint8_t>(3 + i * 40));
        // The order matters: clearing and naming come after the pattern, which would otherwise
        // overwrite them.
        clearUnstreamed(r);
        // Reading turns a flag word of 32 into 128, so a pattern that happened to give 32 would
        // not come back as written.
        if constexpr (std::is_same_v<Record, HjSetRecord>) r.hjFlags = 0x1234;  // not the old 32
        setName(r, names[i]);
        ASSERT_EQ(list.addResource(Resource(r), 20 + i, nullptr), 0);
        // The expected record is taken from the list after the add, so the comparison covers the
        // stream alone and not what adding may do to a record.
        records.push_back(static_cast<Resource*>(list.resourceAtIndex(i))->record);
    }
    // The stored form behind the kind byte of the list fuzz target is one of its seeds.
    {
        Handle h = resourceListToHandle(list);
        std::vector<uint8_t> input{resourceListFuzzChoice<List>()};
        input.insert(input.end(), *h, *h + HandleSize(h));
        HandleDispose(h);
        std::string name = kind;
        // "H&J sets" becomes "H_J_sets", which can be used as a file name. The cast is needed
        // because isalnum is undefined for negative char values.
        std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
        EXPECT_TRUE(writeSeedIfAsked("resources/fuzz/seeds", "resource_list_fuzzer", name, input));
    }
    auto copy = roundTrip(list);
    ASSERT_EQ(copy->count(), 2);
    for (int i = 0; i < 2; ++i) {
        const auto* entry = static_cast<Resource*>(copy->resourceAtIndex(i));
        EXPECT_EQ(entry->id, 20 + i);
        // This covers the unstreamed bytes as well, which is why clearUnstreamed had to give them
        // known values.
        EXPECT_EQ(std::memcmp(&entry->record, &records[i], sizeof(Record)), 0) << "record " << i;
    }
}

class RecordStreamsTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (appResourceFile == -1) {
            ASSERT_EQ(openApplicationResources(), noErr);
            // Set only after this fixture has opened the file itself, so that TearDown leaves
            // alone a file that was already open.
            opened_ = true;
        }
    }
    void TearDown() override {
        if (opened_) {
            ResourceCloseFile(appResourceFile);
            appResourceFile = -1;
        }
    }

private:
    bool opened_ = false;
};

TEST_F(RecordStreamsTest, EveryRecordListComesBackFieldForField) {
    expectRoundTrip<CharacterStyleList, CharacterStyleResource>("character styles");
    expectRoundTrip<ParagraphStyleList, ParagraphStyleResource>("paragraph styles");
    expectRoundTrip<HyphenationSetList, HyphenationSetResource>("H&J sets");
    expectRoundTrip<DashStyleList, DashResource>("dashes");
    expectRoundTrip<ListDefinitionList, ListDefinitionResource>("list definitions");
}

// The stream of one record written alone, as bytes.
template <class Record>
std::vector<uint8_t> streamOf(const Record& r) {
    HandleStream s(64, 64);
    writeRecordFields(s, r);
    // The handle is fitted to the data first, so HandleSize gives the number of bytes written and
    // not the room the stream had reserved.
    Handle h = s.fitHandleToData();
    std::vector<uint8_t> bytes(*h, *h + HandleSize(h));
    HandleDispose(h);
    return bytes;
}

// Reads into a record supplied by the caller, so a test can put marks in it beforehand and see
// which bytes the reading leaves alone.
template <class Record>
void readFrom(const std::vector<uint8_t>& bytes, Record& r) {
    Handle h = HandleNew(static_cast<int32_t>(bytes.size()));
    std::memcpy(*h, bytes.data(), bytes.size());
    HandleStream s(h, true);
    readRecordFields(s, r);
}

TEST_F(RecordStreamsTest, FlagWordsAreStoredBigEndianWithTheirBitsMostSignificantFirst) {
    CharacterStyleRecord c{};
    c.header.styleFlags = kStyleFlagCharacterStyle;  // bit 13
    c.character.charFlags = 0x0001;                  // bit 0
    c.character.charFlags2 = 0x0102;
    const std::vector<uint8_t> bytes = streamOf(c);
    // The header's 88 bytes come first and the character attributes' 88 after them, hence the
    // offsets of the form 88 + n below.
    EXPECT_EQ(bytes.size(), 88u + 88u);
    // Bit 13 is 0x2000, stored as 0x20 0x00: the style flags keep their bit order. The character
    // flags below are mirrored, so 0x0001 is stored as 0x8000, that is 0x80 0x00.
    EXPECT_EQ(bytes[68], 0x20) << "the style flags' high byte first";
    EXPECT_EQ(bytes[69], 0x00);
    EXPECT_EQ(bytes[88 + 14], 0x80) << "bit 0 is the first field, the top bit of the stored word";
    EXPECT_EQ(bytes[88 + 15], 0x00);
    EXPECT_EQ(bytes[86], 0x49) << "written as II";
    CharacterStyleRecord back{};
    readFrom(bytes, back);
    // The unary plus gives the macro a plain integer value instead of a reference to a field
    // inside the record.
    EXPECT_EQ(+back.header.styleFlags, +c.header.styleFlags);
    EXPECT_EQ(+back.character.charFlags, 0x0001);
    EXPECT_EQ(+back.character.charFlags2, 0x0102);
}

TEST_F(RecordStreamsTest, BigEndianStyleSheetsHaveTheirTabsSwappedAndAreWrittenBackAsII) {
    ParagraphStyleRecord p{};
    setRecordName(p.header.name, "Mac");
    p.header.byteOrder = kStyleByteOrderII;
    TabStop stop{};
    stop.kindData[0] = 'L';
    stop.position = 0x00010203;
    Handle tabs = HandleNew(sizeof stop);
    std::memcpy(*tabs, &stop, sizeof stop);
    p.tabs = tabs.ref();
    p.tabCount = 5;  // more than the handle holds
    std::vector<uint8_t> bytes = streamOf(p);
    // The bytes are a separate copy by now, so the tab handle can go before they are read back.
    releaseParagraphTabs(p);
    // Only the order word at bytes 86 and 87 is changed; the tab data stays as written for II.
    // Reading it as MM must therefore turn the position 0x00010203 into 0x03020100.
    bytes[86] = 'M';
    bytes[87] = 'M';

    ParagraphStyleRecord back{};
    readFrom(bytes, back);
    EXPECT_EQ(+back.header.byteOrder, kByteOrderMM) << "stored as found";
    ASSERT_NE(+back.tabs, 0u);
    TabStop read;
    std::memcpy(&read, *Handle::fromRef(back.tabs), sizeof read);
    EXPECT_EQ(+read.kindData[0], 'L') << "kind data as it lies";
    EXPECT_EQ(+read.position, 0x03020100) << "the position swapped by template 62";
    EXPECT_EQ(+back.tabCount, 1) << "the count is what the handle holds";
    // The record in memory still says MM, yet writing it again gives 'I' (0x49) in the order word.
    EXPECT_EQ(streamOf(back)[86], 0x49);
    releaseParagraphTabs(back);

    // A style without tab stops reads back without a handle.
    ParagraphStyleRecord none{};
    ParagraphStyleRecord noneBack{};
    readFrom(streamOf(none), noneBack);
    EXPECT_EQ(+noneBack.tabs, 0u);
}

TEST_F(RecordStreamsTest, ReadingKeepsUnstreamedBytesAndMendsOldHjFlags) {
    HjSetRecord h{};
    h.hjFlags = 32;
    HjSetRecord into{};
    // Marks in bytes that are not streamed: they must still be there after the reading.
    into.unstreamed0[0] = 0xAB;
    into.unstreamed44[3] = 0xCD;
    readFrom(streamOf(h), into);
    EXPECT_EQ(+into.hjFlags, 128);
    EXPECT_EQ(+into.unstreamed0[0], 0xAB);
    EXPECT_EQ(+into.unstreamed44[3], 0xCD);
    h.hjFlags = 64;
    readFrom(streamOf(h), into);
    // The record still held 128 from the first reading, so 64 must have come from the stream, and
    // it is not corrected as 32 is.
    EXPECT_EQ(+into.hjFlags, 64);
}

TEST_F(RecordStreamsTest, AListThatRunsPastItsDataKeepsNothing) {
    DashStyleList dashes;
    DashStripeRecord d{};
    for (const char* name : {"One", "Two", "Three"}) {
        setRecordName(d.name, name);
        dashes.addResource(DashResource(d), -1, nullptr);
    }
    Handle h = resourceListToHandle(dashes);
    // Ten bytes off the end cut into the last of the three entries, while the ones before it can
    // still be read.
    HandleSetSize(h, HandleSize(h) - 10);
    DashStyleList read;
    EXPECT_EQ(readResourceListFromHandle(read, h), -50);
    EXPECT_EQ(read.count(), 0) << "the entries read before the end are gone";
}

TEST_F(RecordStreamsTest, DefaultTablesLoadTheProgramsListsAndTabStops) {
    ResourceTables* tables = createDefaultResourceTables(kTablesModeQuiet);
    ASSERT_EQ(tables->hyphenationSets.count(), 1);
    EXPECT_EQ(tables->hyphenationSets.resourceAtIndex(0)->name(), "Standard");
    ASSERT_EQ(tables->dashes.count(), 1);
    EXPECT_EQ(tables->dashes.resourceAtIndex(0)->name(), "Solid");
    ASSERT_EQ(tables->characterStyles.count(), 1);
    EXPECT_EQ(tables->characterStyles.resourceAtIndex(0)->id, 1);
    ASSERT_EQ(tables->paragraphStyles.count(), 1);
    const auto& p = static_cast<ParagraphStyleResource*>(tables->paragraphStyles.resourceAtIndex(0))->record;
    EXPECT_EQ(+p.tabResourceId, 0);
    EXPECT_EQ(+p.tabCount, 2);
    ASSERT_NE(+p.tabs, 0u);
    // 16 bytes for a count of 2, so the count and the handle agree at 8 bytes a stop.
    EXPECT_EQ(HandleSize(Handle::fromRef(p.tabs)), 16);
    EXPECT_EQ(+p.header.nextStyleId, 1);
    // Filling the tables with their defaults must not count as a change to them.
    EXPECT_EQ(tables->changeStateValue(), kTablesUnchanged);

    // The lists go back to a handle in the form they were read from.
    Handle stored = ResourceGet1(kResourceHyphenation, 1);
    ASSERT_TRUE(stored);
    Handle written = resourceListToHandle(tables->hyphenationSets);
    // The sizes are asserted first, as the comparison below would otherwise read past the end of a
    // shorter handle.
    ASSERT_EQ(HandleSize(written), HandleSize(stored));
    EXPECT_EQ(std::memcmp(*written, *stored, HandleSize(stored)), 0);
    // Only the handle made here is disposed of; the stored one came from the resource file.
    HandleDispose(written);
    destroyResourceTables(tables);
}

}  // namespace
