// The shared attribute set of an item list: a handler set of the record group whose
// first collection holds every member with all item kinds, over an attribute set of the
// six geometry fields (outline, size, position, rotation, skew, field 7), so that a
// change of one of them on a member reaches the others. The set lives in the dispatcher
// that the members reach through their owner; without one a list has no set.
#pragma once

class ItemObject;
class ItemOwnerBlock;

// Registers the attribute set with the item's dispatcher, makes the handler set with the
// item as its first member and marks it on the item; the list keeps its id. Nothing when
// the item's owner offers no dispatcher.
void buildItemListAttributeSet(ItemOwnerBlock& list, ItemObject* item);
// The item joins the first collection of the list's set with all item kinds, marked.
void applyItemListAttributeSet(ItemOwnerBlock& list, ItemObject* item);
// Takes the set's mark off the item and the item out of the set; when that gave back the
// set's last use, the list has no set any more.
void releaseItemListAttributeSet(ItemOwnerBlock& list, ItemObject* item);
// For a list whose members go together: every member but `except` has the set released
// while it still exists and is made independent, with owner blocks bypassed meanwhile.
void releaseAttributeSetFromOthers(ItemOwnerBlock& list, ItemObject* except);
// Makes the item stand alone: out of its item list (in a list whose members go together
// the others first, unless owner blocks are bypassed), not anchored any more (its host
// counts one anchored item less) and out of its group (a group left with one member is
// dissolved).
void makeItemIndependent(ItemObject* item);
