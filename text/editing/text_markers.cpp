/*
 * Finds the marker characters in a story's runs, pairs openings with closings, and uses the pairs
 * to answer range queries and to keep copied text balanced. One walk over the runs feeds
 * everything: a stack per kind turns it into pairs, which are then sorted by how they lie against
 * a range or copied where a copy cut them apart. Two process-wide tables steer this: tracked
 * classes are reported to hook handlers, balanced kinds are completed after a copy. Hook handlers
 * and modules may replace or change results, so what they leave is looked at again before use.
 */
#include "text/editing/text_markers.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "modules/hook_bus.h"
#include "text/editing/text_clipboard.h"
#include "text/stories/module_messages.h"
#include "text/stories/storage_checks.h"
#include "text/stories/story.h"
#include "text/stories/text_buffer.h"
#include "text/text_attribute_tables.h"
#include "text/text_resource_copy.h"
#include "toolbox/alerts.h"
#include "toolbox/object_refs.h"

// The two masks must stay equal; changing one alone stops the build.
static_assert(kMarkerBits == kClassSpecialBits);

namespace {

// Lists grow by this many entries at a time.
constexpr int32_t kListGrowth = 100;

// A growing Handle of records; false (the list disposed) when it cannot grow.
template <class Entry>
bool appendEntry(Handle* list, int32_t* count, const Entry& entry) {
    // Entries are copied as raw bytes, so Entry must be trivially copyable. After false the list
    // is empty but the count keeps its old value; a caller must stop appending or reset the count,
    // or the next entry would land beyond a fresh block.
    const int32_t size = int32_t(sizeof(Entry));
    if (!*list) {
        *list = HandleNew(kListGrowth * size);
        if (!*list) return false;
    } else if ((*count + 1) * size > HandleSize(*list)) {
        // Entry 101 is the first to need this: 101 * size exceeds the 100 * size allocated, and
        // the list grows to 200 entries.
        if (HandleSetSizeChecked(*list, HandleSize(*list) + kListGrowth * size) != 0) {
            HandleDisposeClear(list);
            return false;
        }
    }
    // The address is taken only after any growth, since resizing may move the block.
    std::memcpy(HandleAs<char>(*list) + *count * size, &entry, size);
    ++*count;
    return true;
}
// Cuts a list to its entries; a list without any is disposed.
void finishList(Handle* list, int32_t count, int32_t entrySize) {
    // Trimming matters because a list's readers take its number of entries from the Handle's size,
    // as findMarkerEntry does; spare room would read as entries.
    if (!*list) return;
    if (count == 0) HandleDisposeClear(list);
    else HandleSetSize(*list, count * entrySize);
}

// A run counts when it has an opening or closing bit, or both, and no payload bit; payload runs
// belong to the special character before them.
bool isMarkerClass(uint32_t c) { return (c & kClassObject) != 0 && !(c & kClassPayload); }

// Every marker character of the story in order: (class, position). Marker runs of one
// kind that follow each other may share a run; each of their characters is a marker.
template <class F>
void forEachMarker(const Story* story, F f) {
    // Runs store only lengths, so positions are summed up, over non-marker runs too. With a text
    // run of 4 followed by a marker run of 3, f gets positions 4, 5 and 6.
    int32_t position = 0;
    for (int32_t i = 0; i < story->characterRunCount(); ++i) {
        const int32_t length = story->characterRun(i).length;
        const uint32_t c = story->runClass(i);
        if (isMarkerClass(c))
            for (int32_t k = 0; k < length; ++k) f(c, position + k);
        position += length;
    }
}

// Refuses only when both classes are there already. Lookups ask just whether a key exists, and
// erasing drops it whatever its count.
bool registerPair(std::map<uint32_t, int32_t>& map, uint32_t a, uint32_t b) {
    if (map.count(a) && map.count(b)) return false;
    ++map[a];
    ++map[b];
    return true;
}

}  // namespace

// Built on the first call and shared by every caller, so registration does not depend on the order
// in which static objects are set up.
MarkerKindRegistry& markerKinds() {
    static MarkerKindRegistry registry;
    return registry;
}

