/*
 * Forwards both calls to the record's auxHandle and keeps no copy itself.
 */
#include "document/document_aux_access.h"

#include "document/document_record.h"

Handle DocumentAuxAccess::documentAuxHandle() const { return record_->auxHandle; }

void DocumentAuxAccess::setDocumentAuxHandle(Handle handle) { record_->auxHandle = handle; }
