/*
 * Keeps undo records in a tree of histories (manager, projects, documents) and moves a boundary
 * between the undo side and the redo side of each. A history sees a timeline merged by serial from
 * its own entries and those of its ancestors, while deletions and cascaded undo reach down into
 * the histories below it. Commands take a snapshot of that timeline, then call undoEntry or
 * redoEntry on each pair's holder inside a step bracket. A checkpoint sets redo entries aside so
 * that a later revert can bring them back. Binary searches throughout rely on entries_ staying in
 * ascending serial order.
 */
#include "undo/undo_history.h"

#include <algorithm>
#include <climits>
#include <map>

#include "document/current_document.h"
#include "document/document_record.h"
#include "document/document_table.h"
#include "items/document_switch.h"
#include "modules/app_preferences.h"
#include "toolbox/alerts.h"
#include "toolbox/api_error.h"
#include "undo/undo_commands.h"
#include "undo/undo_record.h"
#include "undo/undo_stack.h"

namespace {
int32_t gSerialCounter = 0;
// Borrowed, not owned. While it is null, the manager and projects report no children and a
// document's history has no parent, so each document history stands alone.
const ProjectHistoryLinks* gLinks = nullptr;

// The map is allocated once and not deleted, so no project history is torn down by static
// destruction at exit.
std::map<int32_t, std::unique_ptr<ProjectHistoryOwner>>& projectOwners() {
    static auto* owners = new std::map<int32_t, std::unique_ptr<ProjectHistoryOwner>>;
    return *owners;
}

bool bySerial(const UndoEntry& a, const UndoEntry& b) {
    return a.record->serialId() < b.record->serialId();
}

// Merges a sorted run into a sorted vector.
void mergeInto(UndoEntries& out, UndoEntries&& more) {
    if (more.empty()) return;
    // The old size marks where the second run starts and must be read before the insert. {2, 7}
    // with {4} becomes {2, 7, 4} and is then merged to {2, 4, 7}; both runs must already be
    // sorted.
    const auto middle = static_cast<ptrdiff_t>(out.size());
    out.insert(out.end(), more.begin(), more.end());
    std::inplace_merge(out.begin(), out.begin() + middle, out.end(), bySerial);
}

int32_t preferenceStepLimit() {
    // No preference record loaded: the history keeps every entry.
    if (!appPreferences()) return -1;
    // The limit is a signed 16-bit word stored low byte first. Bytes 0x14 0x00 give 20, and 0xFF
    // 0xFF give -1, which enforceStepLimit treats as no limit.
    const int32_t at = kPrefUndoStepLimitWord * 2;
    const auto word = static_cast<int16_t>(appPreferenceByte(at) | appPreferenceByte(at + 1) << 8);
    return word;
}

// The cast is unchecked: each history reached through an owner must be a LinkedUndoHistory.
LinkedUndoHistory* linked(UndoHistory* h) { return static_cast<LinkedUndoHistory*>(h); }

// Thrown out of runSteps once a failure inside the steps has been handled.
struct HistoryStepsFailed {};

}  // namespace

// The pairs of a timeline that a multi-step operation may visit, taken once at its start
// and read by timeline index.
struct TimelineSnapshot {
    UndoEntries pairs;
    int32_t base = 0;  // the timeline index of pairs[0]
    int32_t size = 0;  // the whole timeline's size
    // With base 7, timeline index 9 reads pairs[2]. Nothing checks that the index lies within the
    // pairs taken.
    const UndoEntry& operator[](int32_t i) const { return pairs[static_cast<size_t>(i - base)]; }
};
// The first serial is 1, clear of the -1 that means no boundary or no checkpoint. Histories draw
// their own serials here, and hasNewerAncestorSteps compares those with record serials, so the two
// must share one sequence.
int32_t takeHistorySerial() { return ++gSerialCounter; }

void setProjectHistoryLinks(const ProjectHistoryLinks* links) { gLinks = links; }
const ProjectHistoryLinks* projectHistoryLinks() { return gLinks; }

// Filters.
bool UndoEntryFilter::window(const UndoHistory*, int32_t& first, int32_t& last) const {
    first = INT32_MIN;
    last = INT32_MAX;
    return true;
}

bool StepFilter::accepts(const UndoHistory*, const UndoRecord* record) const {
    return record->isStep();
}

bool AtOrAfterFilter::accepts(const UndoHistory*, const UndoRecord* record) const {
    return record->serialId() >= v_;
}
bool AtOrAfterFilter::window(const UndoHistory*, int32_t& first, int32_t& last) const {
    first = v_;
    last = INT32_MAX;
    return true;
}

bool AtOrBeforeFilter::accepts(const UndoHistory*, const UndoRecord* record) const {
    return record->serialId() <= v_;
}
bool AtOrBeforeFilter::window(const UndoHistory*, int32_t& first, int32_t& last) const {
    first = INT32_MIN;
    last = v_;
    return true;
}

bool UndoableFromFilter::accepts(const UndoHistory* holder, const UndoRecord* record) const {
    return record->serialId() >= v_ && holder->isOnSide(record, true);
}
// The window has inclusive ends. From serial 5 with the boundary at 9 it is 5 to 8, because the
// entry at the boundary is already on the redo side. An answer of false means an empty window.
bool UndoableFromFilter::window(const UndoHistory* holder, int32_t& first, int32_t& last) const {
    const int32_t boundary = static_cast<const LinkedUndoHistory*>(holder)->redoBoundary();
    first = v_;
    last = boundary == -1 ? INT32_MAX : boundary - 1;
    return first <= last;
}

bool RedoableUpToFilter::accepts(const UndoHistory* holder, const UndoRecord* record) const {
    return record->serialId() <= v_ && holder->isOnSide(record, false);
}
// Without a boundary there is no redo side, so the window is empty. With the boundary at 9,
// redoing up to 12 gives 9 to 12, and up to 8 gives nothing.
bool RedoableUpToFilter::window(const UndoHistory* holder, int32_t& first, int32_t& last) const {
    const int32_t boundary = static_cast<const LinkedUndoHistory*>(holder)->redoBoundary();
    if (boundary == -1) return false;
    first = boundary;
    last = v_;
    return first <= last;
}

// The base.
UndoHistory::~UndoHistory() = default;

