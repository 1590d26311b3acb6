#include "modules/document_settings_exchange.h"

#include <cstring>

#include "document/default_layout_settings.h"
#include "document/document_record.h"
#include "document/document_table.h"
#include "document/layout_type_settings.h"
#include "document/layout_view.h"
#include "document/new_layout_defaults.h"
#include "fonts/hyphenation_methods.h"
#include "modules/preferences_file.h"
#include "toolbox/api_error.h"
#include "toolbox/resource_file_scope.h"
#include "toolbox/resources.h"
#include "undo/kind_undo_record.h"
#include "undo/undo_stack.h"

namespace {

DocumentPreferences gOwnDefaults{};
DocumentPreferences* gOverride = nullptr;

// Points the defaults of the layout code at the record in force, so that what reads the
// defaults through it sees the dialog's working copy too.
void publishRecordInForce() { setDefaultDocumentSettings(currentDocumentPreferences()); }

DocumentRecord* documentOfId(int32_t id) {
    if (!documentTableBuilt()) return nullptr;
    DocumentTable& table = documentTable();
    const DocumentIndex index = table.documentIndexOfId(DocumentId(id));
    if (!table.isValidDocumentIndex(index) || !table.isDocumentSlotInUse(index)) return nullptr;
    return table.documentAtIndex(index);
}

int32_t entryCount(Handle table) { return table ? HandleSize(table) / kMethodEntrySize : 0; }

// A copy of the table without the entries that are not in use; null on a memory failure.
Handle inUseCopy(Handle table) {
    Handle copy = HandleNew(0);
    if (!copy) return nullptr;
    const int32_t count = entryCount(table);
    int32_t kept = 0;
    for (int32_t i = 0; i < count; ++i) {
        if ((*table)[i * kMethodEntrySize + kMethodEntryInUse] == 0) continue;
        if (HandleSetSizeChecked(copy, (kept + 1) * kMethodEntrySize) != noErr) {
            HandleDispose(copy);
            return nullptr;
        }
        std::memcpy(*copy + kept * kMethodEntrySize, *table + i * kMethodEntrySize, kMethodEntrySize);
        ++kept;
    }
    return copy;
}


// The settings of one document as they were before a preference dialog's change and
// after it.
class DocumentPreferencesRecord : public DocumentKindUndoRecord {
public:
    DocumentPreferencesRecord(int16_t kind, int32_t documentId, const DocumentPreferences& before,
                              const DocumentPreferences& after)
        : DocumentKindUndoRecord(kind, 0), documentId_(documentId), before_(before), after_(after) {}
    void undoBody(int16_t) override { apply(before_); }
    void redoBody() override { apply(after_); }

private:
    void apply(const DocumentPreferences& record) const {
        if (DocumentRecord* document = documentOfId(documentId_)) mergeIntoDocument(*document, record);
    }
    int32_t documentId_;
    DocumentPreferences before_;
    DocumentPreferences after_;
};
constexpr int16_t kDocumentSettingsUndoKind = 21;

}  // namespace

void packDocumentPreferences(DocumentRecord& document, DocumentPreferences* record) {
    *record = DocumentPreferences{};
    if (document.layoutView)
        packViewState(*document.layoutView, record);
    else
        packDocumentSettings(document, kFixedOne, 0, record);
    uint16_t word0 = prefField<uint16_t>(*record, 0);
    word0 = static_cast<uint16_t>((word0 & ~0x60u) | ((uint16_t(document.viewWord) & 3u) << 5));
    setPrefField(*record, 0, word0);
    // The layout keeps its units where its rulers and file read them.
    setPrefField(*record, kPreferenceHorizontalUnit, document.settings.horizontalUnit);
    setPrefField(*record, kPreferenceVerticalUnit, document.settings.verticalUnit);
}

void mergeIntoDocument(DocumentRecord& document, const DocumentPreferences& record) {
    DocumentPreferences local{};
    if (document.layoutView)
        packViewState(*document.layoutView, &local);
    else
        packDocumentSettings(document, kFixedOne, 0, &local);
    mergeDocumentPreferences(&local, &record);
    unpackIntoDocument(local, document);
    document.settings.horizontalUnit = prefField<uint8_t>(local, kPreferenceHorizontalUnit);
    document.settings.verticalUnit = prefField<uint8_t>(local, kPreferenceVerticalUnit);
    if (document.layoutView) unpackViewState(*document.layoutView, local);
}

