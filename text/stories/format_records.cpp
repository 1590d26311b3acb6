/*
 * Keeps the character formats, paragraph formats and tab lists that story runs name by index,
 * storing equal ones once with a use count. Finding or adding a format takes a use; when the last
 * use is dropped, the record's slot is freed and counted as pending. Once enough slots are
 * pending, compaction moves records from the end into the holes and rewrites the runs of every
 * registered user, so an index is good only until the next compaction. A character record names
 * its format list by index plus one, with 0 for none, while a paragraph record names its tab list
 * by the index itself, with a negative number for none.
 */
#include "text/stories/format_records.h"

#include <set>

#include "text/stories/module_messages.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int32_t kTabEntrySize = int32_t(sizeof(TabListEntry));

template <class Record>
int32_t recordCount(Handle table) {
    return table ? HandleSize(table) / int32_t(sizeof(Record)) : 0;
}

// No range check: the callers test the index first. The pointer leads into the table's block and
// must not be kept across a resize.
template <class Record>
Record* recordAt(Handle table, int32_t index) {
    return HandleAs<Record>(table) + index;
}

// The bytes after the use count, compared as a whole.
template <class Record>
bool sameContent(const Record& a, const Record& b) {
    // Leaving out the use count lets a new candidate match a record in use. All other bytes count,
    // so a field added to a record takes part at once.
    return std::memcmp(reinterpret_cast<const uint8_t*>(&a) + 4, reinterpret_cast<const uint8_t*>(&b) + 4,
                       sizeof(Record) - 4) == 0;
}

// The slot for a new record: the remembered free one, else one appended. -1 when the
// table cannot grow (the memory error reported).
template <class Record>
int32_t takeSlot(Handle& table, int32_t freeSlot, int16_t& pending) {
    // The free slot was counted as pending when it was released, so reusing it takes it off that
    // count.
    if (freeSlot >= 0) {
        --pending;
        return freeSlot;
    }
    int32_t count = recordCount<Record>(table);
    OSErr err = table ? OSErr(noErr) : HandleNewInto(&table, 0);
    if (!err) err = HandleResize(table, (count + 1) * int32_t(sizeof(Record)));
    if (err) {
        ReportOsError(err);
        return -1;
    }
    // The old count is the new record's index: with 5 records the table grows to 6 and the answer
    // is 5.
    return count;
}

// Compares the first stopCount stops. The sizes are checked first so that the comparison stays
// inside both blocks; with no stops to compare, null handles are equal too.
bool stopsEqual(Handle a, Handle b, int32_t stopCount) {
    int32_t bytes = stopCount * kTabStopSize;
    if ((a ? HandleSize(a) : 0) < bytes || (b ? HandleSize(b) : 0) < bytes) return false;
    return bytes == 0 || std::memcmp(*a, *b, size_t(bytes)) == 0;
}

int32_t stopCountOf(Handle stops) { return stops ? HandleSize(stops) / kTabStopSize : 0; }

}  // namespace

// One value for the whole program, shared by every FormatRecords. The index may thus come from
// another object's table, and a user has to check range, use count and content before taking it.
int32_t& lastParagraphRecord() {
    static int32_t last = -1;
    return last;
}

// Tab lists.

TabListTable::~TabListTable() {
    // Each entry owns its stops, so these go first, while the table that names them still exists.
    for (int32_t i = 0; i < count(); ++i) HandleDispose(Handle::fromRef(entry(i).stops));
    HandleDisposeClear(&entries_);
}

int32_t TabListTable::count() const { return entries_ ? HandleSize(entries_) / kTabEntrySize : 0; }

// Answers a copy, so a change takes effect only through write(). An index out of range gives an
// entry with use count 0, which the callers treat like a free one.
TabListEntry TabListTable::entry(int32_t index) const {
    if (index < 0 || index >= count()) return {};
    return HandleAs<TabListEntry>(entries_)[index];
}

void TabListTable::write(int32_t index, const TabListEntry& e) { HandleAs<TabListEntry>(entries_)[index] = e; }

