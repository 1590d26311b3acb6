/*
 * Tells the current dialog's panes that a setting changed, and does nothing when no dialog is
 * current.
 */
#include "output/ui/dialog_settings.h"

#include "toolbox/api_error.h"
#include "toolbox/ui/dialog_manager.h"

int32_t notifyDialogSettingChanged() {
    ApiCall call;
    DialogRecord* dialog = nullptr;
    if (DlgGetContext(0, &dialog) == noErr && dialog) DlgSendCommand(dialog, kDlgEventSettingChanged, -1, 0);
    return 0;
}
