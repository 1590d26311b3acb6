// The document table: slots, chunks, ids, iteration, and the current document.
#include <gtest/gtest.h>

#include <vector>

#include "document/tests/document_test_support.h"
#include "items/current_item.h"
#include "items/document_switch.h"
#include "items/item_object.h"
#include "document/layout_view.h"
#include "toolbox/memory.h"
#include "toolbox/drawing_port.h"

namespace {

// Moves as the table's callers do: firstDocumentIndex fills the iterator, nextDocumentIndex moves
// it on, and a negative index ends the walk. The order of the visit is kept, so a comparison
// checks the order as well as the set.
std::vector<DocumentIndex> liveIndexes(DocumentTable& table) {
    std::vector<DocumentIndex> out;
    DocumentIterator it;
    for (table.firstDocumentIndex(&it); it.index >= 0; table.nextDocumentIndex(&it))
        out.push_back(it.index);
    return out;
}

std::vector<int16_t> chunkStarts(const DocumentTable& table) {
    std::vector<int16_t> out;
    for (const DocumentChunk& c : table.chunks()) out.push_back(c.firstIndex);
    return out;
}

}  // namespace

TEST_F(DocumentTableTest, StartUpClaimsTheScrapDocumentWithTheFirstId) {
    EXPECT_TRUE(table().isValidDocumentIndex(scrapDocumentIndex));
    EXPECT_EQ(record(scrapDocumentIndex).documentId, 1);
    EXPECT_EQ(table().documentIndexOfId(1), scrapDocumentIndex);
    EXPECT_EQ(chunkStarts(table()), (std::vector<int16_t>{0}));
    EXPECT_EQ(table().documentIndexLimit(), 26);
    EXPECT_EQ(currentDocument(), nullptr);
}

// Opening takes the lowest free slot: 0 to 24 go to the first 25 documents, 25 is already the
// scrap's, and the next one needs a second chunk. The live counts are then 25 + 1 = 26 and 1, and
// the limit is 26 + 26 = 52.
TEST_F(DocumentTableTest, SlotsFillTheFirstChunkAroundTheScrapThenStartChunk26) {
    for (DocumentIndex want = 0; want < 25; ++want) EXPECT_EQ(openDocument(), want);
    EXPECT_EQ(openDocument(), 26) << "the 26th open document starts a new chunk";
    EXPECT_EQ(chunkStarts(table()), (std::vector<int16_t>{0, 26}));
    EXPECT_EQ(table().documentIndexLimit(), 52);
    EXPECT_EQ(table().chunks()[0].liveCount, 26);
    EXPECT_EQ(table().chunks()[1].liveCount, 1);
}

TEST_F(DocumentTableTest, AFreedSlotIsReusedBeforeANewChunk) {
    for (int i = 0; i < 25; ++i) openDocument();
    table().closeDocument(3);
    EXPECT_FALSE(table().isDocumentSlotInUse(3));
    EXPECT_EQ(openDocument(), 3);
    EXPECT_EQ(chunkStarts(table()), (std::vector<int16_t>{0}));
}

// The 77 documents and the scrap take slots 0 to 77, three chunks of 26. Closing 26 to 51 removes
// the last document of the middle chunk and with it the chunk, after which a lookup of 30 has to
// answer null instead of reaching into a neighbour. The lowest missing chunk is made again before
// the table grows at 78.
TEST_F(DocumentTableTest, AnEmptiedChunkDisappearsAndItsHoleIsRefilledFirst) {
    for (int i = 0; i < 25 + 26 + 26; ++i) openDocument();  // chunks 0, 26 and 52, full
    ASSERT_EQ(chunkStarts(table()), (std::vector<int16_t>{0, 26, 52}));
    for (DocumentIndex i = 26; i < 52; ++i) table().closeDocument(i);
    EXPECT_EQ(chunkStarts(table()), (std::vector<int16_t>{0, 52}));
    EXPECT_FALSE(table().isValidDocumentIndex(30));
    EXPECT_EQ(table().documentAtIndex(30), nullptr) << "an index outside every chunk";

    EXPECT_EQ(openDocument(), 26) << "the hole, not 78";
    EXPECT_EQ(chunkStarts(table()), (std::vector<int16_t>{0, 26, 52}));
    EXPECT_EQ(openDocument(), 27);
}

