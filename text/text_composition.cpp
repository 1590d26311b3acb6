#include "text/text_composition.h"

#include "document/item_notification.h"
#include "items/item_object.h"
#include "text/composition_queue.h"

void flushPendingRecomposition(int32_t) {
    if (recompositionHold()) return;
    DeferredCompositionSet& set = deferredCompositionSet();
    const std::set<ItemObject*> boxes = std::move(set.boxes);
    set.boxes.clear();
    for (ItemObject* box : boxes) recomposeBox(box);
}

ItemObject* firstBoxOfChain(ItemObject* box) {
    // The walk is bounded by a step count, so a damaged chain that loops cannot hang it.
    for (int steps = 0; box && box->previousBox && steps < 1 << 20; ++steps) box = box->previousBox;
    return box;
}

bool sameTextChain(const ItemObject* a, const ItemObject* b) {
    return a && b && firstBoxOfChain(const_cast<ItemObject*>(a)) == firstBoxOfChain(const_cast<ItemObject*>(b));
}
