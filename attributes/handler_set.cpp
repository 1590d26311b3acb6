/*
 * Turns field changes of linked items into propagation and undo data. A facet passes its event to
 * propagateLinkedField; the own listener appends a SetMembershipRecord to the change group. That
 * record keeps a dispatcher, a set id and a member key, and looks set and item up again on each
 * apply and on a revert that has something to undo.
 */
#include "attributes/handler_set.h"

#include <cstring>
#include <new>

#include "attributes/attribute_dispatcher.h"
#include "attributes/linked_fields.h"
#include "items/item_attributes.h"
#include "items/item_object.h"
#include "items/text_box_item.h"
#include "toolbox/object_refs.h"

HandlerSet::HandlerSet(SetFamily family, AttributeDispatcher* dispatcher, uint32_t setId, int32_t firstCollectionId,
                       int32_t secondCollectionId)
    : core(family) {
    core.handlerSet = this;
    buildFacets();
    core.dispatcher = dispatcher;
    core.setId = setId;
    core.first.collectionId = firstCollectionId;
    core.second.collectionId = secondCollectionId;
}

// Neither facets_ nor own_ is copied: both are built anew with this as their set, so a copy's
// listeners do not report to the source.
HandlerSet::HandlerSet(const HandlerSet& source) : core(source.core) {
    core.handlerSet = this;
    buildFacets();
}

void HandlerSet::buildFacets() {
    // Reserved up front because a reallocation would move facets whose addresses facetOfKind hands
    // out. Slot i holds kind firstKind() + i, which facetOfKind relies on: in a text-box set kind
    // 22 is slot 1.
    facets_.reserve(static_cast<size_t>(kindCount()));
    for (ValueKind k = 0; k < kindCount(); ++k) facets_.emplace_back(this, firstKind() + k);
}

ItemListener* HandlerSet::facetOfKind(ValueKind kind) {
    const ValueKind index = kind - firstKind();
    if (index < 0 || index >= kindCount()) return nullptr;
    return &facets_[static_cast<size_t>(index)];
}

uint32_t HandlerSet::ownEvent() const {
    return core.family == SetFamily::record ? itemEventCollectChanges : itemEventCollectTextChanges;
}

HandlerSet* HandlerSet::ofListener(ItemListener* listener) {
    if (auto* facet = dynamic_cast<Facet*>(listener)) return facet->set;
    if (auto* own = dynamic_cast<OwnListener*>(listener)) return own->set;
    return nullptr;
}

void HandlerSet::Facet::itemFieldChanged(ItemChangeGroup* group, ItemObject* item, const void* value) {
    propagateLinkedField(*set, kind, group, item, value);
}

void HandlerSet::OwnListener::itemFieldChanged(ItemChangeGroup* group, ItemObject* item, const void*) {
    // Only members have the listener; an item that left meanwhile has no state to record.
    if (!group || !set->core.collectionOf(item)) return;
    // Room is made first, so that push_back cannot throw once the record exists and has taken its
    // use of the set.
    group->changes.reserve(group->changes.size() + 1);
    group->changes.push_back(new SetMembershipRecord(set->core, item));
}

SetMembershipRecord::SetMembershipRecord(const AttributeSetCore& core, ItemObject* item)
    : family(core.family), dispatcher(core.dispatcher), setId(core.setId), key(memberKeyOf(core.family, item)) {
    AttributeSetCore& lookup = const_cast<AttributeSetCore&>(core);
    const AttributeKindBits* inFirst = lookup.first.find(key);
    inFirstCollection = inFirst != nullptr;
    const AttributeKindBits* bits = inFirst ? inFirst : lookup.second.find(key);
    if (bits) kinds = *bits;
    // Taken last: if this throws, the destructor does not run, so no use is given back that was
    // not taken.
    dispatcher->retainHandlerSet(setId);
}

