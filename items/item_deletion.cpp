#include "items/item_deletion.h"

#include "items/current_item.h"
#include "items/item_object.h"

void deleteItem(ItemObject* item, int16_t flags) {
    if (!item) return;
    // The current item must never name a destroyed item.
    if (currentItem() == item) storeCurrentItem(nullptr);
    delete item;
}
