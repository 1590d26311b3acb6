// Going from a public document id to its record and from a table slot to its id, and
// whether a current document exists once start-up is over. No state of their own.
#pragma once

#include "document/document_index.h"

class DocumentRecord;
class DocumentTable;

// The record of the open document with that id; null when no slot holds the id or the
// slot is not in use.
DocumentRecord* documentById(const DocumentTable& table, DocumentId id);
// 0 for index -1; else the id kept in the record at the slot (in use or not), 0 when the
// slot has no record.
DocumentId documentIdAtIndex(const DocumentTable& table, DocumentIndex index);
// Start-up is finished and there is a current document.
bool hasCurrentDocument();
