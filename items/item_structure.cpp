/*
 * Answers questions about how items hang together by reading their fields, and changes the parent
 * link. The constraint tests build on each other: a constrained group is a constrained item of the
 * group kind, and its members are recognised through their parent. setItemParent reports to a
 * single hook, shared by all callers, before it writes the link.
 */
#include "items/item_structure.h"

#include "items/item_object.h"

namespace {
ItemParentChangedHook parentChangedHook = nullptr;
}

ItemObject* parentOfItem(const ItemObject* item) { return item->parent; }

bool isConstrained(const ItemObject* item) { return item->constrained != 0; }

bool isConstrainedGroup(const ItemObject* item) { return isConstrained(item) && item->kind == kItemGroup; }

bool isMemberOfConstrainedGroup(const ItemObject* item) {
    if (!isConstrained(item) || item->kind == kItemGroup) return false;
    const ItemObject* p = parentOfItem(item);
    return p && isConstrainedGroup(p);
}

bool isInConstrainedGroup(const ItemObject* item) {
    return isMemberOfConstrainedGroup(item) || isConstrainedGroup(item);
}

bool hasLineShape(const ItemObject* item) {
    const uint16_t code = item->shapeCode & kShapeCodeMask;
    return code >= 1 && code <= 4;
}

bool isConstrainedMember(const ItemObject* item) {
    if (!isConstrained(item) || item->kind == kItemGroup) return false;
    const ItemObject* p = parentOfItem(item);
    // The constraining box is told by its place: with constrained items A, B and C in that order
    // and none a line, A answers false, B and C true.
    if (!p || (!p->members.empty() && p->members.front() == item)) return false;
    return !hasLineShape(item);
}

bool isFlaggedGroup(const ItemObject* item) { return item->kind == kItemGroup && (item->groupFlags & 1); }

// Null for an ungrouped item that is no group, which firstGroupMember checks before it looks at
// the members.
ItemObject* groupOfItem(ItemObject* item) { return item->kind == kItemGroup ? item : parentOfItem(item); }

ItemObject* firstGroupMember(ItemObject* item) {
    ItemObject* group = groupOfItem(item);
    return group && !group->members.empty() ? group->members.front() : nullptr;
}

bool isAnchoredItem(const ItemObject* item) { return item && item->anchorNumber != 0; }

int16_t textBoxAnchorCount(const ItemObject* item) {
    return item && item->kind == kItemTextBox ? static_cast<int16_t>(item->anchoredCount) : 0;
}

ItemObject* nextItemOf(const ItemObject* item) { return item ? item->next : nullptr; }

bool isItemFrozen(const ItemObject* item) { return item->frozen != 0; }

ItemSize itemSize(const ItemObject& item) {
    return {item.outline[2] - item.outline[0], item.outline[3] - item.outline[1]};
}

FixedPoint itemOrigin(const ItemObject& item) { return {item.outline[0], item.outline[1]}; }

void setItemParentChangedHook(ItemParentChangedHook hook) { parentChangedHook = hook; }

void setItemParent(ItemObject* item, ItemObject* newParent, bool adjust) {
    ItemObject* old = item->parent;
    // An unchanged parent returns before the hook, so setting the same parent twice in a row
    // reports at most once.
    if (newParent == old) return;
    if (adjust && parentChangedHook) {
        if (isConstrainedGroup(item)) parentChangedHook(item, newParent);
        else if (!isConstrained(item) && !(newParent && isConstrainedGroup(newParent)) &&
                 !(old && isConstrainedGroup(old)))
            parentChangedHook(item, newParent);
    }
    // Only this link changes; the members lists of the old and new group are the caller's to keep
    // in step, as releaseMembers does.
    item->parent = newParent;
}

void clearItemMarks(ItemObject* item) {
    item->markNumber = 0;
    item->markFlag = 0;
    for (ItemObject* member : item->members) clearItemMarks(member);
}
