/*
 * Holds the current document as a record pointer and an index, and moves both together when a
 * switch is made. switchToDocumentIndex lets setCurrentDocumentIndex change them first, then reads
 * the new record to choose a port and a current item. setCurrentDocument changes the pointer
 * alone, so until its caller puts the old one back, pointer and index may name different
 * documents.
 */
#include "document/current_document.h"

#include "document/document_record.h"
#include "document/document_table.h"
#include "items/current_item.h"
#include "document/layout_view.h"
#include "document/project_window_context.h"
#include "toolbox/drawing_port.h"

DocumentRecord* currentDocumentRecord = nullptr;
DocumentIndex currentDocumentIndex = kNoDocument;
DrawingPort* reservedDocumentPort = nullptr;
int16_t outputDestination = 0;

namespace {

constexpr bool hasNoDocumentBit(DocumentIndex value) {
    return (static_cast<uint16_t>(value) & kNoDocumentBit) != 0;
}

// Leaves the no-document bit in place, so callers test that bit first; 0x4003 becomes 3.
constexpr DocumentIndex withoutSwitchFlag(DocumentIndex value) {
    return static_cast<DocumentIndex>(static_cast<uint16_t>(value) & ~kTemporarySwitchBit);
}

}  // namespace

// Nothing of this program is held per document between switches.
void onLeaveDocument(int32_t number) {}

DocumentRecord* currentDocument() { return currentDocumentRecord; }

DocumentRecord* setCurrentDocument(DocumentRecord* record) {
    DocumentRecord* previous = currentDocumentRecord;
    currentDocumentRecord = record;
    return previous;
}

DocumentIndex setCurrentDocumentIndex(DocumentIndex value) {
    const DocumentIndex previous = currentDocumentIndex;
    const bool temporary = (static_cast<uint16_t>(value) & kTemporarySwitchBit) != 0;
    // Runs before the globals change, so the old document is still current during these calls. A
    // temporary switch skips them, as does a previous index that is negative or no longer valid.
    if (!temporary && previous >= 0 && documentTableBuilt() &&
        documentTable().isValidDocumentIndex(previous)) {
        for (int32_t n = 0; n < 100; ++n) onLeaveDocument(n);
    }
    if (hasNoDocumentBit(value)) {
        currentDocumentIndex = value;
        storeCurrentItem(nullptr);
        currentDocumentRecord = nullptr;
        return previous;
    }
    const DocumentIndex index = withoutSwitchFlag(value);
    // The comparison needs the old index, so it comes before the assignment below. A switch to the
    // scrap document leaves the current item alone here.
    if (index != currentDocumentIndex && index != scrapDocumentIndex) storeCurrentItem(nullptr);
    currentDocumentRecord = documentTable().documentAtIndex(index);
    currentDocumentIndex = index;
    return previous;
}

DocumentIndex switchToDocumentIndex(DocumentIndex value) {
    const DocumentIndex previous = setCurrentDocumentIndex(value);
    // Without a document the current item is already cleared, and the port stays as it was.
    if (hasNoDocumentBit(value)) return previous;

    const DocumentIndex index = withoutSwitchFlag(value);
    DocumentRecord* const record = currentDocumentRecord;
    const bool ownView = index == scrapDocumentIndex || (record && record->standaloneView);
    DrawingPort* port = nullptr;
    bool inProjectWindow = false;
    if (index == scrapDocumentIndex) {
        port = reservedDocumentPort;
    } else if (record && record->standaloneView) {
        port = viewPort(record->layoutView);
    } else if (record && record->project) {
        // Documents shown in project windows draw into their window's frame.
        inProjectWindow = projectWindowPort(record->project, &port);
    }
    if (outputDestination == 0) PortSetCurrent(port);

    // A project window keeps the view of each layout of its project.
    const LayoutView* view = (inProjectWindow || ownView) && record ? record->layoutView : nullptr;
    // Replaces what the first step left: without a view the item becomes null even when the index
    // did not change.
    storeCurrentItem(view ? view->currentItem() : nullptr);
    if (static_cast<uint16_t>(value) & kTemporarySwitchBit) return previous;
    if (index != previous && inProjectWindow && record && (record->settings.stateFlags & kStateLayoutTab))
        projectWindowShowLayout(record->project, index, true);
    return previous;
}
