// What the print and EPS dialogs' panes do after changing a setting: the dialog's other
// panes are told to refresh what depends on it.
#pragma once

#include <cstdint>

// Sends kDlgEventSettingChanged (toolbox/ui/dialog_manager.h) to the panes of the current dialog (none outside one);
// answers 0. Also the add-on entry of slot 3982.
int32_t notifyDialogSettingChanged();
