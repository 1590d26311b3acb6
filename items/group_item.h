// The group item (kind 2): its members in order, its own lock registries, its stored
// forms, and the iterator over its members that survives members coming and going. A
// group owns its members (ItemObject::members) and destroys them with itself.
#pragma once

#include <cstdint>
#include <utility>

#include "items/item_kinds.h"
#include "items/item_record_forms.h"
#include "resources/listener_registry.h"

// An item's registry that carries a number besides its owner.
class GroupRegistry : public ItemRegistry {
public:
    GroupRegistry(ItemObject* group, int32_t number) : ItemRegistry(group), group_(group), number_(number) {}
    // A copy for a new owner: the source's lock state and number.
    GroupRegistry(ItemObject* newOwner, const GroupRegistry& source);
    std::pair<int32_t, ItemObject*> ownerAndNumber() const { return {number_, group_}; }

private:
    ItemObject* group_;
    int32_t number_;
};

// The lock on changing a group as a whole.
class GroupEditLockRegistry : public GroupRegistry {
public:
    static constexpr int32_t kNumber = 14;
    explicit GroupEditLockRegistry(ItemObject* group) : GroupRegistry(group, kNumber) {}
    GroupEditLockRegistry(ItemObject* newOwner, const GroupEditLockRegistry& source)
        : GroupRegistry(newOwner, source) {}
};

constexpr uint16_t kGroupFlagged = 0x0001;

#pragma pack(push, 1)
struct GroupRecordImage {
    ItemRecordImage common;
    int16_t memberCount;
    uint16_t groupFlags;
    int32_t groupValue1;
    int32_t groupValue2;
};
// The group's part after the full and the old common part.
struct StoredGroupPart {
    int16_t memberCount;
    uint16_t groupFlags;
    int32_t groupValue1;
};
#pragma pack(pop)
static_assert(sizeof(GroupRecordImage) == 394);
static_assert(offsetof(GroupRecordImage, groupValue2) == 390);
static_assert(sizeof(StoredGroupPart) == 8);

class GroupItem : public ItemObject {
public:
    static constexpr int32_t kRegistryNumber = 5;

    GroupItem();
    explicit GroupItem(const GroupRecordImage& image);
    explicit GroupItem(RecordCopyOf copy);
    GroupItem(const GroupItem& other);
    explicit GroupItem(PrototypeDefault);

    // The group flags are ItemObject::groupFlags (bit 0: flagged group).
    int16_t memberCount() const { return static_cast<int16_t>(members.size()); }
    int32_t groupValue1 = 0;
    int32_t groupValue2 = 0;  // kept in the image form only
    // The member count a stored form held; the reader of the spread-and-item part makes
    // the members from it.
    int16_t storedMemberCount = 0;
    GroupRegistry groupRegistry{this, kRegistryNumber};
    GroupEditLockRegistry groupEditLock{this};

    void acceptVisitor(ItemVisitor& visitor) override;
    void assignFrom(const ItemObject& other) override;
    bool mayChangeField(uint32_t fieldId) const override;
    size_t storedFormSize(ItemForm form) const override;
    bool writeStoredForm(ItemForm form, uint8_t* out, size_t size) const override;
    bool readStoredForm(ItemForm form, const uint8_t* in, size_t size, bool readCommon) override;
    // The group's own bounds from its members' (the groups around it are left as they are).
    void recalcGroupBounds() override;
};

void setGroupDefaults(GroupItem& group);
// The common part of a full copy, then the group flags and values. The members stay with
// their group: a copy that shared them would destroy them a second time.
void copyGroupFields(GroupItem& to, const GroupItem& from);

// Appends the item as the last member and makes the group its parent (setItemParent with
// the adjust flag). Answers 0, the memory error, or -50 for an item that is the group
// itself or already one of its members.
int32_t addMember(GroupItem& group, ItemObject* item, bool adjust);
// Takes the item out of the members, keeping the others in order, and clears its parent;
// the caller then owns it. 0 and no change for an item that is no member.
int32_t removeMember(GroupItem& group, ItemObject* item, bool adjust);

// The lock that guards changes to a group as a whole: an unflagged group's edit-lock
// registry, else the item's own edit lock. A prototype item answers with the program's
// default group.
ListenerRegistry& itemEditLockOf(ItemObject& item);

// Walks a group's members; when the member count changed since its last use it starts
// again from the first member and steps to its old place.
class GroupMemberIterator {
public:
    explicit GroupMemberIterator(GroupItem& group, int16_t index = 0)
        : group_(&group), index_(index), cachedCount_(group.memberCount()) {}
    // The member at the iterator's place; null at the end.
    ItemObject* current();
    void advance();
    bool atEnd();
    int16_t index() const { return index_; }

private:
    void resync();
    GroupItem* group_;
    int16_t index_;
    int16_t cachedCount_;
};