// False when the class has no kind or is registered already. Giving either half of an opening and
// closing pair registers both, so a second call with the other half is refused.
bool registerTrackedMarkerKind(uint32_t markerClass) {
    const uint32_t kind = markerKindOf(markerClass);
    if (kind == 0) return false;
    auto& tracked = markerKinds().tracked;
    if (markerClass & kClassOpeningMarker || markerClass & kClassClosingMarker) {
        // A point marker (both bits) stands for itself; a marker brings its partner.
        if ((markerClass & kClassObject) == kClassObject) {
            if (tracked.count(kind | kClassObject)) return false;
            tracked[kind | kClassObject] = 1;
            return true;
        }
        return registerPair(tracked, kind | kClassOpeningMarker, kind | kClassClosingMarker);
    }
    if (tracked.count(markerClass)) return false;
    tracked[markerClass] = 1;
    return true;
}

bool unregisterTrackedMarkerKind(uint32_t markerClass) {
    const uint32_t kind = markerKindOf(markerClass);
    if (kind == 0) return false;
    auto& tracked = markerKinds().tracked;
    size_t erased = 0;
    // Exactly one of the two bits means half of a pair, and both halves go together, mirroring
    // registration. A point marker has both bits and takes the other branch.
    if ((markerClass & kClassObject) == kClassOpeningMarker || (markerClass & kClassObject) == kClassClosingMarker) {
        erased += tracked.erase(kind | kClassOpeningMarker);
        erased += tracked.erase(kind | kClassClosingMarker);
    } else {
        erased += tracked.erase(markerClass & ~kClassPayload);
    }
    return erased != 0;
}

// Keyed by kind alone, without the opening or closing bits, because storyMarkerPairs filters by
// kind.
bool registerBalancedMarkerKind(uint32_t markerClass) {
    const uint32_t kind = markerKindOf(markerClass);
    if (kind == 0 || markerKinds().balanced.count(kind)) return false;
    markerKinds().balanced[kind] = 1;
    return true;
}

bool unregisterBalancedMarkerKind(uint32_t markerClass) {
    const uint32_t kind = markerKindOf(markerClass);
    return kind != 0 && markerKinds().balanced.erase(kind) != 0;
}

// The payload bit is dropped first, so a payload run's class matches the class it was registered
// under.
bool isTrackedMarkerClass(uint32_t runClass) {
    return markerKinds().tracked.count(runClass & ~kClassPayload) != 0;
}

// Walks the whole story, not just the range, since a pair touching the range may open long before
// it or close long after. Within a kind, pairs come in the order they close, followed by those
// never closed, whose end is -1. Point markers are returned wherever they stand, so callers must
// test their position themselves.
std::multimap<uint32_t, MarkerPair> storyMarkerPairs(const Story* story, int32_t start, int32_t end,
                                                     const std::map<uint32_t, int32_t>* only) {
    std::multimap<uint32_t, MarkerPair> pairs;
    // Per kind: the pairs not yet closed, the last opened last.
    std::map<uint32_t, std::vector<MarkerPair>> open;
    forEachMarker(story, [&](uint32_t c, int32_t p) {
        const uint32_t kind = markerKindOf(c);
        if (only && !only->count(kind)) return;
        switch (c & kClassObject) {
        case kClassOpeningMarker:
            open[kind].push_back({c, p, -1});
            break;
        case kClassClosingMarker: {
            // A closing marker takes the latest opening of its own kind, so nesting works per kind
            // and different kinds may overlap. Openings at 2 and 5 with closings at 8 and 12 give
            // the pairs 5 to 8 and 2 to 12.
            std::vector<MarkerPair>& stack = open[kind];
            if (stack.empty()) break;  // a closing marker without its opening one pairs nothing
            MarkerPair pair = stack.back();
            stack.pop_back();
            pair.end = p;
            // Wholly before the range, or wholly at or after its end: no part of it counts.
            if (p < start || (p >= end && pair.start >= end)) break;
            pairs.emplace(kind, pair);
            break;
        }
        default:
            pairs.emplace(kind, MarkerPair{c, p, p});
        }
    });
    // Pairs still open run to the end of the text.
    for (auto& [kind, stack] : open)
        for (MarkerPair pair : stack)
            if (pair.start < end) pairs.emplace(kind, pair);
    return pairs;
}

