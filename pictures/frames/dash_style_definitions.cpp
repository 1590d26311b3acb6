// Record handles of dash and stripe definitions and their add-on entries.
#include "pictures/frames/dash_style_definitions.h"

#include <cstring>
#include <string>
#include <utility>

#include "document/current_document.h"
#include "document/document_model.h"
#include "document/document_record.h"
#include "document/interface_context.h"
#include "colour/colour_value_text.h"
#include "resources/colour_store.h"
#include "resources/default_lists.h"
#include "resources/edit_session.h"
#include "resources/resource_list.h"
#include "resources/resource_tables.h"
#include "toolbox/alerts.h"
#include "toolbox/api_error.h"
#include "toolbox/interface_texts.h"
#include "toolbox/resources.h"
#include "toolbox/interface_requests.h"
#include "undo/kind_undo_record.h"
#include "undo/undo_stack.h"

namespace {
constexpr int32_t kRecordSize = static_cast<int32_t>(sizeof(DashStripeRecord));
constexpr int16_t kDefaultListId = 1;

DashStyleList* documentDashList() {
    DocumentRecord* document = currentDocument();
    return document && document->model ? dashesOf(document->model->resourceTables) : nullptr;
}

std::string nameOf(const DashStripeRecord& r) { return std::string(r.name, strnlen(r.name, sizeof r.name)); }

DashStripeRecord recordAt(Handle records, int32_t index) {
    DashStripeRecord r;
    std::memcpy(static_cast<void*>(&r), *records + static_cast<size_t>(index) * kRecordSize, sizeof r);
    return r;
}

// A record handle for an entry: the one given, or one of the current list that the
// holder disposes of.
class RecordsOrCurrent {
public:
    explicit RecordsOrCurrent(Handle given) : records_(given) {
        if (!records_) {
            ofDefaults_ = currentDashHandle(&owned_);
            records_ = owned_;
        }
    }
    ~RecordsOrCurrent() {
        // A default list's handle that could not be made was never counted out.
        if (ofDefaults_ && owned_) releaseDefaultDashHandle(false, owned_);
        else HandleDispose(owned_);
    }
    RecordsOrCurrent(const RecordsOrCurrent&) = delete;
    RecordsOrCurrent& operator=(const RecordsOrCurrent&) = delete;
    Handle get() const { return records_; }

private:
    Handle records_ = nullptr;
    Handle owned_ = nullptr;
    bool ofDefaults_ = false;
};

bool copyOut(Handle records, int32_t index, DashStripeRecord* out) {
    if (!out || !records || index < 0 || index >= dashRecordCount(records)) return false;
    *out = recordAt(records, index);
    return true;
}

// A record as a module gives it, its name ended within its field, so that the list never
// reads past the name.
DashStripeRecord withEndedName(const DashStripeRecord& given) {
    DashStripeRecord r = given;
    if (!std::memchr(r.name, 0, sizeof r.name)) r.name[sizeof r.name - 1] = 0;
    return r;
}

// Writes the list's records over the handle's; the handle is left as it was when memory
// runs out (the memory error is the answer).
int32_t writeListInto(const DashStyleList& list, Handle records) {
    Handle written = recordsToHandle(list, kRecordSize);
    if (!written) return memFullErr;
    const int32_t size = HandleSize(written);
    const int32_t err = HandleResize(records, size);
    if (err == noErr && size > 0) std::memcpy(*records, *written, static_cast<size_t>(size));
    HandleDispose(written);
    return err;
}

// Runs an edit on the list a handle holds, or on the current list (the document's inside
// an undo group, else the default list, stored again), and keeps what it changed. edit
// answers whether it changed the list.
constexpr int32_t kDashListsUiUpdate = 17;
// The item palette's refresh of the current item, forced (its frame pane shows the styles).
constexpr int16_t kForcedCurrentItemPane = 998;

// The style lists, menus and the palette show the current list again.
void refreshDashListViews() {
    interfaceRefreshItemPane(kForcedCurrentItemPane, 0);
    RequestUiUpdate(kDashListsUiUpdate);
}

template <class Edit>
void editDashList(Handle records, Edit edit) {
    if (records) {
        DashStyleList list;
        readDashStylesFromHandle(list, records);
        if (edit(list)) writeListInto(list, records);
        return;
    }
    if (DashStyleList* list = documentDashList()) {
        UndoGroupScope group(0, 0, nullptr);
        if (edit(*list)) refreshDashListViews();
        return;
    }
    DashStyleList defaults;
    loadResourceList(defaults, kResourceDashes, kDefaultListId);
    if (!edit(defaults)) return;
    storeListAsDefault(defaults, kResourceDashes);
    refreshDashListViews();
}
}  // namespace

