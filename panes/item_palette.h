// The item property palette's window (dialog 500): item 3 holds one layout per palette
// index, the palette picks the layout from the current item and tool and passes refresh
// requests on to the layout shown. Shown and hidden through the palette manager; one
// palette at a time, owned by the dialog manager. Window thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "panes/item_pane.h"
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
