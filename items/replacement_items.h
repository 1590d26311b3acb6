// Replacement items of format 'C' saves: add-on modules name items that the older format
// is to hold in another form (hook 596), and the save writes a replacement item, made from
// the module's entry, in place of each. The document keeps its own items; the save's
// ItemPartStream owns the replacements and deletes them when it ends. Window thread only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "toolbox/record_layout.h"

class ItemObject;

enum : int16_t {
    kHookReplacementItems = 596,
    kHookItemReplaced = 868,
};

// Hook 596: entries is a handle (its reference) that the call hands out empty; modules
// append one ReplacementItemEntry to it per item they replace. documentId names the
// document being saved.
#define REPLACEMENT_ITEMS_QUERY_FIELDS(FIELD) \
    FIELD(reserved, 0, uint32_t[2], swap)     \
    FIELD(entries, 8, uint32_t, swap)         \
    FIELD(documentId, 12, int32_t, swap)
GALLEY_RECORD(ReplacementItemsQuery, 16, REPLACEMENT_ITEMS_QUERY_FIELDS)
// One module's answer: the item replaced (its object reference), a handle of 32-bit
// values (its reference, or 0; the module keeps it) and the kind of the replacement.
#define REPLACEMENT_ITEM_ENTRY_FIELDS(FIELD) \
    FIELD(item, 0, uint32_t, swap)           \
    FIELD(values, 4, uint32_t, swap)         \
    FIELD(kind, 8, uint8_t, keep)            \
    FIELD(fill, 9, uint8_t[7], keep)
GALLEY_RECORD(ReplacementItemEntry, 16, REPLACEMENT_ITEM_ENTRY_FIELDS)
// Hook 868: a replacement was made for the item; modules may still adjust it.
#define ITEM_REPLACED_NOTICE_FIELDS(FIELD) \
    FIELD(reserved, 0, uint32_t[2], swap)  \
    FIELD(item, 8, uint32_t, swap)         \
    FIELD(replacement, 12, uint32_t, swap)
GALLEY_RECORD(ItemReplacedNotice, 16, ITEM_REPLACED_NOTICE_FIELDS)

// What a save keeps of one module entry: the values copied out of the module's handle,
// the replacement's kind, and the replacement once it is made.
struct ReplacementItem {
    std::vector<int32_t> values;
    uint8_t kind = 0;
    std::unique_ptr<ItemObject> item;
    // Set when the replacement of a text box is no text box: the box leaves its chain in
    // the file.
    bool leavesChain = false;
};
// Keyed by the item replaced. The keys come from modules and are only compared with the
// items being written, never followed.
using ReplacementItems = std::map<const ItemObject*, ReplacementItem>;

// Asks the modules (hook 596) which items of the document they replace. The first entry
// for an item counts; entries of a kind that has no stored record (kind 1, 6 and above)
// are dropped. Throws FileError without memory for the call's handle.
ReplacementItems collectReplacementItems(int32_t documentId);

// The item written in place of `item`: a new item of `kind` with the item's record fields
// and id, in no document and on no chain, whose first outline words are the values given
// (at most five; the first stays a shape handle for the shape codes that hold one). Null
// for a kind without a stored record, or without memory.
std::unique_ptr<ItemObject> makeReplacementItem(const ItemObject& item, const std::vector<int32_t>& values,
                                                uint8_t kind);

// Deletes every replacement made (its chunk handle first) and empties the map.
void releaseReplacementItems(ReplacementItems& replacements);

// The replacement of an item being written, made on first use and announced to the
// modules (hook 868); null for an item without an entry, or whose entry gives none.
// Throws FileError when a replacement cannot be made for want of memory.
ItemObject* replacementOf(ReplacementItems& replacements, const ItemObject& item);
