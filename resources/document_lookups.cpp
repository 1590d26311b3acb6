/*
 * Looks records and ids up in a document table given by the caller, answering null or 0 where
 * nothing fits.
 */
#include "resources/document_lookups.h"

#include "document/current_document.h"
#include "document/document_record.h"
#include "document/document_table.h"
#include "document/startup_stage.h"

DocumentRecord* documentById(const DocumentTable& table, DocumentId id) {
    const DocumentIndex index = table.documentIndexOfId(id);
    // Finding the id is not enough: its slot must also be in use.
    if (index == -1 || !table.isValidDocumentIndex(index)) return nullptr;
    return table.documentAtIndex(index);
}

DocumentId documentIdAtIndex(const DocumentTable& table, DocumentIndex index) {
    if (static_cast<int16_t>(index) == -1) return 0;
    const DocumentRecord* record = table.documentAtIndex(index);
    return record ? record->documentId : 0;
}

bool hasCurrentDocument() { return startupStage > 1 && currentDocument() != nullptr; }
