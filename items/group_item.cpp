/*
 * Builds, copies, stores and edits groups, and walks their members. A stored form carries only the
 * member count: writing takes it from the live list, and reading notes it in storedMemberCount for
 * a later step to make the members. addMember and removeMember change the list and the item's
 * parent together, and the iterator checks the count at each use to notice such changes.
 */
#include "items/group_item.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <typeinfo>

#include "items/group_structure.h"
#include "items/item_structure.h"
#include "items/prototype_items.h"
#include "toolbox/memory.h"

GroupRegistry::GroupRegistry(ItemObject* newOwner, const GroupRegistry& source)
    : ItemRegistry(newOwner), group_(newOwner), number_(source.number_) {
    registryCopy(*this, source);
}

GroupItem::GroupItem() : ItemObject(kItemGroup, 0) { setGroupDefaults(*this); }

GroupItem::GroupItem(const GroupRecordImage& image) : ItemObject(kItemGroup, 0) {
    readStoredForm(ItemForm::image, reinterpret_cast<const uint8_t*>(&image), sizeof image, true);
}

GroupItem::GroupItem(RecordCopyOf copy) : GroupItem() { copyItemRecordFields(*this, copy.from); }

// The base is built fresh instead of copied from the other group, and both registries take over
// its lock state and numbers with this group as owner.
GroupItem::GroupItem(const GroupItem& other)
    : ItemObject(kItemGroup, 0), groupRegistry(this, other.groupRegistry), groupEditLock(this, other.groupEditLock) {
    copyGroupFields(*this, other);
}

GroupItem::GroupItem(PrototypeDefault) : GroupItem() {}

// The leading :: selects the free function; the bare name would find this method. Both flags are
// false, so nested groups are not recalculated either.
void GroupItem::recalcGroupBounds() { ::recalcGroupBounds(this, false, false); }

void GroupItem::acceptVisitor(ItemVisitor& visitor) { visitor.visitGroup(*this); }

void GroupItem::assignFrom(const ItemObject& other) {
    if (&other == this) return;
    // The exact type decides, so any other item, even a class derived from GroupItem, passes on
    // only what copyItemBase copies.
    if (typeid(other) == typeid(GroupItem))
        copyGroupFields(*this, static_cast<const GroupItem&>(other));
    else
        copyItemBase(*this, other);
}

bool GroupItem::mayChangeField(uint32_t fieldId) const {
    // For an unflagged group this asks the lock on the group as a whole, not the item's own edit
    // lock.
    if (fieldId == kFieldBackgroundOpacity) return !itemEditLockOf(const_cast<GroupItem&>(*this)).isLocked();
    return ItemObject::mayChangeField(fieldId);
}

size_t GroupItem::storedFormSize(ItemForm form) const {
    switch (form) {
    case ItemForm::image: return sizeof(GroupRecordImage);
    case ItemForm::full:
    case ItemForm::old: return itemFormSize(form) + sizeof(StoredGroupPart);
    case ItemForm::aligned: return itemFormSize(form);
    }
    return 0;
}

bool GroupItem::writeStoredForm(ItemForm form, uint8_t* out, size_t size) const {
    if (!out || size < storedFormSize(form)) return false;
    writeItemForm(*this, form, out);
    if (form == ItemForm::aligned) return true;
    StoredGroupPart part{memberCount(), groupFlags, groupValue1};
    std::memcpy(out + itemFormSize(form), &part, sizeof part);
    // The 8-byte part must start at memberCount, byte 382 of the 394-byte image, so that it ends
    // at 390, where groupValue2 begins.
    if (form == ItemForm::image) std::memcpy(out + offsetof(GroupRecordImage, groupValue2), &groupValue2, 4);
    return true;
}

bool GroupItem::readStoredForm(ItemForm form, const uint8_t* in, size_t size, bool readCommon) {
    if (!in || size < storedFormSize(form)) return false;
    // The image form reads the common part even when readCommon is false; the other forms leave it
    // alone unless asked.
    if (readCommon || form == ItemForm::image) readItemForm(*this, form, in);
    if (form == ItemForm::aligned) return true;
    StoredGroupPart part;
    std::memcpy(&part, in + itemFormSize(form), sizeof part);
    storedMemberCount = part.memberCount;
    groupFlags = part.groupFlags;
    groupValue1 = part.groupValue1;
    if (form == ItemForm::image) std::memcpy(&groupValue2, in + offsetof(GroupRecordImage, groupValue2), 4);
    return true;
}

void setGroupDefaults(GroupItem& group) {
    resetItemRecordFields(group);
    group.kind = kItemGroup;
    group.groupFlags = 0;
    group.groupValue1 = 0;
    group.groupValue2 = 0;
    group.storedMemberCount = 0;
}

void copyGroupFields(GroupItem& to, const GroupItem& from) {
    copyItemBase(to, from);
    to.kind = kItemGroup;
    to.groupFlags = from.groupFlags;
    to.groupValue1 = from.groupValue1;
    to.groupValue2 = from.groupValue2;
    to.storedMemberCount = from.storedMemberCount;
}

int32_t addMember(GroupItem& group, ItemObject* item, bool adjust) {
    if (!item || item == &group || std::find(group.members.begin(), group.members.end(), item) != group.members.end())
        return -50;
    // The stored group part counts its members in 16 bits; a larger group could not be
    // written back.
    if (group.members.size() >= static_cast<size_t>(INT16_MAX)) return ReportOsError(-108);
    // The list grows before the parent is set, so when memory runs out the item still has its old
    // parent and the group its old members.
    try {
        group.members.push_back(item);
    } catch (const std::bad_alloc&) {
        return ReportOsError(-108);
    }
    setItemParent(item, &group, adjust);
    return 0;
}

int32_t removeMember(GroupItem& group, ItemObject* item, bool adjust) {
    auto found = std::find(group.members.begin(), group.members.end(), item);
    if (found == group.members.end()) return 0;
    group.members.erase(found);
    setItemParent(item, nullptr, adjust);
    return 0;
}

// A prototype item is judged by the default group in its place. If that group is flagged, or the
// object is no GroupItem despite its kind, the answer is the edit lock of the item passed in, not
// the default group's.
ListenerRegistry& itemEditLockOf(ItemObject& item) {
    ItemObject* of = &item;
    if (isPrototypeItem(prototypeItems(), of)) of = &prototypeItems().group;
    if (of->kind == kItemGroup && !(of->groupFlags & kGroupFlagged))
        if (auto* group = dynamic_cast<GroupItem*>(of)) return group->groupEditLock;
    return item.editLock.registry;
}

// The place is a position, not a particular member. At index 2 of A, B, C, D, removing A makes D
// current; at index 3, a drop to two members gives index 2, the end. A replacement that keeps the
// count goes unnoticed, but the index still fits.
void GroupMemberIterator::resync() {
    const int16_t count = group_->memberCount();
    if (count == cachedCount_) return;
    cachedCount_ = count;
    // Start again from the first member and step to the old place, as far as there are
    // members.
    index_ = std::min(index_, count);
}

ItemObject* GroupMemberIterator::current() {
    resync();
    return index_ < cachedCount_ ? group_->members[index_] : nullptr;
}

// At the end the index stays put, so members appended later are still reached.
void GroupMemberIterator::advance() {
    resync();
    if (index_ < cachedCount_) ++index_;
}

bool GroupMemberIterator::atEnd() {
    resync();
    return index_ >= cachedCount_;
}
