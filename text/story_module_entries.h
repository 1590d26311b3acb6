// The story entries of the add-on function table: the text attribute tables of a document
// or project, stories found by id and walked, created, copied, shared and detached, a box
// chain linked to a story, text read, text inserted with given attributes (hooks 257/258
// and 737/738 around it) and a range copied with its attributes into another story, also
// across documents. Each entry clears the error pair on entry, checks its arguments in
// order and reports the first failure's code, but for the codes said to be returned
// without a report. The two insertions and the byte reader also serve the program's own
// code. Window thread only.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "resources/resource_records.h"
#include "toolbox/memory.h"
#include "toolbox/record_layout.h"

class ItemObject;
class Story;
class TextAttributeTables;
struct CharacterAttributeBlock;

// Hooks around an insertion of UTF-16 text (257 before, 258 after) and of 8-bit text (737,
// 738). Before: handlers may change the typing attributes, style id, position, count and
// text (a text of their own, made with PtrNew and named by its object reference, with
// replaced set; the program disposes it), or set cancel. After: the same block, cancel 1.
constexpr int16_t kHookInsertingStoryText = 257;
constexpr int16_t kHookInsertedStoryText = 258;
constexpr int16_t kHookInsertingStoryBytes = 737;
constexpr int16_t kHookInsertedStoryBytes = 738;
#define STORY_INSERTION_BLOCK_FIELDS(FIELD)           \
    FIELD(hook, 0, int32_t, swap)                      \
    FIELD(reserved, 4, uint32_t, swap)                 \
    FIELD(story, 8, uint32_t, swap)                    \
    FIELD(attributes, 12, StyleCharacterAttributes, swap) \
    FIELD(styleId, 100, int16_t, swap)                 \
    FIELD(position, 102, int32_t, swap)                \
    FIELD(count, 106, int32_t, swap)                   \
    FIELD(text, 110, uint32_t, swap)                   \
    FIELD(replaced, 114, uint8_t, keep)                \
    FIELD(cancel, 115, uint8_t, keep)                  \
    FIELD(pad, 116, uint8_t[4], keep)
GALLEY_RECORD(StoryInsertionBlock, 120, STORY_INSERTION_BLOCK_FIELDS)

// While it lives, every story sharing the story's buffer types with the story's typing
// attributes and character style id; at its end each takes its own back.
class TypingAttributesGuard {
public:
    explicit TypingAttributesGuard(Story* story);
    ~TypingAttributesGuard();
    TypingAttributesGuard(const TypingAttributesGuard&) = delete;
    TypingAttributesGuard& operator=(const TypingAttributesGuard&) = delete;

private:
    struct Saved {
        StyleCharacterAttributes attributes;
        int32_t styleId;
    };
    std::map<Story*, Saved> saved_;
};

// ---- Tables, ids and walking ----
// Slot 2982: 4 for an id of no live document, 5 without out.
int32_t documentTextTablesApi(int32_t documentId, TextAttributeTables** tables);
// Slot 2983: 4 for an id that names no project, 5 without out.
int32_t projectTextTablesApi(int32_t projectId, TextAttributeTables** tables);
// Slot 3012: 4 for id -1, 5 without tables, 6 without out; *story is null when no story of
// the tables has the id.
int32_t storyByIdApi(int32_t id, TextAttributeTables* tables, Handle* story);
// Slots 3011 and 3000: the story is kept as the error object; 4 for an invalid story, 5
// without out.
int32_t storyIdApi(Handle story, int32_t* id);
int32_t storyTablesApi(Handle story, TextAttributeTables** tables);
// Slots 3092, 3093, 3190: the first, next and previous story of the tables in map order,
// skipping those held only temporarily (undo records); null when there is none. 4 without
// tables or story, 5 without out.
int32_t firstStoryApi(TextAttributeTables* tables, Handle* story);
int32_t nextStoryApi(Handle story, Handle* next);
int32_t previousStoryApi(Handle story, Handle* previous);

