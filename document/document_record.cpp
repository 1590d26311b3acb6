/*
 * Builds a layout record, brings it to a usable state and takes it apart again. The constructor
 * only settles which content model the record uses; initDocumentRecord then allocates the handles
 * and helper objects, counts the document and creates its view. closeDocumentRecord undoes that in
 * a fixed order: undo history first, then items, handles, font tables and file, and after those
 * the closing hook and the view. Both adjust the program-wide document counters, so the test used
 * at closing has to match the one used at initialisation. While closing runs, the record is made
 * the current document, and the previous one is put back near the end.
 */
#include "document/document_record.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "document/current_document.h"
#include "document/document_aux_access.h"
#include "document/document_listener.h"
#include "document/document_model.h"
#include "document/document_version_history.h"
#include "document/interface_context.h"
#include "document/project_object.h"
#include "fileformat/document_file.h"
#include "toolbox/files.h"
#include "fonts/font_environment.h"
#include "fonts/text_state_cache.h"
#include "items/current_item.h"
#include "items/document_items.h"
#include "items/item_deletion.h"
#include "modules/app_preferences.h"
#include "modules/hook_bus.h"
#include "output/font_options.h"
#include "output/output_state.h"
#include "output/print_settings.h"
#include "pictures/picture_registry.h"
#include "document/view_registry.h"
#include "text/text_attribute_tables.h"
#include "toolbox/drawing_port.h"
#include "toolbox/resources.h"
#include "undo/undo_history.h"
#include "undo/undo_stack.h"

// Read once per record, during initialisation. From then on the record's standaloneView tells how
// it was opened, so changing this value leaves open records as they are.
uint8_t standaloneMode = 0;
int32_t openDocumentCount = 0;
int32_t standaloneDocumentCount = 0;

DocumentRecord::DocumentRecord(DocumentIndex index, ProjectObject* project,
                               FourCharCode layoutTypeId, int32_t modelArgument)
    : project(project), documentIndex(index), lockRegistry(this) {
    // The model is handed the address of the undoHistory field, not a history: the field is still
    // null here and is filled by initDocumentRecord. With a project, ownModel stays null and the
    // project's model is shared.
    if (!project) ownModel = new DocumentModel(&undoHistory, modelArgument);
    model = project ? &project->model : ownModel;
    settings.fileTypeCode = static_cast<int32_t>(layoutTypeId);
}

// Frees only what closeDocumentRecord leaves behind, so closing has to come first for an
// initialised record. A project's model is untouched, because ownModel is null then.
DocumentRecord::~DocumentRecord() {
    delete ownModel;
    delete auxAccess;
}

// The container takes documentId when it is made, so the first call must come after the table has
// assigned the id; before that the id is -1. Closing deletes the container and clears the pointer.
DocumentItems* DocumentRecord::documentItemSet() {
    if (!documentItems) documentItems = new DocumentItems(&undoHistory, model, documentId);
    return documentItems;
}

DocumentAuxAccess* DocumentRecord::documentAuxAccess() {
    if (!auxAccess) auxAccess = new DocumentAuxAccess(this);
    return auxAccess;
}

