// A program on the interface that, like the program itself, names no file of the interface:
// every answer the interface gives the model is installed all the same, however little of
// the interface library the linker would take for what the program names.
#include <gtest/gtest.h>

#include "output/output_startup.h"

#include "document/interface_context.h"
#include "document/print_layout_type.h"
#include "document/project_window_context.h"
#include "document/view_pages.h"
#include "output/eps_job.h"
#include "output/postscript_job.h"
#include "document/collect/collect_for_output.h"
#include "document/save/document_writer.h"
#include "document/save/project_file_keeper.h"
#include "fonts/missing_fonts.h"
#include "fonts/text_commands.h"
#include "pictures/usage/picture_usage_update.h"
#include "resources/conflict_questions.h"
#include "text/editing/text_typing.h"
#include "toolbox/interface_requests.h"
#include "modules/hook_bus.h"
#include "modules/program_startup.h"
#include "pictures/ui/usage_dialog.h"

namespace {

TEST(InterfaceSeams, EveryAnswerIsInstalledInAProgramThatNamesNoInterfaceFile) {
    EXPECT_NE(installedInterfaceContext(), nullptr) << "the item palette's panes";
    EXPECT_NE(installedProjectWindowContext(), nullptr) << "the project windows";
    EXPECT_NE(installedPrintLayoutPaneOpener(), nullptr) << "the print layout's pane";
    EXPECT_NE(installedOutputManagerStart(), nullptr) << "the progress dialog of output";
    EXPECT_NE(installedPrintSetUpRunner(), nullptr) << "the print dialog";
    EXPECT_NE(installedEpsSetUpRunner(), nullptr) << "the EPS pane";
    EXPECT_NE(installedConflictDialogs(), nullptr) << "the dialogs of a name clash";
    EXPECT_NE(installedTextKeyQueue(), nullptr) << "the keys waiting for typing";
    EXPECT_NE(installedPictureFileLocator(), nullptr) << "the dialog of a missing picture";
    EXPECT_NE(documentViewsInvalidator(), nullptr) << "the layout views' redraws";
    EXPECT_TRUE(textCommandSettings().storyOfTextBox) << "the stories the text commands change";
    EXPECT_TRUE(textCommandSettings().contentTool) << "the tool the text commands follow";
    EXPECT_NE(viewScrollSeams().scrollViewToRect, nullptr) << "the zoom of a master page shown";
    EXPECT_NE(viewScrollSeams().scrollViewToPage, nullptr) << "the scroll to a master page shown";
    const MissingFontsDialogRunner runner = setMissingFontsDialog(nullptr);
    setMissingFontsDialog(runner);
    EXPECT_NE(runner, nullptr) << "the missing-fonts dialog";
    const PrintToFileAsker printFile = setPrintToFileAsker(nullptr);
    setPrintToFileAsker(printFile);
    EXPECT_NE(printFile, nullptr) << "the print-to-file dialog";
    const SaveTargetAsker asker = setSaveTargetAsker(nullptr);
    setSaveTargetAsker(asker);
    EXPECT_NE(asker, nullptr) << "the save dialog";
    const TimedTaskService* timers = setTimedTaskService(nullptr);
    setTimedTaskService(timers);
    EXPECT_NE(timers, nullptr) << "the timers of automatic saves";
    const CollectFolderChooser chooser = setCollectFolderChooser(nullptr);
    setCollectFolderChooser(chooser);
    EXPECT_NE(chooser, nullptr) << "the collect folder dialog";
    const CollectProgressStep step = setCollectProgressStep(nullptr);
    setCollectProgressStep(step);
    EXPECT_NE(step, nullptr) << "the collect progress step";
    const CollectProgressWindow window = setCollectProgressWindow(nullptr);
    setCollectProgressWindow(window);
    EXPECT_NE(window, nullptr) << "the collect progress window";
}

// The interface's hook handlers come up with the program's, on the bus that started,
// once each, and go with it at stop: the usage command, its fonts and pictures panes,
// the replace-font dialog and the open pictures pane's rows.
TEST(InterfaceSeams, TheUsageDialogsHooksComeUpWithTheProgram) {
    ASSERT_EQ(startProgram(), noErr);
    const int16_t hooks[] = {kHookUsageCommand, kHookFontsUsagePane, kHookPicturesUsagePane, kHookReplaceFont, 324, 227};
    for (const int16_t hook : hooks) EXPECT_EQ(countHookHandlers(hook), 1) << "hook " << hook;
    stopProgram();
    for (const int16_t hook : hooks) EXPECT_EQ(countHookHandlers(hook), 0) << "hook " << hook;
    ASSERT_EQ(startProgram(), noErr);
    for (const int16_t hook : hooks) EXPECT_EQ(countHookHandlers(hook), 1) << "a second start, hook " << hook;
    stopProgram();
}

}  // namespace
