/*
 * Provides the default behaviour of a single undo record and the compound action that holds the
 * records of one operation in a linked list. While open, an action merges each incoming record
 * into its newest one or puts it at the head; closing the last level compacts the list by further
 * merges. Undo walks the list from the newest record and reverses it on the way, so that redo can
 * walk the same links from the oldest. A node owns its record and the rest of the chain, so links
 * and records must be detached before a node is deleted alone.
 */
#include "undo/undo_record.h"

#include <vector>

#include "toolbox/object_refs.h"
#include "undo/kind_undo_record.h"
#include "undo/undo_history.h"
#include "undo/undo_kinds.h"
#include "undo/undo_stack.h"

// A module may hold a reference to a step it was given; it names nothing once the step goes.
UndoRecord::~UndoRecord() {
    if (ObjectHasRef(this)) ObjectRefRelease(this);
}

void UndoRecord::enterHistory() { assignSerial(); }

int32_t UndoRecord::assignSerial() {
    serial_ = takeHistorySerial();
    return serial_;
}

bool UndoRecord::undoMenuText(std::string& text) const {
    text.clear();
    return canUndo() && describe(true, text);
}

bool UndoRecord::redoMenuText(std::string& text) const {
    text.clear();
    return canRedo() && describe(false, text);
}

// With -1 as the item value, texts that name an item fall back to "Item".
bool UndoRecord::describe(bool forUndo, std::string& text) const {
    text.clear();
    return forUndo ? undoKindText(undoKind(), -1, text) : redoKindText(undoKind(), -1, text);
}

// These defaults refuse: the incoming record is untouched and stays with the caller.
bool UndoRecord::absorb(UndoRecord*&) { return false; }
bool UndoRecord::makesRedundant(const UndoRecord&) const { return false; }
bool UndoRecord::mergeFollowing(UndoRecord*&) { return false; }

bool UndoRecord::applyRedo() {
    setDone(true);
    return true;
}

bool UndoRecord::applyUndo(int16_t) {
    setDone(false);
    return true;
}

UndoActionNode::~UndoActionNode() {
    delete record_;
    // The chain is deleted by a loop, not by recursion, so a list of 10,000 records does
    // not nest 10,000 destructor calls.
    UndoActionNode* next = next_;
    while (next) {
        UndoActionNode* after = next->next_;
        // Cut first, so that the destructor called by the next line finds no chain to delete.
        next->next_ = nullptr;
        delete next;
        next = after;
    }
}

void UndoActionNode::removeNextNode() {
    UndoActionNode* gone = next_;
    if (!gone) return;
    next_ = gone->next_;
    // Without this the deleted node would take the rest of the list with it, which this node now
    // links to.
    gone->next_ = nullptr;
    delete gone;
}

// For A, B, C with previous null, the call on A answers B and leaves previous at A; the call on B
// answers C and leaves previous at B, followed by A.
UndoActionNode* UndoActionNode::reverseStep(UndoActionNode*& previous) {
    UndoActionNode* oldNext = next_;
    next_ = previous;
    previous = this;
    return oldNext;
}

UndoRecord* UndoActionNode::releaseRecord() {
    UndoRecord* r = record_;
    record_ = nullptr;
    return r;
}

UndoAction::~UndoAction() { dropRecords(); }

void UndoAction::dropRecords() {
    // Record destructors can run other code, such as a module's dispose handler, so undo is
    // suspended around them. Deleting the head deletes the whole chain.
    suspendUndo(1);
    delete head_;
    suspendUndo(0);
    head_ = nullptr;
    count_ = 0;
}

void UndoAction::prepend(UndoRecord* record) {
    head_ = new UndoActionNode(record, head_);
    ++count_;
}

// Unlinks every node whose record `drop` selects; release keeps those records alive.
void UndoAction::unlinkIf(const std::function<bool(UndoRecord*)>& drop, bool release) {
    UndoActionNode* previous = nullptr;
    UndoActionNode* node = head_;
    while (node) {
        UndoActionNode* next = node->nextNode();
        if (drop(node->nodeRecord())) {
            if (previous)
                previous->setNextNode(next);
            else
                head_ = next;
            // The node's destructor deletes whatever follows it, so the link is cut before the
            // delete.
            node->setNextNode(nullptr);
            if (release) node->releaseRecord();
            delete node;
            --count_;
        } else {
            previous = node;
        }
        node = next;
    }
}

