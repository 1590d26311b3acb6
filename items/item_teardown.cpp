#include "items/item_teardown.h"

#include <algorithm>
#include <cstring>

#include "document/document_record.h"
#include "document/item_notification.h"
#include "items/document_items.h"
#include "items/item_accessors.h"
#include "items/item_attributes.h"
#include "items/item_copy.h"
#include "items/group_item.h"
#include "items/item_deletion.h"
#include "items/item_list.h"
#include "items/item_reference.h"
#include "items/item_geometry.h"
#include "items/item_object.h"
#include "items/item_owner_block.h"
#include "items/item_record_forms.h"
#include "items/item_runaround.h"
#include "items/item_structure.h"
#include "items/keyed_registry.h"
#include "items/picture_content.h"
#include "items/stacking_order.h"
#include "items/text_wrap_region.h"
#include "modules/hook_bus.h"
#include "text/composition/recomposition_queue.h"
#include "toolbox/object_refs.h"

namespace {

constexpr uint16_t kGroupFlag1 = 0x0002;
constexpr uint16_t kTextBoxFlag2 = 0x0004;
constexpr uint16_t kSetAsideBit = 0x0400;

bool inSpreadList(const ItemObject* item) {
    ItemObject* spread = spreadOfItem(item);
    if (!spread || spread == item) return false;
    for (ItemObject* at = nextItemLink(spread); at; at = at->next)
        if (at == item) return true;
    return false;
}

// The members that a group gives up lie in its spread's list from then on, in their
// order right after the group (or at the end when the group is in no list), so that the
// spread owns them.
void releaseMembers(ItemObject* group) {
    std::vector<ItemObject*> members;
    members.swap(group->members);
    ItemObject* spread = spreadOfItem(group);
    ItemObject* after = inSpreadList(group) ? group : nullptr;
    for (ItemObject* member : members) {
        setItemParent(member, nullptr, true);
        if (inSpreadList(member) || !spread || spread->kind != kItemSpread) continue;
        member->spreadLink = spread;
        if (after) {
            member->next = after->next;
            after->next = member;
            after = member;
        } else {
            static_cast<SpreadRecord*>(spread)->appendItem(member);
        }
    }
}

void callItemHook(int16_t hook, ItemObject* item) {
    if (countHookHandlers(hook) == 0) return;
    uint32_t block[6] = {};
    block[2] = ObjectRefOf(item);
    callHookHandlers(-1, hook, block, 0, nullptr);
}

void unlinkFromSpread(ItemObject* item) {
    ItemObject* spread = spreadOfItem(item);
    if (!spread || spread == item) return;
    // The boxes behind it wrap around it no more.
    textWrapNeighbourChanged(item);
    ItemObject*& first = nextItemLink(spread);
    if (first == item) {
        first = item->next;
    } else {
        for (ItemObject* at = first; at; at = at->next)
            if (at->next == item) {
                at->next = item->next;
                break;
            }
    }
    item->next = nullptr;
}

// A box that leaves takes itself out of its text chain, so that no neighbour keeps a
// pointer to it.
void leaveTextChain(ItemObject* box) {
    // The chain's queued change stays with the chain.
    if (ItemObject* neighbour = box->previousBox ? box->previousBox : box->nextBox) replaceQueuedBox(box, neighbour);
    if (box->previousBox && box->previousBox->nextBox == box) box->previousBox->nextBox = box->nextBox;
    if (box->nextBox && box->nextBox->previousBox == box) box->nextBox->previousBox = box->previousBox;
    box->nextBox = box->previousBox = nullptr;
    replaceQueuedBox(box, nullptr);
    deferredCompositionSet().boxes.erase(box);
    deferredCompositionSet().editRecords.erase(box);
}

}  // namespace

Handle ItemRecordAccess::thirdContentRef() const { return item_->contentRefs[2]; }
void ItemRecordAccess::setThirdContentRef(Handle handle) { item_->contentRefs[2] = handle; }

ItemRecordAccess* itemRecordAccess(ItemObject* item) {
    if (!item->recordAccess) item->recordAccess = new ItemRecordAccess(item);
    return item->recordAccess;
}

ItemDataObject* itemDataObject(ItemObject* item) {
    if (!item->dataObject) item->dataObject = new ItemDataObject(item);
    return item->dataObject;
}


