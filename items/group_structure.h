// Groups as a whole: their bounds and rotation recomputed from their members, members
// added and removed through the add-on entries (a group left with one member is
// dissolved), and the stacking entries that bring an item (or its constrained group)
// forward, backward, to the front or to the back. Groups stand in their spread's chain
// as one item and own their members. Window thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "toolbox/types.h"

class GroupItem;
class ItemObject;
class LayoutView;

// Group flags bit 1: the group takes its rotation and bounds from its first member.
constexpr uint16_t kLeadMemberGroup = 0x0002;

// The rotation the members vote for: the best-supported angle among the boxes, or, when
// no box supports one, among the lines (a straight line at 90, 180 or 270 degrees to an
// angle supports it too).
Fixed groupRotationOf(const ItemObject* group);
// Recomputes the group's rotation and bounds (its outline, a rectangle in its own
// rotation) from its members: member groups first with recurseDown, the parents after
// with recurseUp. 4 for an item that is no group.
int32_t recalcGroupBounds(ItemObject* group, bool recurseUp, bool recurseDown);
// The outline rectangle of an item as it lies on the page, turned by its rotation about
// its centre, then seen from a frame turned by `frame`: the bounds of its corners.
FixedRect rotatedItemBounds(const ItemObject* item, Fixed frame);

// addItemToGroup (add-on entry 4015, through the error pair) and removeItemFromGroup
// (the code alone): 0; 4 for no group, 5 for an item that cannot join (null, the group
// itself, another document or spread) or is no member, 13 when a group that is not a
// selection group is locked, 12 without memory. A joining item gives the group its state
// bits: the first member's two-bit state, 2 once members differ, the one-bit state while
// every member has it.
int32_t addItemToGroup(ItemObject* group, ItemObject* item, bool redraw);
int32_t removeItemFromGroup(ItemObject* item, bool recalc);

// Moves the run (an item and the items anchored in its text, which stand just before it)
// out of its group or its spread's chain into the group, its first item at member place
// `at` (last when past the members). 0, or the code of a member that could not join.
int32_t moveRunIntoGroup(GroupItem& group, const std::vector<ItemObject*>& run, size_t at);
// Takes the run out of its group and puts it at the back of its spread's chain.
void moveRunIntoChain(const std::vector<ItemObject*>& run);

// addItemToGroup, then the new member is moved to the place of `before` in the member
// order (the members from there shift back); a `before` that is no member leaves it last.
int32_t addItemToGroupAt(ItemObject* group, ItemObject* item, ItemObject* before, bool redraw);
// Makes the leader and the item one lead-member group (group flags bit 1), which takes
// its rotation and bounds from the leader; when the leader already leads such a group
// the item joins it. Nothing for members of constrained groups. 0, or the code of the
// failing step.
int32_t pairItems(ItemObject* item, ItemObject* leader);

// Takes a top-level item's block (its anchored runs, itself and a flagged item that
// follows it) out of its spread's chain and answers the block's first item; the block
// stays linked inside. Null for an item in no chain.
ItemObject* unlinkItem(ItemObject* item);
// Moves the item (with its runs) to stand right after `before`, at the back of the
// spread when `before` is null, unless it stands there already; its change is announced
// (event 357 before, 2 after). Answers whether it moved.
bool swapItemPosition(ItemObject* item, ItemObject* before);
// Whether the item (or, for a group, the top-level item it belongs to) stands directly
// in front of `other` in the same spread's chain, flagged items between not counted.
bool isDirectlyAbove(const ItemObject* item, const ItemObject* other);
// Moves a top-level group (or any top-level item) to the back of another spread.
int32_t moveGroupToSpread(ItemObject* group, ItemObject* spread);

// Whether the item's open document is locked against changes.
bool itemDocumentLocked(const ItemObject* item);

// Add-on entries 1046 and 1047 (error pair): one step, or to the end of the stack. A
// member of a constrained group moves its group. 0 when moved, 12 when nothing could
// move, 4 without an item (or its group), 13 when the document is locked.
int32_t bringForwardOrBackward(ItemObject* item, bool forward);
int32_t bringToFrontOrBack(ItemObject* item, bool toFront);

// The entries for groups of the front layout view (error pair). Slot 584: the group's
// bounds recomputed (its parents too with recurseUp); 4 for an item that is no group.
// Slot 581: the item joins the front view's current item, a group (4 without a front
// view, else as addItemToGroup). Slot 585: the item leaves its group as
// removeItemFromGroupInView does in the front view.
int32_t recalcGroupBoundsEntry(ItemObject* item, bool recurseUp);
int32_t addToFrontGroup(ItemObject* item, bool redraw);
int32_t removeFromGroupInFrontView(ItemObject* item, bool recalc);
// Slot 3450: the item leaves its group (error pair): 4 for a view the registry does not hold, 5
// without an item or a group, else as removeItemFromGroup; a group left with one member is
// dissolved and that member becomes current in the views that showed the group.
int32_t removeItemFromGroupInView(LayoutView* view, ItemObject* item, bool recalc);
// Takes the item out of its group in the first view whose current item is that group;
// answers whether it left.
bool removeFromGroupInEveryView(ItemObject* item);
