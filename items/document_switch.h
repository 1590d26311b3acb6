// A scoped temporary switch of the current document: the document and its drawing port
// are current for the guard's lifetime, and the previous ones come back when it ends.
#pragma once

#include "document/document_index.h"

struct DrawingPort;

class DocumentSwitch {
public:
    explicit DocumentSwitch(DocumentIndex index);
    // The document of an id; an id that names no open document leaves none current.
    static DocumentSwitch forId(DocumentId id);
    ~DocumentSwitch();
    DocumentSwitch(const DocumentSwitch&) = delete;
    DocumentSwitch& operator=(const DocumentSwitch&) = delete;

private:
    DocumentIndex previousIndex_;
    DrawingPort* previousPort_;
};