// Returns a list the caller must dispose, or an empty Handle for a bad range, flags that select
// nothing, no matches or lack of memory. The range is half open.
Handle collectMarkers(Handle storyRef, int32_t start, int32_t end, int32_t flags) {
    Story* story = storyOf(storyRef);
    if (!story || start < 0 || end < start || end > story->characterCount() || !(flags & kMarkersAny)) return {};
    const bool hooked = countHookHandlers(kHookMarkerList) > 0;
    Handle tracked, result;
    int32_t trackedCount = 0, resultCount = 0;
    bool failed = false;
    // The tracked list serves only the hook handlers, so it is not built without them. It covers
    // the whole story, not just the range.
    if (hooked && !markerKinds().tracked.empty()) {
        forEachMarker(story, [&](uint32_t c, int32_t p) {
            if (failed || !isTrackedMarkerClass(c)) return;
            failed = !appendEntry(&tracked, &trackedCount, MarkerEntry{c, p, p});
        });
    }
    for (const auto& [kind, pair] : storyMarkerPairs(story, start, end, nullptr)) {
        if (failed) break;
        const bool point = (pair.openingClass & kClassObject) == kClassObject;
        // A point marker has no extent to classify, so it is reported whenever it lies in the
        // range, whichever category flags were given.
        if (point) {
            if (pair.start >= start && pair.start < end)
                failed = !appendEntry(&result, &resultCount, MarkerEntry{pair.openingClass, pair.start, pair.end});
            continue;
        }
        // For the range 10 to 20, a pair 12 to 15 is inside; 5 to 15 and 12 to 20 are crossing, as
        // position 20 is already outside; 5 to 20 is enclosing. An unclosed pair counts as
        // reaching the end of the text, but its entry keeps the end -1.
        const int32_t pairEnd = pair.end < 0 ? story->characterCount() : pair.end;
        const bool openingIn = pair.start >= start && pair.start < end;
        const bool closingIn = pair.end >= 0 && pair.end >= start && pair.end < end;
        int32_t category = 0;
        if (openingIn && closingIn) category = kMarkersInside;
        else if (openingIn || closingIn) category = kMarkersCrossing;
        else if (pair.start < start && pairEnd >= end) category = kMarkersEnclosing;
        if (!(category & flags)) continue;
        // The entry stands for the pair, so its class is reduced to the plain opening form,
        // without payload or closing bits.
        const uint32_t c = (pair.openingClass & ~(kClassPayload | kClassClosingMarker)) | kClassOpeningMarker;
        failed = !appendEntry(&result, &resultCount, MarkerEntry{c, pair.start, pair.end});
    }
    // A partial list would pass for a complete answer, so both lists are dropped.
    if (failed) {
        HandleDisposeClear(&tracked);
        HandleDisposeClear(&result);
        ShowErrorMessage(kMessageNotEnoughMemory);
        return {};
    }
    finishList(&tracked, trackedCount, sizeof(MarkerEntry));
    finishList(&result, resultCount, sizeof(MarkerEntry));
    // Handlers are called even when nothing was found, so they can supply a list of their own.
    if (hooked) {
        MarkerListBlock block;
        block.story = storyRef.ref();
        block.start = start;
        block.end = end;
        block.flags = flags;
        block.trackedList = tracked.ref();
        block.resultList = result.ref();
        callHookHandlers(kHookAllModules, kHookMarkerList, &block, 0, nullptr);
        const Handle replaced = Handle::fromRef(block.resultList);
        if (replaced.ref() != result.ref()) {
            // The handler's list is the answer; ours is no longer anyone's.
            HandleDisposeClear(&result);
            result = replaced;
        }
    }
    // The tracked list is only lent to the handlers for the length of the call.
    HandleDisposeClear(&tracked);
    if (result && HandleSize(result) < int32_t(sizeof(MarkerEntry))) HandleDisposeClear(&result);
    return result;
}

