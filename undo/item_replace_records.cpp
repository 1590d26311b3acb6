/*
 * Keeps the states of items around a change and puts them back on undo and redo. A record
 * snapshots its subject and the items added to it; an undo with a nonzero flag and no after_ yet
 * also captures the changed states, before it restores the old ones, for redo to use. The delete,
 * rebuild and create records build on this path and differ in their after reference and in what
 * they discard. Once live_ is false the subject is left alone and only the other snapshots are
 * replayed. gone_ merely points at snapshots that added_ owns.
 */
#include "undo/item_replace_records.h"

#include <algorithm>

#include "document/current_document.h"
#include "document/document_record.h"
#include "document/document_table.h"
#include "items/item_attributes.h"
#include "items/item_change.h"
#include "items/item_key.h"
#include "items/item_object.h"
#include "items/item_reference.h"
#include "items/item_structure.h"
#include "undo/undo_stack.h"

// While this is nonzero, records take no further items unless their takesItemsDuringGroupRecalc
// says otherwise.
uint8_t groupRecalcAfterDelete = 0;

namespace {

UndoHistory* historyOfDocumentId(int32_t documentId) {
    DocumentRecord* document = openDocumentOfId(documentId);
    return document ? undoHistoryOf(document) : nullptr;
}

bool sameKey(const ItemKey& a, const ItemKey& b) { return !itemKeysDiffer(a, b); }

// Compares owner and id, not the object's address, so a snapshot still matches when another object
// stands under the same owner and id.
bool namesItem(const ItemSnapshot& snapshot, const ItemObject* item) {
    return item && snapshot.owner() == item->itemOwner() && snapshot.itemId() == item->itemId;
}

// The item an operation is about: the outermost group when the item lies in an anchored
// group, so that the whole anchored group is kept.
ItemObject* snapshotSubject(ItemObject* item) {
    ItemObject* top = topmostParent(item);
    return top != item && top->anchorNumber != 0 ? top : item;
}

}  // namespace

// Both references start on the subject; derived records change the after one. The primary snapshot
// is only created here and captured in afterPush, whereas members of an ownerless selection go
// through addItem, which captures them at once.
ItemReplaceRecord::ItemReplaceRecord(int16_t kind, int16_t detail, ItemObject* item)
    : ItemUndoRecord(kind, detail, item) {
    if (!item) return;
    // An item with document id -1 is its own subject; the climb to an anchored outermost group is
    // for items of a document.
    ItemObject* subject = item->itemDocumentId() == -1 ? item : snapshotSubject(item);
    setBeforeReference(itemKeyOf(subject));
    setAfterReference(itemKeyOf(subject));
    itemKind_ = subject->kind;
    if (isFlaggedGroup(subject)) selection_.assign(subject);
    // An item that no owner finds by its id cannot be found again to be snapshotted or
    // replaced; the record then keeps no snapshot of it. A selection is such an item, no
    // item of the layout: what a change of it changes are its members, kept each as an
    // item the change touched.
    if (!subject->itemOwner()) {
        if (isFlaggedGroup(subject))
            for (ItemObject* member : subject->members) addItem(member);
        return;
    }
    if (subject->itemDocumentId() == -1) primary_ = std::make_unique<FreeItemSnapshot>(subject, detail);
    else primary_ = std::make_unique<SpreadItemSnapshot>(subject, detail, true);
}

// Without an item there is no primary snapshot, so the record starts out empty and restores only
// what addItem brings it.
ItemReplaceRecord::ItemReplaceRecord(int16_t kind, int16_t detail, DocumentItems* itemSet)
    : ItemUndoRecord(kind, detail, itemSet) {}

// The change list is held by a plain pointer that this record owns from takeChangeList on.
ItemReplaceRecord::~ItemReplaceRecord() { delete dependent_; }

// The bit lets the capture happen once; a second call would otherwise overwrite the state before
// the change with a later one.
void ItemReplaceRecord::afterPush() {
    if (recordFlags_ & kCapturedBit) return;
    recordFlags_ |= kCapturedBit;
    if (primary_) primary_->capture();
}