UndoHistory* UndoHistory::parentHistory() const {
    UndoHistoryOwner* o = owner();
    UndoHistoryOwner* p = o ? o->parent() : nullptr;
    return p ? p->history() : nullptr;
}

DocumentId UndoHistory::documentId() const {
    const auto* o = dynamic_cast<const DocumentHistoryOwner*>(owner());
    return o ? o->documentId() : 0;
}

// Finds the nearest history on both lineages, walking up from b. A history counts as enclosing
// itself, so the result is b itself when b is an ancestor of a. Null means the two share no
// ancestor.
UndoHistory* enclosingHistory(UndoHistory* a, UndoHistory* b) {
    if (!a || !b) return nullptr;
    for (UndoHistory* x = b; x; x = x->parentHistory())
        for (UndoHistory* y = a; y; y = y->parentHistory())
            if (x == y) return x;
    return nullptr;
}

// Undo is suspended and the state set to undoing while the record's destructor runs. The caller's
// pointer is nulled through the reference, so the record must already be out of entries_ or about
// to be dropped from its list.
void deleteRecordQuietly(UndoHistory*, UndoRecord*& record) {
    UndoStateGuard guard(kUndoUndoing);
    suspendUndo(1);
    delete record;
    suspendUndo(0);
    record = nullptr;
}

// The linked history.
LinkedUndoHistory::LinkedUndoHistory(DocumentId documentId)
    : owner_(nullptr), ownsOwner_(true), serial_(takeHistorySerial()),
      stepLimit_(preferenceStepLimit()) {
    // The owner needs this object's address, so it is made in the body. The destructor deletes it,
    // as ownsOwner_ is true here.
    owner_ = new DocumentHistoryOwner(documentId, this);
}

// The owner is borrowed. A ProjectHistoryOwner holds its history as a member, so deleting the
// owner from here would destroy it twice.
LinkedUndoHistory::LinkedUndoHistory(UndoHistoryOwner* owner)
    : owner_(owner), ownsOwner_(false), serial_(takeHistorySerial()),
      stepLimit_(preferenceStepLimit()) {}

// Entries of the histories below go as well as this one's, newest first, each through its own
// holder. Ancestors are told next, so that records they keep can let go of this history; that walk
// needs owner_, which is why the owner is deleted after it. Stashed records are outside entries_
// and are freed separately.
LinkedUndoHistory::~LinkedUndoHistory() {
    UndoEntries all;
    collectSubtree(all, AnyEntryFilter());
    redoBoundary_ = -1;
    for (auto it = all.rbegin(); it != all.rend(); ++it)
        it->holder->deleteEntry(it->record->serialId(), false);
    for (UndoHistoryOwner* o = owner_ ? owner_->parent() : nullptr; o; o = o->parent())
        if (UndoHistory* h = o->history()) h->forgetHistory(this);
    if (ownsOwner_) delete owner_;
    dying_ = 1;
    for (const UndoEntry& e : stash_) delete e.record;
}

LinkedUndoHistory* LinkedUndoHistory::parent() const { return linked(parentHistory()); }

LinkedUndoHistory* LinkedUndoHistory::root() {
    LinkedUndoHistory* h = this;
    while (LinkedUndoHistory* p = h->parent()) h = p;
    return h;
}

// Owners that have no history are skipped. A history without an owner has no children, and out is
// emptied in either case.
void LinkedUndoHistory::children(std::vector<LinkedUndoHistory*>& out) const {
    out.clear();
    if (!owner_) return;
    std::vector<UndoHistoryOwner*> owners;
    owner_->children(owners);
    for (UndoHistoryOwner* o : owners)
        if (UndoHistory* h = o->history()) out.push_back(linked(h));
}

// Gives the index of the first entry whose serial is not below the one asked for. For serials 3,
// 8, 12: 8 gives 1, 9 gives 2, and 20 gives 3, the size. Callers must therefore check the index
// before reading an entry.
size_t LinkedUndoHistory::lowerIndex(int32_t serial) const {
    return static_cast<size_t>(
        std::lower_bound(entries_.begin(), entries_.end(), serial,
                         [](const UndoEntry& e, int32_t s) { return e.record->serialId() < s; }) -
        entries_.begin());
}

void LinkedUndoHistory::ownRange(const UndoEntryFilter& filter, size_t& from, size_t& to) const {
    int32_t first, last;
    if (!filter.window(this, first, last)) {
        from = to = 0;
        return;
    }
    from = lowerIndex(first);
    // The window's last serial is inclusive, so the end is the first entry past it. INT32_MAX is
    // handled apart because adding 1 to it would overflow.
    to = last == INT32_MAX ? entries_.size() : lowerIndex(last + 1);
    if (to < from) to = from;
}

void LinkedUndoHistory::ownEntries(UndoEntries& out, const UndoEntryFilter& filter) const {
    out.clear();
    size_t from, to;
    ownRange(filter, from, to);
    // A filter whose window is exact needs no test per entry; for the others the window merely
    // narrows the range that accepts has to look at.
    for (size_t i = from; i < to; ++i)
        if (filter.windowIsExact() || filter.accepts(this, entries_[i].record))
            out.push_back(entries_[i]);
}

// Gathers downwards: this history and its descendants, merged by serial. lineageEntries is the
// counterpart that gathers upwards.
void LinkedUndoHistory::collectSubtree(UndoEntries& out, const UndoEntryFilter& filter) const {
    ownEntries(out, filter);
    std::vector<LinkedUndoHistory*> kids;
    children(kids);
    for (LinkedUndoHistory* child : kids) {
        UndoEntries more;
        child->collectSubtree(more, filter);
        mergeInto(out, std::move(more));
    }
}

void LinkedUndoHistory::subtreeEntries(UndoEntries& out, const UndoEntryFilter& filter) const {
    collectSubtree(out, filter);
}

// Gives the number of entries collectSubtree would return, without building or merging lists.
int32_t LinkedUndoHistory::countSubtree(const UndoEntryFilter& filter) const {
    size_t from, to;
    ownRange(filter, from, to);
    int32_t n = 0;
    if (filter.windowIsExact()) {
        n = static_cast<int32_t>(to - from);
    } else {
        for (size_t i = from; i < to; ++i) n += filter.accepts(this, entries_[i].record);
    }
    std::vector<LinkedUndoHistory*> kids;
    children(kids);
    for (LinkedUndoHistory* child : kids) n += child->countSubtree(filter);
    return n;
}

