#include "undo/item_snapshot.h"

#include <algorithm>
#include <climits>
#include <new>
#include <optional>

#include "document/document_record.h"
#include "document/document_table.h"
#include "document/item_notification.h"
#include "document/layout_view.h"
#include "document/project_registry.h"
#include "document/view_registry.h"
#include "items/current_item.h"
#include "items/document_switch.h"
#include "items/group_item.h"
#include "items/group_structure.h"
#include "attributes/attribute_dispatcher.h"
#include "attributes/handler_set.h"
#include "items/item_attributes.h"
#include "items/item_chains.h"
#include "items/item_copy.h"
#include "items/item_deletion.h"
#include "items/item_property_tables.h"
#include "items/item_kinds.h"
#include "items/anchored_items.h"
#include "items/item_owner_block.h"
#include "items/item_stories.h"
#include "items/item_object.h"
#include "items/item_reference.h"
#include "items/item_structure.h"
#include "items/item_teardown.h"
#include "items/picture_box_item.h"
#include "items/picture_content.h"
#include "items/stacking_order.h"
#include "items/text_box_item.h"
#include "items/text_wrap_region.h"
#include "modules/hook_bus.h"
#include "pictures/records/contour_commands.h"
#include "resources/resource_records.h"
#include "text/stories/box_stories.h"
#include "text/stories/format_records.h"
#include "text/stories/story.h"
#include "text/stories/storage_checks.h"
#include "text/stories/story_attributes.h"
#include "text/story_handles.h"
#include "text/text_composition.h"
#include "undo/kind_undo_record.h"
#include "items/item_runaround_update.h"

