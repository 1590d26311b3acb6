/*
 * Answers questions about single items and carries out the changes needed when items leave groups,
 * change container or get a number. The questions read flags and locks, of the item or of its
 * constrained group, and change nothing. The group functions keep two links in step, a group's
 * member list and each member's parent, so an edit to one needs the matching edit to the other.
 * Lookups of document tables go from the item's document id through the open document to its
 * model.
 */
#include "items/item_predicates.h"

#include <algorithm>

#include "document/document_model.h"
#include "document/document_operations.h"
#include "document/document_record.h"
#include "document/item_notification.h"
#include "items/document_items.h"
#include "items/group_item.h"
#include "items/item_commands.h"
#include "items/item_object.h"
#include "items/item_owner_block.h"
#include "items/item_queries.h"
#include "items/item_reference.h"
#include "items/item_registry.h"
#include "items/item_structure.h"
#include "items/picture_box_item.h"
#include "items/picture_content.h"
#include "toolbox/api_error.h"
#include "undo/item_snapshot.h"
#include "undo/undo_stack.h"

namespace {

constexpr uint16_t kPictureFlagBit2 = 0x0004;
constexpr uint16_t kListMarkBit = 0x0400;
constexpr uint8_t kTrackModeLine = 4;
constexpr uint8_t kTrackModeResize = 1;
constexpr int16_t kItemReplaceUndoKind = 8;

// The constrained group that stands for the item, or the item itself.
const ItemObject* constrainedGroupOf(const ItemObject* item) {
    // When this test holds, the item may be the constrained group or a member of it; a member is
    // swapped for its parent, one level up.
    if (!isInConstrainedGroup(item)) return item;
    return isConstrainedGroup(item) ? item : parentOfItem(item);
}

}  // namespace

bool keptFromOutput(const ItemObject* item) {
    return item->field8Flag || (item->firstFlags & 0x80) || (item->thirdFlags & 0x400);
}

bool isMoveOrConstrainLocked(const ItemObject* item) {
    return item && (item->resizeLock.locked() || item->moveLock.locked());
}

bool itemHasDocument(const ItemObject* item) { return item && item->documentId != -1; }

bool isActivePictureBox(ItemObject* item) {
    auto* box = dynamic_cast<PictureBoxItem*>(item);
    if (!box) return false;
    if (box->pictureKindByte == 1) return true;
    return pictureBoxHasPicture(box) && !(box->pictureFlags & kPictureFlagBit2);
}

int16_t itemBlockReason(const ItemObject* item) {
    // An item's own reasons come before its members', and members are asked in list order, depth
    // first. A plain group holding a text box with anchored items and then an anchored item
    // answers 45, because the first member's reason ends the search.
    if (isFlaggedGroup(item) || item->anchorNumber != 0 || (item->ownerBlock && item->ownerBlock->itemList))
        return kBlockedAsGrouped;
    if (item->kind == kItemTextBox && item->anchoredCount > 0) return kBlockedHoldsAnchored;
    if (item->kind == kItemGroup)
        for (const ItemObject* member : item->members)
            if (const int16_t reason = itemBlockReason(member)) return reason;
    return 0;
}

bool trackingAllowed(const ItemObject* item, uint8_t trackMode) {
    const ItemObject* p = constrainedGroupOf(item);
    // Locks count in two cases: mode 1 for every shape, and a straight line in any mode but 4. A
    // locked line in mode 4 is allowed here at once; a locked box in mode 1 falls through to the
    // lock test and is refused.
    if ((!hasStraightLineShape(p) || trackMode == kTrackModeLine) && trackMode != kTrackModeResize) return true;
    return !isMoveOrConstrainLocked(p);
}

void releaseGroupMembers(ItemObject* item) {
    if (!item) return;
    if (auto* parent = dynamic_cast<GroupItem*>(item->parent)) removeMember(*parent, item, true);
    if (item->kind != kItemGroup) return;
    while (!item->members.empty()) {
        ItemObject* member = item->members.back();
        // The member leaves the list before its parent is cleared, so each pass shortens the list
        // by one.
        item->members.pop_back();
        setItemParent(member, nullptr, true);
    }
}

