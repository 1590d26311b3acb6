// The composition services that the document and item code call: recomposing a text
// box, marking its composition invalid, and whether two boxes share a chain. The
// composition job itself is built with the text subsystem.
#pragma once

#include <cstdint>

class ItemObject;

// Recomposes the box's text and marks its composition valid.
void recomposeBox(ItemObject* box);
// Marks the box's composition invalid (reason 3: its neighbours changed).
void invalidateComposition(ItemObject* box, int32_t reason);
bool sameTextChain(const ItemObject* a, const ItemObject* b);
// Recomposes every box whose composition was deferred and empties the set.
void flushPendingRecomposition(int32_t flag);
// The first box of a box's chain.
ItemObject* firstBoxOfChain(ItemObject* box);