namespace {

constexpr uint16_t kGroupFlagBit1 = 0x0002;

// Sets ownerBlocksBypassed for a scope and puts the old value back.
class BypassOwnerBlocks {
public:
    BypassOwnerBlocks() : saved_(ownerBlocksBypassed) { ownerBlocksBypassed = 1; }
    ~BypassOwnerBlocks() { ownerBlocksBypassed = saved_; }
    BypassOwnerBlocks(const BypassOwnerBlocks&) = delete;
    BypassOwnerBlocks& operator=(const BypassOwnerBlocks&) = delete;

private:
    uint8_t saved_;
};

// The copy of one item and its members; the copy lies in no list and no document.
ItemObject* copyTree(const ItemObject& from, int32_t documentId) {
    ItemObject* copy = newItemOfKindOrNull(from.kind);
    if (!copy) return nullptr;
    copy->assignFrom(from);
    // The copy belongs to its own document before its contents are copied: an object's
    // link counts in the document that holds the box, and a copy kept by undo (no
    // document) counts nowhere until it is put back.
    copy->documentId = documentId;
    // The module data (the blend among it) is part of what the item looked like.
    copy->moduleData = from.moduleData;
    // An item of the picture-box kind need not be a picture box object (a bare record).
    auto* box = dynamic_cast<PictureBoxItem*>(copy);
    const auto* source = dynamic_cast<const PictureBoxItem*>(&from);
    if (box && source) {
        try {
            copyPictureContentInto(*box, *source);
            copyClippingPath(source, box);
            copyRunaroundPath(source, box);
        } catch (const std::bad_alloc&) {
            delete copy;
            return nullptr;
        }
    }
    copy->itemId = from.itemId;
    copy->documentId = documentId;
    copy->spreadLink = nullptr;
    copy->next = nullptr;
    copy->nextBox = copy->previousBox = nullptr;
    for (const ItemObject* member : from.members) {
        ItemObject* memberCopy = copyTree(*member, documentId);
        if (!memberCopy) {
            delete copy;
            return nullptr;
        }
        copy->members.push_back(memberCopy);
        memberCopy->parent = copy;
    }
    return copy;
}

void placeOnSpread(ItemObject* item, ItemObject* spread) {
    item->spreadLink = spread;
    for (ItemObject* member : item->members) placeOnSpread(member, spread);
}

void buildNode(ItemTreeNode& node) {
    ItemObject* item = node.owner ? node.owner->itemOfId(node.itemId) : nullptr;
    if (!item) throw kSnapshotItemGone;
    node.children.clear();
    node.partnerId = 0;
    for (ItemObject* member : item->members) {
        auto child = std::make_unique<ItemTreeNode>();
        child->owner = member->itemOwner();
        child->itemId = member->itemId;
        child->memberAttributes = newItemAttributeSnapshot(*member);
        child->memberAttributes->capture(*member);
        buildNode(*child);
        node.children.push_back(std::move(child));
    }
    // A flagged item stands behind its partner: the item before it, or the flagged item
    // that shares an attribute set with it. A box with anchored items takes the latter only.
    const bool anchoredBox = item->kind == kItemTextBox && textBoxAnchorCount(item) > 0;
    if (!anchoredBox && hasItemPropertyFlag(item))
        if (ItemObject* before = previousItem(item)) node.partnerId = before->itemId;
    if (ItemObject* partner = findMarkedPartner(item)) node.partnerId = partner->itemId;
}

// The item, a group with the flagged items that follow it: where its partner goes.
ItemObject* lastItemBeforePartner(ItemObject* item, const ItemObject* partner) {
    ItemObject* at = item;
    if (item->kind == kItemGroup)
        while (at->next && at->next != partner && hasItemPropertyFlag(at->next)) at = at->next;
    return at;
}

void restoreNode(const ItemTreeNode& node, ItemObject* item, int32_t documentId) {
    const size_t count = std::min(node.children.size(), item->members.size());
    for (size_t i = 0; i < count; ++i) {
        const ItemTreeNode& child = *node.children[i];
        ItemObject* member = item->members[i];
        if (child.memberAttributes) child.memberAttributes->restore(*member);
        registerItemId(member, documentId, child.itemId);
        restoreNode(child, member, documentId);
    }
}

// Once the item stands in its spread's list again: it and its partner stand together,
// when both are top-level items of one spread.
void placeWithPartner(const ItemTreeNode& node, ItemObject* item) {
    ItemOwner* owner = item->itemOwner();
    ItemObject* partner = node.partnerId && owner ? owner->itemOfId(node.partnerId) : nullptr;
    if (!partner || partner == item || item->parent || partner->parent || !item->spreadLink ||
        partner->spreadLink != item->spreadLink)
        return;
    if (hasItemPropertyFlag(item)) placeItemAfter(item, partner);
    else placeItemAfter(partner, lastItemBeforePartner(item, partner));
}

void collectTextChains(ItemObject* item, std::map<int32_t, std::unique_ptr<TextChainSnapshot>>& chains) {
    if (item->kind == kItemTextBox) {
        ItemObject* first = firstBoxOfChain(item);
        if (!chains.count(first->itemId)) {
            auto chain = std::make_unique<TextChainSnapshot>();
            for (ItemObject* box = first; box && chain->boxIds.size() < (1u << 20); box = box->nextBox)
                chain->boxIds.push_back(box->itemId);
            if (const Story* story = storyOfTextBox(first)) chain->story = newStoryHandle(story);
            chains.emplace(first->itemId, std::move(chain));
        }
    }
    for (ItemObject* member : item->members) collectTextChains(member, chains);
}

ItemObject** linkTo(ItemObject* item) {
    ItemObject* spread = item->spreadLink;
    if (!spread || spread->kind != kItemSpread) return nullptr;
    for (ItemObject** link = &static_cast<SpreadRecord*>(spread)->firstItem; *link; link = &(*link)->next)
        if (*link == item) return link;
    return nullptr;
}

// Takes a top-level item out of its spread's list; false when it is not listed.
bool unlinkFromList(ItemObject* item) {
    ItemObject** link = linkTo(item);
    if (!link) return false;
    *link = item->next;
    item->next = nullptr;
    return true;
}

}  // namespace

// Attribute snapshots.

void ItemAttributeSnapshot::capture(const ItemObject& item) {
    marks_ = item.attributeMarks;
    listeners_ = item.listeners;
}

void ItemAttributeSnapshot::restore(ItemObject& item) {
    item.attributeMarks = marks_;
    item.listeners = listeners_;
}

void TextBoxAttributeSnapshot::capture(const ItemObject& item) {
    ItemAttributeSnapshot::capture(item);
    if (const auto* box = dynamic_cast<const TextBoxItem*>(&item)) textMarks_ = box->textAttributeMarks;
}

