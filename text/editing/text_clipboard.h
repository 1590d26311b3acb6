// Cutting, copying, pasting and deleting the text of text boxes: ranges of a story deleted
// with the hooks that let add-on modules take part, a box's selection copied into a box of
// the clipboard document (a spread of the scrap document per clipboard slot) or into
// another box, pasted from there into a selection, and a box's whole text duplicated into
// another box. Text that moves between documents brings its styles and resources along
// (text/text_resource_copy.h). Window thread only.
#pragma once

#include <cstdint>

#include "document/document_index.h"
#include "toolbox/memory.h"
#include "toolbox/record_layout.h"

class ItemObject;
class Story;
class TextAttributeTables;
class TextResourceCopy;
struct TextCopyDocument;

// Hooks 366 (before a range of a story is deleted; handlers may change start and length
// or set cancel) and 367 (after).
constexpr int16_t kHookDeletingRange = 366;
constexpr int16_t kHookDeletedRange = 367;
#define RANGE_DELETION_BLOCK_FIELDS(FIELD)   \
    FIELD(hook, 0, int32_t, swap)            \
    FIELD(reserved, 4, uint32_t, swap)       \
    FIELD(story, 8, uint32_t, swap)          \
    FIELD(start, 12, int32_t, swap)          \
    FIELD(length, 16, int32_t, swap)         \
    FIELD(cancel, 20, uint8_t, keep)         \
    FIELD(pad, 21, uint8_t[3], keep)
GALLEY_RECORD(RangeDeletionBlock, 24, RANGE_DELETION_BLOCK_FIELDS)

// Hooks 556 (before a selection is copied into a box; a handler that sets cancel stops the
// copy) and 561 (after; handlers may move the result position).
constexpr int16_t kHookCopyingText = 556;
constexpr int16_t kHookCopiedText = 561;
#define TEXT_COPY_BLOCK_FIELDS(FIELD)         \
    FIELD(reserved, 0, uint32_t[2], swap)     \
    FIELD(source, 8, uint32_t, swap)          \
    FIELD(target, 12, uint32_t, swap)         \
    FIELD(slot, 16, int32_t, swap)            \
    FIELD(undoFlag, 20, int32_t, swap)        \
    FIELD(start, 24, int32_t, swap)           \
    FIELD(end, 28, int32_t, swap)             \
    FIELD(position, 32, int32_t, swap)        \
    FIELD(cancel, 36, int32_t, swap)
GALLEY_RECORD(TextCopyBlock, 40, TEXT_COPY_BLOCK_FIELDS)

// Hook 555 (before text is pasted; a handler that sets cancel stops the paste, which then
// raises hook 606 with the same block).
constexpr int16_t kHookPastingText = 555;
constexpr int16_t kHookPasteCancelled = 606;
#define TEXT_PASTE_BLOCK_FIELDS(FIELD)        \
    FIELD(reserved, 0, uint32_t[2], swap)     \
    FIELD(target, 8, uint32_t, swap)          \
    FIELD(cancel, 12, int32_t, swap)          \
    FIELD(source, 16, uint32_t, swap)         \
    FIELD(position, 20, int32_t, swap)
GALLEY_RECORD(TextPasteBlock, 24, TEXT_PASTE_BLOCK_FIELDS)

// Hook 637: before a box's text is duplicated, handlers may change the first position.
constexpr int16_t kHookDuplicatingBoxText = 637;
#define BOX_TEXT_DUPLICATE_BLOCK_FIELDS(FIELD) \
    FIELD(reserved, 0, uint32_t[2], swap)      \
    FIELD(box, 8, uint32_t, swap)              \
    FIELD(other, 12, uint32_t, swap)           \
    FIELD(first, 16, int32_t, swap)
GALLEY_RECORD(BoxTextDuplicateBlock, 20, BOX_TEXT_DUPLICATE_BLOCK_FIELDS)

// Alerts of pasting: into a chain that holds a page's registered text box, and text with
// anchored items into a story in use elsewhere.
constexpr int32_t kAlertPasteIntoRegisteredChain = 39;
constexpr int32_t kAlertPasteAnchoredIntoSharedStory = 307;

// The clipboard slot whose copies also go to the system clipboard as plain text, and the
// slot value that copies nowhere.
constexpr int16_t kClipboardSystemSlot = 2;
constexpr int16_t kNoClipboardSlot = -1;
// Plain text put on the system clipboard stops at this many characters.
constexpr int32_t kClipboardTextLimit = 32767;
// Copies move at most this many characters at a time.
constexpr int32_t kCopyPieceLimit = 4096;
constexpr int32_t kDuplicatePieceLimit = 2048;

