/*
 * Compares history pointers, a missing document counting as a null history; the sign test keeps a
 * negative index from the table.
 */
#include "undo/history_owner.h"

#include "document/document_record.h"
#include "document/document_table.h"

bool ownsDocumentHistory(DocumentId holder, const UndoHistory* history) {
    DocumentTable& table = documentTable();
    const DocumentIndex index = table.documentIndexOfId(holder);
    const DocumentRecord* record = index >= 0 ? table.documentAtIndex(index) : nullptr;
    return (record ? record->undoHistory : nullptr) == history;
}
