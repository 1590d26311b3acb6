// The listeners of a document's events (its views and their controls) and the
// notification objects that a listener applies to itself. Listeners register with the
// document record and remove themselves; the record does not own them.
#pragma once

class DocumentListener;
class DocumentRecord;

class DocumentNotification {
public:
    virtual ~DocumentNotification() = default;
    virtual void applyTo(DocumentListener& listener) const = 0;
};

class DocumentListener {
public:
    virtual ~DocumentListener() = default;
    virtual void applyNotification(const DocumentNotification& notification) {
        notification.applyTo(*this);
    }
    // The listener's document is closing; its contents are about to go.
    virtual void documentClosing() {}
};

// The one program-wide notification that closing a document broadcasts.
const DocumentNotification& documentClosingNotification();

// Tells every listener of the record, in the set's order. A listener may remove itself
// (or another) while it is told; one removed before its turn is not told.
void broadcastNotification(DocumentRecord& record, const DocumentNotification& notification);
