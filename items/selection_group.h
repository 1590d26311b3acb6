// Selection groups: several selected items gathered in a flagged group (group flags bit
// 0) that is the current item; grouping turns one into a real group and ungrouping turns a
// group back into one. And the selection marks drawn into the current port. Window thread
// only.
#pragma once

#include <cstdint>

#include "toolbox/memory.h"
#include "toolbox/record_layout.h"
#include "toolbox/types.h"

class ItemObject;
class LayoutView;
class SpreadRecord;

// Add-on entry 4016 (error pair): an empty selection group on the spread, made current
// (in the document's view too). 5 without out, 4 without a spread, 1 when the group
// cannot be made.
int32_t newSelectionGroup(SpreadRecord* spread, ItemObject** out);
// Add-on entry 586: a new selection group on the spread with nothing current.
int32_t newEmptySelection(SpreadRecord* spread);
// Add-on entry 3536 (error pair): a selection group of the handle's items (object
// references), made current. 4 for a view the registry does not hold, 7 without out; 5
// for an empty handle, a null item, or items not all on one spread of an open document.
// Items that cannot be selected are left out, and so are those a module takes over (hook
// 464, told `select`).
int32_t selectionFromItems(LayoutView* view, Handle items, bool select, ItemObject** out);
// Selects the top-level items of the spread whose turned bounds meet the rectangle (a
// group for its members); with mode 0 the selection is cleared first. Answers how many
// items were added.
int32_t selectItemsInRect(SpreadRecord* spread, const FixedRect& marquee, int16_t mode);
// Adds the item to the current selection (or takes it out when it is selected already;
// the current item itself is deselected). Spread items, selection groups, members of real
// groups, anchored items and items whose property record forbids selection (byte 4 bit
// 4) are left alone, and so is an item whose request a module handles (hook 464).
// Answers whether the selection changed.
bool addItemToSelection(ItemObject* item);
// Asks the modules whether one of them takes over the selection of the item (hook 464,
// told whether it is selected already and whether the request deselects it): true when
// one did, and the program then leaves the item be.
bool selectionRequestTaken(ItemObject* item, bool deselect);
// Add-on entry 3842 (error pair): a selection group of more than one member becomes a
// real group (state 1 and the one-bit state; modules hear of it as a new item). 4
// otherwise, 13 when the document is locked.
int32_t groupSelection(ItemObject* item);
// Add-on entry 3843 (error pair): a group becomes a selection group again, opaque (field
// 11 back to 1.0). A member lying wholly beyond an edge of its spread shrunk by 10 points
// is moved back until it overlaps the spread by 10 points. 4 for no group, an anchored or
// empty group; 13 when locked.
int32_t ungroup(ItemObject* item);

// Slots 587 and 588: groupSelection and ungroup on the current item of the front layout
// view; 4 without one.
int32_t groupFrontSelection();
int32_t ungroupFrontGroup();

// The dotted pattern of a group's outline marks by its rotation: 104 near the axes (the
// angle modulo 90 below 23 or above 68 degrees), 105 near the diagonals.
int16_t groupMarkPatternId(Fixed rotation);
// Draws the item's selection marks into the current port at one pixel per point: a
// frame and eight handles per item (the frame alone without handles); a selection group
// draws its members' marks (its lead member's alone with leadOnly), a real group its
// dotted outline and then its members'. 5 for a null item.
int32_t drawSelectionMarksInPort(ItemObject* item, bool handles = true, bool leadOnly = false);
// Slot 3449 (error pair): the item's selection marks in the view. 4 for a view the
// registry does not hold, 5 without an item. With display toggle 0 off the view draws its
// own marks (or, with erase, takes them away); with it on they are drawn into the view's
// port at one pixel per point, a selection given a rectangle marking its lead member
// alone (4 without a port).
int32_t drawSelectionMarks(LayoutView* view, ItemObject* item, const FixedRect* rect, bool erase, bool noHandles);

// The block of hook 464, raised before an item joins or leaves the selection; item and
// current are object references. A module that sets `handled` takes the request over.
#define SELECTION_HOOK_BLOCK_FIELDS(FIELD) \
    FIELD(zero, 0, uint32_t[2], swap)      \
    FIELD(item, 8, uint32_t, swap)         \
    FIELD(current, 12, uint32_t, swap)     \
    FIELD(handled, 16, uint8_t, keep)      \
    FIELD(select, 17, uint8_t, keep)       \
    FIELD(selected, 18, uint8_t, keep)     \
    FIELD(deselect, 19, uint8_t, keep)
GALLEY_RECORD(SelectionHookBlock, 20, SELECTION_HOOK_BLOCK_FIELDS)

enum : int16_t {
    kHookSelectionRequest = 464,
    kHookGrouped = 927,
    kHookUngrouping = 686,
    kMarkPatternAxes = 104,
    kMarkPatternDiagonal = 105,
};
