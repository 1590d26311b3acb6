/*
 * Ties anchored items to their text boxes by their place in a spread's item chain. A host's run
 * stands directly before it, nearest item last, and anchoredCount says how many blocks belong to
 * it; an anchored text box brings its own run along, so runs nest. The walking functions read the
 * chain by these counts, and placeItemAfter relinks a block and corrects the counts of the old and
 * new host. Lookups go by anchor number and spread along the linked boxes when one box lacks it. A
 * separate list of remembered positions serves to mark items that moved.
 */
#include "items/anchored_items.h"

#include <algorithm>
#include <cstdlib>
#include <set>

#include "items/item_accessors.h"
#include "items/item_attributes.h"
#include "items/item_chains.h"
#include "items/group_structure.h"
#include "items/item_geometry.h"
#include "items/item_object.h"
#include "items/item_property_tables.h"
#include "items/item_stories.h"
#include "items/item_structure.h"
#include "items/stacking_order.h"
#include "items/text_wrap_region.h"
#include "modules/hook_bus.h"
#include "document/document_record.h"
#include "text/stories/story.h"
#include "document/item_notification.h"
#include "undo/undo_stack.h"
#include "toolbox/api_error.h"
#include "toolbox/object_refs.h"

namespace {

AnchorNumberSearch anchorNumberSearch = storyAnchorNumbers;
// The undo kind of moving one anchored item with its anchor, and the change event that
// tells a picture box to redraw.
constexpr int16_t kUndoKindAnchoredMove = 8;
constexpr int32_t kPictureRedrawEvent = 320;
// Half a point in 16.16 Fixed; the fine tolerance below is 16/65536, about 0.00024 point.
constexpr Fixed kWholePointTolerance = 0x8000;
constexpr Fixed kFineTolerance = 16;

bool isTextBox(const ItemObject* item) { return item && item->kind == kItemTextBox; }

// A flagged item stands behind the item it travels with and is no entry of a run, so the walks in
// both directions step over it.
ItemObject* previousUnflagged(const ItemObject* item) {
    ItemObject* at = previousItem(item);
    while (at && hasItemPropertyFlag(at)) at = previousItem(at);
    return at;
}

ItemObject* nextUnflagged(const ItemObject* item) {
    ItemObject* at = item->next;
    while (at && hasItemPropertyFlag(at)) at = at->next;
    return at;
}

// The run before the box, nearest first; each entry's own block lies before it.
template <class Visit>
void walkRun(const ItemObject* textBox, Visit&& visit) {
    // With the chain P, Q, B, H, where B counts 1 and H counts 2, H's run is B then P: jumping to
    // the start of B's block skips Q, which belongs to B. The walk stops early when fewer anchored
    // items stand there than the count claims.
    const int16_t count = textBoxAnchorCount(textBox);
    const ItemObject* start = textBox;
    for (int16_t i = 0; i < count; ++i) {
        ItemObject* at = previousUnflagged(start);
        if (!at || !isAnchoredItem(at)) return;
        visit(at);
        start = blockStartOf(at);
    }
}

// After the block was linked in: the host whose run it now stands in, the first text
// box walking forward that can take one more item.
ItemObject* hostAfterInsert(ItemObject* item) {
    // Counts the blocks from the inserted one up to the box being tested, whose count is not
    // raised yet, hence the allowance of 1. For X inserted into X, P, H with H counting 1, P makes
    // the sum 2, and 2 - 1 = 1 picks H.
    int32_t sum = 1;
    for (ItemObject* at = nextUnflagged(item); at; at = nextUnflagged(at)) {
        const int16_t count = textBoxAnchorCount(at);
        if (isTextBox(at) && sum - count <= 1) return at;
        // A box passed over takes its own blocks out of the sum, then counts as one block itself
        // for the next host.
        sum -= count;
        if (!isAnchoredItem(at)) return nullptr;
        ++sum;
    }
    return nullptr;
}

// Moves an item and every member inside it.
void moveWithMembers(ItemObject* item, Fixed dv, Fixed dh) {
    // Reaches members at any depth. Items anchored to a text box are not its members, so callers
    // shift those through moveAnchoredItemsBy.
    std::vector<ItemObject*> pending{item};
    while (!pending.empty()) {
        ItemObject* at = pending.back();
        pending.pop_back();
        moveItemOutlineBy(*at, dv, dh);
        pending.insert(pending.end(), at->members.begin(), at->members.end());
    }
}

// Handlers receive this as a raw block, so its layout must stay as it is; items travel as object
// references, not pointers.
struct PlaceHookBlock {
    uint32_t zero[2];
    uint32_t item;
    uint32_t after;
};
static_assert(sizeof(PlaceHookBlock) == 16);

// A handler may overwrite the `after` field to redirect the placement. With no handlers, or a
// reference that resolves to nothing, the caller's `after` stands.
ItemObject* raisePlaceHook(int16_t hook, ItemObject* item, ItemObject* after) {
    if (countHookHandlers(hook) == 0) return after;
    PlaceHookBlock block{};
    block.item = ObjectRefOf(item);
    block.after = ObjectRefOf(after);
    callHookHandlers(-1, hook, &block, 0, nullptr);
    ItemObject* named = ObjectFromRefAs<ItemObject>(block.after);
    return named ? named : after;
}

}  // namespace