SetMembershipRecord::~SetMembershipRecord() {
    if (!isLiveDispatcher(dispatcher)) return;
    try {
        dispatcher->releaseHandlerSet(setId);
    } catch (const ApiError&) {
        // The use was taken at construction; a set that is gone has nothing to give back.
    }
}

// Answers true even when there is nothing to do. A member already on its recorded side is left
// alone without setting attached_, so that revert does not take out a membership this record did
// not add.
bool SetMembershipRecord::apply() {
    if (!isLiveDispatcher(dispatcher)) return true;
    ItemObject* member = resolveMemberKey(family, key);
    HandlerSet* set = dispatcher->handlerSetOfId(setId);
    if (!member || !set || set->core.side(inFirstCollection).find(key)) return true;
    dispatcher->attachToHandlerSet(setId, member, kinds, inFirstCollection);
    attached_ = true;
    return true;
}

bool SetMembershipRecord::revert() {
    if (!attached_) return true;
    attached_ = false;
    if (!isLiveDispatcher(dispatcher)) return true;
    ItemObject* member = resolveMemberKey(family, key);
    HandlerSet* set = dispatcher->handlerSetOfId(setId);
    if (member && set && set->core.side(inFirstCollection).find(key))
        dispatcher->detachFromHandlerSet(setId, member, inFirstCollection);
    return true;
}

bool attributeSetHasKind(const HandlerSet& set, uint32_t kindBit) {
    // Zero is refused before __builtin_ctz, which is undefined for it. 6 & 5 leaves 4, so two bits
    // are refused; 8 & 7 leaves 0, and bit 3 then means kind 3 in a record set, kind 24 in a
    // text-box set.
    if (kindBit == 0 || (kindBit & (kindBit - 1)) != 0) return false;
    const int32_t bit = __builtin_ctz(kindBit);
    if (bit >= set.kindCount() || !set.core.dispatcher) return false;
    const ValueKind kind = set.firstKind() + bit;
    for (const AttributeItemCollection* collection : {&set.core.first, &set.core.second}) {
        const AttributeMap* map = set.core.dispatcher->attributeMapOfId(collection->collectionId);
        if (map && map->entryOfKind(kind)) return true;
    }
    return false;
}

HandlerSet* attributeSetOfItem(SetFamily family, uint32_t registeredValue, ItemObject* item) {
    if (!item) return nullptr;
    AttributeDispatcher* dispatcher = dispatcherOfItem(family, item);
    if (!dispatcher) return nullptr;
    std::map<uint32_t, uint8_t> marks;
    if (family == SetFamily::record) {
        marks = item->attributeMarks;
    } else if (TextBoxItem* box = asTextBox(item)) {
        marks = box->textAttributeMarks;
    }
    // The marks are walked in ascending id order, so of two sets with the same tag the one with
    // the lower id is answered.
    for (const auto& [id, side] : marks)
        if (dispatcher->handlerSetTag(id) == registeredValue) return dispatcher->handlerSetOfId(id);
    return nullptr;
}

int32_t handlerSetItemCount(HandlerSet& set, bool first) {
    return static_cast<int32_t>(set.core.side(first).entries.size());
}

int32_t handlerSetItems(HandlerSet& set, bool first, Handle items) {
    AttributeItemCollection& collection = set.core.side(first);
    const auto count = static_cast<int32_t>(collection.entries.size());
    if (!items) return 0;
    const int32_t held = HandleSize(items);
    if (HandleSetSizeChecked(items, held + 4 * count) != noErr) return 0;
    int32_t at = held;
    // A handle of 8 bytes and three members grows to 20 and is written at 8, 12 and 16. An entry
    // without an item still takes its four bytes, as 0, so the count answered matches the bytes
    // added.
    for (const auto [item, kinds] : collection) {
        const ObjectRef ref = item ? ObjectRefOf(item) : 0;
        std::memcpy(*items + at, &ref, sizeof ref);
        at += 4;
    }
    return count;
}
