// The commands that link page items through handler sets, each one undo step: create a
// set from two entry lists and one or two attribute lists, add a member, remove one, and
// delete a set with all its memberships. The *Change forms do the work and hand the
// undo record to the caller; the plain forms push it on the undo stack. Also the entries
// through which add-on modules reach them.
#pragma once

#include <memory>

#include "attributes/attribute_set_undo.h"
#include "toolbox/memory.h"
#include "toolbox/record_layout.h"

// An entry of an item list: the item (an object reference) and its kind mask (bits 0 to
// 31 of the member's kind set).
#define HANDLER_SET_ENTRY_FIELDS(FIELD) \
    FIELD(item, 0, uint32_t, swap)      \
    FIELD(mask, 4, uint32_t, swap)
GALLEY_RECORD(HandlerSetEntry, 8, HANDLER_SET_ENTRY_FIELDS)

// A new set: the first entry's item founds it on the first side, the others of the
// first list join that side, those of the second list the second side; the attribute
// lists become the sides' attribute sets (no second list: none). Items that reach no
// dispatcher, or another dispatcher than the first item's, are skipped, as is a repeated
// item of a side. Null, changing nothing, when the first item has no dispatcher or the
// first list is empty; out (when given) receives the set.
std::unique_ptr<AttributeSetUndoGroup> createHandlerSetChange(SetFamily family, uint32_t tag, Handle first,
                                                              Handle second, Handle firstList, Handle secondList,
                                                              HandlerSet** out);
std::unique_ptr<AttributeSetUndoGroup> addHandlerSetMemberChange(HandlerSet& set, bool firstSide, uint32_t mask,
                                                                 uint32_t mask2, ItemObject* item);
// Refused (kMembershipRefused) for an item without the set's mark.
std::unique_ptr<AttributeSetUndoGroup> removeHandlerSetMemberChange(HandlerSet& set, ItemObject* item);
// Every member leaves; the set stays, without members, as long as the record keeps it.
std::unique_ptr<AttributeSetUndoGroup> deleteHandlerSetChange(HandlerSet& set);

void createHandlerSet(SetFamily family, uint32_t tag, Handle first, Handle second, Handle firstList, Handle secondList,
                      HandlerSet** out);
void addHandlerSetMember(HandlerSet& set, bool firstSide, uint32_t mask, uint32_t mask2, ItemObject* item);
void removeHandlerSetMember(HandlerSet& set, ItemObject* item);
void deleteHandlerSet(HandlerSet& set);

// The add-on entries: a set is handed out as the address of its core. Create answers 5
// for a group other than 0 and 1; the others 4 for a missing handle or a family word
// other than 0 and 1; errors of the commands come back as their codes.
int32_t createHandlerSetEntry(int32_t group, uint32_t tag, Handle first, Handle second, Handle firstList,
                              Handle secondList, AttributeSetCore** out);
int32_t addHandlerSetMemberEntry(AttributeSetCore* handle, int32_t flag, uint32_t mask, uint32_t mask2,
                                 ItemObject* item);
int32_t removeHandlerSetMemberEntry(AttributeSetCore* handle, ItemObject* item);
int32_t deleteHandlerSetEntry(AttributeSetCore* handle);

// The queries offered to modules. The kind test answers 4 for a missing set or a family
// word other than 0 and 1, 6 for a missing result; the tag 4 and 5 likewise; the lookup
// of an item's set by tag 7 for a missing result, 6 for a missing item, 5 for a family
// other than -1, 0 and 1 (-1 does nothing); a tag that no set has leaves null.
int32_t attributeSetHasKindEntry(AttributeSetCore* handle, uint32_t kindBit, uint8_t* out);
int32_t attributeSetRegisteredValueEntry(AttributeSetCore* handle, uint32_t* out);
int32_t attributeSetOfItemEntry(uint32_t registeredValue, int32_t family, ItemObject* item, AttributeSetCore** out);