bool TabListTable::holds(int32_t index, Handle stops) const {
    TabListEntry e = entry(index);
    if (e.useCount == 0) return false;
    int32_t n = stopCountOf(stops);
    return e.stopCount == n && stopsEqual(Handle::fromRef(e.stops), stops, n);
}

// From the last entry down an equal list in use is taken; else the highest free entry is
// reused, or the table grows by one. An entry that is never released keeps its count.
int32_t TabListTable::findOrAdd(Handle stops) {
    // A null handle means no list and gives -1, while an empty list gets an entry of its own. The
    // caller keeps its handle, as the table stores a duplicate.
    if (!stops) return -1;
    int32_t freeSlot = -1;
    for (int32_t i = count() - 1; i >= 0; --i) {
        TabListEntry e = entry(i);
        if (e.useCount == 0) {
            if (freeSlot < 0) freeSlot = i;
        } else if (holds(i, stops) && e.useCount < INT16_MAX) {
            // An entry whose count has reached INT16_MAX does not get here. A further request for
            // the same stops makes a second entry instead of overflowing the count.
            if (e.useCount != kTabListPermanent) ++e.useCount;
            write(i, e);
            return i;
        }
    }
    // The entry keeps its stop count in 16 bits, so a list of more than 32767 stops is refused.
    int32_t n = stopCountOf(stops);
    if (n > INT16_MAX) return -1;
    Handle copy = stops;
    // The stops are duplicated before the table grows. If the growth fails, the duplicate is
    // disposed of and no entry without stops is left behind.
    if (HandleDuplicate(&copy) != noErr) return -1;
    if (freeSlot < 0) {
        if (!entries_ && HandleNewInto(&entries_, 0) != noErr) {
            HandleDispose(copy);
            return -1;
        }
        freeSlot = count();
        if (HandleResize(entries_, (freeSlot + 1) * kTabEntrySize) != noErr) {
            HandleDispose(copy);
            return -1;
        }
    }
    TabListEntry e;
    e.useCount = 1;
    e.stopCount = int16_t(n);
    e.stops = copy.ref();
    write(freeSlot, e);
    return freeSlot;
}

// True means that the caller may keep the index. A permanent entry is granted without counting; a
// free entry, or one whose count is full, is refused.
bool TabListTable::addUse(int32_t index) {
    TabListEntry e = entry(index);
    if (e.useCount == kTabListPermanent) return true;
    if (e.useCount <= 0 || e.useCount == INT16_MAX) return false;
    ++e.useCount;
    write(index, e);
    return true;
}

// Answers true only when this call dropped the last use, not whenever a use was given back.
bool TabListTable::release(int32_t index, bool dispose) {
    if ((index & kTabListIndexInvalid) || index < 0 || index >= count()) return false;
    TabListEntry e = entry(index);
    if (e.useCount <= 0) return false;
    bool freed = false;
    if (--e.useCount == 0) {
        // With dispose false the entry forgets its stops without freeing them, so the caller must
        // already have the handle.
        if (dispose) HandleDispose(Handle::fromRef(e.stops));
        e = {};
        freed = true;
    }
    write(index, e);
    // The table ends with its last entry in use.
    int32_t used = count();
    while (used > 0 && entry(used - 1).useCount == 0) --used;
    // Only free entries at the end are cut off. Those in the middle stay as holes, because
    // paragraph records name entries by index. With use counts 3, 0, 1, releasing the last entry
    // shrinks the table to one.
    if (used < count()) HandleSetSize(entries_, used * kTabEntrySize);
    return freed;
}

void TabListTable::keepForever(int32_t index) {
    TabListEntry e = entry(index);
    if (index < 0 || index >= count() || e.useCount == 0) return;
    e.useCount = kTabListPermanent;
    write(index, e);
}

