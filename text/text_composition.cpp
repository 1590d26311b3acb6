#include "text/text_composition.h"

#include "document/item_notification.h"
#include "items/item_object.h"
#include "items/text_box_item.h"
#include "text/composition/line_state.h"
#include "text/editing/text_selection.h"
#include "text/composition/recomposition_queue.h"

ItemObject* firstBoxOfChain(ItemObject* box) {
    // The walk is bounded by a step count, so a damaged chain that loops cannot hang it.
    // A link that still holds a box number (a chain read but not resolved yet) ends it.
    for (int steps = 0; box && box->previousBox && boxLinkNumber(box->previousBox) == 0 && steps < 1 << 20; ++steps)
        box = box->previousBox;
    return box;
}

bool sameTextChain(const ItemObject* a, const ItemObject* b) {
    // Only text boxes form chains; a link number of a chain not yet resolved is no box.
    auto textBox = [](const ItemObject* item) {
        return item && boxLinkNumber(item) == 0 && item->kind == kItemTextBox;
    };
    return textBox(a) && textBox(b) &&
           firstBoxOfChain(const_cast<ItemObject*>(a)) == firstBoxOfChain(const_cast<ItemObject*>(b));
}

ItemObject* boxHoldingPosition(ItemObject* item, int32_t position, int16_t compose) {
    TextBoxItem* box = asTextBox(item);
    if (!box) return nullptr;
    constexpr int kStepLimit = 1 << 20;
    // Back to a box that is composed, fits, and starts before the position.
    for (int steps = 0; steps < kStepLimit; ++steps) {
        TextBoxItem* previous = asTextBox(box->previousBox);
        if (!previous || (!boxNeedsComposing(box) && box->lines.textStart() < position)) break;
        box = previous;
    }
    for (int steps = 0; steps < kStepLimit; ++steps) {
        const int32_t count = boxTextLength(box, compose);
        const int32_t start = box->lines.textStart();
        if (!compose && (count < 0 || start < 0)) {
            if (start >= 0 || !box->previousBox) return box;
            return box->previousBox;
        }
        const int32_t end = start + count;
        if (position <= end) {
            if (!compose || position < end) return box;
            recomposeTextBox(box);
            const LineRecord* last = box->lines.line(box->lines.lineCount() - 1);
            if (!last || last->kind != lineKindBoxEnd || !box->nextBox) return box;
        }
        TextBoxItem* next = asTextBox(box->nextBox);
        if (!next) return box;
        box = next;
    }
    return box;
}

int32_t boxTextStart(ItemObject* item, int16_t compose) {
    TextBoxItem* box = asTextBox(item);
    if (!box) return -1;
    if (!box->previousBox) return 0;
    if (compose && boxNeedsComposing(box)) recomposeTextBox(box);
    return box->lines.textStart();
}
