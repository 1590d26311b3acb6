// The stored records of the font tables follow their field lists, and a document's font
// tables survive the trip to the other byte order and back; tables that disagree with
// their sizes are refused before anything is swapped.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "fonts/font_tables.h"
#include "fonts/kerning_tables.h"
#include "fonts/tests/document_tables.h"
#include "toolbox/tests/record_census.h"

namespace {

// One list of record names and stored sizes in bytes, handed to the census as a macro that it
// applies to each line. The tests below rely on these sizes when they step through tables, so a
// size may not change without them.
#define FONT_RECORDS(RECORD)             \
    RECORD(TrackingRecord, 24)           \
    RECORD(FontNumberIndexEntry, 4)      \
    RECORD(FontInfoRecord, 46)           \
    RECORD(FontNameListHeader, 158)      \
    RECORD(CharacterKernStyle, 4)        \
    RECORD(CharacterKernPair, 4)         \
    RECORD(Format70Header, 4)            \
    RECORD(Format70Section, 4)           \
    RECORD(Format70Subtable, 8)          \
    RECORD(Format70Pair, 16)             \
    RECORD(KerningTableEntry, 10)

GALLEY_RECORD_CENSUS(FontRecordsFollowTheirFieldLists, FONT_RECORDS)

TEST(DocumentFontTables, RoundTripThroughTheOtherByteOrder) {
    DocumentTables t;
    auto before = t.snapshot();
    // The flag tells in which order the tables are now: false for the host's, true for the other
    // one. The counts needed to walk a table have to be read in that order.
    ASSERT_TRUE(swapDocumentFontTables(t.set, false));
    // In the other order every count and value reads big-endian.
    TrackingRecord r = readRecord<TrackingRecord>(*t.set.trackingRecords, true);
    EXPECT_EQ(r.value3, 0x01020304u);
    EXPECT_EQ(r.kerningChecksum, 0xA0B0C0D0u);
    // Entries take 4 bytes, so this is the second one.
    EXPECT_EQ(readRecord<FontNumberIndexEntry>(*t.set.trackingIndex + 4, true).font, 0x1234);
    EXPECT_EQ(readRecord<KerningTableEntry>(*t.set.kerningList, true).flags, kKerningEntryLocked);
    EXPECT_EQ(readRecord<FontNameListHeader>(*t.set.fontNames, true).count, 2);
    // The first pair starts after the header, section and subtable, 4 + 4 + 8 = 16 bytes.
    EXPECT_EQ(readRecord<Format70Pair>(*t.glyphTable + 16, true).second, 0x0304u);
    // A negative value shows that the sign survives the swap.
    EXPECT_EQ(readRecord<CharacterKernPair>(*t.characterTable + 6, true).value, -300);
    // Without this check a swap that did nothing in either direction would pass the round trip.
    EXPECT_NE(t.snapshot(), before);
    // And back: the same bytes, tables readable again.
    ASSERT_TRUE(swapDocumentFontTables(t.set, true));
    EXPECT_EQ(t.snapshot(), before);
    EXPECT_EQ(fontNames(t.set.fontNames), (std::vector<std::string>{"DejaVu Sans", "Nimbus Roman"}));
    std::vector<GlyphKern> pairs;
    ASSERT_TRUE(readFormat70Kerning(*t.glyphTable, HandleSize(t.glyphTable), &pairs));
    EXPECT_EQ(pairs.at(0).kind, 1u);
}

TEST(DocumentFontTables, TablesThatDisagreeWithTheirSizesAreNotSwapped) {
    // Each row spoils one table. Sizes end inside a record: 30 is one tracking record of 24 and 6
    // bytes more, 6 is an index entry and a half, 15 a kerning entry and a half. The glyph table's
    // first pair covers bytes 16 to 31, so 30 cuts it. The last two rows keep the size and raise a
    // count instead.
    struct Case {
        void (*damage)(DocumentTables&);
        const char* why;
    } cases[] = {
        {[](DocumentTables& t) { HandleSetSize(t.set.trackingRecords, 30); }, "a partial tracking record"},
        {[](DocumentTables& t) { HandleSetSize(t.set.trackingIndex, 6); }, "a partial index entry"},
        {[](DocumentTables& t) { HandleSetSize(t.set.kerningList, 15); }, "a partial kerning entry"},
        {[](DocumentTables& t) { HandleSetSize(t.glyphTable, 30); }, "pairs past the table's end"},
        {[](DocumentTables& t) { (*t.characterTable)[4] = 0x7F; }, "a style count past the end"},
        {[](DocumentTables& t) { (*t.set.fontNames)[156] = 50; }, "more names than the list holds"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Fresh tables for each case, so that damage does not add up; the snapshot is taken after
        // the damage.
        DocumentTables t;
        c.damage(t);
        auto before = t.snapshot();
        EXPECT_FALSE(swapDocumentFontTables(t.set, false));
        // The tables that are in order must be untouched too: had some been swapped before the
        // refusal, the set would be left in mixed byte orders.
        EXPECT_EQ(t.snapshot(), before);
    }
}

}  // namespace
