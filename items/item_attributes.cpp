/*
 * Keeps an item's attribute marks and slot data, and raises the module hooks around changes of its
 * attributes. attributesWillApply can refuse a change; the later steps invalidate the item and
 * report it. Groups whose bounds may have moved gather in the receiver's pendingBounds until its
 * attributeBatchEnds recalculates each of them once. For an item in no document these steps do
 * nothing, and a change is allowed.
 */
#include "items/item_attributes.h"

#include <cstring>

#include "document/item_notification.h"
#include "items/item_object.h"
#include "items/item_structure.h"
#include "modules/hook_bus.h"
#include "toolbox/object_refs.h"

void* ownerAttributeInterface(const ItemObject* item) {
    ItemOwner* owner = item->itemOwner();
    return owner ? owner->attributeService() : nullptr;
}

void addItemAttributeMark(ItemObject* item, uint32_t attributeId, uint8_t flag) {
    if (ownerAttributeInterface(item)) item->attributeMarks.emplace(attributeId, flag);
}

int32_t removeItemAttributeMark(ItemObject* item, uint32_t attributeId) {
    if (!ownerAttributeInterface(item)) return 0;
    return static_cast<int32_t>(item->attributeMarks.erase(attributeId));
}

void destroyAttributeMarkMap(ItemObject* item) { std::map<uint32_t, uint8_t>().swap(item->attributeMarks); }

bool itemSlotData(const ItemObject* item, uint8_t* buffer42) {
    auto found = item->moduleData.find(kSlotDataKey);
    if (found == item->moduleData.end() || found->second.empty()) return false;
    // Zeroing first gives a defined tail to shorter data: with 10 bytes stored, the rest of the
    // buffer is 0. Longer data is cut to the buffer's size.
    std::memset(buffer42, 0, kSlotDataSize);
    std::memcpy(buffer42, found->second.data(), std::min(found->second.size(), kSlotDataSize));
    return true;
}

bool hasItemSlotData(const ItemObject* item) { return item->moduleData.count(kSlotDataKey) != 0; }

uint32_t itemSlotDataOwner(const ItemObject* item) {
    uint8_t data[kSlotDataSize];
    if (!itemSlotData(item, data)) return 0;
    uint32_t owner;
    std::memcpy(&owner, data, 4);
    // Data whose first four bytes are zero counts as the program's own, which keeps the answer 0
    // for an item without data.
    return owner ? owner : kProgramSlotOwner;
}

void addPendingBoundsItem(ItemObject* item, ItemObject* group) { item->pendingBounds.insert(group); }

ItemObject* topmostParent(ItemObject* item) {
    while (ItemObject* p = parentOfItem(item)) item = p;
    return item;
}

bool isDescendantOf(const ItemObject* item, const ItemObject* ancestor) {
    for (; item; item = parentOfItem(item))
        if (item == ancestor) return true;
    return false;
}

namespace {

bool inNoDocument(const ItemObject& item) { return item.itemDocumentId() == -1; }

// Raises an attribute hook with the change set; answers the refuse byte.
bool raiseAttributeHook(ItemObject& item, int16_t hook, const ChangeSet& changes) {
    if (countHookHandlers(hook) == 0) return false;
    AttributeHookBlock block{};
    block.changedFields = HandleNewClear(8);
    if (!block.changedFields) return false;  // without memory the modules are not told
    const uint64_t bits = changes.bits();
    uint8_t* bytes = HandleAs<uint8_t>(block.changedFields);
    // Shifting fixes the byte order whatever the host's is: field 19 alone gives 1 << 19, which
    // sets byte 2 to 0x08.
    for (int i = 0; i < 8; ++i) bytes[i] = static_cast<uint8_t>(bits >> (8 * i));
    block.documentId = item.itemDocumentId();
    block.item = ObjectRefOf(&item);
    block.fieldCount = 37;
    callHookHandlers(-1, hook, &block, 0, nullptr);
    // The handle lives only for this call, so a handler must copy the bits it wants to keep.
    HandleDispose(block.changedFields);
    return block.refuse != 0;
}


}  // namespace

bool ItemObject::attributesWillApply(const ChangeSet& changes) {
    if (inNoDocument(*this)) return true;
    if (raiseAttributeHook(*this, kHookAttributesWillApply, changes)) return false;
    // Moving or sizing a member of an anchored group is allowed without asking trackedItemCode;
    // other changes need that code to be 0.
    if ((changes.has(kFieldPosition) || changes.has(kFieldSize)) && parent && topmostParent(this)->anchorNumber != 0)
        return true;
    return trackedItemCode() == 0;
}

void ItemObject::attributesChanged(const ChangeSet& changes) {
    if (inNoDocument(*this)) return;
    // The refuse answer is dropped here; only attributesWillApply acts on it.
    raiseAttributeHook(*this, kHookAttributesChanged, changes);
    invalidateItem(kInvalidateAll);
    notifyItemChange(this, 2, 0);
}

void ItemObject::attributesApplied(ItemObject* receiver, const ChangeSet& changes) {
    if (inNoDocument(*this)) return;
    raiseAttributeHook(*this, kHookAttributesApplied, changes);
    invalidateItem(kInvalidateAll);
    // Fields 0, 1, 2, 5, 6, 7, 12 and 19, all in the low word. A change of none of them neither
    // queues groups nor sends the notification.
    constexpr uint32_t kGeometryFields = 1u << 0 | 1u << 1 | 1u << 2 | 1u << 5 | 1u << 6 | 1u << 7 | 1u << 12 | 1u << 19;
    if (!(changes.low & kGeometryFields)) return;
    ItemObject* top = topmostParent(this);
    if (this != receiver && this != top) {
        // Every enclosing group is queued, from the direct parent outwards. If the receiver lies
        // in the same outermost group, this happens only for a size change under a flagged group.
        if (!isDescendantOf(receiver, top) || (isFlaggedGroup(top) && changes.has(kFieldSize)))
            for (ItemObject* p = parent; p; p = p->parent) receiver->pendingBounds.insert(p);
    }
    notifyItemChange(this, 2, 1);
}

void ItemObject::attributeBatchBegins(const ChangeSet& changes) {
    if (inNoDocument(*this)) return;
    raiseAttributeHook(*this, kHookAttributeBatchBegins, changes);
}

void ItemObject::attributeBatchEnds(const ChangeSet& changes) {
    if (inNoDocument(*this)) return;
    std::set<ItemObject*> groups;
    // Swapping the set out first keeps the loop intact if a recalculation queues another group,
    // which then waits for the next batch end. The hook follows the loop, so its handlers run
    // after the bounds are recalculated.
    groups.swap(pendingBounds);
    for (ItemObject* group : groups) group->recalcGroupBounds();
    raiseAttributeHook(*this, kHookAttributeBatchEnds, changes);
}
