/*
 * Sends notices through broadcastNotification, and sends nothing when there is no document.
 */
#include "items/item_notices.h"

#include "items/item_object.h"
#include "items/line_frame_geometry.h"

void DocumentNotice::announce() const {
    if (document) broadcastNotification(*document, *this);
}

bool announceToDocument(ItemNotice& notice, const ItemObject& source) {
    DocumentRecord* document = openDocumentRecord(source.itemDocumentId());
    if (!document) return false;
    // Set before the broadcast, so that listeners already read 1.
    notice.flag = 1;
    broadcastNotification(*document, notice);
    return true;
}
