/*
 * Carries a page change to the views: a notification is broadcast through a document, picks the
 * layout views out of the listeners it is applied to, and passes each with its spread to the one
 * installed refresher.
 */
#include "items/spread_refresh.h"

#include <utility>

#include "document/item_notification.h"
#include "document/layout_view.h"
#include "items/item_object.h"
#include "items/line_frame_geometry.h"
#include "items/stacking_order.h"
#include "toolbox/api_error.h"

namespace {

SpreadRefresher installedRefresher = nullptr;

}  // namespace

SpreadRefresher setSpreadRefresher(SpreadRefresher refresher) { return std::exchange(installedRefresher, refresher); }

void refreshIfSpreadVisible(LayoutView& view, const ItemObject* spread) {
    if (spread && installedRefresher) installedRefresher(view, spread);
}

void SpreadRefreshMessage::applyTo(DocumentListener& listener) const {
    // A listener that is not a LayoutView casts to null and is passed over. The spread is looked
    // up here, when the message is applied.
    if (auto* view = dynamic_cast<LayoutView*>(&listener)) refreshIfSpreadVisible(*view, spreadOfItem(spread_));
}

void CurrentSpreadRefreshMessage::applyTo(DocumentListener& listener) const {
    auto* view = dynamic_cast<LayoutView*>(&listener);
    if (view && view->currentItem()) refreshIfSpreadVisible(*view, spreadOfItem(view->currentItem()));
}

int32_t notifyPageChanged(const ItemObject* spreadObject) {
    DocumentRecord* record = spreadObject ? documentOfItem(spreadObject) : nullptr;
    if (!record) return kApiNoObject;
    broadcastNotification(*record, SpreadRefreshMessage(spreadObject));
    return 0;
}

int32_t apiRefreshCurrentSpreads(int32_t documentId) {
    ApiCall call;
    // The id -1 never reaches the lookup; it fails like an unknown id.
    DocumentRecord* record = documentId == -1 ? nullptr : openDocumentRecord(documentId);
    if (!record) return call.fail(kApiNoObject);
    broadcastNotification(*record, CurrentSpreadRefreshMessage());
    return 0;
}