// Recurses through anchored text boxes to the farthest item of the nested runs; an item without a
// run is its own start. In P, Q, B, H with counts of 1 for B and 2 for H, H's block starts at P
// and B's at Q.
ItemObject* blockStartOf(ItemObject* item) {
    ItemObject* start = item;
    const int16_t count = textBoxAnchorCount(item);
    for (int16_t i = 0; i < count; ++i) {
        ItemObject* at = previousUnflagged(start);
        if (!at || !isAnchoredItem(at)) break;
        start = blockStartOf(at);
    }
    return start;
}

// Gives the item nearest the box, not the farthest of the run, raised to its topmost parent.
ItemObject* firstAnchoredItem(const ItemObject* textBox) {
    if (!isTextBox(textBox) || textBox->anchoredCount == 0) return nullptr;
    ItemObject* at = previousUnflagged(textBox);
    return at ? topmostParent(at) : nullptr;
}

std::vector<ItemObject*> anchoredRunOf(const ItemObject* textBox) {
    std::vector<ItemObject*> run;
    walkRun(textBox, [&](ItemObject* at) { run.push_back(at); });
    return run;
}

// Walks forward adding one per block and subtracting each box's count; the first box that brings
// the sum to 0 or less covers the item. From P in P, Q, H with H counting 2, Q leaves 1 and H
// gives 2 - 2 = 0. The walk stops there even if that box is itself anchored. An unflagged item
// that is not anchored comes back as itself, which placeItemAfter tests for.
ItemObject* outermostAnchorHost(ItemObject* item) {
    if (!item) return nullptr;
    ItemObject* at = item;
    int32_t sum = 0;
    while (true) {
        // A flagged item adds nothing to the sum; the walk goes on from the one after it.
        if (hasItemPropertyFlag(at)) {
            if (!at->next) return at;
            at = at->next;
            continue;
        }
        ItemObject* top = topmostParent(at);
        if (!isAnchoredItem(top)) return at;
        ItemObject* next = top->next;
        if (!next) return top;
        ++sum;
        sum -= textBoxAnchorCount(next);
        if (sum <= 0) return next;
        at = next;
    }
}

// Walks back over the unbroken stretch of anchored items without regard to the size of the count,
// so items nested in anchored boxes are found too. With duplicate numbers the one nearest the box
// wins. A box inside a group or without a spread link is not searched.
bool findAnchoredItemInBox(const ItemObject* textBox, int16_t number, ItemObject** out) {
    if (out) *out = nullptr;
    if (!isTextBox(textBox) || textBox->anchoredCount == 0 || !textBox->spreadLink || textBox->parent) return false;
    for (ItemObject* at = previousItem(textBox); at; at = previousItem(at)) {
        if (hasItemPropertyFlag(at)) continue;
        if (!isAnchoredItem(at)) break;
        if (at->anchorNumber == number) {
            if (out) *out = at;
            return true;
        }
    }
    return false;
}

