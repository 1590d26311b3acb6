// The item property palette: the refresh entry through which the whole program asks it to
// show the current item again, the choice of its layout from the current item and tool,
// and the document changes it tells its layouts of. Window thread only.
#pragma once

#include <cstdint>

#include "document/document_index.h"
#include "document/interface_context.h"
#include "undo/box_contents.h"

class ItemObject;
class PaletteTabStrip;

// Refresh codes: -2 the current item, -1 the default item of its kind, 0 nothing
// selected, 8 to 10 the pointer position (8 without the horizontal value, 9 without the
// vertical one), 5, 6 and 11 refreshes of single panes. A code above 900 is the code less
// 1000, refreshed even when nothing changed.
enum : int16_t {
    kRefreshCurrentItem = -2, kRefreshDefaultItem = -1, kRefreshNothing = 0,
    kRefreshPointerV = 8, kRefreshPointerH = 9, kRefreshPointer = kItemPaneShowPointer, kRefreshLastCode = 11,
    kRefreshForced = 1000,
};
// The code with a forced one folded back (forced says which it was).
int16_t foldRefreshCode(int16_t code, bool* forced = nullptr);

// Add-on entry and the program's own refresh request: 4 for a folded code outside -2 to
// 11 (reported); else the palette, when open, chooses its layout (codes -2, 0 and 8 to
// 10) and refreshes the one shown with the unfolded code. 0 while it is closed.
int32_t refreshItemPane(int16_t code, int16_t value);
// Add-on entry: only codes -2 to 0 (after folding) are taken, else 4.
int32_t apiRefreshPalettePane(int16_t code);
// Refresh requests seen, for the palette's redraw when it is next shown, and the last
// unfolded code.
int32_t pendingItemPaneRefreshes();
int16_t lastItemPaneRefreshCode();

// Installs the palette's answers to the document model (its InterfaceContext).
void installItemPaneContext();

// Layouts of the palette: 0 no item, 1 groups and other items (and any item while a
// creation tool is active), 2 text boxes, 3 lines, 4 picture boxes, 5 shape points; 6 to
// 15 the tabs; 16 and up the layouts of add-on modules.
enum : int16_t {
    kLayoutEmpty = 0, kLayoutGroup = 1, kLayoutTextBox = 2, kLayoutLine = 3, kLayoutPictureBox = 4,
    kLayoutShapePoints = 5,
};
// Groups (whatever their flag), members of constrained groups that their group does not
// hold, and items of kinds 0 and 5.
bool isGroupLikeItem(const ItemObject* item);
// Hook 320 asks modules about a constrained member: byte 20 of its 24-byte block, cleared
// first, is their answer (bit 0: the group layout shows; 0x01, 0x08 or 0x10: the text
// panes keep a mixed font as it is). 0 without handlers.
constexpr int16_t kHookConstrainedLayout = 320;
uint8_t constrainedLayoutAnswer();

// The layout for an item with the tool (the tab strip's choice first when one is given;
// toolSwitched is passed to it as its reset).
int16_t paletteLayoutForItem(const ItemObject* item, int16_t tool, PaletteTabStrip* strip, bool toolSwitched,
                             bool shapePointSelected);

// Change bits the palette tells its layouts of: 1 no document any more, 3 another
// document, plus 8 or 16 for the new one's measurement setting when it came from none or
// differs from the last, 4 another kind of document.
struct PaletteDocumentState {
    DocumentIndex lastDocumentIndex = -1;
    uint8_t lastDocumentKind = 1;
};
int32_t paletteDocumentChangeBits(PaletteDocumentState& state, DocumentIndex current);
