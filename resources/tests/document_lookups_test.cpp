/*
 * Checks that a document id leads to a record while the document is open and to null afterwards,
 * and that a current document is reported only once start-up has finished and one is set.
 */
#include "resources/document_lookups.h"

#include <gtest/gtest.h>

#include "document/startup_stage.h"
#include "document/tests/document_test_support.h"

namespace {

using DocumentLookupsTest = DocumentTableTest;

TEST_F(DocumentLookupsTest, IdsLeadToOpenDocumentsOnly) {
    const DocumentIndex index = openDocument();
    // Copied while the document is open, because the lookup after the close needs it.
    const DocumentId id = record(index).documentId;
    EXPECT_EQ(documentById(table(), id), &record(index));
    EXPECT_EQ(documentIdAtIndex(table(), index), id);
    EXPECT_EQ(documentIdAtIndex(table(), -1), 0);
    table().closeDocument(index);
    EXPECT_EQ(documentById(table(), id), nullptr) << "a closed document";
    EXPECT_EQ(documentById(table(), kMaxDocumentId), nullptr);
}

TEST_F(DocumentLookupsTest, NoCurrentDocumentDuringStartUp) {
    const DocumentIndex index = openDocument();
    DocumentRecord* previous = setCurrentDocument(&record(index));
    // The stage and the current document are shared by the whole program, so both are put back at
    // the end.
    const int16_t stage = startupStage;
    startupStage = kStartupRunning;
    EXPECT_FALSE(hasCurrentDocument()) << "start-up is not over";
    startupStage = kStartupFinished;
    EXPECT_TRUE(hasCurrentDocument());
    setCurrentDocument(nullptr);
    EXPECT_FALSE(hasCurrentDocument());
    startupStage = stage;
    setCurrentDocument(previous);
}

}  // namespace
