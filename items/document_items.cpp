#include "items/document_items.h"

DocumentItems::DocumentItems(UndoHistory** undoHistorySlot, DocumentModel* model,
                             int32_t documentId)
    : undoHistorySlot_(undoHistorySlot), model_(model), documentId_(documentId) {}

DocumentItems::~DocumentItems() = default;
