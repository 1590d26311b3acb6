// The item container of one document (or, with document id -1, of a project's model).
// Its owner, the document record or the model, deletes it.
#pragma once

#include <cstdint>
#include <vector>

class DocumentModel;
class ItemObject;
class UndoHistory;

class DocumentItems {
public:
    // undoHistorySlot: the address of the owner's undo-history field, read when an item
    // change is recorded (the owner may replace its history).
    DocumentItems(UndoHistory** undoHistorySlot, DocumentModel* model, int32_t documentId);
    virtual ~DocumentItems();
    DocumentItems(const DocumentItems&) = delete;
    DocumentItems& operator=(const DocumentItems&) = delete;

    UndoHistory** undoHistorySlot() const { return undoHistorySlot_; }
    DocumentModel* model() const { return model_; }
    int32_t documentId() const { return documentId_; }

    // The items the container holds, in the order they were added; the holder of the
    // container destroys them (takeItems hands them over and empties the container).
    void addItem(ItemObject* item) { items_.push_back(item); }
    const std::vector<ItemObject*>& items() const { return items_; }
    // Takes the item out of the container (it is not destroyed).
    void removeItem(const ItemObject* item) { std::erase(items_, item); }
    std::vector<ItemObject*> takeItems() {
        std::vector<ItemObject*> taken;
        taken.swap(items_);
        return taken;
    }

private:
    UndoHistory** undoHistorySlot_;
    DocumentModel* model_;
    int32_t documentId_;
    std::vector<ItemObject*> items_;
};