int32_t dashRecordCount(Handle records) { return records && *records ? HandleSize(records) / kRecordSize : 0; }

DashStyleList* currentDashList(std::unique_ptr<DashStyleList>& loaded) {
    loaded.reset();
    if (DashStyleList* list = documentDashList()) return list;
    loaded = std::make_unique<DashStyleList>();
    loadResourceList(*loaded, kResourceDashes, kDefaultListId);
    return loaded.get();
}

namespace {
// The record handles of the default list handed out while no document is open.
int16_t gDefaultHandleUses = 0;
}  // namespace

bool currentDashHandle(Handle* out) {
    std::unique_ptr<DashStyleList> loaded;
    *out = recordsToHandle(*currentDashList(loaded), kRecordSize);
    if (loaded && *out && gDefaultHandleUses < INT16_MAX) ++gDefaultHandleUses;
    return loaded != nullptr;
}

void releaseDefaultDashHandle(bool ofDocument, Handle records) {
    if (ofDocument) return;
    if (!records) {
        if (gDefaultHandleUses < INT16_MAX) ++gDefaultHandleUses;
        return;
    }
    // Every handed-out handle is a copy of its own: each is disposed as it comes back.
    if (gDefaultHandleUses > 0) --gDefaultHandleUses;
    HandleDispose(records);
}

int32_t defaultDashHandleUses() { return gDefaultHandleUses; }

void sortDashRecords(Handle records) {
    const int32_t n = dashRecordCount(records);
    auto before = [](const DashStripeRecord& a, const DashStripeRecord& b) {
        if (a.kind != b.kind) return a.kind < b.kind;
        return CStrCompare(nameOf(a), nameOf(b)) < 0;
    };
    for (int32_t i = 0; i + 1 < n; ++i) {
        int32_t least = i;
        for (int32_t j = i + 1; j < n; ++j)
            if (before(recordAt(records, j), recordAt(records, least))) least = j;
        if (least == i) continue;
        const DashStripeRecord a = recordAt(records, i), b = recordAt(records, least);
        std::memcpy(*records + static_cast<size_t>(i) * kRecordSize, &b, sizeof b);
        std::memcpy(*records + static_cast<size_t>(least) * kRecordSize, &a, sizeof a);
    }
}

DashStripeRecord* recordInHandleById(Handle records, int32_t id) {
    if (dashRecordCount(records) == 0) return nullptr;
    DashStyleList list;
    readDashStylesFromHandle(list, records);
    const int32_t index = list.resourceIndexOfId(id);
    if (index < 0 || index >= dashRecordCount(records)) return nullptr;
    return reinterpret_cast<DashStripeRecord*>(*records + static_cast<size_t>(index) * kRecordSize);
}

DashStripeRecord* recordInHandleByIdOrSolid(Handle records, int32_t id) {
    DashStripeRecord* r = recordInHandleById(records, id);
    return r ? r : recordInHandleById(records, 0);
}

