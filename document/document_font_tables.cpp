#include "document/document_font_tables.h"

#include "document/document_record.h"

OSErr documentFontTables(DocumentRecord& record) {
    if (record.slotFlags & kSlotFontTables) releaseDocumentFontTables(record);
    record.slotFlags |= kSlotFontTables;
    // No font of the program's font list carries kerning data and no frame style is in
    // use yet, so every table starts empty.
    return noErr;
}

void releaseDocumentFontTables(DocumentRecord& record) {
    DocumentFontTables& t = record.fontTables;
    for (Handle* h : {&t.fontSlotTable, &t.kernFontList, &t.fontNameIndex, &t.kernHandleList,
                      &t.fontStyleTables, &t.frameIndex, &t.frameHandles})
        HandleDisposeClear(h);
    record.slotFlags &= ~kSlotFontTables;
}
