// The items a sheet draws of one page key (the spread that owns the pages' chain of items):
// the set of its pages' items and the Handle of 8-byte entries modules see and may replace
// (hook 919), checked again before anything is drawn from it.
#pragma once

#include <cstdint>
#include <set>
#include <vector>

#include "toolbox/memory.h"
#include "toolbox/object_refs.h"
#include "toolbox/types.h"

class ItemObject;
class SpreadRecord;

// Hook 919: a sheet's item list is built; hook 920: it is about to be released. Word 2 is
// the page key, word 3 the list's Handle, which a 919 handler may replace.
constexpr int16_t kHookSheetItemsBuilt = 919, kHookSheetItemsReleased = 920;
#pragma pack(push, 1)
struct SheetItemListBlock {
    uint32_t reserved[2] = {};
    ObjectRef key = 0;
    uint32_t items = 0;  // a Handle
};
// One entry of the list's Handle: an item and a Handle of 4-byte item references, its
// sub-items (0: none).
struct SheetItemEntry {
    ObjectRef item = 0;
    uint32_t subItems = 0;
};
#pragma pack(pop)
static_assert(sizeof(SheetItemListBlock) == 16 && sizeof(SheetItemEntry) == 8);

// An entry as a drawing pass draws it: the item, then (when it has them) its sub-items
// drawn first inside a group mark.
struct SheetDrawnItem {
    ItemObject* item = nullptr;
    std::vector<ItemObject*> subItems;
};

class SheetItemList {
public:
    explicit SheetItemList(const SpreadRecord* key);
    // Releasing: hook 920 when the list has a Handle, then every sub-item Handle, the
    // Handle and the set.
    ~SheetItemList();
    SheetItemList(const SheetItemList&) = delete;
    SheetItemList& operator=(const SheetItemList&) = delete;

    const SpreadRecord* key() const { return key_; }
    // Adds a page's items: the items of the key's chain that the page's sheet shows within
    // its rectangle (spread coordinates), as the printer's sheets take them (hook 918).
    void addPageItems(const FixedRect& pageRect);
    // The Handle: the set's items the walk of the chain meets, from the first item (or
    // firstRange when set) up to the end (or up to and including lastRange when set), in
    // the reverse of the walk's order; none when no item is listed. Then hook 919.
    void build(const ItemObject* firstRange, const ItemObject* lastRange);
    Handle handle() const { return handle_; }
    const std::set<const ItemObject*>& items() const { return items_; }
    // The entries (in drawing order: the reverse of the Handle's) whose item is one of the
    // set's and whose outline bounds meet rect; sub-items that are not the key's items are
    // left out. A Handle read only within its size.
    std::vector<SheetDrawnItem> entriesMeeting(const FixedRect& rect) const;

private:
    void raise(int16_t hook);

    const SpreadRecord* key_;
    std::set<const ItemObject*> items_;
    std::set<const ItemObject*> keyItems_;  // the chain's items and every group's members
    Handle handle_;
};
