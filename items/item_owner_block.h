// The owner block of page items that belong together (an item and the items made for it,
// such as a spread's companion or the pieces of one imported object, or items that add-on
// modules link into an item list). Each member points at its block; the block is
// destroyed when its last member leaves it. The list operations, the keys and flag words
// and the stored forms are in items/item_list.h. Window thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "resources/listener_registry.h"

class ItemObject;

// The flag words of an item list: word 0 bit 1, deleting a member deletes the others;
// word 1 bit 0, the members share their geometry fields (key A bit 1 presets the word to
// 7); word 2 is kept and copied (key A bit 2 presets 1); word 3 is the registration kind,
// 7 (key A bit 3) or 0.
constexpr uint32_t kListDeletesPartners = 0x2;
constexpr uint32_t kListSharesGeometry = 0x1;
constexpr uint32_t kListSharingPreset = 7;
constexpr uint32_t kListRegistrationKind = 7;

class ItemOwnerBlock {
public:
    // The block's flags.
    enum : uint8_t {
        kAnswerForEachOther = 0x01,  // structure questions of a member go to the block
        kKeepTogether = 0x02,        // members keep together in the stacking order
        kStepOver = 0x04,            // one-step moves pass over all members at once
    };

    explicit ItemOwnerBlock(uint8_t flags = 0) : flags(flags) {}
    // An item list: key A's bits preset the flag words (bit 1 word 1, bit 2 word 2, bit 3
    // word 3).
    ItemOwnerBlock(uint32_t keyA, uint32_t keyB);
    // The keys, flags and flag words of another list, no members; its attribute set only
    // with withSet.
    ItemOwnerBlock(const ItemOwnerBlock& other, bool withSet);
    // Members still in the block point at no block any more.
    ~ItemOwnerBlock();
    ItemOwnerBlock(const ItemOwnerBlock&) = delete;
    ItemOwnerBlock& operator=(const ItemOwnerBlock&) = delete;

    bool keepsTogether() const { return flags & kKeepTogether; }
    bool stepsOver() const { return flags & kStepOver; }

    // Makes the item a member (it leaves any block it was in first).
    void join(ItemObject* item);

    uint8_t flags;
    uint32_t attributeMark = 0;  // the attribute id the block marks its members with; 0 none
    std::vector<ItemObject*> members;  // position 0 leads
    // As an item list: its two keys (modules hear of key B), its flag words (item_list.h)
    // and shared attribute set (-1 for none), and its listeners.
    bool itemList = false;  // made as an item list: its members go together only when it says so
    uint32_t keyA = 0;
    uint32_t keyB = 0;
    uint32_t flagWords[4] = {};
    int32_t attributeSetId = -1;
    PlainListenerRegistry registries[4];
};

// Takes the item out of its block; a block left empty is destroyed. Nothing without one.
void leaveOwnerBlock(ItemObject* item);
// Whether both items are members of one keep-together block.
bool shareKeepTogetherBlock(const ItemObject* a, const ItemObject* b);
