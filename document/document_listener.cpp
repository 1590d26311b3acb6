/*
 * Delivers a document's events to the listeners registered with its record. The broadcasters share
 * one walk, which calls a single operation on each listener, either named directly or reached
 * through a notification object that applies itself to the listener. The listener sets live in the
 * record and hold plain pointers, so a listener has to be removed before it is destroyed. The
 * entry that takes a document id finds the record through the document table and then broadcasts
 * like the others.
 */
#include "document/document_listener.h"

#include <vector>

#include "document/document_record.h"
#include "document/document_table.h"
#include "items/current_item.h"
#include "toolbox/api_error.h"

namespace {

class ClosingNotification : public DocumentNotification {
public:
    void applyTo(DocumentListener& listener) const override { listener.documentClosing(); }
};

// Every broadcast walks the set in its order. A listener that a call removes is not told
// afterwards; listeners added during a walk wait for the next one.
template <typename Call>
void walk(DocumentRecord& record, Call call) {
    // Copied because a called listener may add or remove entries, which would disturb a loop over
    // the set itself.
    const std::vector<DocumentListener*> snapshot(record.listeners.begin(), record.listeners.end());
    // Membership is looked up again before each call, by pointer value alone, so a listener
    // removed and destroyed earlier in the walk is not touched. With A, B and C registered, if A
    // removes B, then B is skipped and C is still told. The record itself must outlive the walk,
    // as its set is read after each call.
    for (DocumentListener* listener : snapshot)
        if (record.listeners.count(listener)) call(*listener);
}

}  // namespace

const DocumentNotification& documentClosingNotification() {
    // Never destroyed: documents still close while the program's statics go.
    static const ClosingNotification* const notification = new ClosingNotification;
    return *notification;
}

void ItemViewNotification::applyTo(DocumentListener& listener) const {
    // Runs once for each listener reached, and each answer replaces the last error set before it.
    // After answers 5 and then 0 the last error is 0: the listener told last decides.
    const int32_t answer = listener.itemViewEvent(item_, a_, b_, value_, byte_);
    setLastError(answer, 0);
}

void addDocumentListener(DocumentRecord& record, DocumentListener* listener) {
    // Null is dropped here, which lets walk dereference its entries without a test.
    if (listener) record.listeners.insert(listener);
}
void removeDocumentListener(DocumentRecord& record, DocumentListener* listener) {
    // Erases by value, so removing a listener that is not registered does nothing.
    record.listeners.erase(listener);
}
void addModifiedStateListener(DocumentRecord& record, ModifiedStateListener* listener) {
    if (listener) record.modifiedListeners.insert(listener);
}
void removeModifiedStateListener(DocumentRecord& record, ModifiedStateListener* listener) {
    record.modifiedListeners.erase(listener);
}

void broadcastNotification(DocumentRecord& record, const DocumentNotification& notification) {
    // Goes through the listener's applyNotification, not straight to applyTo, so a listener can
    // override how it takes notifications. The default hands the listener back to the
    // notification, which picks the operation to call.
    walk(record, [&](DocumentListener& l) { l.applyNotification(notification); });
}

void notifyItemViewControls(DocumentRecord& record, ItemObject* item, int32_t a, int32_t b,
                            int16_t value, uint8_t byte) {
    broadcastNotification(record, ItemViewNotification(item, a, b, value, byte));
}

// The body names the record r, so each parameter list below must call it r too. The arguments are
// pasted into the call and passed anew to each listener; what a pointer argument refers to is
// therefore shared by all of them.
#define BROADCAST(name, operation, params, args)                                  \
    void name params { walk(r, [&](DocumentListener& l) { l.operation args; }); }
BROADCAST(broadcastLinesRecomposed, linesRecomposed,
          (DocumentRecord& r, int32_t a, int32_t b, int32_t c), (a, b, c))
BROADCAST(broadcastItemChanged, itemChanged,
          (DocumentRecord& r, ItemObject* item, int32_t event, int32_t flag), (item, event, flag))
BROADCAST(broadcastItemEdited, itemEdited,
          (DocumentRecord& r, ItemObject* item, int32_t a, void* o, int32_t b), (item, a, o, b))
