// Markers of stories: the paired special runs (opening and closing markers, point markers)
// that add-on modules put into text, the program-wide registry of the marker kinds that
// copies and deletions keep together, the lists of the marker pairs of a range, and the
// copying of one special run into another story. Window thread only.
#pragma once

#include <cstdint>
#include <map>

#include "toolbox/memory.h"
#include "toolbox/record_layout.h"

class Story;
class TextResourceCopy;

// One entry of a marker list: the marker's class and where its pair starts and ends (both
// the same position for a point marker).
#define MARKER_ENTRY_FIELDS(FIELD)          \
    FIELD(markerClass, 0, uint32_t, swap)   \
    FIELD(start, 4, int32_t, swap)          \
    FIELD(end, 8, int32_t, swap)
GALLEY_RECORD(MarkerEntry, 12, MARKER_ENTRY_FIELDS)

// The bits of a class word that make it a marker (the special-run bits of a run class);
// the rest is the marker's kind.
constexpr uint32_t kMarkerBits = 0xE0;
constexpr uint32_t markerKindOf(uint32_t markerClass) { return markerClass & ~kMarkerBits; }

// What collectMarkers keeps: pairs around the whole range, pairs that cross one of its
// edges, pairs inside it.
constexpr int32_t kMarkersEnclosing = 1;
constexpr int32_t kMarkersCrossing = 2;
constexpr int32_t kMarkersInside = 4;
constexpr int32_t kMarkersAny = kMarkersEnclosing | kMarkersCrossing | kMarkersInside;

// Hook 547: modules may replace the marker list of a range.
constexpr int16_t kHookMarkerList = 547;
#define MARKER_LIST_BLOCK_FIELDS(FIELD)      \
    FIELD(reserved, 0, uint32_t[2], swap)    \
    FIELD(story, 8, uint32_t, swap)          \
    FIELD(start, 12, int32_t, swap)          \
    FIELD(end, 16, int32_t, swap)            \
    FIELD(flags, 20, int32_t, swap)          \
    FIELD(trackedList, 24, uint32_t, swap)   \
    FIELD(resultList, 28, uint32_t, swap)
GALLEY_RECORD(MarkerListBlock, 32, MARKER_LIST_BLOCK_FIELDS)

// Hook 548: modules may move the ends of a deletion; the block names the positions of the
// tracked markers inside it (a Handle of 32-bit positions, null when there are none).
constexpr int16_t kHookDeletionMarkers = 548;
#define DELETION_MARKERS_BLOCK_FIELDS(FIELD) \
    FIELD(start, 0, int32_t, swap)           \
    FIELD(end, 4, int32_t, swap)             \
    FIELD(count, 8, int32_t, swap)           \
    FIELD(positions, 12, uint32_t, swap)
GALLEY_RECORD(DeletionMarkersBlock, 16, DELETION_MARKERS_BLOCK_FIELDS)

// Message 141: the module that owns a special run decides what a copy takes. Asked first
// with data 0 for the length it wants copied (0 drops the run), then with the run's bytes.
constexpr int16_t kMessageCopySpecialRun = 141;
// Message 142: the same when a run is pasted.
constexpr int16_t kMessagePasteSpecialRun = 142;
#define SPECIAL_RUN_COPY_BLOCK_FIELDS(FIELD)  \
    FIELD(reserved, 0, uint32_t[2], swap)     \
    FIELD(passOn, 8, uint8_t, keep)           \
    FIELD(pad, 9, uint8_t[3], keep)           \
    FIELD(runClass, 12, uint32_t, swap)       \
    FIELD(sourceStory, 16, uint32_t, swap)    \
    FIELD(targetStory, 20, uint32_t, swap)    \
    FIELD(position, 24, int32_t, swap)        \
    FIELD(length, 28, int32_t, swap)          \
    FIELD(data, 32, uint32_t, swap)
GALLEY_RECORD(SpecialRunCopyBlock, 36, SPECIAL_RUN_COPY_BLOCK_FIELDS)

// The registered kinds. tracked: a class with its marker bits, counted per registration
// of the pair; balanced: a kind without marker bits. Live as long as the program.
struct MarkerKindRegistry {
    std::map<uint32_t, int32_t> tracked;
    std::map<uint32_t, int32_t> balanced;
};
MarkerKindRegistry& markerKinds();

// Slots 2929 and 2930: an opening kind brings its closing kind along and the other way
// round; unregistering removes both. False for a kind that is 0 without its marker bits or
// when there is nothing to do.
bool registerTrackedMarkerKind(uint32_t markerClass);
bool unregisterTrackedMarkerKind(uint32_t markerClass);
// Slots 2912 and 2913: the kind without its marker bits.
bool registerBalancedMarkerKind(uint32_t markerClass);
bool unregisterBalancedMarkerKind(uint32_t markerClass);
bool isTrackedMarkerClass(uint32_t runClass);

// One marker pair of a story: the class of its opening marker (or of the point marker),
// and the positions of its markers (end -1 while it is not closed).
struct MarkerPair {
    uint32_t openingClass;
    int32_t start;
    int32_t end;
};
// The marker pairs of the story, per kind in the order of their opening markers; pairs
// that the range cannot touch (closed before start, or opened and closed at or after end)
// are dropped. Kinds outside `only` (when given) are left out.
std::multimap<uint32_t, MarkerPair> storyMarkerPairs(const Story* story, int32_t start, int32_t end,
                                                     const std::map<uint32_t, int32_t>* only);

// Slot 2927: the list (MarkerEntry) of the marker pairs of [start, end) that the flags
// select, each with the class of its opening marker, and the point markers inside; null
// for a bad story or range, flags without any of the bits 7, or an empty list.
Handle collectMarkers(Handle storyRef, int32_t start, int32_t end, int32_t flags);
// Slot 2928: the first entry after `after` (null: from the start) whose class is the class
// (exact) or whose kind is its kind; null when there is none.
void* findMarkerEntry(Handle list, uint32_t markerClass, uint8_t exact, void* after);

// Before a deletion: hook 548 may move start and end (kept inside the text and in order).
void adjustDeletionForMarkers(Handle storyRef, int32_t* start, int32_t* end);

// Copies the special run that starts at sourcePosition (its special character and the
// payload that follows) into the target at *position: its attributes are mapped when map
// is given, the owning module is asked by `message`, and *position moves past what was
// inserted. Answers the characters inserted (0 when the module dropped the run or memory
// ran short).
int32_t copySpecialRun(Story* source, int32_t sourcePosition, Story* target, int32_t* position,
                       TextResourceCopy* map, int16_t message = kMessageCopySpecialRun);
// The length of the special run at the position: its character and the payload after it.
int32_t specialRunExtent(const Story* story, int32_t position);

// After [from, to) of the source was copied into the target at [targetStart, *targetEnd):
// the pairs of balanced kinds that the copied range cuts get their missing halves in the
// copy, and point markers of the range are copied; *targetEnd follows the insertions. The
// target's selection moves by the change of its count.
void balanceCopiedMarkers(Story* source, int32_t from, int32_t to, Story* target, int32_t targetStart,
                          int32_t* targetEnd, TextResourceCopy* map);
