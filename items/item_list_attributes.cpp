/*
 * Keeps the geometry of an item list's members in one handler set, and takes items out of the
 * structures that tie them to others. The list stores just the set's id; the set itself is looked
 * up through the dispatcher of the item at hand. Building, joining and releasing work on that id,
 * and makeItemIndependent uses the release to free a whole list.
 */
#include "items/item_list_attributes.h"

#include <algorithm>
#include <vector>

#include "attributes/attribute.h"
#include "attributes/attribute_dispatcher.h"
#include "attributes/attribute_map.h"
#include "attributes/attribute_registry.h"
#include "attributes/handler_set.h"
#include "items/anchored_items.h"
#include "items/item_list.h"
#include "items/item_object.h"
#include "items/item_owner_block.h"
#include "items/item_teardown.h"

namespace {

AttributeKindBits allItemKinds() {
    AttributeKindBits bits;
    allItemAttributeKinds(bits);
    return bits;
}

// A set id as the list keeps it: -1 for none.
int32_t storedSetId(uint32_t id) { return id == kNoSetId ? -1 : static_cast<int32_t>(id); }

// An id alone is not enough: it must name a set that this item's dispatcher knows. Callers rely on
// this when they use the dispatcher without a null test.
bool holdsSet(const ItemOwnerBlock& list, ItemObject* item) {
    AttributeDispatcher* dispatcher = dispatcherOfItem(SetFamily::record, item);
    return list.attributeSetId != -1 && dispatcher &&
           dispatcher->handlerSetOfId(static_cast<uint32_t>(list.attributeSetId)) != nullptr;
}

}  // namespace

// The attribute map is registered first because the handler set is made over its id. Any id the
// list had is overwritten, so joinSharedGeometry calls this only while it is -1.
void buildItemListAttributeSet(ItemOwnerBlock& list, ItemObject* item) {
    AttributeDispatcher* dispatcher = item ? dispatcherOfItem(SetFamily::record, item) : nullptr;
    if (!dispatcher) return;
    // The geometry fields in the order the set lists them.
    AttributeMap map(dispatcher->prototypeSource);
    map.addClone(ItemFieldApplierOf<2>());
    map.addClone(ItemFieldApplierOf<6>());
    map.addClone(ItemFieldApplierOf<5>());
    map.addClone(ItemFieldApplierOf<0>());
    map.addClone(ItemFieldApplierOf<1>());
    map.addClone(ItemFieldApplierOf<7>());
    const int32_t mapId = dispatcher->attributeMaps.registerAttributeMap(map);
    list.attributeSetId =
        storedSetId(linkItemToNewHandlerSet(SetFamily::record, mapId, -1, item, 0, allItemKinds(), true));
}

void applyItemListAttributeSet(ItemOwnerBlock& list, ItemObject* item) {
    if (!item || !holdsSet(list, item)) return;
    const auto id = static_cast<uint32_t>(list.attributeSetId);
    HandlerSet* set = dispatcherOfItem(SetFamily::record, item)->handlerSetOfId(id);
    // An item already in the first collection is not linked a second time.
    if (set->core.first.find(item)) return;
    linkItemToHandlerSet(SetFamily::record, id, item, allItemKinds(), true);
}

void releaseItemListAttributeSet(ItemOwnerBlock& list, ItemObject* item) {
    if (!item || !holdsSet(list, item)) return;
    const auto id = static_cast<uint32_t>(list.attributeSetId);
    // A negative mark means the item does not carry this set, so there is nothing to give back.
    if (handlerSetMark(SetFamily::record, item, id) < 0) return;
    if (unlinkItemFromHandlerSet(SetFamily::record, id, item)) list.attributeSetId = -1;
}

void releaseAttributeSetFromOthers(ItemOwnerBlock& list, ItemObject* except) {
    if (!(list.flagWords[0] & kListDeletesPartners)) return;
    const OwnerBlocksBypass bypass;
    // The walk takes members out of the list: it goes over a copy. Only when `except` is
    // no member does the last one out destroy the list.
    const std::vector<ItemObject*> others = list.members;
    for (ItemObject* member : others) {
        if (member == except) continue;
        // The release is explicit because removeFromItemList skips it under the bypass. The bypass
        // also keeps makeItemIndependent from starting this walk again for each member.
        releaseItemListAttributeSet(list, member);
        makeItemIndependent(member);
    }
}

// In a list A, B, C whose members go together, freeing B first frees A and C, then B leaves as the
// last member and the list is deleted. In other lists just B leaves.
void makeItemIndependent(ItemObject* item) {
    if (!item) return;
    if (ItemOwnerBlock* list = item->ownerBlock; list && list->itemList) {
        if (!ownerBlocksBypassed) releaseAttributeSetFromOthers(*list, item);
        // The walk above may have left the item alone in the list, never destroyed it.
        detachFromItemList(item);
    }
    if (item->anchorNumber != 0) {
        ItemObject* host = outermostAnchorHost(item);
        // The test for a positive count keeps it from going below zero.
        if (host && host != item && host->anchoredCount > 0) --host->anchoredCount;
        item->anchorNumber = 0;
    }
    leaveParentGroup(item);
}