BROADCAST(broadcastItemsEdited, itemsEdited,
          (DocumentRecord& r, int32_t a, void* o, int32_t b, void* p), (a, o, b, p))
BROADCAST(broadcastItemTouched, itemTouched, (DocumentRecord& r, ItemObject* item), (item))
BROADCAST(broadcastItemRegionChanged, itemRegionChanged,
          (DocumentRecord& r, ItemObject* item, const RegionRef* region, int32_t flag), (item, region, flag))
BROADCAST(broadcastItemNoticed, itemNoticed, (DocumentRecord& r, ItemObject* item), (item))
BROADCAST(broadcastItemDeleted, itemDeleted,
          (DocumentRecord& r, ItemObject* item, int32_t a, void* o, int32_t b, int32_t c),
          (item, a, o, b, c))
BROADCAST(broadcastCurrentDocumentNotice, currentDocumentNotice, (DocumentRecord& r, int32_t v), (v))
BROADCAST(broadcastViewNotice, viewNotice, (DocumentRecord& r, int32_t v), (v))
BROADCAST(broadcastViewValueNotice, viewValueNotice, (DocumentRecord& r, int32_t v, void* p), (v, p))
BROADCAST(broadcastDocumentRefresh, documentRefresh, (DocumentRecord& r), ())
BROADCAST(broadcastDocumentChanged, documentChanged, (DocumentRecord& r), ())
BROADCAST(broadcastDocumentRenamed, documentRenamed, (DocumentRecord& r), ())
BROADCAST(broadcastWindowNotice, windowNotice, (DocumentRecord& r), ())
BROADCAST(broadcastCompositionNotice, compositionNotice, (DocumentRecord& r), ())
BROADCAST(broadcastModuleNotice, moduleNotice, (DocumentRecord& r, int32_t* a, int32_t* b, int32_t d),
          (a, b, d))
BROADCAST(broadcastViewRoutineNotice, viewRoutineNotice,
          (DocumentRecord& r, int16_t v, int32_t a, int32_t b, int32_t c), (v, a, b, c))
BROADCAST(broadcastViewSettingNotice, viewSettingNotice, (DocumentRecord& r, int32_t v), (v))
BROADCAST(broadcastItemSelectionNotice, itemSelectionNotice,
          (DocumentRecord& r, ItemObject* item, int32_t flag), (item, flag))
BROADCAST(broadcastControlNotice, controlNotice, (DocumentRecord& r, int32_t a, int32_t b), (a, b))
BROADCAST(broadcastGuideChanged, guideChanged,
          (DocumentRecord& r, int16_t kind, const GuideRecord& record, int32_t position), (kind, record, position))
BROADCAST(broadcastRulerOriginChanged, rulerOriginChanged, (DocumentRecord& r, int32_t axis), (axis))
#undef BROADCAST

void broadcastItemRemoved(DocumentRecord& r, ItemObject* item) {
    // Cleared before the walk, so listeners that ask for the current item while being told no
    // longer find the removed one.
    if (currentItem() == item) storeCurrentItem(nullptr);
    walk(r, [&](DocumentListener& l) { l.itemRemoved(item); });
}

int32_t notifyDocumentListenersById(int32_t documentId, int32_t a, int32_t b, int32_t,
                                    int32_t d) {
    clearLastError();
    // -1 is the id of a document that the table has not numbered yet, so it cannot name one. Error
    // 4 is recorded and reported as well as returned.
    if (documentId == -1) {
        setLastError(4);
        reportApiError();
        return 4;
    }
    // Comes before documentTable(), so the call does not ask for a table that has not been built.
    if (!documentTableBuilt()) return 0;
    DocumentTable& table = documentTable();
    const DocumentIndex index = table.documentIndexOfId(documentId);
    // The sign test comes first, so a negative index, meaning no document, never reaches the
    // validity check.
    if (index < 0 || !table.isValidDocumentIndex(index)) return 0;
    // Listeners get the addresses of this call's own copies of a and b. What one listener writes
    // there is seen by those told after it, but does not come back to the caller. The unnamed
    // fourth argument is ignored.
    broadcastModuleNotice(*table.documentAtIndex(index), &a, &b, d);
    return 0;
}
