/*
 * Changes the membership of handler sets and makes each change undoable. A module's call passes
 * from an entry, which checks its arguments, through runEntry to a plain command, which pushes the
 * record that the matching change function returns. Creating and adding build that record after
 * the members are linked; removing and deleting build it before they leave, while the memberships
 * can still be read. That order has to be kept.
 */
#include "attributes/handler_set_commands.h"

#include <set>
#include <vector>

#include "attributes/attribute_dispatcher.h"
#include "attributes/attribute_list.h"
#include "attributes/attribute_registry.h"
#include "toolbox/object_refs.h"
#include "undo/undo_stack.h"

namespace {

struct Entry {
    ItemObject* item;
    AttributeKindBits bits;
};

std::vector<Entry> entriesOf(SetFamily family, Handle list) {
    std::vector<Entry> out;
    if (!list || !*list) return out;
    // The division drops an incomplete entry at the end: 20 bytes give two entries of 8.
    const int32_t count = HandleSize(list) / static_cast<int32_t>(sizeof(HandlerSetEntry));
    for (int32_t i = 0; i < count; ++i) {
        const auto entry = readRecord<HandlerSetEntry>(*list + i * sizeof(HandlerSetEntry), false);
        out.push_back({handlerSetTarget(family, ObjectFromRefAs<ItemObject>(entry.item)), AttributeKindBits{entry.mask, 0}});
    }
    return out;
}

void parseList(SetFamily family, Handle list, AttributeMap& map) {
    if (family == SetFamily::record) parseAttributeListA(list, map);
    else parseAttributeListB(list, map);
}

void push(std::unique_ptr<AttributeSetUndoGroup> record) {
    // Without a record nothing is pushed and no undo group is ended.
    if (!record) return;
    UndoRecord* pushed = record.release();
    pushUndoRecord(pushed);
    endUndoGroup();
}

// The side the item's mark names, refusing an item that carries none.
bool markedSide(HandlerSet& set, ItemObject* item) {
    // A negative mark means that the item has none for this set, 0 means the second side, and
    // other values the first.
    const int32_t side = handlerSetMark(set.core.family, item, set.core.setId);
    if (side < 0) {
        ErrorInfo info;
        info.code = kMembershipRefused;
        throw ApiError(info);
    }
    return side != 0;
}

}  // namespace

std::unique_ptr<AttributeSetUndoGroup> createHandlerSetChange(SetFamily family, uint32_t tag, Handle first,
                                                              Handle second, Handle firstList, Handle secondList,
                                                              HandlerSet** out) {
    const std::vector<Entry> firstEntries = entriesOf(family, first);
    if (firstEntries.empty()) return nullptr;
    ItemObject* founder = firstEntries.front().item;
    AttributeDispatcher* dispatcher = dispatcherOfItem(family, founder);
    if (!dispatcher) return nullptr;

    AttributeMap firstMap(dispatcher->prototypeSource), secondMap(dispatcher->prototypeSource);
    parseList(family, firstList, firstMap);
    if (secondList) parseList(family, secondList, secondMap);
    // The maps are registered before the set exists because the set is made with their ids; -1
    // stands for a second side without an attribute list.
    const int32_t a1 = dispatcher->attributeMaps.registerAttributeMap(firstMap);
    const int32_t a2 = secondList ? dispatcher->attributeMaps.registerAttributeMap(secondMap) : -1;

    const uint32_t id =
        linkItemToNewHandlerSet(family, a1, a2, founder, tag, firstEntries.front().bits, true);
    HandlerSet& set = *dispatcher->handlerSetOfId(id);
    auto join = [&](const std::vector<Entry>& entries, size_t from, bool firstSide) {
        for (size_t i = from; i < entries.size(); ++i) {
            ItemObject* item = entries[i].item;
            // An item of another document names ids of another dispatcher.
            if (dispatcherOfItem(family, item) != dispatcher) continue;
            // The first entry of a repeated item wins: listed with mask 1 and then with mask 2, it
            // keeps 1.
            if (set.core.side(firstSide).find(item)) continue;
            linkItemToHandlerSet(family, id, item, entries[i].bits, firstSide);
        }
    };
    // Starts at 1 because entry 0 is the founder, which is linked already; the second list starts
    // at 0.
    join(firstEntries, 1, true);
    join(entriesOf(family, second), 0, false);
    if (out) *out = &set;
    return setUndoGroupOf(set);
}

