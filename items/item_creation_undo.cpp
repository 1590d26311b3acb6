/*
 * Brackets the creation of items in one undo level: the constructor pushes a creation record, or
 * null when a level is already open, and the destructor closes that level.
 */
#include "items/item_creation_undo.h"

#include "document/current_document.h"
#include "document/document_record.h"
#include "undo/item_replace_records.h"
#include "undo/undo_stack.h"

CreationUndoGroup::CreationUndoGroup() {
    DocumentRecord* document = currentDocument();
    UndoRecord* record =
        document && undoNesting == 0 ? new ItemCreateRecord(kItemCreateKind, 0, document->documentItemSet()) : nullptr;
    // pushUndoRecord opens a level in every case (and deletes a record it cannot take).
    opened_ = pushUndoRecord(record) == 1;
}

// Runs even when opened_ is false, since the constructor opened a level in that case too.
CreationUndoGroup::~CreationUndoGroup() { endUndoGroup(); }

void CreationUndoGroup::recordCreated(ItemObject* item) {
    ItemCreateRecord* record = currentCreationRecord();
    if (!record) return;
    try {
        record->addCreatedItem(item, true);
    } catch (...) {
        resetUndoAfterException();
    }
}

void CreationUndoGroup::discard() {
    if (opened_) discardUndo(1, true);
}

// The cast also gives null for a record of another type, and recordCreated then does nothing.
ItemCreateRecord* currentCreationRecord() { return dynamic_cast<ItemCreateRecord*>(currentUndoRecord()); }
