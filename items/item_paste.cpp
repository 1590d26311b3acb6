/*
 * Copies items between documents, into the scrap and back out, and duplicates them within their
 * own document. Each route makes its copy with copyItemToDocument; the code around that call picks
 * the place in the target's chain, moves the copy, consults modules through hooks and records the
 * creation for undo. Pasting passes down in steps: pasteFromDocument finds the source and the
 * view, pasteItemIntoView finds the spread and checks the size, and pasteItemOntoSpread makes and
 * places the copy. Copying to the scrap leaves the item's old position in scrapOrigin for a later
 * in-place paste, so the two must run in that order.
 */
#include "items/item_paste.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "document/current_document.h"
#include "document/document_record.h"
#include "document/document_table.h"
#include "document/item_notification.h"
#include "document/layout_view.h"
#include "document/view_control.h"
#include "document/view_pages.h"
#include "fileformat/view_scopes.h"
#include "document/view_registry.h"
#include "items/current_item.h"
#include "items/document_switch.h"
#include "items/item_anchoring.h"
#include "items/item_attributes.h"
#include "items/item_copy.h"
#include "items/item_creation_undo.h"
#include "items/item_delete.h"
#include "items/group_structure.h"
#include "items/item_geometry.h"
#include "items/item_chains.h"
#include "items/item_object.h"
#include "items/item_queries.h"
#include "items/item_structure.h"
#include "items/stacking_order.h"
#include "modules/hook_bus.h"
#include "toolbox/alerts.h"
#include "toolbox/api_error.h"
#include "toolbox/narrowing.h"
#include "toolbox/object_refs.h"
#include "undo/item_replace_records.h"
#include "undo/item_snapshot.h"
#include "undo/undo_stack.h"

// The step between a duplicate and its source. It outlives the call: duplicateItem stores back
// what the offsets hook leaves in its block, and later duplications start from that.
DuplicateOffset duplicateOffset;
// Where the scrap's item stood before copyItemToScrap moved its copy to 0, 0. Only an in-place
// paste from the scrap reads it here.
FixedPoint scrapOrigin{0, 0};
// The top-left for a paste that has no point, is not in place and is not positioned by the view.
FixedPoint defaultPastePoint{0, 0};

namespace {

// One layout serves several hooks, and the words change meaning with the hook: after a copy to the
// scrap, second is the copy and third packs two document indexes; for a duplicated copy, second is
// the copy and third and fourth are the h and v offsets; before a duplication, second is the
// count. Handlers get the bare address, so offsets and size must not move.
struct ItemHookBlock {
    uint32_t zero[2];
    uint32_t item;      // +8
    uint32_t second;    // +12: the copy, or the count
    uint32_t third;     // +16
    uint32_t fourth;    // +20
    uint8_t answer;     // +24
    uint8_t fill[7];
};
static_assert(sizeof(ItemHookBlock) == 32);

// Hook 713's block.
struct PasteHookBlock {
    uint32_t zero[2];
    uint32_t source;         // +8
    uint32_t copy;           // +12
    uint16_t sourceIndex;    // +16
    uint16_t targetIndex;    // +18
    Fixed v, h;              // +20, +24
    // The three flags start at 0. Handlers answer in veto and placed; inPlace is set by the paste
    // before the call.
    uint8_t veto;            // +28
    uint8_t placed;          // +29
    uint8_t inPlace;         // +30
    uint8_t fill;
};
static_assert(sizeof(PasteHookBlock) == 32);

// Hook 127's block: the answer word, the count, the item and the offsets.
struct Kind5DuplicateBlock {
    uint32_t zero[2];
    uint16_t answer;  // +8
    uint16_t count;   // +10
    uint32_t item;    // +12
    // Here h comes before v, the reverse of PasteHookBlock, so fill these by name and never by
    // position.
    Fixed h, v;       // +16, +20
};
static_assert(sizeof(Kind5DuplicateBlock) == 24);

// Without handlers the block comes back as it was filled: the answer is 0, which callers take as
// consent, and the words are the caller's own. duplicateItem relies on this when it reads its
// offset back from the block.
ItemHookBlock raiseItemHook(int16_t hook, ItemObject* item, uint32_t second, uint32_t third, uint32_t fourth) {
    ItemHookBlock block{};
    block.item = ObjectRefOf(item);
    block.second = second;
    block.third = third;
    block.fourth = fourth;
    if (countHookHandlers(hook) > 0) callHookHandlers(kHookAllModules, hook, &block, 0, nullptr);
    return block;
}

// Gives -1 while the document table is not built or when the index is not valid in it.
int32_t documentIdAt(DocumentIndex index) {
    return documentTableBuilt() && documentTable().isValidDocumentIndex(index)
               ? documentTable().documentAtIndex(index)->documentId
               : -1;
}

DocumentIndex indexOfId(int32_t documentId) {
    return documentTableBuilt() ? documentTable().documentIndexOfId(documentId) : kNoDocument;
}

FixedPoint topLeftOf(const ItemObject* item) {
    FixedRect bounds;
    itemBounds(*item, &bounds);
    return {bounds.top, bounds.left};
}

// Moves the item (with its members and anchored items) so that its top-left is at p.
void moveTopLeftTo(ItemObject* item, FixedPoint p) {
    // Works by difference, so the item may stand anywhere beforehand: from v 30 to v 100 it moves
    // by 70. Moving to the place it already has is a move by 0.
    const FixedPoint at = topLeftOf(item);
    moveItemBy(item, p.h - at.h, p.v - at.v, true);
}

// The group that stands for a member of a constrained group.
ItemObject* standIn(ItemObject* item) {
    // Goes up one level only, to the direct parent. Groups, loose items and null come back
    // unchanged.
    if (item && item->kind != kItemGroup && isInConstrainedGroup(item) && parentOfItem(item))
        return parentOfItem(item);
    return item;
}

}  // namespace