void UndoAction::eraseIf(const std::function<bool(UndoRecord*)>& drop) { unlinkIf(drop, false); }

bool UndoAction::release(const UndoRecord* record) {
    bool found = false;
    unlinkIf([&](UndoRecord* r) {
        if (found || r != record) return false;
        found = true;
        return true;
    }, true);
    return found;
}

UndoRecord* UndoAction::unwrapSingle() {
    if (count_ != 1) return nullptr;
    // The record leaves its node first and survives the delete below; the caller then owns it.
    UndoRecord* r = head_->releaseRecord();
    delete head_;
    head_ = nullptr;
    count_ = 0;
    return r;
}

void UndoAction::reverseList() {
    UndoActionNode* previous = nullptr;
    for (UndoActionNode* node = head_; node;) node = node->reverseStep(previous);
    head_ = previous;
}

bool UndoAction::close(bool compact) {
    // An action that was never opened closes at the first call. After two open() calls, the first
    // close answers false and the second true.
    if (openCount_ <= 0) openCount_ = 1;
    if (--openCount_ != 0) return false;
    // An overflowed action is incomplete and cannot be undone, so its records go. The history is
    // cleared too, since older entries would otherwise be undone on top of a change that left no
    // record.
    if (overflow_) {
        dropRecords();
        UndoHistory* h = currentUndoHistory();
        if (applicationPhaseFinished() && h) h->clear();
    } else if (compact) {
        compactList();
    }
    closed_ = true;
    return true;
}

namespace {
bool isItemRecord(const UndoRecord* r) { return dynamic_cast<const ItemUndoRecord*>(r) != nullptr; }

// For each item record in list order, every later item record that it merges away goes.
// Every pair is compared (the pass is skipped for long lists); the item records are
// found once, not at each comparison, and the merged nodes are unlinked in one walk.
void matchingPass(UndoAction& action) {
    std::vector<UndoActionNode*> items;
    for (UndoActionNode* node = action.head(); node; node = node->nextNode())
        if (isItemRecord(node->nodeRecord())) items.push_back(node);
    bool merged = false;
    for (size_t x = 0; x < items.size(); ++x) {
        UndoRecord* keeper = items[x]->nodeRecord();
        // A null record marks a node that an earlier keeper has already merged; the nodes
        // themselves stay until the walk at the end.
        if (!keeper) continue;
        for (size_t y = x + 1; y < items.size(); ++y) {
            UndoRecord* next = items[y]->nodeRecord();
            if (next && keeper->mergeFollowing(next)) {
                items[y]->releaseRecord();  // mergeFollowing deleted it
                merged = true;
            }
        }
    }
    if (merged) action.eraseIf([](UndoRecord* r) { return r == nullptr; });
}
}  // namespace

void UndoAction::compactList() {
    // The count before any merging decides about the matching passes: a list of 5,000 that shrinks
    // to 10 still skips them.
    const int32_t n = count_;
    suspendUndo(1);
    // Oldest first, because mergeFollowing expects the later record as its argument.
    reverseList();
    bool anyStep = false;
    for (UndoActionNode* node = head_; node; node = node->nextNode()) {
        // A keeper goes on swallowing neighbours until one is refused: if A takes B, it is offered
        // C next.
        while (UndoActionNode* follower = node->nextNode()) {
            UndoRecord* next = follower->nodeRecord();
            if (!node->nodeRecord()->mergeFollowing(next)) break;
            // mergeFollowing has deleted the record, so the node must forget it or removeNextNode
            // would delete it again.
            follower->releaseRecord();
            node->removeNextNode();
            --count_;
        }
        if (node->nodeRecord()->isStep()) anyStep = true;
    }
    // Kind 0 has no menu text, so an action without any step shows none.
    if (!anyStep) setUndoKind(0);
    if (n < kMatchingPassLimit) matchingPass(*this);
    // Back to newest first, the order that applyUndo needs. In the second pass the record offered
    // as following is therefore the older one, and undoMergeReversePass is 1 for just that time.
    reverseList();
    undoMergeReversePass = 1;
    if (n < kMatchingPassLimit) matchingPass(*this);
    undoMergeReversePass = 0;
    suspendUndo(0);
}

