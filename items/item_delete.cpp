#include "items/item_delete.h"

#include <memory>
#include <vector>

#include "document/current_document.h"
#include "document/document_record.h"
#include "document/document_table.h"
#include "document/item_notification.h"
#include "document/layout_view.h"
#include "document/view_registry.h"
#include "document/startup_stage.h"
#include "items/anchored_items.h"
#include "items/current_item.h"
#include "items/document_switch.h"
#include "items/group_structure.h"
#include "items/item_attributes.h"
#include "items/item_chains.h"
#include "items/item_flag_restore.h"
#include "items/item_key.h"
#include "items/item_list.h"
#include "items/item_object.h"
#include "items/item_owner_block.h"
#include "items/item_reference.h"
#include "items/item_registry.h"
#include "items/item_runaround_update.h"
#include "items/item_structure.h"
#include "items/stacking_order.h"
#include "items/spread_refresh.h"
#include "modules/hook_bus.h"
#include "text/text_composition.h"
#include "toolbox/api_error.h"
#include "toolbox/object_refs.h"
#include "undo/item_replace_records.h"
#include "undo/item_snapshot.h"
#include "undo/kind_undo_record.h"
#include "undo/undo_stack.h"

namespace {

bool isScrapDocument(int32_t documentId) {
    return documentTableBuilt() && documentTable().documentIndexOfId(documentId) == scrapDocumentIndex;
}

// The item undo record that further deleted items are handed to; null for none.
UndoRecord* currentItemUndoRecord() {
    UndoRecord* record = currentUndoRecord();
    return dynamic_cast<ItemUndoRecord*>(record) ? record : nullptr;
}

void raiseDeleteHook(int16_t hook, ItemObject* item, DeleteHookBlock* block) {
    *block = {};
    block->item = ObjectRefOf(item);
    callHookHandlers(kHookAllModules, hook, block, 0, nullptr);
}

// The partners that leave with the item: every other member of a list that deletes them.
std::vector<ItemKey> partnersOf(const ItemObject* item) {
    std::vector<ItemKey> partners;
    const ItemOwnerBlock* list = item->ownerBlock;
    if (!list || !list->itemList || !deletesPartners(*list)) return partners;
    for (const ItemObject* member : list->members)
        if (member->itemId != item->itemId) partners.push_back(itemKeyOf(member));
    return partners;
}

// The anchored items of a text box go with it: their anchors lie in its text. Each is
// handed to the undo record before it changes.
void deleteAnchoredRun(ItemObject* textBox) {
    for (ItemObject* anchored : anchoredRunOf(textBox)) {
        // Members are kept by their group's snapshot.
        if (!anchored->parent)
            if (UndoRecord* record = currentItemUndoRecord()) addItemToUndoRecord(anchored, record);
        anchored->anchorNumber = 0;
        if (textBox->anchoredCount > 0) --textBox->anchoredCount;
        deleteDocumentItem(anchored, false);
    }
}

// The item describes its removal; a filled record joins the open undo action.
void recordRemovalDescription(ItemObject* item) {
    auto record = std::make_unique<ItemDeletionRecord>();
    item->describeRemoval(*record);
    record->finish();
    if (!record->filled() || undoSuspendCount > 0) return;
    if (UndoAction* action = openUndoAction()) action->prepend(record.release());
}

}  // namespace

ItemDeletionRecord::ItemDeletionRecord() : UndoRecord(kItemDeleteKind) {}

