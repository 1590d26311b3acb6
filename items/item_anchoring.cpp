/*
 * Anchors an item in a text box by giving it a number unused in the box's chain, moving it before
 * the box and having a character with that number inserted in the text. anchorItemInText makes the
 * change and does not consult anchorRefusal, so a caller that wants those rules asks first.
 * Extents are computed on their own and also feed the table of recorded origins. That table is a
 * single shared one: it exists from reset to dispose, and recording outside that span does
 * nothing.
 */
#include "items/item_anchoring.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <set>
#include <vector>

#include "document/document_model.h"
#include "document/document_record.h"
#include "items/anchored_items.h"
#include "items/document_switch.h"
#include "items/group_structure.h"
#include "items/item_accessors.h"
#include "items/item_attributes.h"
#include "items/item_chains.h"
#include "items/item_delete.h"
#include "items/item_object.h"
#include "items/item_predicates.h"
#include "items/item_stories.h"
#include "items/item_structure.h"
#include "items/stacking_order.h"
#include "modules/hook_bus.h"
#include "text/text_attribute_tables.h"
#include "toolbox/api_error.h"
#include "toolbox/object_refs.h"
#include "undo/item_replace_records.h"
#include "undo/item_snapshot.h"
#include "undo/undo_stack.h"

namespace {

constexpr int16_t kLastAnchorNumber = 0x7FFF;

AnchorCharacterInserter anchorInserter = insertBoxAnchorCharacter;

ItemObject* firstBoxOf(ItemObject* box) {
    // The guard ends the walk after 1 << 20 steps, so boxes linked into a ring cannot hang it.
    for (int guard = 0; box->previousBox && guard < 1 << 20; ++guard) box = box->previousBox;
    return box;
}

// The anchor numbers that the boxes of the chain hold now.
std::set<int16_t> anchorNumbersOfChain(ItemObject* first) {
    std::set<int16_t> numbers;
    int guard = 0;
    for (ItemObject* box = first; box && guard < 1 << 20; box = box->nextBox, ++guard) {
        for (ItemObject* anchored : anchoredRunOf(box)) numbers.insert(anchored->anchorNumber);
        // A box inside a group also reserves the numbers its fellow members hold, so none of those
        // is handed out a second time.
        if (box->parent)
            for (ItemObject* member : box->parent->members)
                if (member->anchorNumber) numbers.insert(member->anchorNumber);
    }
    return numbers;
}

bool isSpecialTextFrame(const ItemObject* box) {
    return box->rotation != 0 || box->skew != 0 || hasLineShape(box);
}

struct AnchorHookBlock {
    uint32_t zero[2];
    uint32_t item;
    uint32_t textBox;
    int32_t position;
    uint32_t reserved;
};
static_assert(sizeof(AnchorHookBlock) == 24);

// The optional tells the absence of a table, when nothing is recorded, from an empty table that is
// ready to record.
std::optional<std::vector<RecordedItemOrigin>>& originTable() {
    static std::optional<std::vector<RecordedItemOrigin>> table;
    return table;
}

}  // namespace

int16_t nextStoryAnchorNumber(ItemObject* textBox) {
    if (!textBox) return 0;
    const std::set<int16_t> used = anchorNumbersOfChain(firstBoxOf(textBox));
    // The set is sorted, so its last entry is the highest. With 1, 2 and 7 held the answer is 8;
    // the gap at 3 stays unused.
    const int16_t highest = used.empty() ? 0 : std::max<int16_t>(*used.rbegin(), 0);
    if (highest < kLastAnchorNumber) return static_cast<int16_t>(highest + 1);
    // Reached only when 0x7FFF itself is held, so the search can stop short of it: with 1, 2 and
    // 0x7FFF held it answers 3.
    for (int16_t n = 1; n < kLastAnchorNumber; ++n)
        if (!used.count(n)) return n;
    return 0;
}

void setAnchorCharacterInserter(AnchorCharacterInserter inserter) {
    anchorInserter = inserter ? inserter : insertBoxAnchorCharacter;
}

int32_t anchorItemInText(ItemObject* textBox, ItemObject* item, int32_t position, bool recordUndo) {
    if (!textBox || !item || textBox->kind != kItemTextBox || item == textBox || item->parent ||
        !spreadOfItem(item) || item->kind == kItemSpread)
        return kApiNoObject;
    if (textBox->editLock.locked()) return kApiLocked;
    DocumentSwitch toDocument = DocumentSwitch::forId(textBox->documentId);
    CurrentItemSwitch current(textBox);
    const int16_t number = nextStoryAnchorNumber(textBox);
    // The last refusal comes before the undo group opens and before the item or box changes, so
    // nothing has to be rolled back.
    if (number == 0) return kItemOperationRefused;

    // The item and the box as they were are the undo step.
    const bool recorded = recordUndo && beginUndoGroup(kItemReplaceKind, kNeverMergeDetail, item) == 1;
    // The group is opened for the item alone, so the box is added to the record separately. Both
    // must be in it before the first change below, as the step keeps them as they were.
    if (recorded)
        if (UndoRecord* record = currentUndoRecord()) addItemToUndoRecord(textBox, record);
    if (item->anchorNumber != 0) {
        // The old host gives up its count, never going below zero, before the new box counts the
        // item. When both are the same box, a count of 2 goes to 1 and back to 2.
        ItemObject* oldHost = outermostAnchorHost(item);
        if (oldHost && oldHost != item && oldHost->anchoredCount > 0) --oldHost->anchoredCount;
        item->anchorNumber = 0;
    }
    // Placing the item after whatever precedes the box, or after the spread when nothing does,
    // puts it directly before the box. If the item already stands there the move is skipped, since
    // it would be placed after itself.
    ItemObject* before = previousItem(textBox);
    if (before != item) placeItemAfter(item, before ? before : spreadOfItem(textBox));
    item->anchorNumber = number;
    ++textBox->anchoredCount;
    if (anchorInserter) anchorInserter(textBox, position, number);
    if (recordUndo) endUndoGroup();

    // Handlers run after the undo step has ended and the item, its number and the box's count are
    // in place.
    if (countHookHandlers(kHookItemAnchored) > 0) {
        AnchorHookBlock block{};
        block.item = ObjectRefOf(item);
        block.textBox = ObjectRefOf(textBox);
        block.position = position;
        callHookHandlers(kHookAllModules, kHookItemAnchored, &block, 0, nullptr);
    }
    return 0;
}

