// Paste: what the scrap document holds (the newest copy of an item or of a text selection)
// or what the clipboard holds (text or a picture another program or a picture copy put
// there), into the current story or item. Each paste is one undo step. Window thread only.
#pragma once

#include <cstdint>
#include <string>

#include "document/document_index.h"
#include "toolbox/record_layout.h"

class ItemObject;

// What a paste takes: the scrap document's newest copy, of an item (kScrapKindCopy) or of a
// text selection (kScrapKindText), or the clipboard (kScrapKindClipboard) when another
// program or a picture copy put something newer there.
constexpr int16_t kScrapKindClipboard = 0;
constexpr int16_t kScrapKindText = 1;
constexpr int16_t kScrapKindCopy = 4;
int16_t scrapKind();

// Hook 901 before the scrap is pasted into a story: a module that clears paste stops it.
constexpr int16_t kHookPastingScrapIntoStory = 901;
#define SCRAP_STORY_PASTE_BLOCK_FIELDS(FIELD) \
    FIELD(reserved, 0, uint32_t[2], swap)     \
    FIELD(story, 8, uint32_t, swap)           \
    FIELD(position, 12, int32_t, swap)        \
    FIELD(paste, 16, uint8_t, keep)           \
    FIELD(fill, 17, uint8_t[3], keep)
GALLEY_RECORD(ScrapStoryPasteBlock, 20, SCRAP_STORY_PASTE_BLOCK_FIELDS)

// The scrap's copied item anchored in the current text box at its selection (mode 1), as
// one undo step. 0; 4 for a scrap that is not the scrap document or holds nothing, else
// the code of the paste (reported).
int32_t pasteScrapIntoStory(DocumentIndex scrap, int16_t mode);

// The clipboard into the item: its picture into a picture box (that paste's answer); over
// the selection of a text box in the content tool the scrap's copied text with its
// character and paragraph formats while it is the newest, else the clipboard's text in
// the story's typing attributes. 0; kNothingToPaste for no item, an item that takes nothing, or a clipboard without
// text for the box; 12 when memory is short; 13 for a busy story.
constexpr int32_t kNothingToPaste = -1;
int32_t pasteIntoItem(ItemObject* item);

// Text of the clipboard as a story keeps it: the characters before the first NUL (or the
// whole count without one), CR, LF and CR LF made paragraph ends (13).
std::u16string storyTextOfClipboardText(const char16_t* text, size_t count);
