/*
 * Names items by owner and id instead of by pointer, and takes apart and rebuilds the groups such
 * a reference may name. assign records a flagged group's member ids in order, membersIntact
 * compares them with the live group, and regroupMembers rebuilds the group when they differ. For
 * that, ungroupItem frees the members, newGroupOnSpread makes an empty group, registerItemId gives
 * it the recorded id and addItemToCurrentGroup fills it. Member ids are looked up in the current
 * document, so a group reference has to be used while its own document is current.
 */
#include "items/item_reference.h"

#include "document/current_document.h"
#include "document/document_record.h"
#include "items/current_item.h"
#include "items/document_items.h"
#include "items/document_switch.h"
#include "items/group_item.h"
#include "items/group_structure.h"
#include "items/item_attributes.h"
#include "items/item_deletion.h"
#include "items/item_object.h"
#include "items/item_registry.h"
#include "items/item_structure.h"
#include "items/prototype_items.h"
#include "items/text_wrap_region.h"
#include "document/layout_view.h"
#include "toolbox/api_error.h"

namespace {

SpreadRecord* spreadOf(ItemObject* item) {
    return item ? dynamic_cast<SpreadRecord*>(item->spreadLink) : nullptr;
}

// Takes a top-level item out of its spread's chain; false when it is not in one.
bool unlinkFromSpread(ItemObject* item) {
    SpreadRecord* spread = spreadOf(item);
    if (!spread) return false;
    // The walk holds the address of the link, so the spread's first item and a later one are
    // unlinked by the same write.
    for (ItemObject** link = &spread->firstItem; *link; link = &(*link)->next) {
        if (*link != item) continue;
        textWrapNeighbourChanged(item);
        *link = item->next;
        item->next = nullptr;
        return true;
    }
    return false;
}

void insertAfter(ItemObject* item, ItemObject* after) {
    item->spreadLink = after->spreadLink;
    item->next = after->next;
    after->next = item;
    textWrapNeighbourChanged(item);
}

// Takes the item out of wherever it lies: its group's members or its spread's chain.
void takeOut(ItemObject* item, bool adjust) {
    if (auto* group = dynamic_cast<GroupItem*>(item->parent))
        removeMember(*group, item, adjust);
    else
        unlinkFromSpread(item);
}

void selectItem(ItemObject* item) {
    if (DocumentRecord* document = currentDocument())
        if (document->layoutView) document->layoutView->setCurrentItem(item);
    storeCurrentItem(item);
}

const GroupItem* flaggedGroup(ItemObject* item) {
    GroupItem* group = asGroupItem(item);
    return group && group->kind == kItemGroup && (group->groupFlags & kGroupFlagged) ? group : nullptr;
}

}  // namespace

// The item leaves its old container before the new one is looked up, so a document that is not
// open leaves it in no container, with its itemId unchanged. Registering may change the number:
// read item->itemId afterwards.
void registerItemId(ItemObject* item, int32_t documentId, int32_t itemId) {
    if (!item || documentId == -1) return;
    forgetItemId(item);
    DocumentItems* items = itemIdRegistry().itemsOfDocument(documentId);
    if (!items) return;
    item->itemId = itemId;
    items->registerItem(item);
}

ItemObject* itemById(int32_t documentId, int32_t itemId) { return findItemById(documentId, itemId); }

void forgetItemId(ItemObject* item) {
    if (auto* owner = dynamic_cast<DocumentItems*>(item->registeredOwner)) owner->unregisterItem(item);
    item->registeredOwner = nullptr;
}

ItemOwner* itemOwnerOfDocument(int32_t documentId) { return itemIdRegistry().itemsOfDocument(documentId); }

int32_t currentDocumentId() {
    DocumentRecord* document = currentDocument();
    return document ? document->documentId : 0;
}