// Called repeatedly with the last result as after, it steps through the matches; null for after
// starts at the front. The result points into the list's block, so it holds only until the list is
// resized or disposed. With exact set the whole class must match, otherwise only its kind.
void* findMarkerEntry(Handle list, uint32_t markerClass, uint8_t exact, void* after) {
    if (!list) return nullptr;
    auto* entries = HandleAs<MarkerEntry>(list);
    const int32_t count = HandleSize(list) / int32_t(sizeof(MarkerEntry));
    int32_t i = 0;
    if (after) {
        const auto offset = static_cast<const char*>(after) - HandleAs<const char>(list);
        // An entry that is not one of the list's starts nothing.
        if (offset < 0 || offset % int32_t(sizeof(MarkerEntry)) != 0 || offset / int32_t(sizeof(MarkerEntry)) >= count)
            return nullptr;
        i = int32_t(offset / int32_t(sizeof(MarkerEntry))) + 1;
    }
    for (; i < count; ++i) {
        const uint32_t c = entries[i].markerClass;
        if (exact ? c == markerClass : markerKindOf(c) == markerKindOf(markerClass)) return &entries[i];
    }
    return nullptr;
}

// Without a handler the range stays untouched. Whatever a handler answers is clamped, the end
// against the new start: in a text of 50 characters, an answer of 60 to 40 becomes 50 to 50.
void adjustDeletionForMarkers(StoryRef ref, int32_t* start, int32_t* end) {
    Story* story = storyOf(ref);
    if (!story || countHookHandlers(kHookDeletionMarkers) <= 0) return;
    Handle positions;
    int32_t count = 0;
    if (!markerKinds().tracked.empty()) {
        bool failed = false;
        forEachMarker(story, [&](uint32_t c, int32_t p) {
            // Both ends are included here, so a marker standing right at the end position is
            // reported too.
            if (!failed && p >= *start && p <= *end && isTrackedMarkerClass(c))
                failed = !appendEntry(&positions, &count, p);
        });
        // The failed append has already disposed the list, so the count must drop to 0 to agree
        // with it.
        if (failed) count = 0;
        finishList(&positions, count, sizeof(int32_t));
    }
    DeletionMarkersBlock block;
    block.start = *start;
    block.end = *end;
    block.count = count;
    block.positions = positions.ref();
    callHookHandlers(kHookAllModules, kHookDeletionMarkers, &block, 0, nullptr);
    HandleDisposeClear(&positions);
    // What a handler leaves must still be a range of the text.
    const int32_t n = story->characterCount();
    *start = std::clamp(block.start, 0, n);
    *end = std::clamp(block.end, *start, n);
}

// The length of the special character at position with its payload, or 0 outside the text. A
// marker at 10 followed by a payload run of 4 gives 5; a second marker sharing the marker's run is
// not payload and ends the count at 1.
int32_t specialRunExtent(const Story* story, int32_t position) {
    const int32_t count = story->characterCount();
    if (position < 0 || position >= count) return 0;
    int32_t end = position + 1;
    // The payload runs that follow belong to it.
    while (end < count) {
        int32_t runStart;
        const int32_t i = story->runAtPosition(end, &runStart, true);
        if (!(story->runClass(i) & kClassPayload)) break;
        end = runStart + story->characterRun(i).length;
    }
    return end - position;
}

