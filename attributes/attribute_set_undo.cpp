/*
 * Records handler-set memberships so that link commands can be undone and redone. A record copies
 * the member's key, side and kind set when it is made, and retains the set by id until it is
 * destroyed. Applying it looks up the item and the set afresh, since either may have gone in the
 * meantime. A group calls dropMembership and restoreMembership on its children directly, and
 * takesOutOnUndo decides which of the two an undo means.
 */
#include "attributes/attribute_set_undo.h"

#include "attributes/attribute_dispatcher.h"
#include "items/document_items.h"

AttributeSetUndoRecord::AttributeSetUndoRecord(HandlerSet& set, ItemObject* item, int16_t undoKind,
                                               bool firstCollection)
    : UndoRecord(undoKind),
      family(set.core.family),
      dispatcher(set.core.dispatcher),
      key(memberKeyOf(set.core.family, item)),
      setId(set.core.setId),
      documentId(item ? item->itemDocumentId() : 0),
      firstCollection(firstCollection) {
    // The kind set is copied now, so the record must be made while the item is still a member;
    // without an entry kinds stays empty, and a restore would add the member with no kinds.
    if (const AttributeKindBits* bits = set.core.side(firstCollection).find(key)) kinds = *bits;
    // Comes last: if it throws, the destructor does not run, so no use is released that was never
    // taken.
    dispatcher->retainHandlerSet(setId);
}

AttributeSetUndoRecord::~AttributeSetUndoRecord() {
    // The record does not own the dispatcher, so the pointer is checked before it is followed.
    if (!isLiveDispatcher(dispatcher)) return;
    // An exception leaving a destructor would end the program.
    try {
        dispatcher->releaseHandlerSet(setId);
    } catch (const ApiError&) {
        // Nothing to give back for a set that is gone.
    }
}

bool AttributeSetUndoRecord::dropMembership() {
    if (!isLiveDispatcher(dispatcher)) return true;
    ItemObject* member = resolveMemberKey(family, key);
    HandlerSet* set = dispatcher->handlerSetOfId(setId);
    if (!member || !set || !set->core.side(firstCollection).find(key)) return true;
    // A negative result means that the item carries no mark for the set, so only the dispatcher's
    // entry is detached.
    if (handlerSetMark(family, member, setId) >= 0) unlinkItemFromHandlerSet(family, setId, member);
    else dispatcher->detachFromHandlerSet(setId, member, firstCollection);
    return true;
}

bool AttributeSetUndoRecord::restoreMembership() {
    if (!isLiveDispatcher(dispatcher)) return true;
    ItemObject* member = resolveMemberKey(family, key);
    HandlerSet* set = dispatcher->handlerSetOfId(setId);
    if (!member || !set || set->core.side(firstCollection).find(key)) return true;
    // linkItemToHandlerSet is given no dispatcher, so it serves only when the item's own
    // dispatcher is the recorded one.
    if (dispatcherOfItem(family, member) == dispatcher) linkItemToHandlerSet(family, setId, member, kinds, firstCollection);
    else dispatcher->attachToHandlerSet(setId, member, kinds, firstCollection);
    return true;
}

bool AttributeSetUndoRecord::applyUndo(int16_t) {
    setDone(false);
    return dropMembership();
}

bool AttributeSetUndoRecord::applyRedo() {
    setDone(true);
    return restoreMembership();
}

namespace {

void addChildren(AttributeSetUndoGroup& group, HandlerSet& set, bool firstCollection) {
    for (const auto [item, kinds] : set.core.side(firstCollection))
        if (item)
            group.children.push_back(std::make_unique<AttributeSetUndoRecord>(set, item, 0, firstCollection));
}

}  // namespace

AttributeSetUndoGroup::AttributeSetUndoGroup(HandlerSet& set) : UndoRecord(0) {
    addChildren(*this, set, true);
    addChildren(*this, set, false);
    if (!children.empty()) documentId = children.front()->documentId;
}

AttributeSetUndoGroup::AttributeSetUndoGroup(HandlerSet& set, ItemObject* item, bool firstCollection)
    : UndoRecord(0) {
    // A null item still makes a child, but its empty key resolves to nothing, so undo and redo
    // pass it over.
    children.push_back(std::make_unique<AttributeSetUndoRecord>(set, item, 0, firstCollection));
    documentId = children.front()->documentId;
}

bool AttributeSetUndoGroup::applyUndo(int16_t) {
    if (!isDone()) return false;
    setDone(false);
    // Bypasses the children's applyUndo, so their own done state is not updated; the group's alone
    // guards against a second undo.
    for (auto& child : children) takesOutOnUndo() ? child->dropMembership() : child->restoreMembership();
    return true;
}

bool AttributeSetUndoGroup::applyRedo() {
    if (isDone()) return false;
    setDone(true);
    for (auto& child : children) takesOutOnUndo() ? child->restoreMembership() : child->dropMembership();
    return true;
}

UndoHistory* AttributeSetUndoGroup::history() const {
    // The first child that leads to a history slot decides; children whose item is gone or whose
    // owner is no DocumentItems are skipped.
    for (const auto& child : children) {
        ItemObject* item = resolveMemberKey(child->family, child->key);
        auto* items = item ? dynamic_cast<DocumentItems*>(item->itemOwner()) : nullptr;
        if (items && items->undoHistorySlot()) return *items->undoHistorySlot();
    }
    return nullptr;
}

std::unique_ptr<AttributeSetUndoGroup> setUndoGroupOf(HandlerSet& set) {
    return std::make_unique<AttributeSetUndoGroup>(set);
}

std::unique_ptr<AttributeSetUndoGroup> reversedSetUndoGroupOf(HandlerSet& set) {
    // Call it before the members are taken out: the records come from the entries held at this
    // moment.
    return std::make_unique<ReversedAttributeSetUndoGroup>(set);
}

std::unique_ptr<AttributeSetUndoGroup> setUndoGroupForItem(HandlerSet& set, ItemObject* item, bool firstCollection) {
    return std::make_unique<AttributeSetUndoGroup>(set, item, firstCollection);
}

std::unique_ptr<AttributeSetUndoGroup> reversedSetUndoGroupForItem(HandlerSet& set, ItemObject* item,
                                                                   bool firstCollection) {
    return std::make_unique<ReversedAttributeSetUndoGroup>(set, item, firstCollection);
}
