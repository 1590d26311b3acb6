// Anchoring items in the text of a text box: the anchor numbers a box's chain hands out,
// the step that anchors an item at a text position, the test that tells whether an item
// may be anchored into a box (answering the number of the message to show), the extent
// rectangle of an item, and the table of item origins that text composition records
// while it flushes pending recompositions. Window thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "toolbox/memory.h"
#include "toolbox/types.h"

class ItemObject;

enum : int16_t { kHookItemAnchored = 36 };

// The messages anchorRefusal answers besides those of itemBlockReason.
enum : int16_t {
    kRefusedSpecialFrame = 294,      // a group (or constrained member) into a special frame
    kRefusedSpecialFrameChain = 317, // the same, for a special frame elsewhere in the chain
    kRefusedOwnText = 307,           // a text box into the text it shows itself
};

// The next anchor number of the box's text chain: one more than every number its boxes
// hold (an item that undo anchors again comes back after the newer ones were undone, so
// the numbers never meet). When the numbers reach 0x7FFF the lowest free number is taken
// instead; 0 when none is free: the number never wraps to 0, which means "not anchored".
int16_t nextStoryAnchorNumber(ItemObject* textBox);

// Inserts the anchor character of an item into the box's text at a position (-1: at the
// selection, which it replaces); by default insertBoxAnchorCharacter (item_stories.h),
// which null installs again.
using AnchorCharacterInserter = void (*)(ItemObject* textBox, int32_t position, int16_t anchorNumber);
void setAnchorCharacterInserter(AnchorCharacterInserter inserter);

// Anchors a top-level item in the box's text: the item's block moves to stand directly
// before the box, it takes the next anchor number and the box counts it. With recordUndo
// the change is one undo step (the item and the box as they were). Answers 0; 4 for a
// null item or box, an item that is no top-level item of a spread or a box that is no
// text box; 13 when the box's text is locked; 12 when no anchor number is free.
int32_t anchorItemInText(ItemObject* textBox, ItemObject* item, int32_t position, bool recordUndo);
// 0 when the item may be anchored in the box, else the message to show: 45 for a box in
// an anchored group; 294 or 317 for a group (or a constrained member) and a special text
// frame in the chain (rotated, skewed or on a path); 307 for a text box of the same
// story; else the item's itemBlockReason.
int16_t anchorRefusal(const ItemObject* item, const ItemObject* textBox);

// Grows the handle (made when null) by one object reference and stores the item last;
// the handle is left as it was when it cannot grow.
void appendItemPointer(Handle* handle, ItemObject* item);

// flags bit 0: with the runaround outsets; bit 1: with the frame width of boxes that
// draw their frame outside the text.
constexpr uint16_t kExtentWithRunaround = 0x1;
constexpr uint16_t kExtentWithFrame = 0x2;
// The item's bounds on the page as they are turned; a group's is the union of its
// members' (a group in a constrained group takes its first member's).
FixedRect itemExtentRect(const ItemObject* item, uint16_t flags);

// The origins of items that composition records while it flushes: reset makes a new
// empty table, dispose drops it. Recording finds the item from the last entry: a new one
// is appended with its extent's top-left (or as not counting, top 0x7FFFFFFF, when
// forget is set); a known one is only marked as not counting with forget.
constexpr Fixed kOriginNotCounted = 0x7FFFFFFF;
struct RecordedItemOrigin {
    ItemObject* item;
    Fixed top, left;
};
void resetRecordedItemOrigins();
void recordItemOrigin(bool forget, ItemObject* item);
void disposeRecordedItemOrigins();
// The entries; null while there is no table.
const std::vector<RecordedItemOrigin>* recordedItemOrigins();
