// The add-on entries over handler sets that the item operations offer: creating a set
// from item and attribute lists, dissolving one, and adding and removing a member, each
// one undo step through the handler-set commands. The queries over sets (registered value,
// kind test, an item's set by value) are those of attributes/handler_set_commands.h.
#pragma once

#include <cstdint>

#include "attributes/handler_set_commands.h"
#include "toolbox/memory.h"
#include "toolbox/record_layout.h"

class AttributeSetCore;
class ItemObject;

// A member to add: the item (an object reference) and its kind set (bits 0 to 31, then
// 32 to 36).
#define ATTRIBUTE_SET_MEMBER_ENTRY_FIELDS(FIELD) \
    FIELD(item, 0, uint32_t, swap)               \
    FIELD(low, 4, uint32_t, swap)                \
    FIELD(high, 8, uint32_t, swap)
GALLEY_RECORD(AttributeSetMemberEntry, 12, ATTRIBUTE_SET_MEMBER_ENTRY_FIELDS)

// Slot 3615: out (when given) is cleared first and receives the new set. 6 without first
// items, 7 without second items, 8 without the first attribute list, in that order; then
// 5 for a family other than 0 (item records) and 1 (text boxes).
int32_t createAttributeSet(uint32_t registeredValue, int32_t family, Handle firstItems, Handle secondItems,
                           Handle firstList, Handle secondList, AttributeSetCore** out);
// Slot 3693: 4 for a missing set or a family word other than 0 and 1; 6 for a missing
// entry or one without item. Collection flag 1: the first collection, else the second.
int32_t addToAttributeSet(AttributeSetCore* set, int32_t collectionFlag, const AttributeSetMemberEntry* entry);
// Slot 3694: 4 as above; 5 for a missing item.
int32_t removeFromAttributeSet(AttributeSetCore* set, ItemObject* item);
