/*
 * Records changes to the item tree so that they can be undone and redone. Each record reads the
 * state before the change in its constructor and the state after it in finish, so it must be made
 * before the change and finished once the change is done. Items are kept as keys and resolved
 * again when undo or redo runs; a group is reached by climbing from its first leaf. Geometry goes
 * through snapshotTree and restoreTree, and order through lists of keys that orderedByKeys matches
 * against the items present now.
 */
#include "items/item_structure_undo.h"

#include <algorithm>
#include <cstring>

#include "document/item_notification.h"
#include "items/anchored_items.h"
#include "items/current_item.h"
#include "items/group_item.h"
#include "items/group_structure.h"
#include "items/item_object.h"
#include "items/item_utilities.h"
#include "items/stacking_order.h"

namespace {

// An empty list, as for a null spread or an item that is no spread, makes a later restore keep the
// order it finds.
std::vector<NestedItemKey> chainOrder(ItemObject* spread) {
    std::vector<NestedItemKey> order;
    if (!spread || spread->kind != kItemSpread) return order;
    for (ItemObject* at = static_cast<SpreadRecord*>(spread)->firstItem; at; at = at->next)
        order.push_back(nestedItemKeyOf(at));
    return order;
}

}  // namespace

ItemTreeSnapshot snapshotTree(const ItemObject* item) {
    ItemTreeSnapshot s;
    if (!item) return s;
    s.key = itemKeyOf(item);
    std::memcpy(s.outline, item->outline, sizeof s.outline);
    s.shapeCode = item->shapeCode;
    s.rotation = item->rotation;
    s.skew = item->skew;
    for (const ItemObject* member : item->members) s.children.push_back(snapshotTree(member));
    // The items anchored in a text box move with it: they are its children too, farthest
    // (the first anchored) first.
    if (item->kind == kItemTextBox) {
        const std::vector<ItemObject*> run = anchoredRunOf(item);
        for (auto at = run.rbegin(); at != run.rend(); ++at) s.children.push_back(snapshotTree(*at));
    }
    return s;
}

// The children are visited even when the item itself is gone: a snapshot of a group with three
// plain members, of which just the group no longer resolves, still restores the three and answers
// 3.
int32_t restoreTree(const ItemTreeSnapshot& snapshot) {
    int32_t restored = 0;
    if (ItemObject* item = resolveItemKey(snapshot.key)) {
        std::memcpy(item->outline, snapshot.outline, sizeof snapshot.outline);
        item->shapeCode = snapshot.shapeCode;
        item->rotation = snapshot.rotation;
        item->skew = snapshot.skew;
        ++restored;
    }
    for (const ItemTreeSnapshot& child : snapshot.children) restored += restoreTree(child);
    return restored;
}

ItemStructureRecord::ItemStructureRecord(int16_t kind, ItemObject* item)
    : DocumentKindUndoRecord(kind, 0),
      item_(itemKeyOf(item)),
      flagsBefore_(item ? item->groupFlags : 0),
      constrainedBefore_(item ? item->constrained : 0),
      before_(snapshotTree(item)) {
    // Both references start on the same item; they differ only once setRedoItem names another.
    undoItem_.assign(item);
    redoItem_.assign(item);
    ItemObject* current = currentItem();
    if (current && current->kind != kItemSpread) currentAtStart_.assign(current);
    if (!item) return;
    savedShade_ = item->backgroundShade;
    savedStates_ = item->firstFlags & kItemStateBits;
    savedPropertyIndex_ = item->propertyIndex;
}

void ItemStructureRecord::finish() {
    // Taken before the item is looked up, so the current item is recorded even when the change
    // left its own item gone.
    currentAtEnd_.assign(currentItem());
    ItemObject* item = resolveItemKey(item_);
    if (!item) return;
    flagsAfter_ = item->groupFlags;
    constrainedAfter_ = item->constrained;
    after_ = snapshotTree(item);
}

bool ItemStructureRecord::redoItemChosen() const { return undoing() || (!redoing() && canUndo()); }

ItemObject* ItemStructureRecord::recordedItem(bool regroup) {
    ItemReference& chosen = redoItemChosen() ? redoItem_ : undoItem_;
    if (regroup) chosen.regroupMembers();
    return chosen.resolve();
}

ItemObject* ItemStructureRecord::recordItem() const { return (redoItemChosen() ? redoItem_ : undoItem_).resolve(); }

bool ItemStructureRecord::hasRecordedItem() const {
    const ItemReference& chosen = redoItemChosen() ? redoItem_ : undoItem_;
    return chosen.owner() && chosen.itemId() != 0;
}