// Merges this history with its ancestors. Sibling histories are not part of the result, which is
// why an undo may touch entries the user does not see; confirmHiddenSteps looks for those.
void LinkedUndoHistory::lineageEntries(UndoEntries& out, const UndoEntryFilter& filter) const {
    ownEntries(out, filter);
    if (LinkedUndoHistory* p = parent()) {
        UndoEntries more;
        p->lineageEntries(more, filter);
        mergeInto(out, std::move(more));
    }
}

void LinkedUndoHistory::allEntries(UndoEntries& out) const { lineageEntries(out, AnyEntryFilter()); }

// The boundary is the serial of the first redo entry, so that entry itself is on the redo side.
// With no boundary each entry counts as undoable.
bool LinkedUndoHistory::isOnSide(const UndoRecord* record, bool undoSide) const {
    if (redoBoundary_ == -1) return undoSide;
    return (record->serialId() < redoBoundary_) == undoSide;
}

int32_t LinkedUndoHistory::entryCount() const {
    const LinkedUndoHistory* p = parent();
    return static_cast<int32_t>(entries_.size()) + (p ? p->entryCount() : 0);
}

// The bound passed up is the highest boundary met so far. With this history's boundary at 7 and
// none in the parent, the parent's entries count only below 7 too. A negative bound means no
// limit.
int32_t LinkedUndoHistory::undoableEntryCount(int32_t bound) const {
    const int32_t b = std::max(bound, redoBoundary_);
    const int32_t limit = b < 0 ? INT32_MAX : b;
    // Entries are ascending: those below the limit are a prefix.
    const auto n = static_cast<int32_t>(limit == INT32_MAX ? entries_.size() : lowerIndex(limit));
    const LinkedUndoHistory* p = parent();
    return n + (p ? p->undoableEntryCount(b) : 0);
}

// Uses the same rising bound as undoableEntryCount, so the two counts add up to entryCount. A
// level with no bound yet adds nothing, even if an ancestor has a boundary.
int32_t LinkedUndoHistory::redoableEntryCount(int32_t bound) const {
    const int32_t b = std::max(bound, redoBoundary_);
    const auto n = b < 0 ? 0 : static_cast<int32_t>(entries_.size() - lowerIndex(b));
    const LinkedUndoHistory* p = parent();
    return n + (p ? p->redoableEntryCount(b) : 0);
}

// Each level applies its own boundary here and does not pass it up, unlike undoableEntryCount.
// Entries that are not steps are left out.
int32_t LinkedUndoHistory::undoStepCount() const {
    const size_t end = redoBoundary_ < 0 ? entries_.size() : lowerIndex(redoBoundary_);
    int32_t n = 0;
    for (size_t i = 0; i < end; ++i) n += entries_[i].record->isStep();
    const LinkedUndoHistory* p = parent();
    return n + (p ? p->undoStepCount() : 0);
}

int32_t LinkedUndoHistory::redoStepCount() const {
    int32_t n = 0;
    if (redoBoundary_ >= 0)
        for (size_t i = lowerIndex(redoBoundary_); i < entries_.size(); ++i)
            n += entries_[i].record->isStep();
    const LinkedUndoHistory* p = parent();
    return n + (p ? p->redoStepCount() : 0);
}

// Both tests stop at the first step found, nearest the boundary first, so that asking
// them after every change does not walk the whole history.
bool LinkedUndoHistory::canUndo() const {
    const size_t end = redoBoundary_ < 0 ? entries_.size() : lowerIndex(redoBoundary_);
    for (size_t i = end; i > 0; --i)
        if (entries_[i - 1].record->isStep()) return true;
    const LinkedUndoHistory* p = parent();
    return p && p->canUndo();
}

bool LinkedUndoHistory::canRedo() const {
    if (redoBoundary_ >= 0)
        for (size_t i = lowerIndex(redoBoundary_); i < entries_.size(); ++i)
            if (entries_[i].record->isStep()) return true;
    const LinkedUndoHistory* p = parent();
    return p && p->canRedo();
}

void LinkedUndoHistory::setLastStepWasRedo(bool flag) {
    lastStepWasRedo_ = flag;
    std::vector<LinkedUndoHistory*> kids;
    children(kids);
    for (LinkedUndoHistory* child : kids) child->setLastStepWasRedo(flag);
}

UndoRecord* LinkedUndoHistory::topEntry(bool detach) {
    const int32_t m = undoableEntryCount(-1);
    if (m <= 0) return nullptr;
    // The undo side is the first m pairs of the merged timeline. Each level of the lineage
    // counts a prefix of its own entries; when every counted entry is older than every
    // uncounted one, the newest counted entry is the top, found without merging.
    UndoEntry top{nullptr, nullptr};
    int32_t oldestUncounted = INT32_MAX;
    int32_t bound = -1;
    for (const LinkedUndoHistory* h = this; h; h = h->parent()) {
        bound = std::max(bound, h->redoBoundary_);
        const size_t counted = bound < 0 ? h->entries_.size() : h->lowerIndex(bound);
        if (counted > 0) {
            const UndoEntry& e = h->entries_[counted - 1];
            if (!top.record || e.record->serialId() > top.record->serialId()) top = e;
        }
        if (counted < h->entries_.size())
            oldestUncounted = std::min(oldestUncounted, h->entries_[counted].record->serialId());
    }
    // Example for the slow path: this history holds 3 and 12 with no boundary, the parent 5 and 9
    // with its boundary at 9. Three entries are counted and the newest is 12, but 9 is uncounted
    // and older. The merged timeline is 3, 5, 9, 12, so its third entry, 9, is the top.
    if (!top.record || top.record->serialId() >= oldestUncounted) {
        UndoEntries timeline;
        allEntries(timeline);
        top = timeline[static_cast<size_t>(m - 1)];
    }
    if (detach) {
        // releaseLast takes an entry only from the end of the holder's list, so redo entries
        // behind it must go first. The detached record then belongs to the caller.
        top.holder->discardRedo();
        if (!top.holder->releaseLast(top.record->serialId())) return nullptr;
    }
    return top.record;
}

