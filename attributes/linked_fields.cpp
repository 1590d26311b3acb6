#include "attributes/linked_fields.h"

#include <vector>

#include "attributes/attribute_dispatcher.h"

bool markLinkPropagated(ItemChangeGroup* group, const void* key, int32_t bit) {
    ChangeSet& marks = group->propagationMarks[key];
    if (marks.has(static_cast<uint32_t>(bit))) return false;
    marks.add(static_cast<uint32_t>(bit));
    return true;
}

namespace {

// The members of a collection that take part in the bit, as they stand now: setting a
// member's field runs other listeners, which must not disturb the walk.
std::vector<MemberKey> membersWithBit(const AttributeItemCollection& collection, int32_t bit) {
    std::vector<MemberKey> keys;
    for (const auto& [key, bits] : collection.entries)
        if (bits.has(bit)) keys.push_back(key);
    return keys;
}

}  // namespace

void propagateLinkedField(HandlerSet& set, ValueKind kind, ItemChangeGroup* group, ItemObject* item,
                          const void* value) {
    AttributeSetCore& core = set.core;
    if (!group || !core.dispatcher) return;
    const MemberKey changed = memberKeyOf(core.family, item);
    const bool homeIsFirst = core.first.find(changed) != nullptr;
    AttributeItemCollection& home = homeIsFirst ? core.first : core.second;
    AttributeItemCollection& far = homeIsFirst ? core.second : core.first;
    const AttributeKindBits* homeBits = home.find(changed);
    const int32_t bit = kindBitOf(kind);
    // Only members carry the facet; an item that is no member (any more) stays alone.
    if (!homeBits || !homeBits->has(bit)) return;
    if (!markLinkPropagated(group, &core, bit)) return;

    AttributeMap* map = core.dispatcher->attributeMapOfId(home.collectionId);
    ValueKindBase* carrier = map ? map->entryOfKind(kind) : nullptr;
    if (!carrier) {
        group->changes.reserve(group->changes.size() + 1);
        group->changes.push_back(new LinkBreakRecord(core.dispatcher, core.setId, homeIsFirst, changed, kind));
        return;
    }
    // A member that refuses (a locked item answers 13 and reports it) keeps its value;
    // the others still change.
    const std::vector<MemberKey> farMembers = membersWithBit(far, bit);
    const std::vector<MemberKey> homeMembers = membersWithBit(home, bit);
    for (const MemberKey& key : farMembers)
        if (ItemObject* target = resolveMemberKey(core.family, key)) carrier->applyToItem(item, target, value, group);
    for (const MemberKey& key : homeMembers) {
        if (key == changed) continue;
        if (ItemObject* target = resolveMemberKey(core.family, key)) setFieldOfKind(kind, target, value, group);
    }
}

LinkBreakRecord::LinkBreakRecord(AttributeDispatcher* dispatcher, uint32_t setId, bool firstCollection,
                                 const MemberKey& key, ValueKind kind)
    : dispatcher(dispatcher), setId(setId), firstCollection(firstCollection), key(key), kind(kind) {
    dispatcher->retainHandlerSet(setId);
}

LinkBreakRecord::~LinkBreakRecord() {
    if (!isLiveDispatcher(dispatcher)) return;
    try {
        dispatcher->releaseHandlerSet(setId);
    } catch (const ApiError&) {
        // Nothing to give back for a set that is gone.
    }
}

bool LinkBreakRecord::setMemberBit(bool on) {
    if (!isLiveDispatcher(dispatcher)) return true;
    HandlerSet* set = dispatcher->handlerSetOfId(setId);
    AttributeKindBits* bits = set ? set->core.side(firstCollection).find(key) : nullptr;
    if (bits) {
        if (on) bits->set(kindBitOf(kind));
        else bits->clear(kindBitOf(kind));
    }
    return true;
}