void ItemStructureRecord::setRedoItem(ItemObject* item) {
    redoItem_.assign(item);
    if (currentAtStart_.sameItemAs(redoItem_)) currentAtStart_.assign(nullptr);
    if (currentAtEnd_.sameItemAs(redoItem_)) currentAtEnd_.assign(nullptr);
}

void ItemStructureRecord::apply(bool undo) {
    ItemObject* item = resolveItemKey(item_);
    if (!item) return;
    item->groupFlags = undo ? flagsBefore_ : flagsAfter_;
    item->constrained = undo ? constrainedBefore_ : constrainedAfter_;
    // These three have no value from after the change, so redo leaves them as it finds them.
    if (undo) {
        item->setItemField4(&savedShade_, nullptr);
        item->firstFlags = static_cast<uint16_t>((item->firstFlags & ~kItemStateBits) | savedStates_);
        item->propertyIndex = savedPropertyIndex_;
    }
    restoreTree(undo ? before_ : after_);
}

void ItemStructureRecord::addRemovedItem(ItemObject* item) {
    if (!item) return;
    RemovedItem removed{newItemSnapshot(item, 0, true), snapshotTree(item)};
    // The copy is captured before the entry joins the list, so a capture that throws leaves no
    // half-made entry for undo to restore.
    removed.item->capture();
    removed_.push_back(std::move(removed));
}

void ItemStructureRecord::undoBody(int16_t) {
    apply(true);
    // Each place was recorded with the earlier removals already made, so the way back runs in
    // reverse: with A removed before B, B returns first and then A. The geometry follows only
    // where the item was really made again.
    for (auto it = removed_.rbegin(); it != removed_.rend(); ++it)
        if (it->item->restore(redoing(), nullptr)) restoreTree(it->tree);
}

void ItemStructureRecord::redoBody() {
    apply(false);
    for (RemovedItem& removed : removed_) removeItemQuietly(removed.item->liveItem());
}

bool removeItemQuietly(ItemObject* item) {
    if (!item) return false;
    // detachItem leaves the other members of an owner block alone while the blocks are bypassed,
    // so partners of this item are not taken along.
    const OwnerBlocksBypass bypass;
    notifyItemChange(item, kItemChangedEvent, 0);
    discardItem(item);
    return true;
}

void ItemCreationRecord::undoCreate(bool withSnapshot) {
    ItemObject* item = resolveItemKey(item_);
    if (!item) return;
    // Geometry and kept copy must both be taken before the removal destroys the item. The geometry
    // is read again at each undo, so redo brings back the item as it stood when last undone.
    tree_ = snapshotTree(item);
    if (!created_) created_ = newItemSnapshot(item, 0, true);
    if (withSnapshot || !created_->storedCopy()) created_->capture();
    removeItemQuietly(item);
}

void ItemCreationRecord::undoBody(int16_t) { undoCreate(true); }

// The flags and geometry of the base record are not applied here; the item comes back from its
// kept copy and then gets the geometry saved by undoCreate.
void ItemCreationRecord::redoBody() {
    if (created_ && created_->restore(redoing(), nullptr)) restoreTree(tree_);
}

// The spread outlives the records of its items' moves: a spread goes with its document,
// and the document's history with it.
ChainPositionRecord::ChainPositionRecord(int16_t kind, ItemObject* item)
    : ItemStructureRecord(kind, item), spread_(spreadOfItem(item)), orderBefore_(chainOrder(spread_)) {}

void ChainPositionRecord::finish() {
    ItemStructureRecord::finish();
    orderAfter_ = chainOrder(spread_);
}

namespace {

// The items of `now` in the order the keys give (items not in `now` passed over), the
// others after them in their own order.
std::vector<ItemObject*> orderedByKeys(const std::vector<ItemObject*>& now, const std::vector<NestedItemKey>& order) {
    // With A, B, C and D present and keys for C, a vanished item and A, the result is C, A, B, D.
    // The second search keeps out an item that two keys lead to. The items present thus each come
    // out once, and both callers rely on that to lose none.
    std::vector<ItemObject*> known;
    for (const NestedItemKey& key : order) {
        ItemObject* item = resolveNestedItemKey(key);
        if (item && std::find(now.begin(), now.end(), item) != now.end() &&
            std::find(known.begin(), known.end(), item) == known.end())
            known.push_back(item);
    }
    for (ItemObject* item : now)
        if (std::find(known.begin(), known.end(), item) == known.end()) known.push_back(item);
    return known;
}

std::vector<NestedItemKey> memberKeys(const ItemObject* group) {
    std::vector<NestedItemKey> keys;
    if (group)
        for (const ItemObject* member : group->members) keys.push_back(nestedItemKeyOf(member));
    return keys;
}

}  // namespace

