/*
 * Hands add-on modules a copy of an item's outline, checking each argument in turn and reporting
 * every failure through ApiCall.
 */
#include "items/item_entries.h"

#include "document/document_table.h"
#include "items/item_geometry.h"
#include "resources/document_lookups.h"
#include "toolbox/api_error.h"

int32_t itemOutlineShapeForModules(DocumentId documentId, ItemObject* item, int32_t, int32_t, int32_t,
                                   ShapeHandle* out) {
    ApiCall call;
    if (documentId == -1) return call.fail(kApiNoObject);
    if (!item) return call.fail(kApiOutOfRange);
    if (!out) return call.fail(8);
    // The table must exist before it is searched, so the built test stands first.
    if (!documentTableBuilt() || !documentById(documentTable(), documentId)) return call.fail(kApiNoObject);
    *out = itemOutlineShape(*item);
    if (!*out) return call.fail(kApiStorageFailure);
    return 0;
}
