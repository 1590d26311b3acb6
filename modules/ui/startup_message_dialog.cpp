/*
 * Shows start-up's texts in one modeless dialog, which gDialog points to while it is open.
 * startProgramShowingMessages hands showStartupMessage to start-up as its status window and calls
 * it with an empty text at the end. Each text goes into the shared buffer; the set-up event reads
 * it from there when the dialog opens, and a later text goes straight to the item.
 */
#include "modules/ui/startup_message_dialog.h"

#include "modules/program_startup.h"
#include "output/ppd/description_folder.h"
#include "toolbox/ui/dialog_manager.h"

namespace {

DialogRecord* gDialog = nullptr;

class StartupMessagePane : public DialogPane {
public:
    StartupMessagePane() : DialogPane(kStartupMessageDialogId) {}
    // A dialog closed by the person goes too.
    ~StartupMessagePane() override {
        if (gDialog == dialog()) gDialog = nullptr;
    }
    int32_t handleEvent(DialogEvent& event) override {
        event.result = 0;
        switch (event.code) {
        case kDlgEventTitle: return describe(event, {}, true);
        case kDlgEventDefineItems:
            DlgDefineItem(kStartupMessageTextItem, DlgItemKind::label);
            DlgSetItemRect(kStartupMessageTextItem, IntRect{12, 10, 372, 46});
            return 1;
        default: return startupDialogProc(event);
        }
    }
};

}  // namespace

std::string& programMessageBuffer() {
    static std::string buffer;
    return buffer;
}

int32_t startupDialogProc(DialogEvent& event) {
    switch (event.code) {
    case kDlgEventSetUp:
        if (!programMessageBuffer().empty()) DlgSetItemText(kStartupMessageTextItem, programMessageBuffer());
        return 1;
    case kDlgEventClose: return 1;  // the dialog manager takes the window with the dialog
    default: return 0;
    }
}

DialogRecord* startupMessageDialog() { return gDialog; }

void showStartupMessage(const std::string& text) {
    if (text.empty()) {
        if (DialogRecord* dialog = gDialog) {
            // Cleared before the close, so that the pane's destructor no longer finds its own
            // dialog here.
            gDialog = nullptr;
            DlgClose(dialog);
        }
        return;
    }
    // Stored before the dialog is opened, because set-up copies the buffer into the item.
    programMessageBuffer() = text;
    if (!gDialog) {
        gDialog = DlgOpenModeless(new StartupMessagePane());
        return;
    }
    DlgPaneScope scope(gDialog->main());
    DlgSetItemText(kStartupMessageTextItem, text);
}

OSErr startProgramShowingMessages() {
    startupStatusWindow = showStartupMessage;
    const OSErr err = startProgram();
    startupStatusWindow = nullptr;
    showStartupMessage({});
    return err;
}