// The source must be another table, since this one's entries are disposed of first. After a
// failure this table is empty.
bool TabListTable::copyFrom(const TabListTable& source) {
    for (int32_t i = 0; i < count(); ++i) HandleDispose(Handle::fromRef(entry(i).stops));
    HandleDisposeClear(&entries_);
    if (!source.entries_) return true;
    Handle entries = source.entries_;
    if (HandleDuplicate(&entries) != noErr) return false;
    // The duplicated entries still name the source's stops. The loop below gives each one its own
    // copy, without which both tables would dispose of the same handles.
    entries_ = entries;
    for (int32_t i = 0; i < count(); ++i) {
        TabListEntry e = entry(i);
        Handle stops = Handle::fromRef(e.stops);
        if (stops && HandleDuplicate(&stops) != noErr) {
            // The entries not copied yet must not share the source's stops.
            for (int32_t k = i; k < count(); ++k) {
                TabListEntry rest = entry(k);
                rest.stops = 0;
                write(k, rest);
            }
            for (int32_t k = 0; k < i; ++k) HandleDispose(Handle::fromRef(entry(k).stops));
            HandleDisposeClear(&entries_);
            return false;
        }
        e.stops = stops.ref();
        write(i, e);
    }
    return true;
}

// Format records.

// The record tables are made with their first record.
FormatRecords::FormatRecords() = default;

FormatRecords::~FormatRecords() {
    HandleDisposeClear(&characterRecords_);
    HandleDisposeClear(&paragraphRecords_);
}

int32_t FormatRecords::characterRecordCount() const { return recordCount<CharacterFormatRecord>(characterRecords_); }
int32_t FormatRecords::paragraphRecordCount() const { return recordCount<ParagraphFormatRecord>(paragraphRecords_); }

// A copy, or for an index out of range a record with use count 0. The methods below rely on this:
// their one test of the use count also covers a bad index.
CharacterFormatRecord FormatRecords::characterRecord(int32_t index) const {
    if (index < 0 || index >= characterRecordCount()) return {};
    return *recordAt<CharacterFormatRecord>(characterRecords_, index);
}

ParagraphFormatRecord FormatRecords::paragraphRecord(int32_t index) const {
    if (index < 0 || index >= paragraphRecordCount()) return {};
    return *recordAt<ParagraphFormatRecord>(paragraphRecords_, index);
}

// A record whose count has reached 0 cannot be taken into use again this way; it may already have
// given up its list.
bool FormatRecords::addCharacterUse(int32_t index) {
    if (characterRecord(index).useCount <= 0) return false;
    ++recordAt<CharacterFormatRecord>(characterRecords_, index)->useCount;
    return true;
}

bool FormatRecords::addParagraphUse(int32_t index) {
    if (paragraphRecord(index).useCount <= 0) return false;
    ++recordAt<ParagraphFormatRecord>(paragraphRecords_, index)->useCount;
    return true;
}

// Answers the uses left, or -1 for a record not in use. At 0 the record still holds its list
// reference and is not yet counted as pending; the caller has to finish the release, as
// releaseCharacterUses does.
int32_t FormatRecords::dropCharacterUse(int32_t index) {
    if (characterRecord(index).useCount <= 0) return -1;
    return --recordAt<CharacterFormatRecord>(characterRecords_, index)->useCount;
}

int32_t FormatRecords::dropParagraphUse(int32_t index) {
    if (paragraphRecord(index).useCount <= 0) return -1;
    return --recordAt<ParagraphFormatRecord>(paragraphRecords_, index)->useCount;
}

// Writes to the candidate: with a handleList its reference is overwritten by that of the record,
// so that the byte comparison passes over it. Without a handleList the references are compared by
// number like any other bytes.
bool FormatRecords::characterMatches(const CharacterFormatRecord& r, CharacterFormatRecord& candidate,
                                     const FormatList* handleList) const {
    if (!handleList) return sameContent(r, candidate);
    // The reference is compared through the list it names, not by number.
    handleListRef(candidate) = handleListRef(r);
    if (!sameContent(r, candidate)) return false;
    int16_t ref = handleListRef(r);
    // No reference and an empty list mean the same. Otherwise reference 3 names list 2.
    if (ref <= 0) return handleList->count() == 0;
    const FormatList* held = handleLists_->list(uint32_t(ref - 1));
    if (!held) return false;
    if (handleList->count() == 0) return held->count() == 0;
    return held->count() == handleList->count() && *held == *handleList;
}

