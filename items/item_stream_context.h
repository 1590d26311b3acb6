// The state that the writer and reader of an item list share while one list travels:
// the stream, the byte order and format version of the data, the document (or model)
// whose tables the items use, and the maps that the item writer and reader fill. Made on
// the stack around one list; it owns the items it still holds when it ends.
#pragma once

#include <cstdint>
#include <map>

#include "toolbox/types.h"

class DocumentModel;
class ItemObject;
class TypedStream;
class DocumentRecord;

// An item the reader made and has not handed on yet.
struct ItemStreamEntry {
    ItemObject* item = nullptr;  // owned by the context while set
    int32_t position = 0;
};

class ItemStreamContext {
public:
    // The item-list writer passes 'II' as the byte order, the reader the order word
    // found in the stream; the spare word is not kept.
    ItemStreamContext(DocumentModel* model, TypedStream* stream, uint8_t flagA, uint8_t flagB, uint8_t version,
                      int32_t spare, uint16_t byteOrder);
    // The document reader's form: the document instead of a model.
    ItemStreamContext(DocumentRecord* document, TypedStream* stream, uint8_t flagA, uint8_t flagB, uint8_t version,
                      uint16_t byteOrder);
    // Destroys every item still held in itemEntries, whatever the format version: an item
    // no list adopted belongs to nobody else.
    ~ItemStreamContext();
    ItemStreamContext(const ItemStreamContext&) = delete;
    ItemStreamContext& operator=(const ItemStreamContext&) = delete;

    // Whether the data's fields must be swapped into host order.
    bool swapsFields() const { return byteOrder != kLittleEndianOrder; }
    // Hands the entry's item over to the caller and forgets it; null when none is held.
    ItemObject* takeItem(int32_t key);

    DocumentRecord* document;
    TypedStream* stream;
    uint8_t flagA;
    uint8_t flagB;
    uint16_t byteOrder;
    std::map<const void*, int32_t> firstItemMap;
    uint8_t version;
    DocumentModel* model;
    std::map<int32_t, ItemStreamEntry> itemEntries;
    std::map<const void*, int32_t> secondItemMap;
};
