// For tests of any folder: a document made the normal way (allocated, given an id,
// initialised) and made current for the scope; closed and freed when the scope ends.
// Builds the document table (with its scrap document) when no table is built yet, and
// then destroys it again at the end.
//
//   ScopedTestDocument doc;
//   doc.record().settings.formatRevision = 9;   // geometry of an older document
#pragma once

#include <cstdlib>

#include "document/current_document.h"
#include "document/document_record.h"
#include "document/document_table.h"

class ScopedTestDocument {
public:
    explicit ScopedTestDocument(FourCharCode layoutType = 0) {
        if (!documentTableBuilt()) {
            ownsTable_ = true;
            if (!startDocumentTable()) std::abort();
        }
        DocumentTable& table = documentTable();
        index_ = table.allocateDocumentSlot(nullptr, layoutType, 0);
        if (index_ < 0) std::abort();
        DocumentRecord* record = table.documentAtIndex(index_);
        record->documentId = table.assignDocumentId(index_);
        initDocumentRecord(*record);
        previousIndex_ = setCurrentDocumentIndex(index_);
    }
    ~ScopedTestDocument() {
        documentTable().closeDocument(index_);
        if (previousIndex_ >= 0 && documentTable().isValidDocumentIndex(previousIndex_))
            setCurrentDocumentIndex(previousIndex_);
        if (ownsTable_) stopDocumentTable();
    }
    ScopedTestDocument(const ScopedTestDocument&) = delete;
    ScopedTestDocument& operator=(const ScopedTestDocument&) = delete;

    DocumentRecord& record() const { return *documentTable().documentAtIndex(index_); }
    DocumentIndex index() const { return index_; }
    DocumentId id() const { return record().documentId; }

private:
    DocumentIndex index_ = kNoDocument;
    DocumentIndex previousIndex_ = kNoDocument;
    bool ownsTable_ = false;
};