int32_t newGroupOnSpread(SpreadRecord* spread, GroupItem** out) {
    *out = nullptr;
    if (!spread) return -50;
    GroupItem* group = nullptr;
    try {
        group = new GroupItem;
    } catch (const std::bad_alloc&) {
        return ReportOsError(-108);
    } catch (const ApiError&) {  // the item allocator's failure
        return ReportOsError(-108);
    }
    group->groupFlags |= kGroupFlagged;
    // A selection group is opaque: its members draw as they are, through no layer.
    group->backgroundOpacity = kFixedOne;
    group->documentId = spread->documentId;
    spread->appendItem(group);
    *out = group;
    return 0;
}

int32_t ungroupItem(ItemObject* item) {
    GroupItem* group = asGroupItem(item);
    if (!group || group->kind != kItemGroup) return 4;
    // The delete lock holds back ordinary groups; a flagged one is dissolved in spite of it.
    if (group->deleteLock.locked() && !(group->groupFlags & kGroupFlagged)) return 13;
    if (isPrototypeItem(prototypeItems(), group)) return 4;
    auto* parent = dynamic_cast<GroupItem*>(group->parent);
    // Members need a place to go: a group in neither a group nor a spread keeps them.
    if (!parent && !group->spreadLink) return 4;
    // With a spread chain A, G, B and members 1 and 2, `after` moves from G to 1 to 2, giving A,
    // G, 1, 2, B and, once G is taken out, A, 1, 2, B. G stays linked until then because
    // insertAfter reads the spread and successor from it.
    ItemObject* after = group;
    while (!group->members.empty()) {
        ItemObject* member = group->members.front();
        removeMember(*group, member, false);
        if (parent) {
            addMember(*parent, member, false);
        } else {
            insertAfter(member, after);
            after = member;
        }
    }
    takeOut(group, false);
    deleteItem(group, 0);
    return 0;
}

int32_t ungroupItemOrCurrent(ItemObject* group) {
    if (group == currentItem()) selectItem(nullptr);
    return ungroupItem(group);
}

int32_t addItemToCurrentGroup(ItemObject* item, bool adjust) {
    auto* group = dynamic_cast<GroupItem*>(currentItem());
    // An item cannot go into itself or into a group lying inside it; both are refused before
    // anything is moved.
    if (!group || !item || item == group || isDescendantOf(group, item)) return 4;
    ItemObject* spread = item->spreadLink;
    takeOut(item, adjust);
    item->spreadLink = spread;
    return addMember(*group, item, adjust);
}

ItemReference::ItemReference(Selecting, ItemObject* item) {
    // The current item has to be recorded before selectItem replaces it.
    assign(currentItem());
    selectItem(item);
}

ItemObject* ItemReference::item() const {
    // The owner is a bare pointer that may outlast its container, so it is checked for being live
    // before it is used. An id of 0 names nothing.
    return isLiveItemOwner(owner_) && itemId_ ? owner_->itemOfId(itemId_) : nullptr;
}

void ItemReference::assign(ItemObject* item) {
    memberIds_.clear();
    owner_ = item ? item->itemOwner() : nullptr;
    itemId_ = item ? item->itemId : 0;
    recordedSpread_ = 0;
    flags_ &= ~kGroupReference;
    if (!owner_ || !itemId_) return;
    if (const GroupItem* group = flaggedGroup(item)) {
        flags_ |= kGroupReference;
        memberIds_.reserve(group->members.size());
        for (const ItemObject* member : group->members) memberIds_.push_back(member->itemId);
    }
    recordedSpread_ = item->spreadLink ? ObjectRefOf(item->spreadLink) : 0;
}

// A plain reference counts as intact even when its item is gone; resolve() tells the two apart.
// Members are compared by position: recorded ids 5, 7 against members 7, 5 fail at the first one
// although the sizes agree.
bool ItemReference::membersIntact() const {
    if (!isGroupReference()) return true;
    ItemObject* group = item();
    if (!group) return false;
    const GroupItem* g = asGroupItem(group);
    if (!g || g->members.size() != memberIds_.size()) return false;
    const int32_t document = currentDocumentId();
    for (size_t i = 0; i < memberIds_.size(); ++i) {
        ItemObject* member = itemById(document, memberIds_[i]);
        if (!member || member != g->members[i] || parentOfItem(member) != group) return false;
    }
    return true;
}

