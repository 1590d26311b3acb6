/*
 * Moves an item within its spread's singly linked item list, toward the head or the tail, one step
 * or all the way, along with the neighbours that keep together with it. Both moves let modules
 * refuse, have runOf find the stretch to move, choose and check a destination d, and relinkRun
 * then splices the run in after d inside an undo group. The spread itself serves as the position
 * before the first item. Links lead only toward the tail, so nextAnchoredItem finds an earlier
 * item by rescanning from the head.
 */
#include "items/stacking_order.h"

#include "document/document_record.h"
#include "document/item_notification.h"
#include "items/item_accessors.h"
#include "items/item_attributes.h"
#include "items/item_object.h"
#include "items/item_owner_block.h"
#include "items/item_property_tables.h"
#include "items/item_runaround.h"
#include "items/item_structure.h"
#include "items/text_wrap_region.h"
#include "modules/hook_bus.h"
#include "toolbox/api_error.h"
#include "toolbox/object_refs.h"
#include "undo/undo_kinds.h"
#include "undo/undo_stack.h"

namespace {

RunaroundUpdater runaroundUpdater = nullptr;

// The program's undo kinds of the four moves.
enum StackingUndo { kUndoTowardHeadStep, kUndoTowardHeadAll, kUndoTowardTailStep, kUndoTowardTailAll };

bool isSpread(const ItemObject* item) { return item && item->kind == kItemSpread; }

// The hook's answer: whether a handler answered, refused, and the item it named.
struct HookAnswer {
    bool refused = false;
    ItemObject* destination = nullptr;
};

HookAnswer askModules(int16_t hook, ItemObject* item) {
    HookAnswer answer;
    if (countHookHandlers(hook) == 0) return answer;
    StackingHookBlock block{};
    block.item = ObjectRefOf(item);
    callHookHandlers(-1, hook, &block, 0, nullptr);
    // Refusal and destination count only once a handler has set answered; otherwise the defaults
    // stand and the move picks its own place.
    if (block.answered != 0) {
        answer.refused = block.refuse != 0;
        answer.destination = ObjectFromRefAs<ItemObject>(block.destination);
    }
    return answer;
}

void tellModules(int16_t hook, ItemObject* item) {
    if (countHookHandlers(hook) == 0) return;
    StackingMovedBlock block{};
    block.item = ObjectRefOf(item);
    callHookHandlers(-1, hook, &block, 0, nullptr);
}

// The run of the item: P the item before it (skipping back over the members of its
// keep-together block), E its last item (extended over those members).
struct Run {
    ItemObject* before;
    ItemObject* last;
};

// In A, B, C, D, where B and C share a keep-together block, B and C both give before A and last C.
// before is null when no listed item outside the block comes earlier.
Run runOf(ItemObject* item) {
    ItemObject* p = nextAnchoredItem(item);
    while (p && shareKeepTogetherBlock(p, item)) p = nextAnchoredItem(p);
    ItemObject* e = item;
    for (ItemObject* n = nextListedItem(e); n && shareKeepTogetherBlock(n, item); n = nextListedItem(e)) e = n;
    return {p, e};
}

// A destination must lie on the item's spread (or be the spread) and outside the run, or
// the relinking would cut the list or close it into a loop.
bool isValidDestination(ItemObject* destination, ItemObject* before, ItemObject* last, ItemObject* spread) {
    if (!destination) return false;
    if (destination == spread) return true;
    if (spreadOfItem(destination) != spread) return false;
    for (ItemObject* at = nextItemLink(before); at; at = at->next) {
        if (at == destination) return false;
        if (at == last) break;
    }
    return true;
}

// Takes the run that follows `before` (up to `last`) and puts it after `destination`.
void relinkRun(ItemObject* before, ItemObject* last, ItemObject* destination) {
    ItemObject*& beforeNext = nextItemLink(before);
    ItemObject* first = beforeNext;
    // The run is cut out before the destination's link is read, so a destination equal to before
    // puts it back in place instead of closing a loop. Moving B, C of A, B, C, D to the spread
    // links A to D, C to A and the spread to B: B, C, A, D.
    beforeNext = last->next;
    last->next = nextItemLink(destination);
    nextItemLink(destination) = first;
}

// Walks toward the head from last and leaves stop out. A spread as stop is never met, so the walk
// then ends with the first listed item.
void updateRunaroundsBackTo(ItemObject* last, const ItemObject* stop) {
    for (ItemObject* at = last; at && at != stop; at = nextAnchoredItem(at))
        if (itemAffectsTextWrap(at) && runaroundUpdater) runaroundUpdater(at);
}

void notifyBackTo(ItemObject* last, const ItemObject* stop, int32_t event) {
    for (ItemObject* at = last; at && at != stop; at = nextAnchoredItem(at)) notifyItemChange(at, event, 1);
}

bool documentLocked(const ItemObject* item) {
    const DocumentRecord* document = documentOfItem(item);
    return document && document->lockRegistry.isLocked();
}

}  // namespace

