// Changes of the font tables and the undo history: a tracking or kerning change clears the
// current document's history rather than leave entries made against the old tables. And a
// document's font tables stored in a document file of either byte order come back equal.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "document/current_document.h"
#include "document/document_record.h"
#include "document/document_table.h"
#include "document/startup_stage.h"
#include "fileformat/block_document_file.h"
#include "fonts/kerning_tables.h"
#include "fonts/tests/document_tables.h"
#include "fonts/tests/test_fonts.h"
#include "modules/hook_bus.h"
#include "undo/undo_history.h"
#include "undo/undo_record.h"
#include "undo/undo_stack.h"

namespace {

// The number under which the fixture registers its tables and the tests address them.
constexpr int32_t kDocument = 5;

// An earlier change of the current document that its history can undo.
class EarlierChange : public UndoRecord {
public:
    EarlierChange() : UndoRecord(14) {}
    // The record belongs to whichever document is current, so it reaches the history that the
    // fixture's layout has.
    UndoHistory* history() const override { return currentUndoHistory(); }
    // Nothing real is undone or redone: the record just notes its state, which is enough for the
    // history to move it.
    bool applyUndo(int16_t) override {
        setDone(false);
        return true;
    }
    bool applyRedo() override {
        setDone(true);
        return true;
    }
};

// One open layout (current, with its history) and a document set of its own tables.
class FontTableUndoTest : public FontServiceTest {
protected:
    // Builds on the font service in layers: hook bus, document table, then one layout that is made
    // current so that currentUndoHistory() has something to return. The startup stage is global
    // and is saved for TearDown.
    void SetUp() override {
        FontServiceTest::SetUp();
        startHookBus();
        ASSERT_TRUE(startDocumentTable());
        savedStage_ = startupStage;
        startupStage = kStartupFinished;
        DocumentTable& table = documentTable();
        const DocumentIndex index = table.allocateDocumentSlot(nullptr, 0, 0);
        DocumentRecord* record = table.documentAtIndex(index);
        // The slot gets its id and is initialized before it is made current.
        record->documentId = table.assignDocumentId(index);
        initDocumentRecord(*record);
        switchToDocumentIndex(index);
        doc_.ownTables = true;
        // The kerning list starts with one entry that names a 4 byte table. The entry stores the
        // handle's reference, so the table has to be disposed of separately from the list.
        kerning_ = HandleNew(4);
        std::vector<uint8_t> list;
        put(list, KerningTableEntry{0, kerning_.ref(), 0});
        doc_.kerningList = handleOf(list);
        // The registration keeps the address of doc_, so it is withdrawn first in TearDown, before
        // the handles in doc_ are disposed of.
        registerDocumentFontTables(kDocument, &doc_);
    }
    void TearDown() override {
        unregisterDocumentFontTables(kDocument);
        // The table is looked up through the list and not through kerning_, because a test may
        // have put another table into the entry.
        KerningTableEntry e = readRecord<KerningTableEntry>(*doc_.kerningList, false);
        HandleDispose(Handle::fromRef(e.table));
        for (Handle h : {doc_.fontNames, doc_.trackingRecords, doc_.trackingIndex, doc_.kerningList}) HandleDispose(h);
        // The history is emptied while the document table is still running, since records find
        // their history through the current document.
        clearUndoAndHistory();
        resetUndo();
        stopDocumentTable();
        stopHookBus();
        startupStage = savedStage_;
        FontServiceTest::TearDown();
    }
    // Leaves one finished change in the history. The record is not deleted here after the push,
    // and closing the group is what makes the change available for undo.
    void commitEarlierChange() {
        UndoRecord* r = new EarlierChange;
        ASSERT_EQ(pushUndoRecord(r), 1);
        endUndoGroup();
    }

