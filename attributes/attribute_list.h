// Attribute lists: the flat form in which callers and add-on modules name item fields
// and, where wanted, a value for each, and their parsing into an attribute map. A list is
// a Handle of 16-byte records, owned by the caller and never changed here.
#pragma once

#include "attributes/attribute_map.h"
#include "toolbox/memory.h"
#include "toolbox/object_refs.h"
#include "toolbox/record_layout.h"

// flag: one bit naming the kind (bit i: kind i in a record-field list, 21 + i in a
// text-box list); state: 0 the kind without a value, 1 with the value that `value`
// refers to (an object reference; the value has the layout of its kind).
#define ATTRIBUTE_LIST_RECORD_FIELDS(FIELD) \
    FIELD(flag, 0, uint32_t, swap)          \
    FIELD(state, 4, int32_t, swap)          \
    FIELD(value, 8, uint32_t, swap)         \
    FIELD(reserved, 12, uint32_t, swap)
GALLEY_RECORD(AttributeListRecord, 16, ATTRIBUTE_LIST_RECORD_FIELDS)

// Adds one entry per recognised record, in record order: the kind's applier for state
// 0 and for the kinds without a value class, the kind's diagonal attribute holding the
// value for state 1. Unknown flags, other states, a null value reference and a null or
// short list add nothing; a trailing part of a record is ignored.
void parseAttributeListA(Handle list, AttributeMap& map);  // record fields, kinds 0 to 20
void parseAttributeListB(Handle list, AttributeMap& map);  // text-box fields, kinds 21 to 36

// The entry of kind k for state 0 (applier) or 1 (attribute of the value copied from
// `value` in the kind's width): 0 when added; paramErr for state 1 with no value to
// read; state - 1 for any other state, adding nothing.
int32_t registerFlaggedAttribute(ValueKind kind, AttributeMap& map, int32_t state, const void* value);
