// The composition services that the document and item code call: recomposing a text
// box, marking its composition invalid, and whether two boxes share a chain. The
// composition job itself is built with the text subsystem.
#pragma once

#include <cstdint>

#include "text/composition/recomposition_queue.h"

class ItemObject;

// Queues the box's range of its story for recomposition and marks its composition valid
// (text/editing/text_selection.cpp).
void recomposeBox(ItemObject* box);
// Empties the composed lines of a text box (mode 0, 1, or 2 and 3 for boxes whose text
// holds counted fields), of every item of a spread, or (mode 3: the item moved) of the
// lone boxes under the item (text/editing/text_selection.cpp).
void invalidateComposition(ItemObject* box, int32_t mode);
bool sameTextChain(const ItemObject* a, const ItemObject* b);
// The first box of a box's chain.
ItemObject* firstBoxOfChain(ItemObject* box);
// The box of the box's chain whose composed lines hold the story position: from the
// nearest box before it that is composed and starts before the position (or the chain's
// first box), the first box that ends at or after it. With compose, boxes are composed
// as needed, and a position at a box's end that goes on in the next box (the box ends
// where the text breaks to the next) belongs to the next. The last box when none ends
// after the position; null for an item that is no text box. Add-on slot 559 (no error
// pair).
ItemObject* boxHoldingPosition(ItemObject* box, int32_t position, int16_t compose);
// The first story position that the box shows: 0 for the first box of a chain, else the
// text start its line list holds (with compose, the box is composed first when it needs
// it). -1 for an item that is no text box.
int32_t boxTextStart(ItemObject* box, int16_t compose);
