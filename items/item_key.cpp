/*
 * Trades an item for its owner and id and back, testing that the owner is live before calling
 * through its pointer.
 */
#include "items/item_key.h"

#include "items/item_object.h"

ItemKey itemKeyOf(const ItemObject* item) {
    if (!item) return {};
    return {item->itemOwner(), item->itemId};
}

ItemObject* resolveItemKey(const ItemKey& key) {
    if (!isLiveItemOwner(key.owner) || key.itemId == 0) return nullptr;
    return key.owner->itemOfId(key.itemId);
}

bool itemKeysDiffer(const ItemKey& a, const ItemKey& b) {
    return a.owner != b.owner || a.itemId != b.itemId;
}
