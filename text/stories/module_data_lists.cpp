/*
 * Edits the lists of module entries that character runs refer to, and widens positions and ranges
 * so that spans marked over several runs stay whole. The walks reach a run's list through
 * moduleDataListOfRun and carry the run's start along with its index. extendOverRanges moves one
 * position over runs joined by like entries, widenRangeForModules takes in runs until each span
 * has shown its start and end, and adjustRangeForModules repeats both until the range stands
 * still. The collector instead leaves the range in place and lists distant partner pieces as
 * ranges of their own.
 */
#include "text/stories/module_data_lists.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "text/text_attribute_tables.h"
#include "toolbox/api_error.h"

// Only the low four bits of mask count. A mask of 0x84 asks for flag 4 alone, and a mask of 0x80
// asks for nothing, so it is true for any valid index.
bool moduleDataEntryHasFlags(const ModuleDataList& list, int32_t index, uint16_t mask) {
    if (index < 0 || uint32_t(index) >= list.count()) return false;
    const uint16_t active = list.entry(uint32_t(index)).flags & kModuleEntryActiveKinds;
    return (active & mask) == (mask & kModuleEntryActiveKinds);
}

// *index is written only when an entry is found.
bool findModuleDataEntry(const ModuleDataList* list, uint32_t moduleId, int32_t* index) {
    if (!list || list->count() == 0) return false;
    for (uint32_t i = 0; i < list->count(); ++i)
        if (moduleId == 0xFFFFFFFF || list->entry(i).moduleId == moduleId) {
            *index = int32_t(i);
            return true;
        }
    return false;
}

// Without duplicate, out->data is the same reference the list's entry holds, so the caller must
// not dispose of it. The same goes for *out after memFullErr, since it is filled in before the
// copy is tried.
int32_t copyModuleDataEntry(const ModuleDataList& list, int32_t index, ModuleDataEntry* out, bool duplicate) {
    if (!out || index < 0 || uint32_t(index) >= list.count()) return apiStatusNotReady;
    *out = list.entry(uint32_t(index));
    out->reserved = 0;
    if (duplicate && out->data) {
        Handle copy = Handle::fromRef(out->data);
        if (HandleDuplicateInto(copy, &copy) != noErr) return memFullErr;
        out->data = copy.ref();
    }
    return noErr;
}

int32_t appendModuleDataEntry(ModuleDataList& list, const ModuleDataEntry& entry) {
    if (!list.exists()) return apiStatusNotReady;
    return list.append(entry);
}

int32_t removeModuleDataEntry(ModuleDataList& list, int32_t index) {
    // A negative index has to stop here, because the cast would turn -1 into 4294967295.
    if (index < 0) return apiStatusNotReady;
    return list.remove(uint32_t(index));
}

int32_t replaceModuleDataEntry(ModuleDataList& list, const ModuleDataEntry& entry, int32_t index) {
    if (index < 0) return apiStatusNotReady;
    return list.replace(uint32_t(index), entry);
}

int32_t setModuleDataEntry(ModuleDataList& list, const ModuleDataEntry& entry) {
    int32_t index = -1;
    const bool found = findModuleDataEntry(&list, entry.moduleId, &index);
    // Only the low four flag bits keep an entry: one with flags 0x80 or 0x20 alone counts as a
    // removal. Removing an entry that is not there succeeds.
    if (entry.flags & kModuleEntryActiveKinds)
        return found ? list.replace(uint32_t(index), entry) : appendModuleDataEntry(list, entry);
    return found ? list.remove(uint32_t(index)) : noErr;
}

int32_t readModuleDataList(ModuleDataList& list, Handle stored, int16_t version, ByteOrderWord byteOrder) {
    const int32_t result = list.read(stored, version, byteOrder);
    // A form that ends before its counts and lengths say is refused like one of no data.
    return result == eofErr ? apiStatusNotReady : result;
}

