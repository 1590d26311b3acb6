// Item change notification: the routines through which an item's changes reach its
// document's listeners, the text refresh of changed text boxes, and the program-wide set
// of text boxes whose composition is deferred. Window thread only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>

#include "toolbox/platform_types.h"
#include "toolbox/types.h"

class DocumentRecord;
class ItemObject;
class LayoutView;
struct RegionRef;

// The event code of an item that is new in its document.
constexpr int32_t kItemAddedEvent = 1;
// The event code of an item changed as a whole (its fields, or its place in the document).
constexpr int32_t kItemChangedEvent = 2;
// The event code of an item about to move, besides changing: a view also redraws a
// group's first member through its group.
constexpr int32_t kItemMovedEvent = 3;
// The event code of a text box whose composed lines must be made again.
constexpr int32_t kItemCompositionEvent = 16;

// Add-on slot 61: 0 for a null item; an item on a spread is announced (itemChanged) to
// its document's listeners, and with the flag set a text box's links are refreshed.
int32_t notifyItemChange(ItemObject* item, int32_t eventCode, int32_t flag);
// Every listener of the document notes a change of the item (itemChanged, event 2), as a
// frozen box's document hears before its frame width changes; nothing without either.
void notifyItemListenersOfChange(DocumentRecord* document, ItemObject* item);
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
// What the view does for a changed item, under its saved drawing state with composition
// held: with flag 2 a current group of the same topmost group is selected again; the
// item's area is marked, its content drawn again and a text box's typing record dropped.
// A group, or with flag 1 the first member (its field 18 clear) of a group drawn through
// it, is drawn by its members, last first: member groups on a spread as changed items of
// their own, and with refreshText a member text box's links are refreshed.
void redrawItem(LayoutView* view, ItemObject* item, int32_t flags, int32_t refreshText);
// A picture box's content (a group's member boxes) is drawn again where the view shows it;
// the current picture whose preview the view shows (view flag 0x8000) has its block read
// again instead.
void redrawItemContent(LayoutView* view, ItemObject* item);
// After a change of the item that setters, trackers and commands made: the item's
// listeners hear of it (event; with flush a text box's links are refreshed); unless the
// event is 16 (only its composition) and the item pushes no text away, and with no given
// region (the area it covered before), the text that flows round it is recomposed and the
// area it covered and covers is drawn again (updateItemRunaround); else with flush the
// queued recomposition runs. With flush, when the item is the current one and anchored in
// text, its selection follows its host's text (reselectAnchoredCurrentItem), and the
// document's listeners are not told. Otherwise with notify, they hear documentChanged.
// Nothing while a composition runs. The reflow mark counts only the flow this redraw
// asked for. dh and dv are the item's move, when it moved.
void redrawItem(ItemObject* item, int32_t event, const RegionRef* given, int16_t flush, Fixed dh, Fixed dv,
                uint8_t notify);
// For the program's current item when its outermost group is anchored in text: with
// selectAnchor the anchor character is selected in the host's story, else the box of the
// chain holding it is found; when the redraw asked the host's text to flow again (the
// item's reflow mark, cleared here) the item is deselected, its caret taken away. False when there is no current
// item, it is not anchored, or its host's text holds no anchor of it (then nothing moves).
bool reselectAnchoredCurrentItem(LayoutView* view, bool selectAnchor);
// Moves the item (with its members when moveMembers) by (dx, dy) as moveItemBy does, then
// redraws it after the change from the area it covered before: the text behind it flows
// round it where it stands now. moveItemBy's answer.
int32_t moveItemAndRedraw(ItemObject* item, Fixed dx, Fixed dy, bool moveMembers);
// Tells the listeners of the item's document that the region (page points) of the item
// changed; a layout view marks it for redrawing.
void invalidateItemRegionInViews(ItemObject* item, const RegionRef* region, int32_t value, int16_t flag);
// The destination system region becomes a exclusive-or b.
void xorRegions(HRGN a, HRGN b, HRGN destination);
// itemChanged (box, a, b) on the view's document's listeners for every text box of the
// spreads the document has.
void forEachViewTextBox(LayoutView* view, int32_t a, int32_t b);
void clearViewCurrentItem(LayoutView* view);
bool isItemUnconstrained(const ItemObject* item);

// The record that holds an item, null when its document is not open.
DocumentRecord* documentOfItem(const ItemObject* item);

// What typing in a text box redraws it from (text/composition/edit_redraw_cache.h): the
// recorded drawings of what lies behind and in front of the box, in page points, at the
// scale they were made for, over the area (page points) the box covered.
struct EditRedrawRecord {
    virtual ~EditRedrawRecord() = default;
    ItemObject* box = nullptr;
    double scale = 0;
    uint32_t viewFlags = 0;  // the view's flags the drawings were made under
    double area[4] = {};  // left, top, right, bottom
};

// The text boxes whose composition waits, the redraw records of the boxes being typed in,
// and the byte that holds composition (and the records' clearing) while the composition
// code works. Made on first use.
struct DeferredCompositionSet {
    std::set<ItemObject*> boxes;
    std::map<ItemObject*, std::unique_ptr<EditRedrawRecord>> editRecords;
    uint8_t suspended = 0;
    // The box a key is typed into while the window works out which of its lines changed,
    // and that window's view: its composition then asks that view for no redraw of its
    // own (other views of the document redraw it as after any composition).
    ItemObject* lineRedrawBox = nullptr;
    const LayoutView* lineRedrawView = nullptr;
};
DeferredCompositionSet& deferredCompositionSet();
// Sets the suspend byte and answers the one before.
uint8_t setEditCacheSuspended(DeferredCompositionSet& set, uint8_t value);
// Drops every redraw record and its drawings.
void clearEditCache(DeferredCompositionSet& set);
// clearEditCache unless the set is suspended: what was drawn behind or in front of a box
// may have changed.
void clearEditCacheUnlessSuspended(DeferredCompositionSet& set);
void clearDeferredCompositionSet(DeferredCompositionSet& set);

// The program-wide selection table: one byte per index, bit 0 marking it.
extern uint8_t* selectionTable;
extern int32_t selectionTableSize;
bool isSelectionMarkedIndex(int32_t index);
