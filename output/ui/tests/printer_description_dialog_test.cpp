// The printer description dialog run from scripts over a table of the test's own: check
// cells toggled and cancelled, OK saving, OK and Cancel over a PPD file gone, typed folders
// and the path of the selection.
#include "output/ui/printer_description_dialog.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "output/tests/description_home_fixture.h"
#include "output/ui/list_check_cells.h"
#include "toolbox/ui/folder_chooser.h"

namespace {

using D = PrinterDescriptionDialog;
namespace fs = std::filesystem;

// The model name is what tells the descriptions apart; everything else is the same in each file.
std::string minimalPpd(const std::string& model) {
    return "*PPD-Adobe: \"4.3\"\n*ModelName: \"" + model + "\"\n*DefaultPageSize: A4\n*PageSize A4: \"a4\"\n";
}

class DescriptionDialogTest : public DescriptionHomeFixture {
protected:
    // Each test starts with two PPD descriptions, A and B, beside the built-in ones, and with the
    // saved table equal to the one in memory. Scripts and log are emptied, so that counts of log
    // entries belong to the test alone.
    void SetUp() override {
        DescriptionHomeFixture::SetUp();
        writePpd(programPpd, "a.ppd", minimalPpd("Printer A"));
        writePpd(programPpd, "b.ppd", minimalPpd("Printer B"));
        refreshPrinterDescriptions(true);
        for (auto& r : printerDescriptions().records)
            if (!r->builtIn) r->preferred = 1;
        saveDescriptionTable(printerDescriptions());
        DialogScriptClear();
        DialogLogClear();
    }
    void TearDown() override {
        DialogScriptClear();
        // The responders set by the browsing tests hold references to local variables of those
        // tests, so none may stay set after the test ends.
        FolderChooserSetResponder({});
        DescriptionHomeFixture::TearDown();
    }
    // Queues one round of the dialog: the actions run while it is open, then the item numbered end
    // is pressed, 1 for OK and 2 for Cancel. If OK is refused, the dialog stays open and the next
    // queued round goes on in it.
    static void answer(std::function<void()> actions, int16_t end) {
        DialogScriptPush({kPrinterDescriptionDialog, std::move(actions), end});
    }
    static std::string folder() {
        std::string f;
        tableSecondPpdFolderText(&f);
        return f;
    }
    // Returns the number of the item that closed the dialog, so a refused OK does not show here.
    static int16_t run() {
        PrinterDescriptionDialog dialog;
        return DlgRunModal(&dialog);
    }
};

TEST_F(DescriptionDialogTest, TogglesCancelledRestoreTheTableByteForByte) {
    const std::vector<uint8_t> before = encodeDescriptionTable(printerDescriptions());
    answer([] {
        ASSERT_EQ(DlgListRowCount(D::kDescriptionList), 2) << "the built-in descriptions are not listed";
        // Row 0 is clicked twice and ends as it began; row 1 is clicked three times and ends
        // flipped. Cancel therefore has a real change to undo.
        for (int32_t row : {0, 1, 0, 1, 1}) {
            const int32_t was = getListCheckCell(D::kDescriptionList, row, D::kCheckColumn);
            DlgClickCell(D::kDescriptionList, row, D::kCheckColumn);
            EXPECT_EQ(getListCheckCell(D::kDescriptionList, row, D::kCheckColumn), was == kCheckCellOn ? kCheckCellOff : kCheckCellOn);
        }
        DlgClickCell(D::kDescriptionList, 0, D::kNameColumn);  // the name column toggles nothing
        EXPECT_TRUE(printerDescriptions().dirty);
    }, 2);
    EXPECT_EQ(run(), 2);
    // Comparing the encoded tables covers every field that is saved, not just the included flags.
    EXPECT_EQ(encodeDescriptionTable(printerDescriptions()), before);
    EXPECT_EQ(descriptionEditState(), kEditEnd);
}

// The command's run: Return presses no button while the dialog is open.
TEST_F(DescriptionDialogTest, TheCommandsRunHasNoDefaultButton) {
    answer([] { EXPECT_EQ(DlgDefaultItem(), 0); }, 2);
    EXPECT_EQ(runPrinterDescriptionDialog(), 2);
    ASSERT_EQ(DialogLog().size(), 1u);
    EXPECT_EQ(DialogLog()[0].dialogId, kPrinterDescriptionDialog);
}

TEST_F(DescriptionDialogTest, OkSavesTheIncludedFlags) {
    uint32_t was = 0;
    answer([&] {
        int64_t position = 0;
        // The row's data is the position of its record in the table. The row number would not do,
        // because built-in records are in the table but not in the list.
        DlgListGetRowData(D::kDescriptionList, 1, &position);
        was = printerDescriptions().records[size_t(position)]->included;
        DlgClickCell(D::kDescriptionList, 1, D::kCheckColumn);
    }, 1);
    EXPECT_EQ(run(), 1);
    PrinterDescriptionTable saved;
    ASSERT_EQ(loadDescriptionTable(saved), 0);
    int32_t flipped = 0;
    // Counts the PPD records that differ from the clicked row's old flag. The result is 1 only if
    // both began alike: had the other record begun with the opposite flag, it would be counted too
    // and give 2.
    for (const auto& r : saved.records) flipped += !r->builtIn && r->included != was;
    EXPECT_EQ(flipped, 1);
    EXPECT_EQ(descriptionEditState(), kEditEnd);
}

// A description whose PPD file went away leaves the table either way; OK's refresh also
// deletes its compiled file, Cancel's keeps it.
TEST_F(DescriptionDialogTest, OkRefreshesWithDeletionAndCancelWithout) {
    for (const int16_t end : {int16_t(2), int16_t(1)}) {
        SCOPED_TRACE(end == 1 ? "OK" : "Cancel");
        // Written again in each pass, since the pass before removed the file and its record left
        // the table.
        writePpd(programPpd, "b.ppd", minimalPpd("Printer B"));
        refreshPrinterDescriptions(true);
        // The path is copied now because the record is gone once the dialog has closed. strnlen
        // bounds the reading, as a name that fills its field need not end in a zero.
        std::string compiled;
        for (const auto& r : printerDescriptions().records)
            if (std::string(r->ppdFileName, strnlen(r->ppdFileName, sizeof r->ppdFileName)) == "b.ppd")
                compiled = std::string(r->descriptionPath, strnlen(r->descriptionPath, sizeof r->descriptionPath));
        ASSERT_TRUE(fs::exists(compiled));
        // The file goes after the refresh, so the table still lists it when the dialog opens.
        ASSERT_TRUE(fs::remove(programPpd + "/b.ppd"));
        answer([] {}, end);
        EXPECT_EQ(run(), end);
        int32_t own = 0;
        for (const auto& r : printerDescriptions().records) own += !r->builtIn;
        // Printer A alone is left.
        EXPECT_EQ(own, 1);
        EXPECT_EQ(fs::exists(compiled), end == 2);
        // Cancel leaves the compiled file behind; it is removed here so that the OK pass starts
        // without it.
        if (fs::exists(compiled)) fs::remove(compiled);
    }
}

TEST_F(DescriptionDialogTest, TypedFolders) {
    const std::string kept = folder();
    const std::string missing = home.path() + "/typed-folder";
    // The answer to the create-folder question: 3 declines and 1 creates. The responder reads it
    // by reference, so the second round can change it while the dialog is open.
    int16_t reply = 3;
    AlertSetResponder([&](const AlertRecord& r) {
        // Other kinds of alert come through here as well, such as the message that the folder was
        // refused, so the id is checked for this kind alone.
        if (r.kind == AlertKind::alert) {
            EXPECT_EQ(r.alertId, kCreateFolderAlert);
        }
        return reply;
    });
    answer([&] {
        DlgSetItemText(D::kFolderText, missing);
    }, 1);  // refused: answered 3
    // Still the same dialog after the refused OK: the old folder is in force, the focus is on the
    // text, and the typed path stays there for the next OK.
    answer([&] {
        EXPECT_EQ(folder(), kept);
        EXPECT_EQ(DlgFocusItem(), D::kFolderText);
        EXPECT_FALSE(fs::exists(missing));
        reply = 1;
    }, 1);  // now created
    EXPECT_EQ(run(), 1);
    // Both rounds belong to one run, hence one log entry with one refusal.
    ASSERT_EQ(DialogLog().size(), 1u);
    EXPECT_EQ(DialogLog()[0].refusals, 1);
    int32_t refusedMessages = 0;
    for (const AlertRecord& r : AlertLog()) refusedMessages += r.message == kFolderRefusedMessage;
    EXPECT_EQ(refusedMessages, 1);
    EXPECT_TRUE(fs::is_directory(missing));
    EXPECT_EQ(folder(), missing);
}

// A typed folder is created only where the person said: an absolute path whose parent
// exists. A relative one would land wherever the program happens to run.
TEST_F(DescriptionDialogTest, TypedFoldersCreateNothingElse) {
    const std::string kept = folder();
    const std::string noParent = home.path() + "/absent/leaf";
    const std::string relative = "typed-relative-folder";
    // Agrees to every question, so only the dialog's own check of the path can keep a folder from
    // being made.
    AlertSetResponder([](const AlertRecord&) { return int16_t(1); });
    for (const std::string& typed : {noParent, relative}) {
        SCOPED_TRACE(typed);
        answer([&] { DlgSetItemText(D::kFolderText, typed); }, 1);
        // OK was refused, so this round runs in the open dialog and leaves it by Cancel.
        answer([&] {
            EXPECT_EQ(folder(), kept);
            EXPECT_EQ(DlgFocusItem(), D::kFolderText);
        }, 2);
        EXPECT_EQ(run(), 2);
        // Looks for the parent, which would exist if the whole path had been created.
        EXPECT_FALSE(fs::exists(home.path() + "/absent"));
        EXPECT_FALSE(fs::exists(relative));
        EXPECT_EQ(folder(), kept);
    }
}

// The chooser's answer is taken only as an existing absolute folder.
TEST_F(DescriptionDialogTest, BrowsingTakesOnlyAnExistingFolder) {
    const std::string kept = folder();
    std::string answerPath;
    // Holds answerPath by reference, so one responder serves all three passes.
    FolderChooserSetResponder([&](const std::string&, const std::string&, std::string* out) {
        *out = answerPath;
        return true;
    });
    for (const std::string& chosen : {home.path() + "/missing", std::string("relative"), std::string()}) {
        SCOPED_TRACE(chosen);
        answerPath = chosen;
        answer([&] {
            // The browse button does nothing until this box is on; without the click the test
            // would pass for the wrong reason.
            DlgClickItem(D::kSingleFolderBox);
            const std::string shown = DlgGetItemText(D::kFolderText);
            DlgClickItem(D::kBrowseButton);
            EXPECT_EQ(DlgGetItemText(D::kFolderText), shown);
        }, 2);
        EXPECT_EQ(run(), 2);
        EXPECT_EQ(folder(), kept);
    }
}

TEST_F(DescriptionDialogTest, PathOfTheOneSelectedRowAndBrowsing) {
    const std::string chosen = home.path() + "/chosen";
    fs::create_directories(chosen);
    FolderChooserSetResponder([&](const std::string&, const std::string&, std::string* out) {
        *out = chosen;
        return true;
    });
    answer([&] {
        DlgChooseRow(D::kDescriptionList, 0);
        const std::string path = DlgGetItemText(D::kPathText);
        EXPECT_EQ(path.substr(path.size() - 4), ".ppd");
        EXPECT_NE(path.find('/'), std::string::npos);
        // The second row is selected directly and the hit is then sent by hand, so that the page
        // sees two selected rows and updates the path.
        DlgListSetRowSelected(D::kDescriptionList, 1, true);
        DlgCallItemHit(D::kDescriptionList, kHitRowChosen, 1);
        EXPECT_EQ(DlgGetItemText(D::kPathText), "") << "two rows selected show no path";
        // Column -1 and row 9 do not exist; asking for them gives the mixed state, which is
        // neither on nor off.
        EXPECT_EQ(getListCheckCell(D::kDescriptionList, 0, -1), kCheckCellMixed);
        EXPECT_EQ(getListCheckCell(D::kDescriptionList, 9, 0), kCheckCellMixed);
        DlgClickItem(D::kBrowseButton);
        EXPECT_NE(DlgGetItemText(D::kFolderText), chosen) << "browsing waits for the single-folder box";
        DlgClickItem(D::kSingleFolderBox);
        DlgClickItem(D::kBrowseButton);
        EXPECT_EQ(DlgGetItemText(D::kFolderText), chosen);
        // The flag changes at once while the dialog is open, so Cancel has to put it back.
        EXPECT_EQ(getSingleFolderFlag(), 1);
    }, 2);
    EXPECT_EQ(run(), 2);
    EXPECT_EQ(getSingleFolderFlag(), 0) << "cancel restores the flag";
}

}  // namespace
