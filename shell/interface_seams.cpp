// The interface's answers to the model's seams, installed when the program starts. This
// file is linked whole into every program on the interface (not taken from the library only
// when named), so its installers run wherever the interface is part of the program; an
// installer left in its own file would run only where the program happens to name that file.
#include "document/ui/collect_dialogs.h"
#include "document/ui/page_setup_pane.h"
#include "document/ui/pages_palette.h"
#include "document/ui/project_windows.h"
#include "document/ui/save_dialog.h"
#include "fonts/ui/missing_fonts_dialog.h"
#include "output/eps_job.h"
#include "output/output_kinds.h"
#include "output/postscript_job.h"
#include "output/ui/eps_dialogs.h"
#include "output/ui/output_manager.h"
#include "output/ui/ppd_progress_dialog.h"
#include "output/ui/print_dialog.h"
#include "output/ui/set_editor_dialogs.h"
#include "modules/builtin_module.h"
#include "shared/ui/share_dialog.h"
#include "panes/item_pane.h"
#include "pictures/ui/picture_locate_dialog.h"
#include "pictures/ui/picture_usage_dialog.h"
#include "pictures/ui/usage_dialog.h"
#include "pictures/usage/project_timers.h"
#include "resources/ui/conflict_dialogs.h"
#include "shell/commands/command_objects.h"
#include "shell/commands/shell_command_handlers.h"
#include "shell/layout_window/custom_item_buttons.h"
#include "text/editing/story_commands.h"
#include "text/ui/text_key_events.h"
#include "view/layout_view_geometry.h"
#include "view/layout_window_proc.h"
#include "view/escape_poll.h"
#include "view/selection_marks.h"
#include "view/view_selection.h"
#include "toolbox/ui/dialog_manager.h"
#include "view/view_zoom.h"

namespace {

bool installInterfaceSeams() {
    installMissingFontsDialog();
    installConflictDialogs();
    installTextKeyQueue();
    installStoryCommands();
    installItemPaneContext();
    installProjectWindowContext();
    installPrintLayoutPaneOpener();
    installCommandRecorders();
    installCommandIdFilters();
    installDocumentViewsInvalidator();
    installViewScrollSeams();
    installSpreadRefresher();
    installOutputManager();
    installPpdProgressDialog();
    setPrintSetUpRunner(runPrintDialog);
    setPrintToFileAsker(askPrintToFile);
    setEpsSetUpRunner(runEpsExportSetUp);
    setStyleEditorRunner(runSetEditor);
    installSaveDialog();
    installCollectDialogs();
    installPagesPaletteSeams();
    installProgramCustomItems();
    installItemMarksDrawer();
    installViewItemSelector();
    installEscapePoll();
    installPictureLocateDialog();
    // Projects' periodic events wait while a modal dialog runs.
    setShellBusyQuery(DlgModalRunning);
    // The interface's own hook handlers, registered when the program's are: the share
    // dialog's option panes of boxes (hook 750), the usage command (413) and the open
    // usage pane's rows (324, 227).
    setInterfaceHookRegistrar([] {
        installShareOptionHandlers();
        registerUsagePanes();
        registerUsageHooks();
    });
    return true;
}

const bool gInterfaceSeamsInstalled = installInterfaceSeams();

}  // namespace
