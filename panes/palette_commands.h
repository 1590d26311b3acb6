// The item property palette's commands and add-on entries: the command switch reaches the
// palette (3210, 29001 to 29004, 14927) through these, and add-on modules add their
// layouts through apiAddModulePane. Nothing here is recorded for undo. Window thread only.
#pragma once

#include <cstdint>

class DialogRecord;

// Commands of the palette.
constexpr int32_t kItemPaletteCommand = 3210;
constexpr int32_t kFocusGeometryFieldsCommand = 29001, kFocusTextFieldsCommand = 29002;
constexpr int32_t kNextPaletteTabCommand = 29003, kPreviousPaletteTabCommand = 29004;
constexpr int32_t kSpaceAlignTabCommand = 14927;
// Focus modes of the layouts: the first geometry field, the text fields.
constexpr int16_t kFocusGeometryFields = 1, kFocusTextFields = 2;
// The character tab's pane index, the tab that mode 2 keeps.
constexpr int16_t kCharacterTabPane = 10;

// The palette's dialog, null while it is closed.
DialogRecord* itemPaletteDialogOf();
int32_t createItemPaletteCommand();
// Command 3210 closes an open palette and opens a closed one; 29001 and 29002 open a
// closed palette (the open bit of the preferences clear), then, with the palette open and
// a current document, hand it the keyboard (paletteToolCommand).
int32_t itemPaletteCommand(int32_t commandId);
// With tab not -1, shows the palette at the tab's pane index (opening it when its open bit
// is clear); then, with the palette open, its layout takes the keyboard in the mode.
void showPaletteTabMode(int16_t mode, int16_t tab);
void paletteToolCommandIfOpen(int32_t commandId);
// The item's and its text's settings opened by a command (the item pane and text attribute
// commands): the palette opens whatever its open bit, the tab of the pane index shows (the
// home tab when that one does not apply to the current item) and its layout gives the
// keyboard in the mode (panes/item_property_pane.h). Nothing without a current item and
// document.
void showItemSettingsTab(int16_t tab, int16_t mode);
// Commands 29003 (forward) and 29004: the next or previous tab of the open palette, when
// the current document's layout view shows a current item.
void stepPaletteTabCommand(bool forward);
// Add-on entry: addModulePalettePane with the error pair cleared first.
int32_t apiAddModulePane(uint32_t moduleId, int16_t a, int16_t b);

// The string of the entry that follows the chosen row in a dependent popup's menu.
constexpr int32_t kDependentPopupString = 340;
// A popup that shows the row chosen in another item (a colour list): with a row chosen, the
// target gets a menu for that row, shown as its face (menu mode 2), and the entry of
// string 340 after it; with none, a target menu of more than one entry goes back to
// showing its chosen entry (mode 0). Clears the error pair; 4 (reported) for a target
// below 1, 5 for a source below 1; a dialog call that fails ends it with paramErr.
int32_t rebuildDependentPopup(int16_t targetItem, int16_t sourceItem);
