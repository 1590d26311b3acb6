// Moving through a story, reading its text and putting special runs in and taking them
// out: the entries that add-on modules call (family specialRuns of the function table),
// the same operations by StoryRef for composition and the text-box code, and the
// program-wide list of special runs set aside while a deletion runs. Window thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "toolbox/memory.h"
#include "toolbox/record_layout.h"

struct CharacterAttributeBlock;
struct StyleCharacterAttributes;
class TypingAttributesSnapshot;

// Message 136: before a special run goes with the text of a deleted range, its module may
// answer kKeepSpecialRun to keep the object. Message 137: the character getStoryText shows
// for a special object (preset kSpecialRunCharacter).
constexpr int16_t kMessageDeletingSpecialRun = 136;
constexpr int16_t kMessageSpecialRunDisplay = 137;
constexpr uint16_t kKeepSpecialRun = 4;
#define SPECIAL_RUN_DELETION_BLOCK_FIELDS(FIELD) \
    FIELD(reserved, 0, uint32_t[2], swap)        \
    FIELD(answer, 8, uint16_t, swap)             \
    FIELD(pad, 10, uint16_t, swap)               \
    FIELD(box, 12, uint32_t, swap)               \
    FIELD(position, 16, int32_t, swap)           \
    FIELD(runClass, 20, uint32_t, swap)
GALLEY_RECORD(SpecialRunDeletionBlock, 24, SPECIAL_RUN_DELETION_BLOCK_FIELDS)
#define SPECIAL_RUN_DISPLAY_BLOCK_FIELDS(FIELD) \
    FIELD(reserved, 0, uint32_t[2], swap)       \
    FIELD(zero, 8, uint16_t, swap)              \
    FIELD(display, 10, uint16_t, swap)          \
    FIELD(story, 12, uint32_t, swap)            \
    FIELD(position, 16, int32_t, swap)          \
    FIELD(runClass, 20, uint32_t, swap)
GALLEY_RECORD(SpecialRunDisplayBlock, 24, SPECIAL_RUN_DISPLAY_BLOCK_FIELDS)

// The character that stands for a special run in the text.
constexpr uint16_t kSpecialRunCharacter = 4;
// The class word of a payload piece set aside after the first: the special bits of its
// run with this tag.
constexpr uint32_t kContinuationTag = 0x87654300;
constexpr uint32_t kContinuationTagMask = 0xFFFFFF00;

// ---- Add-on entries (error pair: cleared on entry; a failure is set, reported and
// answered) ----
// Slot 3294: *out = position, then 8 no out, 4 no story, 5 position outside 0..count, 6
// direction not 0 or 1, 7 mask 0; *out = the position skipped over the runs of the mask.
int32_t skipSpecialRunsAt(Handle storyRef, int32_t position, int16_t direction, uint32_t mask, int32_t* out);
// Slot 3295: as 3294 with 7 for a unit other than 0 (caret steps) or 1 (characters).
int32_t moveTextPosition(Handle storyRef, int32_t position, int16_t direction, int16_t unit, int32_t* out);
// Slot 4222: 4 no story, 5 no from or one outside 0..count, 6 a to outside 0..count (to
// may be null); each end moved off payloads and openings onto a caret place.
int32_t snapRangeToSpecialRuns(Handle storyRef, int32_t* from, int32_t* to);
// Slot 3296: 4, 5 (position), 6 (limit), 9 (direction), 10 (nested), 11 (no found); *found
// says whether a run of the class was found at *position (nested: at depth 0).
int32_t findSpecialRun(Handle storyRef, int32_t* position, int32_t limit, uint32_t wantedClass,
                       uint32_t* foundClass, int16_t direction, uint8_t nested, uint8_t* found);
// Slot 3297: the text of [position, position + count) with special runs shown as
// characters (aligned: one character per stored one). *outCount = position (aligned) or
// 0, then 9 no outCount, 4, 5, 6 (count), 7 no buffer, 8 aligned not 0 or 1.
int32_t getStoryText(Handle storyRef, int32_t position, int32_t count, uint16_t* buffer, uint8_t aligned,
                     int32_t* outCount, uint32_t mask);
// Slot 565: the same text in the current document's code page ('?' without a mapping);
// answers the count, not the code.
int32_t getStoryText8(Handle storyRef, int32_t position, int32_t count, uint8_t* bytes, uint8_t aligned);
// Slot 3288: one special character of the class with payloadLength payload characters
// after it. 4, 5, 6 class 0, 7 a payload length without payload, 13 busy buffer.
int32_t insertSpecialRun(Handle storyRef, int32_t position, uint32_t runClass, int16_t payloadLength,
                         const uint8_t* payload, const StyleCharacterAttributes* payloadAttributes);