void applyDefaultDocumentSetup(Handle defaults, DocumentRecord& document) {
    if (!defaults || HandleSize(defaults) < kDocumentPreferencesSize) return;
    DocumentPreferences record;
    std::memcpy(static_cast<void*>(&record), *defaults, sizeof record);
    mergeIntoDocument(document, record);
}

void recordDocumentPreferencesStep(DocumentRecord& document, const DocumentPreferences& before) {
    DocumentPreferences after{};
    packDocumentPreferences(document, &after);
    UndoRecord* record = new DocumentPreferencesRecord(kDocumentSettingsUndoKind, document.documentId, before, after);
    pushUndoRecord(record);
    endUndoGroup();
}

void usePreferencesFile() {
    if (preferencesFileRef >= 0) ResourceUseFile(preferencesFileRef);
}

void saveDefaultPreferences() {
    Handle defaults = newLayoutDefaults();
    if (!defaults || preferencesFileRef < 0 || ResourceHomeFile(defaults) != preferencesFileRef) return;
    saveNewLayoutDefaults();
}

DocumentPreferences* exchangeRecord(const DocumentSettingsExchange& block) {
    return static_cast<DocumentPreferences*>(ObjectFromRefOfKind(block.record, kDocumentPreferencesRefKind));
}

Handle exchangeMethods(const DocumentSettingsExchange& block) { return Handle::fromRef(block.methods); }

void setExchangeMethods(DocumentSettingsExchange& block, Handle methods) { block.methods = methods.ref(); }

DocumentPreferences* currentDocumentPreferences() {
    if (gOverride) return gOverride;
    if (Handle defaults = newLayoutDefaults(); defaults && HandleSize(defaults) >= kDocumentPreferencesSize)
        return HandleAs<DocumentPreferences>(defaults);
    return &gOwnDefaults;
}

DocumentPreferences* setCurrentDocumentPreferences(DocumentPreferences* record) {
    DocumentPreferences* previous = gOverride;
    gOverride = record;
    publishRecordInForce();
    return previous;
}

Handle preferencesMethodTable() {
    ResourceCurrentFileScope restore;
    usePreferencesFile();
    if (preferencesFileRef < 0) return nullptr;
    return ResourceGet1(kHyphenationResource, kHyphenationResourceId);
}

void mergeDocumentPreferences(DocumentPreferences* destination, const DocumentPreferences* source) {
    if (!destination || !source) return;
    DocumentPreferences& d = *destination;
    const DocumentPreferences& s = *source;
    auto bit = [&](int32_t offset, int b) { setPrefBit(d, offset, b, prefBit(s, offset, b)); };
    auto byte = [&](int32_t offset) { setPrefField(d, offset, prefField<uint8_t>(s, offset)); };
    auto word = [&](int32_t offset) { setPrefField(d, offset, prefField<uint16_t>(s, offset)); };
    auto longWord = [&](int32_t offset) { setPrefField(d, offset, prefField<int32_t>(s, offset)); };
    bit(0, 3);
    byte(54);
    byte(55);
    bit(0, 10);
    bit(2, 11);
    longWord(72);
    word(60);
    bit(4, 14);
    bit(2, 13);
    bit(2, 1);
    byte(kPreferenceVerticalUnit);
    byte(kPreferenceHorizontalUnit);
    bit(2, 8);
    longWord(88);
    longWord(384);
    longWord(92);
    // The fields of the other panes, which the record stores as they are.
    bit(0, 0);
    bit(0, 4);
    bit(0, 9);
    bit(0, 11);
    bit(0, 13);
    bit(0, 14);
    bit(0, 15);
    byte(6);
    for (int32_t offset : {68, 80, 84, 96, 148, 192, 228, 232, 236, 240}) longWord(offset);
    for (int32_t offset = 152; offset <= 188; offset += 4) longWord(offset);
    byte(244);
    for (int32_t offset = 248; offset < 264; offset += 4) longWord(offset);
    for (int32_t offset = 328; offset < 344; offset += 4) longWord(offset);
    word(264);
}

