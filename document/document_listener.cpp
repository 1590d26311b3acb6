#include "document/document_listener.h"

#include <vector>

#include "document/document_record.h"

namespace {

class ClosingNotification : public DocumentNotification {
public:
    void applyTo(DocumentListener& listener) const override { listener.documentClosing(); }
};

}  // namespace

const DocumentNotification& documentClosingNotification() {
    static const ClosingNotification notification;
    return notification;
}

void broadcastNotification(DocumentRecord& record, const DocumentNotification& notification) {
    const std::vector<DocumentListener*> snapshot(record.listeners.begin(), record.listeners.end());
    for (DocumentListener* listener : snapshot)
        if (record.listeners.count(listener)) listener->applyNotification(notification);
}
