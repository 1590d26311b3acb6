// The document record: construction, initialisation, closing and hook 525.
#include <gtest/gtest.h>

#include "resources/resource_tables.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "document/document_aux_access.h"
#include "document/interface_context.h"
#include "document/document_listener.h"
#include "document/document_model.h"
#include "document/document_version_history.h"
#include "document/project_object.h"
#include "document/tests/document_test_support.h"
#include "document/tests/scoped_test_document.h"
#include "fileformat/document_file.h"
#include "toolbox/files.h"
#include "items/current_item.h"
#include "items/document_items.h"
#include "items/item_object.h"
#include "modules/app_preferences.h"
#include "output/output_state.h"
#include "output/print_settings.h"
#include "pictures/picture_registry.h"
#include "document/layout_type_table.h"
#include "document/layout_view.h"
#include "document/view_registry.h"
#include "toolbox/memory.h"
#include "toolbox/resources.h"
#include "undo/undo_history.h"
#include "undo/undo_stack.h"
#include "toolbox/tests/new_resource_file.h"
#include "toolbox/tests/temp_file.h"

namespace {

// Each deletion adds one to a counter that belongs to the test, so the counter must outlive the
// item. The destructor overrides the base's, so a delete through an ItemObject pointer is counted
// as well.
struct FakeItem : ItemObject {
    explicit FakeItem(int* deleted) : deleted(deleted) {}
    ~FakeItem() override { ++*deleted; }
    int* deleted;
};

// Remembers what closing looked like from inside.
struct ClosingProbe : DocumentListener {
    // The globals are copied at the moment of the call, because the current document, the undo
    // suspension and the read-only byte have other values again once closing is over. The null
    // check on the current document lets the probe record a close without one instead of crashing
    // in it.
    void documentClosing() override {
        ++told;
        current = currentDocument();
        suspended = isUndoSuspended();
        readOnly = current ? current->readOnly : 0;
        // This takes the probe out of the very container the caller is walking, so the walk has to
        // survive losing the element it stands on.
        if (removeSelfFrom) removeSelfFrom->listeners.erase(this);
    }
    int told = 0;
    DocumentRecord* current = nullptr;
    bool suspended = false;
    uint8_t readOnly = 0;
    DocumentRecord* removeSelfFrom = nullptr;
};

// A document file over an open file that only answers where it lives.
class OpenFileStandIn : public DocumentFile {
public:
    // The flag is kept as a pointer and written when the file is told it was closed, so it must
    // stay alive until then. The reference number is stored as given; nothing in this class opens
    // or closes it.
    OpenFileStandIn(std::string path, int16_t ref, bool* closedFlag)
        : path_(std::move(path)), ref_(ref), closed_(closedFlag) {}
    std::unique_ptr<DocumentFile> duplicate() override { return nullptr; }
    std::string fileSpec() override { return path_; }
    // Leaves the stored reference number alone, so the flag records that the call came and says
    // nothing about whether the open file itself was closed. The test checks that separately
    // through the file's path.
    void fileClosed() override { *closed_ = true; }
    void startBackgroundReading() override {}
    int32_t newPartId() override { return 0; }
    // Transfers fail with an error instead of pretending to work, so a close that depended on
    // reading or writing parts would not get through quietly.
    OSErr writeBytes(int32_t, int32_t, const void*, int32_t) override { return ioErr; }
    OSErr readBytes(int32_t, int32_t, void*) override { return ioErr; }
    OSErr skipBytes(int32_t, int32_t) override { return ioErr; }
    OSErr createPart(int32_t, int32_t, bool) override { return ioErr; }
    OSErr openPart(int32_t) override { return ioErr; }
    OSErr closePart(int32_t) override { return ioErr; }
    OSErr deletePart(int32_t) override { return ioErr; }
    // Flushing and discarding temporary parts answer noErr, unlike the transfers around them, so
    // neither step gives a close a reason to stop.
    OSErr flush() override { return noErr; }
    OSErr discardTemporaryParts() override { return noErr; }
    void getPartPosition(int32_t, RunPosition*) override {}
    void setPartPosition(int32_t, const RunPosition*) override {}
    int16_t setReferenceNumber(int16_t ref) override { return ref_ = ref; }
    int16_t referenceNumber() override { return ref_; }
    OSErr readBlock(int32_t, void*) override { return ioErr; }
    OSErr writeBlock(int32_t, const void*, int32_t*) override { return ioErr; }
    OSErr allocateBlock(int32_t*) override { return ioErr; }
    OSErr freeBlock(int32_t) override { return ioErr; }
    uint8_t* blockPointer(int32_t) override { return nullptr; }
    bool adoptBlockBuffer(int32_t, Handle) override { return false; }
    Handle takeBlockBuffer(int32_t) override { return nullptr; }
    bool isLittleEndian() override { return true; }
    int32_t rootPartId() override { return 0; }
    OSErr writeHandle(int32_t, Handle, int32_t, int) override { return ioErr; }
    OSErr readHandle(int32_t, Handle*, int) override { return ioErr; }
    // The block size and the shift below must agree: 1 << 10 is 1024.
    int32_t blockSize() override { return 1024; }
    int16_t blockShift() override { return 10; }

private:
    std::string path_;
    int16_t ref_;
    bool* closed_;
};

// The hook handler is a plain function without a place for test data, so its results pass through
// this global. It keeps its contents between tests, which is why users clear it before they count.
std::vector<DocumentClosedBlock> gClosedBlocks;
// The block is copied by value, so the tests can examine it after the hook call has returned
// without relying on the caller's memory.
int32_t recordClosedBlock(void* block) {
    gClosedBlocks.push_back(*static_cast<DocumentClosedBlock*>(block));
    return 0;
}

}  // namespace

