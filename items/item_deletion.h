// Deleting page items from their documents.
#pragma once

#include <cstdint>

class ItemObject;

// Removes an item and what it holds from its document and destroys it.
void deleteItem(ItemObject* item, int16_t flags);
