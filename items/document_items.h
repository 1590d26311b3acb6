// The item container of one document (or, with document id 0, the program's own; with
// document id -1, a project's model). It numbers the items registered in it and finds
// them again by item id, and offers its model's record-group dispatcher as the items'
// attribute service; the text boxes registered in it reach the text-box-group dispatcher
// through its text owner. Its owner, the document record, the model or the item registry,
// deletes it; deleting it destroys no item.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "items/item_key.h"
#include "items/item_object.h"

class DocumentModel;
class UndoHistory;

// A saved place of an item in its spread's chain: the item and the item it stood after
// (an empty key: the item stood first, at the back of the spread).
struct ItemLink {
    ItemKey item;
    ItemKey after;
};

class DocumentItems : public ItemOwner {
public:
    // undoHistorySlot: the address of the owner's undo-history field, read when an item
    // change is recorded (the owner may replace its history).
    DocumentItems(UndoHistory** undoHistorySlot, DocumentModel* model, int32_t documentId);
    // Items still registered are told that no container finds them any more.
    ~DocumentItems() override;
    DocumentItems(const DocumentItems&) = delete;
    DocumentItems& operator=(const DocumentItems&) = delete;

    UndoHistory** undoHistorySlot() const { return undoHistorySlot_; }
    DocumentModel* model() const { return model_; }
    int32_t documentId() const { return documentId_; }
    // The 32-bit value the layout's stored settings keep for the container.
    int32_t storedValue() const { return storedValue_; }
    void setStoredValue(int32_t value) { storedValue_ = value; }

    // Registers the item and answers its id; a text box takes the container's text owner.
    // An item already registered here keeps its id. An item without an id (0 or -1), or whose stored id another item of this
    // container holds, gets the next free id; a stored id is kept otherwise. The counter
    // always rises past every id in use, so a fresh id never meets a kept one. An item
    // registered in another container leaves it first.
    int32_t registerItem(ItemObject* item);
    // Takes the item out (a text box leaves the text owner too); nothing when it is not
    // registered here.
    void unregisterItem(ItemObject* item);
    // Makes the items of the links stand in their saved places again, in the order of
    // the list, on the spread of `item`. Links whose item is gone or is not this
    // container's, or whose place is gone, are passed over. Answers how many moved.
    int32_t relinkItems(ItemObject* item, const std::vector<ItemLink>& links);
    ItemObject* itemById(int32_t itemId) const;
    ItemObject* itemOfId(int32_t itemId) const override { return itemById(itemId); }
    // The model's record-group dispatcher; null without a model.
    void* attributeService() const override;
    // The owner of the text of the boxes registered here: it finds them by id and offers
    // the model's text-box-group dispatcher.
    ItemOwner* textOwner() { return &textOwner_; }
    bool holdsItem(const ItemObject* item) const { return registered_.count(const_cast<ItemObject*>(item)) != 0; }
    // The last id handed out or kept; ids start at 1.
    int32_t idCounter() const { return idCounter_; }
    size_t registeredCount() const { return registered_.size(); }
    const std::set<ItemObject*>& registeredItems() const { return registered_; }

    // The items the container holds for its owner, in the order they were added; the
    // holder destroys them (takeItems hands them over and empties the list).
    void addItem(ItemObject* item) { items_.push_back(item); }
    const std::vector<ItemObject*>& items() const { return items_; }
    // Takes the item out of the list (it is not destroyed).
    void removeItem(const ItemObject* item) { std::erase(items_, item); }
    std::vector<ItemObject*> takeItems() {
        std::vector<ItemObject*> taken;
        taken.swap(items_);
        return taken;
    }

private:
    int32_t storedValue_ = 0;
    class TextOwner final : public ItemOwner {
    public:
        explicit TextOwner(const DocumentItems& items) : items_(items) {}
        ItemObject* itemOfId(int32_t itemId) const override;
        void* attributeService() const override;

    private:
        const DocumentItems& items_;
    };
    int32_t nextFreeId();

    UndoHistory** undoHistorySlot_;
    DocumentModel* model_;
    int32_t documentId_;
    int32_t idCounter_ = 0;
    std::map<int32_t, ItemObject*> byId_;
    std::set<ItemObject*> registered_;
    std::vector<ItemObject*> items_;
    TextOwner textOwner_{*this};
};
