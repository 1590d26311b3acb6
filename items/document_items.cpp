#include "items/document_items.h"

#include <cstdint>

#include "document/document_model.h"
#include "items/anchored_items.h"
#include "items/stacking_order.h"
#include "items/text_box_item.h"

DocumentItems::DocumentItems(UndoHistory** undoHistorySlot, DocumentModel* model,
                             int32_t documentId)
    : undoHistorySlot_(undoHistorySlot), model_(model), documentId_(documentId) {}

namespace {

void leaveTextOwner(ItemObject* item, ItemOwner* owner) {
    if (TextBoxItem* box = asTextBox(item); box && box->textOwner == owner) box->textOwner = nullptr;
}

}  // namespace

DocumentItems::~DocumentItems() {
    for (ItemObject* item : registered_) {
        if (item->registeredOwner == this) item->registeredOwner = nullptr;
        leaveTextOwner(item, &textOwner_);
    }
}

void* DocumentItems::attributeService() const { return model_ ? model_->dispatcher1 : nullptr; }

ItemObject* DocumentItems::TextOwner::itemOfId(int32_t itemId) const { return asTextBox(items_.itemById(itemId)); }

void* DocumentItems::TextOwner::attributeService() const {
    return items_.model_ ? items_.model_->dispatcher2 : nullptr;
}

int32_t DocumentItems::nextFreeId() {
    // Ids count up; once an item holds the largest id (read from a file), the lowest free
    // id is taken instead, so the counter never steps past its range into negative ids.
    while (idCounter_ < INT32_MAX) {
        if (!byId_.count(++idCounter_)) return idCounter_;
    }
    int32_t id = 1;
    for (const auto& [taken, item] : byId_) {
        if (taken < id) continue;
        if (taken > id) break;
        ++id;
    }
    return id;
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
    if (TextBoxItem* box = asTextBox(item)) box->textOwner = &textOwner_;
    return id;
}

void DocumentItems::unregisterItem(ItemObject* item) {
    if (!item) return;
    registered_.erase(item);
    leaveTextOwner(item, &textOwner_);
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