    FontTableSet doc_;
    Handle kerning_;
    int16_t savedStage_ = 0;
};

TEST_F(FontTableUndoTest, TrackingAndKerningChangesClearTheDocumentsHistory) {
    const int16_t dejavu = font("DejaVu Sans");
    TrackingRecord tracked{};
    // Just one size and its track are set; the rest stays zero.
    tracked.sizes[0] = 12;
    tracked.tracks[0] = -8;
    TrackingRecord changed = tracked;
    changed.tracks[0] = 30;
    // A record of zeros asks for the font's tracking record to be removed.
    const TrackingRecord empty{};
    // The rows run in order on the same tables: the record added by the first is changed by the
    // second and removed by the third, after which no font name is left in the list. The change is
    // a std::function because the lambdas capture the fixture and the records.
    struct Case {
        const char* why;
        std::function<int32_t()> change;
        int32_t result;
        std::function<void()> check;
    } cases[] = {
        {"a record added", [&] { return setTrackingRecord(kDocument, dejavu, &tracked); }, 0,
         [&] {
             TrackingRecord got{};
             EXPECT_EQ(getTrackingRecord(kDocument, dejavu, &got), 0);
             EXPECT_EQ(got.tracks[0], -8);
         }},
        {"a record changed", [&] { return setTrackingRecord(kDocument, dejavu, &changed); }, 0,
         [&] {
             TrackingRecord got{};
             EXPECT_EQ(getTrackingRecord(kDocument, dejavu, &got), 0);
             EXPECT_EQ(got.tracks[0], 30);
         }},
        {"a record removed", [&] { return setTrackingRecord(kDocument, dejavu, &empty); }, 0,
         [&] { EXPECT_EQ(fontNameCount(doc_.fontNames), 0); }},
        {"a font that is not installed", [&] { return setTrackingRecord(kDocument, 0x7F00, &tracked); }, 12,
         [] {}},
        {"a kerning table replaced",
         [&] {
             Handle table = HandleNew(8);
             // Entries are numbered from 1 here: number 1 replaces the entry at the start of the
             // list, and 9 is beyond its single entry. The new table then belongs to the list and
             // is disposed of through it in TearDown.
             return replaceKerningTable(kDocument, table, 1);
         },
         0,
         [&] {
             KerningTableEntry e = readRecord<KerningTableEntry>(*doc_.kerningList, false);
             EXPECT_EQ(HandleSize(Handle::fromRef(e.table)), 8);
             EXPECT_TRUE(e.flags & kKerningEntryReplaced);
         }},
        {"a kerning entry that does not exist",
         [&] { return replaceKerningTable(kDocument, Handle(), 9); }, 12, [] {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Needed in each round, because the row before has cleared the history.
        commitEarlierChange();
        // Makes sure that there is something to lose, or the checks after the change would prove
        // nothing.
        ASSERT_TRUE(currentUndoHistory()->canUndo());
        EXPECT_EQ(c.change(), c.result);
        // This holds for the rows that answer 12 as well: the history is cleared even though the
        // change itself fails.
        EXPECT_FALSE(currentUndoHistory()->canUndo()) << "nothing older is undone against the new tables";
        EXPECT_FALSE(currentUndoHistory()->canRedo());
        EXPECT_EQ(undoNestingDepth(), 0) << "the group is closed on every way out";
        EXPECT_EQ(pendingUndoRecord, nullptr);
        c.check();
    }
    // Argument errors are answered before the group opens: the history stays.
    commitEarlierChange();
    EXPECT_EQ(setTrackingRecord(kDocument, dejavu, nullptr), 6);
    EXPECT_EQ(replaceKerningTable(kDocument, Handle(), -1), 6);
    // The change committed just above is still there after both refused calls.
    EXPECT_TRUE(currentUndoHistory()->canUndo());
}

// A document's tables in four parts of a document file: names, tracking records, tracking
// index, and the kerning list followed by the tables it names, in list order. The tables'
// bytes are in the document's order; the host is little-endian, so 'MM' swaps. The block
// container is written in host order (a container of the other order is only read).
struct StoredParts {
    int32_t names, records, index, kerning;
};

// Swaps the caller's set in place for writing and swaps it back at the end, so the set is in host
// order before and after the call. The part ids are returned because the reader has no other way
// to find the parts.
StoredParts writeTables(BlockDocumentFile& file, FontTableSet& set, bool swap) {
    StoredParts parts{file.newPartId(), file.newPartId(), file.newPartId(), file.newPartId()};
    std::vector<Handle> tables;
    // The handles are collected before the swap: afterwards the references in the list are in the
    // other byte order and could not be turned into handles.
    for (int32_t i = 0; i < HandleSize(set.kerningList) / 10; ++i)
        tables.push_back(Handle::fromRef(readRecord<KerningTableEntry>(*set.kerningList + i * 10, false).table));
    // Swaps only when asked to; without a swap the condition is true at once and the function is
    // not called.
    EXPECT_TRUE(!swap || swapDocumentFontTables(set, false));
    auto store = [&](int32_t part, std::initializer_list<Handle> handles) {
        EXPECT_EQ(file.createPart(part, 1, true), noErr);
        for (Handle h : handles) EXPECT_EQ(file.writeHandle(part, h, 0, 0), noErr);
        EXPECT_EQ(file.closePart(part), noErr);
    };
    store(parts.names, {set.fontNames});
    store(parts.records, {set.trackingRecords});
    store(parts.index, {set.trackingIndex});
    // Written out instead of using `store`, because the number of tables is known only at run
    // time. The tables follow in list order, which is all that tells the reader which table
    // belongs to which entry.
    EXPECT_EQ(file.createPart(parts.kerning, 1, true), noErr);
    EXPECT_EQ(file.writeHandle(parts.kerning, set.kerningList, 0, 0), noErr);
    for (Handle t : tables) EXPECT_EQ(file.writeHandle(parts.kerning, t, 0, 0), noErr);
    EXPECT_EQ(file.closePart(parts.kerning), noErr);
    EXPECT_TRUE(!swap || swapDocumentFontTables(set, true));
    return parts;
}

// Reads the parts back into `set` (still in the stored order); the kerning list names the
// tables read. False when a part does not read.
bool readStoredTables(BlockDocumentFile& file, const StoredParts& parts, bool swap, FontTableSet& set) {
    // Stops at the first step that fails, so a part that did not open is not read.
    auto load = [&](int32_t part, Handle* h) {
        return file.openPart(part) == noErr && file.readHandle(part, h, 0) == noErr && file.closePart(part) == noErr;
    };
    if (!load(parts.names, &set.fontNames) || !load(parts.records, &set.trackingRecords) ||
        !load(parts.index, &set.trackingIndex))
        return false;
    // The part stays open after the list, because the kerning tables are read from where the list
    // ended.
    if (file.openPart(parts.kerning) != noErr || file.readHandle(parts.kerning, &set.kerningList, 0) != noErr)
        return false;
    // A list with a partial entry is refused before the loop divides it into entries of 10 bytes.
    if (HandleSize(set.kerningList) % 10) return false;
    for (int32_t i = 0; i < HandleSize(set.kerningList) / 10; ++i) {
        Handle table;
        if (file.readHandle(parts.kerning, &table, 0) != noErr) return false;
        // The references in the file name handles of the set that was written, so each is replaced
        // by that of the table just read. The entry is read and written back in the stored order,
        // which leaves the whole list in one order for the later swap. Its address is taken after
        // the read, so no pointer into the list is held across a call that allocates.
        uint8_t* at = *set.kerningList + i * 10;
        KerningTableEntry e = readRecord<KerningTableEntry>(at, swap);
        e.table = table.ref();
        writeRecord(e, at, swap);
    }
    return file.closePart(parts.kerning) == noErr;
}

// Expects the set in host order, since the references are read unswapped. The tables go before the
// list, which holds the only references to them, and a null list skips the loop.
void disposeSet(FontTableSet& set) {
    for (int32_t i = 0; set.kerningList && i < HandleSize(set.kerningList) / 10; ++i)
        HandleDispose(Handle::fromRef(readRecord<KerningTableEntry>(*set.kerningList + i * 10, false).table));
    for (Handle h : {set.fontNames, set.trackingRecords, set.trackingIndex, set.kerningList}) HandleDispose(h);
}

TEST(DocumentFontTablesInAFile, ComeBackEqualInBothByteOrders) {
    for (ByteOrderWord order : {kLittleEndianOrder, kBigEndianOrder}) {
        SCOPED_TRACE(order == kLittleEndianOrder ? "II" : "MM");
        const bool swap = order != kLittleEndianOrder;
        DocumentTables t;
        const auto before = t.snapshot();
        // The image is kept outside both file objects: the first writes it and the second reads
        // it.
        Handle image = HandleNew(0);
        StoredParts parts{};
        {
            BlockDocumentFile file(nullptr, image, false, newFormatHandler('D'), 2, kLittleEndianOrder);
            parts = writeTables(file, t.set, swap);
            // Flushed inside the block, so that the image is complete before the second file
            // object opens it.
            ASSERT_EQ(file.flush(), noErr);
        }
        EXPECT_EQ(t.snapshot(), before) << "writing leaves the document's tables as they were";

        // An 'MM' document whose container lies as stored: its parts are read unswapped.
        BlockDocumentFile file(nullptr, image, swap, newFormatHandler('D'), 2, order);
        ASSERT_EQ(file.isLittleEndian(), !swap);
        FontTableSet back;
        // The set comes back in the file's order and stays so for the next two checks, which
        // therefore read it with `swap`.
        ASSERT_TRUE(readStoredTables(file, parts, swap, back));
        // The file holds the tables in its own order.
        EXPECT_EQ(readRecord<TrackingRecord>(*back.trackingRecords, swap).value3, 0x01020304u);
        EXPECT_EQ(readRecord<FontNameListHeader>(*back.fontNames, swap).count, 2);
        // From here on the set is in host order, as the comparisons and disposeSet need it.
        ASSERT_TRUE(!swap || swapDocumentFontTables(back, true));

        EXPECT_EQ(bytesOf(back.fontNames), before[0]);
        EXPECT_EQ(bytesOf(back.trackingRecords), before[1]);
        EXPECT_EQ(bytesOf(back.trackingIndex), before[2]);
        ASSERT_EQ(HandleSize(back.kerningList), HandleSize(t.set.kerningList));
        // The kerning list cannot be compared byte for byte, because its references name new
        // handles. Its entries are compared by flags and reserved field, and the tables they name
        // by their contents.
        const std::vector<uint8_t> tables[] = {before[4], before[5]};
        for (int32_t i = 0; i < 2; ++i) {
            KerningTableEntry want = readRecord<KerningTableEntry>(*t.set.kerningList + i * 10, false);
            KerningTableEntry got = readRecord<KerningTableEntry>(*back.kerningList + i * 10, false);
            EXPECT_EQ(uint16_t(got.flags), uint16_t(want.flags));
            EXPECT_EQ(uint32_t(got.reserved), uint32_t(want.reserved));
            EXPECT_EQ(bytesOf(Handle::fromRef(got.table)), tables[i]) << "kerning table " << i;
        }
        std::vector<GlyphKern> pairs;
        // The entry at byte 10 is the second one, which names the glyph pair table.
        Handle glyphs = Handle::fromRef(readRecord<KerningTableEntry>(*back.kerningList + 10, false).table);
        ASSERT_TRUE(readFormat70Kerning(*glyphs, HandleSize(glyphs), &pairs));
        EXPECT_EQ(pairs.at(0).second, 0x0304u);
        // The tables read back are handles of their own, separate from those in `t`.
        disposeSet(back);
        HandleDispose(image);
    }
}

}  // namespace