std::unique_ptr<AttributeSetUndoGroup> addHandlerSetMemberChange(HandlerSet& set, bool firstSide, uint32_t mask,
                                                                 uint32_t mask2, ItemObject* item) {
    const SetFamily family = set.core.family;
    item = handlerSetTarget(family, item);
    // The set's id has a meaning in its own dispatcher only, so an item that reaches another one
    // is not linked. The low five bits of mask2 are kept: 0x25 becomes 0x05.
    if (dispatcherOfItem(family, item) == set.core.dispatcher)
        linkItemToHandlerSet(family, set.core.setId, item, AttributeKindBits{mask, mask2 & 0x1F}, firstSide);
    return setUndoGroupForItem(set, item, firstSide);
}

std::unique_ptr<AttributeSetUndoGroup> removeHandlerSetMemberChange(HandlerSet& set, ItemObject* item) {
    item = handlerSetTarget(set.core.family, item);
    // Read before the unlinking, since the record needs the side. An item without the mark throws
    // here, before anything has changed.
    const bool side = markedSide(set, item);
    auto record = reversedSetUndoGroupForItem(set, item, side);
    unlinkItemFromHandlerSet(set.core.family, set.core.setId, item);
    forgetHandlerSetMark(set.core.family, item, set.core.setId);
    return record;
}

std::unique_ptr<AttributeSetUndoGroup> deleteHandlerSetChange(HandlerSet& set) {
    // The record's uses keep the set while its members leave.
    auto record = reversedSetUndoGroupOf(set);
    for (bool firstSide : {true, false}) {
        // The members are gathered first because unlinking changes the collection that the loop
        // above would still be walking. Entries whose item is null are passed over.
        std::vector<ItemObject*> members;
        for (const auto [item, kinds] : set.core.side(firstSide))
            if (item) members.push_back(item);
        for (ItemObject* item : members) {
            // Unlinking names no side, while detaching is told which one; a member that carries no
            // mark of this set is therefore detached from the side being walked.
            if (handlerSetMark(set.core.family, item, set.core.setId) >= 0)
                unlinkItemFromHandlerSet(set.core.family, set.core.setId, item);
            else
                set.core.dispatcher->detachFromHandlerSet(set.core.setId, item, firstSide);
        }
    }
    return record;
}

void createHandlerSet(SetFamily family, uint32_t tag, Handle first, Handle second, Handle firstList, Handle secondList,
                      HandlerSet** out) {
    push(createHandlerSetChange(family, tag, first, second, firstList, secondList, out));
}

void addHandlerSetMember(HandlerSet& set, bool firstSide, uint32_t mask, uint32_t mask2, ItemObject* item) {
    push(addHandlerSetMemberChange(set, firstSide, mask, mask2, item));
}

void removeHandlerSetMember(HandlerSet& set, ItemObject* item) { push(removeHandlerSetMemberChange(set, item)); }

void deleteHandlerSet(HandlerSet& set) { push(deleteHandlerSetChange(set)); }

namespace {

// Keeps an ApiError from reaching the module and answers its code. When the code is 0 the error's
// line is answered instead, because 0 would read as success. Other exceptions pass through.
template <class Run>
int32_t runEntry(ApiCall& call, Run run) {
    try {
        run();
    } catch (const ApiError& e) {
        return call.fail(e.code() ? e.code() : e.info().line);
    }
    return 0;
}

// The family word is tested before the pointer to the set is read, so a core with an unknown
// family is answered like a missing handle.
HandlerSet* setOfHandle(AttributeSetCore* handle) {
    if (!handle) return nullptr;
    if (handle->family != SetFamily::record && handle->family != SetFamily::textBox) return nullptr;
    return handle->handlerSet;
}

}  // namespace

