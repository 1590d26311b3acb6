// The Links dialog scripted over a document whose two boxes share one link record: the rows
// list both, an update option chosen marks the document changed, a new source must name a
// file, breaking one box's link leaves the other's record valid and the link count one
// lower; and the menu items of the object commands follow the document.
#include "shell/ole/links_dialog.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "document/document_listener.h"
#include "document/document_pages.h"
#include "document/tests/filled_layout.h"
#include "document/tests/layout_fixtures.h"
#include "document/tests/scoped_test_document.h"
#include "items/current_item.h"
#include "items/ole_object_record.h"
#include "items/picture_box_item.h"
#include "shell/commands/command_switch.h"
#include "shell/commands/main_menus.h"
#include "shell/ole/insert_object.h"
#include "shell/ole/ole_links.h"
#include "shell/tests/ole_link_fixtures.h"
#include "toolbox/alerts.h"
#include "toolbox/clipboard.h"

namespace {

struct ChangeCounter : DocumentListener {
    int changes = 0;
    void documentChanged() override { ++changes; }
};

class LinksDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        DialogScriptClear();
        AlertLogClear();
        giveSpreads(doc.record(), {}, {1});
        SpreadRecord& spread = *spreadRecordAt(doc.record(), 1);
        first = make<PictureBoxItem>(spread, kItemPictureBox, 4, 5);
        second = make<PictureBoxItem>(spread, kItemPictureBox, 5, 5);
        addDocumentListener(doc.record(), &counter);
    }
    void TearDown() override {
        removeDocumentListener(doc.record(), &counter);
        storeCurrentItem(nullptr);
        DialogScriptClear();
        AlertLogClear();
    }
    void shareOneLink() {
        newObjectRecord(*first);
        HandleDispose(loadObjectFromGlobal(*first, linkBytes()));
        second->oleObject = first->oleObject;
        addRefObjectRecord(*second, true);
        ASSERT_EQ(documentLinkCount(doc.id()), 2);
    }
    // Runs the command with the actions scripted inside the dialog.
    void runDialog(std::function<void()> actions) {
        DialogScriptPush({kLinksDialogId, std::move(actions), 1});
        CommandRequest request{};
        EXPECT_EQ(editLinksCommand(request), 0);
        EXPECT_EQ(DialogScriptPending(), 0u) << "the dialog ran";
    }
    uint32_t optionOf(PictureBoxItem* box) const { return oleRecordOf(box)->updateOption; }

    ScopedTestDocument doc;
    PictureBoxItem* first = nullptr;
    PictureBoxItem* second = nullptr;
    ChangeCounter counter;
};

TEST_F(LinksDialogTest, OptionsSourcesAndABrokenLinkOverTwoBoxesSharingOneRecord) {
    shareOneLink();
    const std::string file = ::testing::TempDir() + "links_dialog_source.txt";
    std::FILE* f = std::fopen(file.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    runDialog([&] {
        EXPECT_EQ(DlgListRowCount(kLinksList), 2);
        EXPECT_EQ(DlgGetItemState(kLinksUpdateNow), kItemDisabled) << "no server brings a source";
        EXPECT_EQ(DlgGetItemState(kLinksOpenSource), kItemDisabled);
        EXPECT_TRUE(DlgGetCheck(kLinksAutomatic));
        // The same option again changes nothing; another marks the document changed.
        DlgClickItem(kLinksAutomatic);
        EXPECT_EQ(counter.changes, 0);
        DlgClickItem(kLinksManual);
        EXPECT_EQ(counter.changes, 1);
        EXPECT_EQ(optionOf(second), uint32_t(OLEUPDATE_ONCALL)) << "one record for both boxes";
        EXPECT_NE(DlgListGetRowText(kLinksList, 1).find("Manual"), std::string::npos);
        // A source that names no file is refused; one whose file is there is kept.
        DlgSetItemText(kLinksSourceField, "/no/such/file!item");
        DlgClickItem(kLinksChangeSource);
        DlgListSelectRow(kLinksList, 0);
        DlgClickItem(kLinksList);
        EXPECT_EQ(DlgGetItemText(kLinksSourceField), "");
        DlgSetItemText(kLinksSourceField, file + "!1");
        DlgClickItem(kLinksChangeSource);
        EXPECT_EQ(DlgListGetRowText(kLinksList, 0), linkRowText(file + "!1", OLEUPDATE_ONCALL));
        // Breaking the first box's link leaves the shared record to the second.
        DlgListSelectRow(kLinksList, 0);
        DlgClickItem(kLinksBreakLink);
        EXPECT_EQ(DlgListRowCount(kLinksList), 1);
    });
    std::remove(file.c_str());
    EXPECT_EQ(first->oleObject, nullptr);
    ASSERT_NE(oleRecordOf(second), nullptr);
    EXPECT_EQ(oleRecordOf(second)->useCount, 1);
    EXPECT_EQ(optionOf(second), uint32_t(OLEUPDATE_ONCALL));
    EXPECT_EQ(documentLinkCount(doc.id()), 1);
    // The last link broken, the list is empty and the command has nothing to show.
    runDialog([] {
        DlgClickItem(kLinksBreakLink);
        EXPECT_EQ(DlgListRowCount(kLinksList), 0);
        EXPECT_EQ(DlgGetItemState(kLinksBreakLink), kItemDisabled);
    });
    EXPECT_EQ(documentLinkCount(doc.id()), 0);
    DialogScriptPush({kLinksDialogId, nullptr, 1});
    CommandRequest request{};
    editLinksCommand(request);
    EXPECT_EQ(DialogScriptPending(), 1u) << "no dialog without links";
}

TEST_F(LinksDialogTest, TheObjectItemsFollowTheDocument) {
    ClipboardReset();
    EXPECT_FALSE(menuNeedMet(MenuNeed::links));
    shareOneLink();
    EXPECT_TRUE(menuNeedMet(MenuNeed::links));
    EXPECT_FALSE(menuNeedMet(MenuNeed::objectServer)) << "Insert Object needs a server";
    // Paste Special wants a current picture box and a picture on the clipboard.
    EXPECT_FALSE(menuNeedMet(MenuNeed::pasteSpecial));
    ASSERT_TRUE(OpenClipboard(0));
    EmptyClipboard();
    Handle dib = HandleNew(40);
    SetClipboardData(kClipDib, dib);
    CloseClipboard();
    EXPECT_FALSE(menuNeedMet(MenuNeed::pasteSpecial)) << "no current item";
    storeCurrentItem(first);
    EXPECT_TRUE(menuNeedMet(MenuNeed::pasteSpecial));
    ClipboardReset();
    EXPECT_FALSE(menuNeedMet(MenuNeed::pasteSpecial)) << "nothing to paste";
    // Insert Object says why it cannot be done and changes nothing.
    CommandRequest request{};
    EXPECT_EQ(insertObjectCommand(request), 0);
    ASSERT_FALSE(AlertLog().empty());
    EXPECT_NE(AlertLog().back().text.find("No object server"), std::string::npos);
    EXPECT_EQ(oleRecordOf(first), oleRecordOf(second));
}

}  // namespace
