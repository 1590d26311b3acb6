// Record handles of dash and stripe definitions and their add-on entries.
#include "pictures/frames/dash_style_definitions.h"

#include <cstring>
#include <string>
#include <utility>

#include "document/current_document.h"
#include "document/document_model.h"
#include "document/document_record.h"
#include "resources/colour_store.h"
#include "resources/default_lists.h"
#include "resources/resource_list.h"
#include "resources/resource_tables.h"
#include "toolbox/api_error.h"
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
            currentDashHandle(&owned_);
            records_ = owned_;
        }
    }
    ~RecordsOrCurrent() { HandleDispose(owned_); }
    RecordsOrCurrent(const RecordsOrCurrent&) = delete;
    RecordsOrCurrent& operator=(const RecordsOrCurrent&) = delete;
    Handle get() const { return records_; }

private:
    Handle records_ = nullptr;
    Handle owned_ = nullptr;
};

bool copyOut(Handle records, int32_t index, DashStripeRecord* out) {
    if (!out || !records || index < 0 || index >= dashRecordCount(records)) return false;
    *out = recordAt(records, index);
    return true;
}
}  // namespace

int32_t dashRecordCount(Handle records) { return records && *records ? HandleSize(records) / kRecordSize : 0; }

bool currentDashHandle(Handle* out) {
    *out = nullptr;
    if (DashStyleList* list = documentDashList()) {
        *out = recordsToHandle(*list, kRecordSize);
        return false;
    }
    DashStyleList defaults;
    loadResourceList(defaults, kResourceDashes, kDefaultListId);
    *out = recordsToHandle(defaults, kRecordSize);
    return true;
}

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

int32_t addDashRecordToHandle(Handle records, const DashStripeRecord* record) {
    if (!isValidDashRecord(record)) return kInvalidDashRecord;
    if (dashRecordCount(records) >= kDashStyleLimit) return kDashListFull;
    if (!records) return kInvalidDashRecord;
    DashStyleList list;
    readDashStylesFromHandle(list, records);
    int32_t at = -1;
    if (const int32_t err = list.addRawRecord(record, -1, &at)) return err;
    Handle written = recordsToHandle(list, kRecordSize);
    if (!written) return memFullErr;
    const int32_t size = HandleSize(written);
    if (HandleResize(records, size) == noErr) std::memcpy(*records, *written, static_cast<size_t>(size));
    HandleDispose(written);
    return 0;
}

int32_t apiAddDashRecord(const DashStripeRecord* record, Handle records) {
    ApiCall call;
    if (records) return addDashRecordToHandle(records, record);
    if (!isValidDashRecord(record)) return kInvalidDashRecord;
    if (DashStyleList* list = documentDashList()) {
        if (list->count() >= kDashStyleLimit) return kDashListFull;
        UndoGroupScope group(0, 0, nullptr);
        return list->addRawRecord(record, -1, nullptr);
    }
    // No document: the default list takes it and is stored again.
    DashStyleList defaults;
    loadResourceList(defaults, kResourceDashes, kDefaultListId);
    if (defaults.count() >= kDashStyleLimit) return kDashListFull;
    if (const int32_t err = defaults.addRawRecord(record, -1, nullptr)) return err;
    return storeListAsDefault(defaults, kResourceDashes);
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
