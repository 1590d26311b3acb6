// The colour usage of a document and of a project: colours used on any of a project's
// layouts, colours only an add-on module claims, and the empty table of no document.
#include "colour/colour_usage_of_documents.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "colour/colour_objects.h"
#include "colour/ink_colours.h"
#include "colour/item_colour_usage.h"
#include "colour/colour_table_queries.h"
#include "document/current_document.h"
#include "document/document_record.h"
#include "document/document_table.h"
#include "document/project_object.h"
#include "document/project_registry.h"
#include "items/document_switch.h"
#include "items/item_kinds.h"
#include "items/item_object.h"
#include "items/item_reference.h"
#include "modules/hook_bus.h"

namespace {

// Set by a test before it counts; TearDown puts back -1, since this global outlives the fixture
// and would claim a colour in the next test.
int16_t claimedColour = -1;

// A module that says it uses claimedColour; the colour id is the block's word at 16.
int32_t claimColour(void* block) {
    auto* bytes = static_cast<uint8_t*>(block);
    int16_t id;
    memcpy(&id, bytes + 16, 2);
    // The answer goes into the block as a 4-byte 1 or 0; the return value 0 is the same whether or
    // not the colour is claimed.
    const int32_t answer = id == claimedColour;
    memcpy(bytes + 8, &answer, 4);
    return 0;
}

// Builds one project with three layouts and four named colours. The services start in the order
// bus, document table, registry, and stop in reverse.
class ColourUsageOfDocumentsTest : public ::testing::Test {
protected:
    void SetUp() override {
        startHookBus();
        ASSERT_TRUE(startDocumentTable());
        startProjectRegistry();
        project = projectRegistry->createProject(nullptr, 1);
        ASSERT_NE(project, nullptr);
        for (int i = 0; i < 3; ++i) layouts.push_back(addLayout());
        // A current document has to exist before the colours are made: they are added without
        // naming a table, and the check below proves that a current table is there.
        switchToDocumentIndex(layouts[0]->documentIndex);
        ASSERT_NE(currentColourTable(), nullptr);
        for (int i = 0; i < 4; ++i) {
            int16_t id = -1;
            ASSERT_EQ(addColourObject(nullptr, 0, &id), 0);
            ASSERT_EQ(setColourName(nullptr, id, 0, ("Used colour " + std::to_string(i)).c_str()), 1);
            ids.push_back(id);
        }
    }
    void TearDown() override {
        // The boxes belong to the fixture. Their ids are forgotten before the delete so that no id
        // stays registered for a deleted item, and both happen while the document table still
        // runs.
        for (ItemObject* item : items) {
            forgetItemId(item);
            delete item;
        }
        stopProjectRegistry();
        stopDocumentTable();
        stopHookBus();
        claimedColour = -1;
    }

    // Takes a slot, gives the record its id, initialises it and then joins it to the project. The
    // project's calls take the slot index, while items refer to the layout by documentId.
    DocumentRecord* addLayout() {
        DocumentTable& table = documentTable();
        const DocumentIndex index = table.allocateDocumentSlot(project, fourCC("VDOC"), 0);
        DocumentRecord* record = table.documentAtIndex(index);
        record->documentId = table.assignDocumentId(index);
        initDocumentRecord(*record);
        project->addLayoutToProject(index, true);
        project->assignLayoutKey(index);
        return record;
    }
    // A plain box on the layout with the background colour.
    void putBox(DocumentRecord* layout, int32_t id, int16_t background) {
        ItemObject* item = newItemOfKind(kItemPlain);
        item->documentId = layout->documentId;
        item->backgroundColour = background;
        // The id is registered under the same document as the item's own documentId.
        registerItemId(item, layout->documentId, id);
        items.push_back(item);
    }

    ProjectObject* project = nullptr;
    std::vector<DocumentRecord*> layouts;
    std::vector<int16_t> ids;
    std::vector<ItemObject*> items;
};

// The box lies on the third layout while the first is current, so the project's count has to look
// beyond the current document.
TEST_F(ColourUsageOfDocumentsTest, AColourUsedOnAnyLayoutCountsForTheProject) {
    putBox(layouts[2], 10, ids[3]);
    ColourUsageTable first = documentColourUsage(layouts[0], false);
    ColourUsageTable third = documentColourUsage(layouts[2], false);
    ColourUsageTable all = projectColourUsage();
    EXPECT_EQ(handleTableEntry(first, ids[3]), 0);
    EXPECT_EQ(handleTableEntry(third, ids[3]), kUsedByItemColour);
    EXPECT_EQ(handleTableEntry(all, ids[3]), kUsedByItemColour);
    // A usage table is a handle that the caller must dispose of.
    for (ColourUsageTable t : {first, third, all}) disposeHandleAt(t);
}

TEST_F(ColourUsageOfDocumentsTest, AColourOnlyAModuleUsesIsClaimedUnlessPreparingIsSkipped) {
    putBox(layouts[0], 10, ids[1]);
    // ids[1] is used by a box and ids[2] by nothing but the module, so the two sources can be told
    // apart in one table.
    claimedColour = ids[2];
    uint16_t handle = 0;
    ASSERT_EQ(registerHookHandler(kHookColourUsedByModule, claimColour, 1, 100, &handle), 0);
    ColourUsageTable document = documentColourUsage(layouts[0], false);
    ColourUsageTable project = projectColourUsage();
    // The handler is still registered here; passing true is what keeps ids[2] at 0.
    ColourUsageTable pagesOnly = documentColourUsage(layouts[0], true);
    for (ColourUsageTable t : {document, project}) {
        EXPECT_EQ(handleTableEntry(t, ids[2]), kUsedForOutput);
        EXPECT_EQ(handleTableEntry(t, ids[1]), kUsedByItemColour) << "used by an item: the module is not asked";
    }
    EXPECT_EQ(handleTableEntry(pagesOnly, ids[2]), 0);
    unregisterHookHandler(kHookColourUsedByModule, handle);
    for (ColourUsageTable t : {document, project, pagesOnly}) disposeHandleAt(t);
}

TEST_F(ColourUsageOfDocumentsTest, NoDocumentGivesAnEmptyTable) {
    // The current layout does use ids[1], so a zero below shows that a null document is not
    // replaced by the current one.
    putBox(layouts[0], 10, ids[1]);
    ColourUsageTable none = documentColourUsage(nullptr, false);
    ASSERT_NE(none, nullptr);
    for (int16_t id : ids) EXPECT_EQ(handleTableEntry(none, id), 0);
    EXPECT_EQ(usageTableFlags(none), 0u);
    disposeHandleAt(none);
    // With index -1 there is no current document to lead to a project; the result is still a real
    // table that must be disposed of.
    switchToDocumentIndex(-1);
    ColourUsageTable noCurrent = projectColourUsage();
    ASSERT_NE(noCurrent, nullptr);
    EXPECT_EQ(handleTableEntry(noCurrent, ids[1]), 0);
    disposeHandleAt(noCurrent);
}

}  // namespace
