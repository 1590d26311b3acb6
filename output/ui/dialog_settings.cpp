#include "output/ui/dialog_settings.h"

#include "toolbox/ui/dialog_manager.h"

int32_t notifyDialogSettingChanged() {
    DialogRecord* dialog = nullptr;
    if (DlgGetContext(0, &dialog) == noErr && dialog) DlgSendCommand(dialog, kSettingChangedCommand, -1, 0);
    return 0;
}
