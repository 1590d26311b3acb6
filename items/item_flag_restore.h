// Giving flags back to the items that share a deleted item's attribute marks: before the
// item goes, the other members of its handler sets are offered to the modules (hook 813);
// those a module answers for are kept by owner and item id with the flag, and after the
// deletion each that is still found is handed to the undo record and takes the flag.
// The map owns its entries. Window thread only.
#pragma once

#include <cstdint>
#include <map>

#include "attributes/attribute_set_core.h"
#include "toolbox/record_layout.h"

class ItemObject;

enum : int16_t { kHookAttributeMarkTarget = 813 };

// Hook 813: the other item at +8, the set's tag (its registered value) at +12 and its
// use count at +16; a module that answers for the item sets +20; +21 is the flag.
#define ATTRIBUTE_MARK_TARGET_BLOCK_FIELDS(FIELD) \
    FIELD(zero, 0, uint32_t[2], swap)             \
    FIELD(item, 8, uint32_t, swap)                \
    FIELD(markValue, 12, uint32_t, swap)          \
    FIELD(secondValue, 16, int32_t, swap)         \
    FIELD(answer, 20, uint8_t, keep)              \
    FIELD(flag, 21, uint8_t, keep)                \
    FIELD(fill, 22, uint8_t[2], keep)
GALLEY_RECORD(AttributeMarkTargetBlock, 24, ATTRIBUTE_MARK_TARGET_BLOCK_FIELDS)

// The items to give a flag back to, by owner and item id; an item is kept once, with the
// flag it was first recorded with.
class ItemFlagRestoreMap {
public:
    explicit ItemFlagRestoreMap(ItemObject* item) : item_(item) {}
    ItemObject* item() const { return item_; }
    void record(const MemberKey& key, uint8_t flag) { entries_.try_emplace(key, flag); }
    const std::map<MemberKey, uint8_t>& entries() const { return entries_; }
    void clear() { entries_.clear(); }

private:
    ItemObject* item_;
    std::map<MemberKey, uint8_t> entries_;
};

// Unless owner blocks are bypassed: every other member with a document of each handler
// set the map's item is marked with is offered through hook 813; those a module answers
// for are recorded with the flag.
void notifyAttributeMarkTargets(ItemFlagRestoreMap& map, uint8_t flag);
// Each recorded item still found is handed to the current item undo record and takes
// its flag (the item's field-18 flag, set past its locks); the map is emptied.
void restoreReferencedItemFlags(ItemFlagRestoreMap& map);
