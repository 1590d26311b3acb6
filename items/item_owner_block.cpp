#include "items/item_owner_block.h"

#include <algorithm>

#include "items/item_object.h"

void ItemOwnerBlock::join(ItemObject* item) {
    if (item->ownerBlock == this) return;
    leaveOwnerBlock(item);
    members.push_back(item);
    item->ownerBlock = this;
}

void leaveOwnerBlock(ItemObject* item) {
    ItemOwnerBlock* block = item->ownerBlock;
    if (!block) return;
    item->ownerBlock = nullptr;
    std::erase(block->members, item);
    if (block->members.empty()) delete block;
}

bool shareKeepTogetherBlock(const ItemObject* a, const ItemObject* b) {
    return a && b && a->ownerBlock && a->ownerBlock == b->ownerBlock && a->ownerBlock->keepsTogether();
}