namespace {

// Gives the same answer as the condition under which initDocumentRecord raised openDocumentCount,
// but from the record's own view instead of standaloneMode, which may have changed since. It must
// therefore be asked before closing deletes standaloneView.
bool isCountedDocument(const DocumentRecord& record) {
    return !record.standaloneView && record.documentIndex != scrapDocumentIndex;
}

// Runs from the last entry to the first, so document spreads go before the master spreads that
// stand at the front of the table.
void deleteSpreads(DocumentRecord& record) {
    if (!record.spreads) return;
    const int32_t count = HandleSize(record.spreads) / static_cast<int32_t>(sizeof(ItemObject*));
    for (int32_t i = count - 1; i >= 0; --i) {
        // Read the entry afresh: deleting an item may move the block.
        ItemObject** entries = HandleAs<ItemObject*>(record.spreads);
        ItemObject* spread = entries[i];
        // Cleared before the deletion, so that code reached from deleteItem finds null in the
        // table and not a spread that is being destroyed.
        entries[i] = nullptr;
        deleteItem(spread, 0);
    }
    HandleDisposeClear(&record.spreads);
}

constexpr FourCharCode kDocumentDataType = fourCC("DAUX");
constexpr int32_t kDocumentDataHeader = 20;

// A copy of 'DAUX' 2 when 'DAUX' 1 asks for one: its 20-byte header and the text after it,
// without the terminator. The resource's text is bounded by its size; a resource too
// short to hold the header gives no copy.
Handle documentDataCopy() {
    Handle copy;
    Handle flag = ResourceGet1(kDocumentDataType, 1);
    if (flag && HandleSize(flag) >= 1 && (*flag)[0] != 0) {
        Handle data = ResourceGet1(kDocumentDataType, 2);
        const int32_t size = data ? HandleSize(data) : 0;
        // Also keeps the bound below from going negative, which strnlen would take as a huge size.
        // With a 30-byte resource at most 10 text bytes are read: "abc" and its terminator give
        // length 3 and a 23-byte copy, while text without a terminator gives all 30 bytes.
        if (size >= kDocumentDataHeader) {
            const auto* text = reinterpret_cast<const char*>(*data + kDocumentDataHeader);
            const auto length = static_cast<int32_t>(strnlen(text, size - kDocumentDataHeader));
            copy = HandleNew(kDocumentDataHeader + length);
            if (copy) std::memcpy(*copy, *data, kDocumentDataHeader + length);
        }
        if (data) ResourceRelease(data);
    }
    if (flag) ResourceRelease(flag);
    return copy;
}

// The path of the file that the model's document file reads, or empty.
std::string documentFilePath(const DocumentRecord& record) {
    DocumentFile* file = record.model->documentFile;
    return file ? file->fileSpec() : std::string();
}

// Collects the names and flags while the record still has them, since the hook that receives the
// block is called after the contents and perhaps the file are gone. Without a path, hasFile and
// fileName stay zero.
void fillClosedBlock(const DocumentRecord& record, DocumentClosedBlock& block) {
    block = DocumentClosedBlock{};
    CopyStringToCString(record.name, block.name, sizeof block.name);
    block.versionLetter = static_cast<uint8_t>(record.versionLetter);
    block.standalone = record.standaloneView ? 1 : 0;
    block.scrap = record.documentIndex == scrapDocumentIndex ? 1 : 0;
    const std::string path = documentFilePath(record);
    if (path.empty()) return;
    // Files are named by path here: the location words stay zero, the name is the
    // path's last component.
    block.hasFile = 1;
    const size_t slash = path.find_last_of('/');
    // A path such as "/work/a/report" gives "report"; one without a slash is taken whole.
    const std::string leaf = slash == std::string::npos ? path : path.substr(slash + 1);
    CopyStringToCString(String(leaf), block.fileName, sizeof block.fileName);
}

}  // namespace

