#include "items/keyed_registry.h"

#include "items/item_object.h"

KeyedRegistry& documentKeyedRegistry() {
    static KeyedRegistry registry;
    return registry;
}

int32_t loadPictureBlock(ItemObject* box) {
    if (box) box->pictureBlockLoaded = 1;
    return 0;
}
