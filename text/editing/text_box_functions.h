// The entries of the add-on function table on text boxes and their stories: cutting a
// chain, the character attributes of a range or of the selection, the attribute
// commands on a story's selection and the registered-box test of the current item
// (linkTextBoxes and chainHasBoxOnSamePage are entries themselves, text_box_chains.h).
// Each entry with an error pair clears it on entry, checks its arguments in order and
// reports the first failure's code. Window thread only.
#pragma once

#include <cstdint>

#include "toolbox/memory.h"

class ItemObject;
struct CharacterAttributeBlock;
struct StyleCharacterAttributes;

// Slot 63: 4 for a box that is missing or no text box, 5 for a side other than 0, 1 or
// 2; then breakTextChain with a new story for the part cut off, and its code.
int32_t apiBreakTextChain(ItemObject* box, int16_t side);
// Slot 273: the caret of the box (null: the current item) drawn or removed; 0.
int32_t apiToggleTextCaret(ItemObject* box);
// Slot 557: 4 without a story, 5 for a range that is reversed, starts before the text or
// ends after it; then the attribute over the range, whose result is left in the error
// pair without a report.
int32_t apiApplyCharacterAttribute(Handle story, int32_t start, int32_t end, int16_t kind, int32_t value,
                                   const CharacterAttributeBlock* block, int16_t flags);
// Slot 563, no error pair: the character attribute of a kind over the selection (0 for
// no story).
int32_t readSelectionAttribute(Handle story, int16_t kind, StyleCharacterAttributes* out, int16_t force);
// Slot 2851: chainHasBoxOnSamePage for the current item.
bool currentChainHasBoxOnSamePage();
// Slot 2966: 4 without a story; then the attribute on the selection, its result left in
// the error pair without a report.
int32_t applyStoryAttribute(Handle story, int16_t kind, int32_t value);
// Slot 564: applyStoryAttribute on the story of the current item (none when it is no
// text box); the caller wraps it in an undo action of kind 6. The attribute command of
// the same name (fonts/text_commands.h) records its own undo, so the entry has a name of
// its own.
int32_t applyAttributeToCurrentStoryEntry(int16_t kind, int32_t value);
// Slot 331: composes every text box of the document again: each spread's composition is
// emptied (the flag is the mode), the queue flushed and the document's listeners told to
// refresh. 4 for an id of no open document.
int32_t apiRecomposeDocument(int32_t documentId, int32_t flag);
// Slot 3572: empties the composition of a text box or of every item of a spread (mode 1
// with a non-zero flag, else 0) and flushes the queue, so the text is composed again at
// once. 4 for any other item.
int32_t apiInvalidateAndRecompose(ItemObject* item, int32_t flag);
// Slot 1254: showTextRangeInView in the view of the box's document, with its checks and
// codes; answers the box.
ItemObject* showBoxTextRangeEntry(ItemObject* box, int32_t start, int32_t end);
// Slot 3541: 4 without a story, 5 for a start before the text or a reversed range, 6 for
// an end after the text, 8 for a kind without out, 9 for neither a kind nor data; then
// *out (when given) is the attribute of the kind over the range, data the whole block for
// kind 0.
int32_t apiRangeAttributes(Handle story, int32_t start, int32_t end, int16_t kind, int32_t* out,
                           StyleCharacterAttributes* data, int16_t flags);