// A range entry in the list always ends it. Entries with flag 0x80 each need an identical one in
// otherList; without an otherList they pass only inside a run. When otherList is given, place
// plays no part. An empty list continues everywhere.
bool moduleDataContinues(const ModuleDataList& list, const ModuleDataList* otherList, int32_t place) {
    std::vector<ModuleDataEntry> gathered;
    for (uint32_t i = 0; i < list.count(); ++i) {
        const ModuleDataEntry e = list.entry(i);
        if (e.flags & kModuleEntryRange) return false;
        if (!(e.flags & kModuleEntryBoundaryMatch)) continue;
        if (otherList)
            gathered.push_back(e);
        else if (place != kPlaceInsideRun)
            return false;
    }
    for (const ModuleDataEntry& e : gathered) {
        bool matched = false;
        for (uint32_t i = 0; i < otherList->count() && !matched; ++i) {
            const ModuleDataEntry o = otherList->entry(i);
            // The whole entry is compared, data reference included, so equal data held in two
            // different handles does not match.
            matched = (o.flags & kModuleEntryBoundaryMatch) && std::memcmp(&o, &e, sizeof e) == 0;
        }
        if (!matched) return false;
    }
    return true;
}

bool findModuleDataEntryWithFlags(const HandleListTable& table, int32_t listIndex, int32_t* from, uint16_t mask) {
    if (listIndex < 0) return false;
    const ModuleDataList* list = table.list(uint32_t(listIndex));
    if (!list || table.entry(uint32_t(listIndex)).useCount == 0) return false;
    // The search includes *from itself, so a caller that wants the next match passes the last
    // index plus 1. A negative start counts as 0.
    for (int32_t i = from ? std::max(*from, 0) : 0; uint32_t(i) < list->count(); ++i)
        if ((list->entry(uint32_t(i)).flags & mask) == mask) {
            if (from) *from = i;
            return true;
        }
    return false;
}

int32_t countUsedTableEntries(Handle table) {
    if (!table) return 0;
    int32_t used = 0;
    // A remainder shorter than 8 bytes is not counted: 20 bytes hold 2 entries.
    const int32_t n = HandleSize(table) / 8;
    for (int32_t i = 0; i < n; ++i) {
        uint16_t word;
        std::memcpy(&word, *table + i * 8, 2);
        used += word != 0;
    }
    return used;
}

// ---- Walks over runs ----

namespace {

bool isSpanEntry(const ModuleDataEntry& e) {
    return (e.flags & kModuleEntryRange) && (e.flags & (kModuleEntrySpanStart | kModuleEntrySpanEnd));
}

int32_t runEnd(const Story* story, int32_t index, int32_t start) { return start + story->characterRun(index).length; }

}  // namespace

const ModuleDataList* moduleDataListOfRun(const Story* story, int32_t runIndex) {
    CharacterFormatRecord r;
    if (!story || !story->characterFormatOfRun(runIndex, &r)) return nullptr;
    const int16_t ref = handleListRef(r);
    // References count from 1 and list indexes from 0; 0 or a negative value means the run has no
    // list.
    if (ref <= 0) return nullptr;
    return story->tables()->formatRecords().handleLists().list(uint32_t(ref - 1));
}

// Position bits must be equal too, so a run with flags 0x24 is not continued by one with 0x44 of
// the same module and value. Such start and end pieces are brought together by
// widenRangeForModules instead.
bool runContinuesEntry(const Story* story, int32_t runIndex, const ModuleDataEntry& entry) {
    const ModuleDataList* list = moduleDataListOfRun(story, runIndex);
    if (!list) return false;
    for (uint32_t i = 0; i < list->count(); ++i) {
        const ModuleDataEntry e = list->entry(i);
        if (e.moduleId == entry.moduleId && e.value == entry.value && (e.flags & kModuleEntryRange) &&
            (e.flags & kModuleEntryPositionBits) == (entry.flags & kModuleEntryPositionBits))
            return true;
    }
    return false;
}

