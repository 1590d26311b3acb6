// The font tables of a document: the fonts with kerning data, their kerning resources,
// the font-style tables and the frame definitions, in seven handles of the record.
#pragma once

#include "toolbox/memory.h"
#include "toolbox/types.h"

class DocumentRecord;

struct DocumentFontTables {
    Handle fontSlotTable;
    Handle kernFontList;
    Handle fontNameIndex;
    Handle kernHandleList;
    Handle fontStyleTables;
    Handle frameIndex;
    Handle frameHandles;
};

// Builds the record's font tables (releasing earlier ones) and sets `slotFlags` bit 0;
// 0 or the first toolbox error.
OSErr documentFontTables(DocumentRecord& record);
// Releases the record's font tables and clears `slotFlags` bit 0.
void releaseDocumentFontTables(DocumentRecord& record);
