// Items named by owner and item id rather than by pointer, so that an item deleted and
// made again under its id is found again, and a flagged group dissolved and rebuilt from
// its members is too. Also the program's table of items by document id and item id, and
// the group operations a reference needs. Window thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "items/item_key.h"
#include "toolbox/object_refs.h"

class GroupItem;
class ItemObject;
class ItemOwner;
class SpreadRecord;

// Registers the item under the id in the container of the document id (item_registry.h),
// which re-numbers it when another item holds the id; a document id of -1, or one that
// names no open document, enters nothing. An item destroyed leaves its container.
void registerItemId(ItemObject* item, int32_t documentId, int32_t itemId);
ItemObject* itemById(int32_t documentId, int32_t itemId);
void forgetItemId(ItemObject* item);
// The container that finds the items registered under the document id; null for none.
ItemOwner* itemOwnerOfDocument(int32_t documentId);
// The document id of the current document; 0 without one.
int32_t currentDocumentId();

// Makes an empty flagged group at the end of the spread's chain. 0, or the memory error.
int32_t newGroupOnSpread(SpreadRecord* spread, GroupItem** out);
// Dissolves a group: its members take its place (in its spread's chain, or in its own
// parent group) in order, and the group is deleted. 4 for an item that is no group or
// lies in neither a group nor a spread, 13 when its delete lock is set and it is not
// flagged.
int32_t ungroupItem(ItemObject* group);
// Through the current item when the group is current, so that nothing names it after.
int32_t ungroupItemOrCurrent(ItemObject* group);
// Moves the item out of its spread's chain or its group into the current item, a group.
int32_t addItemToCurrentGroup(ItemObject* item, bool adjust);

class ItemReference {
public:
    explicit ItemReference(ItemObject* item = nullptr) { assign(item); }
    // The selecting form: remembers the current item, then makes `item` current; the
    // holder calls restoreSelection later.
    struct Selecting {};
    ItemReference(Selecting, ItemObject* item);

    void assign(ItemObject* item);
    // True unless the reference is a group reference whose group no longer holds the
    // recorded members, in order.
    bool membersIntact() const;
    // The item; null when it is gone or its recorded members are not intact.
    ItemObject* resolve() const;
    // Builds a dissolved group reference's group again from its recorded members.
    void regroupMembers();
    bool refersTo(const ItemObject* item) const;
    // The other reference names a live item through its owner, and this one names the
    // same owner and that item's id; two references that both lack an owner or an id are
    // the same too.
    bool sameItemAs(const ItemReference& other) const;
    bool refersToOrEncloses(const ItemKey& key) const;
    void freeMembers() { std::vector<int32_t>().swap(memberIds_); }
    void restoreSelection();

    bool isGroupReference() const { return flags_ & kGroupReference; }
    ItemOwner* owner() const { return owner_; }
    int32_t itemId() const { return itemId_; }
    const std::vector<int32_t>& memberIds() const { return memberIds_; }

private:
    static constexpr uint8_t kGroupReference = 0x01;
    ItemObject* item() const;

    ItemOwner* owner_ = nullptr;
    int32_t itemId_ = 0;
    std::vector<int32_t> memberIds_;
    ObjectRef recordedSpread_ = 0;  // names nothing once the spread is gone
    uint8_t flags_ = 0;
};
