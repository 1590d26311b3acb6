// The commands that take contents out of the current item (Clear, Cut, and the copy of
// a picture box to the clipboard) and the paste of a picture box's contents. Each runs as
// one undo action: it opens the action, asks add-on modules for leave, changes the item
// and closes the action, discarding it when the change was refused. Window thread only.
#pragma once

#include <cstdint>

#include "toolbox/memory.h"
#include "toolbox/record_layout.h"
#include "toolbox/types.h"

class ItemObject;
class LayoutView;
class PictureBoxItem;

// The active tool; the content tool works on what a box holds, any other on the item.
extern int16_t pendingTool;
constexpr int16_t kContentTool = 1;
// Tools with which the palette shows the item (the item tools); others create items.
bool isItemTool(int16_t tool);
// The item tool, the tool that drags items, and the zoom tool.
constexpr int16_t kItemTool = 0, kItemDragTool = 2, kZoomTool = 3;

// Undo kinds of the commands.
constexpr int16_t kCutUndoKind = 2;
constexpr int16_t kClearContentsUndoKind = 3;
constexpr int16_t kClearUndoKind = 4;

// Hook 446 asks modules before a box's contents go (a module sets veto to refuse);
// 856 and 857 come before and after the picture goes. item is an object reference;
// operation is 1 for Clear, 2 for Cut and 3 for clearing a box's contents.
constexpr int16_t kHookContentsWillGo = 446;
constexpr int16_t kHookPictureWillGo = 856;
constexpr int16_t kHookPictureGone = 857;
#define BOX_CONTENTS_HOOK_BLOCK_FIELDS(FIELD) \
    FIELD(reserved, 0, uint32_t[2], swap)     \
    FIELD(item, 8, uint32_t, swap)            \
    FIELD(operation, 12, int16_t, swap)       \
    FIELD(veto, 14, uint8_t, keep)            \
    FIELD(fill, 15, uint8_t, keep)
GALLEY_RECORD(BoxContentsHookBlock, 16, BOX_CONTENTS_HOOK_BLOCK_FIELDS)

// Clear and Cut of the current item: error-pair codes (13 locked, 12 refused by a module).
// In the content tool a text box loses its selected text (Cut puts it on the clipboard
// first as 16-bit text), a picture box its picture; otherwise the item goes.
int32_t deleteSelection(bool confirm, int16_t mode);
int32_t cutSelection(bool confirm, int16_t mode);
// Copy of the current item, recording nothing: in the content tool a text box's selected
// text or a picture box's picture goes to the clipboard, as Cut puts it there; otherwise,
// or with itemOnly, a copy of the item goes to the scrap document. Without a selection or
// picture nothing changes. 0, or the reported code of a copy that failed (12: it could
// not be stored or a module refused it).
int32_t copySelection(bool itemOnly);
// Takes the picture out of a picture box inside an undo action of kind 4: 0, 12 or 13.
int32_t deletePictureContents(LayoutView* view, ItemObject* box, bool keepFrame);
// Clears a picture box's picture or a text box's whole text (kept by one text-edit
// record): 4 for no item or an item outside an open document or in the scrap document,
// 13 locked, 12 refused.
int32_t clearBoxContents(ItemObject* item, Handle* textOut);
// Deletes an item inside an undo group of kind 9, its picture taken out first.
void deleteItemRemovingAnchor(ItemObject* item);

// The clipboard format of the private picture record.
uint32_t pictureRecordFormat();
// The clipboard format that marks the scrap document's copy as the newest: one byte, 1
// when the copy is a text selection (a text box in the scrap holding just that text), 0
// for an item. Any later change of the clipboard takes the mark away.
uint32_t scrapMarkFormat();
constexpr uint8_t kScrapMarkItem = 0, kScrapMarkText = 1;
// The scrap's spread (numbered from 1) that holds the copy of an item or a text selection.
constexpr int16_t kScrapCopySpread = 1;
// The private record of a box's picture: the header, then the picture's data as the first
// part; null without picture or memory.
Handle buildPictureRecord(const PictureBoxItem& box);
// Puts a picture box's picture on the clipboard as its private record (a text box's
// selected text instead, as 16-bit text); false for an
// item that is no picture box with a picture, or when the clipboard refuses.
bool copyPictureBoxToClipboard(ItemObject* box);
// Gives a picture box the picture of the private record on the clipboard, as one undoable
// step. 0; -102 when the clipboard holds no record; paramErr for a record whose lengths
// do not fit; 13 for a locked picture; 4 for an item that is no picture box.
int32_t pastePictureContents(ItemObject* box);
// Gives a content the values of a pasted private record (checked already): its colour,
// shade, source values, flags and setting. flag is kept for modules' pastes.
class PictureContent;
void applyPastedRecord(PictureContent& content, Handle pasted, uint8_t flag);
// Empties the scrap document: deletes the first item of its first spread, recording
// nothing.
void clearScrapItemOfDocument();

// Gives a box a new frame width (the first value of its geometry), as one undo change. A
// frozen item keeps its outer edge: the frame lies outside the outline, so the outline (a
// rectangle's bounds, or the shape of a free shape) is inset by as much as the frame grows.
// An imported picture that the box may change keeps its place on the page: its offsets
// take any move of the outline back. Answers 0 (also for the width it has), 4 for no item,
// paramErr for a width out of range, 42 for a frame that fills a frozen rectangle, or the
// error of the setter or of the inset (the width then left as it was).
int32_t setItemFrameWidth(ItemObject* box, Fixed value);
