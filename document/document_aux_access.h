// The adapter through which generic code reads and replaces a document's auxiliary
// handle. Made on first use; the document record owns it.
#pragma once

#include "toolbox/memory.h"

class DocumentRecord;

class DocumentAuxAccess {
public:
    explicit DocumentAuxAccess(DocumentRecord* record) : record_(record) {}
    virtual ~DocumentAuxAccess() = default;
    virtual Handle documentAuxHandle() const;
    virtual void setDocumentAuxHandle(Handle handle);

private:
    DocumentRecord* record_;
};