void mergeGroupIntoParent(ItemObject* group) {
    auto* g = dynamic_cast<GroupItem*>(group);
    auto* q = g ? dynamic_cast<GroupItem*>(g->parent) : nullptr;
    if (!q) return;
    auto at = std::find(q->members.begin(), q->members.end(), g);
    if (at != q->members.end()) q->members.erase(at);
    std::vector<ItemObject*> moved;
    // The swap leaves g without members before it is destroyed, so the moved items are listed by q
    // alone. If q holds A, g, B and g holds X, Y, q ends as A, B, X, Y. The caller's pointer to
    // the group must not be used afterwards.
    moved.swap(g->members);
    q->members.reserve(q->members.size() + moved.size());
    for (ItemObject* member : moved) {
        q->members.push_back(member);
        setItemParent(member, q, true);
    }
    setItemParent(g, nullptr, true);
    // The group, empty and in no group now, goes as a dissolved group does.
    destroyItem(g);
}

void syncSelectionGroupState(ItemObject* group) {
    if (!group || !isFlaggedGroup(group) || group->members.empty()) return;
    constexpr uint16_t kFollowed = kItemStateBits11And12 | kItemStateBit13;
    const ItemObject* first = group->members.front();
    group->firstFlags = static_cast<uint16_t>((group->firstFlags & ~kFollowed) | (first->firstFlags & kFollowed));
    for (size_t i = 1; i < group->members.size(); ++i) {
        const uint16_t bits = group->members[i]->firstFlags;
        // Bits 11 and 12 are one two-bit number. Members with 0x0800 and 0x0000 give 0x1000, and
        // that state then stays: a later member that differs sets it again.
        if ((bits & kItemStateBits11And12) != (group->firstFlags & kItemStateBits11And12))
            group->firstFlags = static_cast<uint16_t>((group->firstFlags & ~kItemStateBits11And12) | kItemStateBit12);
        if (!(bits & kItemStateBit13)) group->firstFlags &= static_cast<uint16_t>(~kItemStateBit13);
    }
}

void* adoptItem(DocumentItems* container, ItemObject* item, int32_t newId) {
    if (!container || !item) return nullptr;
    if (item->documentId == container->documentId() && newId == item->itemId) return nullptr;
    // The id must be free in the container. This is tested before anything changes, and a caller
    // tells a collision from success by comparing the result with the container.
    if (ItemObject* holder = container->itemById(newId)) return holder;
    auto* old = dynamic_cast<DocumentItems*>(item->registeredOwner);
    if (!old || old->itemById(item->itemId) != item) return nullptr;
    // Unregistering comes while the item still carries its old document and id; registering must
    // wait until both are new.
    old->unregisterItem(item);
    bindItemToDocument(item, container->documentId());
    item->itemId = newId;
    return container->registerItem(item) ? container : nullptr;
}

void setListMarkAndNotify(uint16_t flagWord, ItemObject* item) {
    if (!item) return;
    // Only bit 0 of flagWord counts, so 0xFFFE clears the mark. The change is announced even if
    // the bit already had that value.
    item->thirdFlags = static_cast<uint16_t>((flagWord & 1) ? (item->thirdFlags | kListMarkBit)
                                                            : (item->thirdFlags & ~kListMarkBit));
    notifyItemChange(item, 3, 0);
}

namespace {

DocumentModel* modelOfItem(const ItemObject* item) {
    DocumentRecord* document = item ? openDocumentOfId(item->documentId) : nullptr;
    return document ? document->model : nullptr;
}

}  // namespace

TextAttributeTables* textAttributeTablesOfItem(const ItemObject* item) {
    DocumentModel* model = modelOfItem(item);
    return model ? model->textAttributeTables : nullptr;
}

PictureRegistry* pictureRegistryOfItem(const ItemObject* item) {
    DocumentModel* model = modelOfItem(item);
    return model ? model->pictureRegistry : nullptr;
}

int32_t applyItemNumberSettings(const ItemNumberSettings& settings) {
    ItemObject* item = settings.item;
    if (!item) return kApiNoObject;
    if (item->editLock.locked()) return kApiLocked;
    // The property belongs to the item's document: the document's name is the key.
    DocumentRecord* document = openDocumentOfId(item->documentId);
    const String* key = document ? documentNameString(*document) : nullptr;
    beginUndoAction(kItemReplaceUndoKind, 0);
    // The destructor closes the undo action on every way out, also when a command throws, so begin
    // and end stay paired.
    struct EndAction {
        ~EndAction() { endUndoAction(); }
    } endAction;
    // A negative number leaves out its command. With value 7 and shortValue -1 only this command
    // runs; with both at 0 or more, both run and share one undo step.
    if (settings.value >= 0) executeItemCommand(kItemNumberProperty, settings.value, kItemNumberCommand, 0, key);
    if (settings.shortValue >= 0) {
        const String text(std::to_string(settings.shortValue));
        executeItemCommandWithText(kItemNumberProperty, settings.shortValue, &text, key);
    }
    return 0;
}
