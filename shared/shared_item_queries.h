// Which shared items of a project use a page item, whether one of a kind does, and whether
// a further shared item may be added to it; and the naming that follows making an item.
#pragma once

#include <cstdint>
#include <set>

class ItemObject;
class SharedContentItem;
class SharedContentManager;
class String;

// Shared items ordered by address; the first of a set is the first in that order.
using ItemSet = std::set<SharedContentItem*>;

// The items whose `uses` answers true; with boxesFirst, a content item is left out when
// its box item is in the set too. True when the set holds anything.
bool itemsUsing(const SharedContentManager& manager, const ItemObject* pageItem, ItemSet& out,
                bool boxesFirst);
// 0 nothing uses the page item, 1 an item of the kind (and for kinds 4 and 5 the subkind)
// does, 2 only others; the item that gave 1 goes to found.
int32_t classifyPageItem(const SharedContentManager& manager, const ItemObject* pageItem, int32_t kind,
                         uint32_t subkind, SharedContentItem** found);
bool isSharedAsBox(const SharedContentManager& manager, const ItemObject* pageItem);
bool itemsUsingBesidesBox(const SharedContentManager& manager, const ItemObject* pageItem, ItemSet& out);
// Whether the shared item may be added to the page item: code 0 allowed, 12 not possible,
// 13 locked, and 0 with false when a module refused through hook 670.
bool canAdd(const SharedContentManager& manager, ItemObject* pageItem, SharedContentItem* item, int32_t* code);
// Names the item (its content item first, with its own kind's unique name) with the name,
// or with the unique name of its kind when none is given.
void resetSharedItemNames(const SharedContentManager& manager, SharedContentItem& item, const String* name);

// Hook 670 to all modules before a page item is made to use a shared item; a non-zero
// answer refuses. True when the pair is allowed.
constexpr int16_t kHookMayUseSharedItem = 670;
bool modulesAllowUse(ItemObject* pageItem, SharedContentItem* item);