// Returns the number of characters inserted and moves position past them, so successive calls
// append one after another.
int32_t copySpecialRun(Story* source, int32_t sourcePosition, Story* target, int32_t* position,
                       TextResourceCopy* map, int16_t message) {
    if (!source || !target || !position) return 0;
    int32_t length = specialRunExtent(source, sourcePosition);
    if (length <= 0 || *position < 0 || *position > target->characterCount()) return 0;
    std::vector<uint16_t> data(static_cast<size_t>(length));
    source->buffer()->copyText(sourcePosition, length, data.data());
    int32_t runStart;
    const int32_t firstRun = source->runAtPosition(sourcePosition, &runStart, true);
    const uint32_t c = source->runClass(firstRun);
    if ((c & kOwnerModuleMask) > kLastOwnerWithoutModule) {
        SpecialRunCopyBlock block;
        block.runClass = c;
        block.sourceStory = source->ref().ref();
        block.targetStory = target->ref().ref();
        block.position = *position;
        block.length = length;
        // The module is asked twice: first for the length, where 0 or less cancels the copy, then
        // to fill the buffer of that size. If it does not answer, the source text is copied as it
        // is.
        if (sendModuleMessage(c, message, &block)) {
            if (block.length <= 0) return 0;
            // The module answers the length it wants and then fills the data.
            const int32_t wanted = block.length;
            // The vector must not be resized between here and the release below, because the block
            // refers to its storage.
            data.resize(size_t(wanted), 0);
            SpecialRunCopyBlock fill = block;
            fill.data = ObjectRefOf(data.data());
            sendModuleMessage(c, message, &fill);
            ObjectRefRelease(data.data());
            length = wanted;
        }
    }
    // A module answer of unchanged length still goes the piecewise way below, so marker and
    // payload keep their separate formats.
    const int32_t extent = specialRunExtent(source, sourcePosition);
    if (length != extent) {
        // What the module gave goes in as one piece with the special character's format.
        if (!insertWithRunFormat(source, firstRun, target, *position, data.data(), length, map)) return 0;
        *position += length;
        return length;
    }
    // Each piece keeps the format of its source run.
    int32_t inserted = 0;
    while (inserted < extent) {
        int32_t start;
        const int32_t i = source->runAtPosition(sourcePosition + inserted, &start, true);
        // A piece ends at its run's end or the extent's, whichever comes first. For a marker at 10
        // closing a run that began at 8, with payload from 11 to 14, the pieces are 1 and 4 long.
        const int32_t piece = std::min(start + source->characterRun(i).length, sourcePosition + extent) -
                              (sourcePosition + inserted);
        // A failed insertion ends the loop; the result and position then cover just the pieces
        // that went in.
        if (piece <= 0 || !insertWithRunFormat(source, i, target, *position, data.data() + inserted, piece, map)) break;
        *position += piece;
        inserted += piece;
    }
    return inserted;
}

// Completes pairs that copying the source range from, to cut apart. For 10 to 20, a pair 5 to 15
// gets its opening copied, 15 to 25 its closing, and 5 to 25 both. targetStart and targetEnd must
// bound the text already copied; targetEnd is moved to take in the added markers.
void balanceCopiedMarkers(Story* source, int32_t from, int32_t to, Story* target, int32_t targetStart,
                          int32_t* targetEnd, TextResourceCopy* map) {
    if (!source || !target || !targetEnd || markerKinds().balanced.empty()) return;
    const int32_t before = target->characterCount();
    std::vector<int32_t> openings, closings;  // source positions of the markers to copy
    for (const auto& [kind, pair] : storyMarkerPairs(source, from, to, &markerKinds().balanced)) {
        // Points have no partner, and an unclosed pair has no closing marker to copy.
        if ((pair.openingClass & kClassObject) == kClassObject || pair.end < 0) continue;
        const bool startsBefore = pair.start < from;
        const bool endsAfter = pair.end >= to;
        if (startsBefore && pair.end < from) continue;
        if (startsBefore) openings.push_back(pair.start);
        if (endsAfter && pair.start < to) closings.push_back(pair.end);
    }
    // Openings at the start of the copy in the order they were opened; closings at its end,
    // the innermost first.
    int32_t at = targetStart;
    for (int32_t p : openings) {
        // Each opening pushes the copied text along, so its end must move before the closings are
        // placed there. With a copy at 100 to 110 and one-character markers, an opening goes in at
        // 100, the closing at 111, and the end becomes 112.
        const int32_t n = copySpecialRun(source, p, target, &at, map);
        *targetEnd += n;
    }
    std::sort(openings.begin(), openings.end());
    // Ascending positions put the pair that closes first, the inner one, nearest the copied text.
    std::sort(closings.begin(), closings.end());
    at = *targetEnd;
    for (int32_t p : closings) copySpecialRun(source, p, target, &at, map);
    *targetEnd = at;
    // Measured from the text itself, this counts openings and closings together; both selection
    // ends move by it and are held within the text.
    const int32_t change = target->characterCount() - before;
    if (change != 0 && target->buffer()) {
        TextBuffer* buffer = target->buffer();
        const int32_t s = std::max(0, buffer->selectionStart() + change);
        const int32_t e = std::max(0, buffer->selectionEnd() + change);
        buffer->storeSelection(std::min(s, target->characterCount()), std::min(e, target->characterCount()));
        target->tables()->queueStoryRecomposition(target, targetStart, *targetEnd, 0);
    }
}