bool ItemReplaceRecord::ignoresItems() const {
    // addItemToUndoRecord suspends recording itself while the record takes the item (state
    // word 2); only a suspension beyond that one keeps the item out.
    const int16_t ownSuspension = undoStateWord == kUndoRedoing ? 1 : 0;
    // In state kUndoRedoing a suspend count of 1 is the record's own and the item is taken, while
    // 2 keeps it out. In other states 1 is already enough to keep it out.
    return undoSuspendCount > ownSuspension || (!takesItemsDuringGroupRecalc() && groupRecalcAfterDelete);
}

bool ItemReplaceRecord::hasAdded(const ItemObject* item) const {
    return std::any_of(added_.begin(), added_.end(), [&](const auto& s) { return namesItem(*s, item); });
}

// The first snapshot of an item wins: a later call for the same owner and id, or for the primary
// item, is dropped, so the earliest state is the one undo restores.
void ItemReplaceRecord::addItem(ItemObject* item) {
    if (!item || !item->itemOwner() || ignoresItems()) return;
    if ((primary_ && namesItem(*primary_, item)) || hasAdded(item)) return;
    auto snapshot = newItemSnapshot(item, detail(), false);
    snapshot->capture();
    added_.push_back(std::move(snapshot));
}

// addItem refuses duplicates, so equal counts with each item found on the other side mean the same
// set, in whatever order the items were added.
bool ItemReplaceRecord::hasSameItems(const ItemReplaceRecord& other) const {
    if (added_.size() != other.added_.size()) return false;
    for (const auto& mine : added_) {
        const bool found = std::any_of(other.added_.begin(), other.added_.end(), [&](const auto& theirs) {
            return mine->owner() == theirs->owner() && mine->itemId() == theirs->itemId();
        });
        if (!found) return false;
    }
    return true;
}

// Compares the stored references as they stand and ignores the detail. A record that has lost its
// subject never matches this way, though sameChange can still accept it.
bool ItemReplaceRecord::sameTarget(const UndoRecord& other) const {
    const auto* incoming = dynamic_cast<const ItemReplaceRecord*>(&other);
    if (!live_ || !incoming || incoming->undoKind() != undoKind()) return false;
    return sameKey(beforeReference(), incoming->beforeReference()) &&
           sameKey(afterReference(), incoming->afterReference()) && hasSameItems(*incoming);
}

bool ItemReplaceRecord::sameChange(const UndoRecord& other) const {
    const auto* incoming = dynamic_cast<const ItemReplaceRecord*>(&other);
    if (!incoming || incoming->undoKind() != undoKind() || incoming->detail() != detail()) return false;
    // Each reference must name the item that the incoming one names now; an empty or
    // gone item matches only an empty reference.
    const auto matches = [](const ItemKey& mine, const ItemKey& theirs) {
        ItemObject* now = resolveItemKey(theirs);
        if (!now) return !mine.owner && !mine.itemId;
        return mine.owner == now->itemOwner() && mine.itemId == now->itemId;
    };
    return matches(beforeReference(), incoming->beforeReference()) &&
           matches(afterReference(), incoming->afterReference()) && hasSameItems(*incoming);
}

// On true the incoming record has been deleted and the caller's pointer set to null; this record
// stays with its older before state, so one undo goes back past both changes. On false the
// incoming record is untouched. During the reverse pass only sameChange can merge.
bool ItemReplaceRecord::absorb(UndoRecord*& incoming) {
    if (!incoming || !isUndoActionOpen() || detail() == kNeverMergeDetail) return false;
    const auto* other = dynamic_cast<const ItemReplaceRecord*>(incoming);
    if (!other || other->detail() == kNeverMergeDetail) return false;
    if (!((!undoMergeReversePass && sameTarget(*other)) || sameChange(*other))) return false;
    delete incoming;
    incoming = nullptr;
    return true;
}