// Answers the index of a record with one use added for the caller, or -1 when memory runs out. A
// handleList replaces the reference in the given record, and an empty one removes it; with null
// the record's own list is used.
int32_t FormatRecords::findOrAddCharacterFormat(const CharacterFormatRecord& given, const FormatList* handleList,
                                                int32_t* found) {
    CharacterFormatRecord candidate = given;
    int32_t count = characterRecordCount();
    if (found) *found = 0;
    auto hit = [&](int32_t i) {
        ++recordAt<CharacterFormatRecord>(characterRecords_, i)->useCount;
        if (found) *found = 1;
        lastCharacter_ = i;
        return i;
    };
    // The record used last is tried before the scan, which saves walking the table when the same
    // format is asked for again and again.
    if (lastCharacter_ >= 0 && lastCharacter_ < count) {
        CharacterFormatRecord r = *recordAt<CharacterFormatRecord>(characterRecords_, lastCharacter_);
        if (r.useCount > 0 && characterMatches(r, candidate, handleList)) return hit(lastCharacter_);
    }
    // The scan runs to the end even after a free slot is seen, because an equal record may follow.
    // Of several free slots the highest is taken.
    int32_t freeSlot = -1;
    for (int32_t i = 0; i < count; ++i) {
        CharacterFormatRecord r = *recordAt<CharacterFormatRecord>(characterRecords_, i);
        if (r.useCount <= 0)
            freeSlot = i;
        else if (characterMatches(r, candidate, handleList))
            return hit(i);
    }
    // The list reference is taken before the slot, so that a failure leaves the table as it was.
    int16_t ref = 0;
    if (handleList) {
        if (handleList->count() > 0 && (ref = internFormatList(*handleLists_, *handleList)) == 0) {
            ReportOsError(memFullErr);
            lastCharacter_ = -1;
            return -1;
        }
    } else {
        // The record's own list is interned again, since the new record needs a use of its own. A
        // reference to a list that is not there becomes 0.
        int16_t own = handleListRef(given);
        const FormatList* held = own > 0 ? handleLists_->list(uint32_t(own - 1)) : nullptr;
        if (held) ref = internFormatList(*handleLists_, *held);
    }
    int32_t slot = takeSlot<CharacterFormatRecord>(characterRecords_, freeSlot, pendingCharacter_);
    if (slot < 0) {
        // The list's use was taken for a record that will not exist, so it is given back.
        if (ref > 0) releaseFormatList(*handleLists_, ref - 1);
        lastCharacter_ = -1;
        return -1;
    }
    // The comparisons have changed the candidate's list reference, so it is set afresh from the
    // given record.
    candidate = given;
    candidate.useCount = 1;
    handleListRef(candidate) = ref;
    *recordAt<CharacterFormatRecord>(characterRecords_, slot) = candidate;
    lastCharacter_ = slot;
    return slot;
}

// The tab list counterpart of characterMatches, which likewise writes to the candidate. Here 0 is
// a valid reference. An empty list matches a record with a negative reference as well as one whose
// entry is in use and has no stops.
bool FormatRecords::paragraphMatches(const ParagraphFormatRecord& r, ParagraphFormatRecord& candidate,
                                     Handle tabs) const {
    if (!tabs) return sameContent(r, candidate);
    candidate.attributes.tabListRef = r.attributes.tabListRef;
    if (!sameContent(r, candidate)) return false;
    int16_t ref = r.attributes.tabListRef;
    if (stopCountOf(tabs) == 0) return ref < 0 || (tabLists_.entry(ref).useCount > 0 && tabLists_.entry(ref).stopCount == 0);
    return ref >= 0 && tabLists_.holds(ref, tabs);
}

