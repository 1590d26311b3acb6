// The small queries that walk how page items hang together: their group, constraint,
// anchor and spread list, and their size and origin. Cheap; they allocate nothing.
#pragma once

#include <cstdint>

#include "items/item_fields.h"

class ItemChangeGroup;
class ItemObject;

ItemObject* parentOfItem(const ItemObject* item);
bool isConstrained(const ItemObject* item);
bool isConstrainedGroup(const ItemObject* item);
bool isMemberOfConstrainedGroup(const ItemObject* item);
bool isInConstrainedGroup(const ItemObject* item);
// A constrained member other than the constraining box (the first member) and lines.
bool isConstrainedMember(const ItemObject* item);
bool isFlaggedGroup(const ItemObject* item);
// The item itself when it is a group, else its parent.
ItemObject* groupOfItem(ItemObject* item);
// The first member of groupOfItem; only for groups and grouped items.
ItemObject* firstGroupMember(ItemObject* item);
bool hasLineShape(const ItemObject* item);
bool isAnchoredItem(const ItemObject* item);
int16_t textBoxAnchorCount(const ItemObject* item);
ItemObject* nextItemOf(const ItemObject* item);
bool isItemFrozen(const ItemObject* item);

// The extent of the item's outline on each axis, and its first corner.
ItemSize itemSize(const ItemObject& item);
FixedPoint itemOrigin(const ItemObject& item);

// Called before an item's parent link changes, where the constraint rules call for it.
using ItemParentChangedHook = void (*)(ItemObject* item, ItemObject* newParent);
void setItemParentChangedHook(ItemParentChangedHook hook);
// Sets the parent link; with adjust set, tells the hook first unless the item is a
// constrained non-group or either parent is a constrained group.
void setItemParent(ItemObject* item, ItemObject* newParent, bool adjust);

// Clears the mark of the item, the items anchored in a text box and a group's members.
void clearItemMarks(ItemObject* item);

int32_t setItemShapeAndKind(ItemObject* item, const int32_t* words, uint8_t shapeCode, ItemChangeGroup* group);