// The last added item that is still live decides, since each match overwrites the one before. The
// typeid test accepts exactly SpreadItemSnapshot, not classes derived from it. Without such an
// item or an open document for it, the base class answers.
UndoHistory* ItemReplaceRecord::history() const {
    const ItemSnapshot* named = nullptr;
    for (const auto& s : added_) {
        const ItemSnapshot& snapshot = *s;
        if (typeid(snapshot) == typeid(SpreadItemSnapshot) && s->liveItem()) named = s.get();
    }
    if (named)
        if (UndoHistory* h = historyOfDocumentId(named->documentId())) return h;
    return ItemUndoRecord::history();
}

bool ItemReplaceRecord::forgetHistory(UndoHistory* history) {
    const auto belongs = [&](const ItemSnapshot* s) { return historyOfDocumentId(s->documentId()) == history; };
    // gone_ has to be filtered before added_, because its pointers lead into snapshots that the
    // next statement destroys.
    std::erase_if(gone_, belongs);
    std::erase_if(added_, [&](const auto& s) { return belongs(s.get()); });
    std::erase_if(afterAdded_, [&](const auto& s) { return belongs(s.get()); });
    // Losing the subject's history does not empty the record: snapshots that belong to other
    // documents stay and can still be undone.
    if (live_ && ItemUndoRecord::history() == history) {
        live_ = false;
        primary_.reset();
        after_.reset();
        delete dependent_;
        dependent_ = nullptr;
    }
    return history != ItemUndoRecord::history();
}

// Takes ownership in both branches, so the caller must not use or delete the list afterwards.
// Merged changes go behind those already held.
void ItemReplaceRecord::takeChangeList(ItemChangeList* list) {
    if (!list) return;
    if (!dependent_) {
        dependent_ = list;
        return;
    }
    dependent_->changes.insert(dependent_->changes.end(), list->changes.begin(), list->changes.end());
    // Emptied before the delete, so that the list's destructor finds none of the entries that are
    // now held here.
    list->changes.clear();
    delete list;
}

// A record without its subject skips the base class's sequence: it runs the body directly and sets
// the done state itself, which canUndo and canRedo depend on for the next step.
bool ItemReplaceRecord::applyUndo(int16_t flag) {
    if (live_) return ItemUndoRecord::applyUndo(flag);
    if (!canUndo()) return false;
    undoBody(flag);
    setDone(false);
    return true;
}

bool ItemReplaceRecord::applyRedo() {
    if (live_) return ItemUndoRecord::applyRedo();
    if (!canRedo()) return false;
    redoBody();
    setDone(true);
    return true;
}

void ItemReplaceRecord::beforeUndo(int16_t flag) {
    if (!live_) return;
    ItemUndoRecord::beforeUndo(flag);
    // The region test of the layout view: an item passes it while it lies on its spread.
    ItemObject* item = resolveItemKey(activeReference());
    // Set or cleared afresh on each undo, so an item that is gone or off its spread does not keep
    // the bit from an earlier step.
    recordFlags_ = item && item->spreadLink ? (recordFlags_ | kRegionTestBit) : (recordFlags_ & ~kRegionTestBit);
}

void ItemReplaceRecord::beforeRedo() {
    if (!live_) return;
    ItemUndoRecord::beforeRedo();
    ItemObject* item = resolveItemKey(activeReference());
    recordFlags_ = item && item->spreadLink ? (recordFlags_ | kRegionTestBit) : (recordFlags_ & ~kRegionTestBit);
}

// Prefers the stored selection when it matches the active reference, because that one carries the
// members and can regroup them. A selection id of 0 means that none was stored.
ItemReference ItemReplaceRecord::activeItemReference() const {
    const ItemKey& active = activeReference();
    if (selection_.itemId() && selection_.owner() == active.owner && selection_.itemId() == active.itemId)
        return selection_;
    return ItemReference(resolveItemKey(active));
}

void ItemReplaceRecord::regroupSelection(const ItemKey& reference) {
    if (selection_.itemId() && selection_.owner() == reference.owner && selection_.itemId() == reference.itemId)
        selection_.regroupMembers();
}

