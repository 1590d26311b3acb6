/*
 * Keeps the handler sets shared by items, with a use count and a tag for each set id and a pool
 * that hands out the ids. The link functions find an item's dispatcher, make the item a member on
 * one side of a set, and then mark the item with the set id and side; unlinking reads that mark to
 * learn which side to leave. Membership also puts the set's listeners on the item, and these must
 * come off before the set is destroyed. Each membership counts as one use, and giving up the last
 * use destroys the set and frees its id.
 */
#include "attributes/attribute_dispatcher.h"

#include <set>

#include "attributes/attribute_framework_error.h"
#include "attributes/attribute_registry.h"
#include "items/item_attributes.h"
#include "items/item_object.h"
#include "items/prototype_items.h"
#include "items/text_box_item.h"

namespace {

std::set<const AttributeDispatcher*>& liveDispatchers() {
    static std::set<const AttributeDispatcher*> live;
    return live;
}

// Thrown when an item joins a side it is already on, leaves a side it is not on, or is unlinked
// without a mark for the set.
[[noreturn]] void refuseMembership() {
    ErrorInfo info;
    info.code = kMembershipRefused;
    throw ApiError(info);
}

// Releasing or leaving a set that is not registered: text-box sets are the page-item
// code's and throw its error.
[[noreturn]] void throwUnregistered(SetFamily family, int32_t code,
                                   int32_t line = __builtin_LINE()) {
    // As a default argument, __builtin_LINE() is evaluated at the call, so the error carries the
    // caller's line.
    if (family == SetFamily::textBox) throw PageItemError(code, line);
    throw AttributeFrameworkError(code, line);
}

}  // namespace

// The address of the prototypes is kept, because clear and a failed read rebuild the attribute
// maps from it; the prototypes must outlive the dispatcher.
AttributeDispatcher::AttributeDispatcher(const AttributePrototypeMap& prototypes)
    : family(prototypes.group), prototypeSource(&prototypes), attributeMaps(&prototypes) {
    liveDispatchers().insert(this);
}

AttributeDispatcher::AttributeDispatcher(AttributeRegistry& registry)
    : AttributeDispatcher(registry.recordAttributePrototypes) {}

// Copies the tables and clones each set, so both dispatchers use the same ids for separate set
// objects. No listeners are registered here.
AttributeDispatcher::AttributeDispatcher(const AttributeDispatcher& source)
    : family(source.family),
      prototypeSource(source.prototypeSource),
      useCounts(source.useCounts),
      tags(source.tags),
      handlerSetIds(source.handlerSetIds),
      attributeMaps(source.attributeMaps) {
    liveDispatchers().insert(this);
    for (const auto& [id, set] : source.handlerSets) {
        std::unique_ptr<HandlerSet> copy = set->clone();
        // The clone now belongs to this dispatcher and must not point back to the source.
        copy->core.dispatcher = this;
        handlerSets.emplace(id, std::move(copy));
    }
}

bool isLiveDispatcher(const AttributeDispatcher* dispatcher) {
    // The pointer is only compared, never followed, so the question may be asked about a
    // dispatcher already destroyed.
    return dispatcher && liveDispatchers().count(dispatcher) != 0;
}

AttributeDispatcher::~AttributeDispatcher() {
    // Leaves the live list first, so isLiveDispatcher already answers false while the listeners
    // come off. They come from the sets, so they have to be removed before the sets are destroyed.
    liveDispatchers().erase(this);
    for (auto& [id, set] : handlerSets) forEachMember(*set, &AttributeDispatcher::unregisterHandlerSetListeners);
}

// Calls `act` for each member that still resolves to an item, and skips the other keys. A member
// on both sides is visited twice. `act` must not add or erase members, since the entries are being
// walked.
void AttributeDispatcher::forEachMember(HandlerSet& set, void (AttributeDispatcher::*act)(HandlerSet&, ItemObject*)) {
    for (AttributeItemCollection* collection : {&set.core.first, &set.core.second})
        for (const auto& [key, bits] : collection->entries)
            if (ItemObject* member = resolveMemberKey(family, key)) (this->*act)(set, member);
}

// Takes the listeners off while the sets still exist, then empties the tables together, since they
// share ids. The marks on the items are not touched.
void AttributeDispatcher::clear() {
    for (auto& [id, set] : handlerSets) forEachMember(*set, &AttributeDispatcher::unregisterHandlerSetListeners);
    handlerSets.clear();
    useCounts.clear();
    tags.clear();
    handlerSetIds.reset();
    attributeMaps = AttributeMapRegistry(prototypeSource);
}

