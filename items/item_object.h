// The object of a page item. Its document's item container owns it and destroys it
// through its deleting destructor.
#pragma once

#include <cstdint>

class ItemObject;

// Finds the items of one document (or store) again by item id.
class ItemOwner {
public:
    virtual ~ItemOwner() = default;
    // The item of the id, or null when none has it (any more).
    virtual ItemObject* itemOfId(int32_t itemId) const = 0;
};

class ItemObject {
public:
    virtual ~ItemObject();

    // The record's item id; 0 for none.
    virtual int32_t itemId() const { return 0; }
    // The owner that finds this item by its id; null for an item that no owner holds.
    virtual ItemOwner* itemOwner() const { return nullptr; }
    // The id of the document the item lies in; 0 and -1 for none.
    virtual int32_t itemDocumentId() const { return 0; }
};
