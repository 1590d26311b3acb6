// The fixture of tests that need one open document: the hook bus, the document table and
// one initialised record whose id the registry routes to.
#pragma once

#include <gtest/gtest.h>

#include "document/document_record.h"
#include "document/document_table.h"
#include "modules/hook_bus.h"
#include "toolbox/api_error.h"

class OneOpenDocument : public ::testing::Test {
protected:
    void SetUp() override {
        startHookBus();
        ASSERT_TRUE(startDocumentTable());
        DocumentTable& t = documentTable();
        index_ = t.allocateDocumentSlot(nullptr, 0, 0);
        t.documentAtIndex(index_)->documentId = t.assignDocumentId(index_);
        initDocumentRecord(*t.documentAtIndex(index_));
        clearLastError();
    }
    void TearDown() override {
        clearLastError();
        stopDocumentTable();
        stopHookBus();
    }
    DocumentRecord& record() { return *documentTable().documentAtIndex(index_); }
    DocumentIndex index_ = -1;
};
