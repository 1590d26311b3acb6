/*
 * Reads and changes the parts of one DocumentRecord, many of which hang off its model, such as the
 * file object, the resource tables and the registries. Add-on modules take part through the hook
 * bus: a zeroed block is filled, callHookHandlers passes it round, and the block is read back
 * where an answer counts. A rename shows the full path, with the lock check, the modules' consent,
 * the store, the broadcast and the hook in that order. Pointers handed out still belong to the
 * record or its model. Functions that reach into record.model directly need it to be set.
 */
#include "document/document_operations.h"

#include <cstring>
#include <string>

#include "document/document_listener.h"
#include "document/document_model.h"
#include "document/document_record.h"
#include "document/document_table.h"
#include "document/project_object.h"
#include "fileformat/document_file.h"
#include "items/document_switch.h"
#include "items/item_object.h"
#include "items/keyed_registry.h"
#include "items/picture_content.h"
#include "modules/hook_bus.h"
#include "pictures/picture_registry.h"
#include "resources/resource_tables.h"
#include "toolbox/api_error.h"
#include "toolbox/memory.h"

namespace {

constexpr int32_t kNoFile = -43;
constexpr int32_t kEntryKindUnconverted = 4;
constexpr uint16_t kStoryReadBit = 0x0004;

// Asks the modules a yes/no question about the document; true without handlers.
bool askModules(int16_t hook, int32_t id) {
    // No handlers means yes without a call. The answer also starts at 1, so modules that leave the
    // block alone agree.
    if (countHookHandlers(hook) == 0) return true;
    DocumentQuestionBlock block{};
    block.id = id;
    block.answer = 1;
    callHookHandlers(kHookAllModules, hook, &block, 0, nullptr);
    return block.answer != 0;
}

// Null when the record has no model, and also when the model holds no tables.
ResourceTables* tablesOf(const DocumentRecord& record) {
    return record.model ? record.model->resourceTables : nullptr;
}

// The name of a file without its folder and, when it has one, without its suffix.
std::string fileTitle(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    std::string leaf = slash == std::string::npos ? path : path.substr(slash + 1);
    // A suffix needs text on both sides of its dot: "/work/report.v2.txt" gives "report.v2", while
    // ".notes" and "draft." keep the whole leaf.
    const size_t dot = leaf.find_last_of('.');
    if (dot != std::string::npos && dot > 0 && dot + 1 < leaf.size()) leaf.resize(dot);
    return leaf;
}

// The converter of a kind of entry; entries are kept as given for now.
void convertEntry(uint8_t (&)[4], int32_t) {}

}  // namespace

const StringBuffer* documentNameString(const DocumentRecord& record) { return &record.name; }
TextAttributeTables* documentTextAttributeTables(const DocumentRecord& record) {
    return record.model->textAttributeTables;
}
PictureRegistry* documentPictureRegistry(const DocumentRecord& record) {
    return record.model->pictureRegistry;
}
UndoHistory* documentUndoHistory(const DocumentRecord& record) { return record.undoHistory; }
ModelExtraPart* documentModelExtraPart(DocumentRecord& record) {
    return record.model->modelExtraPart();
}

uint8_t* documentDerivedTable(DocumentRecord& record) {
    // Byte 0 doubles as the cache mark, so the table is computed on first use and returned as it
    // stands afterwards. A later change of the source words or of documentIndex shows only after
    // computeDerivedTable runs again. Without the computable flag the stored bytes come back
    // untouched.
    if ((record.settings.derivedTableFlags & kDerivedTableComputable) && record.derivedTable[0] == 0)
        computeDerivedTable(record);
    return record.derivedTable;
}

// The table is the document's source words and index, marked as computed in byte 0.
void computeDerivedTable(DocumentRecord& record) {
    // Clearing first zeroes the bytes that the copies do not reach, such as 1 to 3, so the result
    // depends on the two inputs alone.
    std::memset(record.derivedTable, 0, sizeof record.derivedTable);
    record.derivedTable[0] = 1;
    std::memcpy(record.derivedTable + 4, record.settings.derivedTableSource,
                sizeof record.settings.derivedTableSource);
    std::memcpy(record.derivedTable + 20, &record.documentIndex, sizeof record.documentIndex);
}