// Spread numbers count from 1 and documentSpread from 0, so spread 1 is asked for as 0. Zero and
// negative numbers give null.
SpreadRecord* spreadOfDocument(int32_t documentId, int32_t spreadNumber) {
    return spreadNumber >= 1 ? documentSpread(documentId, spreadNumber - 1) : nullptr;
}

// Lets a null spread through as a null item, so callers can chain it onto spreadOfDocument and
// test once.
ItemObject* firstTopLevelItem(const SpreadRecord* spread) { return spread ? spread->firstItem : nullptr; }

// Replaces the whole content of the target spread with one copy of the item. A null item is
// accepted only when the source is the scrap, and then means its first item. Each check and the
// veto come before the spread is emptied, so a call refused there leaves the old content in place.
int32_t copyItemToScrap(ItemObject* item, int32_t sourceDocumentId, int32_t targetDocumentId, int32_t spreadNumber) {
    ApiCall call;
    if (sourceDocumentId == -1) return call.fail(kApiOutOfRange);
    if (targetDocumentId == -1) return call.fail(kApiMissingArgument1);
    const DocumentIndex source = indexOfId(sourceDocumentId);
    const DocumentIndex target = indexOfId(targetDocumentId);
    if (!item && source == scrapDocumentIndex) item = firstTopLevelItem(spreadOfDocument(sourceDocumentId, 1));
    if (!item || item->documentId != sourceDocumentId) return call.fail(kApiNoObject);
    SpreadRecord* spread = spreadOfDocument(targetDocumentId, spreadNumber);
    if (!spread) return call.fail(7);
    if (source != scrapDocumentIndex) item = standIn(item);
    if (raiseItemHook(kHookCopyToScrapVeto, item, 0, 0, 0).answer) return call.fail(kItemOperationRefused);
    raiseItemHook(kHookCopyingToScrap, item, 0, 0, 0);

    ItemObject* copy = nullptr;
    {
        DocumentSwitch toTarget(target);
        // What the spread held goes first; nobody may name it afterwards.
        {
            // The scrap keeps no undo; another target records each deletion.
            OwnerBlocksBypass bypass;
            // Reads firstItem afresh on each turn, because removing an item changes the chain. The
            // loop ends only if each turn takes the first item out, which is why an item whose
            // recorded deletion fails is discarded instead.
            while (ItemObject* old = spread->firstItem) {
                // The current item must be cleared before its object goes, or it would keep naming
                // a removed item.
                if (currentItem() == old) storeCurrentItem(nullptr);
                if (target == scrapDocumentIndex || deleteDocumentItem(old, false) != 0) discardItem(old);
            }
        }
        // The spread itself stands as the predecessor, which puts the copy at the head of the
        // emptied chain.
        if (copyItemToDocument(sourceDocumentId, item, targetDocumentId, spread, &copy, 1, 1) != 0 || !copy)
            return call.fail(kItemOperationRefused);
        copy->anchorNumber = 0;
        if (target == scrapDocumentIndex) {
            // The position has to be taken before the move. An item at v 100, h 50 leaves 100, 50
            // here and then sits at 0, 0 in the scrap; an in-place paste brings it back to 100,
            // 50.
            scrapOrigin = topLeftOf(copy);
            moveTopLeftTo(copy, {0, 0});
        }
    }
    // The source index fills the low 16 bits and the target index the high 16: source 2 and target
    // 5 give 0x00050002. Narrowing to 16 bits first keeps a negative source index from spilling
    // into the target's half.
    raiseItemHook(kHookCopiedToScrap, item, ObjectRefOf(copy),
                  static_cast<uint32_t>(static_cast<uint16_t>(source)) |
                      static_cast<uint32_t>(static_cast<uint16_t>(target)) << 16,
                  0);
    return 0;
}

