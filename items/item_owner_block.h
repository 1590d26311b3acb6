// The owner block of page items that belong together (an item and the items made for it,
// such as a spread's companion or the pieces of one imported object). Each member points
// at its block; the block is destroyed when its last member leaves it. Window thread only.
#pragma once

#include <cstdint>
#include <vector>

class ItemObject;

class ItemOwnerBlock {
public:
    // The block's flags.
    enum : uint8_t {
        kAnswerForEachOther = 0x01,  // structure questions of a member go to the block
        kKeepTogether = 0x02,        // members keep together in the stacking order
        kStepOver = 0x04,            // one-step moves pass over all members at once
    };

    explicit ItemOwnerBlock(uint8_t flags = 0) : flags(flags) {}
    ItemOwnerBlock(const ItemOwnerBlock&) = delete;
    ItemOwnerBlock& operator=(const ItemOwnerBlock&) = delete;

    bool keepsTogether() const { return flags & kKeepTogether; }
    bool stepsOver() const { return flags & kStepOver; }

    // Makes the item a member (it leaves any block it was in first).
    void join(ItemObject* item);

    uint8_t flags;
    uint32_t attributeMark = 0;  // the attribute id the block marks its members with; 0 none
    std::vector<ItemObject*> members;
};

// Takes the item out of its block; a block left empty is destroyed. Nothing without one.
void leaveOwnerBlock(ItemObject* item);
// Whether both items are members of one keep-together block.
bool shareKeepTogetherBlock(const ItemObject* a, const ItemObject* b);
