// The listeners of a document's events (its views and their controls), the notification
// objects that a listener applies to itself, the listeners of a document's changed state,
// and one broadcaster per event. Listeners register with the document record and remove
// themselves; the record does not own them.
#pragma once

#include <cstdint>

class DocumentListener;
class DocumentRecord;
class ItemObject;
struct GuideRecord;
struct RegionRef;
class LayoutView;

class DocumentNotification {
public:
    virtual ~DocumentNotification() = default;
    virtual void applyTo(DocumentListener& listener) const = 0;
};

// The events of a document, one operation each. The broadcasters below call them.
class DocumentListener {
public:
    virtual ~DocumentListener() = default;
    virtual void linesRecomposed(int32_t, int32_t, int32_t) {}
    virtual void itemChanged(ItemObject*, int32_t /*event*/, int32_t /*flag*/) {}
    virtual void itemEdited(ItemObject*, int32_t, void*, int32_t) {}
    virtual void itemsEdited(int32_t, void*, int32_t, void*) {}
    virtual void itemTouched(ItemObject*) {}
    // The area an item covered or covers changed (a region in page points).
    virtual void itemRegionChanged(ItemObject*, const RegionRef*, int32_t /*flag*/) {}
    virtual void itemNoticed(ItemObject*) {}
    virtual void itemDeleted(ItemObject*, int32_t, void*, int32_t, int32_t) {}
    virtual void currentDocumentNotice(int32_t) {}
    virtual void viewNotice(int32_t) {}
    virtual void viewValueNotice(int32_t, void*) {}
    virtual void documentRefresh() {}
    virtual void reservedNoticeA(int32_t) {}
    virtual void documentChanged() {}
    virtual void documentRenamed() {}
    virtual void windowNotice() {}
    virtual void compositionNotice() {}
    virtual void moduleNotice(int32_t*, int32_t*, int32_t) {}
    virtual void viewRoutineNotice(int16_t, int32_t, int32_t, int32_t) {}
    virtual void reservedNoticeB(int32_t) {}
    virtual void viewSettingNotice(int32_t) {}
    virtual void reservedNoticeC() {}
    virtual void reservedNoticeD(int32_t) {}
    virtual void itemSelectionNotice(ItemObject*, int32_t) {}
    virtual void itemRemoved(ItemObject*) {}
    virtual void controlNotice(int32_t, int32_t) {}
    virtual void applyNotification(const DocumentNotification& notification) {
        notification.applyTo(*this);
    }
    // Applied by the closing notification: the document's contents are about to go.
    virtual void documentClosing() {}
    // Applied by an item view notification: offers an item event to a view's controls
    // and answers theirs.
    virtual int32_t itemViewEvent(ItemObject*, int32_t, int32_t, int16_t, uint8_t) { return 0; }
    // A ruler guide of a kind was put into or is taken out of one of the document's guide
    // lists (the record as it stands); position is the notice's word.
    virtual void guideChanged(int16_t /*kind*/, const GuideRecord& /*record*/, int32_t /*position*/) {}
    // The ruler origin moved along an axis: 0 its vertical position, 1 its horizontal one.
    virtual void rulerOriginChanged(int32_t /*axis*/) {}
};

// Told when a document's changed-state byte changes.
class ModifiedStateListener {
public:
    virtual ~ModifiedStateListener() = default;
    virtual void modifiedStateChanged(uint8_t state) = 0;
};

// The one program-wide notification that closing a document broadcasts.
const DocumentNotification& documentClosingNotification();

// The notification that offers an item event to the controls of the views it reaches;
// their answer becomes lastErrorCode (secondary word 0).
class ItemViewNotification : public DocumentNotification {
public:
    ItemViewNotification(ItemObject* item, int32_t a, int32_t b, int16_t value, uint8_t byte)
        : item_(item), a_(a), b_(b), value_(value), byte_(byte) {}
    void applyTo(DocumentListener& listener) const override;

private:
    ItemObject* item_;
    int32_t a_, b_;
    int16_t value_;
    uint8_t byte_;
};

void addDocumentListener(DocumentRecord& record, DocumentListener* listener);
void removeDocumentListener(DocumentRecord& record, DocumentListener* listener);
void addModifiedStateListener(DocumentRecord& record, ModifiedStateListener* listener);
void removeModifiedStateListener(DocumentRecord& record, ModifiedStateListener* listener);

// Tells every listener of the record, in the set's order. A listener may remove itself
// (or another) while it is told; one removed before its turn is not told.
void broadcastNotification(DocumentRecord& record, const DocumentNotification& notification);
// Offers an item event to the controls of the record's views.
void notifyItemViewControls(DocumentRecord& record, ItemObject* item, int32_t a, int32_t b,
                            int16_t value, uint8_t byte);

// One broadcaster per event, in the listener's order of operations.
void broadcastLinesRecomposed(DocumentRecord&, int32_t, int32_t, int32_t);
void broadcastItemChanged(DocumentRecord&, ItemObject*, int32_t event, int32_t flag);
void broadcastItemEdited(DocumentRecord&, ItemObject*, int32_t, void*, int32_t);
void broadcastItemsEdited(DocumentRecord&, int32_t, void*, int32_t, void*);
void broadcastItemTouched(DocumentRecord&, ItemObject*);
void broadcastItemRegionChanged(DocumentRecord&, ItemObject*, const RegionRef*, int32_t flag);
void broadcastItemNoticed(DocumentRecord&, ItemObject*);
void broadcastItemDeleted(DocumentRecord&, ItemObject*, int32_t, void*, int32_t, int32_t);
void broadcastCurrentDocumentNotice(DocumentRecord&, int32_t);
void broadcastViewNotice(DocumentRecord&, int32_t);
void broadcastViewValueNotice(DocumentRecord&, int32_t, void*);
void broadcastDocumentRefresh(DocumentRecord&);
void broadcastDocumentChanged(DocumentRecord&);
void broadcastDocumentRenamed(DocumentRecord&);
void broadcastWindowNotice(DocumentRecord&);
void broadcastCompositionNotice(DocumentRecord&);
void broadcastModuleNotice(DocumentRecord&, int32_t*, int32_t*, int32_t);
void broadcastViewRoutineNotice(DocumentRecord&, int16_t, int32_t, int32_t, int32_t);
void broadcastViewSettingNotice(DocumentRecord&, int32_t);
void broadcastItemSelectionNotice(DocumentRecord&, ItemObject*, int32_t);
// Clears the program-wide current item first when it is that item.
void broadcastItemRemoved(DocumentRecord&, ItemObject*);
void broadcastControlNotice(DocumentRecord&, int32_t, int32_t);
void broadcastGuideChanged(DocumentRecord&, int16_t kind, const GuideRecord& record, int32_t position);
void broadcastRulerOriginChanged(DocumentRecord&, int32_t axis);

// Add-on slot 3166: moduleNotice with (&a, &b, d) on the listeners of the document with
// that id. 4 for the id -1; an id that names no valid document does nothing and answers 0.
int32_t notifyDocumentListenersById(int32_t documentId, int32_t a, int32_t b, int32_t c,
                                    int32_t d);