bool LinkedUndoHistory::releaseLast(int32_t id) {
    if (entries_.empty() || entries_.back().record->serialId() != id) return false;
    entries_.pop_back();
    return true;
}

UndoRecord* LinkedUndoHistory::findEntry(int32_t id) const {
    const size_t i = lowerIndex(id);
    return i < entries_.size() && entries_[i].record->serialId() == id ? entries_[i].record : nullptr;
}

void LinkedUndoHistory::notify() {
    // The loop runs over a copy, and each listener is looked up again before its call, because a
    // listener may remove itself or another one while being told.
    for (UndoHistoryListener* l : std::vector<UndoHistoryListener*>(listeners_.begin(), listeners_.end()))
        if (listeners_.count(l)) l->historyChanged();
    std::vector<LinkedUndoHistory*> kids;
    children(kids);
    for (LinkedUndoHistory* child : kids) child->notify();
}

void LinkedUndoHistory::addListener(UndoHistoryListener* listener) {
    listeners_.insert(listener);
    listener->attachHistory(this);
}

void LinkedUndoHistory::removeListener(UndoHistoryListener* listener) {
    listeners_.erase(listener);
    listener->attachHistory(nullptr);
}

bool LinkedUndoHistory::hasListener(UndoHistoryListener* listener) const {
    return listeners_.count(listener) != 0;
}

// This walks the live set, unlike notify, so f must not remove the listener it is given.
void LinkedUndoHistory::forEachListener(const std::function<void(UndoHistoryListener*)>& f) const {
    for (UndoHistoryListener* l : listeners_) f(l);
}

// Takes ownership of the record, which may be gone on return: absorbed by the top entry, deleted
// as redundant, or dropped by the step limit. Callers should not use the pointer afterwards. A new
// entry ends the redo side first; with a checkpoint set this is done from the root, so the whole
// tree stashes its redo entries.
void LinkedUndoHistory::addEntry(UndoRecord* record) {
    if (!record) return;
    if (checkpoint_ == -1)
        discardRedo();
    else
        root()->discardRedo();
    if (UndoRecord* top = topEntry(false)) {
        if (top->undoKind() == record->undoKind()) {
            top->absorb(record);
            // The pointer was not null before absorb, so null now means that the top entry has
            // taken the record in and there is nothing left to add.
            if (!record) {
                notify();
                return;
            }
        }
        if (top->makesRedundant(*record)) {
            deleteRecordQuietly(this, record);
            notify();
            return;
        }
    }
    record->enterHistory();
    // The record goes at the end without a search, so its serial must be above those already here,
    // or lowerIndex stops working.
    entries_.push_back({record, this});
    enforceStepLimit();
    notify();
}

void LinkedUndoHistory::discardRedo() {
    int32_t n = redoableEntryCount(-1);
    if (checkpoint_ >= 0) {
        // With a checkpoint set, redo entries move to the stash instead of being deleted, and
        // revertToCheckpoint can bring them back. The flag is set even when there was nothing to
        // move, so that a revert still discards what was added after the checkpoint.
        stashActive_ = 1;
        if (n > 0 && redoBoundary_ != -1) {
            const size_t from = lowerIndex(redoBoundary_);
            stash_.insert(stash_.begin(), entries_.begin() + static_cast<ptrdiff_t>(from), entries_.end());
            entries_.erase(entries_.begin() + static_cast<ptrdiff_t>(from), entries_.end());
        }
    } else {
        while (n > 0) {
            UndoEntries timeline;
            allEntries(timeline);
            // The last n pairs of the timeline are the redo side: with 10 pairs and n of 4, the
            // oldest is at index 6. Deleting it takes later entries below its holder along, so the
            // timeline and the count are taken again each round.
            const UndoEntry& oldest = timeline[timeline.size() - static_cast<size_t>(n)];
            oldest.holder->deleteEntry(oldest.record->serialId(), true);
            const int32_t after = redoableEntryCount(-1);
            if (after >= n) break;  // nothing went: stop rather than loop
            n = after;
        }
    }
    std::vector<LinkedUndoHistory*> kids;
    children(kids);
    for (LinkedUndoHistory* child : kids) child->discardRedo();
    setRedoBoundary(nullptr, true);
}

void LinkedUndoHistory::enforceStepLimit() {
    // Compared as unsigned counts: a negative limit keeps everything.
    const auto limit = static_cast<uint32_t>(stepLimit_);
    while (static_cast<uint32_t>(entryCount()) > limit) {
        UndoEntries timeline;
        allEntries(timeline);
        if (timeline.empty()) break;
        // The oldest entry goes while there is something to undo. If only redo entries remain, the
        // newest goes instead, as the nearer ones must be redone before it.
        const UndoEntry& victim = undoableEntryCount(-1) > 0 ? timeline.front() : timeline.back();
        const int32_t before = entryCount();
        victim.holder->deleteEntry(victim.record->serialId(), false);
        if (entryCount() >= before) break;
    }
    std::vector<LinkedUndoHistory*> kids;
    children(kids);
    for (LinkedUndoHistory* child : kids) child->enforceStepLimit();
}

void LinkedUndoHistory::setStepLimit(int32_t n) {
    stepLimit_ = n;
    enforceStepLimit();
}

void LinkedUndoHistory::setRedoBoundary(const UndoRecord* record, bool inclusive) {
    // For a record with serial 8, inclusive puts the boundary at 8, so the record becomes
    // redoable, as after an undo. Exclusive puts it at 9, so the record stays undoable, as after a
    // redo. Null removes the boundary. The histories below get the same value, keeping the subtree
    // split at one point.
    redoBoundary_ = !record ? -1 : inclusive ? record->serialId() : record->serialId() + 1;
    std::vector<LinkedUndoHistory*> kids;
    children(kids);
    for (LinkedUndoHistory* child : kids) child->setRedoBoundary(record, inclusive);
    notify();
}

