// The entries of the add-on function table that page items offer.
#pragma once

#include <cstdint>

#include "document/document_index.h"
#include "geometry/shape_handle.h"
#include "items/item_property_tables.h"
#include "items/item_registry.h"

class ItemObject;

// Add-on slot 3999 (error pair): a new shape of the item's outline in the open document
// with that id, into *out (the caller owns it). 4 for the id -1 or when no open document
// has it, 5 without an item, 8 without out, 12 without memory. The three options are
// passed on to the item geometry service.
int32_t itemOutlineShapeForModules(DocumentId documentId, ItemObject* item, int32_t option1, int32_t option2,
                                   int32_t option3, ShapeHandle* out);
