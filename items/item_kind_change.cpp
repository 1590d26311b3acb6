#include "items/item_kind_change.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "document/document_model.h"
#include "document/document_record.h"
#include "document/item_notification.h"
#include "document/tag_container.h"
#include "items/current_item.h"
#include "items/document_items.h"
#include "items/document_switch.h"
#include "items/group_item.h"
#include "items/group_structure.h"
#include "items/item_delete.h"
#include "items/item_key.h"
#include "items/item_kinds.h"
#include "items/text_box_item.h"
#include "items/item_list.h"
#include "items/item_object.h"
#include "items/item_owner_block.h"
#include "items/item_queries.h"
#include "items/item_registry.h"
#include "items/item_structure.h"
#include "items/picture_box_item.h"
#include "items/stacking_order.h"
#include "modules/hook_bus.h"
#include "text/stories/story_reasons.h"
#include "text/text_attribute_tables.h"
#include "toolbox/api_error.h"
#include "toolbox/memory.h"
#include "toolbox/object_refs.h"
#include "toolbox/types.h"
#include "undo/item_replace_records.h"
#include "undo/item_snapshot.h"
#include "undo/kind_undo_record.h"
#include "undo/undo_stack.h"

namespace {

constexpr uint32_t kPlainNameCode = fourCC("Vnam");

struct KindHookBlock {
    uint32_t zero[2];
    uint32_t item;
    int16_t answer;  // hook 68: non-zero vetoes; hooks 569 and 474: the other kind
    uint8_t fill[18];
    int16_t currentKind;  // hook 68
    uint8_t tail[2];
};
static_assert(sizeof(KindHookBlock) == 36);
static_assert(offsetof(KindHookBlock, currentKind) == 32);

int16_t raiseKindHook(int16_t hook, ItemObject* item, int16_t answer, int16_t currentKind) {
    KindHookBlock block{};
    block.item = ObjectRefOf(item);
    block.answer = answer;
    block.currentKind = currentKind;
    callHookHandlers(kHookAllModules, hook, &block, 0, nullptr);
    return block.answer;
}

// The members of the item's list besides the item, with their locks as they are now.
struct ListPlace {
    ItemOwnerBlock* list = nullptr;
    int32_t position = -1;
    std::vector<std::pair<ItemKey, ItemLockSnapshot>> others;
};

ListPlace listPlaceOf(ItemObject* item) {
    ListPlace place;
    ItemOwnerBlock* list = item->ownerBlock;
    if (!list || !list->itemList) return place;
    place.list = list;
    for (size_t i = 0; i < list->members.size(); ++i) {
        ItemObject* member = list->members[i];
        if (member == item) place.position = static_cast<int32_t>(i);
        else place.others.emplace_back(itemKeyOf(member), ItemLockSnapshot(*member));
    }
    return place;
}

// The state that survives a change of kind, from the old item onto the new one.
void carryOver(ItemObject& made, ItemObject& old) {
    copyItemBase(made, old);
    made.next = nullptr;
    made.spreadLink = old.spreadLink;
    made.moduleData = old.moduleData;
    // The name moves with the item.
    if (Handle name = old.tags().get(kPlainNameCode)) {
        Handle copy;
        if (HandleDuplicateInto(name, &copy) == noErr) made.tags().set(kPlainNameCode, 0, copy);
    }
    // A state of bits 11 and 12 only a text box keeps.
    if (made.kind != kItemTextBox) made.firstFlags &= static_cast<uint16_t>(~0x1800);
    old.flagsWord &= static_cast<uint16_t>(~0x2000);
}

// The new item takes the old one's place: its member slot, or its position in the chain.
void takePlace(ItemObject* made, ItemObject* old) {
    if (auto* group = dynamic_cast<GroupItem*>(old->parent)) {
        for (auto at = group->members.rbegin(); at != group->members.rend(); ++at)
            if (*at == old) {
                *at = made;
                break;
            }
        made->parent = group;
        old->parent = nullptr;
        return;
    }
    ItemObject* spread = spreadOfItem(old);
    if (!spread) return;
    for (ItemObject** link = &nextItemLink(spread); *link; link = &(*link)->next)
        if (*link == old) {
            *link = made;
            made->next = old->next;
            old->next = nullptr;
            return;
        }
}

void giveNewContent(ItemObject* made) {
    if (made->kind != kItemTextBox) return;
    // A replaced box is composed when next asked, as a copy is.
    if (TextBoxItem* box = asTextBox(made)) box->lines.state = kLineListToRecompose;
    DocumentRecord* document = openDocumentOfId(made->documentId);
    if (TextAttributeTables* tables = document && document->model ? document->model->textAttributeTables : nullptr)
        tables->createStory(false, kReasonBoxChain, made, nullptr);
}

}  // namespace

