// The item container of one document (or, with document id -1, of a project's model).
// Its owner, the document record or the model, deletes it.
#pragma once

#include <cstdint>

class DocumentModel;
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

private:
    UndoHistory** undoHistorySlot_;
    DocumentModel* model_;
    int32_t documentId_;
};