// Tries the box itself, then one box back and one ahead in turn, so a number present twice is
// found in the closer box, and in the earlier one on a tie.
ItemObject* findAnchoredItemAt(int16_t number, ItemObject* textBox) {
    ItemObject* found = nullptr;
    if (findAnchoredItemInBox(textBox, number, &found)) return found;
    ItemObject* back = textBox ? textBox->previousBox : nullptr;
    ItemObject* ahead = textBox ? textBox->nextBox : nullptr;
    // A damaged chain that loops ends the search once it returns to where it began.
    while ((back && back != textBox) || (ahead && ahead != textBox)) {
        if (back && back != textBox) {
            if (findAnchoredItemInBox(back, number, &found)) return found;
            back = back->previousBox;
        }
        if (ahead && ahead != textBox) {
            if (findAnchoredItemInBox(ahead, number, &found)) return found;
            ahead = ahead->nextBox;
        }
    }
    return nullptr;
}

ItemObject* findAnchoredItemAt(const Story* story, int32_t position, ItemObject* textBox) {
    // Without a story the position is taken as the anchor number itself; 0 means no anchor.
    const int16_t number = story ? anchorNumberAt(story, position) : static_cast<int16_t>(position);
    return number ? findAnchoredItemAt(number, textBox) : nullptr;
}

// Moves a whole block: the item, the nested run before it and a flagged item behind it. The
// refusals all come before the first write here, so an error means that no link or count was
// changed by this function. `after` is checked only once the hook has had its chance to replace
// it.
int32_t placeItemAfter(ItemObject* item, ItemObject* after) {
    if (!item || item->parent || !spreadOfItem(item) || item->kind == kItemSpread) return kApiNoObject;
    after = raisePlaceHook(kHookPlaceItemBefore, item, after);
    if (!after || !spreadOfItem(after) || after->parent) return kApiNoObject;
    ItemObject* start = blockStartOf(item);
    ItemObject* end = item;
    if (!hasItemPropertyFlag(item) && item->next && hasItemPropertyFlag(item->next)) end = item->next;
    // A target inside the block would link the block into itself. The end is excepted, since
    // following it means the block is already in place.
    for (ItemObject* at = start;; at = at->next) {
        if (at == after && at != end) return kApiNoObject;
        if (at == end) break;
    }
    if (after == end) return 0;
    // An item whose spread link names a chain it is not in stays where it is.
    ItemObject* before = previousItem(start);
    // Refers to the link that leads to the block: the previous item's next, or the spread's first
    // item when nothing stands before it.
    ItemObject*& into = before ? before->next : static_cast<SpreadRecord*>(spreadOfItem(item))->firstItem;
    if (into != start) return kApiNoObject;
    const bool anchored = isAnchoredItem(item);
    if (anchored) {
        // The host is found by following the links ahead, so its count is lowered while the block
        // still stands in its old place.
        ItemObject* oldHost = outermostAnchorHost(item);
        if (oldHost != item && oldHost->anchoredCount > 0) --oldHost->anchoredCount;
    }
    // Out of the old place, then in after `after`.
    into = end->next;
    ItemObject* spread = spreadOfItem(after);
    // Read only after the unlinking: if `after` stood right before the block, its link now names
    // what followed the block. Placing X after A in A, X, B thus gives A, X, B again.
    end->next = nextItemLink(after);
    nextItemLink(after) = start;
    // A group's members name the spread too, however deep they stand.
    const auto follow = [spread](auto& self, ItemObject* at) -> void {
        at->spreadLink = spread;
        for (ItemObject* member : at->members) self(self, member);
    };
    for (ItemObject* at = start;; at = at->next) {
        follow(follow, at);
        if (at == end) break;
    }
    // hostAfterInsert needs the block linked in and the new host's count not yet raised.
    if (anchored)
        if (ItemObject* host = hostAfterInsert(item)) ++host->anchoredCount;
    // The run stands in front of other boxes now: their wrap is computed again.
    textWrapSpreadChanged(item);
    raisePlaceHook(kHookPlaceItemAfter, item, after);
    return 0;
}

