// Deleting page items from their documents.
#pragma once

#include <cstdint>

class ItemObject;

// Removes an item and what it holds from its document and destroys it.
void deleteItem(ItemObject* item, int16_t flags);
// Before an item is destroyed: neither the program nor any layout view keeps it as its
// current item.
void forgetCurrentItem(const ItemObject* item);
