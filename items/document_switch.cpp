#include "items/document_switch.h"

#include "document/current_document.h"
#include "document/document_table.h"
#include "toolbox/drawing_port.h"

namespace {
DocumentIndex temporary(DocumentIndex index) {
    return static_cast<DocumentIndex>(static_cast<uint16_t>(index) | kTemporarySwitchBit);
}
}  // namespace

DocumentSwitch::DocumentSwitch(DocumentIndex index) : previousPort_(PortCurrent()) {
    previousIndex_ = switchToDocumentIndex(temporary(index));
}

DocumentSwitch DocumentSwitch::forId(DocumentId id) {
    return DocumentSwitch(documentTable().documentIndexOfId(id));
}

DocumentSwitch::~DocumentSwitch() {
    switchToDocumentIndex(temporary(previousIndex_));
    PortSetCurrent(previousPort_);
}