// Puts the item directly before the host, as the nearest of its run. When the host is first on its
// spread, the spread itself serves as the place to follow.
int32_t moveAnchoredItemToHost(ItemObject* item, ItemObject* host) {
    if (!isAnchoredItem(item) || !isTextBox(host) || host->parent) return kApiNoObject;
    ItemObject* before = previousItem(host);
    if (before == item) return 0;
    return placeItemAfter(item, before ? before : spreadOfItem(host));
}

// The run holds direct entries only; nested runs are reached by recursion, so a nested item is not
// shifted twice. The text box itself stays.
void moveAnchoredItemsBy(ItemObject* textBox, Fixed dv, Fixed dh) {
    for (ItemObject* item : anchoredRunOf(textBox)) {
        if (textBoxAnchorCount(item) > 0) moveAnchoredItemsBy(item, dv, dh);
        moveWithMembers(item, dv, dh);
    }
}

// Brings the top left of the item's rotated bounds to (v, h), after clearing its unshown mark and
// moving it to the host if it stands with another. The result tells whether the distance exceeded
// the tolerance, not whether the host changed.
bool placeAnchoredItem(ItemObject* host, ItemObject* item, Fixed v, Fixed h, bool wholePoints) {
    if (!isAnchoredItem(item) || !isTextBox(host)) return false;
    const uint8_t saved = ownerBlocksBypassed;
    // This is shared state, set to 0 for the relinking and moving; a return added below must
    // restore it first.
    ownerBlocksBypassed = 0;
    item->flagsWord &= static_cast<uint16_t>(~kAnchorUnshownBit);
    if (outermostAnchorHost(item) != host) moveAnchoredItemToHost(item, host);
    FixedRect r = rotatedItemBounds(item, 0);
    const Fixed dv = v - r.top, dh = h - r.left;
    const Fixed tolerance = wholePoints ? kWholePointTolerance : kFineTolerance;
    // One axis over the tolerance moves both by their full distance. With whole points, 0x7000 on
    // both axes leaves the item alone.
    const bool moves = std::abs(dv) > tolerance || std::abs(dh) > tolerance;
    if (moves) {
        moveWithMembers(item, dv, dh);
        if (textBoxAnchorCount(item) > 0) moveAnchoredItemsBy(item, dv, dh);
    }
    ownerBlocksBypassed = saved;
    return moves;
}

void moveAnchoredItemsBefore(ItemObject* textBox, ItemObject* after, bool wholeChain) {
    std::set<const ItemObject*> seen;
    // The set ends a chain that loops; without wholeChain only the given box is handled.
    for (ItemObject* box = textBox; box && seen.insert(box).second; box = wholeChain ? box->nextBox : nullptr) {
        // Nearest first: each farther one goes in between, so the run keeps its order.
        std::vector<ItemObject*> run = anchoredRunOf(box);
        // For B1, B2 before the box, B2 is placed first and B1 then goes between `after` and B2. A
        // refusal ends the whole job, with earlier items already moved.
        for (ItemObject* item : run) {
            if (placeItemAfter(item, after) != 0) return;
        }
    }
}

// Null brings back the default search through the story.
void setAnchorNumberSearch(AnchorNumberSearch search) { anchorNumberSearch = search ? search : storyAnchorNumbers; }

// Items whose number the search does not report pass to the next box of the chain. With no usable
// next box they stay in this run, are marked unshown and are returned; placeAnchoredItem clears
// that mark when it places them.
std::vector<ItemObject*> reattachAnchoredItems(ItemObject* textBox, int32_t end) {
    std::vector<ItemObject*> orphans;
    if (!isTextBox(textBox)) return orphans;
    std::vector<int16_t> numbers;
    if (anchorNumberSearch) anchorNumberSearch(textBox, end, &numbers);
    std::vector<ItemObject*> lost;
    for (ItemObject* item : anchoredRunOf(textBox))
        if (std::find(numbers.begin(), numbers.end(), item->anchorNumber) == numbers.end()) lost.push_back(item);
    ItemObject* next = textBox->nextBox;
    for (ItemObject* item : lost) {
        if (!next || next->parent || !spreadOfItem(next)) {
            item->flagsWord |= kAnchorUnshownBit;
            orphans.push_back(item);
            continue;
        }
        moveAnchoredItemToHost(item, next);
    }
    return orphans;
}

