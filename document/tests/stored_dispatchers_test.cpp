#include "document/open/stored_dispatchers.h"

#include <gtest/gtest.h>

#include "attributes/handler_set.h"
#include "document/document_file_io.h"
#include "document/document_model.h"
#include "document/document_table.h"
#include "document/open/document_file_job.h"
#include "document/open/open_document.h"
#include "document/project_registry.h"
#include "document/project_object.h"
#include "document/tests/layout_fixtures.h"
#include "document/tests/project_test_support.h"
#include "document/tests/scoped_test_document.h"
#include "fileformat/block_document_file.h"
#include "fileformat/format_handler.h"
#include "fileformat/tests/program_resources.h"
#include "items/item_kinds.h"
#include "items/item_reference.h"
#include "items/text_box_item.h"

namespace {

AttributeKindBits kindBits(int32_t bit) {
    AttributeKindBits out;
    out.set(bit);
    return out;
}

class StoredDispatchersTest : public ProjectTest {
protected:
    // A box of the layout's only spread, registered under the id.
    ItemObject* box(DocumentRecord& layout, int32_t id) {
        auto* item = static_cast<TextBoxItem*>(newItemOfKind(kItemTextBox));
        item->documentId = layout.documentId;
        item->shapeCode = 5;
        spreadRecordAt(layout, 1)->appendItem(item);
        registerItemId(item, layout.documentId, id);
        return item;
    }
    // A new layout of the project with one spread of one page.
    DocumentRecord& layoutWithSpread(ProjectObject* project, const char* name) {
        DocumentRecord& layout = record(addLayout(project, name));
        giveSpreads(layout, {}, {1});
        return layout;
    }
    ScopedProgramResources resources_;
};

// Two layouts of one project share the model's dispatcher: a set joining a box of each,
// and a set of the second layout alone. A copy for the first layout keeps the first set
// with its own member and drops the second set; a copy for both is the whole; the
// dispatcher itself stays as it was.
TEST_F(StoredDispatchersTest, ACopyForSomeLayoutsKeepsTheirMembersAndDropsEmptiedSets) {
    ProjectObject* project = newProject("Seeds");
    DocumentRecord& a = layoutWithSpread(project, "Spring");
    DocumentRecord& b = layoutWithSpread(project, "Autumn");
    ASSERT_EQ(a.model, b.model);
    ItemObject* inA = box(a, 5);
    ItemObject* inB = box(b, 5);  // the same id in the other layout
    ItemObject* alsoInB = box(b, 6);
    AttributeDispatcher& source = *a.model->dispatcher1;
    const uint32_t shared = source.buildHandlerSet(-1, -1, inA, 11, kindBits(3), true);
    source.attachToHandlerSet(shared, inB, kindBits(3), false);
    const uint32_t own = source.buildHandlerSet(-1, -1, inB, 12, kindBits(3), true);
    source.attachToHandlerSet(own, alsoInB, kindBits(3), false);

    std::unique_ptr<AttributeDispatcher> first = filteredDispatcherCopy(source, {a.documentId});
    ASSERT_EQ(first->handlerSets.size(), 1u);
    ASSERT_EQ(first->handlerSets.count(shared), 1u);
    EXPECT_EQ(first->useCount(shared), 1);
    EXPECT_EQ(first->handlerSets.at(shared)->core.first.entries.size(), 1u);
    EXPECT_TRUE(first->handlerSets.at(shared)->core.second.entries.empty());
    EXPECT_EQ(first->useCount(own), 0);
    EXPECT_EQ(first->tags.count(own), 0u);

    std::unique_ptr<AttributeDispatcher> both = filteredDispatcherCopy(source, {a.documentId, b.documentId});
    EXPECT_EQ(both->handlerSets.size(), 2u);
    EXPECT_EQ(both->useCount(shared), 2);
    EXPECT_EQ(both->useCount(own), 2);

    EXPECT_EQ(source.handlerSets.size(), 2u) << "the model's dispatcher is not touched";
    EXPECT_EQ(source.useCount(shared), 2);

    // Saving the first layout alone, as a project file of one layout: the file holds the
    // first set with the first layout's box, and no set of the other layout.
    Handle image = HandleNew(0);
    {
        BlockDocumentFile file(nullptr, image, false, newFormatHandler('D'), 2, kLittleEndianOrder);
        writeLayoutFile(a, file, 'D');
    }
    {
        ScopedTestDocument read;
        BlockDocumentFile file(nullptr, image, false, newFormatHandler('D'), 2, kLittleEndianOrder);
        readLayoutFile(read.record(), file, 'D');
        const AttributeDispatcher& readSets = *read.record().model->dispatcher1;
        ASSERT_EQ(readSets.handlerSets.size(), 1u);
        const HandlerSet& set = *readSets.handlerSets.begin()->second;
        EXPECT_EQ(readSets.handlerSetTag(readSets.handlerSets.begin()->first), 11u);
        ASSERT_EQ(set.core.first.entries.size(), 1u);
        EXPECT_EQ(set.core.first.entries.begin()->first.itemId, 5);
        EXPECT_TRUE(set.core.second.entries.empty()) << "the other layout's box 5 is not taken for this one's";
    }
    HandleDispose(image);
    projectRegistry->closeProject(project);
}

// A project of two layouts whose items share their ids: a set joining box 5 of each. Saved
// and opened again, each member is the box of its own layout, with its mark, and neither
// layout's box is taken twice.
TEST_F(StoredDispatchersTest, MembersOfAProjectsLayoutsFindTheirOwnItemsAgain) {
    ProjectObject* project = newProject("Seeds");
    DocumentRecord& a = layoutWithSpread(project, "Spring");
    DocumentRecord& b = layoutWithSpread(project, "Autumn");
    AttributeDispatcher& source = *a.model->dispatcher1;
    const uint32_t shared = source.buildHandlerSet(-1, -1, box(a, 5), 11, kindBits(3), true);
    source.attachToHandlerSet(shared, box(b, 5), kindBits(3), false);

    Handle image = HandleNew(0);
    {
        DocumentCipherContext cipher{};
        BlockDocumentFile file(&cipher, image, false, newFormatHandler('D'), kDocumentDirectoryBlock, kLittleEndianOrder);
        writeDocumentFile(file, {&a, &b}, project, 'D', &cipher, false);
    }
    const DocumentFileHeader header = documentFileHeaderOf('D', kLittleEndianOrder, false);
    std::memcpy(*image, &header, sizeof header);
    projectRegistry->closeProject(project);

    int32_t projectId = -1;
    ASSERT_EQ(openDocumentFromMemory(image, 0, "Seeds", 0, &projectId, nullptr), 0);
    ProjectObject* opened = projectRegistry->projectById(projectId);
    ASSERT_NE(opened, nullptr);
    const std::vector<DocumentRecord*> layouts = opened->layoutRecords();
    ASSERT_EQ(layouts.size(), 2u);
    AttributeDispatcher& read = *layouts[0]->model->dispatcher1;
    ASSERT_EQ(read.handlerSets.size(), 1u);
    const uint32_t set = read.handlerSets.begin()->first;
    const HandlerSet& members = *read.handlerSets.begin()->second;
    ASSERT_EQ(members.core.first.entries.size(), 1u);
    ASSERT_EQ(members.core.second.entries.size(), 1u);
    ItemObject* first = resolveMemberKey(SetFamily::record, members.core.first.entries.begin()->first);
    ItemObject* second = resolveMemberKey(SetFamily::record, members.core.second.entries.begin()->first);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->itemDocumentId(), layouts[0]->documentId);
    EXPECT_EQ(second->itemDocumentId(), layouts[1]->documentId) << "the second layout's box, not the first's";
    EXPECT_EQ(handlerSetMark(SetFamily::record, first, set), 1);
    EXPECT_EQ(handlerSetMark(SetFamily::record, second, set), 0);
    projectRegistry->closeProject(opened);
}

}  // namespace