int32_t deleteDocumentItem(ItemObject* item, bool updateWrap) {
    ApiCall call;
    if (!item) return call.fail(kApiNoObject);
    ItemObject* top = topmostParent(item);
    // A spread is no page item: its document's spread table names it, and the page
    // operations remove it with that table.
    if ((top != item && top->anchorNumber != 0) || item->documentId == -1 || item->kind == kItemSpread)
        return call.fail(kApiNoObject);
    if (item->documentId == 0) {
        if (currentItem() == item) storeCurrentItem(nullptr);
        destroyItem(item);
        return 0;
    }
    DocumentRecord* document = openDocumentOfId(item->documentId);
    const bool readOnly = document && document->readOnly;
    if (!readOnly && !isFlaggedGroup(item) && !isScrapDocument(item->documentId) && item->deleteLock.locked())
        return call.fail(kApiLocked);

    DocumentSwitch toDocument = DocumentSwitch::forId(item->documentId);
    UndoGroupScope undoGroup(kItemDeleteKind, 0, item);
    // The bounds of the item's groups follow their members; the outermost group is kept
    // as it was, so that undo puts them back too.
    if (item->parent)
        if (UndoRecord* record = currentItemUndoRecord()) addItemToUndoRecord(topmostParent(item), record);
    DeleteHookBlock block;
    raiseDeleteHook(kHookItemDeleting, item, &block);
    // The items that share the item's attribute marks and that a module answers for get
    // the flag once the item is gone.
    ItemFlagRestoreMap flagTargets(item);
    notifyAttributeMarkTargets(flagTargets, updateWrap ? 1 : 0);

    const std::vector<ItemKey> partners = partnersOf(item);
    if (item->ownerBlock && item->ownerBlock->itemList) detachFromItemList(item);
    recordRemovalDescription(item);

    // The views that show it (or an item it holds, or the constrained group it stands for)
    // as their current item let it go as any item they stop showing: its marks, a text
    // box's hidden selection and its chain's highlight, the modules told.
    if (!readOnly)
        for (LayoutView* view : viewRegistry().views())
            if (ItemObject* shown = view->document() == document ? view->currentItem() : nullptr;
                shown && (shown == item || isAncestorOf(item, shown) ||
                          (isInConstrainedGroup(shown) && parentOfItem(shown) == item)))
                apiSelectItemInView(view, nullptr);
    // Nothing may name the item as current once it is gone.
    ItemObject* current = currentItem();
    if (current && (current == item || isAncestorOf(item, current) ||
                    (isInConstrainedGroup(current) && parentOfItem(current) == item)))
        storeCurrentItem(nullptr);

    // The text behind it (a group's members too, before they go) composes without it.
    if (updateWrap && !readOnly) itemLeavesRunaround(item);
    int32_t code = 0;
    if (item->kind == kItemGroup) {
        // Members go last first, each out of the group before it goes, so that the group
        // is not dissolved under the walk.
        while (!item->members.empty()) {
            ItemObject* member = item->members.back();
            item->members.pop_back();
            setItemParent(member, nullptr, true);
            code = deleteDocumentItem(member, false);
            // A member that refuses still goes with its group: out of the group it would
            // lie in no group and no chain.
            if (code != 0) {
                discardItem(member);
                code = 0;
            }
        }
    } else if (item->kind == kItemTextBox && item->anchoredCount > 0) {
        deleteAnchoredRun(item);
    }

    ItemObject* parent = item->parent;
    if (updateWrap && !readOnly) notifyItemChange(item, 2, 0);
    discardItem(item);
    if (updateWrap && !readOnly) flushPendingRecomposition(0);
    if (parent && isRegisteredItem(parent) && parent->kind == kItemGroup) {
        groupRecalcAfterDelete = 1;
        recalcGroupBounds(parent, true, false);
        groupRecalcAfterDelete = 0;
    }

    if (!partners.empty()) {
        OwnerBlocksBypass bypass;
        UndoRecord* record = currentItemUndoRecord();
        const int16_t state = undoState();
        for (const ItemKey& key : partners) {
            ItemObject* partner = resolveItemKey(key);
            if (!partner) continue;
            if (record) addItemToUndoRecord(partner, record);
            else if (state == kUndoUndoing || state == kUndoRedoing) continue;
            deleteDocumentItem(partner, updateWrap);
        }
    }
    restoreReferencedItemFlags(flagTargets);
    setLastError(code, 0);
    return code;
}