// Slot 3289: the payload length of the special run at the position (0 when none starts
// there). 4, 5 (position outside 0..count-1), 6 no out.
int32_t specialRunDataLength(Handle storyRef, int32_t position, int16_t* length);
// Slot 3290: count payload characters as bytes. The checks of 3289, 6 a shorter payload,
// 7 no out.
int32_t readSpecialRunData(Handle storyRef, int32_t position, int16_t count, uint8_t* out);
// Slots 3292 and 3293: an attribute of [from, to) of the payload of the special run at the
// position. 4, 5, 6 (from), 7 (to), 8 kind outside 0..29, 10 kind 0 without block, 12 no
// payload or a range outside it. 3292 answers the change's result, 3293 the code.
int32_t setSpecialRunDataAttribute(Handle storyRef, int32_t position, int32_t from, int32_t to, int16_t kind,
                                   int32_t value, const CharacterAttributeBlock* block);
int32_t getSpecialRunDataAttributes(Handle storyRef, int32_t position, int32_t from, int32_t to, int16_t kind,
                                    StyleCharacterAttributes* block, int16_t unionMode);
// Slot 3291: deletes every special run of the class in [*from, *to), a marker with its
// partner (the text between stays); the ends follow. 4, 5, 6, 7 class 0 or 128, 13 busy,
// 12 a marker without partner.
int32_t removeSpecialRunsOfClass(Handle storyRef, int32_t* from, int32_t* to, uint32_t runClass);
// Slot 2976: deletes [from, to) (clipped to the text) in one undo action, special runs
// kept, set aside or taken with their partners as deleteSpecialRunsInRange decides. 4,
// 5 from < 0, 6 to < from, 13 busy, 12 a run that could not be set aside.
int32_t deleteStoryRangeWithSpecialRuns(Handle storyRef, int32_t from, int32_t to, uint8_t keepMarkers);

// ---- By StoryRef, without the error pair (a null story answers the position) ----
int32_t skipStorySpecialRuns(Handle storyRef, int32_t position, int16_t direction, uint32_t mask);
bool storyNextRunBoundary(Handle storyRef, int32_t* position, int16_t direction, uint32_t wantedClass,
                          uint32_t* foundClass, int32_t limit);
int32_t storyPreviousCaretPosition(Handle storyRef, int32_t position);
int32_t storyNextCaretPosition(Handle storyRef, int32_t position);
// The character after the special runs at the position (the text state made current
// there); 0 at the end. The read form answers false at the end of the text.
uint16_t characterAfterSpecialRuns(Handle storyRef, int32_t position);
bool readCharacterAfterSpecialRuns(Handle storyRef, int32_t position, uint16_t* out);
// The character before the position, over closings, payloads and surrogate halves.
uint16_t characterBefore(Handle storyRef, int32_t position, bool loadState);
// The same character in the current document's code page ('?' without a mapping).
uint8_t byteAfterSpecialRuns(Handle storyRef, int32_t position);
bool readByteAfterSpecialRuns(Handle storyRef, int32_t position, uint8_t* out);
// A position after [from, to) was deleted: beyond to it moves back by to - from, inside
// (from, to] it becomes from.
void shiftPositionForDeletion(int32_t* position, int32_t from, int32_t to);

// ---- Deleting around special runs ----
// Walks the special runs of [*from, *to) before the range is deleted: anchored items
// (notify, attached boxes) are deleted with their anchors; a marker whose partner lies
// outside, and an object whose neighbourhood reaches outside, is taken out (set aside
// with keepMarkers, else removed, a marker with its partner); others go with the text
// unless their module answers message 136 with kKeepSpecialRun (notify, the story shown in
// the current item), which adds their class to *kept. The ends follow what was taken out.
// 0, or 12 when a run could not be taken out.
int32_t deleteSpecialRunsInRange(Handle storyRef, int32_t* from, int32_t* to, bool keepMarkers, bool notify,
                                 std::vector<uint32_t>* kept);
// Takes out the special run [from, to) of the class: with keepMarkers it is set aside on
// the pending list first and deleted; without, a marker goes with its partner and
// anything else is deleted. 0 or 12.
int32_t deleteSpecialRun(Handle storyRef, int32_t from, int32_t to, bool keepMarkers, uint32_t runClass);
// One piece of a deletion [start, end): its special runs as above, the text deleted around
// the kept runs (notifyKept: with hooks 366/367 up to each kept run), the pending runs put
// back at the start with keepMarkers and the caret placed. Answers 0 or 12; *caret
// receives the caret position.
int32_t deletePieceWithSpecialRuns(Handle storyRef, int32_t start, int32_t end, bool keepMarkers, bool notifyKept,
                                   int32_t* caret);

// One special run (or a later payload piece) set aside by a deletion.
struct PendingSpecialRun {
    int32_t position = 0;
    uint32_t runClass = 0;
    TypingAttributesSnapshot* attributes = nullptr;  // of the payload; null without one
    int32_t payloadLength = 0;
    uint8_t* payload = nullptr;
    PendingSpecialRun* next = nullptr;
};
// The program-wide list, newest first.
PendingSpecialRun* pendingSpecialRuns();
bool isContinuationClass(uint32_t runClass);
// Puts the pending runs back (ownPositions: each at its own position; otherwise closings
// and payload pieces at the position, then openings and objects after them) and frees
// the list. Answers the characters inserted.
int32_t reinsertPendingSpecialRuns(int32_t position, Handle storyRef, bool ownPositions);
void clearPendingSpecialRuns();