// Null tabs keep the tab list named in the given record, while a handle without stops gives the
// new record none. Otherwise it works as findOrAddCharacterFormat does, with the remembered index
// shared by all tables.
int32_t FormatRecords::findOrAddParagraphFormat(const ParagraphFormatRecord& given, Handle tabs) {
    ParagraphFormatRecord candidate = given;
    int32_t count = paragraphRecordCount();
    int32_t& last = lastParagraphRecord();
    auto hit = [&](int32_t i) {
        ++recordAt<ParagraphFormatRecord>(paragraphRecords_, i)->useCount;
        last = i;
        return i;
    };
    if (last >= 0 && last < count) {
        ParagraphFormatRecord r = *recordAt<ParagraphFormatRecord>(paragraphRecords_, last);
        if (r.useCount > 0 && paragraphMatches(r, candidate, tabs)) return hit(last);
    }
    int32_t freeSlot = -1;
    for (int32_t i = 0; i < count; ++i) {
        ParagraphFormatRecord r = *recordAt<ParagraphFormatRecord>(paragraphRecords_, i);
        if (r.useCount <= 0)
            freeSlot = i;
        else if (paragraphMatches(r, candidate, tabs))
            return hit(i);
    }
    int16_t ref = -1;
    if (tabs) {
        // An empty list takes no entry, so ref stays -1.
        if (stopCountOf(tabs) > 0 && (ref = int16_t(tabLists_.findOrAdd(tabs))) < 0) {
            ReportOsError(memFullErr);
            last = -1;
            return -1;
        }
    } else if (given.attributes.tabListRef >= 0 && tabLists_.addUse(given.attributes.tabListRef)) {
        // A reference to a free or missing entry is dropped rather than kept dangling.
        ref = given.attributes.tabListRef;
    }
    int32_t slot = takeSlot<ParagraphFormatRecord>(paragraphRecords_, freeSlot, pendingParagraph_);
    if (slot < 0) {
        // Gives back the use taken above by findOrAdd or addUse.
        if (ref >= 0) tabLists_.release(ref);
        last = -1;
        return -1;
    }
    candidate = given;
    candidate.useCount = 1;
    candidate.attributes.tabListRef = ref;
    *recordAt<ParagraphFormatRecord>(paragraphRecords_, slot) = candidate;
    last = slot;
    return slot;
}

// Closes the holes by moving records from the end into the lowest free slots. Of 6 records with 1
// and 3 free, record 5 goes to 1 and record 4 to 3, and the table is cut to 4. The moves come out
// in decreasing old index, as remapRuns needs for its search.
template <class Record>
int32_t FormatRecords::compact(Handle table, int16_t& pending,
                               void (FormatRecords::*remap)(const RecordMove*, int32_t)) {
    int32_t n = recordCount<Record>(table);
    auto isFree = [&](int32_t i) { return recordAt<Record>(table, i)->useCount <= 0; };
    int32_t live = 0;
    // Counted before anything moves, because a record's old slot keeps its use count after the
    // copy and would be counted twice.
    for (int32_t i = 0; i < n; ++i) live += isFree(i) ? 0 : 1;
    RecordMove batch[kRecordCompactionBatch];
    int32_t batched = 0;
    int32_t last = n - 1;
    {
        // The table stays put while the stories' runs are rewritten.
        HandleLockScope lock(table);
        for (int32_t i = 0; i < last; ++i) {
            if (!isFree(i)) continue;
            while (last > i && isFree(last)) --last;
            if (last <= i) break;
            *recordAt<Record>(table, i) = *recordAt<Record>(table, last);
            // The old slot is left untouched for now: remapRuns asks whether the record at the old
            // index is in use before it changes a run. As each old index lies above every new one,
            // no run is moved twice by a later batch.
            batch[batched++] = {last, i};
            --last;
            if (batched == kRecordCompactionBatch) {
                (this->*remap)(batch, batched);
                batched = 0;
            }
        }
        // The last, partly filled batch has to reach the runs before the table is cut, or they
        // would name slots beyond its end.
        if (batched > 0) (this->*remap)(batch, batched);
    }
    pending = 0;
    return HandleResize(table, live * int32_t(sizeof(Record)));
}

// Mode 0 with a valid index frees that record whatever its use count, so it must be called once
// per record or the slot is counted as pending twice. Mode 0 with -1 frees nothing and only
// compacts if enough slots are pending. Any other mode compacts as soon as one is. The answer is
// the pending count, or the result of the resize after a compaction.
int32_t FormatRecords::releaseCharacterFormat(int32_t index, int32_t mode) {
    if (mode == 0 && index >= 0 && index < characterRecordCount()) {
        CharacterFormatRecord* r = recordAt<CharacterFormatRecord>(characterRecords_, index);
        if (handleListRef(*r) > 0) releaseFormatList(*handleLists_, handleListRef(*r) - 1);
        handleListRef(*r) = 0;
        r->useCount = 0;
        ++pendingCharacter_;
    }
    if (pendingCharacter_ >= kRecordCompactionBatch || (mode != 0 && pendingCharacter_ != 0))
        return compact<CharacterFormatRecord>(characterRecords_, pendingCharacter_, &FormatRecords::remapCharacterRuns);
    return pendingCharacter_;
}