int16_t anchorRefusal(const ItemObject* item, const ItemObject* textBox) {
    ItemObject* box = const_cast<ItemObject*>(textBox);
    // The outermost group is tested because it can carry the anchor number while the box inside it
    // has none.
    if (topmostParent(box)->anchorNumber != 0) return kBlockedHoldsAnchored;
    const bool groupLike = item->kind == kItemGroup || isInConstrainedGroup(item);
    if (groupLike) {
        // The box is tested before its chain, so 317 means that the box itself is plain and
        // another one in the chain is not.
        if (isSpecialTextFrame(box)) return kRefusedSpecialFrame;
        int guard = 0;
        for (const ItemObject* at = firstBoxOf(box); at && guard < 1 << 20; at = at->nextBox, ++guard)
            if (isSpecialTextFrame(at)) return kRefusedSpecialFrameChain;
    }
    if (item->kind == kItemTextBox) {
        // Boxes of one chain share their first box, which is enough to recognise the item's own
        // text. The stories are compared as well when the document has its text tables.
        if (firstBoxOf(const_cast<ItemObject*>(item)) == firstBoxOf(box)) return kRefusedOwnText;
        DocumentRecord* document = openDocumentOfId(item->documentId);
        TextAttributeTables* tables = document && document->model ? document->model->textAttributeTables : nullptr;
        if (tables) {
            StoryRef mine = tables->storyOfItem(item);
            if (mine && mine == tables->storyOfItem(box)) return kRefusedOwnText;
        }
    }
    return itemBlockReason(item);
}

void appendItemPointer(Handle* handle, ItemObject* item) {
    if (!handle) return;
    const int32_t size = *handle ? HandleSize(*handle) : 0;
    if (!*handle) {
        if (HandleNewInto(handle, 0) != noErr) return;
    }
    // The old size is also the offset of the new entry: with three references of 4 bytes, 12 grows
    // to 16 and the new one is written at byte 12.
    if (HandleSetSizeChecked(*handle, size + static_cast<int32_t>(sizeof(ObjectRef))) != noErr) return;
    const ObjectRef ref = ObjectRefOf(item);
    std::memcpy(HandleAs<uint8_t>(*handle) + size, &ref, sizeof ref);
}

FixedRect itemExtentRect(const ItemObject* item, uint16_t flags) {
    if (item->kind == kItemGroup) {
        if (isInConstrainedGroup(item) && !item->members.empty()) return itemExtentRect(item->members.front(), flags);
        FixedRect out{0, 0, 0, 0};
        bool first = true;
        for (const ItemObject* member : item->members) {
            const FixedRect r = itemExtentRect(member, flags);
            // The first member starts the union; starting from the zero rectangle would stretch
            // the result to the origin. A group without members does answer the zero rectangle.
            if (first) out = r;
            else out = {std::min(out.top, r.top), std::min(out.left, r.left), std::max(out.bottom, r.bottom),
                        std::max(out.right, r.right)};
            first = false;
        }
        return out;
    }
    FixedRect out = rotatedItemBounds(item, 0);
    if (flags & kExtentWithRunaround) {
        const ContourSpec contour = itemRunaroundContour(*item);
        if (contour.type != 0) {
            // The outsets come in the order top, left, bottom, right. With 12 for each, a top of
            // 100 becomes 88 and a bottom of 200 becomes 212.
            out.top -= contour.values[0];
            out.left -= contour.values[1];
            out.bottom += contour.values[2];
            out.right += contour.values[3];
        }
    }
    return out;
}

void resetRecordedItemOrigins() { originTable().emplace(); }

void recordItemOrigin(bool forget, ItemObject* item) {
    auto& table = originTable();
    if (!table || !item) return;
    for (auto at = table->rbegin(); at != table->rend(); ++at) {
        // An item has at most one entry, because a known one ends the search here. Its first
        // origin stays even if the item has moved since, and an entry marked as not counting stays
        // so until the table is reset.
        if (at->item != item) continue;
        if (forget) at->top = kOriginNotCounted;
        return;
    }
    if (forget) {
        table->push_back({item, kOriginNotCounted, 0});
        return;
    }
    const FixedRect extent = itemExtentRect(item, 0);
    table->push_back({item, extent.top, extent.left});
}

void disposeRecordedItemOrigins() { originTable().reset(); }

const std::vector<RecordedItemOrigin>* recordedItemOrigins() {
    const auto& table = originTable();
    return table ? &*table : nullptr;
}
