#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "document/current_document.h"
#include "items/current_item.h"
#include "items/picture_box_contents.h"
#include "items/picture_box_item.h"
#include "resources/resource_list.h"
#include "modules/hook_bus.h"
#include "pictures/tests/picture_files.h"
#include "pictures/tests/raster_fixtures.h"
#include "pictures/tests/usage_document.h"
#include "pictures/ui/picture_usage_dialog.h"
#include "pictures/ui/usage_dialog.h"
#include "pictures/usage/picture_link_status.h"
#include "pictures/usage/picture_usage_list.h"
#include "pictures/usage/picture_usage_update.h"
#include "toolbox/alerts.h"
#include "toolbox/tests/temp_folder.h"
#include "toolbox/ui/dialog_manager.h"

namespace {

std::string chosenFile;
bool chooseScripted(const std::string&, std::string* chosen) {
    *chosen = chosenFile;
    return !chosen->empty();
}

class PictureUsageDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(raster_.ready);
        ASSERT_TRUE(files_.ready()) << "ImageMagick (scripts/install-deps.sh) is needed";
        registerUsagePanes();
        registerUsageHooks();
        setPictureFileLocator(chooseScripted);
        AlertSetResponder([](const AlertRecord&) { return int16_t(1); });
        clearMissingPictureCache();
        pictureUsageList().clearUsageList();
    }
    void TearDown() override {
        DialogScriptClear();
        DialogLogClear();
        AlertLogClear();
        setPictureFileLocator(nullptr);
        pictureUsageList().clearUsageList();
        clearMissingPictureCache();
        setCurrentDocument(nullptr);
    }
    static std::string cell(int32_t row, int32_t column) {
        std::string text;
        DlgListGetCellText(kUsageListItem, row, column, &text);
        return text;
    }

    RasterRunScope raster_;
    UsageDocument doc_{2};
    TempFolder folder_;
    PictureFiles files_;
};

TEST_F(PictureUsageDialogTest, TheUsageCommandListsThePicturesAndUpdatesTheChosenRows) {
    const std::string a = folder_.pathOf("old/a.tif"), b = folder_.pathOf("b.tif");
    files_.makeTiff(a, "8x6");
    files_.makeTiff(b, "8x6");
    ItemObject* boxA = PictureFiles::putImported(doc_, a);
    ItemObject* boxB = PictureFiles::putImported(doc_, b);
    PictureFiles::record(boxB).modificationTime -= 60;
    std::filesystem::create_directories(folder_.pathOf("new"));
    chosenFile = folder_.pathOf("new/a.tif");
    std::filesystem::rename(a, chosenFile);
    std::string missing, modified, inOrder;
    pictureStatusString(kLinkMissing, missing, false);
    pictureStatusString(kLinkModified, modified, false);
    pictureStatusString(kLinkInOrder, inOrder, false);

    // The usage command opens the dialog; its pictures page is the second.
    DialogScriptPush({kUsageDialog, [&] {
                          ASSERT_EQ(DlgGetPaneCount(kUsageTabsItem), 2);
                          DlgSetPane(kUsageTabsItem, 1);
                          DlgPaneScope pictures(DlgGetPaneAt(kUsageTabsItem, 1));
                          ASSERT_EQ(DlgListRowCount(kUsageListItem), 2);
                          EXPECT_EQ(cell(0, kUsagePathColumn), a);
                          EXPECT_EQ(cell(0, kUsagePageColumn), "1");
                          EXPECT_EQ(cell(0, kUsageKindColumn), "TIFF");
                          EXPECT_EQ(cell(0, kUsageStatusColumn), missing);
                          EXPECT_EQ(cell(1, kUsageStatusColumn), modified);
                          EXPECT_EQ(DlgGetItemState(kUsageActionItem), kItemEnabled);
                          // Relink the missing one, then read the modified one again.
                          DlgClickItem(kUsageActionItem);
                          EXPECT_EQ(cell(0, kUsagePathColumn), chosenFile);
                          EXPECT_EQ(cell(0, kUsageStatusColumn), inOrder);
                          EXPECT_EQ(DlgGetItemState(kUsageActionItem), kItemDisabled);
                          DlgChooseRow(kUsageListItem, 1);
                          DlgClickItem(kUsageActionItem);
                          EXPECT_EQ(cell(1, kUsageStatusColumn), inOrder);
                      }, 1});
    UsagePaneBlock block{};
    block.document = doc_.layout->documentId;
    callHookHandlers(kHookAllModules, kHookUsageCommand, &block, 0, nullptr);
    ASSERT_EQ(DialogLog().size(), 1u);
    EXPECT_EQ(usagePaneMemory, 1) << "the dialog opens with the page shown last";
    usagePaneMemory = 0;
    EXPECT_EQ(std::string(PictureFiles::record(boxA).path), chosenFile);
    EXPECT_EQ(pictureLinkStatus(boxB, false), kLinkInOrder);
}

