// Whether a history belongs to the document that a record names by id: the test with which
// records drop what belongs to a history that goes away.
#pragma once

#include "document/document_index.h"

class UndoHistory;

// True when the history is the one of the document with the id; for an id that names no
// document, only for no history.
bool ownsDocumentHistory(DocumentId holder, const UndoHistory* history);
