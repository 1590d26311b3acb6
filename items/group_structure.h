// Groups as a whole: their bounds and rotation recomputed from their members, members
// added and removed through the add-on entries (a group left with one member is
// dissolved), and the stacking entries that bring an item (or its constrained group)
// forward, backward, to the front or to the back. Groups stand in their spread's chain
// as one item and own their members. Window thread only.
#pragma once

#include <cstdint>

#include "toolbox/types.h"

class ItemObject;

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

// Add-on entries 4015 and 3450: 0; 4 for no group, 5 for an item that cannot join (null,
// the group itself, another document or spread) or is no member, 13 when a group that is
// not a selection group is locked.
int32_t addItemToGroup(ItemObject* group, ItemObject* item, bool redraw);
int32_t removeItemFromGroup(ItemObject* item, bool recalc);

// Whether the item's open document is locked against changes.
bool itemDocumentLocked(const ItemObject* item);

// Add-on entries 1046 and 1047: one step, or to the end of the stack. A member of a
// constrained group moves its group. 0 when moved, 12 when nothing could move, 4 without
// an item (or its group), 13 when the document is locked.
int32_t bringForwardOrBackward(ItemObject* item, bool forward);
int32_t bringToFrontOrBack(ItemObject* item, bool toFront);