// Returns the order held before the call, whether or not the lock let the new one in, so a caller
// can pass it back later to restore it.
ByteOrderWord setSaveByteOrder(DocumentRecord& record, ByteOrderWord order) {
    const ByteOrderWord previous = record.saveByteOrder;
    if (!record.byteOrderLocked) record.saveByteOrder = order;
    return previous;
}

// Freezes whatever order is set now; the old flag is returned so that a caller can put it back.
uint8_t setByteOrderLocked(DocumentRecord& record, uint8_t locked) {
    return std::exchange(record.byteOrderLocked, locked);
}

uint8_t setDocumentReadOnly(DocumentRecord& record, uint8_t readOnly) {
    return std::exchange(record.readOnly, readOnly);
}

// A project's flag replaces the record's own one: with readOnly 1 in the record and 0 in its
// project, the document counts as writable. setDocumentReadOnly changes the record's flag only, so
// it has no effect here while a project is attached.
bool isDocumentReadOnly(const DocumentRecord& record) {
    return record.project ? record.project->readOnly != 0 : record.readOnly != 0;
}

void setDocumentFileObject(DocumentRecord& record, DocumentFile* file) {
    DocumentModel* model = record.model;
    // Passing the current object must do nothing, because the delete below would destroy it and
    // leave the model with a dead pointer. Any other object passes into the model's ownership;
    // null just drops the old one.
    if (model->documentFile == file) return;
    delete model->documentFile;
    model->documentFile = file;
}

void setDocumentFileKind(DocumentRecord& record, uint16_t kind) {
    // The colour table keeps its own library mark, so fileKind should be changed through here to
    // keep the two in step.
    if (ResourceTables* tables = tablesOf(record)) tables->colourTable.setLibraryKind(kind == kLibraryFileKind);
    record.fileKind = kind;
}

void setDocumentIncluded(DocumentRecord& record, int32_t included) {
    const int32_t previous = record.included;
    record.included = included;
    // Only a crossing between zero and nonzero is reported: 0 to 1 is added, 1 to 0 is dropped, 1
    // to 2 is neither. The field is stored before the hook, so a module that looks at the record
    // finds the new value.
    const bool dropped = previous != 0 && included == 0;
    const bool added = previous == 0 && included != 0 && countHookHandlers(kHookDocumentIncluded) > 0;
    if (!dropped && !added) return;
    DocumentIncludedBlock block{};
    block.documentId = record.documentId;
    block.included = included != 0;
    callHookHandlers(kHookAllModules, kHookDocumentIncluded, &block, 0, nullptr);
}

// Overwrites the first bytes of the object, which must have room for a documentId; a byte copy
// needs no particular alignment.
void storeDocumentIdIn(const DocumentRecord& record, void* object) {
    std::memcpy(object, &record.documentId, sizeof record.documentId);
}

bool sameProject(DocumentId a, DocumentId b) {
    // Equal ids match at once, even for a document without a project or before the table is built.
    if (a == b) return true;
    auto projectOf = [](DocumentId id) -> ProjectObject* {
        if (!documentTableBuilt()) return nullptr;
        const DocumentIndex index = documentTable().documentIndexOfId(id);
        // An id that no longer resolves ends as null here instead of reaching documentAtIndex.
        if (index < 0 || !documentTable().isValidDocumentIndex(index)) return nullptr;
        return documentTable().documentAtIndex(index)->project;
    };
    ProjectObject* pa = projectOf(a);
    // Documents without a project and unresolved ids both yield null, so null must not count as a
    // match.
    return pa && pa == projectOf(b);
}

bool isDocumentUnlocked(const DocumentRecord& record) { return !record.lockRegistry.isLocked(); }

void resetDocumentLock(DocumentRecord& record) {
    // An idle registry is left alone; a busy one loses all its holders at once, not just the
    // latest.
    if (!record.lockRegistry.busy) return;
    record.lockRegistry.busy = 0;
    record.lockRegistry.holders.clear();
}

std::pair<int32_t, int32_t> documentLockKey(const DocumentRecord& record) {
    return {kDocumentLockKind, record.documentId};
}

