/*
 * Runs the picture usage pane and its dialogs without a user. A test sets up the document, pushes
 * a script for the dialog to come and then runs that dialog; the script clicks and checks while it
 * is open, and what must last is checked after it closes. The usage list, missing picture cache,
 * current item, hook handlers and remembered page belong to the whole process, so leftovers would
 * reach later tests. The fixture clears the list and cache, while the tests put back the current
 * item, the page and the handlers they register.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>

#include "document/current_document.h"
#include "toolbox/object_refs.h"
#include "document/document_model.h"
#include "fileformat/tests/program_resources.h"
#include "items/current_item.h"
#include "items/picture_box_contents.h"
#include "items/picture_box_item.h"
#include "resources/resource_list.h"
#include "modules/hook_bus.h"
#include "modules/module_table.h"
#include "pictures/tests/picture_files.h"
#include "pictures/tests/placed_file.h"
#include "pictures/tests/raster_fixtures.h"
#include "pictures/tests/usage_document.h"
#include "pictures/ui/picture_usage_dialog.h"
#include "pictures/ui/usage_dialog.h"
#include "pictures/usage/picture_link_status.h"
#include "pictures/usage/picture_usage_list.h"
#include "pictures/usage/picture_usage_update.h"
#include "toolbox/alerts.h"
#include "toolbox/api_error.h"
#include "undo/undo_record.h"
#include "undo/undo_stack.h"
#include "document/project_window_context.h"
#include "fileformat/handle_guard.h"
#include "toolbox/tests/temp_folder.h"
#include "toolbox/ui/dialog_manager.h"

namespace {

// The path the scripted locator answers with. The fixture does not reset it, so a test that
// relinks has to set it first; when empty, the locator reports that nothing was chosen.
std::string chosenFile;
bool chooseScripted(const std::string&, std::string* chosen) {
    *chosen = chosenFile;
    return !chosen->empty();
}

// Gives the tests a document, a scratch folder and a known usage state. The members are built
// before SetUp and destroyed after TearDown, so the usage list is emptied and the current document
// let go while doc_ still exists.
class PictureUsageDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal assertion here ends SetUp and keeps the test body from running, but TearDown
        // still follows, so it has to cope with a setup that stopped half way.
        ASSERT_TRUE(raster_.ready);
        ASSERT_TRUE(files_.ready()) << "ImageMagick (scripts/install-deps.sh) is needed";
        registerUsagePanes();
        registerUsageHooks();
        setPictureFileLocator(chooseScripted);
        // Alerts are answered with 1 at once, so an update that raises one does not hold up the
        // script.
        AlertSetResponder([](const AlertRecord&) { return int16_t(1); });
        clearMissingPictureCache();
        pictureUsageList().clearUsageList();
    }
    void TearDown() override {
        DialogScriptClear();
        // A test counts the log's entries after its run, so entries of an earlier dialog must not
        // remain.
        DialogLogClear();
        AlertLogClear();
        setPictureFileLocator(nullptr);
        pictureUsageList().clearUsageList();
        clearMissingPictureCache();
        setCurrentDocument(nullptr);
    }
    // A small TIFF of the scratch folder, by name.
    std::string tiff(const char* name) {
        const std::string path = folder_.pathOf(name);
        files_.makeTiff(path, "8x6");
        return path;
    }
    // The dialog's information check (the pane's own item 6 is its print column's header).
    static void clickInformation() {
        // The scope makes the dialog's main pane current for this click alone, so a script can
        // call this while its own scope stands on the pictures page.
        DlgPaneScope host(DlgGetCurrentRecord()->main());
        DlgClickItem(kUsageInfoItem);
    }
    // The list item is looked up in the pane that is current, so in the tabbed dialog a script
    // enters the pictures page before it reads cells.
    static std::string cell(int32_t row, int32_t column) {
        std::string text;
        DlgListGetCellText(kUsageListItem, row, column, &text);
        return text;
    }

    // Declared first, so it is set up before the document and taken down after it.
    RasterRunScope raster_;
    UsageDocument doc_{2};
    TempFolder folder_;
    PictureFiles files_;
};

// Follows the usage command from its hook to the placed boxes. One file has moved and the other
// disagrees with its record; both are put in order from inside the dialog, and the boxes
// themselves are checked once it has closed.
TEST_F(PictureUsageDialogTest, TheUsageCommandListsThePicturesAndUpdatesTheChosenRows) {
    const std::string a = folder_.pathOf("old/a.tif"), b = folder_.pathOf("b.tif");
    files_.makeTiff(a, "8x6");
    files_.makeTiff(b, "8x6");
    ItemObject* boxA = PictureFiles::putImported(doc_, a);
    ItemObject* boxB = PictureFiles::putImported(doc_, b);
    // Only the recorded time moves, by 60 back; the file stays as it is. The disagreement between
    // the two is what gives the picture its modified status.
    PictureFiles::record(boxB).modificationTime -= 60;
    // The file moves after its import, so the recorded path leads nowhere and the picture counts
    // as missing. chosenFile keeps the new place for the locator to answer when row 0 is relinked.
    std::filesystem::create_directories(folder_.pathOf("new"));
    chosenFile = folder_.pathOf("new/a.tif");
    std::filesystem::rename(a, chosenFile);
    std::string missing, modified, inOrder;
    // The expected texts come from the program, so the cells are compared with its own wording and
    // not with a copy kept here.
    pictureStatusString(kLinkMissing, missing, false);
    pictureStatusString(kLinkModified, modified, false);
    pictureStatusString(kLinkInOrder, inOrder, false);

    // The usage command opens the dialog; its pictures page is the second.
    DialogScriptPush({kUsageDialog, [&] {
                          // A failed ASSERT inside a script returns from the script alone; the
                          // test goes on with the checks after the run.
                          ASSERT_EQ(DlgGetPaneCount(kUsageTabsItem), 2);
                          // The tabs are an item of the outer pane, so the page is chosen before
                          // the scope enters it. From there on the item numbers are those of the
                          // pictures page.
                          DlgSetPane(kUsageTabsItem, 1);
                          DlgPaneScope pictures(DlgGetPaneAt(kUsageTabsItem, 1));
                          ASSERT_EQ(DlgListRowCount(kUsageListItem), 2);
                          EXPECT_EQ(cell(0, kUsagePathColumn), a);
                          EXPECT_EQ(cell(0, kUsagePageColumn), "1");
                          EXPECT_EQ(cell(0, kUsageKindColumn), "TIFF");
                          EXPECT_EQ(cell(0, kUsageStatusColumn), missing);
                          EXPECT_EQ(cell(1, kUsageStatusColumn), modified);
                          // The script has chosen no row so far. The pane opens with the action
                          // enabled, and the click below works on the missing picture in row 0.
                          EXPECT_EQ(DlgGetItemState(kUsageActionItem), kItemEnabled);
                          // Relink the missing one, then read the modified one again.
                          DlgClickItem(kUsageActionItem);
                          // The update's changes are collected by one open action of the pane.
                          UndoAction* held = openUndoAction();
                          ASSERT_NE(held, nullptr);
                          EXPECT_EQ(held->undoKind(), kUsageUndoKind);
                          EXPECT_EQ(held->detail(), kUsageUndoFlags);
                          EXPECT_EQ(undoNesting, 0) << "the changes inside still record";
                          EXPECT_EQ(cell(0, kUsagePathColumn), chosenFile);
                          EXPECT_EQ(cell(0, kUsageStatusColumn), inOrder);
                          // Row 0 is in order now and has nothing left to update, so the action
                          // stays disabled until a row with a problem is chosen, as row 1 is next.
                          EXPECT_EQ(DlgGetItemState(kUsageActionItem), kItemDisabled);
                          DlgChooseRow(kUsageListItem, 1);
                          DlgClickItem(kUsageActionItem);
                          EXPECT_EQ(cell(1, kUsageStatusColumn), inOrder);
                      }, 1});
    UsagePaneBlock block{};
    // The handlers get the document by its id in the block, not by a pointer to its layout.
    block.document = doc_.layout->documentId;
    callHookHandlers(kHookAllModules, kHookUsageCommand, &block, 0, nullptr);
    // One entry means that the command opened its dialog and that relinking opened no second one,
    // the locator being scripted.
    ASSERT_EQ(DialogLog().size(), 1u);
    EXPECT_FALSE(isUndoActionOpen()) << "closed with the dialog";
    EXPECT_EQ(usagePaneMemory, 1) << "the dialog opens with the page shown last";
    // The remembered page outlives the dialog; left at 1, it would open the usage dialog of a
    // later test on the pictures page.
    usagePaneMemory = 0;
    // Read from the box's record and not from the list, since the relink has to reach the document
    // itself.
    EXPECT_EQ(std::string(PictureFiles::record(boxA).path), chosenFile);
    EXPECT_EQ(pictureLinkStatus(boxB, false), kLinkInOrder);
}

// Picture a is in order and b is modified, so the list starts with one row. Updating b takes away
// its only problem, and in this mode the row then leaves: 1 row becomes 0, and the list still
// counts 0 after the dialog.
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
                          // The dialog run alone is updated through this item, where the tests of
                          // the tabbed dialog click kUsageActionItem in the pane.
                          DlgClickItem(kUsageUpdateItem);
                          EXPECT_EQ(DlgListRowCount(kUsageListItem), 0);
                      }, 1});
    EXPECT_EQ(runPictureUsageDialog(*doc_.layout, kUsageOnlyProblems), 1);
    EXPECT_EQ(pictureUsageList().usageCount(), 0);
}

// The pane's title: a module's in module title mode (read within its block, the
// program's when no module writes one), the problem pictures' text when only they are
// listed, else "Pictures"; the dialog run alone shows it.
TEST_F(PictureUsageDialogTest, ThePaneIsTitledByAModuleOrByWhatItLists) {
    EXPECT_EQ(usagePaneTitle(0), "Pictures");
    EXPECT_EQ(usagePaneTitle(kUsageOnlyProblems), interfaceString(kUsageProblemsTitleText));
    EXPECT_NE(interfaceString(kUsageProblemsTitleText), "");
    EXPECT_EQ(usagePaneTitle(kUsageModuleTitle), "Pictures") << "no module wrote a title";
    // Module title mode without a module's title falls back on what is listed, so the problems'
    // text wins over "Pictures" when both flags are set.
    EXPECT_EQ(usagePaneTitle(kUsageModuleTitle | kUsageOnlyProblems), interfaceString(kUsageProblemsTitleText));
    // Static, so that the handler can read it without a capture; each assignment below changes
    // what the module writes on the next call.
    static std::string written;
    uint16_t handler = 0;
    registerHookHandler(kHookUsagePaneTitle, [](void* block) {
        auto* b = static_cast<UsagePaneTitleBlock*>(block);
        EXPECT_EQ(b->title[0], 0) << "preset empty";
        // At most kUsagePaneTitleBytes are copied and no end is written. A shorter title therefore
        // needs a zero already standing behind it in the block, and one of full length leaves no
        // zero at all.
        std::memcpy(b->title, written.data(), std::min(written.size(), kUsagePaneTitleBytes));
        return int32_t(0);
    }, kHookModeInTurn, 100, &handler);
    written = "Catalogue pictures";
    EXPECT_EQ(usagePaneTitle(kUsageModuleTitle), written);
    EXPECT_EQ(usagePaneTitle(0), "Pictures") << "only in module title mode";
    // The boundary case: the title fills its field to the last byte, so the reader has to stop at
    // the field's length and cannot rely on finding a zero.
    written = std::string(kUsagePaneTitleBytes, 'T');
    EXPECT_EQ(usagePaneTitle(kUsageModuleTitle), written) << "a full block without its end";
    written = "Catalogue pictures";
    std::string shown;
    // The title is taken while the dialog is open, when the current record is the dialog's own,
    // and compared after the handler is gone.
    DialogScriptPush({kPictureUsageDialog, [&] { shown = DlgGetCurrentRecord()->title; }, 1});
    runPictureUsageDialog(*doc_.layout, kUsageModuleTitle);
    unregisterHookHandler(kHookUsagePaneTitle, handler);
    EXPECT_EQ(shown, written);
}

// A module's picture in the list: Show is offered for it and asks its module (message
// 565) with the entry's key and the module's reference; the current item stays.
TEST_F(PictureUsageDialogTest, ShowOffersAModulesPictureToItsModule) {
    const FourCharCode owner = fourCC("TSTs");
    // The module enters the table before its id is asked for and its message handler registered,
    // both of which go by this code.
    moduleTable().add(owner, kModuleApiLevel);
    static ModulePictureRecord picture{};
    // A static's initializer runs once in a process, so the record is emptied again here for a
    // repeated run of the test.
    picture = {};
    // The largest signed 32-bit value as key and all bits set as reference: a value cut short or
    // changed on its way to the module would show in the comparisons after the run.
    picture.key = 0x7FFFFFFF;
    picture.moduleReference = 0xFFFFFFFF;
    picture.pageKey = 1;
    picture.moduleId = moduleIdOfCode(owner);
    // The record was zeroed and the copy leaves out the last byte, so the path is ended even if it
    // fills the field.
    std::strncpy(picture.path, "/catalogue/m.tif", sizeof picture.path - 1);
    static std::vector<ShowModulePictureBlock> asked;
    static uint8_t answer = 0;
    asked.clear();
    uint16_t pictures = 0, show = 0;
    ASSERT_EQ(registerHookHandler(kHookModulePictures, [](void* block) {
        auto* b = static_cast<ModulePicturesBlock*>(block);
        const Handle h = Handle::fromRef(b->records);
        // The handle is given its size before the record is copied in, and its memory is looked up
        // only after that, since resizing can move it. The count has to agree with the records
        // written.
        HandleSetSize(h, int32_t(sizeof picture));
        std::memcpy(*h, &picture, sizeof picture);
        b->count = 1;
        return int32_t(0);
    }, kHookModeInTurn, 500, &pictures), 0);
    ASSERT_EQ(registerCodeHandler(owner, kMessageShowModulePicture, [](void* block, void*) {
        auto* b = static_cast<ShowModulePictureBlock*>(block);
        // The block is copied before the answer is written into it, so the copy keeps the preset
        // that the test checks later.
        asked.push_back(*b);
        b->answer = answer;
        return int32_t(0);
    }, kHookModeInTurn, 500, &show, nullptr), 0);
    ItemObject* current = PictureFiles::putImported(doc_, tiff("a.tif"));
    storeCurrentItem(current);
    DialogScriptPush({kUsageDialog, [&] {
                          DlgSetPane(kUsageTabsItem, 1);
                          DlgPaneScope panes(DlgGetPaneAt(kUsageTabsItem, 1));
                          ASSERT_EQ(DlgListRowCount(kUsageListItem), 2);
                          // Whether the module's picture comes before or after the box's is not
                          // assumed; its row is found by the path, and -1 means that it was not
                          // listed.
                          int32_t row = -1;
                          for (int32_t r = 0; r < 2; ++r)
                              if (cell(r, kUsagePathColumn) == picture.path) row = r;
                          ASSERT_GE(row, 0);
                          DlgChooseRow(kUsageListItem, row);
                          EXPECT_EQ(DlgGetItemState(kUsageShowItem), kItemEnabled);
                          // The module is asked once with answer 0 and once with answer 1, so two
                          // questions are recorded. Neither click moves the current item, since
                          // the key here names no box of the layout.
                          DlgClickItem(kUsageShowItem);
                          answer = 1;
                          DlgClickItem(kUsageShowItem);
                      }, 1});
    runUsageDialog(*doc_.layout, 0);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].key, 0x7FFFFFFFu);
    EXPECT_EQ(asked[0].moduleReference, 0xFFFFFFFFu);
    EXPECT_EQ(asked[0].answer, 0) << "preset: not shown";
    EXPECT_EQ(currentItem(), current) << "a module's picture is not a box of the layout";

    // A module's picture whose key object is a box of the layout: shown by the module when
    // it answers, else the box is shown as a box entry's is.
    ItemObject* managed = PictureFiles::putImported(doc_, tiff("b.tif"));
    picture.key = ObjectRefOf(managed);
    asked.clear();
    // With answer 1 the module has shown the picture itself and the current item stays. With
    // answer 0 the pane falls back on the box behind the key, and managed becomes current. Each
    // pass sets the current item anew, so its result does not hang on the one before.
    for (const uint8_t answered : {uint8_t(1), uint8_t(0)}) {
        SCOPED_TRACE(answered);
        answer = answered;
        storeCurrentItem(current);
        DialogScriptPush({kUsageDialog, [&] {
                              DlgSetPane(kUsageTabsItem, 1);
                              DlgPaneScope panes(DlgGetPaneAt(kUsageTabsItem, 1));
                              for (int32_t r = 0; r < DlgListRowCount(kUsageListItem); ++r)
                                  if (cell(r, kUsagePathColumn) == picture.path) DlgChooseRow(kUsageListItem, r);
                              DlgClickItem(kUsageShowItem);
                          }, 1});
        runUsageDialog(*doc_.layout, 0);
        EXPECT_EQ(currentItem(), answered ? current : managed);
    }
    // One question per pass: the module is asked first even when the box could be shown directly.
    EXPECT_EQ(asked.size(), 2u);
    // Left registered, the module would go on adding its picture to the lists of later tests.
    unregisterHookHandler(kMessageShowModulePicture, show);
    unregisterHookHandler(kHookModulePictures, pictures);
    storeCurrentItem(nullptr);
    usagePaneMemory = 0;
}

// A modified picture whose file was found beside the document, not where its record
// said: its information says so above its path.
TEST_F(PictureUsageDialogTest, InformationSaysAFileWasFoundElsewhere) {
    const std::string a = tiff("a.tif"), b = tiff("b.tif");
    ItemObject* boxA = PictureFiles::putImported(doc_, a);
    ItemObject* boxB = PictureFiles::putImported(doc_, b);
    // The recorded folder "gone" is never made, while the document's file is placed in the folder
    // that holds a.tif. Looking beside the document therefore finds the picture that the recorded
    // path misses.
    PictureFiles::record(boxA).setPath(folder_.pathOf("gone/a.tif").c_str());
    // Both pictures are made modified, so that the place where the file was found is the one
    // difference between their information texts.
    PictureFiles::record(boxA).modificationTime -= 60;
    PictureFiles::record(boxB).modificationTime -= 60;
    // The test owns this file object: it deletes it after the run and clears the model's pointer,
    // so that none to a deleted object is left.
    doc_.layout->model->documentFile = new PlacedFile(folder_.pathOf("layout.gly"));
    ScopedProgramResources resources;
    const std::string elsewhere = programListString(kUsageInfoList, kUsageFoundElsewhereLine);
    // An empty line would be found in any text: the check that infoB lacks it could not hold, and
    // the one on infoA would prove less.
    ASSERT_FALSE(elsewhere.empty());
    std::string infoA, infoB;
    DialogScriptPush({kUsageDialog, [&] {
                          DlgSetPane(kUsageTabsItem, 1);
                          DlgPaneScope pictures(DlgGetPaneAt(kUsageTabsItem, 1));
                          ASSERT_EQ(DlgListRowCount(kUsageListItem), 2);
                          clickInformation();
                          // The texts are told apart by the path in the row, not by the row's
                          // number. For picture a that cell shows the path where the file was
                          // found, although its record names another.
                          for (int32_t row = 0; row < 2; ++row) {
                              DlgChooseRow(kUsageListItem, row);
                              DlgCallItemHit(kUsageListItem, kHitRowChosen, row);
                              const std::string info = DlgGetItemText(kUsageInfoTextItem);
                              (cell(row, kUsagePathColumn) == a ? infoA : infoB) = info;
                          }
                      }, 1});
    runUsageDialog(*doc_.layout, 0);
    delete doc_.layout->model->documentFile;
    doc_.layout->model->documentFile = nullptr;
    EXPECT_NE(infoA.find(elsewhere + "\n" + interfaceString(kUsagePathLabel) + " " + a), std::string::npos) << infoA;
    EXPECT_EQ(infoB.find(elsewhere), std::string::npos) << "found where recorded: " << infoB;
    EXPECT_NE(infoB.find(b), std::string::npos) << infoB;
    usagePaneMemory = 0;
}

// The removal hook gives a count and a handle of keys, which need not agree. The count claimed and
// the keys held both limit what is read, and a row leaves only for a key that really is there.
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
                              // The number of keys the block claims.
                              int32_t count;
                              // The number of keys the handle has room for.
                              int32_t held;
                              int32_t rowsLeft;
                          } cases[] = {{-1, 1, 2}, {0, 1, 2}, {1000, 0, 2}, {1000, 1, 1}};
                          // With {1000, 1, 1} a thousand keys are claimed but 4 bytes held, so one
                          // key is read and one of two rows leaves. {1000, 0, 2} holds none, and
                          // counts of -1 and 0 remove nothing although a key is there. The
                          // removing case comes last because its row does not come back for
                          // another.
                          for (const auto& c : cases) {
                              SCOPED_TRACE(c.count);
                              const Handle h = HandleNew(c.held * int32_t(sizeof(uint32_t)));
                              // A handle of size 0 has no room for a key, so nothing is written to
                              // it.
                              if (c.held) HandleAs<uint32_t>(h)[0] = keys[0];
                              UsageEntriesRemovedBlock block{};
                              block.count = c.count;
                              block.keys = h.ref();
                              callHookHandlers(kHookAllModules, kHookUsageEntriesRemoved, &block, 0, nullptr);
                              // The handle stays the caller's through the hook call and is
                              // disposed of here, so a handler cannot keep it.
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
    DialogScriptPush({kUsageDialog, [&] {
                          DlgSetPane(kUsageTabsItem, 1);
                          DlgPaneScope pictures(DlgGetPaneAt(kUsageTabsItem, 1));
                          ASSERT_EQ(DlgListRowCount(kUsageListItem), 2);
                          // The print check: off, then on again.
                          EXPECT_EQ(cell(0, kUsagePrintColumn), "x");
                          DlgClickCell(kUsageListItem, 0, kUsagePrintColumn);
                          // The flag is the reverse of the check: "x" means that the picture
                          // prints and the flag is clear, an empty cell that it is set.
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
                          clickInformation();
                          const std::string info = DlgGetItemText(kUsageInfoTextItem);
                          EXPECT_EQ(info, interfaceString(kUsageInOrderPathLabel) + " " + a + "\n" +
                                              interfaceString(kUsageKindLabel) + " TIFF")
                              << "a picture in order: its path and kind, not its status";
                          std::filesystem::remove(a);
                          // The text made before the file was removed does not change by itself;
                          // the hit on the row makes the pane build it again.
                          DlgCallItemHit(kUsageListItem, kHitRowChosen, 0);
                          EXPECT_EQ(DlgGetItemText(kUsageInfoTextItem),
                                    interfaceString(kUsageInOrderPathLabel) + " " + a + "\n" +
                                        programListString(kUsageInfoList, kUsageUnreadableLine))
                              << "a file that cannot be read any more";
                          // Row 1 is added to row 0, so two different pictures are selected: Show
                          // needs a single row, and the information gives way to the text for
                          // several.
                          DlgListSetRowSelected(kUsageListItem, 1, true);
                          DlgCallItemHit(kUsageListItem, kHitRowChosen, 1);
                          EXPECT_EQ(DlgGetItemState(kUsageShowItem), kItemDisabled);
                          EXPECT_EQ(DlgGetItemText(kUsageInfoTextItem), interfaceString(kUsageSeveralRowsText));
                      }, 1});
    EXPECT_EQ(runUsageDialog(*doc_.layout, 0), 1);
    // The current item is a box of this test's document, which goes with the fixture, so it must
    // not stay current for later tests.
    storeCurrentItem(nullptr);
    usagePaneMemory = 0;
}

// Box b is placed first, so the list opens as b, a. Sorting by path gives a, b, and the selection
// made on row 0 is then found on row 1; sorting by page brings b back to row 0.
TEST_F(PictureUsageDialogTest, ThePathAndPageColumnsSortAndPageOrderComesBack) {
    // Paths in the reverse of the page order.
    const std::string b = tiff("b.tif"), a = tiff("a.tif");
    PictureFiles::putImported(doc_, b);
    PictureFiles::putImported(doc_, a);
    DialogScriptPush({kPictureUsageDialog, [&] {
                          ASSERT_EQ(DlgListRowCount(kUsageListItem), 2);
                          EXPECT_EQ(cell(0, kUsagePathColumn), b);
                          DlgListSetRowSelected(kUsageListItem, 0, true);
                          ASSERT_TRUE(DlgListSortByColumn(kUsageListItem, kUsagePathColumn));
                          EXPECT_EQ(cell(0, kUsagePathColumn), a);
                          EXPECT_EQ(DlgListSelectedRows(kUsageListItem), std::vector<int32_t>{1})
                              << "the selection moves with its row";
                          ASSERT_TRUE(DlgListSortByColumn(kUsageListItem, kUsagePageColumn));
                          EXPECT_EQ(cell(0, kUsagePathColumn), b);
                          // The status column has no order of its own, so the sort is refused.
                          EXPECT_FALSE(DlgListSortByColumn(kUsageListItem, kUsageStatusColumn)) << "not sorted";

                          // The orders' argument checks, each with its code in the error pair.
                          uint8_t before = 9;
                          // Each case has one bad argument. Codes 4 to 8 follow the arguments in
                          // turn: the list, the first row, the second row, the column and the
                          // place for the answer. The last three cases have arguments of the right
                          // form that name an item which is no list, or a row or column which has
                          // no cell.
                          const struct {
                              int16_t list;
                              int32_t a, b, column;
                              bool out;
                              int32_t want;
                          } cases[] = {
                              {0, 0, 1, 1, true, 4},
                              {-1, 0, 1, 1, true, 4},
                              {kUsageListItem, -1, 1, 1, true, 5},
                              {kUsageListItem, 0, -1, 1, true, 6},
                              {kUsageListItem, 0, 1, -1, true, 7},
                              {kUsageListItem, 0, 1, 1, false, 8},
                              {kUsageInfoTextItem, 0, 1, 1, true, kUsageCompareNoList},
                              {kUsageListItem, 0, 99, 1, true, kUsageCompareNoCell},
                              {kUsageListItem, 0, 1, 99, true, kUsageCompareNoCell},
                          };
                          for (const auto& c : cases) {
                              SCOPED_TRACE(c.want);
                              for (auto* order : {&textCellCompare, &rowDataCompare}) {
                                  if (order == &rowDataCompare && c.column == 99) continue;  // reads no cell
                                  EXPECT_EQ(order(c.list, c.a, c.b, c.column, c.out ? &before : nullptr), c.want);
                                  EXPECT_EQ(lastErrorCode(), c.want);
                              }
                          }
                          EXPECT_EQ(before, 9) << "a refused call answers nothing";
                          // Equal texts keep their rows' order; equal data leaves the answer alone.
                          EXPECT_EQ(textCellCompare(kUsageListItem, 0, 0, kUsageKindColumn, &before), 0);
                          EXPECT_EQ(before, 0);
                          // Both kinds read "TIFF", so the row numbers decide: 0 comes before 1
                          // and the answer is 1, while row 0 against itself gave 0. A row is never
                          // before itself.
                          EXPECT_EQ(textCellCompare(kUsageListItem, 0, 1, kUsageKindColumn, &before), 0);
                          EXPECT_EQ(before, 1);
                          before = 7;
                          EXPECT_EQ(rowDataCompare(kUsageListItem, 1, 1, 0, &before), 0);
                          EXPECT_EQ(before, 7);
                          // The refused calls above left their codes here, so zero shows that a
                          // call that succeeds also clears the code.
                          EXPECT_EQ(lastErrorCode(), 0);
                      }, 1});
    EXPECT_EQ(runPictureUsageDialog(*doc_.layout, 0), 1);
}

// Two rows of one picture give the information of that picture; two pictures give the
// text for several; one update reads every selected row again.
TEST_F(PictureUsageDialogTest, SeveralRowsOfOnePictureShowItsInformationAndUpdateTogether) {
    const std::string a = tiff("a.tif"), b = tiff("b.tif");
    ItemObject* boxA = PictureFiles::putImported(doc_, a);
    ItemObject* boxA2 = PictureFiles::putImported(doc_, a);
    ItemObject* boxB = PictureFiles::putImported(doc_, b);
    for (ItemObject* box : {boxA, boxA2, boxB}) PictureFiles::record(box).modificationTime -= 60;
    // Made current before the dialog opens, because the pane takes its first selection from it:
    // boxB was placed third and stands in row 2.
    storeCurrentItem(boxB);
    DialogScriptPush({kUsageDialog, [&] {
                          DlgSetPane(kUsageTabsItem, 1);
                          DlgPaneScope pictures(DlgGetPaneAt(kUsageTabsItem, 1));
                          ASSERT_EQ(DlgListRowCount(kUsageListItem), 3);
                          EXPECT_EQ(DlgListSelectedRows(kUsageListItem), std::vector<int32_t>{2})
                              << "the current item's row is selected";
                          clickInformation();
                          // This replaces the selection of row 2, and the next call adds row 1 to
                          // it. Rows 0 and 1 are two boxes with the same file, so the information
                          // of a is given.
                          DlgListSelectRow(kUsageListItem, 0);
                          DlgListSetRowSelected(kUsageListItem, 1, true);
                          DlgCallItemHit(kUsageListItem, kHitRowChosen, 0);
                          EXPECT_NE(DlgGetItemText(kUsageInfoTextItem).find(a), std::string::npos)
                              << DlgGetItemText(kUsageInfoTextItem);
                          DlgListSetRowSelected(kUsageListItem, 2, true);
                          // The hit names row 0 again although row 2 was added: the text goes by
                          // the whole selection, not by the row that was hit.
                          DlgCallItemHit(kUsageListItem, kHitRowChosen, 0);
                          EXPECT_EQ(DlgGetItemText(kUsageInfoTextItem), interfaceString(kUsageSeveralRowsText));
                          // Three rows of two pictures are selected, and this one click has to
                          // bring all three boxes in order, as checked after the run.
                          DlgClickItem(kUsageActionItem);
                      }, 1});
    EXPECT_EQ(runUsageDialog(*doc_.layout, 0), 1);
    for (ItemObject* box : {boxA, boxA2, boxB}) EXPECT_EQ(pictureLinkStatus(box, false), kLinkInOrder);
    storeCurrentItem(nullptr);
    usagePaneMemory = 0;
}

// The pane's entries for modules, each with its bad arguments, with no pane and in one.
TEST_F(PictureUsageDialogTest, ModulesShowPicturesAndAskTheSelectionThroughTheEntries) {
    const std::string a = tiff("a.tif"), b = tiff("b.tif");
    ItemObject* boxA = PictureFiles::putImported(doc_, a);
    PictureFiles::putImported(doc_, a);
    PictureFiles::putImported(doc_, b);
    // A null handle, where empty below is a real handle that holds no keys. The first is an error,
    // the second a selection of nothing.
    const Handle none;
    HandleGuard empty(HandleNew(0));
    int32_t answer = 99;
    struct Case {
        const char* what;
        int32_t code, answer;
    };
    // The calls are made while this array is filled, before any dialog is open, and each result is
    // kept beside the code expected of it.
    const Case closed[] = {
        {"information: no pane", 12, showPictureUsageInfo(kUsageNoSelection)},
        {"show: no pane", apiStatusNotReady, apiShowUsedPicture(1, 0)},
        {"selection: null handle", 5, apiPictureUsageSelection(0, none, &answer)},
        {"selection: null out", 2, apiPictureUsageSelection(0, empty.h, nullptr)},
    };
    for (const Case& c : closed) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.answer, c.code);
    }
    // Whether a front view exists depends on the surroundings of the run, so this code is expected
    // only without one.
    if (!frontLayoutView()) {
        EXPECT_EQ(apiShowUsedPictureFront(0), 12) << "no front view";
    }
    // The refused calls must leave the caller's answer as it was.
    EXPECT_EQ(answer, 99);
    // Cleared first, so that the handle found there afterwards can only come from the call below.
    setLastErrorObject(0);
    ASSERT_EQ(apiPictureUsageSelection(1, empty.h, &answer), 0);
    EXPECT_EQ(answer, kUsageNoSelection);
    EXPECT_EQ(lastErrorObject(), empty.h.ref()) << "the handle is recorded";

    DialogScriptPush({kUsageDialog, [&] {
                          DlgSetPane(kUsageTabsItem, 1);
                          std::vector<uint32_t> keys;
                          // The keys follow the order of placing: the first two are the boxes with
                          // a, the third is the box with b.
                          pictureUsageList().usageKeys(keys);
                          ASSERT_EQ(keys.size(), 3u);
                          // A pane exists now, so the code is no longer the 12 given without one;
                          // the information check is what is lacking.
                          EXPECT_EQ(showPictureUsageInfo(kUsageSeveralSelected), 4) << "information check off";
                          EXPECT_EQ(apiShowUsedPicture(0, keys[0]), 4) << "no view";
                          EXPECT_EQ(apiShowUsedPicture(0x7FFFFFFF, keys[0]), 4) << "a view not found";
                          // Two rows of one picture answer its key when printing is asked.
                          HandleGuard two(HandleNew(2 * sizeof(uint32_t) + 1));  // a stray byte besides
                          HandleAs<uint32_t>(two.h)[0] = keys[0];
                          HandleAs<uint32_t>(two.h)[1] = keys[1];
                          ASSERT_EQ(apiPictureUsageSelection(1, two.h, &answer), 0);
                          EXPECT_EQ(answer, int32_t(keys[0]));
                          // Without printing asked, two rows count as several even when they show
                          // the same picture.
                          ASSERT_EQ(apiPictureUsageSelection(0, two.h, &answer), 0);
                          EXPECT_EQ(answer, kUsageSeveralSelected);
                          HandleAs<uint32_t>(two.h)[1] = keys[2];
                          ASSERT_EQ(apiPictureUsageSelection(1, two.h, &answer), 0);
                          EXPECT_EQ(answer, kUsageSeveralSelected) << "two pictures";
                          // Clicked while the outer pane is still current, since the information
                          // check belongs to it and not to the pictures page entered next.
                          DlgClickItem(kUsageInfoItem);
                          DlgPaneScope pictures(DlgGetPaneAt(kUsageTabsItem, 1));
                          ASSERT_EQ(showPictureUsageInfo(int32_t(keys[0])), 0);
                          EXPECT_NE(DlgGetItemText(kUsageInfoTextItem).find(a), std::string::npos);
                          // Modules add a line each below the picture's own; a full line
                          // without its end is taken as far as the block holds it.
                          uint16_t first = 0, second = 0;
                          registerHookHandler(kHookUsageInfoLines, [](void* block) {
                              std::strcpy(static_cast<UsageInfoLineBlock*>(block)->line, "first module");
                              return int32_t(0);
                          }, kHookModeInTurn, 100, &first);
                          registerHookHandler(kHookUsageInfoLines, [](void* block) {
                              // The whole line is filled and no zero is left, so the reader has to
                              // stop at the length of the field.
                              std::memset(static_cast<UsageInfoLineBlock*>(block)->line, 'x', kUsageInfoLineBytes);
                              return int32_t(0);
                          }, kHookModeInTurn, 200, &second);
                          ASSERT_EQ(showPictureUsageInfo(int32_t(keys[0])), 0);
                          unregisterHookHandler(kHookUsageInfoLines, first);
                          unregisterHookHandler(kHookUsageInfoLines, second);
                          const std::string info = DlgGetItemText(kUsageInfoTextItem);
                          // A line break on both sides places this line below the picture's own
                          // text and above the second module's.
                          EXPECT_NE(info.find("\nfirst module\n"), std::string::npos) << info;
                          EXPECT_NE(info.find(std::string(kUsageInfoLineBytes, 'x')), std::string::npos);
                          // A run of exactly kUsageInfoLineBytes is found and one longer is not,
                          // so the full line is neither cut short nor read beyond its field.
                          EXPECT_EQ(info.find(std::string(kUsageInfoLineBytes + 1, 'x')), std::string::npos);
                          EXPECT_LT(info.find(a), info.find("first module"));
                          // Special values are taken in place of a key, the same kind of value
                          // that apiPictureUsageSelection answers, so a module can pass that
                          // answer straight on.
                          ASSERT_EQ(showPictureUsageInfo(kUsageSeveralSelected), 0);
                          EXPECT_EQ(DlgGetItemText(kUsageInfoTextItem), interfaceString(kUsageSeveralRowsText));
                          ASSERT_EQ(showPictureUsageInfo(kUsageClearInformation), 0);
                          EXPECT_EQ(DlgGetItemText(kUsageInfoTextItem), "");
                          if (LayoutView* front = frontLayoutView()) {
                              // keys[0] belongs to the box placed first, so showing it through the
                              // front view makes boxA current.
                              ASSERT_EQ(apiShowUsedPictureFront(keys[0]), 0);
                              EXPECT_EQ(currentItem(), boxA);
                              (void)front;
                          }
                      }, 1});
    EXPECT_EQ(runUsageDialog(*doc_.layout, 0), 1);
    storeCurrentItem(nullptr);
    usagePaneMemory = 0;
}

}  // namespace
