#include "items/current_item.h"

namespace {
ItemObject* gCurrentItem = nullptr;
}

ItemObject* currentItem() { return gCurrentItem; }

ItemObject* storeCurrentItem(ItemObject* item) {
    gCurrentItem = item;
    return item;
}
