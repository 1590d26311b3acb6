/*
 * Keeps a shared box's attribute set and the marks of its page items in step. The functions go
 * from the item to the object that carries the family's marks and ask its dispatcher whether the
 * set is a box set. If so, joining and leaving go through link and unlink; if not, the mark alone
 * is set or removed. holdSetForMember and releaseSetOfMember are a pair that passes one use of the
 * set between a member and its box.
 */
#include "shared/shared_box_sets.h"

#include <map>

#include "attributes/attribute_dispatcher.h"
#include "items/item_attributes.h"
#include "items/item_object.h"
#include "items/text_box_item.h"

namespace {

const std::map<uint32_t, uint8_t>* marksOf(SetFamily family, ItemObject* item) {
    if (family == SetFamily::record) return &item->attributeMarks;
    TextBoxItem* box = asTextBox(handlerSetTarget(family, item));
    return box ? &box->textAttributeMarks : nullptr;
}

AttributeKindBits kindsOf(SetFamily family) {
    AttributeKindBits bits;
    if (family == SetFamily::record) allItemAttributeKinds(bits);
    else allTextAttributeKinds(bits);
    return bits;
}

}  // namespace

bool isSharedBoxSet(SetFamily family, ItemObject* item, int32_t set) {
    // A negative set is turned away before the cast, which would make -1 a huge id.
    AttributeDispatcher* dispatcher = item && set >= 0 ? dispatcherOfItem(family, handlerSetTarget(family, item)) : nullptr;
    return dispatcher && dispatcher->handlerSetOfId(uint32_t(set)) &&
           dispatcher->handlerSetTag(uint32_t(set)) == kSharedBoxSetTag;
}

int32_t sharedBoxSetOf(SetFamily family, ItemObject* item) {
    const std::map<uint32_t, uint8_t>* marks = item ? marksOf(family, item) : nullptr;
    if (!marks) return -1;
    // The map runs in rising id order, so with box sets 3 and 7 marked the answer is 3. Ids above
    // INT32_MAX are passed over because the result is signed and -1 means none.
    for (const auto& [id, flag] : *marks)
        if (id <= uint32_t(INT32_MAX) && isSharedBoxSet(family, item, int32_t(id))) return int32_t(id);
    return -1;
}

int32_t deriveSharedBoxSet(SetFamily family, ItemObject* item, int32_t baseMap) {
    const uint32_t id = linkItemToNewHandlerSet(family, baseMap, baseMap, item, kSharedBoxSetTag, kindsOf(family), true);
    return id == kNoSetId || id > uint32_t(INT32_MAX) ? -1 : int32_t(id);
}

int32_t sharedSetOf(SetFamily family, ItemObject* item, int32_t baseMap, bool create, bool given, int32_t id) {
    // A given id wins even when it is -1: the caller then gets -1 back and no set is made.
    if (given || id != -1) return id;
    if (create) return deriveSharedBoxSet(family, item, baseMap);
    return sharedBoxSetOf(family, item);
}

void joinSharedBoxSet(SetFamily family, ItemObject* item, int32_t set) {
    if (!item || set < 0) return;
    if (isSharedBoxSet(family, item, set)) {
        // A negative mark means the item is not yet a member; linking a member again would count
        // it twice.
        if (handlerSetMark(family, handlerSetTarget(family, item), uint32_t(set)) < 0)
            linkItemToHandlerSet(family, uint32_t(set), item, kindsOf(family), true);
        return;
    }
    ItemObject* target = handlerSetTarget(family, item);
    if (family == SetFamily::record) target->attributeMarks[uint32_t(set)] = 1;
    else if (TextBoxItem* box = asTextBox(target)) box->textAttributeMarks[uint32_t(set)] = 1;
}

void leaveSharedBoxSet(SetFamily family, ItemObject* item, int32_t set) {
    if (!item || set < 0) return;
    ItemObject* target = handlerSetTarget(family, item);
    if (isSharedBoxSet(family, item, set) && handlerSetMark(family, target, uint32_t(set)) >= 0) {
        unlinkItemFromHandlerSet(family, uint32_t(set), item);
        return;
    }
    forgetHandlerSetMark(family, target, uint32_t(set));
}

bool holdSetForMember(SetFamily family, ItemObject* member, int32_t set) {
    if (!member || !isSharedBoxSet(family, member, set)) return false;
    ItemObject* target = handlerSetTarget(family, member);
    if (handlerSetMark(family, target, uint32_t(set)) < 0) return false;
    // Retain before unlinking: with a single member the uses go 1, 2, 1 and do not reach 0 in
    // between.
    dispatcherOfItem(family, target)->retainHandlerSet(uint32_t(set));
    unlinkItemFromHandlerSet(family, uint32_t(set), member);
    return true;
}

bool setHeldForReadMember(SetFamily family, ItemObject* member, int32_t set) {
    if (!member || !isSharedBoxSet(family, member, set)) return false;
    return handlerSetMark(family, handlerSetTarget(family, member), uint32_t(set)) < 0;
}

void releaseSetOfMember(SetFamily family, ItemObject* member, int32_t set) {
    if (!member || !isSharedBoxSet(family, member, set)) return;
    // Joining first keeps a use on the set while the box's own goes. The release happens even if
    // the item was already a member, so call this only for a box that holds the set.
    joinSharedBoxSet(family, member, set);
    dispatcherOfItem(family, handlerSetTarget(family, member))->releaseHandlerSet(uint32_t(set));
}
