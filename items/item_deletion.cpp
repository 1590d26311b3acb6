/*
 * Destroys an item once the program and the layout views no longer hold it as their current item;
 * null is ignored.
 */
#include "items/item_deletion.h"

#include "items/current_item.h"
#include "items/item_object.h"
#include "document/view_registry.h"

void deleteItem(ItemObject* item, int16_t flags) {
    if (!item) return;
    forgetCurrentItem(item);
    delete item;
}

void forgetCurrentItem(const ItemObject* item) {
    if (!item) return;
    if (currentItem() == item) storeCurrentItem(nullptr);
    viewRegistry().forgetItem(item);
}
