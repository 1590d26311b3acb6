// What the print and EPS dialogs' panes do after changing a setting: the dialog's other
// panes are told to refresh what depends on it.
#pragma once

#include <cstdint>

// The command that every pane of the dialog gets, without data.
constexpr uint32_t kSettingChangedCommand = 0x20000001;

// Sends kSettingChangedCommand to the panes of the current dialog (none outside one);
// answers 0. Also the add-on entry of slot 3982.
int32_t notifyDialogSettingChanged();
