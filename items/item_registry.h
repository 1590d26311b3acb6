// Making, numbering, finding and destroying page items: the program-wide item id
// registry (ItemRegistry is the lock registry of an item, resources/listener_registry.h),
// which routes a document id to the item container of that document (document id 0 to
// its own container), and the routines that make items of a kind, register them, change
// their kind and destroy them. Window thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "items/document_items.h"

class DocumentRecord;
class ItemObject;

class ItemIdRegistry {
public:
    ItemIdRegistry();
    ~ItemIdRegistry();
    ItemIdRegistry(const ItemIdRegistry&) = delete;
    ItemIdRegistry& operator=(const ItemIdRegistry&) = delete;

    // The container of the document id: the registry's own for 0, the open document's
    // for its id; null for -1 and for an id that names no open document.
    DocumentItems* itemsOfDocument(int32_t documentId) const;
    DocumentItems* ownItems() const { return ownItems_; }

    // Registers the item in the container of its document id and answers its item id;
    // -1 for the document id -1, 0 when the id names no open document.
    int32_t registerItem(ItemObject* item);
    // Null for an unknown document and for an id that is not registered there.
    ItemObject* findItemById(int32_t documentId, int32_t itemId) const;
    // The container of the document id gives this very item for the item's id.
    bool isItemOfDocument(const ItemObject* item, int32_t documentId) const;
    // Hands the saved places to the container of the document id (DocumentItems::
    // relinkItems); nothing for -1 or a document that is not open. Answers how many moved.
    int32_t relinkItems(ItemObject* item, int32_t documentId, const std::vector<ItemLink>& links);

private:
    DocumentItems* ownItems_;
};

// The program's registry, made on first use. It is never destroyed, so that items
// destroyed while the program exits still leave their containers.
ItemIdRegistry& itemIdRegistry();

ItemObject* findItemById(int32_t documentId, int32_t itemId);

// Stores the document id in the item.
void bindItemToDocument(ItemObject* item, int32_t documentId);
// A new item of the kind bound to the document's id (0 without a document) with the item
// id, registered unless the id is -1: 0 asks for a fresh id, a stored id is kept when it
// is free in the container. Null for a kind above 5 or without memory.
ItemObject* createItem(DocumentRecord* document, uint8_t kind, int32_t itemId);

// Files a detached item (document id -1) where its maker wants it.
class DetachedItemFactory {
public:
    virtual ~DetachedItemFactory() = default;
    virtual void fileItem(ItemObject* item) = 0;
};
// A new item of the kind with document id -1, handed to the factory; null on failure.
ItemObject* createDetachedItem(DetachedItemFactory& factory, uint8_t kind);

// The item itself when it has the kind already. Otherwise a new item of the kind, bound
// to the old item's document (0 when that names no open document) and registered under a
// fresh id, takes the old item's common data and its place (its group's member slot or
// its spread chain position); then the old item is destroyed. Null, with the old item
// left as it was, for a kind that cannot be made or without memory.
ItemObject* convertItemKind(ItemObject* item, uint8_t kind);

// Takes the item out of its group (or its spread's chain), out of its container unless
// its document id is -1, and destroys it with what it holds.
void destroyItem(ItemObject* item);

// The item is a default item or a live item block, and its document id is not -1.
bool isRegisteredItem(const ItemObject* item);
// Add-on entry: the item is the one that the open document at the index registers under
// its id; false for null, an index with bit 15 set or one that names no open document.
bool isItemInDocument(const ItemObject* item, int16_t documentIndex);
