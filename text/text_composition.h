// The composition services that the document and item code call: recomposing a text
// box, marking its composition invalid, and whether two boxes share a chain. The
// composition job itself is built with the text subsystem.
#pragma once

#include <cstdint>

class ItemObject;

// Queues the box's range of its story for recomposition and marks its composition valid
// (text/editing/text_selection.cpp).
void recomposeBox(ItemObject* box);
// Empties the composed lines of a text box (mode 0, 1, or 2 and 3 for boxes whose text
// holds counted fields), of every item of a spread, or (mode 3: the item moved) of the
// lone boxes under the item (text/editing/text_selection.cpp).
void invalidateComposition(ItemObject* box, int32_t mode);
bool sameTextChain(const ItemObject* a, const ItemObject* b);
// Recomposes every box whose composition was deferred and empties the set; nothing
// while the recomposition hold is set.
void flushPendingRecomposition(int32_t flag);
// The first box of a box's chain.
ItemObject* firstBoxOfChain(ItemObject* box);
