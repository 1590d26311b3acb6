/*
 * Keeps a block's member list and each member's ownerBlock pointer in step: joining sets both
 * after leaving the old block, leaving clears both and deletes the block once empty. A block that
 * items leave must therefore come from new.
 */
#include "items/item_owner_block.h"

#include <algorithm>
#include <iterator>

#include "items/item_object.h"

// For example, key A 0xA sets words 1 and 3 to 7 and leaves word 2 at 0.
ItemOwnerBlock::ItemOwnerBlock(uint32_t keyA, uint32_t keyB) : flags(0), itemList(true), keyA(keyA), keyB(keyB) {
    if (keyA & 0x2) flagWords[1] |= kListSharingPreset;
    if (keyA & 0x4) flagWords[2] |= 1;
    if (keyA & 0x8) flagWords[3] |= kListRegistrationKind;
}

ItemOwnerBlock::ItemOwnerBlock(const ItemOwnerBlock& other, bool withSet)
    : flags(other.flags),
      attributeMark(withSet ? other.attributeMark : 0),
      itemList(other.itemList),
      keyA(other.keyA),
      keyB(other.keyB) {
    std::copy(std::begin(other.flagWords), std::end(other.flagWords), flagWords);
    if (withSet) attributeSetId = other.attributeSetId;
}

ItemOwnerBlock::~ItemOwnerBlock() {
    for (ItemObject* member : members)
        if (member->ownerBlock == this) member->ownerBlock = nullptr;
}

void ItemOwnerBlock::join(ItemObject* item) {
    // Without this return, a sole member joining again would leave first and destroy this very
    // block.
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