int32_t deleteItemWithUndo(ItemObject* item) {
    if (!item) return 0;
    DocumentSwitch toDocument = DocumentSwitch::forId(item->documentId);
    if (item->deleteLock.locked() && !isScrapDocument(item->documentId)) return kApiLocked;
    if (isInConstrainedGroup(item) && item->kind != kItemGroup && parentOfItem(item)) item = parentOfItem(item);
    if (item->kind == kItemGroup) {
        ItemObject* top = topmostParent(item);
        if (top != item && top->anchorNumber != 0) item = top;
    }
    DeleteHookBlock block;
    raiseDeleteHook(kHookDeleteVeto, item, &block);
    if (block.veto) return kItemOperationRefused;
    // A single item, unless it takes others with it: the members of a group, or anchored
    // items whose anchors lie in a box of no chain.
    const bool single = item->anchorNumber != 0 ||
                        (item->kind != kItemGroup && !item->parent &&
                         (item->kind != kItemTextBox || item->anchoredCount <= 0 || item->previousBox ||
                          item->nextBox));
    DeletionNoticeBlock notice;
    notice.one = 1;
    notice.whole = single ? 0 : 1;
    notice.item = ObjectRefOf(item);
    callHookHandlers(kHookAllModules, kHookDeletionNotice, &notice, 0, nullptr);
    // The spread the item leaves is drawn again as a whole once it is gone.
    ItemObject* formerSpread = spreadOfItem(item);
    const int32_t code = item->anchorNumber != 0 ? deleteAnchoredItem(item) : deleteDocumentItem(item, true);
    if (code == 0 && formerSpread) notifyPageChanged(formerSpread);
    return code;
}

int32_t deleteAnchoredItem(ItemObject* item) {
    ApiCall call;
    if (!item || item->anchorNumber == 0) return call.fail(kApiNoObject);
    ItemObject* host = outermostAnchorHost(item);
    DocumentRecord* document = openDocumentOfId(item->documentId);
    const bool readOnly = document && document->readOnly;
    if (!readOnly && host && host != item && host->editLock.locked()) return call.fail(kApiLocked);
    DocumentSwitch toDocument = DocumentSwitch::forId(item->documentId);
    // The host's count changes with the item: both are recorded before either changes.
    UndoGroupScope undoGroup(kItemDeleteKind, 0, item);
    if (host && host != item) {
        if (UndoRecord* record = currentItemUndoRecord()) addItemToUndoRecord(host, record);
        if (host->anchoredCount > 0) --host->anchoredCount;
    }
    item->anchorNumber = 0;
    return deleteDocumentItem(item, false);
}

void deleteAnchoredItemsOfChain(ItemObject* textBox) {
    for (ItemObject* box = textBox; box; box = box->nextBox) {
        for (ItemObject* anchored : anchoredRunOf(box)) deleteAnchoredItem(anchored);
        DocumentRecord* document = openDocumentOfId(box->documentId);
        if (document && document->readOnly) break;
    }
}

void deleteRecordedItems(const std::vector<ItemKey>& items) {
    for (const ItemKey& key : items)
        if (ItemObject* item = resolveItemKey(key)) deleteItemWithUndo(item);
}

int32_t ungroupItemWithUndo(ItemObject* group) {
    ApiCall call;
    if (!group || group->kind != kItemGroup) return call.fail(kApiNoObject);
    const bool flagged = isFlaggedGroup(group);
    if (!flagged && group->deleteLock.locked()) return call.fail(kApiLocked);
    if (flagged) suspendUndo(1);
    beginUndoGroup(0, 0, group);
    if (currentItem() == group) storeCurrentItem(nullptr);
    const int32_t code = ungroupItem(group);
    endUndoGroup();
    if (flagged) suspendUndo(0);
    if (code) return call.fail(code);
    return 0;
}

int32_t ungroupItemInView(LayoutView* view, ItemObject* group) {
    ApiCall call;
    if (!view) return call.fail(kApiNoObject);
    if (!group) return call.fail(kApiOutOfRange);
    return ungroupItemWithUndo(group);
}

int32_t ungroupCurrentItemOfDocument(int32_t documentId) {
    ApiCall call;
    if (!openDocumentOfId(documentId)) return call.fail(kApiNoObject);
    DocumentSwitch toDocument = DocumentSwitch::forId(documentId);
    return ungroupItemWithUndo(currentItem());
}

int32_t ungroupCurrentItem() {
    if (startupStage != kStartupFinished || !currentDocument()) return 0;
    return ungroupItemWithUndo(currentItem());
}