namespace {

// Puts the spread's top-level items in the order the keys give, the others after them.
bool restoreChainOrder(ItemObject* spread, const std::vector<NestedItemKey>& order) {
    if (!spread || spread->kind != kItemSpread) return false;
    auto* s = static_cast<SpreadRecord*>(spread);
    // The chain is collected in full first, because the loop below overwrites the next links it
    // would have to follow.
    std::vector<ItemObject*> now;
    for (ItemObject* at = s->firstItem; at; at = at->next) now.push_back(at);
    const std::vector<ItemObject*> known = orderedByKeys(now, order);
    // This points at the slot to fill next: first the spread's firstItem, then the next link of
    // the item just placed. Turning A, B, C into C, A, B leaves B last; without the closing null,
    // B would still point to C and the chain would run in a circle.
    ItemObject** link = &s->firstItem;
    for (ItemObject* item : known) {
        *link = item;
        link = &item->next;
    }
    *link = nullptr;
    return true;
}

// Answers the number of members when the item is not among them.
size_t memberPlace(const ItemObject* group, const ItemObject* member) {
    const auto& m = group->members;
    return static_cast<size_t>(std::find(m.begin(), m.end(), member) - m.begin());
}

}  // namespace

bool ChainPositionRecord::restore(const std::vector<NestedItemKey>& order) { return restoreChainOrder(spread_, order); }

GroupJoinRecord::GroupJoinRecord(int16_t kind, ItemObject* group, const std::vector<ItemObject*>& run)
    : DocumentKindUndoRecord(kind, 0), spread_(spreadOfItem(group)), chainBefore_(chainOrder(spread_)),
      groupBefore_(nestedItemKeyOf(group)), stateBefore_(statesOf(group)) {
    for (const ItemObject* item : run) run_.push_back(nestedItemKeyOf(item));
    // The first item speaks for the whole run: its parent is taken as the former group and its
    // index as the place to return to. Without a parent, the run came from the chain.
    if (!run.empty() && run.front()->parent) {
        formerAtStart_ = run.front()->parent;
        formerPlace_ = memberPlace(formerAtStart_, run.front());
    }
}

// Climbs from the group through its enclosing groups and stops at the first parent that is no
// group. applyStates climbs the same way and pairs states with groups by position, so the two must
// keep the same order.
std::vector<GroupJoinRecord::GroupState> GroupJoinRecord::statesOf(const ItemObject* group) {
    std::vector<GroupState> states;
    for (; group && group->kind == kItemGroup; group = group->parent) {
        GroupState& state = states.emplace_back();
        std::memcpy(state.outline, group->outline, sizeof state.outline);
        state.shapeCode = group->shapeCode;
        state.rotation = group->rotation;
        state.skew = group->skew;
        state.states = group->firstFlags & kItemStateBits;
    }
    return states;
}

void GroupJoinRecord::applyStates(ItemObject* group, const std::vector<GroupState>& states) {
    for (const GroupState& state : states) {
        if (!group || group->kind != kItemGroup) return;
        std::memcpy(group->outline, state.outline, sizeof state.outline);
        group->shapeCode = state.shapeCode;
        group->rotation = state.rotation;
        group->skew = state.skew;
        group->firstFlags = static_cast<uint16_t>((group->firstFlags & ~kItemStateBits) | state.states);
        group = group->parent;
    }
}

std::vector<ItemObject*> GroupJoinRecord::runItems() const {
    std::vector<ItemObject*> items;
    for (const NestedItemKey& key : run_) {
        ItemObject* item = resolveNestedItemKey(key);
        // One missing item empties the whole answer, so that undo and redo move the run complete
        // or not at all.
        if (!item) return {};
        items.push_back(item);
    }
    return items;
}

void GroupJoinRecord::finish() {
    const std::vector<ItemObject*> run = runItems();
    // The group is reached through the run, since the join may have given it a new first leaf and
    // groupBefore_ may no longer lead to it.
    ItemObject* group = run.empty() ? nullptr : run.front()->parent;
    if (!group) return;
    groupAfter_ = nestedItemKeyOf(group);
    joinedPlace_ = memberPlace(group, run.front());
    stateAfter_ = statesOf(group);
    // The group the run left, named as it now stands; one left empty may no longer be
    // found, and the run then goes back to the chain.
    if (formerAtStart_) formerGroup_ = nestedItemKeyOf(formerAtStart_);
    formerAtStart_ = nullptr;
}

