// The item property palette's window (dialog 500): item 3 holds one layout per palette
// index, the palette picks the layout from the current item and tool and passes refresh
// requests on to the layout shown. Shown and hidden through the palette manager; one
// palette at a time, owned by the dialog manager. Window thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "panes/item_pane.h"
#include "toolbox/platform_types.h"
#include "toolbox/record_layout.h"
#include "toolbox/ui/dialog_manager.h"
#include "toolbox/ui/palette_manager.h"

class PaletteTabStrip;

constexpr int16_t kItemPaletteDialogId = 500;
constexpr int16_t kPaletteLayoutHolder = 3;

class ItemPalette final : public DialogPane {
public:
    ItemPalette();
    ~ItemPalette() override;
    int32_t handleEvent(DialogEvent& event) override;

    // Index of the last layout: -1 until set-up, 15 after it.
    int32_t lastBuiltInPane = -1;
    std::unique_ptr<PaletteTabStrip> tabStrip;
    PaletteDocumentState documentState;
};

extern ItemPalette* itemPalette;
extern DialogRecord* itemPaletteDialog;
// Set when a creation tool switched the palette to layout 1; passed once to the tab strip
// at the next choice of layout.
extern uint8_t paletteToolSwitched;

PaletteRegistration itemPaletteRegistration();
// Opens the palette (nothing when it is open) and sets its open bit: 0 or the manager's
// answer.
int32_t createItemPalette();
// Closes the palette and clears its open bit.
void closeItemPalette();
// The palette's command (3210): closes an open palette, else opens it.
int32_t toggleItemPalette();

// With the palette dialog current: chooses the layout for the current item and tool and
// shows it (1).
int32_t choosePalettePane(int16_t code);
// With the palette dialog current: the layout shown refreshes with the code.
int32_t showCurrentPalettePane(int16_t code, int16_t refreshFlags, int16_t childFlag);
// The layout shown commits its pending edits.
void commitCurrentPane();
// Every layout hears of a change of document.
void broadcastDocumentChange(int32_t bits);
// Called by refreshItemPane with a code in range: the palette, when open, chooses its
// layout (codes -2, 0 and 8 to 10) and refreshes the one shown. False while it is closed.
bool refreshOpenItemPalette(int16_t code, int16_t value);
// The index item 3 shows, -1 while the palette is closed.
int32_t shownPaletteLayout();

// The layout shown, when built in, takes the keyboard: mode 1 its first geometry field,
// 2 its text fields. Nothing while the palette is closed.
void focusCurrentPane(int16_t mode);
// With a current item and document and another layout shown: the tab of the pane index
// becomes current (the home tab when that one does not apply), is remembered for the
// item's category and the layout is chosen again.
void selectPaletteTab(int16_t paneIndex);
// Opens the palette first when it is closed and create is set (nothing when it is not),
// then selects the tab of the pane index.
void showPaletteTab(int16_t paneIndex, bool create);
// Steps to the next (forward) or previous enabled tab, remembers it for the current
// item's category and shows its layout; the IfOpen form only while the palette is open.
void stepPaletteTab(bool forward);
void stepPaletteTabIfOpen(bool forward);
// Commands 29001 and 29002 on the open palette: with a current item and document and an
// item tool (0, 1, 30, 31), the palette takes the keyboard in its geometry fields (mode 1)
// or, for 29002 with the content tool on a text box whose story is not locked, in its text
// fields (mode 2); a tab other than the home tab and the mode's own (13 and 10) goes back
// to the home tab.
void paletteToolCommand(int32_t commandId);

// 'WLOC' 500 of the preferences file: where the palette's window was last; 'WLOC' 606 the
// place of its tab strip, copied from it. The top-left on the screen lies at byte 2 as two
// 16-bit words in memory order (top, then left); -32768 in both is no place.
#define WINDOW_LOCATION_FIELDS(FIELD)  \
    FIELD(state, 0, int16_t, keep)     \
    FIELD(top, 2, int16_t, keep)       \
    FIELD(left, 4, int16_t, keep)
GALLEY_RECORD(WindowLocation, 6, WINDOW_LOCATION_FIELDS)
constexpr FourCharCode kWindowLocationType = fourCC("WLOC");
constexpr int16_t kTabStripDialogId = 606;
constexpr int16_t kNoWindowPlace = -32768;
// The palette's place from 'WLOC' 500 (the preferences file's, else the program's default):
// false for none. Storing writes it to the preferences file; a place that its words cannot
// hold is not stored (false).
bool loadItemPaletteLocation(SysPoint* at);
bool storeItemPaletteLocation(SysPoint at);
// Copies the palette's place (the four bytes at 2 of 'WLOC' 500) into 'WLOC' 606: 0 or the
// resource manager's error; 0 with nothing to copy.
int32_t saveItemPaletteLocation();

// Add-on modules add layouts behind the built-in ones while hook 820 runs at set-up (its
// 16-byte block holds the pane holder item, 3, at offset 8): a module adds one pane to item
// 3, then registers it here for a tab of its own (labels a and b). 12 when the palette is
// closed, the module unknown or item 3 does not hold exactly one pane more than the
// palette knows; the dialog manager's code when it holds none.
constexpr int16_t kHookModuleLayouts = 820;
int32_t addModulePalettePane(uint32_t moduleId, int16_t a, int16_t b);
// Messages to the owner of a module layout: commit (822), refresh (823: a 16-byte block
// with the item at 8 and the refresh flags' low byte at 14) and a change of document (976:
// the bits at 8 of a 16-byte block).
constexpr int16_t kMessageModuleLayoutCommit = 822, kMessageModuleLayoutRefresh = 823, kMessageModuleLayoutDocument = 976;