// A negative id means the top entry of the timeline. Without andLater just the one entry in this
// history goes, and an unknown id is ignored. With andLater the entry and the later ones in the
// subtree go; an id not found here is passed to the parent.
void LinkedUndoHistory::deleteEntry(int32_t id, bool andLater) {
    if (id < 0) {
        if (UndoRecord* top = topEntry(false)) {
            UndoHistory* h = top->history();
            // The top entry's own holder answers for it when the record names none.
            UndoEntries timeline;
            allEntries(timeline);
            // Looks for the pair to learn which history really stores the record, since that one
            // must do the deleting.
            for (const UndoEntry& e : timeline)
                if (e.record == top) h = e.holder;
            h->deleteEntry(top->serialId(), true);
        }
        return;
    }
    if (!andLater) {
        const size_t i = lowerIndex(id);
        if (i < entries_.size() && entries_[i].record->serialId() == id) {
            UndoRecord* record = entries_[i].record;
            entries_.erase(entries_.begin() + static_cast<ptrdiff_t>(i));
            deleteRecordQuietly(this, record);
            notify();
        }
        return;
    }
    if (findEntry(id)) {
        UndoEntries later;
        collectSubtree(later, AtOrAfterFilter(id));
        // Newest first, so no entry is deleted while a later one that may build on it still
        // exists.
        for (auto it = later.rbegin(); it != later.rend(); ++it)
            it->holder->deleteEntry(it->record->serialId(), false);
    } else if (LinkedUndoHistory* p = parent()) {
        p->deleteEntry(id, true);
    }
}

// Drops the old end of the subtree, oldest first, up to and including id. Ancestors keep their
// entries, and the id need not exist.
void LinkedUndoHistory::discardThrough(int32_t id) {
    if (id < 0) return;
    UndoEntries through;
    collectSubtree(through, AtOrBeforeFilter(id));
    for (const UndoEntry& e : through) e.holder->deleteEntry(e.record->serialId(), false);
}

// The timeline is the lineage, so entries of the ancestors are deleted too, and through them later
// entries of sibling histories.
void LinkedUndoHistory::clear() {
    UndoEntries timeline;
    allEntries(timeline);
    setRedoBoundary(nullptr, true);
    // Newest first, each with everything later below its holder. One snapshot is walked
    // (an entry already gone with a later one is skipped), rather than the timeline being
    // taken again after every deletion.
    for (auto it = timeline.rbegin(); it != timeline.rend(); ++it) {
        auto* holder = linked(it->holder);
        const size_t i = holder->lowerIndex(it->record->serialId());
        // The record pointer is compared, not followed, as it may already be deleted; the serial
        // must therefore be read from a pair still present.
        if (i < holder->entries_.size() && holder->entries_[i].record == it->record)
            holder->deleteEntry(it->record->serialId(), true);
    }
    std::vector<LinkedUndoHistory*> kids;
    children(kids);
    for (LinkedUndoHistory* child : kids) child->clear();
    notify();
}

bool LinkedUndoHistory::undoEntry(int32_t id, bool cascade, int16_t flag) {
    // The cascade undoes id and each later undoable entry in the subtree, newest first. It stops
    // at the first failure and leaves what was already undone in that state, with the boundary
    // showing how far it got.
    if (cascade) {
        UndoEntries from;
        collectSubtree(from, UndoableFromFilter(id));
        for (auto it = from.rbegin(); it != from.rend(); ++it)
            if (!it->holder->undoEntry(it->record->serialId(), false, flag)) return false;
        return true;
    }
    UndoRecord* record = findEntry(id);
    if (!record) return false;
    // The context lives until return, so the document switch it may hold covers both the record's
    // undo and the notifications.
    std::unique_ptr<UndoStepContext> context = owner_ ? owner_->stepContext() : nullptr;
    if (!record->undo(flag)) return false;
    // Reached only after a successful undo: a refusal leaves the boundary where it was, and the
    // entry stays undoable.
    setRedoBoundary(record, true);
    setLastStepWasRedo(false);
    notify();
    return true;
}

// Mirrors undoEntry: the cascade runs oldest first up to id, and each success moves the boundary
// just past the entry redone.
bool LinkedUndoHistory::redoEntry(int32_t id, bool cascade) {
    if (cascade) {
        UndoEntries upTo;
        collectSubtree(upTo, RedoableUpToFilter(id));
        for (const UndoEntry& e : upTo)
            if (!e.holder->redoEntry(e.record->serialId(), false)) return false;
        return true;
    }
    UndoRecord* record = findEntry(id);
    if (!record) return false;
    std::unique_ptr<UndoStepContext> context = owner_ ? owner_->stepContext() : nullptr;
    if (!record->redo()) return false;
    setRedoBoundary(record, false);
    setLastStepWasRedo(true);
    notify();
    return true;
}

template <typename Body>
bool LinkedUndoHistory::runSteps(Body body) {
    try {
        return body();
    } catch (...) {
        // The code is read first, while the exception is still the current one. The bracket is
        // closed here before the message appears, so callers that catch HistoryStepsFailed must
        // not close it again.
        const int32_t code = codeOfCurrentException();
        resetUndoAfterFailure();
        endHistoryStepBracket();
        notify();
        ShowErrorMessage(code);
        throw HistoryStepsFailed{};
    }
}

