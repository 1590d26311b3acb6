/*
 * Sets up the state shared while one item list travels and settles who owns the items made
 * meanwhile. The first constructor leaves document null, the second leaves model null. Items lie
 * in itemEntries until takeItem hands them on, and the destructor deletes those left.
 */
#include "items/item_stream_context.h"

#include "items/item_object.h"

ItemStreamContext::ItemStreamContext(DocumentModel* model, TypedStream* stream, uint8_t flagA, uint8_t flagB,
                                     uint8_t version, int32_t, uint16_t byteOrder)
    : document(nullptr),
      stream(stream),
      flagA(flagA),
      flagB(flagB),
      byteOrder(byteOrder),
      version(version),
      model(model) {}

ItemStreamContext::ItemStreamContext(DocumentRecord* document, TypedStream* stream, uint8_t flagA, uint8_t flagB,
                                     uint8_t version, uint16_t byteOrder)
    : document(document),
      stream(stream),
      flagA(flagA),
      flagB(flagB),
      byteOrder(byteOrder),
      version(version),
      model(nullptr) {}

ItemStreamContext::~ItemStreamContext() {
    for (auto& [key, entry] : itemEntries) {
        delete entry.item;
        entry.item = nullptr;
    }
}

ItemObject* ItemStreamContext::takeItem(int32_t key) {
    auto found = itemEntries.find(key);
    if (found == itemEntries.end()) return nullptr;
    ItemObject* item = found->second.item;
    // The entry must go with the item; left in the map, it would have the destructor delete an
    // item the caller now owns.
    itemEntries.erase(found);
    return item;
}