int32_t FormatRecords::releaseParagraphFormat(int32_t index, int32_t mode) {
    if (mode == 0 && index >= 0 && index < paragraphRecordCount()) {
        ParagraphFormatRecord* r = recordAt<ParagraphFormatRecord>(paragraphRecords_, index);
        // The tab list's use goes back before the reference is cleared; -1 is needed here, because
        // 0 would name the first tab list.
        if (r->attributes.tabListRef >= 0) tabLists_.release(r->attributes.tabListRef);
        r->attributes.tabListRef = -1;
        r->useCount = 0;
        ++pendingParagraph_;
    }
    if (pendingParagraph_ >= kRecordCompactionBatch || (mode != 0 && pendingParagraph_ != 0))
        return compact<ParagraphFormatRecord>(paragraphRecords_, pendingParagraph_, &FormatRecords::remapParagraphRuns);
    return pendingParagraph_;
}

// Setting comes before clearing, so a bit in both masks ends up clear. Records that become equal
// this way are not merged.
void FormatRecords::normaliseCharacterFlags() {
    for (int32_t i = 0; i < characterRecordCount(); ++i) {
        CharacterFormatRecord* r = recordAt<CharacterFormatRecord>(characterRecords_, i);
        if (r->useCount <= 0) continue;
        r->attributes.charFlags = uint16_t((r->attributes.charFlags | kCharacterFlagNormalSet) & ~kCharacterFlagNormalClear);
    }
}

// The two rules are tested separately, as both may name the same dash. Free slots are changed too,
// which has no effect on their reuse, since a new record overwrites the whole slot.
void FormatRecords::replaceDashReferences(int16_t oldId, int16_t newId) {
    for (int32_t i = 0; i < paragraphRecordCount(); ++i) {
        ParagraphAttributes& a = recordAt<ParagraphFormatRecord>(paragraphRecords_, i)->attributes;
        if (a.firstRuleDashId == oldId) a.firstRuleDashId = newId;
        if (a.secondRuleDashId == oldId) a.secondRuleDashId = newId;
    }
}

void FormatRecords::replaceHjReferenceInRecords(int16_t oldId, int16_t newId) {
    for (int32_t i = 0; i < paragraphRecordCount(); ++i) {
        ParagraphAttributes& a = recordAt<ParagraphFormatRecord>(paragraphRecords_, i)->attributes;
        if (a.hjSetId == oldId) a.hjSetId = newId;
    }
}

// Answers 1 as soon as one owner's module does not answer the message, else 0. Each owner that
// answered is remembered and not asked again, however many records it has.
int32_t FormatRecords::checkRunOwners(int16_t version, int16_t formatLevel, ByteOrderWord byteOrder) const {
    // Class words of this value in old big-endian files are left from a former layout.
    constexpr uint32_t kOldBigEndianClass = 0x80000000;
    constexpr int16_t kOldBigEndianVersion = 56;
    constexpr int16_t kMarkersKnownLevel = 10;
    std::set<uint32_t> present;
    uint32_t previous = 0;
    bool havePrevious = false;
    for (int32_t i = 0; i < characterRecordCount(); ++i) {
        const CharacterFormatRecord r = characterRecord(i);
        if (r.useCount <= 0) continue;
        const uint32_t c = runClassWord(r);
        const uint32_t owner = c & kRunClassModuleMask;
        const bool skip = (byteOrder == kBigEndianOrder && version <= kOldBigEndianVersion && c == kOldBigEndianClass) ||
                          owner == 0 || owner == 0x100 || ((c & 0x60) && formatLevel >= kMarkersKnownLevel) ||
                          (havePrevious && c == previous) || present.count(owner);
        // Skipped records set previous as well, so a row of equal class words is passed over
        // quickly.
        previous = c;
        havePrevious = true;
        if (skip) continue;
        if (!sendModuleMessage(c, kMessageModulePresent, nullptr)) return 1;
        present.insert(owner);
    }
    return 0;
}