// Runs backwards, so the item added last is restored first: after adding A and then B, B goes back
// before A. The after states are replayed forwards.
void ItemReplaceRecord::restoreAdded() {
    for (auto it = added_.rbegin(); it != added_.rend(); ++it) (*it)->restore(redoing(), nullptr);
}

void ItemReplaceRecord::restoreAfterStates() {
    for (const auto& s : afterAdded_) s->restore(redoing(), nullptr);
}

void ItemReplaceRecord::undoBody(int16_t flag) {
    if (live_) regroupSelection(activeReference());
    ItemObject* changed = live_ ? resolveItemKey(activeReference()) : nullptr;
    // The current states must be captured before restoreAdded, which replaces them. With a zero
    // flag nothing is captured, and redo has only what an earlier undo kept.
    if (!after_ && flag) {
        if (live_ && changed && changed->itemOwner()) {
            after_ = newItemSnapshot(changed, detail(), true);
            after_->capture();
        }
        for (const auto& s : added_) {
            ItemObject* item = s->liveItem();
            if (!item) {
                // The change removed this item, so there is no after state to keep. Undo brings it
                // back, and redo discards it again through this pointer.
                gone_.push_back(s.get());
                continue;
            }
            auto state = newItemSnapshot(item, detail(), false);
            state->capture();
            afterAdded_.push_back(std::move(state));
        }
    }
    restoreAdded();
    if (live_) {
        if (primary_) {
            // Taken before the restore, while the active reference still leads to the item that is
            // to be replaced.
            const ItemReference replaced = activeItemReference();
            primary_->restore(redoing(), &replaced);
        }
        if (dependent_) dependent_->revert();
        regroupSelection(beforeReference());
    }
    ItemUndoRecord::undoBody(flag);
}

// Goes through the steps of undoBody in the opposite order: dependent changes first, then the
// added items, and the subject last.
void ItemReplaceRecord::redoBody() {
    if (live_ && dependent_) dependent_->apply();
    for (ItemSnapshot* s : gone_) discardItem(s->liveItem());
    restoreAfterStates();
    if (live_ && after_) {
        const ItemReference replaced = activeItemReference();
        after_->restore(redoing(), &replaced);
    }
    if (live_) regroupSelection(afterReference());
    ItemUndoRecord::redoBody();
}

// Deletion.

ItemDeleteRecord::ItemDeleteRecord(int16_t kind, int16_t detail, ItemObject* item)
    : ItemReplaceRecord(kind, detail, item) {
    // An empty after reference says that no item remains once the change is done; sameChange
    // matches it with an incoming reference that resolves to nothing.
    setAfterReference({});
}

ItemDeleteRecord::ItemDeleteRecord(int16_t kind, int16_t detail, DocumentItems* itemSet)
    : ItemReplaceRecord(kind, detail, itemSet) {
    setAfterReference({});
}

// Repeats the steps of ItemReplaceRecord::redoBody instead of calling it, because the subject is
// discarded here where the base would restore an after state.
void ItemDeleteRecord::redoBody() {
    if (live_ && dependent_) dependent_->apply();
    // An id that resolves to nothing is still let through: it may name a selection whose members
    // lie loose, and regroupMembers has to run before resolve can find it.
    if (resolveItemKey(activeReference()) || activeReference().itemId) {
        ItemReference reference = activeItemReference();
        reference.regroupMembers();
        ItemObject* item = reference.resolve();
        // A deletion that took the anchor out of the text (undo put it back) takes it
        // out again.
        if (auto* snapshot = dynamic_cast<SpreadItemSnapshot*>(primary_.get()); snapshot && snapshot->anchorPutBack())
            removeItemAnchor(item);
        discardItem(item);
    }
    for (ItemSnapshot* s : gone_) discardItem(s->liveItem());
    restoreAfterStates();
    ItemUndoRecord::redoBody();
}