bool UndoAction::absorb(UndoRecord*& incoming) {
    // Record 10,001 sets the overflow. That record and later ones are deleted, yet the answer is
    // true, because the caller no longer owns them.
    if (!overflow_ && count_ >= kMaxRecords) overflow_ = true;
    if (overflow_) {
        deleteUndoRecord(incoming);
        return true;
    }
    UndoRecord* first = innerRecord();
    if (isOpen()) {
        if (first && first->mergeFollowing(incoming)) return true;
        prepend(incoming);
        return true;
    }
    // A closed action adds no nodes; it takes a record only if its head record merges it. On false
    // the caller keeps the record.
    return first && first->mergeFollowing(incoming);
}

bool UndoAction::isStep() const {
    for (UndoActionNode* node = head_; node; node = node->nextNode())
        if (node->nodeRecord()->isStep()) return true;
    return false;
}

UndoHistory* UndoAction::history() const {
    UndoHistory* common = nullptr;
    bool first = true;
    for (UndoActionNode* node = head_; node; node = node->nextNode()) {
        UndoHistory* h = node->nodeRecord()->history();
        // Records without a history have no say. The others are reduced to one enclosing history,
        // and the action has none as soon as two of them share none.
        if (!h) continue;
        common = first ? h : enclosingHistory(common, h);
        first = false;
        if (!common) return nullptr;
    }
    return common;
}

bool UndoAction::forgetHistory(UndoHistory* history) {
    // Each record drops its own part, and those with nothing left are deleted. False tells the
    // owner that the action is now empty.
    eraseIf([&](UndoRecord* r) { return !r->forgetHistory(history); });
    return count_ > 0;
}

void UndoAction::addItem(ItemObject* item) {
    if (UndoRecord* r = innerRecord()) r->addItem(item);
}

bool UndoAction::equals(const UndoRecord& other) const {
    const auto* o = dynamic_cast<const UndoAction*>(&other);
    if (!o || o->count_ != count_) return false;
    // Only a is tested for the end, which is enough because the counts are equal. The same records
    // in another order are not equal.
    for (UndoActionNode *a = head_, *b = o->head_; a; a = a->nextNode(), b = b->nextNode())
        if (!a->nodeRecord()->equals(*b->nodeRecord())) return false;
    return true;
}

// The head record answers for the whole action, as walkList moves all records or none. An empty
// action can be neither undone nor redone.
bool UndoAction::canRedo() const { return innerRecord() && innerRecord()->canRedo(); }
bool UndoAction::canUndo() const { return innerRecord() && innerRecord()->canUndo(); }

// Walks the list from its head, reversing it as it goes, and applies each record; on a
// failure walks back over the records already applied with the opposite call, which
// restores the order the list had.
bool UndoAction::walkList(bool undo, int16_t flag) {
    UndoActionNode* done = nullptr;
    UndoActionNode* node = head_;
    while (node) {
        UndoRecord* r = node->nodeRecord();
        if (!(undo ? r->applyUndo(flag) : r->applyRedo())) {
            // Undoing C, B, A with A failing leaves done at B, then C. B and C are redone in that
            // order, and the list is C, B, A again. The failing record is not called back, so it
            // must return false with its change still as it was.
            UndoActionNode* rest = node;
            while (done) {
                if (undo)
                    done->nodeRecord()->applyRedo();
                else
                    done->nodeRecord()->applyUndo(1);
                done = done->reverseStep(rest);
            }
            head_ = rest;
            return false;
        }
        node = node->reverseStep(done);
    }
    head_ = done;
    setDone(!undo);
    return true;
}

// Newest first; the list is left oldest first.
bool UndoAction::applyUndo(int16_t flag) { return canUndo() && walkList(true, flag); }
// Oldest first; the list is left newest first again.
bool UndoAction::applyRedo() { return canRedo() && walkList(false, 0); }

bool UndoAction::describe(bool forUndo, std::string& text) const {
    text.clear();
    if (forUndo ? !canUndo() : !canRedo()) return false;
    // The first item record from the head names the item: the newest for undo, the oldest for
    // redo, since undoing reversed the list. Without one, 0 gives "Item".
    int32_t itemValue = 0;
    for (UndoActionNode* node = head_; node; node = node->nextNode()) {
        if (const auto* r = dynamic_cast<const KindUndoRecord*>(node->nodeRecord());
            r && isItemRecord(r)) {
            itemValue = r->itemTextValue();
            break;
        }
    }
    return forUndo ? undoKindText(undoKind(), itemValue, text)
                   : redoKindText(undoKind(), itemValue, text);
}
