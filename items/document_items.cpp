#include "items/document_items.h"

#include "items/anchored_items.h"
#include "items/stacking_order.h"

DocumentItems::DocumentItems(UndoHistory** undoHistorySlot, DocumentModel* model,
                             int32_t documentId)
    : undoHistorySlot_(undoHistorySlot), model_(model), documentId_(documentId) {}

DocumentItems::~DocumentItems() {
    for (ItemObject* item : registered_)
        if (item->registeredOwner == this) item->registeredOwner = nullptr;
}

int32_t DocumentItems::nextFreeId() {
    do {
        ++idCounter_;
    } while (byId_.count(idCounter_));
    return idCounter_;
}

int32_t DocumentItems::registerItem(ItemObject* item) {
    if (!item) return 0;
    if (registered_.count(item)) return item->itemId;
    if (auto* other = dynamic_cast<DocumentItems*>(item->registeredOwner); other && other != this)
        other->unregisterItem(item);
    int32_t id = item->itemId;
    auto taken = byId_.find(id);
    if (id <= 0 || (taken != byId_.end() && taken->second != item)) id = nextFreeId();
    if (id > idCounter_) idCounter_ = id;
    registered_.insert(item);
    item->itemId = id;
    byId_[id] = item;
    item->registeredOwner = this;
    return id;
}

void DocumentItems::unregisterItem(ItemObject* item) {
    if (!item) return;
    registered_.erase(item);
    auto found = byId_.find(item->itemId);
    if (found != byId_.end() && found->second == item) {
        byId_.erase(found);
        if (item->registeredOwner == this) item->registeredOwner = nullptr;
    }
}

ItemObject* DocumentItems::itemById(int32_t itemId) const {
    auto found = byId_.find(itemId);
    return found == byId_.end() ? nullptr : found->second;
}

int32_t DocumentItems::relinkItems(ItemObject* item, const std::vector<ItemLink>& links) {
    ItemObject* spread = spreadOfItem(item);
    int32_t moved = 0;
    for (const ItemLink& link : links) {
        ItemObject* at = link.item.owner == this ? itemById(link.item.itemId) : nullptr;
        if (!at || spreadOfItem(at) != spread) continue;
        ItemObject* after = link.after.owner || link.after.itemId ? resolveItemKey(link.after) : spread;
        if (!after || spreadOfItem(after) != spread || after == at) continue;
        if (placeItemAfter(at, after) == 0) ++moved;
    }
    return moved;
}
