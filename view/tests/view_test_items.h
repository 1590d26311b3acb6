// A page item of a given kind and shape on one of a test document's spreads, with its
// outline bounds (top, left, bottom, right order of the outline block) and a registered id.
#pragma once

#include "document/document_record.h"
#include "document/tests/layout_fixtures.h"
#include "items/item_object.h"
#include "items/item_reference.h"
#include "toolbox/types.h"

inline ItemObject* addSpreadItem(DocumentRecord& doc, int spread, uint8_t kind, uint16_t shapeCode, FixedRect r,
                                 int32_t id) {
    auto* item = new ItemObject(kind, doc.documentId);
    item->shapeCode = shapeCode;
    item->outline[0] = r.top, item->outline[1] = r.left, item->outline[2] = r.bottom, item->outline[3] = r.right;
    spreadRecordAt(doc, spread)->appendItem(item);
    registerItemId(item, doc.documentId, id);
    return item;
}
