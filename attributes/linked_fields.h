// Propagation of a linked field change: when field k of a member of a handler set
// changes, the set carries the new value to its other members that take part in kind k
// (through the home collection's attribute map to the far collection, through the
// setter within the home collection), once per set and kind in a change group; a set
// whose home collection has no carrier for the kind takes the member out for that kind
// instead, by a record in the group.
#pragma once

#include <cstdint>

#include "attributes/attribute_set_core.h"
#include "items/item_change.h"

class HandlerSet;

// The handler of kind k of a set: what its facet of event k runs.
void propagateLinkedField(HandlerSet& set, ValueKind kind, ItemChangeGroup* group, ItemObject* item,
                          const void* value);

// Sets the bit of the key's marks in the group; true when it was clear.
bool markLinkPropagated(ItemChangeGroup* group, const void* key, int32_t bit);

// Takes one member out of its set for one kind: applying clears the member's bit of the
// kind, reverting sets it again; both answer true. The member is named by its key and
// the set by its dispatcher and id, looked up each time; the record holds one use of the
// set, so the id names the same set for the record's whole life. A record whose
// dispatcher is gone does nothing.
class LinkBreakRecord final : public ItemChange {
public:
    LinkBreakRecord(AttributeDispatcher* dispatcher, uint32_t setId, bool firstCollection, const MemberKey& key,
                    ValueKind kind);
    ~LinkBreakRecord() override;
    LinkBreakRecord(const LinkBreakRecord&) = delete;
    LinkBreakRecord& operator=(const LinkBreakRecord&) = delete;

    bool apply() override { return setMemberBit(false); }
    bool revert() override { return setMemberBit(true); }

    AttributeDispatcher* dispatcher;
    uint32_t setId;
    bool firstCollection;
    MemberKey key;
    ValueKind kind;

private:
    bool setMemberBit(bool on);
};
