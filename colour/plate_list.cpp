#include "colour/plate_list.h"

#include "colour/colour_usage.h"
#include "document/document_record.h"
#include "document/document_table.h"
#include "toolbox/api_error.h"

// The error of a document without a plate list.
constexpr int32_t kNoPlateList = 12;

int32_t colourIsOnPlateList(int16_t documentIndex, int16_t colourId, uint8_t* out) {
    ApiCall api;
    if (documentIndex == -1) return api.fail(kApiNoObject);
    if (colourId & 0x8000) return api.fail(kApiOutOfRange);
    if (!out) return api.fail(kApiMissingArgument1);
    // Modules pass any number: only a slot in use names a document.
    if (!documentTableBuilt() || !documentTable().isValidDocumentIndex(documentIndex)) return api.fail(kApiNoObject);
    const DocumentRecord* document = documentTable().documentAtIndex(documentIndex);
    if (!document) return api.fail(kApiNoObject);
    // The data stays the document's; handleTableEntry checks it against its own size.
    const ColourUsageTable plates = document->tagList.get(kPlateListCode);
    if (!plates) return api.fail(kNoPlateList);
    *out = handleTableEntry(plates, colourId) != 0 ? 1 : 0;
    return 0;
}

ColourUsageTable documentPlateList(const DocumentRecord* document) {
    if (!document) return nullptr;
    const ColourUsageTable plates = document->tagList.get(kPlateListCode);
    return colourUsageTableSound(plates) ? plates : nullptr;
}

OSErr storePlateList(DocumentRecord* document, ColourUsageTable table) {
    if (!document || !colourUsageTableSound(table)) return paramErr;
    Handle copy = nullptr;
    if (const OSErr err = HandleDuplicateInto(table, &copy)) return err;
    // The container keeps the copy; the caller keeps its table.
    const OSErr err = document->tagList.set(kPlateListCode, 0, copy);
    if (err) HandleDispose(copy);
    return err;
}