TEST_F(PictureUsageDialogTest, OnlyProblemPicturesAreListedAndUpdatedRowsLeave) {
    const std::string a = folder_.pathOf("a.tif"), b = folder_.pathOf("b.tif");
    files_.makeTiff(a, "8x6");
    files_.makeTiff(b, "8x6");
    PictureFiles::putImported(doc_, a);
    ItemObject* boxB = PictureFiles::putImported(doc_, b);
    PictureFiles::record(boxB).modificationTime -= 60;
    EXPECT_EQ(usageCollectionMode(kUsageOnlyProblems), kUsageProblems);
    EXPECT_EQ(usageCollectionMode(kUsageAskModules), kUsageAsked);
    EXPECT_EQ(usageCollectionMode(0), kUsageAll);
    DialogScriptPush({kPictureUsageDialog, [&] {
                          ASSERT_EQ(DlgListRowCount(kUsageListItem), 1);
                          EXPECT_EQ(cell(0, kUsagePathColumn), b);
                          DlgClickItem(kUsageUpdateItem);
                          EXPECT_EQ(DlgListRowCount(kUsageListItem), 0);
                      }, 1});
    EXPECT_EQ(runPictureUsageDialog(*doc_.layout, kUsageOnlyProblems), 1);
    EXPECT_EQ(pictureUsageList().usageCount(), 0);
}

TEST_F(PictureUsageDialogTest, RemovedRowsAreReadOnlyAsFarAsTheHandleHoldsKeys) {
    const std::string a = folder_.pathOf("a.tif"), b = folder_.pathOf("b.tif");
    files_.makeTiff(a, "8x6");
    files_.makeTiff(b, "8x6");
    PictureFiles::putImported(doc_, a);
    PictureFiles::putImported(doc_, b);
    DialogScriptPush({kPictureUsageDialog, [&] {
                          ASSERT_EQ(DlgListRowCount(kUsageListItem), 2);
                          std::vector<uint32_t> keys;
                          pictureUsageList().usageKeys(keys);
                          ASSERT_EQ(keys.size(), 2u);
                          // A module claims more keys than its handle holds, or fewer than none.
                          const struct {
                              int32_t count;
                              int32_t held;
                              int32_t rowsLeft;
                          } cases[] = {{-1, 1, 2}, {0, 1, 2}, {1000, 0, 2}, {1000, 1, 1}};
                          for (const auto& c : cases) {
                              SCOPED_TRACE(c.count);
                              const Handle h = HandleNew(c.held * int32_t(sizeof(uint32_t)));
                              if (c.held) HandleAs<uint32_t>(h)[0] = keys[0];
                              UsageEntriesRemovedBlock block{};
                              block.count = c.count;
                              block.keys = h.ref();
                              callHookHandlers(kHookAllModules, kHookUsageEntriesRemoved, &block, 0, nullptr);
                              HandleDispose(h);
                              EXPECT_EQ(DlgListRowCount(kUsageListItem), c.rowsLeft);
                          }
                      }, 1});
    EXPECT_EQ(runPictureUsageDialog(*doc_.layout, 0), 1);
}

TEST_F(PictureUsageDialogTest, ThePrintCheckShowAndInformationActOnTheSelectedRows) {
    const std::string a = folder_.pathOf("a.tif"), b = folder_.pathOf("b.tif");
    files_.makeTiff(a, "8x6");
    files_.makeTiff(b, "8x6");
    ItemObject* boxA = PictureFiles::putImported(doc_, a);
    PictureFiles::putImported(doc_, b);
    auto* pictureA = dynamic_cast<PictureBoxItem*>(boxA);
    ASSERT_NE(pictureA, nullptr);
    std::string inOrder;
    pictureStatusString(kLinkInOrder, inOrder, true);
    DialogScriptPush({kUsageDialog, [&] {
                          DlgSetPane(kUsageTabsItem, 1);
                          DlgPaneScope pictures(DlgGetPaneAt(kUsageTabsItem, 1));
                          ASSERT_EQ(DlgListRowCount(kUsageListItem), 2);
                          // The print check: off, then on again.
                          EXPECT_EQ(cell(0, kUsagePrintColumn), "x");
                          DlgClickCell(kUsageListItem, 0, kUsagePrintColumn);
                          EXPECT_TRUE(pictureA->pictureFlags & kPictureNotOutput);
                          EXPECT_EQ(cell(0, kUsagePrintColumn), "");
                          DlgClickCell(kUsageListItem, 0, kUsagePrintColumn);
                          EXPECT_FALSE(pictureA->pictureFlags & kPictureNotOutput);
                          EXPECT_EQ(cell(0, kUsagePrintColumn), "x");
                          // Show: the first row's box becomes the current item; not for two rows.
                          DlgChooseRow(kUsageListItem, 0);
                          EXPECT_EQ(DlgGetItemState(kUsageShowItem), kItemEnabled);
                          DlgClickItem(kUsageShowItem);
                          EXPECT_EQ(currentItem(), boxA);
                          // Information, once its check is on: the row's status and path.
                          EXPECT_EQ(DlgGetItemText(kUsageInfoTextItem), "");
                          DlgClickItem(kUsageInfoItem);
                          const std::string info = DlgGetItemText(kUsageInfoTextItem);
                          EXPECT_NE(info.find(a), std::string::npos) << info;
                          EXPECT_NE(info.find(inOrder), std::string::npos) << info;
                          DlgListSetRowSelected(kUsageListItem, 1, true);
                          DlgCallItemHit(kUsageListItem, kHitRowChosen, 1);
                          EXPECT_EQ(DlgGetItemState(kUsageShowItem), kItemDisabled);
                          EXPECT_EQ(DlgGetItemText(kUsageInfoTextItem), interfaceString(kUsageSeveralRowsText));
                      }, 1});
    EXPECT_EQ(runUsageDialog(*doc_.layout, 0), 1);
    storeCurrentItem(nullptr);
    usagePaneMemory = 0;
}

}  // namespace