// Drops one use for each index given, so an index that stands there twice loses two. A record with
// two uses is freed at the second.
void FormatRecords::releaseCharacterUses(const int32_t* indexes, int32_t count) {
    bool freed = false;
    for (int32_t k = 0; k < count; ++k) {
        // Passes over records that still have uses (above 0) as well as indexes not in use (-1).
        if (dropCharacterUse(indexes[k]) != 0) continue;
        CharacterFormatRecord* r = recordAt<CharacterFormatRecord>(characterRecords_, indexes[k]);
        if (handleListRef(*r) > 0) releaseFormatList(*handleLists_, handleListRef(*r) - 1);
        handleListRef(*r) = 0;
        ++pendingCharacter_;
        freed = true;
    }
    // Compaction waits until the whole list is done. Inside the loop it could renumber records,
    // and the remaining indexes would then name the wrong ones.
    if (freed) releaseCharacterFormat(-1, 0);
}

// The same for paragraph records, with the tab list given back for each freed one and a single
// check for compaction at the end.
void FormatRecords::releaseParagraphUses(const int32_t* indexes, int32_t count) {
    bool freed = false;
    for (int32_t k = 0; k < count; ++k) {
        if (dropParagraphUse(indexes[k]) != 0) continue;
        ParagraphFormatRecord* r = recordAt<ParagraphFormatRecord>(paragraphRecords_, indexes[k]);
        if (r->attributes.tabListRef >= 0) tabLists_.release(r->attributes.tabListRef);
        r->attributes.tabListRef = -1;
        ++pendingParagraph_;
        freed = true;
    }
    if (freed) releaseParagraphFormat(-1, 0);
}

// The source must be another object, as this one's tables are disposed of first. Indexes stay the
// same in the copy, and so do the holes with their pending counts. The registered run users are
// not copied.
bool FormatRecords::copyFrom(const FormatRecords& source) {
    HandleDisposeClear(&characterRecords_);
    HandleDisposeClear(&paragraphRecords_);
    // Both start as the source's handles and become duplicates one after the other. The
    // comparisons in the failure branch tell the two apart, so that the source's own tables are
    // not disposed of.
    Handle c = source.characterRecords_, p = source.paragraphRecords_;
    bool ok = !c || HandleDuplicate(&c) == noErr;
    if (ok && p && HandleDuplicate(&p) != noErr) {
        p = Handle();
        ok = false;
    }
    if (ok) ok = tabLists_.copyFrom(source.tabLists_);
    if (!ok) {
        if (c != source.characterRecords_) HandleDisposeClear(&c);
        if (p != source.paragraphRecords_) HandleDisposeClear(&p);
        return false;
    }
    characterRecords_ = c;
    paragraphRecords_ = p;
    copyFormatListTable(*handleLists_, *source.handleLists_);
    pendingCharacter_ = source.pendingCharacter_;
    pendingParagraph_ = source.pendingParagraph_;
    lastCharacter_ = source.lastCharacter_;
    return true;
}

// Takes ownership of the table and destroys the former one; null is ignored. The table already
// held is left alone, since resetting to the same pointer would delete it. References in existing
// records are looked up in the new table from now on.
void FormatRecords::setHandleLists(HandleListTable* table) {
    if (table && table != handleLists_.get()) handleLists_.reset(table);
}

// Fills the hole with the last record and answers that record's old index, or -1 when nothing
// moved. Of 4 records, removing 1 moves record 3 there and answers 3. No run user is told here, so
// the caller has to change the runs that name 3 to 1.
int32_t FormatRecords::removeCharacterRecord(int32_t index) {
    const int32_t count = characterRecordCount();
    if (index < 0 || index >= count) return -1;
    const int16_t ref = handleListRef(*recordAt<CharacterFormatRecord>(characterRecords_, index));
    if (ref > 0) releaseFormatList(*handleLists_, ref - 1);
    const int32_t last = count - 1;
    if (index != last)
        *recordAt<CharacterFormatRecord>(characterRecords_, index) = *recordAt<CharacterFormatRecord>(characterRecords_, last);
    HandleSetSize(characterRecords_, last * int32_t(sizeof(CharacterFormatRecord)));
    // The remembered index may now lie past the end or name the record that was moved, so it is
    // forgotten.
    lastCharacter_ = -1;
    return index != last ? last : -1;
}