int32_t addDashRecordToHandle(Handle records, const DashStripeRecord* record, bool refresh) {
    if (!isValidDashRecord(record)) return kInvalidDashRecord;
    if (dashRecordCount(records) >= kDashStyleLimit) return kDashListFull;
    if (!records) return kInvalidDashRecord;
    DashStyleList list;
    readDashStylesFromHandle(list, records);
    const DashStripeRecord copy = withEndedName(*record);
    if (const int32_t err = list.addRawRecord(&copy, -1, nullptr)) return err;
    if (const int32_t err = writeListInto(list, records)) return err;
    if (refresh) afterDashListChange(records);
    return 0;
}

void afterDashListChange(Handle records) {
    if (!documentDashList()) {
        DashStyleList defaults;
        readDashStylesFromHandle(defaults, records);
        storeListAsDefault(defaults, kResourceDashes);
    }
    refreshDashListViews();
}

int32_t dashIndexByName(const DashStyleList& list, const std::string& name) {
    const int32_t at = list.findResourceByName(name);
    return at < list.end() ? at : -1;
}

int32_t deleteDashAtIndex(DashStyleList& list, int32_t index) {
    if (index < 0 || index >= list.count()) return 0;
    ResourceObject* entry = list.resourceAtIndex(index);
    return list.removeResource(entry, 0);
}

int32_t apiAddDashRecord(const DashStripeRecord* record, Handle records) {
    ApiCall call;
    if (records) return addDashRecordToHandle(records, record);
    if (!isValidDashRecord(record)) return kInvalidDashRecord;
    const DashStripeRecord copy = withEndedName(*record);
    int32_t result = 0;
    editDashList(nullptr, [&](DashStyleList& list) {
        result = list.count() >= kDashStyleLimit ? kDashListFull : list.addRawRecord(&copy, -1, nullptr);
        return result == 0;
    });
    return result;
}

bool apiDeleteDashRecord(int32_t id, Handle records) {
    ApiCall call;
    if (id == 0) return false;
    bool taken = true;
    editDashList(records, [&](DashStyleList& list) {
        const int32_t at = list.resourceIndexOfId(id);
        taken = deleteDashAtIndex(list, at) == 0;
        return at >= 0 && taken;
    });
    return taken;
}

bool apiReplaceDashRecord(int32_t id, const DashStripeRecord* record, Handle records) {
    ApiCall call;
    if (id == 0 || !isValidDashRecord(record)) return false;
    const DashStripeRecord copy = withEndedName(*record);
    bool stored = false;
    editDashList(records, [&](DashStyleList& list) {
        const int32_t at = list.resourceIndexOfId(id);
        stored = at >= 0 && list.storeResourceRecord(*list.resourceAtIndex(at), &copy, 1) == 0;
        return stored;
    });
    return stored;
}

Handle apiNewDashHandle(uint8_t defaults) {
    ApiCall call;
    if (defaults) {
        DashStyleList list;
        loadResourceList(list, kResourceDashes, kDefaultListId);
        return recordsToHandle(list, kRecordSize);
    }
    std::unique_ptr<DashStyleList> loaded;
    const DashStyleList* list = currentDashList(loaded);
    const int32_t at = list->resourceIndexOfId(0);
    Handle h = HandleNew(at >= 0 ? kRecordSize : 0);
    if (h && at >= 0)
        std::memcpy(*h, &static_cast<const DashResource*>(list->resourceAtIndex(at))->record, sizeof(DashStripeRecord));
    return h;
}

bool apiDashRecordById(int32_t id, DashStripeRecord* out, Handle records) {
    ApiCall call;
    RecordsOrCurrent list(records);
    const DashStripeRecord* r = recordInHandleById(list.get(), id);
    if (!r || !out) return r != nullptr;
    std::memcpy(static_cast<void*>(out), r, sizeof *out);
    return true;
}

bool apiDashRecordAtIndex(int32_t index, DashStripeRecord* out, Handle records) {
    ApiCall call;
    RecordsOrCurrent list(records);
    return copyOut(list.get(), index, out);
}

