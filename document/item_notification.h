// Item change notification: the routines through which an item's changes reach its
// document's listeners, the text refresh of changed text boxes, and the program-wide set
// of text boxes whose composition is deferred. Window thread only.
#pragma once

#include <cstdint>
#include <set>

#include "toolbox/platform_types.h"

class DocumentRecord;
class ItemObject;
class LayoutView;

// The event code of an item changed as a whole (its fields, or its place in the document).
constexpr int32_t kItemChangedEvent = 2;
// The event code of a text box whose composed lines must be made again.
constexpr int32_t kItemCompositionEvent = 16;

// Add-on slot 61: 0 for a null item; an item on a spread is announced (itemChanged) to
// its document's listeners, and with the flag set a text box's links are refreshed.
int32_t notifyItemChange(ItemObject* item, int32_t eventCode, int32_t flag);
// Add-on slot 518: itemTouched on the item's document's listeners.
void broadcastItemToDocument(ItemObject* item);
// itemNoticed on the item's document's listeners (nothing for null).
void broadcastItemToDocument6(ItemObject* item);
// On the current document's listeners.
void broadcastCurrentDocument7(ItemObject* item, int32_t value, void* object, int32_t a, int32_t b);
void broadcastCurrentDocument8(int32_t value);
bool broadcastCurrentDocument10(int32_t value, void* pointer);
// itemChanged (box, 2, 0) for every box of the chain that lies on a spread, first to last.
void notifyTextChainChange(ItemObject* box);
// Recomposes the box and the neighbours whose stories are not empty.
void refreshTextBoxLinks(ItemObject* box);
// destination := a ∪ b.
void unionSystemRegions(HRGN a, HRGN b, HRGN destination);
// A group announces each member, last first; nothing is drawn for the group itself. Any
// other item's area is marked for redrawing where the view shows it.
void invalidateItemInView(LayoutView* view, ItemObject* item);
// The flags of the area an item covers with its frame.
constexpr int32_t kItemRegionFrame = 0x03;
// Marks the item's drawing area in the view's window (through the view's controls, which
// mark only what is visible).
void invalidateItemRegion(LayoutView* view, int32_t flags, ItemObject* item);
// What the view does for a changed item: its area is marked again; a group's members are,
// last first, and with refreshText a member text box's links are refreshed.
void redrawItem(LayoutView* view, ItemObject* item, int32_t flags, int32_t refreshText);
// itemChanged (box, a, b) on the view's document's listeners for every text box of the
// spreads the document has.
void forEachViewTextBox(LayoutView* view, int32_t a, int32_t b);
void clearViewCurrentItem(LayoutView* view);
bool isItemUnconstrained(const ItemObject* item);

// The record that holds an item, null when its document is not open.
DocumentRecord* documentOfItem(const ItemObject* item);

// The text boxes whose composition waits, and the byte that holds composition while the
// composition code works. Made on first use.
struct DeferredCompositionSet {
    std::set<ItemObject*> boxes;
    uint8_t suspended = 0;
};
DeferredCompositionSet& deferredCompositionSet();
void clearDeferredCompositionSet(DeferredCompositionSet& set);

// The program-wide selection table: one byte per index, bit 0 marking it.
extern uint8_t* selectionTable;
extern int32_t selectionTableSize;
bool isSelectionMarkedIndex(int32_t index);