DocumentIndex initDocumentRecord(DocumentRecord& record) {
    DocumentSettings& s = record.settings;
    const bool scrap = record.documentIndex == scrapDocumentIndex;

    record.entryList = HandleNew(0);
    record.auxData = documentDataCopy();

    s.optionFlags |= 0x01;
    record.hyphenationExceptions = nullptr;
    s.linkValue = -1;
    record.workHandleA = HandleNew(0);
    s.derivedTableFlags |= kDerivedTableComputable;

    record.versionLetter = 'D';
    record.modifiedState = 0;
    record.auxFlag = 0;
    record.removeFileOnClose = 0;
    record.byteOrderLocked = 0;
    record.saveByteOrder = kLittleEndianOrder;

    record.outputState = new OutputState;
    prepareOutputState(record.outputState);

    if (!scrap) {
        record.outputSettings = HandleNewClear(kOutputSettingsSize);
        defaultPrinterSettings(record.outputSettings);
        record.printSettings = HandleNewClear(kPrintSettingsSize);
        defaultPrintSettings(record.printSettings);
        // The font download options, from the default print and EPS sets.
        ensureFontOptionsProperty(&record);
    }

    record.outsideObject = nullptr;
    // kSlotFontTables is what later makes closing release the font tables.
    record.slotFlags |= kSlotFontTables | kSlotInitialised;
    record.workHandleB = nullptr;
    record.workHandleC = nullptr;
    record.pageTextBoxes = nullptr;
    record.auxHandle = nullptr;

    documentFontTables(record);

    s.stateFlags &= ~0x0002;
    s.fontEnvironmentStamp[0] = fontEnvironment().first;
    s.fontEnvironmentStamp[1] = fontEnvironment().second;
    s.stateFlags &= ~(0x0008 | kStateNoDerivedTable);
    // With this bit set, closing leaves the file open unless kCloseFileFlag asks otherwise.
    s.stateFlags |= kStateCloseKeepsFile;

    record.spreads = HandleNew(0);
    record.objectList = new std::vector<void*>;
    s.stateFlags &= ~kStateLayoutTab;
    record.workHandleD = nullptr;

    s.formatRevision = kCurrentFormatRevision;
    s.revisionWords[0] = 3;
    s.revisionWords[1] = 1;
    // No spreads yet: master plus document spreads must total 0.
    s.documentSpreadCount = static_cast<int16_t>(-s.masterSpreadCount);

    if (standaloneMode) {
        record.standaloneView = new StandaloneViewState{};
        ++standaloneDocumentCount;
    }
    // Stand-alone and scrap documents have no history, so code that uses undoHistory must allow
    // for null.
    record.undoHistory = standaloneMode || scrap ? nullptr : new LinkedUndoHistory(record.documentId);
    if (!standaloneMode && !scrap) {
        record.versionHistory = new DocumentVersionHistory;
        ++openDocumentCount;
        record.model->pictureRegistry->adoptUndoHistory(record.undoHistory);
    } else {
        record.versionHistory = nullptr;
    }

    record.flagObject = new DocumentFlagObject{0, 0};
    record.reservedWord = 0;

    record.slotFlags |= kSlotLive;
    record.layoutView = createLayoutViewOf(viewRegistry(), record);
    if (!scrap) loadOwnTypeSettings(record);
    record.initialised = 1;
    return record.documentIndex;
}