// Only the pairs that n steps can reach are taken: the lineage's histories each count a
// prefix of their own entries as the undo side, and when every counted entry is older
// than every uncounted one the timeline is walked from the boundary outwards by merging
// the histories' cursors, so one step costs no copy of the whole timeline. Otherwise the
// merged timeline is copied whole.
void LinkedUndoHistory::snapshotSteps(bool undo, int32_t n, TimelineSnapshot& out) const {
    struct Cursor {
        const LinkedUndoHistory* history;
        size_t at;  // undo: entries before it are left; redo: entries from it
    };
    std::vector<Cursor> cursors;
    int32_t bound = -1, total = 0, counted = 0;
    int32_t newestCounted = INT32_MIN, oldestUncounted = INT32_MAX;
    for (const LinkedUndoHistory* h = this; h; h = h->parent()) {
        bound = std::max(bound, h->redoBoundary_);
        const size_t c = bound < 0 ? h->entries_.size() : h->lowerIndex(bound);
        cursors.push_back({h, c});
        total += static_cast<int32_t>(h->entries_.size());
        counted += static_cast<int32_t>(c);
        if (c > 0) newestCounted = std::max(newestCounted, h->entries_[c - 1].record->serialId());
        if (c < h->entries_.size())
            oldestUncounted = std::min(oldestUncounted, h->entries_[c].record->serialId());
    }
    // For redo the split alone is not enough: redoableEntryCount skips levels below the first
    // boundary, so its count must also match the uncounted entries seen here. If it does not, the
    // indexes would be off and the whole timeline is copied.
    const bool sidesSplit = newestCounted < oldestUncounted &&
                            (undo || redoableEntryCount(-1) == total - counted);
    if (!sidesSplit) {
        allEntries(out.pairs);
        out.base = 0;
        out.size = static_cast<int32_t>(out.pairs.size());
        return;
    }
    out.pairs.clear();
    out.size = total;
    // The next pair outwards from the boundary, or null at the end of the timeline.
    auto next = [&]() -> const UndoEntry* {
        Cursor* best = nullptr;
        for (Cursor& c : cursors) {
            const bool has = undo ? c.at > 0 : c.at < c.history->entries_.size();
            if (!has) continue;
            const int32_t serial = c.history->entries_[undo ? c.at - 1 : c.at].record->serialId();
            if (!best) {
                best = &c;
                continue;
            }
            const int32_t bestSerial =
                best->history->entries_[undo ? best->at - 1 : best->at].record->serialId();
            if (undo ? serial > bestSerial : serial < bestSerial) best = &c;
        }
        if (!best) return nullptr;
        return undo ? &best->history->entries_[--best->at] : &best->history->entries_[best->at++];
    };
    int32_t steps = 0;
    const UndoEntry* e = nullptr;
    // A negative n takes that whole side. Entries that are not steps are taken along without
    // counting towards n.
    while ((n < 0 || steps < n) && (e = next())) {
        out.pairs.push_back(*e);
        if (e->record->isStep()) ++steps;
    }
    if (undo) {
        std::reverse(out.pairs.begin(), out.pairs.end());
        // The pairs were gathered newest first and are now in timeline order. With 10 undoable
        // entries and 3 taken, base is 7, so the caller's first index, 9, reads the last of them.
        out.base = counted - static_cast<int32_t>(out.pairs.size());
        return;
    }
    // Redo also looks at the non-steps after the last step and the step that ends them.
    while ((e = next())) {
        out.pairs.push_back(*e);
        if (e->record->isStep()) break;
    }
    out.base = counted;
}

namespace {
// Before n steps are undone (redone): walking the m pairs of that side from the nearest,
// when going back to a pair would also touch subtree entries that the timeline does not
// show, the user is asked once; false when the answer cancels.
bool confirmHiddenSteps(const TimelineSnapshot& timeline, bool undo, int32_t n, int32_t m) {
    if (m <= 0 || n <= 0) return true;
    const int32_t first = undo ? m - 1 : timeline.size - m;
    const int32_t step = undo ? -1 : 1;
    int32_t s = 0;
    for (int32_t k = first, i = 1; undo ? k >= 0 : k < timeline.size; k += step, ++i) {
        const UndoEntry& pair = timeline[k];
        const int32_t serial = pair.record->serialId();
        const auto* holder = static_cast<const LinkedUndoHistory*>(pair.holder);
        const int32_t reached = undo ? holder->countSubtree(UndoableFromFilter(serial))
                                     : holder->countSubtree(RedoableUpToFilter(serial));
        // i counts the timeline pairs walked so far. Say this layout holds 9, its project 5, and
        // another layout 7. Going back to 5 is the second pair walked, but the project's subtree
        // has three entries from 5 on, so 3 > 2 and the user is asked.
        if (reached > i) {
            AlertPrepareMessage(0, undo ? kHiddenUndoMessage : kHiddenRedoMessage, 0, 0);
            return ShowAlert(kHiddenStepsAlert) != kHiddenStepsCancel;
        }
        if (pair.record->isStep() && ++s >= n) break;
    }
    return true;
}
}  // namespace

bool LinkedUndoHistory::undoSteps(int32_t n, int16_t flag) {
    TimelineSnapshot timeline;
    // The snapshot and the question come before the bracket opens, so cancelling leaves the
    // history and its flags untouched.
    snapshotSteps(true, n, timeline);
    int32_t m = undoableEntryCount(-1);
    if (!confirmHiddenSteps(timeline, true, n, m)) return false;
    beginHistoryStepBracket();
    lastStepWasRedo_ = 0;
    undoCommitCount = 0;
    bool ok = false;
    try {
        ok = runSteps([&] {
            UndoStateGuard guard(kUndoUndoing);
            bool last = false;
            while (n > 0 && m > 0) {
                const UndoEntry& pair = timeline[m - 1];
                // The cascade starts at the holder, so later entries in sibling histories are
                // undone as well. Those already undone lie behind the boundary and are not visited
                // twice.
                last = pair.holder->undoEntry(pair.record->serialId(), true, flag);
                if (!last) break;
                // Only steps use up n. Other entries newer than the step are undone on the way to
                // it.
                if (pair.record->isStep()) --n;
                --m;
            }
            return last && n == 0;
        });
    } catch (const HistoryStepsFailed&) {
        // runSteps has already closed the bracket and told the listeners, so this returns at once.
        return false;
    }
    if (!dying_) notify();
    endHistoryStepBracket();
    return ok;
}

bool LinkedUndoHistory::redoSteps(int32_t n) {
    TimelineSnapshot timeline;
    snapshotSteps(false, n, timeline);
    const int32_t size = timeline.size;
    int32_t m = redoableEntryCount(-1);
    if (!confirmHiddenSteps(timeline, false, n, m)) return false;
    beginHistoryStepBracket();
    lastStepWasRedo_ = 0;
    undoCommitCount = 0;
    bool ok = false;
    try {
        ok = runSteps([&] {
            UndoStateGuard guard(kUndoRedoing);
            bool last = false;
            while (n != 0 && m > 0) {
                // m counts the redo entries left, so the index rises as m falls: with size 10 and
                // m of 4 it starts at 6.
                const UndoEntry& pair = timeline[size - m];
                last = pair.holder->redoEntry(pair.record->serialId(), true);
                if (!last) break;
                if (pair.record->isStep()) --n;
                --m;
            }
            // The non-step entries that followed the last step redone go with it.
            while (last && m > 0) {
                const UndoEntry& pair = timeline[size - m];
                if (pair.record->isStep()) break;
                last = pair.holder->redoEntry(pair.record->serialId(), true);
                --m;
            }
            return last && n == 0;
        });
    } catch (const HistoryStepsFailed&) {
        return false;
    }
    notify();
    endHistoryStepBracket();
    // Set last, so that handleHistoryShortcut takes the next press as an undo.
    lastStepWasRedo_ = 1;
    return ok;
}

