// Item lists: sets of linked page items that behave as one (they may keep their outline,
// rotation and skew in step, and deleting one may delete the others), their two keys and
// four flag words, their stored forms in document blocks 'C' and 'D', and the two add-on
// entries that link and unlink items. A list is owned by its members: the last one to
// leave through detachFromItemList destroys it. Window thread only.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "resources/listener_registry.h"
#include "toolbox/memory.h"
#include "toolbox/record_layout.h"

class ItemObject;

enum : int16_t {
    kHookItemListJoined = 588,
    kHookItemListLeft = 589,
};

// Flag word 0 bit 1: deleting a member deletes the others; word 1 bit 0: the members
// share their geometry fields; word 3: the registration kind.
constexpr uint32_t kListDeletesPartners = 0x2;
constexpr uint32_t kListSharesGeometry = 0x1;
constexpr uint32_t kListRegistrationKind = 7;

// The stored forms' version letters and the byte-order word of blocks kept in host order.
constexpr char kItemListFormC = 'C';
constexpr char kItemListFormD = 'D';
constexpr uint16_t kHostByteOrderWord = 0x4949;

class ItemList {
public:
    // Key A's bits preset the flag words: bit 1 word 1, bit 2 word 2, bit 3 word 3.
    ItemList(uint32_t keyA, uint32_t keyB);
    // The keys and flag words of another list, no members; its attribute set only with
    // withSet.
    ItemList(const ItemList& other, bool withSet);
    ~ItemList();
    ItemList(const ItemList&) = delete;
    ItemList& operator=(const ItemList&) = delete;

    std::vector<ItemObject*> members;  // position 0 leads
    uint32_t keyA = 0;
    uint32_t keyB = 0;
    uint32_t flagWords[4] = {};
    int32_t attributeSetId = -1;
    PlainListenerRegistry registries[4];
};

// The list the item belongs to; null for none.
ItemList* itemListOf(const ItemObject* item);

// Inserts the item at the position (negative or past the end: appended). A member of a
// sharing list takes the leading member's outline, rotation and skew first. Nothing for
// an item that is already in a list.
void addToItemList(ItemList& list, ItemObject* item, int32_t position);
// The member count after the removal; nothing happens for an item that is no member.
int32_t removeFromItemList(ItemList& list, ItemObject* item);
// Takes the item out of its list (-50 when it has none) and destroys the list when no
// member is left.
int32_t detachFromItemList(ItemObject* item);
// Removes every member, front to back, and deletes the list.
void destroyItemList(ItemList* list);
bool deletesPartners(const ItemList& list);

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
int32_t readItemList(ItemList& list, int32_t documentId, Handle data, char version, uint16_t byteOrderWord);
// A new handle with the list in the form of the letter; null without memory.
Handle writeItemList(const ItemList& list, char version, uint16_t byteOrderWord);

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