// The order of the steps matters: listeners are told while the items still exist, items go before
// the containers and tables, and the hook is called once the contents have been released.
int32_t closeDocumentRecord(DocumentRecord& record) {
    const DocumentIndex savedIndex = currentDocumentIndex;
    DocumentRecord* const savedRecord = currentDocumentRecord;
    ItemObject* const savedItem = currentItem();
    if (record.lockRegistry.busy) {
        record.lockRegistry.busy = 0;
        record.lockRegistry.holders.clear();
    }

    // The closing record is current while it closes, without the switch's side effects.
    currentDocumentIndex = record.documentIndex;
    currentDocumentRecord = &record;
    {
        DrawingPort* const savedPort = PortCurrent();
        PortSetCurrent(reservedDocumentPort);
        // The model's picture registry may hold this history (a project's registry keeps
        // its first layout's), and outlives it.
        record.model->pictureRegistry->forgetUndoHistory(record.undoHistory);
        delete record.undoHistory;
        PortSetCurrent(savedPort);
        record.undoHistory = nullptr;
    }

    // Paired with suspendUndo(0) further down; an early return between the two would leave undo
    // suspended.
    suspendUndo(1);

    DocumentClosedBlock block;
    fillClosedBlock(record, block);

    record.settings.stateFlags &= ~kStateLayoutTab;
    delete record.versionHistory;
    record.versionHistory = nullptr;
    delete record.flagObject;
    record.flagObject = nullptr;

    record.readOnly = 1;
    PictureRegistry* const pictures = record.model->pictureRegistry;
    // The registry belongs to the model, which other layouts of the project may share, so the
    // earlier value is kept and put back, not simply cleared.
    const uint8_t savedClosing = pictures->closing;
    pictures->closing = 1;

    // The current item may belong to this record and would dangle once the spreads are deleted.
    storeCurrentItem(nullptr);
    broadcastNotification(record, documentClosingNotification());

    deleteSpreads(record);
    // The items the layout holds on no spread (the member items of shared boxes) go with it.
    if (record.documentItems)
        for (ItemObject* item : record.documentItems->takeItems()) deleteItem(item, 0);
    HandleDisposeClear(&record.workHandleA);
    HandleDisposeClear(&record.workHandleB);
    HandleDisposeClear(&record.workHandleC);
    HandleDisposeClear(&record.pageTextBoxes);
    HandleDisposeClear(&record.auxHandle);
    HandleDisposeClear(&record.outputSettings);
    HandleDisposeClear(&record.printSettings);
    record.printerRecord.dispose();
    record.printerRecord.locked = 0;
    record.tagList.remove(kFontOptionsCode);

    pictures->closing = savedClosing;
    record.readOnly = 0;

    invalidateTextCaches();
    delete record.documentItems;
    record.documentItems = nullptr;

    HandleDisposeClear(&record.entryList);
    delete record.outputState;
    record.outputState = nullptr;
    HandleDisposeClear(&record.hyphenationExceptions);
    record.outsideObject = nullptr;
    // A model owned by the record is deleted with it, so the global pointer must not go on naming
    // that model's tables.
    if (record.model->textAttributeTables &&
        currentTextAttributeTables == record.model->textAttributeTables)
        currentTextAttributeTables = nullptr;
    HandleDisposeClear(&record.auxData);
    HandleDisposeClear(&record.workHandleD);

    if (record.slotFlags & kSlotFontTables) releaseDocumentFontTables(record);

    // Layouts of a project share one model and thus one document file, so closing a single layout
    // leaves the file open for the others.
    if (closingClosesDocumentFile(record) && !record.project) closeDocumentFile(record);

    storeCurrentItem(nullptr);

    // Only the documents that initialisation counted are counted off again.
    if (isCountedDocument(record)) {
        --openDocumentCount;
        // True only when the count falls from 2 to 1, and then only with the preference bit set.
        if (openDocumentCount == 1 &&
            (appPreferenceByte(kPrefLiveMeasurementsByte) & kPrefLiveMeasurementsBit))
            interfaceRefreshItemPane(0, 0);
    }

    delete record.objectList;
    record.objectList = nullptr;
    suspendUndo(0);

    if (countHookHandlers(kHookDocumentClosed) > 0)
        callHookHandlers(kHookAllModules, kHookDocumentClosed, &block, 0, nullptr);

    if (record.standaloneView) {
        delete record.standaloneView;
        record.standaloneView = nullptr;
        --standaloneDocumentCount;
    }

    record.slotFlags &= ~kSlotLive;

    // Index and record are compared separately, as either may name the closing document. If
    // document 5 was current while 3 closes, 5 and its item come back; if 3 itself was current,
    // the result is no document and a null record.
    const bool wasCurrent = savedRecord == &record || savedIndex == record.documentIndex;
    currentDocumentIndex = savedIndex == record.documentIndex ? kNoDocument : savedIndex;
    currentDocumentRecord = savedRecord == &record ? nullptr : savedRecord;
    // Skipped when the closing record was current, because the saved item may have been deleted
    // with its spreads.
    if (!wasCurrent && savedRecord) storeCurrentItem(savedItem);

    destroyLayoutView(viewRegistry(), record.layoutView);
    record.layoutView = nullptr;
    return 0;
}

// Either condition is enough: with the keep bit 0x0004 set, the layout flag 0x20 still makes the
// answer true.
bool closingClosesDocumentFile(const DocumentRecord& record) {
    return !(record.settings.stateFlags & kStateCloseKeepsFile) || (record.settings.layoutFlags & kCloseFileFlag);
}

void closeDocumentFile(DocumentRecord& record) {
    DocumentFile* file = record.model->documentFile;
    if (!file) return;
    // Fetched before anything is closed, since the removal below needs it afterwards.
    const std::string path = file->fileSpec();
    // Letting go of the reference number first makes the file hold what was written
    // through it.
    if (const int16_t ref = file->referenceNumber()) {
        file->setReferenceNumber(0);
        FileClose(ref);
    }
    // Removal waits until the reference number has been closed, and is skipped for an empty path.
    // The result of std::remove is not looked at, so a failure goes unreported.
    if (record.removeFileOnClose && !path.empty()) std::remove(path.c_str());
    file->fileClosed();
}
