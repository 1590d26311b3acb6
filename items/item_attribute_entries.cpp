/*
 * Checks the arguments of the add-on entries over handler sets, then hands them to the handler-set
 * commands, whose result is the answer. Refusals made here go through the ApiCall that each entry
 * opens first.
 */
#include "items/item_attribute_entries.h"

#include "attributes/attribute_set_core.h"
#include "toolbox/api_error.h"
#include "toolbox/object_refs.h"

namespace {

bool isSetOfItemFamily(const AttributeSetCore* set) {
    return set && (set->family == SetFamily::record || set->family == SetFamily::textBox);
}

}  // namespace

int32_t createAttributeSet(uint32_t registeredValue, int32_t family, Handle firstItems, Handle secondItems,
                           Handle firstList, Handle secondList, AttributeSetCore** out) {
    ApiCall call;
    // Cleared before the checks, so the caller finds null here after any of the refusals below.
    if (out) *out = nullptr;
    if (!firstItems) return call.fail(kApiMissingArgument1);
    if (!secondItems) return call.fail(7);
    if (!firstList) return call.fail(8);
    // The family goes before the registered value, the reverse of this entry's own order. The
    // second list is passed on as it comes, null included.
    return createHandlerSetEntry(family, registeredValue, firstItems, secondItems, firstList, secondList, out);
}

int32_t addToAttributeSet(AttributeSetCore* set, int32_t collectionFlag, const AttributeSetMemberEntry* entry) {
    ApiCall call;
    if (!isSetOfItemFamily(set)) return call.fail(kApiNoObject);
    ItemObject* item = entry ? ObjectFromRefAs<ItemObject>(entry->item) : nullptr;
    // A null entry and a reference that yields no item end in the same refusal.
    if (!item) return call.fail(kApiMissingArgument1);
    return addHandlerSetMemberEntry(set, collectionFlag == 1 ? 1 : 0, entry->low, entry->high, item);
}

int32_t removeFromAttributeSet(AttributeSetCore* set, ItemObject* item) {
    ApiCall call;
    if (!isSetOfItemFamily(set)) return call.fail(kApiNoObject);
    if (!item) return call.fail(kApiOutOfRange);
    return removeHandlerSetMemberEntry(set, item);
}
