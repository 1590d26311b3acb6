/*
 * Walks an open document's spreads and items, either to run a callback on each or to find the
 * largest id, and tells dashes from stripes. Both walks resolve the document id first and do
 * nothing when that fails. A dash refresh is such a walk: DashItemRefresher works out what
 * changed, and the callback picks the items concerned.
 */
#include "attributes/resource_item_lookups.h"

#include "document/document_pages.h"
#include "document/document_record.h"
#include "document/document_table.h"
#include "items/item_object.h"
#include "items/line_frame_geometry.h"
#include "resources/resource_list.h"

bool isDashStyle(const ResourceList* dashes, int16_t id) {
    if (!dashes) return true;
    const int32_t at = dashes->findResourceById(id);
    if (at == dashes->end()) return true;
    const auto* dash = dynamic_cast<const DashResource*>(dashes->resourceAtIndex(at));
    return !dash || dash->record.kind != kStripe;
}

namespace {

DocumentRecord* openDocumentOfId(int32_t documentId) {
    if (!documentTableBuilt()) return nullptr;
    DocumentTable& table = documentTable();
    const DocumentIndex index = table.documentIndexOfId(documentId);
    // The index is checked before the slot is looked at, and the slot before its record is
    // fetched.
    if (!table.isValidDocumentIndex(index) || !table.isDocumentSlotInUse(index)) return nullptr;
    return table.documentAtIndex(index);
}

int32_t spreadTableLength(const DocumentRecord& record) {
    // Read afresh on every call: the counts change as spreads come and go.
    return int32_t(record.settings.masterSpreadCount) + record.settings.documentSpreadCount;
}

// Parent first, then members at any depth. The members, and the next link of a chained item, are
// read after the callback returns, so a callback must not delete the item it is given.
void visitTree(ItemObject* item, DocumentItemCallback callback, void* context) {
    callback(item, context);
    for (ItemObject* member : item->members) visitTree(member, callback, context);
}

}  // namespace

void visitDocumentItems(int32_t documentId, DocumentItemCallback callback, void* context) {
    DocumentRecord* record = openDocumentOfId(documentId);
    if (!record || !callback) return;
    // Spread numbers start at 1, masters and document spreads counted together: 2 and 3 give 1 to
    // 5. The bound is taken again on each pass, and numbers without a record are skipped.
    for (int32_t n = 1; n <= spreadTableLength(*record); ++n) {
        SpreadRecord* spread = spreadRecordAt(*record, n);
        if (!spread) continue;
        callback(spread, context);
        for (ItemObject* item = spread->next; item; item = item->next) visitTree(item, callback, context);
        for (ItemObject* item = spread->firstItem; item; item = item->next) visitTree(item, callback, context);
    }
}

void refreshItemOfDash(ItemObject* item, void* refresh) {
    const auto* r = static_cast<const DashRefresh*>(refresh);
    if (!item || !r) return;
    const FrameFields fields = frameFieldsOf(*item);
    // A matching id is not enough, since the line style id names a dash only when the style kind
    // says so.
    if (fields.lineStyleKind != kLineStyleDash || fields.lineStyleId != r->id) return;
    item->frameCache.clearFrameDrawing();
    if (r->differs) disposeHandleRef(&item->frameCache.devicePolygon);
    item->invalidateItem(kInvalidateAll);
}

void DashItemRefresher::refreshItemsOfDash(const ResourceList* dashes, int32_t id, const DashStripeRecord& edited,
                                           bool changed) {
    if (!changed) return;
    // An id the list does not hold compares with nothing: only the callback's own id test
    // picks the items.
    DashRefresh refresh{id, 0};
    if (dashes) {
        const int32_t at = dashes->findResourceById(id);
        if (at != dashes->end()) {
            // The list must still hold the old definition here. Were the edit already stored, the
            // caps would compare equal and the items would keep their old line polygons.
            if (const auto* dash = dynamic_cast<const DashResource*>(dashes->resourceAtIndex(at)))
                refresh.differs = dash->record.capStyle != edited.capStyle;
        }
    }
    visitDocumentItems(documentId_, refreshItemOfDash, &refresh);
}

bool largestItemIdOfDocument(int32_t* maximum, int32_t documentId) {
    DocumentRecord* record = openDocumentOfId(documentId);
    if (!record || !maximum) return false;
    for (int32_t n = 1; n <= spreadTableLength(*record); ++n) {
        const SpreadRecord* spread = spreadRecordAt(*record, n);
        if (!spread) continue;
        // The maximum is only raised, so the caller sets the floor: starting at 10, ids 4, 12 and
        // 7 leave 12.
        if (spread->itemId > *maximum) *maximum = spread->itemId;
        for (const ItemObject* item = spread->next; item; item = item->next)
            if (item->itemId > *maximum) *maximum = item->itemId;
        for (const ItemObject* item = spread->firstItem; item; item = item->next)
            if (item->itemId > *maximum) *maximum = item->itemId;
    }
    return false;
}

ItemListenerSnapshot::ItemListenerSnapshot(ItemObject* item, uint32_t first, uint32_t second, uint8_t flag)
    : item(item), first(first), second(second), flag(flag) {
    if (!item) return;
    // Only the event numbers are copied, so listeners added or removed later do not alter the
    // snapshot. A null item leaves the set empty.
    for (const auto& entry : item->listeners) events.insert(entry.first);
}