namespace {

// Shifting -1 right gives -1 again, so a negative step would never reach 0 without this case. It
// matters when one axis is used up while the other still has far to go.
Fixed halveStep(Fixed step) { return step == -1 ? 0 : step >> 1; }
Fixed withinOnePoint(Fixed step) { return std::clamp<Fixed>(step, -kFixedOne, kFixedOne); }
Fixed clampFixed(int64_t v) { return static_cast<Fixed>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// The comparisons are strict: rectangles that only share an edge do not meet.
bool rectsMeet(const FixedRect& a, const FixedRect& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

}  // namespace

// Only the size of source counts, not where it stands. A copy 200 high on a reference from 0 to
// 800 goes to (0 + 800 - 200) / 2 = 300; one larger than the reference starts before it, so 300 on
// 0 to 100 gives -100. The sums are 64-bit because two coordinates and a size can exceed 32 bits.
FixedPoint centredPastePosition(const FixedRect& source, const FixedRect& reference) {
    const int64_t w = int64_t{source.right} - source.left, h = int64_t{source.bottom} - source.top;
    return {clampFixed((int64_t{reference.top} + reference.bottom - h) / 2),
            clampFixed((int64_t{reference.left} + reference.right - w) / 2)};
}

// Aims at the goal and, if the copy does not meet the reference there, bisects between the goal
// and the centred place. The visible rectangle only sets the goal; the test uses the reference. If
// no tried position meets it, the centred place is returned.
FixedPoint searchPastePosition(const FixedRect& source, const FixedRect& reference, const FixedRect& visible) {
    const FixedPoint centred = centredPastePosition(source, reference);
    const int64_t w = int64_t{source.right} - source.left, h = int64_t{source.bottom} - source.top;
    // The goal: the copy centred on the visible part, kept within the reference.
    const FixedPoint onVisible = centredPastePosition(source, visible);
    // A copy taller than the reference would make the upper limit lower than reference.top, and
    // std::clamp needs its limits in order. Such a copy is held at the top edge.
    const int64_t maxV = std::max<int64_t>(int64_t{reference.bottom} - h, reference.top);
    const int64_t maxH = std::max<int64_t>(int64_t{reference.right} - w, reference.left);
    // For a copy 100 high, a reference from 0 to 800 and a visible part from 760 to 800, centring
    // gives 730, and the limit of 800 - 100 pulls it back to 700.
    const FixedPoint goal{clampFixed(std::clamp<int64_t>(onVisible.v, reference.top, maxV)),
                          clampFixed(std::clamp<int64_t>(onVisible.h, reference.left, maxH))};
    // The steps start as the whole way from the centred place to the goal, sign included, so
    // adding one moves towards the goal and subtracting one moves back.
    Fixed stepV = clampFixed(int64_t{goal.v} - centred.v), stepH = clampFixed(int64_t{goal.h} - centred.h);
    FixedPoint at = goal, kept = goal;
    bool fitted = false;
    // The copy fits where it meets the reference; the goal, centred on the visible part
    // and kept within the reference, also meets what is seen.
    auto fits = [&] {
        const FixedRect r{at.v, at.h, clampFixed(at.v + h), clampFixed(at.h + w)};
        return rectsMeet(r, reference);
    };
    for (bool first = true;; first = false) {
        const bool now = fits();
        if (now) {
            kept = at;
            fitted = true;
            // A goal that meets the reference is final. That is the usual case, since the goal was
            // clamped into the reference; a copy of zero width or height lying on an edge can
            // still miss it.
            if (first) break;
        }
        // Halving comes before the move. With the centred place at 300 and the goal at 700, a miss
        // at 700 tries 500 next, then 600 after a hit or 400 after a miss.
        stepV = halveStep(stepV);
        stepH = halveStep(stepH);
        // In 16.16 fixed point 0x8000 is half a point; the search stops once both axes step by
        // less than that.
        if (std::abs(int64_t{stepV}) < 0x8000 && std::abs(int64_t{stepH}) < 0x8000) break;
        // Back towards the centred place while the copy misses the visible part, on
        // towards the goal while it meets it.
        const int sign = now ? 1 : -1;
        at = {clampFixed(at.v + int64_t{sign} * stepV), clampFixed(at.h + int64_t{sign} * stepH)};
    }
    if (!fitted) return centred;
    if (kept.v == goal.v && kept.h == goal.h) return kept;
    // Pulls the last position that met the reference back towards the centred place by the final
    // step.
    return {clampFixed(int64_t{kept.v} - withinOnePoint(stepV)), clampFixed(int64_t{kept.h} - withinOnePoint(stepH))};
}

namespace {

// Whether the item's bounds fit into the reference's in both dimensions (an item without
// bounds always does).
bool fitsWithin(const ItemObject& item, const ItemObject& reference) {
    FixedRect source{}, area{};
    itemBounds(item, &source);
    itemBounds(reference, &area);
    if (!hasBounds(source) || !hasBounds(area)) return true;
    // Compares sizes only, so an item lying far outside the reference still fits if it is small
    // enough. The differences are 64-bit because opposite coordinates could overflow 32 bits.
    return int64_t{source.right} - source.left <= int64_t{area.right} - area.left &&
           int64_t{source.bottom} - source.top <= int64_t{area.bottom} - area.top;
}

// A plain paste from the scrap lands where the person sees it: centred on the spread
// when the view shows all of it (or none), else on the visible part of the spread.
void placeInView(ItemObject* copy, const LayoutView& view, const SpreadRecord& spread) {
    FixedRect source{}, reference{};
    itemBounds(*copy, &source);
    itemBounds(spread, &reference);
    const FixedPoint centred = centredPastePosition(source, reference);
    // The view scale is 16.16 fixed point: 65536 is 1.0, actual size.
    const double scale = view.viewScale() / 65536.0;
    const int16_t row = spreadRowInView(view, &spread);
    const IntRect content = viewContentRect(view);
    // Without a usable scale, a row for the spread or a content area there is no visible part to
    // work out, so the copy is centred. The scale test also protects the division in toPoints.
    if (!(scale > 0) || row == 0 || content.right <= content.left || content.bottom <= content.top) {
        moveTopLeftTo(copy, centred);
        return;
    }
    double x = 0, y = 0;
    viewRowOrigin(view, row, &x, &y);
    // The visible rectangle in the spread's points, cut to the spread.
    auto toPoints = [&](double pixels, double origin) {
        // At scale 2.0 with the row's origin at pixel 40, pixel 240 is (240 - 40) / 2 = 100
        // points, stored as 6553600. The result is clamped, as a tiny scale can produce values
        // beyond 32 bits.
        return clampFixed(std::llround((pixels - origin) / scale * 65536.0));
    };
    FixedRect visible{toPoints(content.top, y), toPoints(content.left, x), toPoints(content.bottom, y),
                      toPoints(content.right, x)};
    const Fixed top = visible.top, left = visible.left, bottom = visible.bottom, right = visible.right;
    const Fixed refTop = reference.top, refLeft = reference.left, refBottom = reference.bottom,
                refRight = reference.right;
    visible = {std::max(top, refTop), std::max(left, refLeft), std::min(bottom, refBottom), std::min(right, refRight)};
    const bool empty = visible.left >= visible.right || visible.top >= visible.bottom;
    if (empty || visible == reference) {
        moveTopLeftTo(copy, centred);
        return;
    }
    moveTopLeftTo(copy, searchPastePosition(source, reference, visible));
}

}  // namespace

// Returns the copy, or null when there is nothing to copy, no target, a failed copy or a veto. A
// null item means the first item of the source spread.
ItemObject* pasteItemOntoSpread(DocumentIndex sourceIndex, int32_t sourceSpreadNumber, ItemObject* item,
                                SpreadRecord* target, const FixedPoint* point, bool inPlace, bool select,
                                const LayoutView* view) {
    const int32_t sourceId = documentIdAt(sourceIndex);
    if (!item) item = firstTopLevelItem(spreadOfDocument(sourceId, sourceSpreadNumber));
    if (!item || !target) return nullptr;
    const int32_t targetId = target->documentId;
    DocumentSwitch toTarget(indexOfId(targetId));
    CreationUndoGroup undo;
    // The copy goes in front: after the last item of the spread.
    ItemObject* last = target;
    for (ItemObject* at = target->firstItem; at; at = at->next) last = at;
    ItemObject* copy = nullptr;
    if (copyItemToDocument(sourceId, item, targetId, last, &copy, 1, 1) != 0 || !copy) {
        undo.discard();
        return nullptr;
    }
    copy->anchorNumber = 0;

    FixedPoint place = point ? *point : defaultPastePoint;
    // In place overrides a given point. From a source other than the scrap the place is the copy's
    // own top-left, so unless a handler steps in, the later move is by 0.
    if (inPlace) place = sourceIndex == scrapDocumentIndex ? scrapOrigin : topLeftOf(copy);
    if (countHookHandlers(kHookPasteItem) > 0) {
        PasteHookBlock block{};
        block.source = ObjectRefOf(item);
        block.copy = ObjectRefOf(copy);
        block.sourceIndex = static_cast<uint16_t>(sourceIndex);
        block.targetIndex = static_cast<uint16_t>(indexOfId(targetId));
        block.v = place.v;
        block.h = place.h;
        block.inPlace = inPlace;
        callHookHandlers(kHookAllModules, kHookPasteItem, &block, 0, nullptr);
        if (block.veto) {
            // Nothing of a vetoed paste is left, and it records nothing.
            discardItem(copy);
            undo.discard();
            return nullptr;
        }
        // A handler may put another object in the copy's place. From here on that object is moved,
        // recorded, selected and returned; a reference that resolves to nothing keeps the copy.
        if (ItemObject* named = ObjectFromRefAs<ItemObject>(block.copy)) copy = named;
        // The handler has positioned the copy itself, so the move, the change notification and the
        // selection are all skipped. The creation is still recorded for undo.
        if (block.placed) {
            if (undo.opened()) undo.recordCreated(copy);
            return copy;
        }
    }
    // Only a scrap paste with a view and without a point or in-place request follows what is on
    // screen; any other goes to the place chosen above.
    if (view && !inPlace && !point && sourceIndex == scrapDocumentIndex)
        placeInView(copy, *view, *target);
    else
        moveTopLeftTo(copy, place);
    notifyItemChange(copy, 2, copy->kind == kItemTextBox);
    if (undo.opened()) undo.recordCreated(copy);
    if (select) storeCurrentItem(copy);
    return copy;
}

// The target is the spread at the view's scroll position. The size is checked before anything is
// copied, so a refusal leaves no copy and no undo entry.
ItemObject* pasteItemIntoView(DocumentIndex sourceIndex, int32_t sourceSpreadNumber, ItemObject* item, bool select,
                              LayoutView* view, const FixedPoint* point, bool inPlace) {
    SpreadRecord* target = view ? spreadAtScroll(*view) : nullptr;
    if (!target) return nullptr;
    // A copy larger than the spread in either dimension is refused with a message: 33
    // for a source that is not the scrap, else 34.
    ItemObject* source = item ? item : firstTopLevelItem(spreadOfDocument(documentIdAt(sourceIndex), sourceSpreadNumber));
    if (source && !fitsWithin(*source, *target)) {
        ShowErrorMessage(sourceIndex == scrapDocumentIndex ? kMessagePasteLargerThanSpread : kMessageCopyLargerThanSpread);
        return nullptr;
    }
    // The view's drawing state (its page, scale and flags in the window) comes back after.
    ViewOriginAndFlags state{};
    viewControlsGetState(*view, &state);
    // Passes on item, which may be null, and not source: the callee looks up the same first item
    // again.
    ItemObject* copy = pasteItemOntoSpread(sourceIndex, sourceSpreadNumber, item, target, point, inPlace, select, view);
    viewControlsSetState(*view, &state);
    return copy;
}

// Pastes into the current document and selects the result. With a view, the copy goes to the
// spread scrolled to; without one, to the first spread, at the point or defaultPastePoint. A
// flagged group is refused when it belongs to the current document itself.
int32_t pasteFromDocument(int32_t documentId, int32_t spreadNumber, ItemObject* item, const FixedPoint* point) {
    ApiCall call;
    const DocumentIndex source = documentId == -1 ? kNoDocument : indexOfId(documentId);
    if (source == kNoDocument || !documentTable().isValidDocumentIndex(source)) return call.fail(kApiNoObject);
    SpreadRecord* spread = spreadOfDocument(documentId, spreadNumber);
    if (!spread) return call.fail(kApiOutOfRange);
    DocumentRecord* current = currentDocument();
    if (!item) item = firstTopLevelItem(spread);
    if (!item || item->documentId != documentId ||
        (isFlaggedGroup(item) && current && item->documentId == current->documentId))
        return call.fail(kApiMissingArgument1);
    if (!current) return call.fail(kItemOperationRefused);
    // The old selection is dropped before the paste, so a paste that fails after this leaves
    // nothing selected.
    storeCurrentItem(nullptr);
    LayoutView* view = layoutViewOfDocument(current);
    const ItemObject* pasted =
        view ? pasteItemIntoView(source, spreadNumber, item, true, view, point, false)
             : pasteItemOntoSpread(source, spreadNumber, item, spreadOfDocument(current->documentId, 1), point, false, true);
    if (!pasted) return call.fail(kItemOperationRefused);
    return 0;
}

// Anchors a copy of the scrap's first item in the text of the current text box. documentId must
// name the scrap and mode must be 1. The lock and the anchoring rules are checked before a copy
// exists, so those refusals have nothing to undo.
int32_t pasteScrapIntoTextBox(int32_t documentId, int32_t mode) {
    ApiCall call;
    const DocumentIndex source = indexOfId(documentId);
    if (source != scrapDocumentIndex) return call.fail(kApiNoObject);
    if (mode != 1) return call.fail(kApiOutOfRange);
    ItemObject* box = currentItem();
    if (!box || box->kind != kItemTextBox) return call.fail(kItemOperationRefused);
    if (box->editLock.locked()) return call.fail(kApiLocked);
    ItemObject* item = firstTopLevelItem(spreadOfDocument(documentId, 1));
    if (!item || anchorRefusal(item, box) != 0) return call.fail(kItemOperationRefused);

    DocumentSwitch toDocument = DocumentSwitch::forId(box->documentId);
    CreationUndoGroup undo;
    // The box's count changes with the anchor: it is recorded as it was.
    if (ItemCreateRecord* record = currentCreationRecord()) addItemToUndoRecord(box, record);
    ItemObject* before = previousItem(box);
    ItemObject* copy = nullptr;
    // Linking the copy after the box's predecessor puts it directly ahead of the box in the chain.
    // When the box is first, the spread takes the predecessor's part.
    if (copyItemToDocument(documentId, item, box->documentId, before ? before : spreadOfItem(box), &copy, 1, 1) != 0 ||
        !copy) {
        undo.discard();
        return call.fail(kItemOperationRefused);
    }
    // By now the copy is a loose item on the spread, so a failed anchoring has to remove it as
    // well as drop the undo group.
    if (anchorItemInText(box, copy, -1, false) != 0) {
        discardItem(copy);
        undo.discard();
        return call.fail(kItemOperationRefused);
    }
    if (undo.opened()) undo.recordCreated(copy);
    return 0;
}

// Each copy becomes the source of the next, so the offsets add up: with h 10 and count 3 the
// copies stand 10, 20 and 30 from the item. If a copy fails the loop stops, the earlier ones stay,
// and the last one made is returned; null means none was made. Undo recording depends on a
// creation record the caller has opened.
ItemObject* duplicateRepeat(ItemObject* item, int32_t count) {
    if (!item) return nullptr;
    const int32_t documentId = item->documentId;
    ItemObject* source = item;
    ItemObject* last = nullptr;
    for (int32_t i = 0; i < count; ++i) {
        ItemObject* copy = nullptr;
        // A member's copy stands loose in front of the member's outermost group: the members
        // of a group are no part of the spread's list to link a copy into.
        ItemObject* after = source->parent && !isAnchoredItem(topmostParent(source)) ? topmostParent(source) : source;
        if (copyItemToDocument(documentId, source, documentId, after, &copy, 1, 1) != 0 || !copy) break;
        copy->anchorNumber = 0;
        raiseItemHook(kHookDuplicateCopy, source, ObjectRefOf(copy), static_cast<uint32_t>(duplicateOffset.h),
                      static_cast<uint32_t>(duplicateOffset.v));
        moveItemBy(copy, duplicateOffset.h, duplicateOffset.v, true);
        // A selection's bounds are its members' (undo and redo build it again from them).
        if (isFlaggedGroup(copy)) recalcGroupBounds(copy, true, false);
        notifyItemChange(copy, 2, 0);
        // The copy is recorded as it stands now, moved.
        if (ItemCreateRecord* record = currentCreationRecord()) record->addCreatedItem(copy, true);
        last = copy;
        source = copy;
    }
    return last;
}

// Duplicates the item count times and makes the last copy current. Refusals return before anything
// is copied, and the item may first be exchanged for its constrained group.
int32_t duplicateItem(ItemObject* item, int32_t count) {
    if (!item) return kApiNoObject;
    if (isInConstrainedGroup(item) && item->kind != kItemGroup) {
        raiseItemHook(kHookDuplicateConstrained, item, 0, 0, 0);
        item = standIn(item);
    }
    if (itemDocumentLocked(item)) return kApiLocked;
    if (raiseItemHook(kHookDuplicateVeto, item, static_cast<uint32_t>(count), static_cast<uint32_t>(duplicateOffset.h),
                      static_cast<uint32_t>(duplicateOffset.v))
            .answer)
        return kItemOperationRefused;
    {
        const ItemHookBlock block = raiseItemHook(kHookDuplicateOffsets, item, static_cast<uint32_t>(count),
                                                  static_cast<uint32_t>(duplicateOffset.h),
                                                  static_cast<uint32_t>(duplicateOffset.v));
        // With no handler these store back the same values. A handler's change applies to the
        // copies below and to later calls.
        duplicateOffset.h = static_cast<Fixed>(block.third);
        duplicateOffset.v = static_cast<Fixed>(block.fourth);
    }
    if (item->kind == kItemLine) {
        // Hook 127 carries the count in a 16-bit word: a wider count is refused, never cut.
        const std::optional<uint16_t> told = narrowed<uint16_t>(count);
        // A count of 70000 is refused for this kind even when no handler listens, as the test
        // comes before the handler check.
        if (!told) return kItemOperationRefused;
        if (countHookHandlers(kHookDuplicateKind5) > 0) {
            Kind5DuplicateBlock block{};
            block.count = *told;
            block.item = ObjectRefOf(item);
            block.h = duplicateOffset.h;
            block.v = duplicateOffset.v;
            callHookHandlers(kHookAllModules, kHookDuplicateKind5, &block, 0, nullptr);
            if (block.answer) return kItemOperationRefused;
        }
    }
    // The hooks above have already seen the count as given: for 0 they are told 0, and one copy is
    // made.
    if (count <= 0) count = 1;
    DocumentSwitch toDocument = DocumentSwitch::forId(item->documentId);
    ItemObject* last = nullptr;
    {
        // The inner block ends the undo group before the selection changes and the final hook
        // runs, so neither happens inside it.
        CreationUndoGroup undo;
        last = duplicateRepeat(item, count);
    }
    if (!last) return kItemOperationRefused;
    storeCurrentItem(last);
    raiseItemHook(kHookDuplicateDone, last, 0, 0, 0);
    return 0;
}