// Two layouts share one project here while a third document stands alone. The project is declared
// first and so outlives its layouts, whose model pointers lead into it.
TEST_F(DocumentTableTest, ARecordWithoutProjectOwnsItsModelOneWithAProjectSharesIt) {
    ProjectObject project(nullptr, 0);
    const DocumentIndex own = openDocument();
    const DocumentIndex shared = openDocument(&project);

    EXPECT_NE(record(own).ownModel, nullptr);
    EXPECT_EQ(record(own).model, record(own).ownModel);
    // The model holds the address of the record's history field, not the history itself, so it
    // follows when the field changes or becomes null.
    EXPECT_EQ(record(own).model->undoHistorySlot, &record(own).undoHistory);
    EXPECT_EQ(record(shared).ownModel, nullptr);
    EXPECT_EQ(record(shared).model, &project.model);
    EXPECT_EQ(project.model.pictureRegistry->undoHistory(), record(shared).undoHistory)
        << "the registry keeps the first history it is given";

    // A second layout with a history of its own must not displace the first one's in the shared
    // registry.
    const DocumentIndex second = openDocument(&project);
    EXPECT_EQ(project.model.pictureRegistry->undoHistory(), record(shared).undoHistory);

    // The first layout closes while the second is still open. The registry then holds null and
    // does not move on to the second layout's history, so code using it has to cope with null even
    // while a layout is open.
    table().closeDocument(shared);
    EXPECT_EQ(project.model.pictureRegistry->undoHistory(), nullptr)
        << "the registry lets go of the closed layout's history, which is deleted";
    table().closeDocument(second);
    // The project's model outlives its layouts.
    EXPECT_NE(project.model.pictureRegistry, nullptr);
    // The project's registry stays in use after a layout closes, so a closing mark left at 1 would
    // affect the layouts still open.
    EXPECT_EQ(project.model.pictureRegistry->closing, 0) << "the closing byte is put back";
}