bool apiDashRecordByName(const char* name, DashStripeRecord* out, Handle records) {
    ApiCall call;
    if (!name) return false;
    RecordsOrCurrent list(records);
    const int32_t n = dashRecordCount(list.get());
    for (int32_t i = 0; i < n; ++i)
        if (CStrCompareNoCase(nameOf(recordAt(list.get(), i)), name) == 0) return out ? copyOut(list.get(), i, out) : true;
    return false;
}

int32_t apiDashRecordCount(Handle records) {
    ApiCall call;
    RecordsOrCurrent list(records);
    return dashRecordCount(list.get());
}

DashStripeRecord* apiRecordInHandle(Handle records, int32_t id) {
    ApiCall call;
    return recordInHandleById(records, id);
}

int32_t loadEditableDashList(DashEditList& session) {
    session.clear();
    if (DashStyleList* list = documentDashList()) {
        copyListIntoSession(session, *list);
        return 0;
    }
    return loadDefaultDashes(session);
}

namespace {

// The current document's dash list as it was before a commit: undo and redo each swap it
// with the list the document holds, so every style comes back with its id and record.
class DashListSnapshotRecord : public DocumentKindUndoRecord {
public:
    explicit DashListSnapshotRecord(const DashStyleList& before) : DocumentKindUndoRecord(kUndoChangeKind, 0) {
        copyList(kept_, before);
    }
    void undoBody(int16_t flag) override {
        swapWithDocument();
        KindUndoRecord::undoBody(flag);
    }
    void redoBody() override {
        swapWithDocument();
        KindUndoRecord::redoBody();
    }

private:
    static constexpr int16_t kUndoChangeKind = 14;
    void swapWithDocument() {
        // The record's document is current while it is undone or redone.
        DashStyleList* present = documentDashList();
        if (!present || present->busy()) return;
        DashStyleList now;
        copyList(now, *present);
        copyList(*present, kept_);
        copyList(kept_, now);
        refreshDashListViews();
    }
    // Every style of the source in its order, under its id, and the list's header word.
    static void copyList(DashStyleList& to, const DashStyleList& from) {
        to.removeAll(1);
        for (int32_t i = 0; i < from.count(); ++i) {
            const ResourceObject* entry = from.resourceAtIndex(i);
            to.addResource(*entry, entry->id, nullptr);
        }
        to.headerWord = from.headerWord;
    }
    DashStyleList kept_;
};

}  // namespace

int32_t commitDashEditList(DashEditList& session, DashStyleList* documentList) {
    if (documentList) {
        // The list before the change, a record of the undo action the caller holds.
        UndoRecord* record = new DashListSnapshotRecord(*documentList);
        pushUndoRecord(record);
        endUndoGroupImpl();
        applyEditSession(session, *documentList);
        return 0;
    }
    // The session's changes go into the stored defaults, the list it was filled from.
    DashStyleList defaults;
    loadResourceList(defaults, kResourceDashes, kDefaultListId);
    applyEditSession(session, defaults);
    return storeListAsDefault(defaults, kResourceDashes);
}

int32_t saveDefaultDashList(DashEditList& session) {
    const int32_t result = documentDashList() ? 0 : commitDashEditList(session, nullptr);
    refreshDashListViews();
    return result;
}

namespace {
// The built-in default styles that have copies, and what the last synchronisation found.
constexpr int32_t kFirstCopiedStyle = 1, kLastCopiedStyle = 4;
bool gCopyPresent[kLastCopiedStyle] = {};
int16_t gCopyMode = 0;

const DashStripeRecord* recordOfId(const DashStyleList& list, int32_t id) {
    const int32_t at = list.resourceIndexOfId(id);
    return at < 0 ? nullptr : &static_cast<const DashResource*>(list.resourceAtIndex(at))->record;
}

// The record of the list's style id renamed as its copy; false for an id the list lacks or
// a name that the suffix would carry past its field.
bool suffixedCopy(const DashStyleList& list, int32_t id, DashStripeRecord* out) {
    const DashStripeRecord* r = recordOfId(list, id);
    if (!r) return false;
    const std::string name = nameOf(*r) + kDefaultStyleCopySuffix;
    if (name.size() >= sizeof out->name) return false;
    *out = *r;
    std::memset(out->name, 0, sizeof out->name);
    std::memcpy(out->name, name.data(), name.size());
    return true;
}

DashStyleList loadedDefaults() {
    DashStyleList defaults;
    loadResourceList(defaults, kResourceDashes, kDefaultListId);
    return defaults;
}
}  // namespace