void leaveParentGroup(ItemObject* item) {
    // A group of two is dissolved: at top level its members take its place on the
    // spread, inside another group they join that group (and the item is then taken out
    // of that one). A group that refuses, or that lies nowhere its members could go,
    // keeps its members and only loses the item.
    for (ItemObject* group = item->parent; group;) {
        ItemObject* above = group->parent;
        if (group->members.size() <= 2 && (above || group->spreadLink) && ungroupItem(group) == 0) {
            if (!above) break;
            group = above;
            continue;
        }
        if (GroupItem* asGroup = dynamic_cast<GroupItem*>(group)) removeMember(*asGroup, item, true);
        else std::erase(group->members, item);
        break;
    }
}

void detachItem(ItemObject* item) {
    if (!item) return;
    // 1. Shared content lets it go.
    unshareGoingItem(item);
    // 2. The other members of its owner block go first; those of an item list only when
    // the list deletes its partners.
    if (ItemOwnerBlock* block = item->ownerBlock;
        block && !ownerBlocksBypassed && (!block->itemList || deletesPartners(*block))) {
        std::vector<ItemObject*> others;
        for (ItemObject* member : block->members)
            if (member != item) others.push_back(member);
        OwnerBlocksBypass bypass;
        for (ItemObject* member : others) {
            if (block->attributeMark) removeItemAttributeMark(member, block->attributeMark);
            detachItem(member);
        }
    }
    leaveOwnerBlock(item);
    item->anchorNumber = 0;

    // 4. Out of its group.
    leaveParentGroup(item);

    // 5. What the kind holds.
    switch (item->kind) {
    case kItemGroup:
        releaseMembers(item);
        item->groupFlags &= static_cast<uint16_t>(~kGroupFlag1);
        break;
    case kItemTextBox:
        leaveTextChain(item);
        item->textBoxFlags &= static_cast<uint16_t>(~kTextBoxFlag2);
        break;
    case kItemPictureBox:
        releasePictureContent(item);
        {
            ContourSpec runaround = itemRunaroundContour(*item);
            runaround.type = kRunaroundItem;
            setItemRunaroundContour(*item, runaround);
        }
        break;
    case kItemLine:
        if (item->contentRefs[0]) {
            callItemHook(kHookKindFiveContentGoes, item);
            disposeFirstContentRef(*item);
        }
        break;
    default: break;
    }

    // 6, 7. No geometry cache and no shape data any more.
    item->invalidateItem(kInvalidateAll);
    const bool hadShapeHandle = itemShapeHandle(*item) != nullptr;
    disposeItemShapeHandle(*item);
    {
        ++item->lockBypassCount;
        int32_t words[5];
        std::copy_n(item->outline, 5, words);
        if (hadShapeHandle) words[0] = 0;
        if (item->kind == kItemPictureBox) setItemShapeAndKind(item, words, 5, nullptr);
        else item->setItemShape(words, nullptr);
        --item->lockBypassCount;
    }

    // 8 to 11. Its data, its spread's list, its parent and its document.
    disposeThirdContentRef(*item);
    forgetItemId(item);
    if (item->kind != kItemSpread) unlinkFromSpread(item);
    item->markNumber = 0;
    setItemParent(item, nullptr, true);
    item->thirdFlags &= static_cast<uint16_t>(~kSetAsideBit);
    if (DocumentRecord* document = documentOfItem(item); document && document->documentItems)
        document->documentItems->removeItem(item);
    callItemHook(kHookItemDetached, item);
}

void releaseItemParts(ItemObject* item) {
    leaveOwnerBlock(item);
    // Entries of an item are keyed by its object reference.
    KeyedRegistry& registry = documentKeyedRegistry();
    if (registry.holdsKind(kKeyedRegistryItemKind))
        registry.remove(static_cast<int32_t>(ObjectRefOf(item)), kKeyedRegistryItemKind);
    delete item->recordAccess;
    item->recordAccess = nullptr;
    delete item->dataObject;
    item->dataObject = nullptr;
    for (Handle& ref : item->contentRefs) HandleDisposeClear(&ref);
    HandleDisposeClear(&item->ownedRunaroundPath);
    delete item->pictureParts;
    item->pictureParts = nullptr;
}