// Members of an anchored group can be measured too, since the test looks at the topmost parent.
// Selector 0 gives the width and 1 the height; an unknown selector or an unanchored item gives 0.
Fixed anchoredItemMeasure(const ItemObject* item, int16_t which) {
    if (!item || !isAnchoredItem(topmostParent(const_cast<ItemObject*>(item)))) return 0;
    const FixedRect r = rotatedItemBounds(item, 0);
    if (which == 0) return r.right - r.left;
    if (which == 1) return r.bottom - r.top;
    if (which != kAnchoredRise) return 0;
    // How far the item rises above its line: a turned item by its whole height, any
    // other by its height less the value after its outline, plus its first runaround inset.
    if (item->rotation != 0) return r.bottom - r.top;
    // Height 40 with a value of 5 and an inset of 2 gives 40 - 5 + 2 = 37.
    return r.bottom - r.top - item->auxValues[1] + itemRunaroundContour(*item).values[0];
}

// The two outputs add up to the item's height: with height 40, rise 37 and base 3, top is 34 and
// height 6. Without an item both are 0, and either pointer may be null.
ItemObject* anchoredItemAtPosition(ItemObject* textBox, const Story* story, int32_t position, Fixed base, Fixed* top,
                                   Fixed* height) {
    ItemObject* item = story ? findAnchoredItemAt(story, position, textBox) : nullptr;
    const Fixed rise = item ? anchoredItemMeasure(item, kAnchoredRise) - base : 0;
    if (top) *top = rise;
    if (height) *height = item ? anchoredItemMeasure(item, 1) - rise : 0;
    return item;
}

namespace {

// The anchored items of each anchor character of the box's story in [start, end).
template <class Visit>
void forAnchoredItemsOfRange(ItemObject* textBox, int32_t start, int32_t end, Visit&& visit) {
    // The lookup follows the linked boxes, so a visited item may belong to another box than
    // textBox; numbers without an item are skipped.
    const Story* story = storyOfTextBox(textBox);
    if (!story) return;
    for (int16_t number : anchorNumbersInRange(story, start, end))
        if (ItemObject* item = findAnchoredItemAt(number, textBox)) visit(item);
}

}  // namespace

// Counts the item and its members at any depth, so a group of two plain boxes gives 3; the run of
// an anchored text box is not included.
int64_t anchoredItemCount(const ItemObject* item) {
    if (!item) return 0;
    int64_t count = 1;
    for (const ItemObject* member : item->members) count += anchoredItemCount(member);
    return count;
}

int64_t sumOverAnchoredItems(ItemObject* textBox, int32_t start, int32_t end) {
    int64_t sum = 0;
    if (!isTextBox(textBox)) return 0;
    forAnchoredItemsOfRange(textBox, start, end, [&](ItemObject* item) { sum += anchoredItemCount(item); });
    return sum;
}

int64_t sumOverChainAnchoredItems(ItemObject* textBox) {
    if (!isTextBox(textBox)) return 0;
    // The chain's story is shared by its boxes: its anchors are counted once, from the
    // first box.
    ItemObject* first = textBox;
    while (first->previousBox) first = first->previousBox;
    const Story* story = storyOfTextBox(first);
    return story ? sumOverAnchoredItems(first, 0, story->characterCount()) : 0;
}

// Each pair is source, then copy. A neighbour that was not copied becomes null: copying A and B
// out of A, B, C gives two linked boxes, the second with no next.
void relinkCopiedChains(const std::vector<std::pair<ItemObject*, ItemObject*>>& copies) {
    auto copyOf = [&](const ItemObject* source) -> ItemObject* {
        if (!source) return nullptr;
        for (const auto& [from, to] : copies)
            if (from == source) return to;
        return nullptr;
    };
    for (const auto& [source, copy] : copies) {
        if (!isTextBox(source) || !copy) continue;
        copy->previousBox = copyOf(source->previousBox);
        copy->nextBox = copyOf(source->nextBox);
        if (!copy->nextBox) continue;
        if (DocumentRecord* document = documentOfItem(copy)) document->chainsLinked = 1;
    }
}