TEST(DocumentTableWithoutScrap, ANewChunkNeverOverlapsOneFurtherOn) {
    DocumentTable t;
    // Runs on a table of its own, without the scrap, so that the chunk at 26 can exist while the
    // one at 0 does not. It is filled completely, because a free slot in it could be taken instead
    // of a new chunk.
    for (DocumentIndex i = 26; i < 52; ++i) ASSERT_TRUE(t.claimDocumentSlot(i, nullptr, 0, 0));
    EXPECT_EQ(t.allocateDocumentSlot(nullptr, 0, 0), 0) << "the hole below the chunk at 26";
    EXPECT_EQ(chunkStarts(t), (std::vector<int16_t>{0, 26}));
}

// A chunk is accepted only when all of its 26 slots stay below the flag 0x4000, which is 16384.
// Index 16380 = 630 * 26 would begin a chunk running to 16405, while 16379 is the last slot of the
// chunk that begins at 629 * 26 = 16354. A larger index could not be told from one that carries
// the flag.
TEST_F(DocumentTableTest, IndexesStayBelowTheSwitchFlag) {
    EXPECT_FALSE(table().claimDocumentSlot(kTemporarySwitchBit, nullptr, 0, 0));
    EXPECT_FALSE(table().claimDocumentSlot(16380, nullptr, 0, 0)) << "its chunk would reach 0x4000";
    ASSERT_TRUE(table().claimDocumentSlot(16379, nullptr, 0, 0)) << "the last chunk ends at 16379";
    table().freeDocumentSlot(16379);
}

TEST_F(DocumentTableTest, RoomForADocumentEndsWithTheLastSlotBelowTheSwitchFlag) {
    EXPECT_TRUE(table().hasRoomForDocument());
    std::vector<DocumentIndex> claimed;
    for (DocumentIndex i = 0; i < 16380; ++i)
        if (!table().isDocumentSlotInUse(i) && table().claimDocumentSlot(i, nullptr, 0, 0)) claimed.push_back(i);
    EXPECT_FALSE(table().hasRoomForDocument()) << "every slot of every chunk below 0x4000 is taken";
    EXPECT_EQ(table().allocateDocumentSlot(nullptr, 0, 0), kNoDocument) << "and the allocation agrees";
    // One slot freed in the middle, then a whole chunk: each is room again.
    table().freeDocumentSlot(8000);
    EXPECT_TRUE(table().hasRoomForDocument());
    ASSERT_EQ(table().allocateDocumentSlot(nullptr, 0, 0), 8000);
    // Slots 52 to 77 are one whole chunk, so freeing them takes the chunk out of the list, unlike
    // slot 8000, whose chunk from 7982 still held 25 others. The allocation then has to build the
    // chunk at 52 again.
    for (DocumentIndex i = 52; i < 78; ++i) table().freeDocumentSlot(i);
    EXPECT_TRUE(table().hasRoomForDocument()) << "a hole in the chunk list";
    EXPECT_EQ(table().allocateDocumentSlot(nullptr, 0, 0), 52);
    for (DocumentIndex i : claimed)
        if (table().isDocumentSlotInUse(i)) table().freeDocumentSlot(i);
    EXPECT_TRUE(table().hasRoomForDocument());
}

TEST_F(DocumentTableTest, RecordsNeverMoveWhileChunksComeAndGo) {
    // The first document takes slot 0 and the 60 others fill 1 to 24, 26 to 51 and 52 to 61, so
    // two chunks are made and dropped around it. Code that holds a DocumentRecord pointer relies
    // on the address staying the same meanwhile.
    const DocumentIndex first = openDocument();
    DocumentRecord* address = &record(first);
    std::vector<DocumentIndex> more;
    for (int i = 0; i < 60; ++i) more.push_back(openDocument());
    for (DocumentIndex i : more) table().closeDocument(i);
    EXPECT_EQ(&record(first), address);
    EXPECT_EQ(table().documentIndexOfRecord(address), first);
    EXPECT_EQ(table().documentIndexOfRecord(address + 1), first + 1);
    DocumentRecord elsewhere(0, nullptr, 0, 0);
    EXPECT_EQ(table().documentIndexOfRecord(&elsewhere), kNoDocument);
}