ResourceList* documentHyphenationList(const DocumentRecord& r) {
    return &tablesOf(r)->hyphenationSets;
}
ResourceList* documentDashList(const DocumentRecord& r) {
    return tablesOf(r) ? &tablesOf(r)->dashes : nullptr;
}
ResourceList* documentParagraphStyleList(const DocumentRecord& r) {
    return tablesOf(r) ? &tablesOf(r)->paragraphStyles : nullptr;
}
ResourceList* documentCharacterStyleList(const DocumentRecord& r) {
    return tablesOf(r) ? &tablesOf(r)->characterStyles : nullptr;
}
ResourceList* documentListDefinitions(const DocumentRecord& r) {
    return tablesOf(r) ? &tablesOf(r)->listDefinitions : nullptr;
}

bool mayRenameDocument(DocumentRecord& record) {
    return askModules(kHookMayRenameDocument, record.documentId);
}

bool mayDeleteDocument(DocumentRecord& record) {
    return askModules(kHookMayDeleteDocument, record.documentIndex);
}

int32_t setDocumentName(DocumentRecord& record, const String& text) {
    // The lock is tested first, so modules are not asked about a rename that cannot happen.
    if (record.lockRegistry.isLocked() || !mayRenameDocument(record)) return kApiLocked;
    // The name is cut to kMaxDocumentNameLength, and the steps after this read record.name, so the
    // hook passes on the cut form and not the caller's text.
    record.name.assign(text.view().substr(0, kMaxDocumentNameLength));
    broadcastDocumentRenamed(record);
    if (countHookHandlers(kHookDocumentRenamed) > 0) {
        DocumentRenamedBlock block{};
        block.documentId = record.documentId;
        block.name = record.name.ref();
        callHookHandlers(kHookAllModules, kHookDocumentRenamed, &block, 0, nullptr);
    }
    return 0;
}

void documentDisplayTitle(DocumentRecord& record, String& out) {
    DocumentFile* file = record.model->documentFile;
    const std::string path = file ? file->fileSpec() : std::string();
    std::string title;
    // The file names the title; without a path the project's name stands in, or the document's own
    // name when it has no project.
    if (!path.empty())
        title = fileTitle(path);
    else
        title = record.project ? record.project->name.str() : record.name.str();
    // For a project saved as "/jobs/flyer.doc" with a layout "Front", the title becomes "flyer",
    // the separator, then "Front".
    if (record.project && record.documentIndex != kNoDocument && record.project->layoutNameByte == 0) {
        title += kLayoutNameSeparator;
        title += record.name.str();
    }
    if (countHookHandlers(kHookDocumentTitle) > 0) {
        DocumentTitleBlock block{};
        block.documentId = record.documentId;
        // The block starts zeroed and its last byte is not copied to, so modules get a terminated
        // text of at most 255 characters.
        std::strncpy(block.title, title.c_str(), sizeof block.title - 1);
        callHookHandlers(kHookAllModules, kHookDocumentTitle, &block, 0, nullptr);
        // A module may have filled the whole array, so the terminator is put back before the text
        // is read.
        block.title[sizeof block.title - 1] = 0;
        // The answer starts at 0, so the block's text is taken, including the cut to 255
        // characters, unless a module sets another value.
        if (block.answer == 0) title = block.title;
    }
    out = String(title);
}

int32_t getDocumentFileSpec(DocumentRecord& record, FileSpec* fileRef, uint8_t* temporaryOut) {
    ApiCall call;
    if (!fileRef) return call.fail(kApiNoObject);
    DocumentFile* file = record.model->documentFile;
    // A file that is open is found through its reference; otherwise the last saved path is tried
    // further down.
    if (file && file->referenceNumber() != 0) {
        const int32_t error = FileSpecOfRef(file->referenceNumber(), fileRef);
        // On this path temporaryOut is written only on success, so it means nothing after an
        // error.
        if (error == 0 && temporaryOut)
            *temporaryOut = record.removeFileOnClose && !(record.settings.stateFlags & kStateCloseKeepsFile);
        if (error) setLastError(error);
        return error;
    }
    if (temporaryOut) *temporaryOut = 0;
    if (savedDocumentFileSpec(record, fileRef) != noErr) {
        setLastError(kApiStorageFailure, kNoFile);
        return kApiStorageFailure;
    }
    return 0;
}

