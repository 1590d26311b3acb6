// Item lists: owner blocks (items/item_owner_block.h) of linked page items that behave as
// one (they may keep their outline, rotation and skew in step, and deleting one may
// delete the others), their stored forms in document blocks 'C' and 'D', and the two
// add-on entries that link and unlink items. A member's ownerBlock names its list; the
// list is owned by its members and goes with the last one. Window thread only.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "items/item_owner_block.h"
#include "toolbox/memory.h"
#include "toolbox/record_layout.h"

class ItemObject;

enum : int16_t {
    kHookItemListJoined = 588,
    kHookItemListLeft = 589,
};

// The stored forms' version letters and the byte-order word of blocks kept in host order.
constexpr char kItemListFormC = 'C';
constexpr char kItemListFormD = 'D';
constexpr uint16_t kHostByteOrderWord = 0x4949;

// Inserts the item at the position (negative or past the end: appended). A member of a
// sharing list takes the leading member's outline, rotation and skew first. Nothing for
// an item that is already in a list.
void addToItemList(ItemOwnerBlock& list, ItemObject* item, int32_t position);
// The member count after the removal; nothing happens for an item that is no member.
int32_t removeFromItemList(ItemOwnerBlock& list, ItemObject* item);
// Takes the item out of its list (-50 when it has none) and destroys the list when no
// member is left.
int32_t detachFromItemList(ItemObject* item);
// Removes every member, front to back, and deletes the list.
void destroyItemList(ItemOwnerBlock* list);
bool deletesPartners(const ItemOwnerBlock& list);

// Add-on entries 2985 and 2986: 0, or -50 for a null item, keys that differ from those
// of the list an item is in, or items in two different lists (nothing changes then).
int32_t linkItems(ItemObject* first, ItemObject* second, uint32_t keyA, uint32_t keyB);
int32_t unlinkItemFromList(ItemObject* item);

// After items were copied (source, copy pairs): every list of a copied source gets a new
// list with its keys and flags (not its attribute set) that holds the copies of its
// copied members, in the source list's order; a copy leaves any list it was in first.
void relinkCopiedItems(const std::vector<std::pair<ItemObject*, ItemObject*>>& copies);

// The stored forms. Members are written by item id; on reading, ids that name no item of
// the document (or an item already in a list) are skipped. A block whose counts do not
// fit its size answers eofErr and appends nothing; an unknown letter paramErr.
int32_t readItemList(ItemOwnerBlock& list, int32_t documentId, Handle data, char version, uint16_t byteOrderWord);
// A new handle with the list in the form of the letter; null without memory.
Handle writeItemList(const ItemOwnerBlock& list, char version, uint16_t byteOrderWord);

// The four lock states of an item (move, constrained change, delete, edit), kept while
// an item is replaced by one of another kind.
struct ItemLockSnapshot {
    explicit ItemLockSnapshot(const ItemObject& item);
    bool locked[4];
};
void applyLockSnapshot(const ItemLockSnapshot& snapshot, ItemObject& item);

#define ITEM_LIST_HOOK_BLOCK_FIELDS(FIELD) \
    FIELD(zero, 0, uint32_t[2], swap)      \
    FIELD(keyB, 8, uint32_t, swap)         \
    FIELD(item, 12, uint32_t, swap)        \
    FIELD(count, 16, int32_t, swap)        \
    FIELD(position, 20, int32_t, swap)
GALLEY_RECORD(ItemListHookBlock, 24, ITEM_LIST_HOOK_BLOCK_FIELDS)