TEST_F(DocumentTableTest, ClaimingTakesThatSlotOnlyWhenFree) {
    EXPECT_FALSE(table().claimDocumentSlot(scrapDocumentIndex, nullptr, 0, 0));
    EXPECT_EQ(table().chunks()[0].liveCount, 1) << "a refused claim changes nothing";
    EXPECT_TRUE(table().isValidDocumentIndex(scrapDocumentIndex));

    // Claiming 60 makes the chunk at 60 / 26 * 26 = 52 without one at 26, and the later claim of
    // 30 has to insert its chunk between the two. A claimed slot counts as in use at once but is
    // valid only after its record is initialised. Freeing the only slot used in a chunk drops the
    // chunk.
    ASSERT_TRUE(table().claimDocumentSlot(60, nullptr, 0, 0));
    EXPECT_EQ(chunkStarts(table()), (std::vector<int16_t>{0, 52}));
    EXPECT_TRUE(table().isDocumentSlotInUse(60));
    EXPECT_FALSE(table().isValidDocumentIndex(60)) << "in use, not yet live";
    ASSERT_TRUE(table().claimDocumentSlot(30, nullptr, 0, 0));
    EXPECT_EQ(chunkStarts(table()), (std::vector<int16_t>{0, 26, 52})) << "kept in order";
    table().freeDocumentSlot(30);
    table().freeDocumentSlot(60);
    EXPECT_EQ(chunkStarts(table()), (std::vector<int16_t>{0}));
}

TEST_F(DocumentTableTest, IterationVisitsLiveDocumentsInIndexOrderOnly) {
    const DocumentIndex a = openDocument();                               // 0
    const DocumentIndex pending = table().allocateDocumentSlot(nullptr, 0, 0);  // 1, not live
    const DocumentIndex b = openDocument();                               // 2
    const DocumentIndex c = openDocument();                               // 3
    // Only the record is closed here; the slot and the id remain taken, which closeDocument would
    // have released too. The walk must skip both this state and the slot that was allocated but
    // not initialised.
    closeDocumentRecord(record(b));  // closed, slot still in use

    EXPECT_EQ(liveIndexes(table()), (std::vector<DocumentIndex>{a, c, scrapDocumentIndex}));
    EXPECT_EQ(table().nextValidDocumentIndex(a), c);
    EXPECT_EQ(table().nextValidDocumentIndex(scrapDocumentIndex), kNoDocument);
    EXPECT_TRUE(table().isDocumentSlotInUse(pending));
    EXPECT_FALSE(table().isValidDocumentIndex(pending));
    EXPECT_FALSE(table().isValidDocumentIndex(-1));

    DocumentRecord& r = record(pending);
    r.documentId = table().assignDocumentId(pending);
    initDocumentRecord(r);
    EXPECT_EQ(liveIndexes(table()), (std::vector<DocumentIndex>{a, pending, c, scrapDocumentIndex}));

    table().releaseDocumentId(record(b).documentId);
    table().freeDocumentSlot(b);
}

TEST_F(DocumentTableTest, IdsAreConsecutiveAndClosedIdsAreForgotten) {
    const DocumentIndex a = openDocument();
    const DocumentIndex b = openDocument();
    const DocumentId idB = record(b).documentId;
    EXPECT_EQ(record(a).documentId, 2);
    EXPECT_EQ(idB, 3);
    table().closeDocument(b);
    EXPECT_EQ(table().documentIndexOfId(idB), kNoDocument);
    const DocumentIndex c = openDocument();
    EXPECT_EQ(c, b);
    EXPECT_EQ(record(c).documentId, 4) << "ids are not reused before the wrap";
    EXPECT_EQ(table().documentIndexOfId(4), c);
    EXPECT_EQ(table().documentIndexOfId(0), kNoDocument);
    EXPECT_EQ(table().documentIndexOfId(999), kNoDocument);

    table().releaseDocumentId(4);
    EXPECT_EQ(record(c).documentId, 0) << "a released record holds 0";
    table().releaseDocumentId(4);  // no longer held: ignored
}

