// The current document: the program-wide record pointer and index that almost every
// subsystem reads, and the switches that set them. Window thread only.
#pragma once

#include <cstdint>

#include "document/document_index.h"

class DocumentRecord;
struct DrawingPort;

extern DocumentRecord* currentDocumentRecord;  // null when there is none
extern DocumentIndex currentDocumentIndex;     // bit 15 set when there is none

// The port that window-less documents (the scrap document) draw into.
extern DrawingPort* reservedDocumentPort;
// Non-zero while drawing goes to output or into a memory bitmap: switches then leave the
// current port alone.
extern int16_t outputDestination;

DocumentRecord* currentDocument();
// Sets the pointer only, for a short while; answers the previous pointer.
DocumentRecord* setCurrentDocument(DocumentRecord* record);
// Makes the document current (flags 0x8000 none, 0x4000 temporary); answers the
// previous index. The index must be in use; it is not checked.
DocumentIndex setCurrentDocumentIndex(DocumentIndex value);
// setCurrentDocumentIndex, and also selects the drawing port and the current item.
// Add-on slot 547; it leaves the error pair alone.
DocumentIndex switchToDocumentIndex(DocumentIndex value);

// Called with each number 0 to 99 when a real switch leaves a document.
void onLeaveDocument(int32_t number);