ItemObject* spreadOfItem(const ItemObject* item) {
    if (!item) return nullptr;
    return isSpread(item) ? const_cast<ItemObject*>(item) : item->spreadLink;
}

// Returning a reference lets relinkRun write through it, with a spread's firstItem in the role of
// an item's next. The argument must not be null.
ItemObject*& nextItemLink(ItemObject* item) {
    if (isSpread(item)) return static_cast<SpreadRecord*>(item)->firstItem;
    return item->next;
}

ItemObject* nextListedItem(const ItemObject* item) {
    if (!item) return nullptr;
    ItemObject* at = isSpread(item) ? static_cast<const SpreadRecord*>(item)->firstItem : item->next;
    while (at && isAnchoredItem(at)) at = at->next;
    return at;
}

// Gives the nearest item before this one that is not anchored, or null for a spread or when none
// precedes. Each call scans from the spread's first item, so walking back through a long list
// grows quadratically.
ItemObject* nextAnchoredItem(const ItemObject* item) {
    ItemObject* spread = item ? item->spreadLink : nullptr;
    if (!spread || isSpread(item)) return nullptr;
    ItemObject* found = nullptr;
    for (ItemObject* at = static_cast<SpreadRecord*>(spread)->firstItem; at && at != item; at = at->next)
        if (!isAnchoredItem(at)) found = at;
    return found;
}

ItemObject* outermostTranslucentAncestor(const ItemObject* item, const ItemObject* other) {
    ItemObject* found = nullptr;
    for (ItemObject* at = parentOfItem(item); at; at = parentOfItem(at)) {
        // An ancestor that also holds other ends the climb, so only those holding item without
        // other count. With opacities 0x8000, 0x10000 and 0xC000 from the inside out, the third is
        // found, or the first if other lies in the third.
        if (other && isDescendantOf(other, at)) break;
        if (at->backgroundOpacity < 0x10000) found = at;
    }
    return found;
}

namespace {
template <class Step>
ItemObject* lastInside(ItemObject* item, const ItemObject* other, Step step) {
    if (!item || !parentOfItem(item)) return item;
    ItemObject* t = outermostTranslucentAncestor(item, other);
    if (!t) return item;
    ItemObject* last = item;
    // The walk does not stop at the first item outside t; it runs to the end of the list and keeps
    // the farthest one still inside.
    for (ItemObject* at = step(item); at; at = step(at))
        if (isDescendantOf(at, t)) last = at;
    return last;
}
}  // namespace

ItemObject* lastItemInTransparencyRun(ItemObject* item, const ItemObject* other) {
    return lastInside(item, other, [](ItemObject* at) { return nextListedItem(at); });
}

ItemObject* lastItemInTransparencyRunOfBlock(ItemObject* item, const ItemObject* other) {
    if (item && item->ownerBlock && item->ownerBlock->stepsOver()) {
        const ItemOwnerBlock* block = item->ownerBlock;
        for (ItemObject* n = nextAnchoredItem(item); n && n->ownerBlock == block; n = nextAnchoredItem(n)) item = n;
    }
    return lastInside(item, other, [](ItemObject* at) { return nextAnchoredItem(at); });
}