// Say X joins the group of A and B at place 0. Before the join the group is found from leaf A,
// after it from leaf X. Once the join is undone, X no longer lies in the group, so the key must
// match the side of the change that is in effect.
ItemObject* GroupJoinRecord::recordItem() const {
    return resolveNestedItemKey(undoing() || (!redoing() && canUndo()) ? groupAfter_ : groupBefore_);
}

void GroupJoinRecord::undoBody(int16_t) {
    ItemObject* group = resolveNestedItemKey(groupAfter_);
    const std::vector<ItemObject*> run = runItems();
    // A run that has since moved on to another parent is left where it is.
    if (!group || run.empty() || run.front()->parent != group) return;
    auto* former = dynamic_cast<GroupItem*>(resolveNestedItemKey(formerGroup_));
    if (former) moveRunIntoGroup(*former, run, formerPlace_);
    else moveRunIntoChain(run);
    // The order can be put back only now that the run has left the group, as keys of items outside
    // the chain are passed over. The group states come last because the bounds of groups follow
    // their members.
    restoreChainOrder(spread_, chainBefore_);
    applyStates(group, stateBefore_);
}

void GroupJoinRecord::redoBody() {
    auto* group = dynamic_cast<GroupItem*>(resolveNestedItemKey(groupBefore_));
    const std::vector<ItemObject*> run = runItems();
    if (!group || run.empty()) return;
    // The run goes back to the same member index, and the states are set only when the move
    // answers 0. The chain needs no reordering, since the items that stay in it keep their order.
    if (moveRunIntoGroup(*group, run, joinedPlace_) == 0) applyStates(group, stateAfter_);
}

void ChainPositionRecord::undoBody(int16_t flag) {
    // The removed items must be back in the chain before it is ordered; otherwise their keys would
    // be passed over.
    ItemStructureRecord::undoBody(flag);
    restore(orderBefore_);
}

void ChainPositionRecord::redoBody() {
    ItemStructureRecord::redoBody();
    restore(orderAfter_);
}

NestedItemKey nestedItemKeyOf(const ItemObject* item) {
    if (!item) return {};
    int16_t depth = 0;
    // For an outer group holding an inner group of A and B, then C, the outer group gives leaf A
    // with depth 2, the inner one A with depth 1, and C itself depth 0. An empty group has no leaf
    // to stand for it and is named by its own key with depth 0.
    while (item->kind == kItemGroup && !item->members.empty()) {
        item = item->members.front();
        ++depth;
    }
    return {itemKeyOf(item), depth};
}

ItemObject* resolveNestedItemKey(const NestedItemKey& key) {
    ItemObject* item = resolveItemKey(key.leaf);
    // Climbs one parent for each level and stops with null when a parent is missing.
    for (int16_t level = 0; item && level < key.depth; ++level) item = item->parent;
    return item;
}

MemberOrderRecord::MemberOrderRecord(int16_t kind, ItemObject* group)
    : DocumentKindUndoRecord(kind, 0), orderBefore_(memberKeys(group)),
      flagsBefore_(group ? group->groupFlags : 0), constrainedBefore_(group ? group->constrained : 0) {}

ItemObject* MemberOrderRecord::group() const {
    // One member that still resolves and lies in a group is enough to find it. Until finish has
    // run, orderAfter_ is empty and the members from before the change are used.
    for (const std::vector<NestedItemKey>* order : {&orderAfter_, &orderBefore_})
        for (const NestedItemKey& key : *order)
            if (ItemObject* member = resolveNestedItemKey(key); member && member->parent && member->parent->kind == kItemGroup)
                return member->parent;
    return nullptr;
}

void MemberOrderRecord::finish() {
    ItemObject* g = group();
    if (!g) return;
    orderAfter_ = memberKeys(g);
    flagsAfter_ = g->groupFlags;
    constrainedAfter_ = g->constrained;
}

void MemberOrderRecord::apply(bool undo) {
    ItemObject* g = group();
    if (!g) return;
    g->groupFlags = undo ? flagsBefore_ : flagsAfter_;
    g->constrained = undo ? constrainedBefore_ : constrainedAfter_;
    const std::vector<ItemObject*> now(g->members.begin(), g->members.end());
    const std::vector<ItemObject*> ordered = orderedByKeys(now, undo ? orderBefore_ : orderAfter_);
    // Writes over the members in place, which needs exactly as many items as the group holds;
    // orderedByKeys gives that by appending the members its keys do not name.
    std::copy(ordered.begin(), ordered.end(), g->members.begin());
}

void MemberOrderRecord::undoBody(int16_t) { apply(true); }

void MemberOrderRecord::redoBody() { apply(false); }