namespace {

// Returns how many anchors had an item to shift, even when dv is 0; items in nested runs are moved
// but not counted.
int32_t shiftAnchors(ItemObject* textBox, int32_t start, int32_t end, Fixed dv) {
    const Story* story = storyOfTextBox(textBox);
    int32_t moved = 0;
    for (int16_t number : anchorNumbersInRange(story, start, end)) {
        ItemObject* item = findAnchoredItemAt(number, textBox);
        if (!item) continue;
        // Each item gets its own undo group and is invalidated while it still stands at its old
        // place.
        beginUndoGroup(kUndoKindAnchoredMove, 0, item);
        item->invalidateItem(kInvalidateAll);
        moveWithMembers(item, dv, 0);
        if (textBoxAnchorCount(item) > 0) moveAnchoredItemsBy(item, dv, 0);
        endUndoGroup();
        ++moved;
    }
    return moved;
}

}  // namespace

int32_t shiftAnchoredItemsInRange(ItemObject* textBox, int32_t start, int32_t end, Fixed dv) {
    return shiftAnchors(textBox, start, end, dv);
}

// The undo groups are still begun and ended inside, so the suspension has to enclose the whole
// shift.
int32_t shiftAnchoredItemsInRangeQuietly(ItemObject* textBox, int32_t start, int32_t end, Fixed dv) {
    suspendUndo(1);
    const int32_t moved = shiftAnchors(textBox, start, end, dv);
    suspendUndo(0);
    return moved;
}

// One shared list, created on first use. It holds bare pointers, so an entry has to go before its
// item is freed: markMovedAnchoredItems reads through them.
std::vector<RememberedAnchor>& rememberedAnchors() {
    static std::vector<RememberedAnchor> list;
    return list;
}

// Keeps one entry per item; remembering it again overwrites the old position.
void rememberAnchoredItem(ItemObject* item) {
    if (!item) return;
    const FixedRect r = rotatedItemBounds(item, 0);
    for (RememberedAnchor& entry : rememberedAnchors())
        if (entry.item == item) {
            entry.left = r.left;
            entry.top = r.top;
            return;
        }
    rememberedAnchors().push_back({item, r.left, r.top});
}

// With remember off, clears the moved mark of the listed items. With it on, sets the mark where
// the top left differs at all from the remembered one and the host's story is the one being
// composed; a null composing marks nothing. Unshown items are skipped either way.
void markMovedAnchoredItems(bool remember, const Story* composing) {
    for (const RememberedAnchor& entry : rememberedAnchors()) {
        ItemObject* item = entry.item;
        if (!item || (item->flagsWord & kAnchorUnshownBit)) continue;
        if (!remember) {
            item->flagsWord &= static_cast<uint16_t>(~kAnchorMovedBit);
            continue;
        }
        const FixedRect r = rotatedItemBounds(item, 0);
        if (r.left == entry.left && r.top == entry.top) continue;
        if (composing && storyOfTextBox(outermostAnchorHost(item)) == composing) item->flagsWord |= kAnchorMovedBit;
    }
}

// Works down from a group or text box to the anchored items, and on through anchored text boxes
// with runs of their own. Of a group, only direct text box members are entered.
void clearAnchoredRedrawMarks(ItemObject* item) {
    if (!item) return;
    if (item->kind == kItemGroup) {
        for (ItemObject* member : item->members)
            if (isTextBox(member)) clearAnchoredRedrawMarks(member);
        return;
    }
    if (!isTextBox(item)) return;
    for (ItemObject* anchored : anchoredRunOf(item)) {
        if (anchored->kind == kItemPictureBox)
            notifyItemChange(anchored, kPictureRedrawEvent, 0);
        else if (textBoxAnchorCount(anchored) > 0)
            clearAnchoredRedrawMarks(anchored);
        else
            anchored->thirdFlags &= static_cast<uint16_t>(~kAnchorContentRedrawBit);
        // Comes after the branches, so these marks are not yet cleared here while a picture box is
        // being notified.
        anchored->thirdFlags &= static_cast<uint16_t>(~kAnchorRedrawBits);
    }
}