bool defaultStyleCopyName(const DashStyleList& defaults, std::string* out, int32_t id) {
    if (out) out->clear();
    DashStripeRecord copy;
    if (!suffixedCopy(defaults, id, &copy)) return false;
    if (out) *out = nameOf(copy);
    return true;
}

bool findDefaultStyleCopy(int32_t id, DashStripeRecord* out, const DashStyleList& list) {
    std::string name;
    if (!defaultStyleCopyName(loadedDefaults(), &name, id)) return false;
    const int32_t at = dashIndexByName(list, name);
    if (at < 0) return false;
    if (out) *out = static_cast<const DashResource*>(list.resourceAtIndex(at))->record;
    return true;
}

void syncDefaultStyleCopies(DashStyleList* given, int16_t mode) {
    if (mode == gCopyMode || (mode != kRecordDefaultCopies && mode != kRestoreDefaultCopies)) return;
    DashStyleList defaults;
    DashStyleList* list = given;
    if (!list) {
        loadResourceList(defaults, kResourceDashes, kDefaultListId);
        list = &defaults;
    }
    bool changed = false;
    for (int32_t id = kFirstCopiedStyle; id <= kLastCopiedStyle; ++id) {
        bool& present = gCopyPresent[id - 1];
        if (mode == kRecordDefaultCopies) {
            present = findDefaultStyleCopy(id, nullptr, *list);
            continue;
        }
        if (present) continue;
        // The copy goes, found by its name: the style of the id itself is the original.
        std::string name;
        if (!defaultStyleCopyName(loadedDefaults(), &name, id)) continue;
        const int32_t at = dashIndexByName(*list, name);
        if (at >= 0 && deleteDashAtIndex(*list, at) == 0) changed = true;
    }
    gCopyMode = mode;
    if (!given && changed) storeListAsDefault(defaults, kResourceDashes);
}

int32_t addDefaultStyleCopy(int32_t id, DashStyleList& list) {
    DashStripeRecord copy;
    if (!suffixedCopy(loadedDefaults(), id, &copy)) return id;
    constexpr int32_t kCopyOfLastStyle = 4;
    constexpr int16_t kRoundExtendedCap = 3;
    if (id == kCopyOfLastStyle) copy.capStyle = kRoundExtendedCap;
    const std::string name = nameOf(copy);
    for (int32_t i = 0; i < list.count(); ++i) {
        const ResourceObject* entry = list.resourceAtIndex(i);
        if (CStrCompareNoCase(nameOf(static_cast<const DashResource*>(entry)->record), name) == 0) return entry->id;
    }
    copy.originMark = kDefaultStyleCopyMark;
    int32_t at = -1;
    if (list.addRawRecord(&copy, -1, &at) != 0 || at < 0) return id;
    return list.resourceAtIndex(at)->id;
}

bool dashListFull(const DashStyleList& list) {
    constexpr int16_t kWarningList = 507, kTooManyStylesText = 86;
    constexpr int32_t kDashLimitText = 244, kInformKind = 512, kWarningIcon = 48;
    if (list.count() < kDashStyleLimit) return false;
    char text[256] = {};
    LoadIndexedCString(text, kWarningList, kTooManyStylesText);
    const std::string message = ReplaceParamInText(text, InterfaceStringText(kDashLimitText), "");
    ShowMessageBox(kInformKind, kWarningIcon, message.c_str(), 0);
    return true;
}
