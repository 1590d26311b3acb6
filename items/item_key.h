// An item remembered by its owner and item id rather than by pointer, so that it is
// found again, or found gone, after operations that may delete or replace it.
#pragma once

#include <cstdint>

class ItemObject;
class ItemOwner;

struct ItemKey {
    ItemOwner* owner = nullptr;
    int32_t itemId = 0;
};

// The empty key for a null item.
ItemKey itemKeyOf(const ItemObject* item);
// Null for an empty key, a key without owner or id, or an item that no longer exists.
ItemObject* resolveItemKey(const ItemKey& key);
bool itemKeysDiffer(const ItemKey& a, const ItemKey& b);
