// Copying and clearing the fields that every item has (the fields of its stored forms),
// for the constructors that build one kind of item from another.
#pragma once

class ItemObject;

// Every common field but the item id and the kind; the parent becomes null. A shape
// handle in the outline is duplicated, so that each item owns its own.
void copyItemRecordFields(ItemObject& item, const ItemObject& from);
// Every common field to 0, the kind and the document id included. The item's shape
// handle is not disposed: the caller owns what the outline held.
void resetItemRecordFields(ItemObject& item);
