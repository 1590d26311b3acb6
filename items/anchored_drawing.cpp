/*
 * Draws a box's anchored items through an AnchoredItemView, from the highest index down to 0, so
 * item 0 is painted over the others. A flagged item that follows in the chain is painted just
 * before its item and so lies beneath it. The box's masked shape code decides whether each item's
 * own drawing is wrapped in a path scope.
 */
#include "items/anchored_drawing.h"

#include "items/item_predicates.h"

#include <cstring>

#include "geometry/shape_boolean.h"
#include "items/item_geometry.h"
#include "items/item_property_tables.h"
#include "items/text_box_item.h"
#include "toolbox/object_refs.h"

uint8_t outputInProgress = 0;

namespace {

constexpr uint16_t kClipToBothOutlines = 0x0002;

ItemObject* itemAt(Handle items, int32_t index) {
    // Copied bytewise because handle contents need not be aligned for a uint32_t.
    uint32_t ref;
    std::memcpy(&ref, *items + 4 * index, sizeof ref);
    return ObjectFromRefAs<ItemObject>(ref);
}

// The item drawn with the outlines of both items as its clip; unclipped when the shapes
// cannot be made.
void drawClippedToBoth(AnchoredItemView& view, ItemObject* item, const ItemObject* other) {
    // The shapes are disposed before returning, so the view may use the clip only during the
    // drawItem call.
    ShapeHandle a = itemOutlineShape(*item), b = itemOutlineShape(*other), both = newEmptyShape();
    const bool made = a && b && both && intersectShapes(a, b, both);
    view.drawItem(item, made ? both : ShapeHandle());
    disposeHandleRef(&a);
    disposeHandleRef(&b);
    disposeHandleRef(&both);
}

}  // namespace

void drawAnchoredItems(TextBoxItem* box, AnchoredItemView& view, Handle items, bool first) {
    const int32_t count = items ? HandleSize(items) / 4 : 0;
    if (first && count > 0) view.prepareItem(itemAt(items, 0));
    if (count == 0) return;
    const uint16_t code = box->shapeCode & kShapeCodeMask;
    const bool onPath = code >= 1 && code <= 4;
    for (int32_t i = count - 1; i >= 0; --i) {
        ItemObject* item = itemAt(items, i);
        if (!item) continue;
        // Ends the whole walk, so items at lower indices stay undrawn as well.
        if (outputInProgress && keptFromOutput(item)) break;
        if (ItemObject* behind = item->next; behind && hasItemPropertyFlag(behind)) {
            if (view.drawingOptions() & kClipToBothOutlines) drawClippedToBoth(view, behind, item);
            else view.drawItem(behind, ShapeHandle());
        }
        if (onPath) {
            FixedRect bounds;
            itemBounds(*item, &bounds);
            // Left 100 and right 300 give 100 + 200 / 2 = 200, without summing the two
            // coordinates.
            view.beginPathScope(bounds.left + (bounds.right - bounds.left) / 2);
            view.drawItem(item, ShapeHandle());
            view.endPathScope();
        } else {
            view.drawItem(item, ShapeHandle());
        }
    }
}
