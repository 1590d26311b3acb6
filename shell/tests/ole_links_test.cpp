// The Links dialog's container scripted over a document's boxes: the walk lists each box
// holding a link, two boxes sharing one link record stay apart when one is cut loose
// (the other's record stays valid), the link count follows, and a changed update option
// marks the document changed.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "document/document_listener.h"
#include "document/document_pages.h"
#include "document/tests/filled_layout.h"
#include "document/tests/layout_fixtures.h"
#include "document/tests/scoped_test_document.h"
#include "items/ole_object_record.h"
#include "items/picture_box_item.h"
#include "shell/ole/ole_links.h"
#include "shell/tests/ole_link_fixtures.h"
#include "toolbox/tests/temp_file.h"

namespace {

struct ChangeCounter : DocumentListener {
    int changes = 0;
    void documentChanged() override { ++changes; }
};

}  // namespace

TEST(OleLinks, TheDialogsContainerOverTwoBoxesSharingOneLink) {
    ScopedTestDocument doc;
    giveSpreads(doc.record(), {}, {1});
    SpreadRecord& spread = *spreadRecordAt(doc.record(), 1);
    auto* first = make<PictureBoxItem>(spread, kItemPictureBox, 4, 5);
    auto* second = make<PictureBoxItem>(spread, kItemPictureBox, 5, 5);
    make<PictureBoxItem>(spread, kItemPictureBox, 6, 5);  // no object
    EXPECT_FALSE(linksCommandEnabled());
    auto* links = new OleLinkContainer(0);
    links->AddRef();
    EXPECT_EQ(links->GetNextLink(nullptr), nullptr) << "no links: the walk ends at once";

    newObjectRecord(*first);
    HandleDispose(loadObjectFromGlobal(*first, linkBytes()));
    second->oleObject = first->oleObject;  // the second box shares the record
    addRefObjectRecord(*second, true);
    EXPECT_EQ(documentLinkCount(doc.id()), 2);
    EXPECT_TRUE(linksCommandEnabled());

    EXPECT_EQ(links->GetNextLink(nullptr), first);
    EXPECT_EQ(links->GetNextLink(first), second);
    EXPECT_EQ(links->GetNextLink(second), nullptr);
    EXPECT_EQ(links->GetNextLink(nullptr), first) << "0 starts again";

    // The update option: a change marks the document changed, the same option does not.
    ChangeCounter counter;
    addDocumentListener(doc.record(), &counter);
    uint32_t option = 0;
    ASSERT_EQ(links->GetLinkUpdateOptions(first, &option), S_OK);
    EXPECT_EQ(option, uint32_t(OLEUPDATE_ALWAYS));
    ASSERT_EQ(links->SetLinkUpdateOptions(first, OLEUPDATE_ALWAYS), S_OK);
    EXPECT_EQ(counter.changes, 0);
    ASSERT_EQ(links->SetLinkUpdateOptions(first, OLEUPDATE_ONCALL), S_OK);
    EXPECT_EQ(counter.changes, 1);
    {
        // The option is kept in the object's stored bytes: a box reading them has it.
        PictureBoxItem reread;
        HandleDispose(loadObjectIntoItem(reread, storedObjectData(*first)));
        ASSERT_EQ(links->GetLinkUpdateOptions(&reread, &option), S_OK);
        EXPECT_EQ(option, uint32_t(OLEUPDATE_ONCALL));
    }
    EXPECT_EQ(links->SetLinkUpdateOptions(first, 7), E_FAIL);
    removeDocumentListener(doc.record(), &counter);
    EXPECT_EQ(links->UpdateLink(first, false), OLE_E_NOTRUNNING) << "no server brings the source";
    EXPECT_EQ(links->SetLinkSource(first, "/no/such/file!item", 13, true), E_FAIL);
    std::string name;
    bool available = true;
    ASSERT_EQ(links->GetLinkSource(first, &name, nullptr, &available, nullptr), S_OK);
    EXPECT_FALSE(available);
    // A source naming a file that is there is taken, and kept in the stored bytes: a box
    // reading them has it, as a saved document's box does.
    char path[] = "/tmp/galley_link_source_XXXXXX";
    makeTempFile(path);
    const std::string source = std::string(path) + "!Sheet1";
    ASSERT_EQ(links->SetLinkSource(first, source, uint32_t(std::strlen(path)), true), S_OK);
    removeTempFile(path);
    {
        PictureBoxItem reread;
        HandleDispose(loadObjectIntoItem(reread, storedObjectData(*first)));
        uint32_t fileLength = 0;
        ASSERT_EQ(links->GetLinkSource(&reread, &name, &fileLength, nullptr, nullptr), S_OK);
        EXPECT_EQ(name, source);
        EXPECT_EQ(fileLength, std::strlen(path)) << "the file part only, as the moniker has it";
        ASSERT_EQ(links->GetLinkUpdateOptions(&reread, &option), S_OK);
        EXPECT_EQ(option, uint32_t(OLEUPDATE_ONCALL)) << "the option stays beside it";
    }
    ASSERT_EQ(links->GetLinkSource(second, &name, nullptr, &available, nullptr), S_OK);
    EXPECT_EQ(name, source) << "the box sharing the record shares its source";
    EXPECT_TRUE(available);

    // Cutting the first box loose leaves the shared record to the second.
    ASSERT_EQ(links->CancelLink(first), S_OK);
    EXPECT_EQ(first->oleObject, nullptr);
    ASSERT_NE(oleRecordOf(second), nullptr);
    EXPECT_EQ(oleRecordOf(second)->useCount, 1);
    EXPECT_EQ(documentLinkCount(doc.id()), 1);
    ASSERT_EQ(links->GetLinkUpdateOptions(second, &option), S_OK);
    EXPECT_EQ(option, uint32_t(OLEUPDATE_ONCALL)) << "the record is the same one";
    EXPECT_EQ(links->GetNextLink(nullptr), second);
    EXPECT_EQ(links->CancelLink(first), E_FAIL) << "no link left in the box";
    ASSERT_EQ(links->CancelLink(second), S_OK);
    EXPECT_EQ(documentLinkCount(doc.id()), 0);
    EXPECT_EQ(links->GetNextLink(nullptr), nullptr);
    EXPECT_EQ(links->Release(), 0u);
}