// As removeCharacterRecord, with the same duty for the caller. It also resets the remembered index
// that all paragraph tables share.
int32_t FormatRecords::removeParagraphRecord(int32_t index) {
    const int32_t count = paragraphRecordCount();
    if (index < 0 || index >= count) return -1;
    const int16_t ref = recordAt<ParagraphFormatRecord>(paragraphRecords_, index)->attributes.tabListRef;
    if (ref >= 0) tabLists_.release(ref);
    const int32_t last = count - 1;
    if (index != last)
        *recordAt<ParagraphFormatRecord>(paragraphRecords_, index) = *recordAt<ParagraphFormatRecord>(paragraphRecords_, last);
    HandleSetSize(paragraphRecords_, last * int32_t(sizeof(ParagraphFormatRecord)));
    lastParagraphRecord() = -1;
    return index != last ? last : -1;
}

// List references are compared by number here, so the answer has meaning for records that refer to
// the same list table.
bool sameCharacterFormat(const CharacterFormatRecord& a, const CharacterFormatRecord& b) { return sameContent(a, b); }
bool sameParagraphFormat(const ParagraphFormatRecord& a, const ParagraphFormatRecord& b) { return sameContent(a, b); }

// Registers a user once, however often it is added. The pointer is not owned, so a user must be
// removed before it is destroyed; compaction writes through it.
void FormatRecords::addRunUser(FormatRunUser* user) {
    if (std::find(users_.begin(), users_.end(), user) == users_.end()) users_.push_back(user);
}

void FormatRecords::removeRunUser(FormatRunUser* user) { std::erase(users_, user); }

namespace {

// Moves come in decreasing old index; a run naming a moved record gets its new index.
template <class Count, class Record, class Live>
void remapRuns(std::vector<FormatRunUser*>& users, const RecordMove* moves, int32_t count, Count runCount,
               Record runRecord, Live live) {
    if (count <= 0) return;
    // As the moves are sorted downwards, the first and last give the range of old indexes. A run
    // outside it is passed over without a search.
    int32_t highest = moves[0].oldIndex, lowest = moves[count - 1].oldIndex;
    for (FormatRunUser* user : users) {
        bool changed = false;
        for (int32_t run = (user->*runCount)() - 1; run >= 0; --run) {
            // A reference into the user's own run, so the assignment below renumbers the run in
            // place.
            int32_t& record = (user->*runRecord)(run);
            if (record < lowest || record > highest || !live(record)) continue;
            // A binary search in decreasing order. With the moves 5 to 1 and 4 to 3, a run naming
            // 4 finds the second move and gets 3, while one naming 2 was already left out by the
            // range test.
            const RecordMove* m = std::lower_bound(moves, moves + count, record,
                                                   [](const RecordMove& a, int32_t v) { return a.oldIndex > v; });
            if (m != moves + count && m->oldIndex == record) {
                record = m->newIndex;
                changed = true;
            }
        }
        // Told once per user after all its runs are done, and not at all if none of them changed.
        if (changed) user->markRunsChanged();
    }
}

}  // namespace

void FormatRecords::remapCharacterRuns(const RecordMove* moves, int32_t count) {
    remapRuns(users_, moves, count, &FormatRunUser::characterRunCount, &FormatRunUser::characterRunRecord,
              [this](int32_t i) { return characterRecord(i).useCount > 0; });
}

void FormatRecords::remapParagraphRuns(const RecordMove* moves, int32_t count) {
    remapRuns(users_, moves, count, &FormatRunUser::paragraphRunCount, &FormatRunUser::paragraphRunRecord,
              [this](int32_t i) { return paragraphRecord(i).useCount > 0; });
}
