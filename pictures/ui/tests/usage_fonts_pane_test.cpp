// The usage dialog's fonts page on a layout whose text boxes use fonts in several styles:
// its rows, finding the next use, and replacing fonts through the replace-font dialog in
// one undo step.
#include "pictures/ui/tests/usage_fonts_fixture.h"

#include <map>

#include "document/current_document.h"
#include "document/document_model.h"
#include "fonts/font_list.h"
#include "items/picture_box_contents.h"
#include "items/picture_box_item.h"
#include "items/picture_content.h"
#include "pictures/picture_registry.h"
#include "pictures/raster/tiff_reader.h"
#include "pictures/records/picture_file_record.h"
#include "pictures/usage/picture_usage_list.h"
#include "shell/commands/command_objects.h"
#include "shell/commands/main_menus.h"
#include "shell/commands/run_command.h"
#include "shell/project_window_object.h"
#include "text/stories/story_attribute_changes.h"
#include "text/stories/story_attributes.h"
#include "toolbox/api_error.h"
#include "toolbox/ui/input_timeline.h"
#include "toolbox/ui/menu_bar.h"

namespace {

// Checks the list against the fixture's text, then walks the Show button through its cycle: first
// use, past the last use, first use again. The collected list has one entry per font with its
// styles as bits, while the page shows one row per font and style, so two entries become four
// rows.
TEST_F(UsageFontsPaneTest, EachFontAndStyleInUseIsARowAndShowFindsItsRunsInTurn) {
    const std::vector<FontUsageEntry> used = collectDocumentFonts(layout(), false);
    ASSERT_EQ(used.size(), 2u);
    // The test does not rely on which font comes first, so the sans entry is picked by its number.
    EXPECT_EQ(used[0].font == sans_ ? used[0].styles : used[1].styles, kFontUsePlain | kFontUseBold | kFontUseItalic);
    EXPECT_TRUE(collectDocumentFonts(layout(), true).empty()) << "no text on master pages";

    // The script is only queued here. Its body runs inside runUsageCommand(), once the dialog is
    // open, and the 1 after it is the item that ends the dialog.
    DialogScriptPush({kUsageDialog, [&] {
                          ASSERT_EQ(DlgGetPaneCount(kUsageTabsItem), 2) << "fonts and pictures";
                          ASSERT_EQ(DlgGetPane(kUsageTabsItem), 0);
                          // The rows belong to the page, not to the dialog around it, so the
                          // page's scope is opened before they are read.
                          DlgPaneScope fonts(DlgGetPaneAt(kUsageTabsItem, 0));
                          EXPECT_EQ(rows(), (std::vector<std::string>{row(sans_, kFontUsePlain), row(sans_, kFontUseBold),
                                                                      row(sans_, kFontUseItalic),
                                                                      row(serif_, kFontUsePlain)}));
                          EXPECT_EQ(DlgGetItemText(kUsageShowItem), interfaceString(kFontsFindFirstText));
                          // Row 1 is the bold sans. Its one run is the word "bold", characters 6
                          // to 10 of "Plain bold italic", which the selection must match.
                          DlgChooseRow(kFontsListItem, 1);
                          DlgClickItem(kUsageShowItem);
                          EXPECT_EQ(currentItem(), boxA_);
                          Story* a = storyOf(storyRefOfTextBox(boxA_));
                          EXPECT_EQ(a->selectionStart(), 6);
                          EXPECT_EQ(a->selectionEnd(), 10);
                          EXPECT_EQ(DlgGetItemText(kUsageShowItem), interfaceString(kFontsFindNextText));
                          // Past the last use: a beep, and the next find starts over.
                          AlertLogClear();
                          AlertSetResponder([](const AlertRecord&) { return int16_t(1); });
                          // The row has a single run, so this second find already goes past the
                          // last use.
                          DlgClickItem(kUsageShowItem);
                          ASSERT_FALSE(AlertLog().empty());
                          EXPECT_EQ(AlertLog().back().kind, AlertKind::beep);
                          EXPECT_EQ(DlgGetItemText(kUsageShowItem), interfaceString(kFontsFindFirstText));
                          // The box is still current from the first find; clearing it proves that
                          // the next click makes it current again.
                          storeCurrentItem(nullptr);
                          DlgClickItem(kUsageShowItem);
                          EXPECT_EQ(currentItem(), boxA_);
                          // The information of a font the service knows names its file.
                          DlgClickItem(kUsageInfoItem);
                          EXPECT_NE(DlgGetItemText(kFontsInfoItem).find(fontService().fontFile(sans_)),
                                    std::string::npos);
                      }, 1});
    runUsageCommand();
    ASSERT_EQ(DialogLog().size(), 1u);
}

// Replaces two rows at once and leaves the styles alone. The Action button opens the replace-font
// dialog inside the usage dialog, so two scripts are queued, and the question asked in between is
// caught by the responder.
TEST_F(UsageFontsPaneTest, ReplacingRowsWithMixedStylesKeepsEachRunsStyleAndUndoesInOneStep) {
    const std::vector<FontUsageEntry> before = collectDocumentFonts(layout(), false);
    std::string question;
    // Keeps the question's text for the check below and accepts it with 1.
    AlertSetResponder([&](const AlertRecord& r) {
        question = r.text;
        return int16_t(1);
    });
    DialogScriptPush({kUsageDialog, [&] {
                          DlgPaneScope fonts(DlgGetPaneAt(kUsageTabsItem, 0));
                          DlgChooseRow(kFontsListItem, 1);
                          // Rows 1 and 2, the bold and the italic sans, are now both selected; row
                          // 0, the plain one, stays out.
                          DlgListSetRowSelected(kFontsListItem, 2, true);
                          // The click runs the whole replace dialog, with the script pushed below,
                          // before it returns. The rows read next are therefore the list after the
                          // replacement.
                          DlgClickItem(kUsageActionItem);
                          EXPECT_EQ(rows(), (std::vector<std::string>{row(sans_, kFontUsePlain), row(serif_, kFontUsePlain),
                                                                      row(serif_, kFontUseBold),
                                                                      row(serif_, kFontUseItalic)}));
                      }, 1});
    DialogScriptPush({kReplaceFontDialog, [&] {
                          EXPECT_EQ(DlgGetItemText(kReplaceFontNameItem), interfaceString(kUsageSeveralRowsText));
                          // A check shows 0 when no selected row has the style and 2 when only
                          // some have it. Neither row is plain, one is bold and one is italic.
                          EXPECT_EQ(DlgGetItemValue(kReplacePlainItem), 0);
                          EXPECT_EQ(DlgGetItemValue(kReplaceBoldItem), 2) << "one row bold, one not";
                          EXPECT_EQ(DlgGetItemValue(kReplaceItalicItem), 2);
                          // Only the font is chosen. The mixed checks are left as they are, which
                          // is what lets each run keep its own style.
                          chooseFont("Liberation Serif");
                      }, 1});
    runUsageCommand();
    ASSERT_EQ(DialogLog().size(), 2u);
    EXPECT_NE(question.find("Liberation Serif"), std::string::npos) << question;
    Story* a = storyOf(storyRefOfTextBox(boxA_));
    CharacterAttributes at;
    a->rangeAttributes(6, 10, 0, &at, 0);
    EXPECT_EQ(at.fontNumber, serif_);
    // The mask leaves only the style bits, so other flags in typeStyle do not matter here.
    EXPECT_EQ(at.typeStyle & kFontUseStyleMask, kBold);
    a->rangeAttributes(0, 5, 0, &at, 0);
    EXPECT_EQ(at.fontNumber, sans_) << "the plain run was not chosen";

    // One step undoes both rows' runs, and redoes them.
    const std::vector<FontUsageEntry> after = collectDocumentFonts(layout(), false);
    ASSERT_TRUE(history(a_).undoSteps(1, 1));
    // The whole list is compared, so a run left behind in either font or in a wrong style would
    // show.
    EXPECT_EQ(collectDocumentFonts(layout(), false), before);
    ASSERT_TRUE(history(a_).redoSteps(1));
    EXPECT_EQ(collectDocumentFonts(layout(), false), after);
}

// Calls replaceFontUses() directly, without dialogs. It returns how many runs it changed, so an
// entry that matches nothing must give 0.
TEST_F(UsageFontsPaneTest, AChosenStyleReplacesTheStyleBitsOnlyAndAnEmptyMatchChangesNothing) {
    const struct {
        FontUsageEntry entry;
        int32_t style;
        int32_t changed;
        const char* why;
    } cases[] = {
        {{-1, kFontUsePlain, 0}, 1, 0, "no font"},
        {{0x7FFF, kFontUseBold, 0}, 1, 0, "a font no run uses"},
        {{0, 0, 0}, 1, 0, "no style bit"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(replaceFontUses(layout(), false, c.entry, serif_, c.style), c.changed);
    }
    Story* a = storyOf(storyRefOfTextBox(boxA_));
    // The italic run gets a flag beside its style (underline, 4) that the replacement keeps.
    a->applyCharacterAttribute(11, 17, 302, kItalic | 4, nullptr, 0);
    // Style 3 is bold and italic together. The run's typeStyle goes from 6 (italic 2 and underline
    // 4) to 7: the style bits are replaced and the 4 stays.
    EXPECT_EQ(replaceFontUses(layout(), false, {sans_, kFontUseItalic, 0}, serif_, 3), 1);
    CharacterAttributes at;
    a->rangeAttributes(11, 17, 0, &at, 0);
    EXPECT_EQ(at.fontNumber, serif_);
    EXPECT_EQ(at.typeStyle, kBold | kItalic | 4);
    // A row carries its font and style packed into one number. A negative font number must come
    // back with its sign, so -2 makes the round trip here.
    EXPECT_EQ(fontUsageEntryOfRow(fontUsageRowData({int16_t(-2), kFontUseBoldItalic, 0})),
              (FontUsageEntry{int16_t(-2), kFontUseBoldItalic, 0}));
}

// A module's page of the usage dialog (hook 161).
class ModulePage : public DialogPane {
public:
    ModulePage() : DialogPane(9001) {}
    // Only the title event gets an answer, the text "Module"; other events return 0.
    int32_t handleEvent(DialogEvent& e) override { return e.code == kDlgEventTitle ? describe(e, "Module") : 0; }
};
// Runs each time a usage dialog gathers its pages, and so makes a new page object for each
// opening.
int32_t addModulePage(void* block) {
    DlgAddPane(static_cast<const UsagePanesBlock*>(block)->holderItem, new ModulePage);
    return 0;
}

// Opens the dialog once per row of the table and counts its pages. With the module's handler
// registered, the full set is three: fonts, pictures and the module's own.
TEST_F(UsageFontsPaneTest, TheOpeningFlagsChooseTheDialogAndItsPages) {
    uint16_t handle = 0;
    // Registered before the loop so that the module has its page in each case that asks modules
    // for pages.
    ASSERT_EQ(registerHookHandler(kHookUsagePanes, &addModulePage, kHookModeInTurn, 100, &handle), 0);
    const struct {
        uint32_t flags;
        int16_t dialog;
        int32_t pages;
        const char* why;
    } cases[] = {
        {0, kUsageDialog, 3, "fonts, pictures and the module's"},
        {0x10000000, kUsageDialog, 1, "problem pictures alone"},
        {0x01000000, kUsageDialog, 1, "pictures asked of modules alone"},
        {0x10000000 | kUsageAllPanes, kUsageDialog, 3, "problems with every page"},
        {kUsageModulesBuild, kUsageDialog, 1, "the modules build the pages"},
        {kUsageModuleTitle, kUsageDialogModuleTitle, 3, "module title mode"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // Starts at a value that is no page count, so a script that never ran fails the comparison
        // below.
        int32_t pages = -1;
        DialogScriptPush({c.dialog, [&] { pages = DlgGetPaneCount(kUsageTabsItem); }, 1});
        // The result is the item that ended the dialog, here the 1 given in the script.
        EXPECT_EQ(runUsageDialog(layout(), c.flags), 1);
        EXPECT_EQ(pages, c.pages);
        // Nothing left in the queue shows that the dialog named in the case took the script.
        EXPECT_EQ(DialogScriptPending(), 0u);
    }
    // With the handler gone, kUsageModulesBuild leaves nobody to add a page, which is the empty
    // case tried next.
    unregisterHookHandler(kHookUsagePanes, handle);
    // No page at all: the dialog ends as it opens, asking nothing.
    EXPECT_EQ(runUsageDialog(layout(), kUsageModulesBuild), kUsageDoneItem);
    EXPECT_EQ(DialogLog().back().dialogId, kUsageDialog);
}

// Follows one replacement through a declined and an accepted question. Declining does not close
// the replace-font dialog, so its second script plays on the same dialog with the choices made in
// the first.
TEST_F(UsageFontsPaneTest, DecliningTheQuestionKeepsTheReplaceDialogOpenAndTheStyleChecksExcludeEachOther) {
    // The answers are taken from the front, one per question: 2 declines the first and 1 accepts
    // the second.
    std::vector<int16_t> answers = {2, 1};
    std::vector<std::string> questions;
    AlertSetResponder([&](const AlertRecord& r) {
        questions.push_back(r.text);
        const int16_t answer = answers.front();
        answers.erase(answers.begin());
        return answer;
    });
    DialogScriptPush({kUsageDialog, [&] {
                          DlgPaneScope fonts(DlgGetPaneAt(kUsageTabsItem, 0));
                          DlgChooseRow(kFontsListItem, 3);  // Liberation Serif, plain
                          // A double click on a row opens the replace-font dialog, as the Action
                          // button does.
                          DlgCallItemHit(kFontsListItem, kHitRowDoubleClicked, 3);
                      }, 1});
    DialogScriptPush({kReplaceFontDialog, [&] {
                          EXPECT_EQ(DlgGetItemText(kReplaceFontNameItem), row(serif_, kFontUsePlain));
                          // One plain row is selected, so the check is plainly on and not mixed.
                          EXPECT_EQ(DlgGetItemValue(kReplacePlainItem), 1);
                          chooseFont("DejaVu Sans");
                          DlgClickItem(kReplaceBoldItem);
                          EXPECT_EQ(DlgGetItemValue(kReplacePlainItem), 0) << "bold excludes plain";
                          // Italic joins bold instead of replacing it; the question and the final
                          // style below both name bold italic.
                          DlgClickItem(kReplaceItalicItem);
                      }, 1});
    // Asked again: the second answer confirms.
    DialogScriptPush({kReplaceFontDialog, [] {}, 1});
    runUsageCommand();
    ASSERT_EQ(questions.size(), 2u);
    // The question names both sides: the row being replaced and the font and style that take its
    // place.
    EXPECT_NE(questions[0].find(row(serif_, kFontUsePlain)), std::string::npos) << questions[0];
    EXPECT_NE(questions[0].find(row(sans_, kFontUseBoldItalic)), std::string::npos) << questions[0];
    // Three scripts ran but only two dialogs are logged, as the declined end counts as a refusal
    // of the same dialog and not as a new one.
    ASSERT_EQ(DialogLog().size(), 2u);
    EXPECT_EQ(DialogLog()[0].refusals, 1);
    CharacterAttributes at;
    storyOf(storyRefOfTextBox(boxB_))->rangeAttributes(0, 5, 0, &at, 0);
    EXPECT_EQ(at.fontNumber, sans_);
    EXPECT_EQ(at.typeStyle & kFontUseStyleMask, kBold | kItalic);
}

// The pictures page's print check on a layout's picture box: one undo step, which undo
// and redo take back and give again (each puts a copy of the box in its place, so the
// box is looked up by its id each time).
TEST_F(UsageFontsPaneTest, ThePicturesPagePrintCheckUndoesAndRedoesAsOneStep) {
    ItemObject* box = put(0, kItemPictureBox, 30);
    // The registry makes the picture's content for the box, and the record filled in below gives
    // the usage list its row.
    PictureContent* content = layout().model->pictureRegistry->createContent(kReasonDocumentBox, box, nullptr);
    ASSERT_NE(content, nullptr);
    content->data = HandleNewClear(8);
    PictureFileRecord& file = *content->fileRecord();
    file.setPath("/nowhere/a.tif");
    file.referenceKind = 1;
    file.fileType = kTiffFileType;
    // Forgets the steps left by building the layout, so that the single undo below can only meet
    // the print check.
    clearUndoAndHistory();
    auto flags = [&] { return static_cast<PictureBoxItem*>(item(30))->pictureFlags; };
    // The flag is the reverse of the check: set means the picture is not printed. Clicking the
    // check of a printed picture therefore adds the bit.
    const uint16_t before = flags(), after = uint16_t(before | kPictureNotOutput);
    ASSERT_EQ(before & kPictureNotOutput, 0);

    DialogScriptPush({kUsageDialog, [&] {
                          // The dialog opens on the fonts page, so the pictures page, number 1, is
                          // brought to the front before its list is used.
                          DlgSetPane(kUsageTabsItem, 1);
                          DlgPaneScope pictures(DlgGetPaneAt(kUsageTabsItem, 1));
                          ASSERT_EQ(DlgListRowCount(kUsageListItem), 1);
                          DlgClickCell(kUsageListItem, 0, kUsagePrintColumn);
                      }, 1});
    runUsageCommand();
    // The usage list is shared and still there after the dialog. It is emptied before undo and
    // redo put other box objects in place of the ones it was built from.
    pictureUsageList().clearUsageList();
    EXPECT_EQ(flags(), after);
    ASSERT_TRUE(history(a_).undoSteps(1, 1));
    EXPECT_EQ(flags(), before) << "undo prints the picture again";
    ASSERT_TRUE(history(a_).redoSteps(1));
    EXPECT_EQ(flags(), after) << "redo stops it again";
}

// The print column's header check follows the selected rows (mixed when they differ) and
// sets them all; the pane's one undo action takes every row back in one step.
TEST_F(UsageFontsPaneTest, ThePrintHeaderCheckShowsAndSetsTheSelectedRowsInOneUndoStep) {
    // Boxes 30, 31 and 32 become rows 0, 1 and 2 of the pictures list, all printed at first.
    for (int16_t id = 30; id < 33; ++id) {
        PictureContent* content =
            layout().model->pictureRegistry->createContent(kReasonDocumentBox, put(0, kItemPictureBox, id), nullptr);
        ASSERT_NE(content, nullptr);
        content->data = HandleNewClear(8);
        PictureFileRecord& file = *content->fileRecord();
        file.setPath(("/nowhere/" + std::to_string(id) + ".tif").c_str());
        file.referenceKind = 1;
        file.fileType = kTiffFileType;
    }
    clearUndoAndHistory();
    // Turns the "not output" flag round, so true means the picture prints; the box is fetched anew
    // for each call because undo replaces it.
    auto prints = [&](int16_t id) { return !(static_cast<PictureBoxItem*>(item(id))->pictureFlags & kPictureNotOutput); };
    auto cell = [](int32_t row) {
        std::string text;
        DlgListGetCellText(kUsageListItem, row, kUsagePrintColumn, &text);
        return text;
    };
    DialogScriptPush({kUsageDialog, [&] {
                          DlgSetPane(kUsageTabsItem, 1);
                          DlgPaneScope pictures(DlgGetPaneAt(kUsageTabsItem, 1));
                          ASSERT_EQ(DlgListRowCount(kUsageListItem), 3);
                          DlgChooseRow(kUsageListItem, 0);
                          EXPECT_EQ(DlgGetItemValue(kUsagePrintHeaderItem), 1) << "one printed row";
                          // Turns printing off for box 30 through its own cell. This is the first
                          // of the two undo steps and leaves row 0 different from the others.
                          DlgClickCell(kUsageListItem, 0, kUsagePrintColumn);
                          EXPECT_EQ(DlgGetItemValue(kUsagePrintHeaderItem), 0) << "the row's own check follows";
                          DlgListSetRowSelected(kUsageListItem, 1, true);
                          DlgListSetRowSelected(kUsageListItem, 2, true);
                          // The two calls above only mark rows. The hit is sent by hand so that
                          // the pane learns of the new selection and updates the header check.
                          DlgCallItemHit(kUsageListItem, kHitRowChosen, 2);
                          // Row 0 does not print while rows 1 and 2 do, so the header shows the
                          // third state.
                          EXPECT_EQ(DlgGetItemValue(kUsagePrintHeaderItem), 2) << "mixed";
                          // Mixed: a click prints them all; all printed: a click prints none.
                          DlgClickItem(kUsagePrintHeaderItem);
                          EXPECT_EQ(DlgGetItemValue(kUsagePrintHeaderItem), 1);
                          EXPECT_EQ(cell(0), "x");
                          DlgClickItem(kUsagePrintHeaderItem);
                          EXPECT_EQ(DlgGetItemValue(kUsagePrintHeaderItem), 0);
                          for (int32_t row = 0; row < 3; ++row) EXPECT_EQ(cell(row), "") << row;
                          // Row -1 clears the selection, and the hit that follows reports it;
                          // without a selected row the header check has nothing to act on.
                          DlgListSelectRow(kUsageListItem, -1);
                          DlgCallItemHit(kUsageListItem, kHitRowChosen, -1);
                          EXPECT_EQ(DlgGetItemState(kUsagePrintHeaderItem), kItemDisabled) << "no row";
                      }, 1});
    runUsageCommand();
    pictureUsageList().clearUsageList();
    for (int16_t id = 30; id < 33; ++id) EXPECT_FALSE(prints(id)) << id;
    // The header's two clicks are one step: the rows as they were before the first; the
    // row's own click before it is a step of its own.
    ASSERT_TRUE(history(a_).undoSteps(1, 1));
    EXPECT_FALSE(prints(30));
    EXPECT_TRUE(prints(31));
    EXPECT_TRUE(prints(32));
    // The second step is the click in row 0's cell, so box 30 prints again.
    ASSERT_TRUE(history(a_).undoSteps(1, 1));
    EXPECT_TRUE(prints(30));
}

// Find with Alt held starts over at the first use instead of going on to the next.
TEST_F(UsageFontsPaneTest, FindingWithAltHeldStartsOverAtTheFirstUse) {
    Story* a = storyOf(storyRefOfTextBox(boxA_));
    std::vector<int32_t> starts;
    DialogScriptPush({kUsageDialog, [&] {
                          DlgPaneScope fonts(DlgGetPaneAt(kUsageTabsItem, 0));
                          DlgChooseRow(kFontsListItem, 0);  // DejaVu Sans, plain: "Plain " and " "
                          DlgClickItem(kUsageShowItem);
                          starts.push_back(a->selectionStart());
                          DlgClickItem(kUsageShowItem);
                          starts.push_back(a->selectionStart());
                          InputEvent alt;
                          alt.modifiers = kModAlt;
                          // Makes Alt count as held for as long as this object lives, so it has to
                          // be declared before the click.
                          MessageKeyState held(alt);
                          DlgClickItem(kUsageShowItem);
                          starts.push_back(a->selectionStart());
                      }, 1});
    runUsageCommand();
    // In "Plain bold italic" the plain runs start at 0 and at 10, the space after "bold"; with Alt
    // the third find is back at 0.
    EXPECT_EQ(starts, (std::vector<int32_t>{0, 10, 0}));
}

// The two usage commands, chosen as a menu or key does, open the dialog at the fonts page
// and at the pictures page of the current document; while it is open the usage command
// record switches pages (the first one when the page asked for is in sight) and selects a
// row of the fonts list.
TEST_F(UsageFontsPaneTest, TheUsageCommandsOpenTheDialogAtTheirPageAndSwitchPagesWhileItIsOpen) {
    // The current document is kept and put back at the end, as it is shared beyond this test.
    DocumentRecord* previous = setCurrentDocument(nullptr);
    // With no document the command still returns 0; only the empty log shows that it opened
    // nothing.
    EXPECT_EQ(chooseCommand(29039), 0);
    EXPECT_TRUE(DialogLog().empty()) << "no document is current";
    setCurrentDocument(&layout());
    struct {
        int16_t command;
        int32_t page;
    } const cases[] = {{29039, 0}, {29040, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        // No page has number -1, so the comparison below fails if the dialog never opened.
        int32_t shown = -1;
        DialogScriptPush({kUsageDialog, [&] { shown = DlgGetPane(kUsageTabsItem); }, 1});
        EXPECT_EQ(chooseCommand(c.command), 0);
        EXPECT_EQ(shown, c.page);
        EXPECT_EQ(DialogScriptPending(), 0u);
    }
    std::vector<int32_t> pages;
    std::vector<std::string> selected;
    // Gives the text of the selected fonts row, or "-" unless exactly one row is selected.
    auto selectedRow = [] {
        DlgPaneScope fonts(DlgGetPaneAt(kUsageTabsItem, 0));
        const std::vector<int32_t> rows = DlgListSelectedRows(kFontsListItem);
        return rows.size() == 1 ? DlgListGetRowText(kFontsListItem, rows[0]) : std::string("-");
    };
    // Records the page after the steps that may change it. The expected order 0, 1, 0, 0, 1, 0 is
    // checked once the dialog has closed.
    DialogScriptPush({kUsageDialog, [&] {
                          pages.push_back(DlgGetPane(kUsageTabsItem));
                          EXPECT_EQ(chooseCommand(29040), 0);
                          pages.push_back(DlgGetPane(kUsageTabsItem));
                          EXPECT_EQ(chooseCommand(29040), 0) << "the page in sight: the first comes back";
                          pages.push_back(DlgGetPane(kUsageTabsItem));
                          // There is no page 7, and the first page stays in sight; row 3, the
                          // plain serif, is selected all the same.
                          EXPECT_TRUE(openUsageDialog({kUsageOpenCommand, kUsageOpenKind, 7, 3}));
                          pages.push_back(DlgGetPane(kUsageTabsItem));
                          selected.push_back(selectedRow());
                          // Shows the pictures page and still selects row 1 of the fonts list,
                          // which is out of sight at that moment.
                          EXPECT_TRUE(openUsageDialog({kUsageOpenCommand, kUsageOpenKind, 1, 1}));
                          pages.push_back(DlgGetPane(kUsageTabsItem));
                          selected.push_back(selectedRow());
                          // Goes back to page 0, but row 99 is past the four rows, so the bold
                          // sans stays selected.
                          EXPECT_TRUE(openUsageDialog({kUsageOpenCommand, kUsageOpenKind, 0, 99}));
                          selected.push_back(selectedRow());
                          // A record of another kind or command is refused with false and must not
                          // move the page, which is still 0 when recorded below.
                          EXPECT_FALSE(openUsageDialog({kUsageOpenCommand, 1, 1, 0})) << "another kind";
                          EXPECT_FALSE(openUsageDialog({0x30000001, kUsageOpenKind, 1, 0})) << "another command";
                          pages.push_back(DlgGetPane(kUsageTabsItem));
                      }, 1});
    // The remembered page is the pictures page, so opening at page 0 shows that the command's own
    // page wins.
    usagePaneMemory = 1;
    EXPECT_EQ(chooseCommand(29039), 0);
    // Two dialogs came from the loop and one from this command; the calls made inside it added
    // none.
    EXPECT_EQ(DialogLog().size(), 3u) << "no second dialog opened inside the first";
    EXPECT_EQ(pages, (std::vector<int32_t>{0, 1, 0, 0, 1, 0}));
    EXPECT_EQ(selected, (std::vector<std::string>{row(serif_, kFontUsePlain), row(sans_, kFontUseBold),
                                                  row(sans_, kFontUseBold)}))
        << "a row past the list leaves the selection";
    // A greyed usage item (909) keeps both commands from opening the dialog.
    frameWindow = static_cast<HWND>(0x7A11);
    MenuBarReset();
    ASSERT_TRUE(MenuBarAppendItem(mainMenuBar, 909, "Usage"));
    SetMenuState(mainMenuBar, 909, MF_GRAYED);
    for (const int16_t command : {int16_t(29039), int16_t(29040)}) {
        // Set to -1 so that the 0 read afterwards is known to have been written by the call.
        int32_t status = -1;
        EXPECT_EQ(runCommandWithStatus(command, false, &status), nullptr);
        EXPECT_EQ(status, 0) << command;
    }
    EXPECT_EQ(DialogLog().size(), 3u);
    MenuBarReset();
    frameWindow = 0;
    // Closed, a record opens the dialog at its page with its row.
    std::string opened;
    // Reads the selection as soon as the dialog is up, so it shows what the opening record chose.
    DialogScriptPush({kUsageDialog, [&] { opened = selectedRow(); }, 1});
    // The extra bit 0x8 in the command does not keep the record from being accepted. Row 2 is the
    // italic sans.
    EXPECT_TRUE(openUsageDialog({kUsageOpenCommand | 0x8, kUsageOpenKind, 0, 2}));
    EXPECT_EQ(opened, row(sans_, kFontUseItalic));
    setCurrentDocument(previous);
}

// The Utilities menu's Usage item, greyed while no document is current, opens the dialog at
// its remembered page as a choice of the menu or of command 909; chosen again while the
// dialog is open it opens no second one, and the two usage commands still switch its pages.
TEST_F(UsageFontsPaneTest, TheUsageItemOpensTheDialogAtItsRememberedPage) {
    DocumentRecord* previous = setCurrentDocument(nullptr);
    frameWindow = static_cast<HWND>(0x7A11);
    MenuBarReset();
    buildMainMenus();
    // The greyed state is worked out by this call and not by changing the document, so it is
    // repeated after the document is set.
    refreshMainMenuStates();
    std::string text;
    ASSERT_TRUE(MenuBarItemText(MenuBarMenuHolding(mainMenuBar, 909), 909, &text));
    EXPECT_EQ(text, "Usage...");
    EXPECT_FALSE(commandEnabled(909)) << "no document is current";
    // The greyed item makes 909 answer kCommandNotAllowed, while the two page commands return 0;
    // none of the three opens a dialog.
    EXPECT_EQ(chooseCommand(909), kCommandNotAllowed);
    for (const int16_t command : {int16_t(29039), int16_t(29040)}) EXPECT_EQ(chooseCommand(command), 0);
    EXPECT_TRUE(DialogLog().empty());
    setCurrentDocument(&layout());
    refreshMainMenuStates();
    EXPECT_TRUE(commandEnabled(909));
    std::vector<int32_t> pages;
    DialogScriptPush({kUsageDialog, [&] {
                          pages.push_back(DlgGetPane(kUsageTabsItem));
                          EXPECT_EQ(chooseCommand(909), 0);
                          pages.push_back(DlgGetPane(kUsageTabsItem));
                          EXPECT_EQ(chooseCommand(29039), 0);
                          pages.push_back(DlgGetPane(kUsageTabsItem));
                      }, 1});
    // Page 1 is remembered, so the dialog must open at the pictures page and not at the first.
    usagePaneMemory = 1;
    EXPECT_EQ(chooseCommand(909), 0);
    EXPECT_EQ(DialogScriptPending(), 0u);
    EXPECT_EQ(DialogLog().size(), 1u) << "no second dialog opened inside the first";
    // Choosing 909 inside the dialog leaves page 1 in sight; 29039 then moves to page 0.
    EXPECT_EQ(pages, (std::vector<int32_t>{1, 1, 0}));
    // The pictures pane running as a dialog of its own is not opened again inside it.
    DialogScriptPush({kPictureUsageDialog, [&] {
                          // The record is refused with false, while both commands below return 0;
                          // the log's count shows that none of them opened a dialog.
                          EXPECT_FALSE(openUsageDialog({kUsageOpenCommand, kUsageOpenKind, 1, -1}));
                          EXPECT_EQ(chooseCommand(909), 0);
                          EXPECT_EQ(chooseCommand(29040), 0);
                      }, 1});
    runPictureUsageDialog(layout(), 0);
    EXPECT_EQ(DialogScriptPending(), 0u);
    // One usage dialog and one pictures dialog in the whole test.
    EXPECT_EQ(DialogLog().size(), 2u);
    MenuBarReset();
    frameWindow = 0;
    setCurrentDocument(previous);
}

// The information of a font: its technology among the lines of an installed font; a font
// that is not installed is said to be named in the document's font list when an opened
// document gave it its number, else not installed.
TEST_F(UsageFontsPaneTest, TheInformationNamesTheTechnologyAndWhetherAFontIsInTheDocumentsList) {
    // The first number is taken from those given to missing fonts; the second is checked below not
    // to be one of them, so the two must be described differently.
    const int16_t named = int16_t(nextFreeMissingFontNumber()), unknown = 30000;
    ASSERT_FALSE(missingFontNumberKnown(unknown));
    Story* b = storyOf(storyRefOfTextBox(boxB_));
    // "Serif" has five characters: two get the named font, the next two the unknown one, and the
    // last keeps the serif.
    ASSERT_EQ(b->applyCharacterAttribute(0, 2, kCharacterFont, named, nullptr, 0), 0);
    ASSERT_EQ(b->applyCharacterAttribute(2, 4, kCharacterFont, unknown, nullptr, 0), 0);
    std::map<int16_t, std::string> info;
    DialogScriptPush({kUsageDialog, [&] {
                          // The information is switched on once, before the loop; from then on its
                          // text follows the chosen row.
                          DlgClickItem(kUsageInfoItem);
                          DlgPaneScope fonts(DlgGetPaneAt(kUsageTabsItem, 0));
                          for (int32_t r = 0; r < DlgListRowCount(kFontsListItem); ++r) {
                              DlgChooseRow(kFontsListItem, r);
                              int64_t data = 0;
                              DlgListGetRowData(kFontsListItem, r, &data);
                              // The text is filed under the font number unpacked from the row's
                              // data. The three sans rows share one key, so the last of them
                              // stays.
                              info[fontUsageEntryOfRow(uint32_t(data)).font] = DlgGetItemText(kFontsInfoItem);
                          }
                      }, 1});
    runUsageCommand();
    ASSERT_EQ(info.count(sans_), 1u);
    // The line break in the searched text makes sure that the technology ends its line.
    EXPECT_NE(info[sans_].find(interfaceString(kFontTechnologyLabel) + " TrueType\n"), std::string::npos)
        << info[sans_];
    EXPECT_NE(info[sans_].find(interfaceString(kFontListNameLabel)), std::string::npos) << info[sans_];
    EXPECT_NE(info[named].find("is named in the document's font list."), std::string::npos) << info[named];
    EXPECT_NE(info[unknown].find("is not installed."), std::string::npos) << info[unknown];
}

// A replacement that a locked story refuses is told to the user; one that a module cancels
// is left to the module. Either way the story keeps its font and the row stays.
int32_t cancelCharacterChange(void* block) {
    auto* b = static_cast<CharacterChangeBlock*>(block);
    // The change is stopped through the block's cancel field; the handler's return value stays 0.
    if (b->hook == kHookCharacterChangeBefore) b->cancel = 1;
    return 0;
}

// Tries the same replacement twice, first against a locked story and then against a module that
// cancels it. Both leave the text in the serif, and only the lock is reported as an error.
TEST_F(UsageFontsPaneTest, AReplacementALockedStoryRefusesIsToldToTheUser) {
    Story* b = storyOf(storyRefOfTextBox(boxB_));
    for (const bool locked : {true, false}) {
        SCOPED_TRACE(locked ? "locked" : "a module cancels");
        // Stays 0 in the locked pass, where no handler is registered, and so decides below whether
        // one has to be removed.
        uint16_t handle = 0;
        if (locked) b->listeners().lockedFlag = 1;
        else
            ASSERT_EQ(registerHookHandler(kHookCharacterChangeBefore, cancelCharacterChange, kHookModeInTurn,
                                          kHookPriorityFirst, &handle),
                      0);
        // Cleared in each pass, so that the error of the locked pass is not counted again in the
        // second.
        AlertLogClear();
        AlertSetResponder([](const AlertRecord&) { return int16_t(1); });
        DialogScriptPush({kUsageDialog, [&] {
                              DlgPaneScope fonts(DlgGetPaneAt(kUsageTabsItem, 0));
                              DlgChooseRow(kFontsListItem, 3);  // Liberation Serif, plain
                              DlgClickItem(kUsageActionItem);
                              // The click has run the replace dialog to its end by now, so this is
                              // the list after the failed change.
                              EXPECT_EQ(rows().back(), row(serif_, kFontUsePlain)) << "the row is still there";
                          }, 1});
        DialogScriptPush({kReplaceFontDialog, [&] { chooseFont("DejaVu Sans"); }, 1});
        runUsageCommand();
        // Without this the second pass would be refused by the lock and would not test the
        // module's cancel.
        b->listeners().lockedFlag = 0;
        if (handle) unregisterHookHandler(kHookCharacterChangeBefore, handle);
        std::vector<std::string> told;
        // Only errors are gathered, as the log may hold other kinds of alert, such as the question
        // before a replacement.
        for (const AlertRecord& r : AlertLog())
            if (r.kind == AlertKind::error) told.push_back(r.text);
        const std::string lockedText = "The text is locked and cannot be changed; the change was stopped.";
        EXPECT_EQ(told, locked ? std::vector<std::string>{lockedText} : std::vector<std::string>{});
        CharacterAttributes at;
        b->rangeAttributes(0, 5, 0, &at, 0);
        EXPECT_EQ(at.fontNumber, serif_);
    }
}

}  // namespace