// With runs of 5, 3 and 4 characters, the first two sharing a range entry, forward from 3 looks at
// the run of character 2, goes to 5, then to 8 and stops. Backward from 6 goes to 5, then to 0.
// Any range entry in the run moves the position to that run's edge, even if no neighbour continues
// it.
int32_t extendOverRanges(int32_t p, const Story* story, bool forward) {
    if (!story || story->characterCount() == 0 || (forward && p <= 0)) return p;
    int32_t start;
    int32_t index = story->runAtPosition(forward ? p - 1 : p, &start, true);
    int32_t answer = p;
    const int32_t runs = story->characterRunCount();
    while (true) {
        const ModuleDataList* list = moduleDataListOfRun(story, index);
        if (!list) return answer;
        bool ranged = false;
        for (uint32_t i = 0; i < list->count() && !ranged; ++i) ranged = list->entry(i).flags & kModuleEntryRange;
        if (!ranged) return answer;
        answer = forward ? runEnd(story, index, start) : start;
        const int32_t neighbour = forward ? index + 1 : index - 1;
        if (neighbour < 0 || neighbour >= runs) return answer;
        bool continued = false;
        // The link is tested anew for each pair of runs, so one entry may join the first two runs
        // and another entry the next two.
        for (uint32_t i = 0; i < list->count() && !continued; ++i) {
            const ModuleDataEntry e = list->entry(i);
            continued = (e.flags & kModuleEntryRange) && runContinuesEntry(story, neighbour, e);
        }
        if (!continued) return answer;
        // start must move before index does, since runEnd needs the length of the run being left.
        start = forward ? runEnd(story, index, start) : start - story->characterRun(neighbour).length;
        index = neighbour;
    }
}

// Gathers the position bits seen for each module and value, then grows the range to the right
// until each has its end bit and to the left until each has its start bit. Take runs of 4, 6 and 3
// characters, with 0x24 on the first and 0x44 on the third: the range 1 to 3 becomes 1 to 13.
bool widenRangeForModules(int32_t* from, int32_t* to, const Story* story) {
    if (!story) return false;
    std::map<std::pair<uint32_t, uint32_t>, uint16_t> spans;
    auto takeIn = [&](int32_t index) {
        if (const ModuleDataList* list = moduleDataListOfRun(story, index))
            for (uint32_t i = 0; i < list->count(); ++i) {
                const ModuleDataEntry e = list->entry(i);
                if (isSpanEntry(e)) spans[{e.moduleId, e.value}] |= e.flags & kModuleEntryPositionBits;
            }
    };
    auto lacking = [&](uint16_t bit) {
        return std::any_of(spans.begin(), spans.end(), [&](auto& s) { return !(s.second & bit); });
    };
    const int32_t oldFrom = *from, oldTo = *to;
    int32_t firstStart;
    int32_t first = story->runAtPosition(*from, &firstStart, true);
    int32_t last = first, lastStart = firstStart;
    takeIn(first);
    while (runEnd(story, last, lastStart) < *to && last + 1 < story->characterRunCount()) {
        lastStart = runEnd(story, last, lastStart);
        takeIn(++last);
    }
    while (lacking(kModuleEntrySpanEnd) && last + 1 < story->characterRunCount()) {
        lastStart = runEnd(story, last, lastStart);
        takeIn(++last);
        *to = runEnd(story, last, lastStart);
    }
    while (lacking(kModuleEntrySpanStart) && first > 0) {
        --first;
        firstStart -= story->characterRun(first).length;
        takeIn(first);
        *from = firstStart;
    }
    const bool moved = *from != oldFrom || *to != oldTo;
    // False does not mean unchanged: if the text runs out before a span is complete, *from and *to
    // keep the places they reached.
    return moved && !lacking(kModuleEntrySpanEnd) && !lacking(kModuleEntrySpanStart);
}

void adjustRangeForModules(const Story* story, int32_t* from, int32_t* to, bool forward) {
    if (!from) return;
    // An empty range is treated as a position and moves as one in the direction of forward; a real
    // range ignores forward and grows at both ends.
    if (!to || *from == *to) {
        *from = extendOverRanges(*from, story, forward);
        if (to) *to = *from;
        return;
    }
    bool first = true;
    // One step can uncover work for the other, as a run taken in on the left may bring a span
    // whose end lies further right. The loop ends with the first pass that moves neither end.
    while (true) {
        const int32_t oldFrom = *from, oldTo = *to;
        const bool changed = widenRangeForModules(from, to, story);
        if (changed || first) {
            *from = extendOverRanges(*from, story, false);
            *to = extendOverRanges(*to, story, true);
        }
        first = false;
        if (*from == oldFrom && *to == oldTo) return;
    }
}

bool Story::widenRangeForModules(int32_t* from, int32_t* to, bool forward) {
    const int32_t oldFrom = *from, oldTo = *to;
    adjustRangeForModules(this, from, to, forward);
    return *from != oldFrom || *to != oldTo;
}

// ---- The collector ----