// Empties the after reference again once the undo has run, so the record goes on describing a
// deletion.
void ItemDeleteRecord::afterUndo(int16_t flag) {
    setAfterReference({});
    ItemUndoRecord::afterUndo(flag);
}

// Rebuilding.

void ItemRebuildRecord::undoBody(int16_t flag) {
    // The base body must come first, as it finds the changed item through the record's references.
    // Afterwards both references name the item that undo put back.
    ItemReplaceRecord::undoBody(flag);
    setAfterReference(beforeReference());
}

// Creation.

ItemCreateRecord::~ItemCreateRecord() = default;

// Captures at once, so the item must already be in the state that redo should recreate. An entry
// goes into createdSelections_ even when the item is no selection, which keeps both vectors in
// step by index.
void ItemCreateRecord::addCreatedItem(ItemObject* item, bool withOwnerBlocks) {
    if (!item) return;
    auto snapshot = std::make_unique<SpreadItemSnapshot>(item, detail(), withOwnerBlocks);
    snapshot->capture();
    created_.push_back(std::move(snapshot));
    ItemReference selection;
    if (isFlaggedGroup(item)) selection.assign(item);
    createdSelections_.push_back(std::move(selection));
}

// The older states go back first and the created items are discarded after that; redoBody mirrors
// this by recreating them before the base body runs.
void ItemCreateRecord::undoBody(int16_t flag) {
    ItemReplaceRecord::undoBody(flag);
    for (size_t i = 0; i < created_.size(); ++i) {
        // A selection made by the change goes with its members, also when a redo left
        // them loose.
        createdSelections_[i].regroupMembers();
        discardItem(created_[i]->liveItem());
    }
}

void ItemCreateRecord::redoBody() {
    for (size_t i = 0; i < created_.size(); ++i) {
        created_[i]->restore(redoing(), nullptr);
        createdSelections_[i].regroupMembers();
    }
    ItemReplaceRecord::redoBody();
}

bool ItemCreateRecord::forgetHistory(UndoHistory* history) {
    // Counts down so that erasing does not shift entries still to be visited: three items are
    // visited as 2, 1, 0, and an empty vector ends the loop at once. Both vectors lose the same
    // index.
    for (size_t i = created_.size(); i-- > 0;) {
        if (historyOfDocumentId(created_[i]->documentId()) != history) continue;
        created_.erase(created_.begin() + static_cast<std::ptrdiff_t>(i));
        createdSelections_.erase(createdSelections_.begin() + static_cast<std::ptrdiff_t>(i));
    }
    return ItemReplaceRecord::forgetHistory(history);
}

// The caller gets a new record to own, or null for a kind not listed. Without an item the record
// is tied to the current document's item set, which is null when no document is current.
UndoRecord* makeItemReplaceRecord(int16_t kind, int16_t detail, ItemObject* item) {
    DocumentItems* itemSet = nullptr;
    if (!item) {
        DocumentRecord* document = currentDocument();
        itemSet = document ? document->documentItemSet() : nullptr;
    }
    switch (kind) {
        case kItemReplaceKind:
            return item ? new ItemReplaceRecord(kind, detail, item) : new ItemReplaceRecord(kind, detail, itemSet);
        case kItemDeleteKind:
            return item ? new ItemDeleteRecord(kind, detail, item) : new ItemDeleteRecord(kind, detail, itemSet);
        case kItemRebuildKind:
            return item ? new ItemRebuildRecord(kind, detail, item) : new ItemRebuildRecord(kind, detail, itemSet);
        case kItemCreateKind:
            return item ? new ItemCreateRecord(kind, detail, item) : new ItemCreateRecord(kind, detail, itemSet);
        default: return nullptr;
    }
}

void deleteItemWithUndo(ItemObject* item, int16_t detail) {
    if (!item) return;
    // The group has to open while the item still exists, since a delete record reads its owner, id
    // and kind when it is built.
    beginUndoGroup(kItemDeleteKind, detail, item);
    discardItem(item);
    endUndoGroup();
}