TEST_F(DocumentTableTest, AfterTheWrapIdsStartAt2AndSkipMappedOnes) {
    struct Case { bool closeFirst; DocumentId want, then; const char* why; };
    const Case cases[] = {
        {true, 2, 4, "2 is free again: the first id after the wrap; 3 is still mapped"},
        {false, 4, 5, "2 and 3 are still mapped and skipped"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        stopDocumentTable();
        ASSERT_TRUE(startDocumentTable());
        const DocumentIndex a = openDocument();  // id 2
        const DocumentIndex b = openDocument();  // id 3, and the scratch slot below
        // Assigning and releasing moves the counter up to kMaxDocumentId without filling the map:
        // only ids 1, 2 and 3 stay mapped. The next request has to wrap.
        for (DocumentId id = 4; id <= kMaxDocumentId; ++id) {
            ASSERT_EQ(table().assignDocumentId(b), id);
            table().releaseDocumentId(id);
        }
        // Each release put 0 in the record, although the map still leads from 3 to b. Writing 3
        // back makes the two agree again.
        record(b).documentId = 3;
        if (c.closeFirst) table().closeDocument(a);
        const DocumentId next = table().assignDocumentId(b);
        EXPECT_EQ(next, c.want);
        EXPECT_EQ(table().documentIndexOfId(next), b);
        EXPECT_EQ(table().assignDocumentId(b), c.then);
    }
}

TEST_F(DocumentTableTest, AFailedChunkBlockFailsAllocationWithMemFull) {
    for (int i = 0; i < 25; ++i) openDocument();
    // With the first chunk full both requests need a new chunk block, and 64 spare bytes are too
    // few for one. The error is read before the second request can replace it, and the limit goes
    // back to 0 before the checks.
    MemorySetAllocationLimit(MemoryBytesInUse() + 64);
    const DocumentIndex index = table().allocateDocumentSlot(nullptr, 0, 0);
    const OSErr err = MemoryLastError();
    const bool claimed = table().claimDocumentSlot(40, nullptr, 0, 0);
    MemorySetAllocationLimit(0);
    EXPECT_EQ(index, kNoDocument);
    EXPECT_EQ(err, memFullErr);
    EXPECT_FALSE(claimed);
    EXPECT_EQ(chunkStarts(table()), (std::vector<int16_t>{0}));
}

// The current document and its switches.
class CurrentDocumentTest : public DocumentTableTest {
protected:
    void SetUp() override {
        DocumentTableTest::SetUp();
        // These are slots 0 and 1, as the lowest ones are taken first; the cases that name
        // documents by plain number depend on it.
        a = openDocument();
        b = openDocument();
        storeCurrentItem(nullptr);
    }
    // The current item, the ports and the output destination are globals that outlive a test, and
    // the ports were locals of the test body. They are cleared before the table is stopped.
    void TearDown() override {
        storeCurrentItem(nullptr);
        PortSetCurrent(nullptr);
        reservedDocumentPort = nullptr;
        outputDestination = 0;
        DocumentTableTest::TearDown();
    }
    struct FakeItem : ItemObject {};
    FakeItem item;
    DocumentIndex a = kNoDocument, b = kNoDocument;
};

TEST_F(CurrentDocumentTest, SettingTheIndexSetsBothAndMinusOneClearsBoth) {
    EXPECT_EQ(setCurrentDocumentIndex(a), kNoDocument);
    EXPECT_EQ(currentDocument(), &record(a));
    EXPECT_EQ(currentDocumentIndex, a);
    storeCurrentItem(&item);

    EXPECT_EQ(setCurrentDocumentIndex(-1), a);
    EXPECT_EQ(currentDocument(), nullptr);
    EXPECT_EQ(currentDocumentIndex, -1);
    EXPECT_EQ(currentItem(), nullptr);

    setCurrentDocumentIndex(a);
    EXPECT_EQ(setCurrentDocumentIndex(static_cast<DocumentIndex>(b | kTemporarySwitchBit)), a);
    EXPECT_EQ(currentDocumentIndex, b) << "the flag is not part of the index";
    EXPECT_EQ(currentDocument(), &record(b));
}

TEST_F(CurrentDocumentTest, TheCurrentItemSurvivesOnlyTheSameDocumentAndTheScrap) {
    struct Case { DocumentIndex to; bool keeps; const char* why; };
    const Case cases[] = {
        {scrapDocumentIndex, true, "switching to the scrap keeps the item"},
        {0, true, "switching to the same document keeps it"},
        {1, false, "another document clears it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // The document is set before the item, since the move back to a from another document
        // would clear an item stored earlier.
        setCurrentDocumentIndex(a);
        storeCurrentItem(&item);
        setCurrentDocumentIndex(c.to);
        EXPECT_EQ(currentItem(), c.keeps ? &item : nullptr);
    }
}

TEST_F(CurrentDocumentTest, SetCurrentDocumentSetsThePointerOnly) {
    setCurrentDocumentIndex(a);
    EXPECT_EQ(setCurrentDocument(&record(b)), &record(a));
    EXPECT_EQ(currentDocumentIndex, a);
    EXPECT_EQ(currentDocument(), &record(b));
}

TEST_F(CurrentDocumentTest, SwitchingSelectsThePortAndTheCurrentItem) {
    DrawingPort reservedStorage;
    DrawingPort* reserved = &reservedStorage;
    DrawingPort otherStorage;
    DrawingPort* other = &otherStorage;
    reservedDocumentPort = reserved;
    record(scrapDocumentIndex).layoutView->setCurrentItem(&item);

    // Another port is made current before the switch so that a change can be seen. The scrap draws
    // into the reserved port, 0x8000 clears the document but not the port, and a nonzero
    // outputDestination keeps the port during a switch. A document without a window gets a null
    // port.
    PortSetCurrent(other);
    EXPECT_EQ(switchToDocumentIndex(scrapDocumentIndex), kNoDocument);
    EXPECT_EQ(PortCurrent(), reserved);
    EXPECT_EQ(currentItem(), &item) << "taken from the scrap record's own view";

    PortSetCurrent(other);
    EXPECT_EQ(switchToDocumentIndex(static_cast<DocumentIndex>(kNoDocumentBit)),
              scrapDocumentIndex);
    EXPECT_EQ(PortCurrent(), other) << "0x8000 leaves the port alone";
    EXPECT_EQ(currentDocument(), nullptr);

    outputDestination = 1;
    switchToDocumentIndex(scrapDocumentIndex);
    EXPECT_EQ(PortCurrent(), other) << "drawing for output keeps its port";
    outputDestination = 0;

    switchToDocumentIndex(a);
    EXPECT_EQ(PortCurrent(), nullptr) << "no window shows the document";
    EXPECT_EQ(currentItem(), nullptr);
}

TEST_F(CurrentDocumentTest, AStandaloneDocumentDrawsIntoItsOwnView) {
    // The mode is on only while the document is opened, so the later switch must go by what the
    // document kept of it.
    standaloneMode = 1;
    const DocumentIndex s = openDocument();
    standaloneMode = 0;
    DrawingPort portStorage;
    DrawingPort* port = &portStorage;
    record(s).layoutView->setPort(port);
    record(s).layoutView->setCurrentItem(&item);
    switchToDocumentIndex(s);
    EXPECT_EQ(PortCurrent(), port);
    EXPECT_EQ(currentItem(), &item);
}

TEST_F(CurrentDocumentTest, ADocumentSwitchRestoresTheDocumentAndThePort) {
    DrawingPort portStorage;
    DrawingPort* port = &portStorage;
    DrawingPort reservedPort;
    reservedDocumentPort = &reservedPort;
    switchToDocumentIndex(a);
    // Set after the switch to a, so the port differs from the one that switch chose. The final
    // check therefore shows that DocumentSwitch puts back the saved port and does not select one
    // anew for the document. The inner switch ends first and must restore the scrap, not a.
    PortSetCurrent(port);
    {
        DocumentSwitch to(scrapDocumentIndex);
        EXPECT_EQ(currentDocumentIndex, scrapDocumentIndex);
        EXPECT_EQ(PortCurrent(), reservedDocumentPort);
        {
            DocumentSwitch byId = DocumentSwitch::forId(record(b).documentId);
            EXPECT_EQ(currentDocument(), &record(b));
        }
        EXPECT_EQ(currentDocumentIndex, scrapDocumentIndex);
    }
    EXPECT_EQ(currentDocumentIndex, a);
    EXPECT_EQ(currentDocument(), &record(a));
    EXPECT_EQ(PortCurrent(), port);
}
