// The entries of the add-on function table that the item operations offer besides those
// their own headers declare: the copy between documents with both flags, the two paste
// forms, the content copy between boxes, the grouping of a handle of items, and the
// entries over an item's list.
#pragma once

#include <cstdint>

#include "items/item_anchoring.h"
#include "items/item_attribute_entries.h"
#include "items/item_copy.h"
#include "items/item_delete.h"
#include "items/item_kind_change.h"
#include "items/item_paste.h"
#include "items/item_transforms.h"
#include "toolbox/memory.h"
#include "toolbox/types.h"

class ItemObject;

// Slot 1179: copyItemToDocument with both flags set.
int32_t copyItemToDocumentEntry(int32_t sourceDocumentId, ItemObject* item, int32_t targetDocumentId,
                                ItemObject* placeAfter, ItemObject** out);
// Slots 1321 and 1322: pasteFromDocument, without a point and at (v, h).
int32_t pasteFromDocumentEntry(int32_t documentId, int32_t spreadNumber, ItemObject* item);
int32_t pasteFromDocumentAt(int32_t documentId, int32_t spreadNumber, ItemObject* item, Fixed h, Fixed v);
// Slot 3204 (error pair): the handle's items (object references, all on one spread of the
// first one's document) made one group, answered through out. 4 for a null or empty
// handle or a first item of no open document, 7 without out; else the codes of
// selectionFromItems and groupSelection (too few items to group leaves them as they
// were). The value is not used.
int32_t groupItemsOfDocument(Handle items, int32_t value, ItemObject** out);
// Slot 3029: 4 for a null target, 5 for a null source or one of another kind, 13 when the
// target is edit-locked; a text box target gets copies of the source box's anchored
// items (standing before it), any other target the source's settings.
int32_t copyItemContent(ItemObject* target, ItemObject* source);

// The entries over the item list of an item (toolbox codes: 0, or -50 for a null or
// unregistered item, one of no document, or one in no list): the member count (slot
// 3030), the member at an index (slot 3003; null out of range), setting and clearing bits
// of a flag word below 4 (slots 3031, 3032), and the first member that has a parent when
// the list answers for its members (flag word 0 bit 1), else the item (slot 3089).
int32_t ownerListCount(ItemObject* item);
// Slot 3002: key B of the item's list (the key modules hear of) into *out; -50 also
// without out.
int32_t ownerListValue(ItemObject* item, uint32_t* out);
ItemObject* ownerListMember(ItemObject* item, int32_t index);
int32_t setOwnerListFlags(ItemObject* item, int32_t word, uint32_t bits);
int32_t clearOwnerListFlags(ItemObject* item, int32_t word, uint32_t bits);
ItemObject* ownerListRepresentative(ItemObject* item);