// The order is sets, use counts, tags, id pool, attribute maps, and read depends on it.
TypedStream& AttributeDispatcher::write(TypedStream& stream) {
    writeIdMapHead(stream, handlerSets.size());
    for (auto& [id, set] : handlerSets) {
        // The set borrows the dispatcher's codec only while it is written.
        set->core.setCodec(streamCodec);
        stream.write(id);
        set->core.write(stream);
        set->core.setCodec(nullptr);
    }
    writeIdMapHead(stream, useCounts.size());
    for (const auto& [id, count] : useCounts) stream.write(id).write(count);
    writeIdMapHead(stream, tags.size());
    for (const auto& [id, tag] : tags) stream.write(id).write(tag);
    handlerSetIds.write(stream);
    return attributeMaps.write(stream);
}

TypedStream& AttributeDispatcher::read(TypedStream& stream) {
    // The old contents go before anything is read, so a failed read leaves the dispatcher empty,
    // not as it was.
    clear();
    try {
        for (int32_t i = 0, n = readIdMapHead(stream); i < n; ++i) {
            uint32_t id = 0;
            stream.read(id);
            std::unique_ptr<HandlerSet> set;
            // The set's class follows from this dispatcher's family, not from the stream. The id
            // and the two numbers given are placeholders until the set's core is read.
            if (family == SetFamily::record) set = std::make_unique<HandlerSetA>(this, kNoSetId, -1, -1);
            else set = std::make_unique<HandlerSetB>(this, kNoSetId, -1, -1);
            set->core.setCodec(streamCodec);
            set->core.read(stream);
            set->core.setCodec(nullptr);
            // The id inside the set must match the one it was stored under, and no id may come
            // twice. The comparison stands before the move, which leaves `set` empty.
            if (set->core.setId != id || !handlerSets.emplace(id, std::move(set)).second) throwBadAttributeData();
        }
        for (int32_t i = 0, n = readIdMapHead(stream); i < n; ++i) {
            uint32_t id = 0;
            int32_t count = 0;
            stream.read(id).read(count);
            // A registered set has at least one use, so a count of zero or less is bad data, as is
            // a count for an unknown set or a second count for the same one.
            if (count <= 0 || !handlerSets.count(id) || !useCounts.emplace(id, count).second) throwBadAttributeData();
        }
        for (int32_t i = 0, n = readIdMapHead(stream); i < n; ++i) {
            uint32_t id = 0, tag = 0;
            stream.read(id).read(tag);
            if (!handlerSets.count(id) || !tags.emplace(id, tag).second) throwBadAttributeData();
        }
        readIdPool(stream, handlerSetIds);
        // The loops above refuse counts and tags without a set; this one refuses sets without a
        // count or tag. With sets 1 and 2 but a count for 1 only, set 2 fails here. Each id must
        // also be taken in the pool, or allocate could hand it out again.
        for (const auto& [id, set] : handlerSets)
            if (!useCounts.count(id) || !tags.count(id) || handlerSetIds.isFree(id)) throwBadAttributeData();
        attributeMaps.read(stream);
    } catch (...) {
        // Nothing is registered on any item yet: dropping what was read leaves no listener.
        handlerSets.clear();
        useCounts.clear();
        tags.clear();
        handlerSetIds.reset();
        attributeMaps = AttributeMapRegistry(prototypeSource);
        throw;
    }
    for (auto& [id, set] : handlerSets) forEachMember(*set, &AttributeDispatcher::registerHandlerSetListeners);
    return stream;
}

// The dispatcher keeps ownership; the pointer is good until the set's last use is released or the
// dispatcher is cleared.
HandlerSet* AttributeDispatcher::handlerSetOfId(uint32_t id) const {
    auto found = handlerSets.find(id);
    return found == handlerSets.end() ? nullptr : found->second.get();
}

// Makes a set with the item as its first member and answers the new id. The mark on the item is
// left to linkItemToNewHandlerSet.
uint32_t AttributeDispatcher::buildHandlerSet(int32_t a1, int32_t a2, ItemObject* item, uint32_t tag,
                                              const AttributeKindBits& bits, bool firstSide) {
    const uint32_t id = handlerSetIds.allocate();
    std::unique_ptr<HandlerSet> set;
    try {
        if (family == SetFamily::record) set = std::make_unique<HandlerSetA>(this, id, a1, a2);
        else set = std::make_unique<HandlerSetB>(this, id, a1, a2);
    } catch (...) {
        // The set needs its id when it is constructed, so the id is taken first and has to go back
        // to the pool if construction fails.
        handlerSetIds.release(id);
        throw;
    }
    HandlerSet& held = *handlerSets.emplace(id, std::move(set)).first->second;
    held.core.side(firstSide).insert(memberKeyOf(family, item), bits);
    // The one use is the membership of this first item.
    useCounts[id] = 1;
    tags[id] = tag;
    registerHandlerSetListeners(held, item);
    return id;
}