void TextBoxAttributeSnapshot::restore(ItemObject& item) {
    ItemAttributeSnapshot::restore(item);
    if (auto* box = dynamic_cast<TextBoxItem*>(&item)) box->textAttributeMarks = textMarks_;
}

std::unique_ptr<ItemAttributeSnapshot> newItemAttributeSnapshot(const ItemObject& item) {
    if (item.kind == kItemTextBox) return std::make_unique<TextBoxAttributeSnapshot>();
    return std::make_unique<ItemAttributeSnapshot>();
}

// Held copies and the item services of the snapshots.

DocumentRecord* openDocumentOfId(int32_t documentId) {
    if (documentId == -1 || !documentTableBuilt()) return nullptr;
    const DocumentIndex index = documentTable().documentIndexOfId(documentId);
    if (!documentTable().isValidDocumentIndex(index)) return nullptr;
    return documentTable().documentAtIndex(index);
}

ItemObject* copyItemToUndoStore(const ItemObject* item, int32_t documentId) {
    if (!item) return nullptr;
    try {
        return copyTree(*item, documentId);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

int64_t itemStorageSize(const ItemObject& item) {
    int64_t bytes = static_cast<int64_t>(sizeof(ItemObject));
    for (const auto& [code, data] : item.moduleData) bytes += static_cast<int64_t>(data.size());
    for (const Handle& h : item.contentRefs)
        if (h) bytes += HandleSize(h);
    if (item.runaroundShapeCache) bytes += HandleSize(item.runaroundShapeCache);
    for (const ItemObject* member : item.members) bytes += itemStorageSize(*member);
    return bytes;
}

void deleteStoredItemCopy(ItemObject*& copy) {
    delete copy;
    copy = nullptr;
}

void removeItemAnchor(ItemObject* item) {
    if (!item || item->anchorNumber == 0) return;
    ItemObject* host = outermostAnchorHost(item);
    if (host && host != item) {
        if (Story* story = storyOfTextBox(host)) {
            const int32_t at = anchorPositionInStory(story, item);
            if (anchorNumberAt(story, at) == item->anchorNumber) story->deleteText(at, 1);
        }
        if (host->anchoredCount > 0) --host->anchoredCount;
    }
    item->anchorNumber = 0;
}

void notifyItemRestored(ItemObject* item) {
    if (!item) return;
    {
        DocumentSwitch toDocument = DocumentSwitch::forId(item->documentId);
        ItemFocusSwitch focus(item);
        callHookHandlers(kHookAllModules, kHookItemRestored, nullptr, 0, nullptr);
    }
    // A handler may have changed the tree: the members are taken afresh.
    const std::vector<ItemObject*> within = item->kind == kItemTextBox ? anchoredRunOf(item) : item->members;
    for (ItemObject* inner : within) notifyItemRestored(inner);
}

void discardItem(ItemObject* item) {
    if (!item) return;
    BypassOwnerBlocks bypass;
    // Members go with their group: taken out first, so that the group does not hand them
    // to its spread when it leaves.
    while (!item->members.empty()) discardItem(item->members.back());
    if (ItemObject* parent = item->parent) {
        std::erase(parent->members, item);
        setItemParent(item, nullptr, false);
    }
    detachItem(item);
    deleteItem(item, 0);
}

int32_t ItemSpreadNumber(const ItemObject* item) {
    const ItemObject* spread = item ? spreadOfItem(item) : nullptr;
    DocumentRecord* document = item ? openDocumentOfId(item->itemDocumentId()) : nullptr;
    if (!spread || !document || !document->spreads) return -1;
    const int32_t count = HandleSize(document->spreads) / static_cast<int32_t>(sizeof(ItemObject*));
    for (int32_t i = 0; i < count; ++i)
        if (HandleAs<ItemObject*>(document->spreads)[i] == spread) return i;
    return -1;
}

SpreadRecord* documentSpread(int32_t documentId, int32_t spreadNumber) {
    DocumentRecord* document = openDocumentOfId(documentId);
    if (!document || !document->spreads || spreadNumber < 0) return nullptr;
    const int32_t count = HandleSize(document->spreads) / static_cast<int32_t>(sizeof(ItemObject*));
    if (spreadNumber >= count) return nullptr;
    ItemObject* spread = HandleAs<ItemObject*>(document->spreads)[spreadNumber];
    return spread && spread->kind == kItemSpread ? static_cast<SpreadRecord*>(spread) : nullptr;
}

namespace {

// A current item anchored in text, back within the restored item, follows its host's
// text as it came back: its anchor is selected there. The restore made it current again,
// so the flow it asked for does not take it away.
void followAnchoredCurrentItem(ItemObject* restored) {
    ItemObject* current = currentItem();
    ItemObject* at = current;
    while (at && at != restored) at = at->parent;
    ItemObject* top = at ? topmostParent(current) : nullptr;
    if (!top || top->anchorNumber == 0) return;
    top->anchorReflowMark = 0;
    if (DocumentRecord* record = documentOfItem(current)) reselectAnchoredCurrentItem(findDocumentView(record), true);
}

// The current items that lie in an item a restore replaces: the program's and each
// view's (also the one a view keeps while it shows master pages). Deleting the item
// clears them; they are found again by key once the copy is back with its ids, so that
// the item (or the group) that was current before an undo or redo is current after it.
class CurrentItemsWithin {
public:
    explicit CurrentItemsWithin(const ItemObject* target) {
        if (!target) return;
        if (lies(currentItem(), target)) program_ = SwitchedItem::of(currentItem());
        for (LayoutView* view : viewRegistry().views()) {
            const bool current = lies(view->currentItem(), target), saved = lies(view->savedCurrentItem, target);
            if (current || saved)
                views_.push_back({view, current ? SwitchedItem::of(view->currentItem()) : SwitchedItem{},
                                  saved ? SwitchedItem::of(view->savedCurrentItem) : SwitchedItem{}, current, saved});
        }
    }
    void putBack() const {
        if (program_) storeCurrentItem(program_->resolve());
        for (const ViewItems& v : views_) {
            // A view closed while the item was away is not touched.
            if (!viewRegistry().holds(v.view)) continue;
            if (v.hadCurrent) v.view->setCurrentItem(v.current.resolve());
            if (v.hadSaved) v.view->savedCurrentItem = v.saved.resolve();
        }
    }

private:
    static bool lies(const ItemObject* item, const ItemObject* target) {
        for (; item; item = item->parent)
            if (item == target) return true;
        return false;
    }
    struct ViewItems {
        LayoutView* view;
        SwitchedItem current, saved;
        bool hadCurrent, hadSaved;
    };
    std::optional<SwitchedItem> program_;
    std::vector<ViewItems> views_;
};

// Moves `item` to directly behind `after` in the spread list (`after` may be the spread),
// as a restore puts the list back: no hooks, no anchored runs moved with it.
void relinkItemAfter(ItemObject* item, ItemObject* after) {
    if (!item || !after || item == after) return;
    ItemObject* spread = spreadOfItem(after);
    if (!spread || item->spreadLink != spread || !unlinkFromList(item)) return;
    ItemObject*& link = nextItemLink(after);
    item->next = link;
    link = item;
    // The boxes it went in front of, or left, wrap their text again.
    textWrapSpreadChanged(item);
}

}  // namespace

// The base.

ItemSnapshot::ItemSnapshot(ItemObject* item, int32_t detail)
    : owner_(item->itemOwner()), itemId_(item->itemId), documentId_(item->itemDocumentId()), detail_(detail) {
    tree_.owner = owner_;
    tree_.itemId = itemId_;
    if (owner_) buildItemTree();
}

ItemSnapshot::~ItemSnapshot() { deleteStoredItemCopy(storedCopy_); }

ItemObject* ItemSnapshot::liveItem() const { return owner_ ? owner_->itemOfId(itemId_) : nullptr; }

void ItemSnapshot::buildItemTree() { buildNode(tree_); }

void ItemSnapshot::restoreItemTree(ItemObject* item) { restoreNode(tree_, item, documentId_); }

// Spread items.

SpreadItemSnapshot::SpreadItemSnapshot(ItemObject* item, int32_t detail, bool captureOwnerBlocks)
    : ItemSnapshot((item && item->kind == kItemSpread) ? throw SpreadSnapshotRefused{item->itemId} : item, detail) {
    if (captureOwnerBlocks) flags_ |= kCaptureOwnerBlocks;
}

SpreadItemSnapshot::~SpreadItemSnapshot() = default;

SpreadRecord* SpreadItemSnapshot::listHead(int32_t documentId, int32_t spreadNumber) const {
    return documentSpread(documentId, spreadNumber);
}

void SpreadItemSnapshot::capture() {
    ItemObject* item = liveItem();
    if (!item) throw kSnapshotItemGone;
    deleteStoredItemCopy(storedCopy_);
    buildItemTree();
    {
        BypassOwnerBlocks bypass;
        flags_ &= kCaptureOwnerBlocks;
        if (isInConstrainedGroup(item) && item->kind != kItemGroup && item->parent != item) {
            flags_ |= kConstrainedMember;
            item->constrained = 0;
        }
        storedCopy_ = copyItemToUndoStore(item);
        attributes_ = newItemAttributeSnapshot(*item);
        attributes_->capture(*item);
        if (flags_ & kConstrainedMember) item->constrained = 1;
    }
    if (!storedCopy_) throw kSnapshotCopyFailed;

    spreadNumber_ = ItemSpreadNumber(item);
    stackingIds_.clear();
    if (ItemObject* spread = spreadOfItem(item); spread && spread->kind == kItemSpread)
        for (ItemObject* at = static_cast<SpreadRecord*>(spread)->firstItem; at; at = at->next)
            stackingIds_.push_back(at->itemId);

    textChains_.clear();
    collectTextChains(item, textChains_);

    groupId_ = 0;
    groupValue_ = 0x10000;
    firstMemberId_ = 0;
    groupMemberIds_.clear();
    ownerBlocks_.clear();
    if (flags_ & kCaptureOwnerBlocks) captureOwnerBlocks(item);
    BypassOwnerBlocks bypass;
    ItemObject* parent = item->parent;
    hadParent_ = parent != nullptr;
    if (parent) {
        parentMarks_ = parent->attributeMarks;
        parentListeners_ = parent->listeners;
    }
    captureAnchor(item);
    if (parent && !isFlaggedGroup(parent)) {
        flags_ |= kInGroup;
        groupId_ = parent->itemId;
        groupValue_ = parent->backgroundOpacity;
        if (parent->groupFlags & kGroupFlagBit1) {
            flags_ |= kGroupFlag1;
            if (!parent->members.empty()) firstMemberId_ = parent->members.front()->itemId;
        }
        groupMemberIds_.reserve(parent->members.size());
        for (ItemObject* member : parent->members) groupMemberIds_.push_back(member->itemId);
    }
}

ItemObject* SpreadItemSnapshot::restore(bool, const ItemReference* replaced) {
    if (!openDocumentOfId(documentId_)) return nullptr;
    SpreadRecord* spread = listHead(documentId_, spreadNumber_);
    if (!spread) return nullptr;

    ItemObject* target = nullptr;
    if (replaced && replaced->itemId()) {
        const_cast<ItemReference*>(replaced)->regroupMembers();
        target = replaced->resolve();
    } else {
        target = liveItem();
    }
    ItemReplacementNotice notice;
    notice.addItems(target, nullptr);
    BypassOwnerBlocks bypass;
    if (!storedCopy_) return nullptr;
    // The item it replaces goes only when its copy can be made.
    const int64_t needed = itemStorageSize(*storedCopy_);
    if (needed > INT32_MAX || !enoughMemoryFor(static_cast<int32_t>(needed), false)) throw kSnapshotNoMemory;

    ItemObject* oldParent = nullptr;
    size_t oldIndex = 0;
    ItemObject* oldPrevious = nullptr;
    // Where the item it replaces stood: the text there flows back when the copy is in.
    struct AreaGuard {
        RegionRef area{};
        ~AreaGuard() { disposeRegionRef(&area); }
    } before;
    const CurrentItemsWithin current(target);
    if (target) {
        before.area = itemChangeArea(target);
        notice.notifyBefore();
        oldParent = target->parent;
        if (oldParent) {
            auto at = std::find(oldParent->members.begin(), oldParent->members.end(), target);
            oldIndex = static_cast<size_t>(at - oldParent->members.begin());
        } else if (target->spreadLink == spread) {
            // The item keeps its place in the list: the item before it, or the spread.
            oldPrevious = spread;
            for (ItemObject* at = spread->firstItem; at && at != target; at = at->next) oldPrevious = at;
        }
        // An item that comes back loose takes its anchor character out of the text.
        if (target->anchorNumber != 0 && storedCopy_->anchorNumber == 0) removeItemAnchor(target);
        discardItem(target);
    }

    ItemObject* item = nullptr;
    try {
        item = copyTree(*storedCopy_, documentId_);
    } catch (const std::bad_alloc&) {
    }
    if (!item) throw kSnapshotCopyFailed;
    placeOnSpread(item, spread);
    attributes_->restore(*item);
    registerItemId(item, documentId_, itemId_);
    restoreItemTree(item);
    // The boxes put back show their pictures again: their registry counts them.
    countPictureContentsOf(item);
    // A page item of a shared box is one again: its marks name the box's set.
    rejoinReturningItem(item);

    // The item goes back into the group it was in when the snapshot was taken; an item
    // that was loose then comes back loose, whatever group holds it now. A selection is
    // no group of the document: an item the current selection holds stays in its place
    // there, so that the selection keeps its members.
    const bool backInPlace = oldParent && (((flags_ & kInGroup) && oldParent->itemId == groupId_) ||
                                           (!(flags_ & kInGroup) && isFlaggedGroup(oldParent)));
    if (backInPlace) {
        const size_t index = std::min(oldIndex, oldParent->members.size());
        oldParent->members.insert(oldParent->members.begin() + static_cast<std::ptrdiff_t>(index), item);
        setItemParent(item, oldParent, false);
        recalcGroupBounds(oldParent, true, false);
    } else if (flags_ & kInGroup) {
        if (ItemObject* group = itemById(documentId_, groupId_)) insertIntoGroupAt(item, group);
        else regroup(item);
    } else if (oldPrevious) {
        ItemObject*& link = nextItemLink(oldPrevious);
        item->next = link;
        link = item;
    } else {
        spread->appendItem(item);
    }
    if (!oldPrevious) restoreStackingOrder(spread);
    placeWithPartner(tree_, item);
    relinkTextChains();
    if (flags_ & kConstrainedMember) item->constrained = 1;
    if (flags_ & kCaptureOwnerBlocks) restoreOwnerBlocks();
    if (ItemObject* parent = item->parent; parent && hadParent_) {
        parent->attributeMarks = parentMarks_;
        parent->listeners = parentListeners_;
    }
    restoreAnchor(item);
    current.putBack();

    // The item is announced as it is back: the text that flowed around it is composed
    // again, and modules hear of it and of each item that came back within it.
    {
        ItemFocusSwitch noItem(nullptr);
        notifyItemChange(item, kItemChangedEvent, 1);
        const bool stood = !regionRefIsUnusable(&before.area) && !regionRefIsEmpty(&before.area);
        if (itemAffectsTextWrap(item) || stood) updateItemRunaround(item, stood ? &before.area : nullptr, 1, 0, 0);
        else flushPendingRecomposition(0);
    }
    followAnchoredCurrentItem(item);
    notifyItemRestored(item);

    if (target) {
        notice.addItems(nullptr, item);
        notice.notifyAfter();
    }
    if (isFlaggedGroup(item)) {
        ungroupItemOrCurrent(item);
        return nullptr;
    }
    return item;
}

void SpreadItemSnapshot::captureAnchor(const ItemObject* item) {
    anchorHostId_ = 0;
    anchorPosition_ = -1;
    anchorNumber_ = 0;
    anchorAttributes_.reset();
    if (item->anchorNumber == 0) return;
    ItemObject* host = outermostAnchorHost(const_cast<ItemObject*>(item));
    Story* story = host && host != item ? storyOfTextBox(host) : nullptr;
    if (!story) return;
    // The chain's first box: the anchor goes back into the chain's text, and the item
    // before the box that shows the anchor then.
    anchorHostId_ = firstBoxOfChain(host)->itemId;
    anchorNumber_ = item->anchorNumber;
    anchorPosition_ = anchorPositionInStory(story, item);
    anchorAttributes_ = std::make_unique<StyleCharacterAttributes>(story->typingAttributes());
    story->rangeAttributes(anchorPosition_, anchorPosition_ + 1, kAttributeWholeBlock, anchorAttributes_.get(), 0);
}

void SpreadItemSnapshot::restoreAnchor(ItemObject* item) {
    anchorPutBack_ = false;
    if (anchorHostId_ == 0 || anchorNumber_ == 0) return;
    item->anchorNumber = anchorNumber_;
    ItemObject* first = itemById(documentId_, anchorHostId_);
    Story* story = first ? storyOfTextBox(first) : nullptr;
    // An anchor the text still holds (the item was replaced in place) stays as it is.
    if (!story || anchorNumberAt(story, anchorPosition_) == anchorNumber_) return;
    if (anchorPosition_ < 0 || anchorPosition_ > story->characterCount()) return;
    insertAnchorCharacter(story, anchorPosition_, anchorNumber_, anchorAttributes_.get());
    // The item stands before the box it stood before; it is counted there (unless a host
    // brought back with it in the same undo step already counts it), then moves into the
    // run of the box whose lines now hold the anchor.
    ItemObject* standing = outermostAnchorHost(item);
    if (standing && standing != item) {
        const std::vector<ItemObject*> run = anchoredRunOf(standing);
        if (std::find(run.begin(), run.end(), item) == run.end()) ++standing->anchoredCount;
    }
    ItemObject* holding = boxHoldingPosition(first, anchorPosition_, 1);
    if (holding && holding != standing && !item->parent) moveAnchoredItemToHost(item, holding);
    anchorPutBack_ = true;
}

void SpreadItemSnapshot::insertIntoGroupAt(ItemObject* item, ItemObject* group) {
    // The saved members that precede the item and are members still decide its place.
    size_t index = 0;
    for (int32_t id : groupMemberIds_) {
        if (id == itemId_) break;
        for (size_t i = 0; i < group->members.size(); ++i)
            if (group->members[i]->itemId == id) index = std::max(index, i + 1);
    }
    group->members.insert(group->members.begin() + static_cast<std::ptrdiff_t>(index), item);
    setItemParent(item, group, false);
    recalcGroupBounds(group, true, false);
}

void SpreadItemSnapshot::regroup(ItemObject* item) {
    // The group is gone: make it again under its id, with the saved members that remain.
    auto* spread = static_cast<SpreadRecord*>(item->spreadLink);
    GroupItem* group = nullptr;
    if (newGroupOnSpread(spread, &group) != 0 || !group) {
        spread->appendItem(item);
        return;
    }
    group->groupFlags &= static_cast<uint16_t>(~kGroupFlagged);
    if (flags_ & kGroupFlag1) group->groupFlags |= kGroupFlagBit1;
    group->backgroundOpacity = groupValue_;
    registerItemId(group, documentId_, groupId_);
    for (int32_t id : groupMemberIds_) {
        ItemObject* member = id == itemId_ ? item : itemById(documentId_, id);
        if (!member || member == group) continue;
        if (ItemObject* parent = member->parent) {
            std::erase(parent->members, member);
            setItemParent(member, nullptr, false);
        } else if (member != item) {
            unlinkFromList(member);
        }
        placeOnSpread(member, spread);
        group->members.push_back(member);
        setItemParent(member, group, false);
    }
    recalcGroupBounds(group, true, false);
}

void SpreadItemSnapshot::restoreStackingOrder(SpreadRecord* spread) {
    std::vector<ItemObject*> expected;
    for (int32_t id : stackingIds_) {
        ItemObject* at = itemById(documentId_, id);
        if (at && !at->parent && at->spreadLink == spread) expected.push_back(at);
    }
    ItemObject* current = spread;
    for (ItemObject* want : expected) {
        if (nextItemLink(current) != want) relinkItemAfter(want, current);
        current = want;
    }
}

void SpreadItemSnapshot::captureOwnerBlocks(const ItemObject* item) {
    if (const ItemOwnerBlock* block = item->ownerBlock) {
        OwnerBlockSnapshot saved;
        saved.documentId = documentId_;
        saved.flags = block->flags;
        saved.attributeMark = block->attributeMark;
        saved.itemList = block->itemList;
        saved.keyA = block->keyA;
        saved.keyB = block->keyB;
        std::copy_n(block->flagWords, 4, saved.flagWords);
        saved.attributeSetId = block->attributeSetId;
        for (const ItemObject* member : block->members) saved.memberIds.push_back(member->itemId);
        ownerBlocks_.push_back(std::move(saved));
    }
    for (const ItemObject* member : item->members) captureOwnerBlocks(member);
}

void SpreadItemSnapshot::restoreOwnerBlocks() {
    for (const OwnerBlockSnapshot& saved : ownerBlocks_) {
        auto* block = new ItemOwnerBlock(saved.flags);
        block->attributeMark = saved.attributeMark;
        // An item list comes back as the list it was, not as a plain block of items.
        block->itemList = saved.itemList;
        block->keyA = saved.keyA;
        block->keyB = saved.keyB;
        std::copy_n(saved.flagWords, 4, block->flagWords);
        block->attributeSetId = saved.attributeSetId;
        // Each saved member that still exists leaves the block it is in for this one.
        for (int32_t id : saved.memberIds)
            if (ItemObject* member = itemById(saved.documentId, id)) block->join(member);
        if (block->members.empty()) delete block;
    }
}

void SpreadItemSnapshot::relinkTextChains() {
    for (const auto& [firstId, chain] : textChains_) {
        ItemObject* previous = nullptr;
        for (int32_t id : chain->boxIds) {
            ItemObject* box = itemById(documentId_, id);
            if (!box || box->kind != kItemTextBox) continue;
            if (previous && previous->nextBox != box) {
                if (box->previousBox) box->previousBox->nextBox = nullptr;
                if (previous->nextBox) previous->nextBox->previousBox = nullptr;
                previous->nextBox = box;
                box->previousBox = previous;
            }
            previous = box;
        }
        // The chain shows the story it showed when the snapshot was taken, while that lives;
        // the boxes' lines were composed on it, and the restore announces the item itself.
        ItemObject* first = chain->boxIds.empty() ? nullptr : itemById(documentId_, chain->boxIds.front());
        Story* held = chain->story ? chain->story->story() : nullptr;
        if (first && first->kind == kItemTextBox && held && storyOfTextBox(first) != held)
            relinkChainToStory(first, held, true);
    }
}

// Free items.

FreeItemSnapshot::~FreeItemSnapshot() = default;

void FreeItemSnapshot::capture() {
    ItemObject* item = liveItem();
    if (!item) throw kSnapshotItemGone;
    deleteStoredItemCopy(storedCopy_);
    buildItemTree();
    BypassOwnerBlocks bypass;
    storedCopy_ = copyItemToUndoStore(item);
    attributes_ = newItemAttributeSnapshot(*item);
    attributes_->capture(*item);
    if (!storedCopy_) throw kSnapshotCopyFailed;
}

ItemObject* FreeItemSnapshot::restore(bool, const ItemReference*) {
    // Without an owner to find it by its id the copy would belong to nobody.
    if (!storedCopy_ || !owner_) return nullptr;
    if (ItemObject* live = liveItem()) discardItem(live);
    ItemObject* item = copyItemToUndoStore(storedCopy_);
    if (!item) throw kSnapshotCopyFailed;
    attributes_->restore(*item);
    registerItemId(item, documentId_, itemId_);
    restoreItemTree(item);
    countPictureContentsOf(item);
    return item;
}

std::unique_ptr<ItemSnapshot> newItemSnapshot(ItemObject* item, int32_t detail, bool withOwnerBlocks) {
    if (item->itemDocumentId() == -1) return std::make_unique<FreeItemSnapshot>(item, detail);
    auto* spread = dynamic_cast<SpreadRecord*>(spreadOfItem(item));
    if (spread && spread->companionBusy) return std::make_unique<SpreadAuxItemSnapshot>(item, detail);
    return std::make_unique<SpreadItemSnapshot>(item, detail, withOwnerBlocks);
}

ItemObject* findMarkedPartner(const ItemObject* item) {
    if (!item) return nullptr;
    auto* dispatcher = static_cast<AttributeDispatcher*>(ownerAttributeInterface(item));
    if (!dispatcher || !isLiveDispatcher(dispatcher)) return nullptr;
    for (const auto& [id, side] : item->attributeMarks) {
        auto set = dispatcher->handlerSets.find(id);
        if (set == dispatcher->handlerSets.end()) continue;
        for (AttributeItemCollection* members : {&set->second->core.first, &set->second->core.second})
            for (const auto& [key, kinds] : members->entries)
                if (ItemObject* other = resolveMemberKey(dispatcher->family, key);
                    other && other != item && hasItemPropertyFlag(other))
                    return other;
    }
    return nullptr;
}