int32_t createHandlerSetEntry(int32_t group, uint32_t tag, Handle first, Handle second, Handle firstList,
                              Handle secondList, AttributeSetCore** out) {
    ApiCall call;
    if (group != 0 && group != 1) return call.fail(kApiOutOfRange);
    return runEntry(call, [&] {
        // The result is written only when a set was made. If the command finds no founder or no
        // dispatcher, the entry still answers 0 and leaves *out as it was, so a caller should put
        // null there first.
        HandlerSet* set = nullptr;
        createHandlerSet(static_cast<SetFamily>(group), tag, first, second, firstList, secondList, out ? &set : nullptr);
        if (out && set) *out = &set->core;
    });
}

int32_t addHandlerSetMemberEntry(AttributeSetCore* handle, int32_t flag, uint32_t mask, uint32_t mask2,
                                 ItemObject* item) {
    ApiCall call;
    HandlerSet* set = setOfHandle(handle);
    if (!set) return call.fail(kApiNoObject);
    // Any flag other than 0 means the first side.
    return runEntry(call, [&] { addHandlerSetMember(*set, flag != 0, mask, mask2, item); });
}

int32_t removeHandlerSetMemberEntry(AttributeSetCore* handle, ItemObject* item) {
    ApiCall call;
    HandlerSet* set = setOfHandle(handle);
    if (!set) return call.fail(kApiNoObject);
    return runEntry(call, [&] { removeHandlerSetMember(*set, item); });
}

int32_t deleteHandlerSetEntry(AttributeSetCore* handle) {
    ApiCall call;
    HandlerSet* set = setOfHandle(handle);
    if (!set) return call.fail(kApiNoObject);
    return runEntry(call, [&] { deleteHandlerSet(*set); });
}

// A kindBit that is not a single bit is no error: for 6 the entry answers 0 and writes 0 to out.
int32_t attributeSetHasKindEntry(AttributeSetCore* handle, uint32_t kindBit, uint8_t* out) {
    ApiCall call;
    HandlerSet* set = setOfHandle(handle);
    if (!set) return call.fail(kApiNoObject);
    if (!out) return call.fail(kApiMissingArgument1);
    *out = attributeSetHasKind(*set, kindBit) ? 1 : 0;
    return 0;
}

int32_t attributeSetRegisteredValueEntry(AttributeSetCore* handle, uint32_t* out) {
    ApiCall call;
    HandlerSet* set = setOfHandle(handle);
    if (!set) return call.fail(kApiNoObject);
    if (!out) return call.fail(kApiOutOfRange);
    // A set without a tag makes handlerSetTag throw; the error's code is then the answer and *out
    // keeps its value.
    return runEntry(call, [&] { *out = set->core.dispatcher->handlerSetTag(set->core.setId); });
}

// The result and the item are checked before the family, so a missing item is refused even for
// family -1. Family -1 and an item without a dispatcher answer 0 and leave *out untouched, whereas
// a lookup that finds no set writes null.
int32_t attributeSetOfItemEntry(uint32_t registeredValue, int32_t family, ItemObject* item, AttributeSetCore** out) {
    ApiCall call;
    if (!out) return call.fail(7);
    if (!item) return call.fail(kApiMissingArgument1);
    if (family == -1) return 0;
    if (family != 0 && family != 1) return call.fail(kApiOutOfRange);
    const SetFamily group = static_cast<SetFamily>(family);
    if (!dispatcherOfItem(group, item)) return 0;
    return runEntry(call, [&] {
        HandlerSet* set = attributeSetOfItem(group, registeredValue, item);
        *out = set ? &set->core : nullptr;
    });
}