TEST_F(DocumentTableTest, InitialisationGivesAnOrdinaryDocumentItsDefaults) {
    // The slot is allocated by hand instead of through openDocument, which leaves a gap between
    // allocation and initialisation. The test uses it to see the record's first values and to
    // plant others.
    const DocumentIndex index = table().allocateDocumentSlot(nullptr, 0, 0);
    DocumentRecord& r = record(index);
    EXPECT_EQ(r.documentId, -1);
    EXPECT_EQ(r.included, 1);
    EXPECT_EQ(r.lockRegistry.ownerKind(), 12);
    EXPECT_EQ(r.lockRegistry.owner(), &r);
    // The id has to be there before initialisation, because the undo history and the layout view
    // made by it carry the record's id, as checked further down.
    r.documentId = table().assignDocumentId(index);
    // A stale count of 2 is planted, so that the spread total of 0 afterwards shows a real reset
    // and not a field that was zero all along.
    r.settings.masterSpreadCount = 2;
    const int32_t openBefore = openDocumentCount;
    // On success the result is the record's own index, not an error code of 0.
    EXPECT_EQ(initDocumentRecord(r), index);

    EXPECT_EQ(r.initialised, 1);
    EXPECT_TRUE(table().isValidDocumentIndex(index));
    EXPECT_EQ(r.settings.formatRevision, 13);
    EXPECT_EQ(r.settings.masterSpreadCount + r.settings.documentSpreadCount, 0)
        << "the spread total is 0 while there are no spreads";
    EXPECT_EQ(r.versionLetter, 'D');
    EXPECT_EQ(r.saveByteOrder, kLittleEndianOrder);
    EXPECT_EQ(r.settings.linkValue, -1);
    // Comparing with the mask itself requires every bit in it to be set; a plain test for non-zero
    // would pass with one of several.
    EXPECT_EQ(r.settings.stateFlags & kStateCloseKeepsFile, kStateCloseKeepsFile);
    EXPECT_EQ(r.settings.stateFlags & kStateLayoutTab, 0);
    EXPECT_EQ(r.settings.derivedTableFlags & kDerivedTableComputable, kDerivedTableComputable);
    // Equality, not a mask test: these three flags and no others may be set after initialisation.
    EXPECT_EQ(r.slotFlags, kSlotFontTables | kSlotInitialised | kSlotLive);

    ASSERT_TRUE(r.outputSettings);
    EXPECT_EQ(HandleSize(r.outputSettings), kOutputSettingsSize);
    ASSERT_TRUE(r.printSettings);
    EXPECT_EQ(HandleSize(r.printSettings), kPrintSettingsSize);
    // The entry list is an allocated handle of size 0, which is different from no handle: code may
    // resize it without first making one.
    ASSERT_TRUE(r.entryList);
    EXPECT_EQ(HandleSize(r.entryList), 0);
    ASSERT_TRUE(r.spreads);
    ASSERT_NE(r.outputState, nullptr);
    EXPECT_TRUE(r.outputState->prepared());
    ASSERT_NE(r.undoHistory, nullptr);
    EXPECT_EQ(r.undoHistory->documentId(), r.documentId);
    EXPECT_NE(r.versionHistory, nullptr);
    // The count was taken after the slot was allocated and before initialisation, so it is
    // initialisation that adds the one.
    EXPECT_EQ(openDocumentCount, openBefore + 1);
    ASSERT_NE(r.layoutView, nullptr);
    EXPECT_TRUE(viewRegistry().holds(r.layoutView));
    EXPECT_EQ(r.layoutView->documentId(), r.documentId);
    EXPECT_EQ(r.ownTypeSettings.labelLengthLimit, 92) << "type 0 takes the default settings";
}