int32_t moveItemTowardHead(ItemObject* item, bool allTheWay, ItemObject** previous, ItemObject** last) {
    if (documentLocked(item)) {
        setLastError(kApiLocked, 0);
        reportApiError();
        return kApiLocked;
    }
    const HookAnswer answer = askModules(allTheWay ? kHookMoveTowardHeadAll : kHookMoveTowardHeadStep, item);
    if (answer.refused) return kApiStorageFailure;
    const Run run = runOf(item);
    ItemObject* p = run.before;
    ItemObject* e = run.last;
    if (!p) return kApiStorageFailure;
    ItemObject* spread = spreadOfItem(item);

    ItemObject* d;
    if (!allTheWay) {
        // Stepping C in A, B, C: p is B, d becomes A, the item before the one stepped over, and
        // the run goes in after it, giving A, C, B.
        ItemObject* found = lastItemInTransparencyRunOfBlock(p, item);
        d = found;
        if (isInConstrainedGroup(found)) {
            // A constrained group moves whole: go on before its headmost member.
            ItemObject* group = groupOfItem(found);
            if (!group) return kApiStorageFailure;
            ItemObject* headmost = found;
            for (ItemObject* at = nextAnchoredItem(found); at && (at == group || isDescendantOf(at, group));
                 at = nextAnchoredItem(at))
                headmost = at;
            d = nextAnchoredItem(headmost);
        } else {
            d = nextAnchoredItem(d);
            if (d && d->ownerBlock && d->ownerBlock->keepsTogether()) {
                const ItemOwnerBlock* block = d->ownerBlock;
                while (d && d->ownerBlock == block && !isInConstrainedGroup(d)) d = nextAnchoredItem(d);
            }
        }
        if (!d) d = spread;
    } else {
        // A module's destination is used only here; for a single step the modules can refuse but
        // not choose the place.
        d = answer.destination ? answer.destination : spread;
    }
    // With d equal to p the run would stay where it is. That ends as a failure before an undo
    // group opens or previous and last are written.
    if (p == d || !isValidDestination(d, p, e, spread)) return kApiStorageFailure;

    if (previous) *previous = p;
    if (last) *last = e;
    beginUndoGroup(programUndoKind(allTheWay ? kUndoTowardHeadAll : kUndoTowardHeadStep), 0, item);
    const int32_t event = allTheWay ? kStackingAllEvent : kStackingStepEvent;
    notifyBackTo(e, p, event);
    relinkRun(p, e, d);
    textWrapSpreadChanged(item);
    tellModules(kHookMovedTowardHead, item);
    updateRunaroundsBackTo(e, d);
    endUndoGroup();
    return 0;
}

bool moveItemTowardTail(ItemObject* item, bool allTheWay, bool useTrailingRun, ItemObject** previous,
                        ItemObject** last) {
    const HookAnswer answer = askModules(allTheWay ? kHookMoveTowardTailAll : kHookMoveTowardTailStep, item);
    if (answer.refused) return false;
    const Run run = runOf(item);
    ItemObject* spread = spreadOfItem(item);
    // For an item at the head the spread stands in as predecessor, so the first item can still
    // move toward the tail.
    ItemObject* p = run.before ? run.before : spread;
    ItemObject* e = run.last;
    if (!p) return false;

    ItemObject* d = nullptr;
    if (!allTheWay) {
        d = lastItemInTransparencyRun(nextListedItem(e), item);
        while (d && itemStaysBehind(d)) d = d->next;
        if (!d) return false;
        if (isInConstrainedGroup(d)) d = firstGroupMember(d);
        if (d && d->ownerBlock && d->ownerBlock->keepsTogether())
            for (ItemObject* n = nextListedItem(d); n && n->ownerBlock == d->ownerBlock; n = nextListedItem(d)) d = n;
    } else if (answer.destination) {
        d = answer.destination;
    } else {
        // The run lands in front of target, or at the end of the list when it is null. With x, s,
        // y, s, s, where s stays behind, the trailing run starts at the fourth item.
        ItemObject* target = nullptr;
        if (useTrailingRun) {
            // The first item of the run of items that stay behind at the end of the list.
            for (ItemObject* at = nextItemLink(p); at; at = at->next)
                if (!itemStaysBehind(at)) target = nullptr;
                else if (!target) target = at;
        } else {
            for (ItemObject* g = parentOfItem(item); g; g = parentOfItem(g)) {
                if (g->kind == kItemGroup && (g->groupFlags & 2)) {
                    ItemObject* member = firstGroupMember(g);
                    if (member != item) target = member;
                    break;
                }
            }
        }
        // The search starts at e, so a target that lies before the run is never reached and the
        // move answers false.
        for (ItemObject* at = e; at; at = at->next)
            if (at->next == target) {
                d = at;
                break;
            }
        if (!d) return false;
    }
    // Equal links mean the run already ends where d would put it, as when d is e itself.
    if (!d || e->next == nextItemLink(d) || !isValidDestination(d, p, e, spread)) return false;

    if (previous) *previous = p;
    if (last) *last = e;
    beginUndoGroup(programUndoKind(allTheWay ? kUndoTowardTailAll : kUndoTowardTailStep), 0, item);
    // This comes before relinking because p stops the walk only while it precedes the run; the
    // notification after the move stops at d instead.
    updateRunaroundsBackTo(e, p);
    relinkRun(p, e, d);
    textWrapSpreadChanged(item);
    tellModules(kHookMovedTowardTail, item);
    notifyBackTo(e, d, allTheWay ? kStackingAllEvent : kStackingStepEvent);
    endUndoGroup();
    return true;
}

bool itemAffectsTextWrap(const ItemObject* item) {
    return item && itemRunaroundContour(*item).type != kRunaroundNone;
}

void setRunaroundUpdater(RunaroundUpdater updater) { runaroundUpdater = updater; }