void LinkedUndoHistory::setCheckpoint(bool fromRoot) {
    if (fromRoot) {
        root()->setCheckpoint(false);
        return;
    }
    if (redoBoundary_ != -1) {
        checkpoint_ = redoBoundary_;
    } else {
        UndoRecord* top = topEntry(false);
        // The checkpoint is the first serial that a revert will undo. With the top entry at 8 it
        // is 9, so 8 survives. An empty undo side gives 0, which still counts as a set checkpoint
        // because only negative values mean none.
        checkpoint_ = top ? top->serialId() + 1 : 0;
    }
    std::vector<LinkedUndoHistory*> kids;
    children(kids);
    for (LinkedUndoHistory* child : kids) child->setCheckpoint(false);
}

void LinkedUndoHistory::commitCheckpoint(bool fromRoot) {
    if (fromRoot) {
        root()->commitCheckpoint(false);
        return;
    }
    checkpoint_ = -1;
    stashActive_ = 0;
    // Accepting the changes makes the stashed redo entries unreachable, so their records are
    // deleted here; the stash holds the last pointers to them.
    for (UndoEntry& e : stash_) deleteRecordQuietly(this, e.record);
    stash_.clear();
    std::vector<LinkedUndoHistory*> kids;
    children(kids);
    for (LinkedUndoHistory* child : kids) child->commitCheckpoint(false);
}

void LinkedUndoHistory::revertToCheckpoint() {
    // Without a checkpoint there is nothing to go back to; undoing the whole timeline
    // instead would throw away the user's work.
    if (checkpoint_ < 0) return;
    UndoEntries timeline;
    allEntries(timeline);
    int32_t m = undoableEntryCount(-1);
    beginHistoryStepBracket();
    lastStepWasRedo_ = 0;
    undoCommitCount = 0;
    bool bracketClosed = false;
    try {
        runSteps([&] {
            UndoStateGuard guard(kUndoUndoing);
            while (m > 0) {
                const UndoEntry& pair = timeline[static_cast<size_t>(m - 1)];
                // The timeline is ascending, so the first entry older than the checkpoint ends the
                // walk.
                if (pair.record->serialId() < checkpoint_) break;
                if (!pair.holder->undoEntry(pair.record->serialId(), true, 0)) break;
                --m;
            }
            return true;
        });
    } catch (const HistoryStepsFailed&) {
        bracketClosed = true;
    }
    // Over the whole tree: the reverted entries go and the stashed redo entries return.
    const bool stashed = stashActive_ != 0;
    LinkedUndoHistory* top = root();
    // This must precede discardRedo, which would otherwise stash the reverted entries instead of
    // deleting them. When nothing was stashed, the reverted entries stay and can be redone.
    top->forgetCheckpoint();
    if (stashed) {
        top->discardRedo();
        top->restoreStash();
    }
    if (!bracketClosed) endHistoryStepBracket();
}

void LinkedUndoHistory::forgetCheckpoint() {
    checkpoint_ = -1;
    std::vector<LinkedUndoHistory*> kids;
    children(kids);
    for (LinkedUndoHistory* child : kids) child->forgetCheckpoint();
}

void LinkedUndoHistory::restoreStash() {
    if (stashActive_) {
        stashActive_ = 0;
        if (!stash_.empty()) {
            // The record is kept for the boundary before the list is cleared; clearing drops the
            // pairs, not the records. Everything restored is then on the redo side, starting with
            // this one.
            const UndoRecord* first = stash_.front().record;
            entries_.insert(entries_.end(), stash_.begin(), stash_.end());
            stash_.clear();
            setRedoBoundary(first, true);
            notify();
        }
    }
    std::vector<LinkedUndoHistory*> kids;
    children(kids);
    for (LinkedUndoHistory* child : kids) child->restoreStash();
}

void LinkedUndoHistory::forgetHistory(UndoHistory* history) {
    for (size_t i = 0; i < entries_.size();) {
        // A record that answers false cannot live without that history and is deleted. The index
        // stays put after an erase, because the next entry has moved into its place.
        if (!entries_[i].record->forgetHistory(history)) {
            UndoRecord* record = entries_[i].record;
            entries_.erase(entries_.begin() + static_cast<ptrdiff_t>(i));
            deleteRecordQuietly(this, record);
        } else {
            ++i;
        }
    }
}

// True when an ancestor has a step, undone or not, whose serial is at or above this history's own,
// that is, one made after this history was created or last renewed.
bool LinkedUndoHistory::hasNewerAncestorSteps() const {
    const LinkedUndoHistory* p = parent();
    if (!p) return false;
    UndoEntries steps;
    p->lineageEntries(steps, StepFilter());
    for (const UndoEntry& e : steps)
        if (e.record->serialId() >= serial_) return true;
    return false;
}

UndoRecord* LinkedUndoHistory::visibleStep(bool fromTop, int32_t depth) const {
    if (depth < 0) return nullptr;
    UndoEntries steps;
    lineageEntries(steps, StepFilter());
    const int32_t k = undoStepCount();
    // With 5 steps of which 3 can be undone, depth 0 gives index 2 from the top of the undo side
    // and index 3 on the redo side. Larger depths move away from the boundary in both cases.
    const int32_t index = fromTop ? k - 1 - depth : k + depth;
    if (index < 0 || index >= static_cast<int32_t>(steps.size())) return nullptr;
    return steps[static_cast<size_t>(index)].record;
}

bool LinkedUndoHistory::stepText(bool fromTop, std::string& text, int32_t depth) const {
    text.clear();
    const UndoRecord* step = visibleStep(fromTop, depth);
    return step && step->describe(fromTop, text);
}

int32_t LinkedUndoHistory::visibleStepTotal() const {
    UndoEntries steps;
    lineageEntries(steps, StepFilter());
    return static_cast<int32_t>(steps.size());
}