void AttributeDispatcher::attachToHandlerSet(uint32_t id, ItemObject* item, const AttributeKindBits& bits,
                                             bool firstSide) {
    HandlerSet* set = handlerSetOfId(id);
    if (!set) throw AttributeFrameworkError(kAttributeSetRetainCode);
    const MemberKey key = memberKeyOf(family, item);
    // Tested before the use is counted, so a refused item leaves the count alone. Only the given
    // side is looked at: an item may join the other side too, and then counts as two uses.
    if (set->core.side(firstSide).find(key)) refuseMembership();
    retainHandlerSet(id);
    set->core.side(firstSide).insert(key, bits);
    registerHandlerSetListeners(*set, item);
}

// Answers true when this was the last use and the set is gone, false when the set lives on without
// the item on that side.
bool AttributeDispatcher::detachFromHandlerSet(uint32_t id, ItemObject* item, bool firstSide) {
    HandlerSet* set = handlerSetOfId(id);
    if (!set) throwUnregistered(family, kAttributeSetApplyCode);
    const MemberKey key = memberKeyOf(family, item);
    if (!set->core.side(firstSide).find(key)) refuseMembership();
    // A member on both sides keeps the listeners for the side it stays on.
    if (!set->core.side(!firstSide).find(key)) unregisterHandlerSetListeners(*set, item);
    // On true the set has been destroyed and `set` points at nothing, so the key may be erased
    // only on the other path. With a count of 2, the count drops to 1 and the key is erased below.
    if (releaseHandlerSet(id)) return true;
    set->core.side(firstSide).erase(key);
    return false;
}

void AttributeDispatcher::retainHandlerSet(uint32_t id) {
    auto found = useCounts.find(id);
    if (found == useCounts.end()) throw AttributeFrameworkError(kAttributeSetRetainCode);
    ++found->second;
}

// Gives up one use and answers whether it was the last. It does not touch the member entries while
// other uses remain; detachFromHandlerSet erases those.
bool AttributeDispatcher::releaseHandlerSet(uint32_t id) {
    auto found = useCounts.find(id);
    if (found == useCounts.end()) throwUnregistered(family, kAttributeSetReleaseCode);
    if (found->second > 1) {
        --found->second;
        return false;
    }
    useCounts.erase(found);
    // Take the set out of the map before destroying it, so that nothing reached from its
    // destruction finds it half gone.
    auto held = handlerSets.find(id);
    std::unique_ptr<HandlerSet> gone;
    if (held != handlerSets.end()) {
        gone = std::move(held->second);
        handlerSets.erase(held);
    }
    tags.erase(id);
    handlerSetIds.release(id);
    // Members still listed lose their listeners while `gone` keeps the set alive; it is destroyed
    // on return.
    if (gone) forEachMember(*gone, &AttributeDispatcher::unregisterHandlerSetListeners);
    return true;
}

// An unknown id throws here, whereas useCount answers 0 for one.
uint32_t AttributeDispatcher::handlerSetTag(uint32_t id) const {
    auto found = tags.find(id);
    if (found == tags.end()) throw AttributeFrameworkError(kAttributeSetValueCode);
    return found->second;
}

int32_t AttributeDispatcher::useCount(uint32_t id) const {
    auto found = useCounts.find(id);
    return found == useCounts.end() ? 0 : found->second;
}

// One map holding the kind is enough, on either side; a collection whose id finds no map counts as
// holding nothing.
bool AttributeDispatcher::holdsKind(const HandlerSet& set, ValueKind kind) {
    for (const AttributeItemCollection* collection : {&set.core.first, &set.core.second}) {
        const AttributeMap* map = attributeMapOfId(collection->collectionId);
        if (map && map->entryOfKind(kind)) return true;
    }
    return false;
}

void AttributeDispatcher::registerHandlerSetListeners(HandlerSet& set, ItemObject* item) {
    if (!item) return;
    // The kind's number is also the event number listened for. Kinds that neither map holds get no
    // listener, while the set's own event below is registered in any case.
    for (ValueKind k = set.firstKind(); k < set.firstKind() + set.kindCount(); ++k)
        if (holdsKind(set, k)) addItemListener(*item, static_cast<uint32_t>(k), set.facetOfKind(k));
    addItemListener(*item, set.ownEvent(), set.ownListener());
}

