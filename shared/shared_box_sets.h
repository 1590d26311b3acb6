// The attribute sets of shared boxes: handler sets of a document's dispatchers whose tag
// is the box tag, carried by every page item of a box (and a text box's text) as an
// attribute mark, so that a change made through one page item reaches all of them.
#pragma once

#include <cstdint>

#include "attributes/attribute_set_core.h"

class ItemObject;

constexpr uint32_t kSharedBoxSetTag = 0x424F5401;

// The first set among the item's marks (the text's for the text-box family) whose tag in
// the item's dispatcher is the box tag; -1 when none (or the item reaches no dispatcher).
int32_t sharedBoxSetOf(SetFamily family, ItemObject* item);
// Whether the item's dispatcher of the family holds the set under the box tag.
bool isSharedBoxSet(SetFamily family, ItemObject* item, int32_t set);
// A new box set with the item as its first member and its mark, over the base attribute
// map (-1: none) of the dispatcher; -1 when the item reaches no dispatcher.
int32_t deriveSharedBoxSet(SetFamily family, ItemObject* item, int32_t baseMap);
// The set of a page item that is to be shared: id itself when given or not -1, a new set
// with create, else the one its marks name.
int32_t sharedSetOf(SetFamily family, ItemObject* item, int32_t baseMap, bool create, bool given, int32_t id);

// A page item joins the set: one more use of it, its listeners and its mark; one already
// a member keeps its membership. A set its dispatcher does not hold (a box of an older
// file) is carried as the mark alone.
void joinSharedBoxSet(SetFamily family, ItemObject* item, int32_t set);
// A page item leaves: its mark goes and, while it is a member, its use and listeners; it
// keeps the values it shows as its own.
void leaveSharedBoxSet(SetFamily family, ItemObject* item, int32_t set);
// Stored, a box holds a use of its set in place of its member item, which leaves the set
// keeping the values it shows; true when it did (the set is a box set the member is in).
bool holdSetForMember(SetFamily family, ItemObject* member, int32_t set);
// A box read from a file: the set's stored count holds the box's use in place of its
// member, which carries no mark of it. True when so (the box then holds the set).
bool setHeldForReadMember(SetFamily family, ItemObject* member, int32_t set);
// Let go, the member item is an ordinary member of the set again and the box's use goes.
void releaseSetOfMember(SetFamily family, ItemObject* member, int32_t set);