TEST_F(DocumentTableTest, NewDocumentsCopyTheProgramsDocumentData) {
    ASSERT_EQ(openApplicationResources(), noErr);
    const DocumentIndex index = openDocument();
    const Handle data = record(index).auxData;
    ASSERT_TRUE(data);
    Handle resource = ResourceGet1(fourCC("DAUX"), 2);
    ASSERT_TRUE(resource);
    // The first 20 bytes are the header and the text follows directly. The search for its end is
    // limited to the bytes left in the resource, so a missing terminator cannot lead it past the
    // end.
    const auto* text = reinterpret_cast<const char*>(*resource + 20);
    const auto length = static_cast<int32_t>(strnlen(text, HandleSize(resource) - 20));
    // With an empty text the size check below would hold for a copy of the bare header too, so the
    // test insists on some text.
    ASSERT_GT(length, 0);
    EXPECT_EQ(HandleSize(data), 20 + length) << "header and text, no terminator";
    EXPECT_EQ(std::memcmp(*data, *resource, 20 + length), 0);
    // A handle still marked as a resource would belong to the resource file and go with it. The
    // document needs one that stays valid after the release and the file close that follow.
    EXPECT_FALSE(HandleGetState(data) & kHandleResource) << "a copy of the document's own";
    ResourceRelease(resource);
    // Closed again, so that later tests do not load into a file nobody closes.
    ResourceCloseFile(appResourceFile);
    // The global is set back to -1 along with the close, so it does not keep the number of a file
    // that is no longer open.
    appResourceFile = -1;
}