ModuleRangeCollector::ModuleRangeCollector(const Story* story, int32_t from, int32_t to) : story_(story) {
    from_ = extendOverRanges(from, story, false);
    to_ = extendOverRanges(to, story, true);
    // The range is extended to its joined runs first, so that pieces on those runs count as
    // inside.
    visit(from_, to_, inside_, true);
}

void ModuleRangeCollector::visit(int32_t a, int32_t b, KeyMap& keys, bool pairing) const {
    if (!story_ || a >= b) return;
    int32_t start;
    int32_t index = story_->runAtPosition(a, &start, true);
    int32_t lastStart;
    // b is exclusive, so the last run is the one that holds b - 1.
    const int32_t last = story_->runAtPosition(b - 1, &lastStart, true);
    for (; index <= last; start = runEnd(story_, index, start), ++index) {
        const ModuleDataList* list = moduleDataListOfRun(story_, index);
        if (!list) continue;
        const int32_t end = runEnd(story_, index, start);
        for (uint32_t i = 0; i < list->count(); ++i) {
            const ModuleDataEntry e = list->entry(i);
            if (!isSpanEntry(e)) continue;
            const uint16_t bits = e.flags & kModuleEntryPositionBits;
            auto [lo, hi] = keys.equal_range({e.moduleId, e.value});
            // Pieces with the same module, value and position bits become one key, from the first
            // start to the last end: runs 0 to 4 and 4 to 9, both with 0x24, give 0 to 9.
            auto same = std::find_if(lo, hi, [&](auto& k) { return (k.second.flags & kModuleEntryPositionBits) == bits; });
            if (same != hi)
                same->second.end = std::max(same->second.end, end);
            else
                keys.insert({{e.moduleId, e.value}, Key{e.flags, start, end}});
        }
    }
    // Outside pieces are all kept, because collectModuleRanges looks there for the partners of
    // inside pieces.
    if (!pairing) return;
    // Two pieces of one module span that both lie inside need no widening.
    for (bool removed = true; removed;) {
        removed = false;
        for (auto it = keys.begin(); it != keys.end() && !removed; ++it) {
            auto [lo, hi] = keys.equal_range(it->first);
            for (auto other = lo; other != hi; ++other)
                if ((other->second.flags & kModuleEntryPositionBits) != (it->second.flags & kModuleEntryPositionBits)) {
                    keys.erase(other);
                    keys.erase(it);
                    removed = true;
                    break;
                }
        }
    }
}

// Uses up inside_, so a second call on the same collector gives only the widened range.
void collectModuleRanges(ModuleRangeCollector& c, std::vector<std::pair<int32_t, int32_t>>& out) {
    out.clear();
    out.push_back({c.from_, c.to_});
    if (c.inside_.empty()) return;
    c.outside_.clear();
    if (c.from_ > 0) c.visit(0, c.from_, c.outside_, false);
    if (c.story_ && c.to_ < c.story_->characterCount()) c.visit(c.to_, c.story_->characterCount(), c.outside_, false);
    // Spans taken once are not visited again, so that pieces of several modules that
    // pair with each other in a ring cannot keep the walk going.
    std::set<std::pair<int32_t, int32_t>> taken;
    while (!c.inside_.empty()) {
        auto k = c.inside_.begin();
        const auto id = k->first;
        const uint16_t bits = k->second.flags & kModuleEntryPositionBits;
        c.inside_.erase(k);
        auto [lo, hi] = c.outside_.equal_range(id);
        // A partner has the same module and value but other position bits, as 0x44 has to 0x24. A
        // piece without one adds no range.
        auto pair = std::find_if(lo, hi, [&](auto& o) { return (o.second.flags & kModuleEntryPositionBits) != bits; });
        if (pair == hi) continue;
        const ModuleRangeCollector::Key span = pair->second;
        if (!taken.insert({span.start, span.end}).second) continue;
        out.push_back({span.start, span.end});
        // The partner's runs may carry pieces of other modules, which join the work list here. The
        // visit also picks up the partner itself, so its id is erased next, or it would go looking
        // for a partner in turn.
        c.visit(span.start, span.end, c.inside_, true);
        c.inside_.erase(id);
    }
    // Puts the ranges in order of start, then end; they are not merged.
    std::sort(out.begin(), out.end());
}