ItemObject* ItemReference::resolve() const { return membersIntact() ? item() : nullptr; }

void ItemReference::regroupMembers() {
    if (!owner_ || !itemId_ || !isGroupReference()) return;
    const int32_t document = currentDocumentId();
    ItemObject* group = item();
    // A recorded member that is now a flagged group itself stops the rebuilding: the old group, if
    // still there, is dissolved and nothing replaces it.
    for (int32_t id : memberIds_) {
        if (flaggedGroup(itemById(document, id))) {
            if (group) ungroupItemOrCurrent(group);
            return;
        }
    }
    if (group) {
        if (membersIntact()) return;
        ungroupItemOrCurrent(group);
    }
    // The recorded spread is the fallback; the first member's present spread is preferred, as the
    // members may have moved since.
    auto* spread = ObjectFromRefAs<ItemObject>(recordedSpread_);
    if (!memberIds_.empty())
        if (ItemObject* first = itemById(document, memberIds_.front())) spread = first->spreadLink;
    // Members that have since joined other groups are freed by dissolving those groups.
    for (int32_t id : memberIds_) {
        ItemObject* member = itemById(document, id);
        if (member && member->parent) ungroupItemOrCurrent(member->parent);
    }
    if (isPrototypeItem(prototypeItems(), spread)) spread = &prototypeItems().spread;
    ItemFocusSwitch nothingCurrent(nullptr);
    GroupItem* rebuilt = nullptr;
    if (newGroupOnSpread(dynamic_cast<SpreadRecord*>(spread), &rebuilt) != 0) return;
    // Registering under the recorded id is what lets item() find the new group through this same
    // reference.
    registerItemId(rebuilt, document, itemId_);
    {
        // addItemToCurrentGroup fills whichever group is current, so the new one is made current
        // for this block. Ids that no longer resolve are skipped: from 5, 7, 9 with 7 gone, the
        // group gets two members against three recorded, and membersIntact stays false.
        CurrentItemSwitch building(rebuilt);
        for (int32_t id : memberIds_)
            if (ItemObject* member = itemById(document, id)) addItemToCurrentGroup(member, false);
    }
    if (rebuilt->members.empty())
        ungroupItem(rebuilt);
    else
        recalcGroupBounds(rebuilt, true, false);
}

bool ItemReference::refersTo(const ItemObject* item) const {
    if (!item) return !owner_ || !itemId_;
    return owner_ && itemId_ && owner_ == item->itemOwner() && itemId_ == item->itemId;
}

bool ItemReference::sameItemAs(const ItemReference& other) const {
    if (!other.owner_ || !other.itemId_) return !owner_ || !itemId_;
    const ItemObject* named = other.item();
    return named && owner_ == other.owner_ && itemId_ == named->itemId;
}

// A key that resolves to no item matches just an empty reference. Otherwise the reference matches
// the item itself or a group that holds it at some depth.
bool ItemReference::refersToOrEncloses(const ItemKey& key) const {
    ItemObject* q = resolveItemKey(key);
    if (q) {
        if (!owner_) return false;
        if (!itemId_) return false;
        if (itemId_ == q->itemId && owner_ == q->itemOwner()) return true;
    } else if (!owner_ || !itemId_) {
        return true;
    }
    if (!key.owner || !key.itemId) return false;
    ItemObject* group = item();
    return group && group->kind == kItemGroup && q && isDescendantOf(q, group);
}

void ItemReference::restoreSelection() {
    // The group has to exist again before it can be selected; if members are still missing, the
    // selection is cleared instead.
    regroupMembers();
    selectItem(membersIntact() ? resolve() : nullptr);
}
