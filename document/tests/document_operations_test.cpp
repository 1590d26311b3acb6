/*
 * Tests operations on a single document record: renaming, inclusion, entries, save byte order,
 * tags, the display title, version history and the loading of item data. The tests open documents
 * in the fixture's table, act on the records through free functions, and compare fields, return
 * codes and sometimes the secondary error. Handlers put on the hook bus are taken off again within
 * the same test. Version history travels through the tag list: it is encoded as a 'DOCH' block,
 * stored with the document and decoded from there.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "document/document_operations.h"
#include "document/document_version_history.h"
#include "document/project_object.h"
#include "document/tag_container.h"
#include "document/tests/document_test_support.h"
#include "document/tests/layout_fixtures.h"
#include "items/item_object.h"
#include "modules/hook_bus.h"
#include "modules/module_table.h"
#include "toolbox/api_error.h"

namespace {

// A module on the hook bus that answers the rename question as it is told to.
struct RenameModule {
    // 1 lets the rename go on and 0 refuses it; the test changes it between calls.
    uint8_t answer = 1;
    int32_t asked = 0;
    // The pointer given at registration comes back as self, which lets a static function reach the
    // module. The verdict goes out in the block's answer field; the return value is 0 for a
    // refusal too.
    static int32_t handle(void* block, void* self) {
        auto* module = static_cast<RenameModule*>(self);
        ++module->asked;
        static_cast<DocumentQuestionBlock*>(block)->answer = module->answer;
        return 0;
    }
};

TEST_F(DocumentTableTest, ARenameTakesTheModulesConsent) {
    DocumentRecord& r = record(openDocument());
    r.name.assign("Cover");
    EXPECT_TRUE(mayRenameDocument(r)) << "no module asked: the rename may go on";

    const FourCharCode code = fourCC("TSTm");
    // The handler is registered under this code, so the module table has to know the code first.
    ASSERT_GT(moduleTable().add(code, kModuleApiLevel), 0);
    RenameModule module;
    uint16_t handle = 0;
    ASSERT_EQ(registerCodeHandler(code, kHookMayRenameDocument, RenameModule::handle, kHookModeInTurn,
                                  kHookPriorityFirst, &handle, &module),
              0);
    EXPECT_EQ(setDocumentName(r, String("Front page")), 0);
    EXPECT_EQ(r.name.str(), "Front page");
    module.answer = 0;
    EXPECT_EQ(setDocumentName(r, String("Back page")), 13);
    EXPECT_EQ(r.name.str(), "Front page") << "a refused rename keeps the name";
    // Each of the two setDocumentName calls asked once. The mayRenameDocument call at the top ran
    // before the handler was registered and does not count.
    EXPECT_EQ(module.asked, 2);
    unregisterHookHandler(kHookMayRenameDocument, handle);

    // The handler is gone by now, so the length is the only matter here. A name of 300 characters
    // is shortened without an error.
    EXPECT_EQ(setDocumentName(r, String(std::string(300, 'n'))), 0);
    EXPECT_EQ(r.name.size(), 255u) << "names are cut to 255 characters";
    r.lockRegistry.setLocked(true);
    // A locked document gives the same code, 13, as a module's refusal.
    EXPECT_EQ(setDocumentName(r, String("Locked")), 13);
    EXPECT_FALSE(isDocumentUnlocked(r));
    r.lockRegistry.setLocked(false);
    EXPECT_EQ(documentLockKey(r), std::make_pair(12, r.documentId));
}

std::vector<uint8_t> gIncluded;
// A handler registered without a self pointer receives the block alone, so what it sees is kept in
// a global.
int32_t recordIncluded(void* block) {
    gIncluded.push_back(static_cast<DocumentIncludedBlock*>(block)->included);
    return 0;
}

TEST_F(DocumentTableTest, SmallOperationsOfTheRecord) {
    DocumentRecord& a = record(openDocument());
    DocumentRecord& b = record(openDocument());
    EXPECT_TRUE(sameProject(a.documentId, a.documentId));
    EXPECT_FALSE(sameProject(a.documentId, b.documentId)) << "two documents without project";

    // Leaving the set of included layouts is always announced, joining it only to listeners.
    gIncluded.clear();
    // Nobody listens yet, so these two calls record nothing. Only the pair made after registration
    // reaches gIncluded, giving {0, 1}.
    setDocumentIncluded(a, 0);
    setDocumentIncluded(a, 1);
    uint16_t handle = 0;
    registerHookHandler(kHookDocumentIncluded, recordIncluded, kHookModeInTurn, kHookPriorityFirst, &handle);
    setDocumentIncluded(a, 0);
    setDocumentIncluded(a, 1);
    unregisterHookHandler(kHookDocumentIncluded, handle);
    EXPECT_EQ(gIncluded, (std::vector<uint8_t>{0, 1}));

    DocumentEntryRequest entry{{1, 2, 0, 4}, 4};
    ASSERT_EQ(appendDocumentEntry(a, &entry), 0);
    EXPECT_EQ(entry.entry[2], 0) << "the caller's copy has its busy bit clear again";
    // This differs from the stored entry only by the busy bit in its third byte. The comparison
    // disregards that bit, so the call succeeds and the list stays at 4 bytes.
    DocumentEntryRequest same{{1, 2, kEntryBusyBit, 4}, 4};
    ASSERT_EQ(appendDocumentEntry(a, &same), 0);
    EXPECT_EQ(HandleSize(a.entryList), 4) << "an entry equal to the last one is not added again";

    // The call returns the order that was set before, which shows that a new document starts as
    // little-endian.
    EXPECT_EQ(setSaveByteOrder(a, kBigEndianOrder), kLittleEndianOrder);
    setByteOrderLocked(a, 1);
    setSaveByteOrder(a, kLittleEndianOrder);
    EXPECT_EQ(a.saveByteOrder, kBigEndianOrder) << "a locked byte order stays";

    FileSpec fileSpec;
    // A missing destination is reported as 4 before the file matters. With a destination, the
    // absent file gives 12, and the toolbox's file-not-found code -43 is kept as the secondary
    // error.
    EXPECT_EQ(getDocumentFileSpec(a, nullptr, nullptr), 4);
    EXPECT_EQ(getDocumentFileSpec(a, &fileSpec, nullptr), 12);
    EXPECT_EQ(lastErrorSecondary(), -43) << "a document without file";
}

TEST_F(DocumentTableTest, TheTagContainerHandsOutAndKeepsCopies) {
    DocumentRecord& a = record(openDocument());
    TagContainer* tags = TagContainerOfDocument(&a);
    ASSERT_EQ(tags, &a.tagList);
    EXPECT_EQ(TagContainerOfDocument(nullptr), nullptr);
    const FourCharCode code = fourCC("Ttst");
    EXPECT_FALSE(TagContainerHas(tags, code));
    EXPECT_EQ(TagContainerGet(tags, code), nullptr);
    EXPECT_EQ(TagContainerSet(nullptr, code, nullptr), paramErr);

    Handle mine = HandleNewClear(3);
    (*mine)[1] = 7;
    ASSERT_EQ(TagContainerSet(tags, code, mine), noErr);
    (*mine)[1] = 9;
    EXPECT_TRUE(TagContainerHas(tags, code));
    Handle got = TagContainerGet(tags, code);
    ASSERT_NE(got, nullptr);
    EXPECT_NE(got, a.tagList.get(code)) << "a copy for the caller";
    EXPECT_EQ(HandleSize(got), 3);
    EXPECT_EQ((*got)[1], 7) << "the container kept a copy, not the caller's handle";
    (*got)[1] = 1;
    EXPECT_EQ((*a.tagList.get(code))[1], 7);
    // Both handles belong to the caller: the one returned by TagContainerGet is a copy, and
    // TagContainerSet did not take over the one passed in.
    HandleDispose(got);
    HandleDispose(mine);
}

TEST_F(DocumentTableTest, TheTitleNamesTheProjectAndTheLayout) {
    ProjectObject project(nullptr, 7);
    project.name.assign("Catalogue");
    const DocumentIndex index = openDocument(&project);
    DocumentRecord& r = record(index);
    r.name.assign("Spring");
    String title;
    documentDisplayTitle(r, title);
    EXPECT_EQ(title.str(), std::string("Catalogue") + kLayoutNameSeparator + "Spring");
    // With this byte set, the title is the project's name alone, without separator or layout name.
    project.layoutNameByte = 1;
    documentDisplayTitle(r, title);
    EXPECT_EQ(title.str(), "Catalogue");
    // The project lives on this test's stack, so the document opened with it is closed before the
    // project goes out of scope.
    table().closeDocument(index);
}

// Version history: stored blocks, the 50-entry bound and the module text.
class VersionHistoryTest : public DocumentTableTest {
protected:
    void SetUp() override {
        DocumentTableTest::SetUp();
        index = openDocument();
        // Reading and recording a history take no document argument; they work on the block of the
        // current document, so the index has to be made current first.
        setCurrentDocumentIndex(index);
    }
    DocumentVersionHistory& history() { return *record(index).versionHistory; }
    // Puts raw bytes in the place where the reader looks, so a test can store a block that
    // recording an open would not produce.
    void storeBlock(const std::vector<uint8_t>& bytes) {
        Handle block = HandleNew(static_cast<int32_t>(bytes.size()));
        std::memcpy(*block, bytes.data(), bytes.size());
        record(index).tagList.set(fourCC("DOCH"), kVersionHistoryBlockIndex, block);
    }
    DocumentIndex index = kNoDocument;
};

TEST_F(VersionHistoryTest, ReadingTwiceWithTheSameProgramKeepsOneEntry) {
    // The result is the number of entries read, and an absent block counts as none rather than as
    // an error.
    EXPECT_EQ(readDocumentVersionHistory(history()), 0) << "no 'DOCH' block: empty";
    recordDocumentOpen(history());
    // An old time makes the next recording visibly later without any waiting.
    history().entries().back().recordedAt = 100;
    recordDocumentOpen(history());
    ASSERT_EQ(history().entries().size(), 1u);
    EXPECT_GT(history().entries()[0].recordedAt, 100) << "the later time replaces the earlier";

    // A separate history object reads the same current document, so its entry can only have come
    // from the stored block.
    DocumentVersionHistory reread;
    EXPECT_EQ(readDocumentVersionHistory(reread), 1) << "the entry was stored as the block";
    EXPECT_TRUE(entriesEqual(reread.entries()[0], history().entries()[0]));
    EXPECT_EQ(reread.entries()[0].recordedAt, history().entries()[0].recordedAt);
    EXPECT_NE(std::string(documentVersionHistoryText(index)).find("entries: 1"), std::string::npos);
    EXPECT_EQ(documentVersionHistoryText(scrapDocumentIndex), nullptr) << "the scrap has no history";
    // Setting the high bit makes an index that names no open document, and the text is then null.
    EXPECT_EQ(documentVersionHistoryText(static_cast<DocumentIndex>(0x8000 | index)), nullptr);
}

TEST_F(VersionHistoryTest, TheFiftyFirstEntryDropsTheSecondOldest) {
    for (int32_t i = 0; i < 50; ++i) {
        VersionHistoryEntry e;
        // Kind 2 sets these entries apart from the one added by opening, which has kind 1 and is
        // recognised by that at the end.
        e.kind = 2;
        e.systemBuild = i;
        history().entries().push_back(e);
    }
    // The history is full with builds 0 to 49. Adding one removes the entry at position 1, which
    // leaves 0, 2, 3 and so on up to 49, then the new entry.
    recordDocumentOpen(history());
    ASSERT_EQ(history().entries().size(), 50u);
    EXPECT_EQ(history().entries()[0].systemBuild, 0) << "the oldest stays";
    EXPECT_EQ(history().entries()[1].systemBuild, 2) << "the second oldest went";
    EXPECT_EQ(history().entries().back().kind, 1);
}

TEST_F(VersionHistoryTest, ADamagedStoredEntryEndsTheReading) {
    DocumentVersionHistory good;
    // The second text has to consist of digits: "12" passes and "1x" does not. The encoder writes
    // both, so the check happens on reading, and the good entry before the bad one is kept.
    for (const char* digits : {"12", "1x"}) {
        VersionHistoryEntry e;
        e.kind = 1;
        e.texts = {"Galley 1.0", digits};
        good.entries().push_back(e);
    }
    storeBlock(encodeVersionHistory(good));
    EXPECT_EQ(readDocumentVersionHistory(history()), 1) << "a letter in the second text stops there";

    std::vector<uint8_t> bytes = encodeVersionHistory(good);
    // Leaves 31 bytes, which end inside the first entry, so not even one entry can be counted.
    bytes.resize(24 + 4 + 3);  // the first text's length promises more than the block holds
    storeBlock(bytes);
    DocumentVersionHistory cut;
    EXPECT_EQ(readDocumentVersionHistory(cut), 0);
}

}  // namespace

namespace {

TEST_F(DocumentTableTest, ItemDataIsLoadedAfterOpeningFromTheThirdSpreadOn) {
    DocumentRecord& r = record(openDocument());
    // Two master spreads come first, so the single document spread is the third of all, the first
    // one that is walked.
    giveSpreads(r, {1, 1}, {1});
    auto* first = new ItemObject(kItemTextBox, r.documentId);
    first->dataCount = 1;
    auto* second = new ItemObject(kItemTextBox, r.documentId);
    // The link back to the first box makes this a later box of the same chain.
    second->previousBox = first;
    auto* line = new ItemObject(kItemLine, r.documentId);
    line->dataCount = 2;
    auto* masterLine = new ItemObject(kItemLine, r.documentId);
    // It has data to load just like the other line, so only its place on a master spread can keep
    // it unloaded.
    masterLine->dataCount = 1;
    for (ItemObject* item : {first, second, line}) documentSpreadAt(r, 1)->appendItem(item);
    // spreadRecordAt counts from the first master spread and documentSpreadAt from the first
    // document spread, so index 1 means a different spread in each call.
    spreadRecordAt(r, 1)->appendItem(masterLine);

    EXPECT_EQ(loadDocumentItemData(r), 0);
    EXPECT_EQ(first->storyStateFlags & 0x04, 0x04) << "the first box of a chain marks its story";
    EXPECT_TRUE(first->dataLoaded);
    EXPECT_EQ(second->storyStateFlags, 0) << "later boxes of the chain share the story";
    EXPECT_TRUE(line->dataLoaded);
    EXPECT_FALSE(masterLine->dataLoaded) << "the first two spreads are not walked";
}

}  // namespace