// ---- Creating and holding stories ----
// Slot 2977: 4 without tables, 5 without out; a new story held under the reason. 12 (not
// reported) and a null story when it cannot be made.
int32_t newStoryApi(TextAttributeTables* tables, Handle* story, uint32_t reason);
// Slots 4098 and 2978: a copy with text of its own, or one that shares the story's buffer,
// held under the reason. The error object; 4 invalid story; 6 (copy) or 5 (share) without
// out; 12 (not reported) when refused.
int32_t copyStoryApi(Handle story, uint32_t reason, Handle* copy);
int32_t shareStoryApi(Handle story, Handle* copy, uint32_t reason);
// Slot 2979: the error object; 4 invalid story, 5 when the story is not held under the
// reason (dropping another holder's use could destroy a story its boxes show); then one
// hold under the reason goes.
int32_t detachStoryApi(Handle story, uint32_t reason);
// Slot 2980: 4 without box, the story kept as the error object, 5 invalid story, 13 when
// the box's current story is busy; then, neither set nor reported, 4 for a story of other
// tables than the box's document's and 5 when the link is refused (an item that is no
// text box, a story with anchored items, the story the chain shows already).
int32_t linkBoxToStoryApi(ItemObject* box, Handle story);
// Slots 3200 and 3094: 4 without story, then 6 (3200) or 5 (3094) without out; the
// answer is a byte.
int32_t storyHasReasonApi(Handle story, uint32_t reason, uint8_t* answer);
int32_t storyBufferSharedApi(Handle story, uint8_t* answer);
// Slot 3158: 4 without story, 5 without handle; the handle takes the StoryRef of every
// story sharing the story's buffer, 4 bytes each. 1 (neither set nor reported) when the
// handle cannot be resized.
int32_t storiesOfBufferApi(Handle story, Handle out);

// ---- Reading text ----
// Slot 3285: 4 invalid story, 5 position outside the text, 6 count negative or past the
// end, 7 without out; count UTF-16 characters copied.
int32_t copyStoryTextApi(Handle story, int32_t position, int32_t count, uint16_t* out);
// The same checks; the low byte of each character copied.
int32_t copyStoryTextBytesApi(Handle story, int32_t position, int32_t count, uint8_t* out);
// Slot 3309: the anchored item whose anchor lies in [from, to) (to 0: the text's end) of
// the box of the story's chain that holds from; null for none. 4 invalid story, 5 from
// not before to, 6 to past the end, 7 without item. position, when given, takes the
// anchor's position.
int32_t anchoredItemInRangeApi(Handle story, int32_t from, int32_t to, ItemObject** item, int32_t* position);

// ---- Inserting and copying text ----
// Slot 3286: inserts count UTF-16 characters at position, with the attributes when given
// (an 88-byte character block and a 16-bit style id; else the story's typing attributes),
// as one undo action. 4 invalid story, 5 position
// outside the text, 6 count negative, 7 without text; 13 (neither set nor reported) for a
// busy buffer.
int32_t insertStoryText(Handle story, int32_t position, int32_t count, const uint16_t* text,
                        const CharacterAttributeBlock* attributes);
// The same for 8-bit characters, each widened to 16 bits. 4 without a story or for a
// position outside the text, 6 without text, 13 for a busy buffer (set and reported).
int32_t insertStoryBytes(Handle story, int32_t position, int32_t count, const uint8_t* text,
                         const CharacterAttributeBlock* attributes);
// Slot 2981: [from, to) of the source inserted at position of the destination piece by
// piece with its character and paragraph formats, mapped into the destination's document.
// The source, then the destination, kept as the error object; 4 invalid source, 7
// invalid destination, 5 from outside the source, 6 to before from or past its end, 8
// position outside the destination, 13 busy destination; 12 (not reported) over an
// anchored item or without memory for the text.
int32_t copyStoryRange(Handle source, int32_t from, int32_t to, Handle destination, int32_t position);
// The copy itself, for a checked range and position: pieces of at most pieceSize
// characters, each ending at a run or paragraph end of the source, inserted with the run's
// character format (each insertion its own undo action); a paragraph ended in the copy
// takes the source's paragraph format. The pieces' lengths are added to pieces when given.
void copyStoryPieces(Story* source, int32_t from, int32_t to, Story* destination, int32_t position, int32_t pieceSize,
                     std::vector<int32_t>* pieces);

// The characters copyStoryRange moves at a time for a range of n characters.
int32_t storyCopyPieceSize(int32_t n);