int32_t getDocumentSettings(int32_t documentId, DocumentSettingsExchange* block) {
    ApiCall call;
    if (!block) return call.fail(kApiOutOfRange);
    if (documentId == -1) return call.fail(kApiNoObject);
    if (block->version != kSettingsBlockVersion) return 12;
    DocumentPreferences* record = exchangeRecord(*block);
    // A reference that names no record (another kind of object, or one gone) is a bad block.
    if (block->record && !record) return call.fail(kApiOutOfRange);
    if (documentId != 0) {
        DocumentRecord* document = documentOfId(documentId);
        if (!document) return call.fail(kApiNoObject);
        if (record) packDocumentPreferences(*document, record);
        Handle copy = nullptr;
        if (Handle table = document->tagList.get(kDocumentMethodsTag)) {
            copy = table;
            if (HandleDuplicate(&copy) != noErr) return 12;
        }
        setExchangeMethods(*block, copy);
        const LayoutTypeSettings* merged = mergeDocumentChangeFlags(*document);
        if (merged) std::memcpy(block->changeFlags, merged, sizeof block->changeFlags);
        return 0;
    }
    if (record) *record = *currentDocumentPreferences();
    // The defaults' entries: 'HYPH' 500 of the preferences file, each in use and marked as
    // the file's, prepared by the hyphenation code. A file without the table gives none.
    Handle methods = preferencesMethodTable();
    if (!methods && ResourceLastError() != noErr && ResourceLastError() != resNotFound) return 12;
    if (methods) {
        {
            ResourceCurrentFileScope restore;
    usePreferencesFile();
            ResourceDetach(methods);
        }
        if (ResourceLastError() != noErr) return 12;
        for (int32_t i = 0; i < entryCount(methods); ++i) {
            (*methods)[i * kMethodEntrySize + kMethodEntryInUse] = 1;
            (*methods)[i * kMethodEntrySize + kMethodEntryFromPreferences] = 1;
        }
        checkHyphenationTable(methods);
    }
    setExchangeMethods(*block, methods);
    std::memcpy(block->changeFlags, &defaultLayoutTypeSettings(), sizeof block->changeFlags);
    block->changeFlags[1] &= ~0x04;
    block->changeFlags[5] &= ~0x01;
    block->changeFlags[2] &= ~0x01;
    return 0;
}

int32_t setDocumentSettings(int32_t documentId, DocumentSettingsExchange* block) {
    ApiCall call;
    if (documentId == -1) return call.fail(kApiNoObject);
    if (!block) return call.fail(kApiOutOfRange);
    if (block->version != kSettingsBlockVersion) return 12;
    const DocumentPreferences* record = exchangeRecord(*block);
    const Handle methods = exchangeMethods(*block);
    if ((block->record && !record) || (methods && !HandleIsValid(methods))) return call.fail(kApiOutOfRange);
    if (documentId != 0) {
        DocumentRecord* document = documentOfId(documentId);
        if (!document) return call.fail(kApiNoObject);
        if (record) mergeIntoDocument(*document, *record);
        if (HandleIsValid(methods)) {
            if (HandleSize(methods) == 0) {
                document->tagList.remove(kDocumentMethodsTag);
            } else {
                Handle kept = inUseCopy(methods);
                if (!kept) return 12;
                if (document->tagList.set(kDocumentMethodsTag, 0, kept) != noErr) {
                    HandleDispose(kept);
                    return 12;
                }
            }
        }
        std::memcpy(&document->typeSettings, block->changeFlags, sizeof block->changeFlags);
        mergeDocumentChangeFlags(*document);
        return 0;
    }
    mergeDocumentPreferences(currentDocumentPreferences(), record);
    if (HandleIsValid(methods)) {
        Handle kept = inUseCopy(methods);
        if (!kept) return 12;
        ResourceCurrentFileScope restore;
    usePreferencesFile();
        if (preferencesFileRef >= 0) {
            Handle stored = ResourceGet1(kHyphenationResource, kHyphenationResourceId);
            if (!stored) {
                stored = kept;
                ResourceAdd(stored, kHyphenationResource, kHyphenationResourceId, "");
                kept = nullptr;
            } else if (HandleSetSizeChecked(stored, HandleSize(kept)) != noErr) {
                HandleDispose(kept);
                return 12;
            } else {
                std::memcpy(*stored, *kept, size_t(HandleSize(kept)));
            }
            ResourceMarkChanged(stored);
            ResourceWrite(stored);
            ResourceRelease(stored);
        }
        if (kept) HandleDispose(kept);
    }
    return 0;
}