// One fresh resource file is built per case, with a flag byte in number 1 and the data in number
// 2. The wanted sizes come from a 20-byte header plus the text up to its terminator or the end of
// the resource, whichever is first.
TEST_F(DocumentTableTest, TheDocumentDataCopyIsBoundedByTheResource) {
    // 'DAUX' 1 and 2 of a scratch resource file, which is current while documents open.
    const std::string path = tempPath("galley_daux_test.rsrc");
    struct Case {
        uint8_t flag;
        std::string data;  // 'DAUX' 2; empty for none
        int32_t want;      // size of the copy, -1 for none
        const char* why;
    };
    const std::string header(20, 'h');
    // In the first row the resource has 20 + 4 + 1 + 5 = 30 bytes and 24 are copied, since the
    // terminator and what follows are dropped. In the second, 20 + 12 = 32 bytes are copied
    // because nothing ends the text earlier.
    const Case cases[] = {
        {1, header + "text" + '\0' + "after", 24, "header and text up to the terminator"},
        {1, header + "unterminated", 32, "a text without terminator ends with the resource"},
        {1, header, 20, "no text: the header alone"},
        {1, "short", -1, "too short for the header"},
        {1, "", -1, "no 'DAUX' 2"},
        {0, header + "text", -1, "'DAUX' 1 asks for no copy"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // A file left by the previous case, or by an aborted run, would otherwise bring its old
        // resources into this one.
        std::remove(path.c_str());
        const int16_t file = openNewResourceFile(path);
        ASSERT_GT(file, 0);
        Handle flag = HandleNew(1);
        (*flag)[0] = c.flag;
        ResourceAdd(flag, fourCC("DAUX"), 1, "");
        // An empty string means that the resource is not added at all, which tests absence rather
        // than a resource of length 0.
        if (!c.data.empty()) {
            Handle data = HandleNew(static_cast<int32_t>(c.data.size()));
            std::memcpy(*data, c.data.data(), c.data.size());
            ResourceAdd(data, fourCC("DAUX"), 2, "");
        }
        const DocumentIndex index = openDocument();
        // The file is closed before the copy is looked at, so the comparison also shows that the
        // copy does not depend on the file.
        ResourceCloseFile(file);
        const Handle copy = record(index).auxData;
        if (c.want < 0) {
            EXPECT_FALSE(copy);
        } else {
            ASSERT_TRUE(copy);
            ASSERT_EQ(HandleSize(copy), c.want);
            EXPECT_EQ(std::memcmp(*copy, c.data.data(), c.want), 0);
        }
        table().closeDocument(index);
    }
    std::remove(path.c_str());
}

// The scrap document is initialised like others and gets a layout view, but goes without the parts
// listed here. Code that walks documents must therefore expect null settings and histories on it.
TEST_F(DocumentTableTest, TheScrapDocumentGetsNoSettingsHistoriesOrTypeSettings) {
    const DocumentRecord& scrap = record(scrapDocumentIndex);
    EXPECT_EQ(scrap.initialised, 1);
    EXPECT_FALSE(scrap.outputSettings);
    EXPECT_FALSE(scrap.printSettings);
    EXPECT_EQ(scrap.undoHistory, nullptr);
    EXPECT_EQ(scrap.versionHistory, nullptr);
    // The whole block is compared with a zeroed one, so a default such as the label limit of 92
    // that ordinary documents get would show up here.
    const LayoutTypeSettings zero{};
    EXPECT_EQ(std::memcmp(&scrap.ownTypeSettings, &zero, sizeof zero), 0);
    EXPECT_EQ(openDocumentCount, 0) << "the scrap document is not counted";
    EXPECT_NE(scrap.layoutView, nullptr);
}

TEST_F(DocumentTableTest, ARegisteredLayoutTypeGivesItsSettings) {
    LayoutTypeRecord vdoc{};
    vdoc.typeId = fourCC("VDOC");
    vdoc.settings.flags1 = 0x10;
    vdoc.settings.labelLengthLimit = 40;
    presetTable().push_back(vdoc);
    const DocumentIndex index = openDocument(nullptr, fourCC("VDOC"));
    // The table is emptied before the record is examined. The settings found there must then be
    // the record's own copy, and later tests do not meet this type.
    presetTable().clear();
    EXPECT_EQ(record(index).settings.fileTypeCode, static_cast<int32_t>(fourCC("VDOC")));
    EXPECT_EQ(record(index).ownTypeSettings.flags1, 0x10);
    EXPECT_EQ(record(index).ownTypeSettings.labelLengthLimit, 40);
    // Opening fills the own block and leaves the effective one at zero; the two are brought
    // together when the settings are merged later.
    EXPECT_EQ(record(index).typeSettings.labelLengthLimit, 0);
}

TEST_F(DocumentTableTest, StandaloneDocumentsHaveAViewStateAndNoHistories) {
    // The mode is a global that counts while the document is being opened, so it is set just
    // around that call.
    standaloneMode = 1;
    const DocumentIndex index = openDocument();
    standaloneMode = 0;
    DocumentRecord& r = record(index);
    EXPECT_NE(r.standaloneView, nullptr);
    EXPECT_EQ(r.undoHistory, nullptr);
    EXPECT_EQ(r.versionHistory, nullptr);
    EXPECT_EQ(standaloneDocumentCount, 1);
    EXPECT_EQ(openDocumentCount, 0);
    // The mode is 0 again by now, yet the standalone count goes down and the ordinary one stays at
    // 0. Closing therefore has to decide by the document and not by the global mode.
    table().closeDocument(index);
    EXPECT_EQ(standaloneDocumentCount, 0);
    EXPECT_EQ(openDocumentCount, 0);
}

// Index and pointer must go together: a pointer left behind would lead to a closed record, and an
// index left behind would name a slot that can be given out again.
TEST_F(DocumentTableTest, ClosingTheCurrentDocumentLeavesNone) {
    const DocumentIndex index = openDocument();
    setCurrentDocumentIndex(index);
    table().closeDocument(index);
    EXPECT_EQ(currentDocumentIndex, kNoDocument);
    EXPECT_EQ(currentDocument(), nullptr);
}

// Closing makes the closing document current for a while, so both the current document and the
// current item have to be saved and brought back. The item lives on the stack and must not be
// deleted by any of this.
TEST_F(DocumentTableTest, ClosingAnotherDocumentRestoresTheCurrentOneAndItsItem) {
    int deleted = 0;
    FakeItem item(&deleted);
    const DocumentIndex kept = openDocument();
    const DocumentIndex closing = openDocument();
    setCurrentDocumentIndex(kept);
    storeCurrentItem(&item);

    ClosingProbe probe;
    record(closing).listeners.insert(&probe);
    table().closeDocument(closing);

    EXPECT_EQ(probe.told, 1);
    // The address of the slot is compared and nothing in the closed record is read.
    EXPECT_EQ(probe.current, table().documentAtIndex(closing)) << "current while it closes";
    EXPECT_TRUE(probe.suspended) << "undo is suspended while closing";
    EXPECT_EQ(probe.readOnly, 1);
    EXPECT_FALSE(isUndoSuspended());
    EXPECT_EQ(currentDocumentIndex, kept);
    EXPECT_EQ(currentDocument(), &record(kept));
    EXPECT_EQ(currentItem(), &item);
    // The item is a local variable, so the global has to let go of it before the test ends.
    storeCurrentItem(nullptr);
}

// Compares the number of live handles before opening and after closing, so a handle that
// initialisation makes and closing forgets shows up without being named here.
TEST_F(DocumentTableTest, ClosingReleasesEverythingInitialisationMade) {
    const int32_t handlesBefore = MemoryLiveHandleCount();
    const size_t viewsBefore = viewRegistry().size();
    const DocumentIndex index = openDocument();
    DocumentRecord& r = record(index);
    int deleted = 0;
    // Two spreads, deleted from the last to the first.
    ASSERT_EQ(HandleResize(r.spreads, 2 * sizeof(ItemObject*)), noErr);
    HandleAs<ItemObject*>(r.spreads)[0] = new FakeItem(&deleted);
    HandleAs<ItemObject*>(r.spreads)[1] = new FakeItem(&deleted);
    // This handle and the hyphenation exceptions are not made by initialisation. The test adds
    // them because closing must also release what a document gathers while it is open.
    r.documentAuxAccess()->setDocumentAuxHandle(HandleNew(8));
    EXPECT_EQ(r.documentAuxAccess()->documentAuxHandle(), r.auxHandle);
    r.hyphenationExceptions = HandleNew(8);
    // The item set is made at the first request. Asking again must give the same object, and it is
    // given the record's history slot, model and id.
    DocumentItems* items = r.documentItemSet();
    EXPECT_EQ(r.documentItemSet(), items) << "made once";
    EXPECT_EQ(items->undoHistorySlot(), &r.undoHistory);
    EXPECT_EQ(items->model(), r.model);
    EXPECT_EQ(items->documentId(), r.documentId);

    // The record is closed directly and not through the table, so the slot stays in use and its
    // fields can still be read. The document's index counts as invalid from here on although the
    // slot is taken.
    EXPECT_EQ(closeDocumentRecord(r), 0);
    EXPECT_EQ(deleted, 2);
    EXPECT_FALSE(table().isValidDocumentIndex(index));
    EXPECT_TRUE(table().isDocumentSlotInUse(index));
    EXPECT_EQ(r.layoutView, nullptr);
    EXPECT_EQ(viewRegistry().size(), viewsBefore);
    EXPECT_EQ(r.undoHistory, nullptr);
    EXPECT_EQ(r.outputState, nullptr);
    EXPECT_EQ(r.documentItems, nullptr);
    EXPECT_FALSE(r.auxHandle);
    EXPECT_EQ(r.settings.stateFlags & kStateLayoutTab, 0);
    // The record's model outlives the close; the tab stops of its paragraph styles are its own.
    int32_t modelHandles = 0;
    const ParagraphStyleList& styles = r.model->resourceTables->paragraphStyles;
    for (int32_t i = 0; i < styles.count(); ++i)
        if (static_cast<ParagraphStyleResource*>(styles.resourceAtIndex(i))->record.tabs) ++modelHandles;
    EXPECT_EQ(MemoryLiveHandleCount(), handlesBefore + modelHandles);

    // Closing the record alone gives back neither the id nor the slot, so the test does both, the
    // id first while the record still holds it.
    table().releaseDocumentId(r.documentId);
    table().freeDocumentSlot(index);
}

// Two listeners both remove themselves, so the walk loses its current element twice. A walk that
// broke on the first removal would skip the second listener or crash.
TEST_F(DocumentTableTest, AListenerMayRemoveItselfWhileItIsTold) {
    const DocumentIndex index = openDocument();
    ClosingProbe first, second;
    first.removeSelfFrom = &record(index);
    second.removeSelfFrom = &record(index);
    record(index).listeners.insert(&first);
    record(index).listeners.insert(&second);
    table().closeDocument(index);
    EXPECT_EQ(first.told, 1);
    EXPECT_EQ(second.told, 1);
}

// Counts the item-pane refreshes that the model asks of the interface.
class PaneRefreshProbe final : public InterfaceContext {
public:
    // The installed context is saved before this one takes its place, and the destructor puts it
    // back. Probes must therefore end in the reverse order of their creation, as local variables
    // do.
    PaneRefreshProbe() : saved_(installedInterfaceContext()) { setInterfaceContext(this); }
    ~PaneRefreshProbe() override { setInterfaceContext(saved_); }
    void refreshItemPane(int16_t, int16_t) override { ++refreshes; }
    int32_t refreshes = 0;

private:
    InterfaceContext* saved_;
};

TEST_F(DocumentTableTest, TheLastOrdinaryDocumentClosingRefreshesTheItemPaneWhenAsked) {
    Handle prefs = HandleNewClear(kAppPreferencesSize);
    (*prefs)[kPrefLiveMeasurementsByte] = kPrefLiveMeasurementsBit;
    setAppPreferences(prefs);
    const DocumentIndex a = openDocument();
    const DocumentIndex b = openDocument();
    // The probe is installed after both documents are open, so refreshes asked for during opening
    // are not counted.
    PaneRefreshProbe probe;
    table().closeDocument(b);
    // The refresh comes when the number of open documents falls from 2 to 1. The fall from 1 to 0
    // below adds none, so the counter stays at 1.
    EXPECT_EQ(probe.refreshes, 1) << "one document left";
    table().closeDocument(a);
    EXPECT_EQ(probe.refreshes, 1);
    // The global is cleared before the handle is disposed, so it never points to released memory.
    setAppPreferences(nullptr);
    HandleDispose(prefs);
}

// Closes a named document and then the scrap document with the handler registered, so the two
// blocks arrive in that order and can be told apart by position.
TEST_F(DocumentTableTest, Hook525TellsModulesOfTheClosedDocument) {
    gClosedBlocks.clear();
    uint16_t handle = 0;
    ASSERT_EQ(registerHookHandler(kHookDocumentClosed, recordClosedBlock, kHookModeInTurn,
                                  kHookPriorityProgram, &handle),
              0);
    const DocumentIndex index = openDocument();
    record(index).name.assign("Spring catalogue");
    record(index).versionLetter = 'F';
    table().closeDocument(index);
    table().closeDocument(scrapDocumentIndex);
    // The handler is removed before the checks, because a failed ASSERT leaves the test at once
    // and would otherwise leave it registered for later tests.
    unregisterHookHandler(kHookDocumentClosed, handle);

    ASSERT_EQ(gClosedBlocks.size(), 2u);
    const DocumentClosedBlock& b = gClosedBlocks[0];
    const uint8_t zero[8] = {};
    EXPECT_EQ(std::memcmp(b.zero, zero, 8), 0);
    EXPECT_STREQ(b.name, "Spring catalogue");
    EXPECT_EQ(b.versionLetter, 'F');
    EXPECT_EQ(b.standalone, 0);
    EXPECT_EQ(b.scrap, 0);
    EXPECT_EQ(b.hasFile, 0);
    EXPECT_EQ(b.fileName[0], 0);
    EXPECT_EQ(gClosedBlocks[1].scrap, 1);
}

TEST_F(DocumentTableTest, ClosingClosesAnOwnedFileOnlyWhenAskedAndRemovesItWhenMarked) {
    struct Case { bool keepsFile, closeFlag, project, remove; bool closed, exists; const char* why; };
    // Row by row: the keep bit holds the file open, a cleared bit closes it, and the close flag
    // wins over a set keep bit. In the last row the bit is clear and removal is asked for, but
    // belonging to a project overrules both.
    const Case cases[] = {
        {true, false, false, false, false, true, "a new document keeps its file open"},
        {false, false, false, false, true, true, "state bit 2 clear: the file is closed"},
        {true, true, false, true, true, false, "the close flag closes, and the file is removed"},
        {false, false, true, true, false, true, "a project's layout leaves the project's file"},
    };
    const std::string path =
        (std::filesystem::temp_directory_path() / "galley_close_test.gdoc").string();
    uint16_t handle = 0;
    ASSERT_EQ(registerHookHandler(kHookDocumentClosed, recordClosedBlock, kHookModeInTurn,
                                  kHookPriorityProgram, &handle),
              0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        gClosedBlocks.clear();
        int16_t ref = 0;
        ASSERT_EQ(FileOpenPath(path.c_str(), true, &ref), noErr);
        ProjectObject project(nullptr, 0);
        const DocumentIndex index = openDocument(c.project ? &project : nullptr);
        DocumentRecord& r = record(index);
        bool closed = false;
        r.model->documentFile = new OpenFileStandIn(path, ref, &closed);
        // Initialisation sets the keep bit on an ordinary document, so a case without it has to
        // clear it.
        if (!c.keepsFile) r.settings.stateFlags &= ~kStateCloseKeepsFile;
        if (c.closeFlag) r.settings.layoutFlags |= kCloseFileFlag;
        r.removeFileOnClose = c.remove;

        // The record is closed first and on its own, so the file's state can be checked while the
        // model still exists. The table's close below then finishes the job.
        closeDocumentRecord(r);
        EXPECT_EQ(closed, c.closed);
        // An open reference number has a path and a closed one gives an empty string, which makes
        // the path a test for being open.
        EXPECT_EQ(FilePathOfRef(ref).empty(), c.closed) << "the reference number is closed";
        EXPECT_EQ(std::filesystem::exists(path), c.exists);
        // Counted before the table's close further down, so that one close of the record accounts
        // for exactly one block.
        ASSERT_EQ(gClosedBlocks.size(), 1u);
        EXPECT_EQ(gClosedBlocks[0].hasFile, 1);
        EXPECT_STREQ(gClosedBlocks[0].fileName, "galley_close_test.gdoc");
        table().closeDocument(index);
        if (!c.project) {
            EXPECT_TRUE(FilePathOfRef(ref).empty()) << "the model closes its file when it goes";
        }
        // Cases that keep the file leave it on disk, and the next case must start without it.
        std::remove(path.c_str());
    }
    unregisterHookHandler(kHookDocumentClosed, handle);
}

// Nests two scoped documents to show that each puts back what was current before it. The table
// exists as long as the outer one does and is gone afterwards, so the test first makes sure that
// no table is left from elsewhere.
TEST(ScopedTestDocumentTest, MakesACurrentDocumentAndTakesItAwayAgain) {
    ASSERT_FALSE(documentTableBuilt());
    {
        ScopedTestDocument doc;
        EXPECT_TRUE(documentTableBuilt());
        EXPECT_EQ(currentDocument(), &doc.record());
        EXPECT_EQ(doc.record().settings.formatRevision, 13);
        // A value written through one path and read through the other shows that both lead to the
        // same record and not to a copy.
        doc.record().settings.formatRevision = 9;
        EXPECT_EQ(currentDocument()->settings.formatRevision, 9);
        {
            ScopedTestDocument inner;
            EXPECT_EQ(currentDocument(), &inner.record());
        }
        EXPECT_EQ(currentDocument(), &doc.record()) << "the outer document is current again";
    }
    EXPECT_FALSE(documentTableBuilt());
    EXPECT_EQ(currentDocument(), nullptr);
}
