/*
 * Turns a working copy that is being dragged into a lasting document item. The short functions
 * each serve one step of the drag and keep no state between calls. createItemFromCopy then makes
 * an item of the copy's kind, fills it from the copy, puts it on the spread and records it for
 * undo, in that order.
 */
#include "items/item_creation.h"

#include <cmath>

#include "document/document_operations.h"
#include "document/document_record.h"
#include "document/item_notification.h"
#include "items/document_switch.h"
#include "items/item_copy.h"
#include "items/item_creation_undo.h"
#include "items/item_edit_state.h"
#include "items/item_geometry_services.h"
#include "items/item_kinds.h"
#include "items/item_object.h"
#include "items/item_registry.h"
#include "items/text_box_item.h"
#include "text/stories/story_reasons.h"
#include "text/text_attribute_tables.h"
#include "toolbox/object_refs.h"
#include "undo/item_snapshot.h"

namespace {
// ConstrainTrackedPoint's multiple of 45 degrees from the anchor.
constexpr int16_t kConstrainTo45Degrees = 15;
}  // namespace

FixedPoint lineEndConstraint(FixedPoint start, FixedPoint end, int16_t constraint) {
    if (constraint == 0) return end;
    // The end parameter is this function's own copy, so it can be changed in place and the
    // caller's point stays as it was.
    ConstrainTrackedPoint(kConstrainTo45Degrees, start, start, &end);
    return end;
}

int32_t trackGeometryStep(TrackerShapeRecord* record, FixedPoint page, int16_t constraint) {
    return applyTrackedTransform(record, page.v, page.h, constraint, 0, nullptr, Handle{});
}

void recordTrackBoxGeometry(TrackGeometryBlock* block, ItemObject* copy) {
    if (!block || !copy) return;
    block->item = ObjectRefOf(copy);
    FixedRect bounds{};
    ItemGetBounds(copy, &bounds);
    block->bounds = bounds;
}

ItemObject* scratchCopyOfItem(const ItemObject* item) {
    if (!item) return nullptr;
    ItemObject* copy = newItemOfKindOrNull(item->kind);
    if (!copy) return nullptr;
    // copyItemRecordFields duplicates the shape an outline holds.
    assignItemKeepingIdentity(copy, *item);
    return copy;
}

void disposeScratchCopy(ItemObject* copy) {
    if (copy) destroyItem(copy);
}

ItemObject* createItemFromCopy(const ItemObject& copy, SpreadRecord* spread) {
    DocumentRecord* document = spread ? openDocumentOfId(spread->documentId) : nullptr;
    if (!document) return nullptr;
    DocumentSwitch toDocument = DocumentSwitch::forId(spread->documentId);
    // Must follow the document switch: the group's constructor takes the current document's item
    // set for its record.
    CreationUndoGroup undo;
    ItemObject* made = createItem(document, copy.kind, 0);
    if (!made) {
        // The group's destructor still closes the undo level after this; only the record is
        // dropped here.
        undo.discard();
        return nullptr;
    }
    duplicateItemInto(copy, made, nullptr);
    resetTextBoxComposition(made);
    spread->appendItem(made);
    if (made->kind == kItemTextBox)
        if (TextAttributeTables* tables = documentTextAttributeTables(*document))
            tables->createStory(false, kReasonBoxChain, made, nullptr);
    notifyItemChange(made, 2, made->kind == kItemTextBox);
    // Comes last, so that the record gets the item with its content, spread and story in place.
    if (undo.opened()) undo.recordCreated(made);
    return made;
}
