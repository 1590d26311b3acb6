// The current item of a layout view and what making another current does: the old item's
// marks and text highlight go, the new one's come, text chains are redrawn, modules hear
// of their items; and the view scrolled to a page or to an item. The add-on entries name
// views by their 32-bit handles and follow the error pair. Window thread only.
#pragma once

#include <cstdint>

#include "toolbox/record_layout.h"

class ItemObject;
class LayoutView;

// Hooks 112 and 113 as a selection raises them: the item becomes or stops being current
// with the content tool (a module's item, kind 5).
#define ITEM_SELECTION_HOOK_BLOCK_FIELDS(FIELD) \
    FIELD(reserved, 0, uint32_t[2], swap)       \
    FIELD(item, 8, uint32_t, swap)              \
    FIELD(more, 12, uint32_t[3], swap)
GALLEY_RECORD(ItemSelectionHookBlock, 24, ITEM_SELECTION_HOOK_BLOCK_FIELDS)
// Raises the hook with that block for the item, when the hook has handlers (the window's
// timer raises hook 114 so too).
void raiseItemHook(int16_t hook, ItemObject* item);

// The item that a press or a module's choice of item makes current with the tool: with
// the item tool its topmost parent, with the content tool the topmost parent of a group,
// with tools 2 and 3 the item itself; other tools select no group (null).
ItemObject* itemToSelectWithTool(ItemObject* item, int16_t tool);
// Makes the item (null: none) current in the view and in the program; nothing happens
// when it is current already. The old item's area and marks are drawn again, its text
// selection shown again with the content tool unless the new item is a box of its chain,
// modules hear of it leaving (hook 113); the new item's area and marks are drawn, its
// text selection hidden with the content tool and its chain drawn again, modules told
// (hook 112).
void selectItemInView(LayoutView& view, ItemObject* item);
// Every box of the box's chain other than itself whose spread the view shows is drawn
// again (the highlight flag: whether the chain is now highlighted).
// With highlight set, the item's outline is framed in the view's window in the highlight
// pen (grey; a module's colour through hook 315, a constrained group's outline through hook
// 455), before the item's area is drawn again. The text box being edited with the content
// tool is not outlined.
void highlightItemInView(LayoutView& view, ItemObject* item, bool highlight);
void invalidateTextChainInView(LayoutView* view, ItemObject* box, int16_t highlight);
// Makes selectItemInView, with the view's document current for it, the item layer's
// apiSelectItemInView.
void installViewItemSelector();
// Slot 74: makes the item current in the current document's view; the previous current
// item. Nothing without a current document.
ItemObject* setCurrentItem(ItemObject* item);

// Slot 3782: selectItemInView; 4 for a null or unknown view.
int32_t apiSelectItemInView(uint32_t view, ItemObject* item);
// Slot 3423: scrolls the view so that the item's top left shows 2 pixels in from the
// window's top left (not below 0), leaving master pages for an item on a document page;
// with select the item becomes current. 6 without out, 4 for an unknown view, 5 without
// an item or for an item the view cannot show; *out is 1 on success.
int32_t apiScrollToItem(uint32_t view, ItemObject* item, uint8_t select, uint8_t* out);
// Slot 740: scrolls the view to the page (a negative number by its magnitude). 4 for an
// unknown view, 12 for a page the view's page set lacks.
int32_t apiScrollViewToPage(uint32_t view, int16_t page);
// scrollViewToPage in the current document's view; true when it answered 0.
bool scrollCurrentViewToPage(int16_t page);
