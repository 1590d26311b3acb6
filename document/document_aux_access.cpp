#include "document/document_aux_access.h"

#include "document/document_record.h"

Handle DocumentAuxAccess::get() const { return record_->auxHandle; }

void DocumentAuxAccess::set(Handle handle) { record_->auxHandle = handle; }