// ---- Deleting ----
// Deletes [start, end) of the story: 0, or 4 (no story), 5 (start outside the text), 6
// (end outside the text or before start), 13 (the buffer is busy), each reported. With
// notify, hooks 366 and 367 are raised; the start and length a handler of 366 leaves are
// checked again (clipped to the text; a negative length deletes nothing).
int32_t deleteStoryRange(Handle storyRef, int32_t start, int32_t end, int16_t notify);
// Slot 2975: the checks, then deleteStoryRange with notify.
int32_t apiDeleteStoryRange(Handle storyRef, int32_t start, int32_t end);
// Slot 612: the item must be a text box of the current document that shows a story (else
// 4); the range checks as above; then the story's range is deleted with notify.
int32_t deleteBoxTextRange(ItemObject* box, int32_t start, int32_t end);
// Slot 3298: deletes [from, to) inside one undo action, each piece passing hook 548, then
// 366 (the range a handler leaves checked again), then deletePieceWithSpecialRuns
// (text/special_run_entries.h), then 367 (the length less what stayed). Without
// keepMarkers a marker whose partner lies outside goes with its partner; with keepMarkers
// it stays at the deletion point (closings first). 9 without deleted (cleared first), 4,
// 5, 6 as above, 7 for a mode above 2, 8 for keepMarkers other than 0 or 1, 13 for a busy
// buffer, 12 when a special run could not be set aside. *deleted is 1 when it ran.
int32_t deleteTextRange(Handle storyRef, int32_t from, int32_t to, int16_t mode, uint8_t keepMarkers,
                        uint8_t* deleted);
// Copies the selection of the box to the clipboard slot first (unless kNoClipboardSlot;
// a refusal ends the call with true), deletes it and shows the caret at its start. False
// otherwise. The second form works on the current item.
bool deleteSelectedText(ItemObject* box, int16_t slot);
bool deleteCurrentSelectedText(int16_t slot);

// ---- Copying and pasting ----
// Copies the box's selection into the target box (viaClipboard and no target: the box of
// the clipboard slot) at position (viaClipboard: replacing the slot's text). True when it
// was refused or failed.
bool copyTextToBox(ItemObject* box, int16_t slot, bool refuse, bool replace, ItemObject* target, int16_t undoFlag,
                   int32_t position, bool viaClipboard);
// Slot 2924: the current item's selection into the clipboard slot; 0, or 11 without a
// current text box, 12 when the copy failed.
int32_t copyCurrentSelection(int16_t slot);
// Slot 2925: pastes the text of the source box (null: the clipboard slot's) into the
// selection of the target box. 0; 4 without a target story or source; 13 for a busy
// buffer; 12 for a chain that holds a page's registered box (alert 39), anchored items
// into a story in use (alert 307), too little memory or a module's refusal. checkOnly
// stops after the checks.
int32_t pasteText(ItemObject* target, int16_t slot, uint8_t checkOnly, ItemObject* source);
int32_t pasteIntoCurrentItem(int16_t slot, uint8_t checkOnly);
// Hook 555 before text goes into the target story at position (source null: text of
// another program); a handler that cancels gets hook 606 with the same block. True when
// the paste goes on.
bool modulesLetTextPaste(Story* target, Story* source, int32_t position);
// Duplicates the text of box (of document A) from its first position into other (of
// document B), which gets a story of its own: 0; 5 without box, 4 when box is not in A, 7
// without other, 6 when other is not in B, 12 when storage ran out.
int32_t copyBoxText(DocumentIndex a, ItemObject* box, DocumentIndex b, ItemObject* other, uint8_t mapAttributes,
                    int16_t mode);

// An item copy's text: a new story of the target box (which keeps its place in its chain)
// takes the source box's whole text, its runs and paragraph formats mapped to the target
// document's resources when the two lie in different documents. Anchor runs keep their
// numbers; the anchored items are the caller's to copy. 0; 4 without a source story or a
// target box; 12 when storage ran out.
int32_t copyStoryAcrossDocuments(ItemObject* sourceBox, ItemObject* targetBox);

// The text box of a clipboard slot: the first item of the slot's spread of the clipboard
// document that is not anchored in text (the items anchored in the box stand before it);
// null when there is none.
ItemObject* clipboardSlotBox(int16_t slot);

// A new story of the tables (its reference, held under reason) with the source's whole text, its runs
// and paragraph formats mapped to the tables' document as an item copy maps them when the
// source lies in other tables; no box needed. Null when the source holds anchored items,
// or no story or storage could be had (nothing is left then).
Handle copyStoryIntoTables(Story* source, TextAttributeTables* tables, uint32_t reason);
// One side of a copy between documents for a story: the resources of the model (a
// layout's, else its project's) whose tables hold it, and its tables' font lists.
TextCopyDocument copyDocumentOfStory(const Story* story);

// One piece of text inserted at the position of the target with the format of a character
// run of the source (mapped to the target's document through map, when given). False when
// nothing could be inserted.
bool insertWithRunFormat(Story* source, int32_t runIndex, Story* target, int32_t position, const uint16_t* text,
                         int32_t count, TextResourceCopy* map);
// The source's paragraph run gives its format (mapped through map, when given) to the
// target's paragraph run holding the position; answers where that run starts.
int32_t copyParagraphFormatOfRun(Story* source, int32_t sourceRun, Story* target, int32_t targetPosition,
                                 TextResourceCopy* map);