OSErr savedDocumentFileSpec(DocumentRecord& record, FileSpec* out) {
    DocumentFile* file = record.model->documentFile;
    // No file object, an empty path and a path that cannot be turned into a FileSpec all end as
    // the same -43.
    const std::string saved = file ? file->fileSpec() : std::string();
    if (saved.empty()) return kNoFile;
    return FileSpecFromPath(saved.c_str(), out) == noErr ? static_cast<OSErr>(noErr) : static_cast<OSErr>(kNoFile);
}

PictureEntryMap* documentPictureEntryMap(const DocumentRecord& record) {
    return record.model->pictureRegistry ? &record.model->pictureRegistry->entryMap() : nullptr;
}

int32_t appendDocumentEntry(DocumentRecord& record, DocumentEntryRequest* request) {
    // The bit is set before the comparison because stored entries carry it too: 10 20 00 30 is
    // compared as 10 20 01 30. Each way out has to clear it in the request again.
    request->entry[2] |= kEntryBusyBit;
    Handle list = record.entryList;
    const int32_t size = list ? HandleSize(list) : 0;
    // Only the last entry is compared: an immediate repeat is dropped with success, while the same
    // entry further back is stored once more.
    if (size >= 4 && std::memcmp(*list + size - 4, request->entry, 4) == 0) {
        request->entry[2] &= ~kEntryBusyBit;
        return 0;
    }
    if (!list || HandleResize(list, size + 4) != noErr) {
        // Without a list no memory call was made, so there is no last error to fetch and
        // memFullErr stands in.
        const OSErr error = list ? MemoryLastError() : static_cast<OSErr>(memFullErr);
        MemoryErrorRaise(error);
        request->entry[2] &= ~kEntryBusyBit;
        return error;
    }
    uint8_t stored[4];
    std::memcpy(stored, request->entry, 4);
    if (request->kind != kEntryKindUnconverted) convertEntry(stored, request->kind);
    stored[2] |= kEntryBusyBit;
    // The resize may have moved the block, so *list is read afresh. The old size is the offset of
    // the new entry.
    std::memcpy(*list + size, stored, 4);
    request->entry[2] &= ~kEntryBusyBit;
    return 0;
}

int32_t loadDocumentItemData(DocumentRecord& record) {
    ApiCall call;
    DocumentSwitch guard(record.documentIndex);
    const int32_t count = record.spreads ? HandleSize(record.spreads) / static_cast<int32_t>(sizeof(ItemObject*)) : 0;
    // The index counts from 0, so the walk starts at the third spread of the table.
    for (int32_t i = 2; i < count; ++i) {
        const auto* spread = static_cast<const SpreadRecord*>(HandleAs<ItemObject*>(record.spreads)[i]);
        for (ItemObject* item = spread ? spread->firstItem : nullptr; item; item = item->next) {
            if (item->kind == kItemPictureBox) {
                // A picture error ends the load at once and leaves the items after it unloaded.
                if (const int32_t error = loadPictureData(item)) return call.fail(error);
                if (const int32_t error = loadPictureBlock(item)) return call.fail(error);
            } else if (item->kind == kItemTextBox && !item->previousBox) {
                // Only the first box of a linked chain gets here, so a story is not loaded once
                // for each box. The bit is set even when there is no data to load.
                item->storyStateFlags |= kStoryReadBit;
                if (item->dataCount > 0) loadItemData(item);
            } else if (item->kind == kItemLine && item->dataCount > 0) {
                loadItemData(item);
            }
        }
    }
    // Text and line loads do not stop the walk, so the result is whatever error code stands at the
    // end.
    return lastErrorCode();
}

void releaseStandaloneView(DocumentRecord& record) {
    delete record.standaloneView;
    // Clearing the pointer makes a second release harmless, since deleting null does nothing.
    record.standaloneView = nullptr;
}

StandaloneViewState* resetStandaloneView(DocumentRecord& record) {
    delete record.standaloneView;
    // The record owns the new state; the returned pointer is good until the next reset or release.
    record.standaloneView = new StandaloneViewState{};
    return record.standaloneView;
}
