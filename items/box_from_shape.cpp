/*
 * Turns a loose shape into a new item on the spread that holds the owner. The shape is normalised,
 * an item is created and given the outline, and only then does the item join the spread, where it
 * is either anchored in the owner's text or recorded for undo. The shape's handle is disposed on
 * every path, so a caller must not use it after the call.
 */
#include "items/box_from_shape.h"

#include "document/current_document.h"
#include "document/document_record.h"
#include "geometry/shape_bounds.h"
#include "geometry/shape_normalise.h"
#include "geometry/shape_transform.h"
#include "items/current_item.h"
#include "items/item_anchoring.h"
#include "items/item_creation_undo.h"
#include "items/item_object.h"
#include "items/item_registry.h"
#include "items/item_structure.h"

namespace {

// Gives the item a copy of the shape as its outline (the field's change record copies
// it); false when the item refuses it.
bool giveShape(ItemObject* item, ShapeHandle shape) {
    int32_t words[5] = {int32_t(shape.ref()), 0, 0, 0, 0};
    const uint16_t code = shapeHasCurves(shape) ? kBezierShapeCode : kPolygonShapeCode;
    return setItemShapeAndKind(item, words, uint8_t(code), nullptr) == 0;
}

// Only the topmost parent's link is read, so a member of nested groups finds the spread of its
// outermost group; null when that link is no spread.
SpreadRecord* spreadOf(ItemObject* item) {
    while (item && item->parent) item = item->parent;
    return item ? dynamic_cast<SpreadRecord*>(item->spreadLink) : nullptr;
}

}  // namespace

ItemObject* createBoxFromShape(const BoxFromShapeRequest& request) {
    ShapeHandle shape = request.shape;
    DocumentRecord* document = currentDocument();
    SpreadRecord* spread = spreadOf(request.owner);
    if (!shape || !*shape || !document || !spread) {
        disposeHandleRef(&shape);
        return nullptr;
    }
    // The call gets the handle's address, so the handle is tested for null again before its
    // content is.
    normaliseShape({&shape, 0, 0, 1});
    if (!shape || isEmptyShape(shape)) {
        disposeHandleRef(&shape);
        return nullptr;
    }
    if (request.anchored) {
        // The box stands where the characters stood: its left edge at the first origin.
        FixedRect bounds;
        shapeBounds(shape, &bounds);
        // With a left edge at 30 and the first origin at 100 the shape moves 70 across; its height
        // on the page stays.
        offsetShape(shape, request.firstOrigin.h - bounds.left, 0);
    }
    ItemObject* item = createItem(document, request.kind, 0);
    if (!item) {
        disposeHandleRef(&shape);
        return nullptr;
    }
    const bool given = giveShape(item, shape);
    disposeHandleRef(&shape);
    if (!given) {
        destroyItem(item);
        return nullptr;
    }
    if (request.anchored) {
        spread->appendItem(item);
        // The item already stands on the spread here, so a failed anchoring must destroy it or it
        // would stay behind unanchored.
        if (anchorItemInText(request.owner, item, -1, true) != 0) {
            destroyItem(item);
            return nullptr;
        }
        return item;
    }
    // Opened before the item joins the spread, so that the append falls inside the group.
    CreationUndoGroup group;
    spread->appendItem(item);
    storeCurrentItem(nullptr);
    item->invalidateItem(kInvalidateAll);
    if (group.opened()) group.recordCreated(item);
    return item;
}
