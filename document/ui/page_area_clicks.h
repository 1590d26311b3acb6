// Clicks and drags in the page area of the pages palette: selecting pages with and
// without the extending and toggling modifiers, dragging the selected pages to another
// place, dropping a master or a blank page to apply it or to insert a page, and clicking
// a label to show its page. Each change to the layout goes through the page code in one
// undo step.
#pragma once

#include <cstdint>

#include "document/ui/page_area.h"

// Preference bits: byte 27 bit 0x4 swaps the extending and toggling modifiers; byte 216
// bit 0x10 lets masters be dropped onto pages.
constexpr int32_t kPrefSwapModifiersByte = 27;
constexpr uint8_t kPrefSwapModifiersBit = 0x04;
constexpr int32_t kPrefDropOntoPagesByte = 216;
constexpr uint8_t kPrefDropOntoPagesBit = 0x10;
constexpr uint8_t kModifierExtend = 0x04;
constexpr uint8_t kModifierToggle = 0x08;

extern int16_t insertedPageCount;
extern int16_t draggedCellCount;
// The selection's anchor (0-based page, -1 none).
extern int16_t pageSelectionAnchor;

// A press in the page area at the point with the event's modifier byte: selects, and
// while the button stays down follows the drag and drops the selected pages.
int32_t clickPageArea(PageArea& area, SysPoint point, uint8_t modifiers, bool doubleClick = false);
// Moves the selected pages to a drop; 0, or the page code's refusal.
int32_t dropPages(PageArea& area, const PageDrop& drop);
// What the insert-pages dialog (interface command 601) starts from when a master is
// dropped with the dialog modifier held: the drop's target (a page, or a spread boundary
// for a new spread; one more before the first page), the drop mode with bit 0x80 (0x82 at
// the first position) and the master, which becomes the layout's current master.
struct InsertPagesPrefill {
    int16_t target = 0;
    uint16_t modeFlags = 0;
    int16_t master = 0;
    int16_t cursor = kDropNone;
};
extern InsertPagesPrefill insertPagesPrefill;
// The modifier held through a master drag that opens the dialog instead.
constexpr uint8_t kModifierDialogDrop = 0x20;

// Drops master m (1 and 2: the blank templates) at a drop: applies it to the page under
// it, or inserts a page with it (beside a page: into that page's spread); with
// `dialogDrop` opens the insert-pages dialog prefilled instead. 0, or the page code's
// refusal.
int32_t dropMaster(PageArea& area, const PageDrop& drop, int16_t master, bool dialogDrop = false);
// A drag of a master or blank page that ends over the area at the point; the modifier
// byte of the event decides the dialog drop.
int32_t trackMasterDrop(PageArea& area, int16_t master);
// Scrolls the area one row (or column) towards a point outside it while there is more
// to show; true when it scrolled.
bool autoScrollPageArea(PageArea& area, SysPoint point);
// Selects every page from the anchor to the page and no other.
void selectPageRange(PageArea& area, int32_t page);
void clearPageSelection(PageArea& area);