void AttributeDispatcher::unregisterHandlerSetListeners(HandlerSet& set, ItemObject* item) {
    if (!item) return;
    // Every facet goes, whether or not a map still holds its kind: a map may have changed
    // since the listeners were registered.
    for (ValueKind k = set.firstKind(); k < set.firstKind() + set.kindCount(); ++k)
        removeItemListener(*item, static_cast<uint32_t>(k), set.facetOfKind(k));
    removeItemListener(*item, set.ownEvent(), set.ownListener());
}

// Null when there is no item, or when a text-box family is asked about an item that is not a text
// box. The casts require the interfaces returned to be AttributeDispatcher objects.
AttributeDispatcher* dispatcherOfItem(SetFamily family, ItemObject* item) {
    if (!item) return nullptr;
    if (family == SetFamily::record) return static_cast<AttributeDispatcher*>(ownerAttributeInterface(item));
    TextBoxItem* box = asTextBox(item);
    return box ? static_cast<AttributeDispatcher*>(textOwnerAttributeInterface(box)) : nullptr;
}

namespace {

void addMark(SetFamily family, ItemObject* item, uint32_t id, bool firstSide) {
    // The text box is not tested for null: the callers have already found a dispatcher for the
    // item, which in this family takes a text box.
    if (family == SetFamily::record) addItemAttributeMark(item, id, firstSide ? 1 : 0);
    else addTextAttributeMark(asTextBox(item), id, firstSide ? 1 : 0);
}

void removeMark(SetFamily family, ItemObject* item, uint32_t id) {
    if (family == SetFamily::record) removeItemAttributeMark(item, id);
    else removeTextAttributeMark(asTextBox(item), id);
}

}  // namespace

// Answers 1 for the first side, 0 for the second and -1 without a mark. In the record family the
// item must not be null.
int32_t handlerSetMark(SetFamily family, ItemObject* item, uint32_t id) {
    const std::map<uint32_t, uint8_t>* marks = nullptr;
    if (family == SetFamily::record) marks = &item->attributeMarks;
    else if (TextBoxItem* box = asTextBox(item)) marks = &box->textAttributeMarks;
    if (!marks) return -1;
    auto found = marks->find(id);
    return found == marks->end() ? -1 : found->second != 0;
}

// Drops only the mark; the set, its use count and the item's listeners stay as they are.
void forgetHandlerSetMark(SetFamily family, ItemObject* item, uint32_t id) {
    if (!item) return;
    if (family == SetFamily::record) item->attributeMarks.erase(id);
    else if (TextBoxItem* box = asTextBox(item)) box->textAttributeMarks.erase(id);
}

// Text-box sets are kept on the item that resolvePrototypeItem gives, so linking and unlinking
// both pass through here to reach the same one.
ItemObject* handlerSetTarget(SetFamily family, ItemObject* item) {
    return family == SetFamily::textBox && item ? resolvePrototypeItem(item) : item;
}

uint32_t linkItemToNewHandlerSet(SetFamily family, int32_t a1, int32_t a2, ItemObject* item, uint32_t tag,
                                 const AttributeKindBits& bits, bool firstSide) {
    item = handlerSetTarget(family, item);
    AttributeDispatcher* dispatcher = dispatcherOfItem(family, item);
    if (!dispatcher) return kNoSetId;
    const uint32_t id = dispatcher->buildHandlerSet(a1, a2, item, tag, bits, firstSide);
    // Marked only once the set is built, so an exception from the dispatcher leaves no mark
    // behind.
    addMark(family, item, id, firstSide);
    return id;
}

void linkItemToHandlerSet(SetFamily family, uint32_t id, ItemObject* item, const AttributeKindBits& bits,
                          bool firstSide) {
    item = handlerSetTarget(family, item);
    AttributeDispatcher* dispatcher = dispatcherOfItem(family, item);
    if (!dispatcher) return;
    dispatcher->attachToHandlerSet(id, item, bits, firstSide);
    addMark(family, item, id, firstSide);
}

// False means either that the set is still in use or that the item has no dispatcher, in which
// case nothing was done.
bool unlinkItemFromHandlerSet(SetFamily family, uint32_t id, ItemObject* item) {
    item = handlerSetTarget(family, item);
    AttributeDispatcher* dispatcher = dispatcherOfItem(family, item);
    if (!dispatcher) return false;
    const int32_t side = handlerSetMark(family, item, id);
    if (side < 0) refuseMembership();
    const bool gone = dispatcher->detachFromHandlerSet(id, item, side != 0);
    // The mark goes last: it told which side to leave, and it stays in place if detaching throws.
    removeMark(family, item, id);
    return gone;
}
