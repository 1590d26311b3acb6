/*
 * Keeps one process-wide record of what the program asks of the interface: each request is
 * appended to a log that callers can read back in order. The cursor calls also track the current
 * id and a stack of saved ids, and a view invalidation is passed on at once to the installed
 * callback. Nothing here locks, so the calls must come from one thread.
 */
#include "toolbox/interface_requests.h"

namespace {
struct Requests {
    int32_t cursor = 0;
    std::vector<int32_t> saved;
    std::vector<InterfaceRequest> log;
};
Requests& requests() {
    static Requests r;
    return r;
}
}  // namespace

void SetCursorById(int32_t id) {
    requests().cursor = id;
    requests().log.push_back({InterfaceRequestKind::cursor, id});
}

int32_t CursorCurrentId() { return requests().cursor; }

void CursorSave() { requests().saved.push_back(requests().cursor); }

// With nothing saved, the cursor and the log stay as they are. Otherwise the restore goes through
// SetCursorById and so is logged as a cursor request too.
void CursorRestore() {
    auto& saved = requests().saved;
    if (saved.empty()) return;
    int32_t id = saved.back();
    saved.pop_back();
    SetCursorById(id);
}

void RequestUiUpdate(int32_t kind) { requests().log.push_back({InterfaceRequestKind::refresh, kind}); }

void RefreshMeasurements(int32_t value) {
    requests().log.push_back({InterfaceRequestKind::measurements, value});
}

void FlushUiUpdate() { requests().log.push_back({InterfaceRequestKind::flush, 0}); }

namespace {
DocumentViewsInvalidator gInvalidator = nullptr;
}  // namespace

void InvalidateDocumentViews(int32_t documentIndex, int32_t flag) {
    requests().log.push_back({InterfaceRequestKind::invalidateViews, documentIndex, flag});
    // The entry is logged first, so requests made by the callback land after it.
    if (gInvalidator) gInvalidator(documentIndex, flag);
}

DocumentViewsInvalidator setDocumentViewsInvalidator(DocumentViewsInvalidator invalidator) {
    DocumentViewsInvalidator previous = gInvalidator;
    gInvalidator = invalidator;
    return previous;
}

DocumentViewsInvalidator documentViewsInvalidator() { return gInvalidator; }

void InvalidateAll(int32_t region) { requests().log.push_back({InterfaceRequestKind::invalidateAll, region}); }

const std::vector<InterfaceRequest>& InterfaceRequestLog() { return requests().log; }

// The installed invalidator is kept.
void InterfaceRequestLogClear() {
    Requests& r = requests();
    r.log.clear();
    r.saved.clear();
    r.cursor = 0;
}
