// The print and EPS set editors run from scripts over sets of the program's tables: names
// refused (148, 149) and accepted, the default set's name locked, and the settings and font
// options committed into the set's groups only on OK.
#include "output/ui/set_editor_dialogs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "modules/hook_bus.h"
#include "output/font_options.h"
#include "output/output_kinds.h"
#include "output/ppd/printer_description_table.h"
#include "output/print_settings_objects.h"
#include "output/settings_folder.h"
#include "output/ui/font_download_pane.h"
#include "output/ui/tests/settings_tables_fixture.h"
#include "output/sheet_placement.h"
#include "resources/output_style_entries.h"
#include "resources/output_styles.h"
#include "resources/resource_entries.h"
#include "resources/resource_record_entries.h"
#include "resources/resource_tables.h"
#include "resources/tests/program_resources.h"
#include "toolbox/alerts.h"
#include "toolbox/object_refs.h"
#include "toolbox/text_string.h"

namespace {

// Holds the tables with two sets of the default kind, Alpha and Beta, and an EPS set, Gamma. A
// test pushes its dialog scripts first and then calls edit(), which runs the editor through those
// scripts before it returns; the set and the alert log are read afterwards.
class SetEditorTest : public SettingsTablesFixture {
protected:
    void SetUp() override {
        SettingsTablesFixture::SetUp();
        AlertLogClear();
        // Every alert is answered with 1 at once, so a refused name shows up only in the alert log
        // and the next script can go on.
        AlertSetResponder([](const AlertRecord&) { return int16_t(1); });
        DialogScriptClear();
        // The runner is global state, as are the script queue and the alert log, so TearDown
        // resets it for the tests that follow.
        setStyleEditorRunner(runSetEditor);
        alpha = addSet("Alpha");
        addSet("Beta");
        eps = addSet("Gamma", kEpsKindCode);
        // A fatal failure here keeps the test body from running, so the tests use alpha and eps
        // without checking them for null.
        ASSERT_TRUE(alpha && eps);
    }
    void TearDown() override {
        setStyleEditorRunner(nullptr);
        DialogScriptClear();
        AlertLogClear();
        SettingsTablesFixture::TearDown();
    }
    // Gives the message numbers in the order they were raised, so a test can check which refusals
    // came and in what sequence.
    std::vector<int32_t> messages() {
        std::vector<int32_t> out;
        // The test's program has no printer descriptions: the message that says so is not counted.
        for (const AlertRecord& r : AlertLog())
            if (r.message != kMissingDescriptionMessage) out.push_back(r.message);
        return out;
    }
    // Hook 727 as the manager raises it: the kind's editSettings over the set.
    int32_t edit(uint32_t kind, OutputSettingsDocument* set) {
        OutputKind* k = outputKindOfCode(kind);
        EXPECT_NE(k, nullptr);
        // EXPECT_NE does not stop the function, and ASSERT cannot be used where a value is
        // returned. The 0 matches neither result the tests expect.
        if (!k) return 0;
        EditSettingsHookBlock block{};
        block.tables = ObjectRefOf(tables);
        block.settings = ObjectRefOf(set);
        // Starts as the cancelled result, so only an editor that writes 2 into the block counts as
        // accepted.
        block.result = 1;
        EXPECT_EQ(k->editSettings(&block), 0);
        const int32_t result = block.result;
        return result;
    }
    OutputSettingsDocument* alpha = nullptr;
    OutputSettingsDocument* eps = nullptr;
};

TEST_F(SetEditorTest, ThePrintSetEditorRefusesBadNamesAndCommitsOnOk) {
    // A refused OK leaves the editor open, and the next script in the queue goes on from there.
    // With 65 characters the name is one over the longest accepted, which gives 148; the last
    // script's 64 pass.
    DialogScriptPush({PrintSetEditorDialog::kDialogId, [] { DlgTypeText(PrintSetEditorDialog::kName, std::string(65, 'n')); }, 1});
    // Beta is a different set from the one being edited, so the name is taken and 149 is raised.
    DialogScriptPush({PrintSetEditorDialog::kDialogId, [] { DlgTypeText(PrintSetEditorDialog::kName, "Beta"); }, 1});
    // A set of the other kind in the same tables holds its name too.
    DialogScriptPush({PrintSetEditorDialog::kDialogId, [] { DlgTypeText(PrintSetEditorDialog::kName, "Gamma"); }, 1});
    DialogScriptPush({PrintSetEditorDialog::kDialogId, [] {
                          DlgTypeText(PrintSetEditorDialog::kName, std::string(64, 'n'));
                          DlgTypeText(PrintSetEditorDialog::kScaleField, "0.5");
                          DlgClickItem(PrintSetEditorDialog::kFitBox);
                          DlgClickItem(PrintSetEditorDialog::kFitBox);  // off again: the scale comes back
                          DlgClickItem(PrintSetEditorDialog::kSpreadsBox);
                          // The font download page's include-all box, cleared.
                          for (int32_t i = 0; i < DlgGetPaneCount(PrintSetEditorDialog::kPages); ++i)
                              if (DialogPane* page = DlgGetPaneAt(PrintSetEditorDialog::kPages, i); page->dialogId() == 4010) {
                                  // The click has to reach an item of the page, not of the editor
                                  // around it, so the page is made the current pane for this
                                  // block.
                                  DlgPaneScope scope(page);
                                  DlgClickItem(FontDownloadPane::kIncludeAllBox);
                              }
                      }, 1});
    EXPECT_EQ(edit(kPrintKindCode, alpha), 2);
    FontOptions fonts(kPrintKindCode);
    // The options are read back from the set itself, which shows that OK stored them and did not
    // just change the dialog.
    fonts.loadFromSet(tables, alpha);
    EXPECT_EQ(fonts.includeAll, 0);
    // One message for each of the three refused names, in script order; the fourth name adds none.
    EXPECT_EQ(messages(), (std::vector<int32_t>{148, 149, 149}));
    EXPECT_EQ(alpha->name(), std::string(64, 'n'));
    PrintFormSettingsObject form;
    form.loadFromSet(tables, alpha);
    // The set keeps the inverse of the scale in 16.16 fixed point: 0.5 typed gives 1 / 0.5 = 2,
    // stored as 2 << 16 = 131072.
    EXPECT_EQ(form.settings.inverseScale, 2 << 16);
    EXPECT_TRUE(form.settings.outputFlags & kOutputSpreads);
    EXPECT_FALSE(form.settings.outputFlags & kOutputFitToPaper);
}

TEST_F(SetEditorTest, CancelKeepsTheSetAndTheOwnNameNeedsNoCheck) {
    const std::string was = alpha->name();
    // The script ends with 2, the cancel item, after changing both the name and a setting, so
    // either one leaking into the set would be seen below.
    DialogScriptPush({PrintSetEditorDialog::kDialogId, [] {
                          DlgTypeText(PrintSetEditorDialog::kName, "Changed");
                          DlgClickItem(PrintSetEditorDialog::kSpreadsBox);
                      }, 2});
    EXPECT_EQ(edit(kPrintKindCode, alpha), 1);
    EXPECT_EQ(alpha->name(), was);
    PrintFormSettingsObject form;
    form.loadFromSet(tables, alpha);
    EXPECT_FALSE(form.settings.outputFlags & kOutputSpreads);
    // The name stays as it was. It is already in the tables, but as this set's own, so it must not
    // count as taken.
    DialogScriptPush({PrintSetEditorDialog::kDialogId, [] {}, 1});
    EXPECT_EQ(edit(kPrintKindCode, alpha), 2);
    EXPECT_TRUE(messages().empty());
    // The name dialog refuses the popup's own row texts; the editors take them.
    DialogScriptPush({PrintSetEditorDialog::kDialogId, [] { DlgTypeText(PrintSetEditorDialog::kName, "Document settings"); }, 1});
    EXPECT_EQ(edit(kPrintKindCode, alpha), 2);
    EXPECT_EQ(alpha->name(), "Document settings");
}

// A module's page (hook 728) that refuses the first OK after the editor has checked the name.
class RefusingPage : public DialogPane {
public:
    RefusingPage() : DialogPane(4999) {}
    int32_t handleEvent(DialogEvent& event) override {
        // Only the OK check is of interest, and only the first one; for anything else 0 leaves the
        // event unhandled.
        if (event.code != kDlgEventCheckOk || refused_) return 0;
        refused_ = true;
        // The refusal needs both the result in the event and the return of 1 that marks the event
        // as handled.
        event.result = kDlgRefuse;
        return 1;
    }

private:
    // Kept by each page, not shared: addRefusingPage makes a new page when an editor opens, so
    // each edit() has its first OK refused.
    bool refused_ = false;
};
int32_t addRefusingPage(void* block) {
    int32_t container = 0;
    // The container's number is the 32-bit value at byte 16 of the hook block. Copying it out
    // avoids reading through a cast pointer.
    std::memcpy(&container, static_cast<uint8_t*>(block) + 16, sizeof container);
    // The new page is handed over to the dialog; nothing here keeps a pointer to it or deletes it.
    DlgAddPane(int16_t(container), new RefusingPage);
    return 0;
}

TEST_F(SetEditorTest, ARefusalAfterTheNameCheckAndThenCancelLeaveTheSetByteForByte) {
    uint16_t handle = 0;
    // Stays registered for both edits below and is removed at the end, or editors opened by later
    // tests would get the page as well.
    registerHookHandler(kHookSetEditorPages, addRefusingPage, 1, 100, &handle);
    // A copy made before the editor opens, since the set's own record is what the editor could
    // change.
    const SettingsDocument before = alpha->record;  // compared by the document's text
    // OK is refused by the module's page after the name passed its check; then cancel.
    DialogScriptPush({PrintSetEditorDialog::kDialogId, [] {
                          DlgTypeText(PrintSetEditorDialog::kName, "Renamed");
                          DlgClickItem(PrintSetEditorDialog::kSpreadsBox);
                          DlgClickItem(PrintSetEditorDialog::kCollateBox);
                          DlgTypeText(PrintSetEditorDialog::kScaleField, "2");
                      }, 1});
    // Nothing is typed: the editor is still open after the refused OK, and this script just
    // cancels it.
    DialogScriptPush({PrintSetEditorDialog::kDialogId, [] {}, 2});
    EXPECT_EQ(edit(kPrintKindCode, alpha), 1);
    EXPECT_EQ(alpha->name(), "Alpha");
    // If the name check already wrote to the set, the new name, the two boxes or the scale would
    // remain here after the cancel.
    EXPECT_TRUE(alpha->record == before);
    // Accepted the second time: the new name and settings go in.
    DialogScriptPush({PrintSetEditorDialog::kDialogId, [] { DlgTypeText(PrintSetEditorDialog::kName, "Renamed"); }, 1});
    // The refused OK kept what was typed, so an empty script with a second OK is enough to store
    // the new name.
    DialogScriptPush({PrintSetEditorDialog::kDialogId, [] {}, 1});
    EXPECT_EQ(edit(kPrintKindCode, alpha), 2);
    EXPECT_EQ(alpha->name(), "Renamed");
    unregisterHookHandler(kHookSetEditorPages, handle);
}

TEST_F(SetEditorTest, TheEpsSetEditorCommitsItsOptionAndFontOptions) {
    // The scripts capture these by reference and run inside edit(), so they must live until the
    // last edit() has returned.
    int32_t pages = 0;
    bool defaultLocked = false;
    DialogScriptPush({EpsSetEditorDialog::kDialogId, [&] {
                          pages = DlgGetPaneCount(EpsSetEditorDialog::kPages);
                          defaultLocked = DlgGetItemState(EpsSetEditorDialog::kName) & kItemDisabled;
                          DlgChooseRow(EpsSetEditorDialog::kOptionPopup, 2);
                          // The font download page's include-all box, cleared.
                          for (int32_t i = 0; i < DlgGetPaneCount(EpsSetEditorDialog::kPages); ++i)
                              if (DialogPane* page = DlgGetPaneAt(EpsSetEditorDialog::kPages, i); page->dialogId() == 4010) {
                                  DlgPaneScope scope(page);
                                  DlgClickItem(FontDownloadPane::kIncludeAllBox);
                              }
                      }, 1});
    FontOptions fontsBefore(kEpsKindCode);
    fontsBefore.loadFromSet(tables, eps);
    // The script's click toggles the box, so it clears the option only if the option is set to
    // begin with.
    ASSERT_NE(fontsBefore.includeAll, 0);
    EXPECT_EQ(edit(kEpsKindCode, eps), 2);
    EXPECT_EQ(pages, 6);
    EXPECT_FALSE(defaultLocked);
    EpsFormSettingsObject form;
    form.loadFromSet(tables, eps);
    // Row 2 of the popup is stored as the value 2.
    EXPECT_EQ(form.settings.options.option18, 2);
    FontOptions fonts(kEpsKindCode);
    fonts.loadFromSet(tables, eps);
    EXPECT_EQ(fonts.includeAll, 0) << "the font options are stored into the set too";
    // The kind's default set keeps its name.
    OutputSettingsDocument* standard = findDefaultOutputSettings(kEpsKindCode);
    ASSERT_NE(standard, nullptr);
    DialogScriptPush({EpsSetEditorDialog::kDialogId, [&] {
                          defaultLocked = DlgGetItemState(EpsSetEditorDialog::kName) & kItemDisabled;
                      }, 2});
    edit(kEpsKindCode, standard);
    // The flag was left false by the first run, so true also shows that the second script ran.
    EXPECT_TRUE(defaultLocked);
}

}  // namespace
