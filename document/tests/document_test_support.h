// A fixture for the document tests: a fresh document table with its scrap document, and
// the hook bus up; everything still open is closed at the end.
#pragma once

#include <gtest/gtest.h>

#include "document/current_document.h"
#include "document/document_record.h"
#include "document/document_table.h"
#include "modules/hook_bus.h"

class DocumentTableTest : public ::testing::Test {
protected:
    void SetUp() override {
        startHookBus();
        ASSERT_TRUE(startDocumentTable());
    }
    void TearDown() override {
        stopDocumentTable();
        stopHookBus();
    }

    DocumentTable& table() { return documentTable(); }

    // A new document made the normal way: allocated, given an id, initialised.
    DocumentIndex openDocument(ProjectObject* project = nullptr, FourCharCode type = 0) {
        const DocumentIndex index = table().allocateDocumentSlot(project, type, 0);
        if (index < 0) return index;
        DocumentRecord* record = table().documentAtIndex(index);
        record->documentId = table().assignDocumentId(index);
        initDocumentRecord(*record);
        return index;
    }
    DocumentRecord& record(DocumentIndex index) { return *table().documentAtIndex(index); }
};
