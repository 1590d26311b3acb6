// The start-up message dialog: the message buffer in item 3, one dialog for a run of texts,
// closed by an empty one; and the start-up status of the description folder shown in it.
#include "modules/ui/startup_message_dialog.h"

#include <gtest/gtest.h>

#include "output/ppd/description_folder.h"
#include "resources/tests/program_resources.h"
#include "toolbox/ui/dialog_manager.h"

namespace {

std::string shownText() {
    DialogRecord* dialog = startupMessageDialog();
    if (!dialog) return "(closed)";
    DlgPaneScope scope(dialog->main());
    return DlgGetItemText(kStartupMessageTextItem);
}

TEST(StartupMessageDialog, ShowsTheMessageBufferUntilAnEmptyTextClosesIt) {
    ProgramResources resources;
    ASSERT_EQ(startupMessageDialog(), nullptr);
    showStartupMessage("Reading new printer descriptions");
    DialogRecord* dialog = startupMessageDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->main()->dialogId(), kStartupMessageDialogId);
    EXPECT_EQ(shownText(), "Reading new printer descriptions");
    showStartupMessage("50% done");
    EXPECT_EQ(startupMessageDialog(), dialog) << "the open dialog shows the next text";
    EXPECT_EQ(shownText(), "50% done");
    EXPECT_EQ(programMessageBuffer(), "50% done");
    showStartupMessage({});
    EXPECT_EQ(startupMessageDialog(), nullptr);
    showStartupMessage({});
    EXPECT_EQ(startupMessageDialog(), nullptr) << "closing twice is harmless";

    // The procedure itself: set-up and close answer 1, other events 0; an empty buffer
    // leaves item 3 as it is.
    programMessageBuffer().clear();
    for (auto [code, answer] : {std::pair{uint32_t{kDlgEventSetUp}, 1}, {uint32_t{kDlgEventClose}, 1},
                                {uint32_t{7}, 0}, {uint32_t{kDlgEventDefineItems}, 0}}) {
        DialogEvent event;
        event.code = code;
        EXPECT_EQ(startupDialogProc(event), answer) << code;
    }
}

// While start-up runs, the description folder's status window is the dialog.
TEST(StartupMessageDialog, TakesTheStatusOfCompilingPrinterDescriptions) {
    ProgramResources resources;
    startupStatusWindow = showStartupMessage;
    void* opened = reinterpret_cast<void*>(1);
    EXPECT_TRUE(showPpdProgress("Compiling", &opened));
    EXPECT_EQ(opened, nullptr) << "no progress dialog of its own";
    EXPECT_EQ(shownText(), "Compiling");
    updatePpdProgress(4, 1, opened);
    EXPECT_EQ(shownText(), ppdProgressStatusText(4, 1));
    closePpdProgress(opened);
    EXPECT_EQ(startupMessageDialog(), nullptr);
    startupStatusWindow = nullptr;
}

}  // namespace