void LinkedUndoHistory::clearSharing() {
    LinkedUndoHistory* p = parent();
    if (!hasNewerAncestorSteps() || !p) {
        clear();
        return;
    }
    std::vector<LinkedUndoHistory*> kids, sharing;
    // The list is complete before anything is cleared, because clearing one history also deletes
    // the ancestor steps that the test looks at.
    p->children(kids);
    for (LinkedUndoHistory* child : kids)
        if (child->hasNewerAncestorSteps()) sharing.push_back(child);
    for (LinkedUndoHistory* child : sharing) child->clear();
}

void LinkedUndoHistory::renewSerial() {
    // The new serial is above those handed out so far, so ancestor steps already taken stop
    // counting as newer.
    serial_ = takeHistorySerial();
    notify();
}

// Owners.
UndoHistoryManager::UndoHistoryManager() : root_(this) {}

void UndoHistoryManager::children(std::vector<UndoHistoryOwner*>& out) const {
    out.clear();
    if (!gLinks) return;
    // projectHistoryOwner makes a missing owner, so walking down from the root creates a history
    // for each linked project.
    for (int32_t id : gLinks->projects()) out.push_back(projectHistoryOwner(id));
}

UndoHistoryManager& undoHistoryManager() {
    static auto* manager = new UndoHistoryManager;
    return *manager;
}

UndoHistory* UndoHistoryManager::historyFor(int32_t projectId) {
    return projectHistoryOwner(projectId)->history();
}

void UndoHistoryManager::drop(int32_t projectId) { dropProjectHistory(projectId); }

bool UndoHistoryManager::holds(int32_t projectId) const {
    return projectOwners().count(projectId) != 0;
}

ProjectHistoryOwner::ProjectHistoryOwner(int32_t projectId)
    : projectId_(projectId), history_(this) {}

UndoHistoryOwner* ProjectHistoryOwner::parent() const { return &undoHistoryManager(); }

namespace {
DocumentRecord* openDocumentOfId(DocumentId id) {
    // Answers null before the table exists instead of calling documentTable, so a history can be
    // used or destroyed early.
    if (!documentTableBuilt()) return nullptr;
    const DocumentTable& table = documentTable();
    const DocumentIndex index = table.documentIndexOfId(id);
    return index >= 0 && table.isValidDocumentIndex(index) ? table.documentAtIndex(index) : nullptr;
}

// Holds a DocumentSwitch for as long as the context lives; undoEntry and redoEntry keep it until
// they return.
class SwitchContext : public UndoStepContext {
public:
    explicit SwitchContext(DocumentIndex index) : switch_(index) {}

private:
    DocumentSwitch switch_;
};
}  // namespace

void ProjectHistoryOwner::children(std::vector<UndoHistoryOwner*>& out) const {
    out.clear();
    if (!gLinks) return;
    // Layouts that are not open, or that have no history yet, are left out.
    for (DocumentId id : gLinks->layoutsOfProject(projectId_))
        if (DocumentRecord* d = openDocumentOfId(id); d && d->undoHistory)
            out.push_back(d->undoHistory->owner());
}

std::unique_ptr<UndoStepContext> ProjectHistoryOwner::stepContext() const {
    if (!gLinks) return nullptr;
    const std::vector<DocumentId> layouts = gLinks->layoutsOfProject(projectId_);
    if (layouts.empty()) return nullptr;
    // A project has no document of its own, so its records run with the first of its layouts as
    // the switch target. Without layouts there is no context and the step runs as things stand.
    return std::make_unique<SwitchContext>(documentTable().documentIndexOfId(layouts.front()));
}

DocumentRecord* DocumentHistoryOwner::documentRecord() const { return openDocumentOfId(documentId_); }

UndoHistoryOwner* DocumentHistoryOwner::parent() const {
    // A document that is no longer open has no parent, so its history then sees just its own
    // entries.
    if (!gLinks || !documentRecord()) return nullptr;
    const int32_t project = gLinks->projectOfDocument(documentId_);
    return project >= 0 ? projectHistoryOwner(project) : nullptr;
}

std::unique_ptr<UndoStepContext> DocumentHistoryOwner::stepContext() const {
    const DocumentIndex index =
        documentTableBuilt() ? documentTable().documentIndexOfId(documentId_) : kNoDocument;
    return std::make_unique<SwitchContext>(index);
}

// Makes the owner and its history on first use, so the result is not null. The pointer stays valid
// until dropProjectHistory, as map growth does not move the owner.
ProjectHistoryOwner* projectHistoryOwner(int32_t projectId) {
    auto& owners = projectOwners();
    auto it = owners.find(projectId);
    if (it == owners.end())
        it = owners.emplace(projectId, std::make_unique<ProjectHistoryOwner>(projectId)).first;
    return it->second.get();
}

void dropProjectHistory(int32_t projectId) {
    auto& owners = projectOwners();
    auto it = owners.find(projectId);
    if (it == owners.end()) return;
    // The owner leaves the map before it is destroyed at the end of the function, so lookups made
    // while its history is torn down do not meet a half-destroyed entry.
    std::unique_ptr<ProjectHistoryOwner> gone = std::move(it->second);
    owners.erase(it);
}

bool handleHistoryShortcut(UndoHistory* history, bool shortcutFlag, uint16_t modifiers, char key) {
    if (!history || !shortcutFlag || modifiers != kHistoryShortcutModifiers) return false;
    if (key != 'z' && key != 'Z') return false;
    if (!history->canUndo() && !history->canRedo()) return false;
    // One shortcut toggles between the two: after an undo it redoes, after a redo it undoes. With
    // nothing to redo, as after a fresh change, it undoes. The key counts as handled even if the
    // step fails.
    if (!history->lastStepWasRedo() && history->canRedo())
        history->redoSteps(1);
    else
        history->undoSteps(1, 1);
    return true;
}

bool withdrawLatestUndoStep(UndoHistory* history, int16_t kind, const UndoRecord* remembered) {
    if (!history) return false;
    UndoRecord* top = history->topEntry(false);
    // A top entry equal to the remembered one means nothing new was recorded since. An entry kept
    // by another history is left alone too.
    if (!top || top == remembered || top->history() != history) return false;
    if (kind != 0 && top->undoKind() != kind) return false;
    // Detaching also discards the redo side, so it waits until the checks have passed. The record
    // is then ours to delete.
    UndoRecord* taken = history->topEntry(true);
    if (!taken) return false;
    deleteRecordQuietly(history, taken);
    return true;
}
