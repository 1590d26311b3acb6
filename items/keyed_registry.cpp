/*
 * Builds the shared registry on first use and marks items loaded.
 */
#include "items/keyed_registry.h"

#include "items/item_object.h"

KeyedRegistry& documentKeyedRegistry() {
    static KeyedRegistry registry;
    return registry;
}

void loadItemData(ItemObject* item) {
    if (item) item->dataLoaded = 1;
}