int32_t changeItemKind(ItemObject* item, ItemObject** out, uint8_t kind, bool withUndo) {
    if (!item) item = currentItem();
    if (out) *out = item;
    // Boxes change their kind; a group would lose its members, and a spread is no item.
    if (!item || kind > kItemLine || kind == kItemSpread || kind == kItemGroup || item->kind == kItemSpread ||
        item->kind == kItemGroup)
        return kApiNoObject;
    DocumentSwitch toDocument = DocumentSwitch::forId(item->documentId);
    if (item->editLock.locked() || itemDocumentLocked(item)) return kApiLocked;
    if (item->kind == kind) return 0;
    if (raiseKindHook(kHookKindChangeVeto, item, 0, item->kind) != 0) return kItemOperationRefused;

    // The new item is made before anything changes, so that a failure leaves the old one.
    std::unique_ptr<ItemObject> made(newItemOfKindOrNull(kind));
    if (!made) return memFullErr;
    DocumentItems* owner = dynamic_cast<DocumentItems*>(item->registeredOwner);

    const int32_t itemId = item->itemId;
    const bool wasCurrent = currentItem() == item;
    if (withUndo) beginUndoGroup(kItemReplaceKind, kNeverMergeDetail, item);
    const ItemLockSnapshot locks(*item);
    ListPlace place = listPlaceOf(item);
    // Modules hear of the replacement (hooks 509 and 510) and, when the interface may be
    // editing the item, of the edit it interrupts (hook 377 before and after).
    ItemReplacementNotice notice;
    notice.addItems(item, nullptr);
    notice.notifyBefore();
    const bool editHook = itemEditHookWanted(*item);
    if (editHook) raiseItemEditHook(*item, true);
    raiseKindHook(kHookKindChanging, item, kind, 0);
    notifyItemChange(item, 2, 0);
    if (wasCurrent) storeCurrentItem(nullptr);

    ItemObject* newItem = made.release();
    bindItemToDocument(newItem, item->documentId);
    carryOver(*newItem, *item);
    newItem->anchoredCount = item->kind == kItemTextBox && kind == kItemTextBox ? item->anchoredCount : 0;
    takePlace(newItem, item);
    if (place.list) {
        if (removeFromItemList(*place.list, item) == 0) {
            delete place.list;
            place.list = nullptr;
        }
    }
    // The old item goes; its anchor is the new item's now.
    item->anchorNumber = 0;
    if (owner) owner->unregisterItem(item);
    item->itemId = 0;
    discardItem(item);
    if (owner) {
        newItem->itemId = itemId;
        owner->registerItem(newItem);
    }
    giveNewContent(newItem);

    if (place.list) {
        addToItemList(*place.list, newItem, place.position);
        for (auto& [key, snapshot] : place.others)
            if (ItemObject* member = resolveItemKey(key)) applyLockSnapshot(snapshot, *member);
    }
    applyLockSnapshot(locks, *newItem);
    raiseKindHook(kHookKindChanged, newItem, static_cast<int16_t>(kind), 0);
    if (wasCurrent) storeCurrentItem(newItem);
    notifyItemChange(newItem, 16, kind == kItemTextBox);
    if (editHook) raiseItemEditHook(*newItem, false);
    notice.addItems(nullptr, newItem);
    notice.notifyAfter();
    if (withUndo) endUndoGroup();
    if (out) *out = newItem;
    return 0;
}

int32_t changeItemKindEntry(ItemObject* item, ItemObject** out, int16_t kind) {
    ApiCall call;
    if (!item) return call.fail(kApiNoObject);
    if (!out) return call.fail(kApiOutOfRange);
    if (kind < 0 || kind > 0xFF) return call.fail(kApiNoObject);
    const int32_t code = changeItemKind(item, out, static_cast<uint8_t>(kind), true);
    if (code) return call.fail(code);
    return 0;
}
