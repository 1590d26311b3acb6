/*
 * Holds a multiple selection as a group item carrying the kGroupFlagged bit, and turns such
 * selections into lasting groups and back by switching that bit. The current item is the shared
 * state: it may be null, a single item or a selection group whose members are the selected items.
 * Clicks and marquees go through addItemToSelection, which toggles an item and makes the group
 * once a second item joins; selectionFromItems builds one directly from a list of references.
 * Modules can take over a selection request by hook, and the last functions draw the frames and
 * handles of whatever is selected.
 */
#include "items/selection_group.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "document/document_record.h"
#include "document/item_notification.h"
#include "document/project_window_context.h"
#include "items/current_item.h"
#include "items/group_item.h"
#include "items/anchored_items.h"
#include "items/group_structure.h"
#include "items/item_chains.h"
#include "items/item_geometry.h"
#include "items/item_object.h"
#include "items/item_property_tables.h"
#include "items/item_reference.h"
#include "items/item_structure.h"
#include "items/item_structure_undo.h"
#include "items/item_module_hooks.h"
#include "items/item_predicates.h"
#include "items/item_utilities.h"
#include "items/item_view_drawing.h"
#include "items/stacking_order.h"
#include "modules/hook_bus.h"
#include "document/layout_view.h"
#include "document/view_registry.h"
#include "document/display_toggles.h"
#include "toolbox/api_error.h"
#include "toolbox/drawing_port.h"
#include "toolbox/object_refs.h"
#include "undo/undo_stack.h"

namespace {

constexpr int16_t kGroupUndoKind = 19;
constexpr int16_t kUngroupUndoKind = 20;
constexpr uint8_t kPropertyNotSelectable = 0x10;
// Ten units in 16.16 fixed point, the least by which ungroup makes a stray member overlap the
// spread's bounds.
constexpr Fixed kUngroupOverlap = 10 << 16;
// Side of a handle in pixels; being odd, it has a middle pixel to centre on the corner or
// mid-edge.
constexpr int16_t kHandleSize = 5;
constexpr int32_t kSelectionNoOut = 7;
constexpr int32_t kSelectionNoMembers = 1;  // the member array could not be made
constexpr uint16_t kRectangleShapeCode = 5;

// Null gives false, so callers can pass currentItem() without testing it.
bool isSelectionGroup(const ItemObject* item) { return item && isFlaggedGroup(item); }

// Members of a selection group remain selectable, which lets them be toggled out again, but
// members of a lasting group do not. An item without a property record counts as selectable.
bool selectable(const ItemObject* item) {
    if (!item || item->kind == kItemSpread || isSelectionGroup(item) || isAnchoredItem(item)) return false;
    if (item->parent && !isSelectionGroup(item->parent)) return false;
    const ItemPropertyRecord* r = itemPropertyRecord(item->propertyIndex);
    return !(r && (r->flagByte & kPropertyNotSelectable));
}

// The group's reference is the third word of the block. No answer is read back, so modules are
// informed here but cannot refuse.
void raiseGroupHook(int16_t hook, ItemObject* group) {
    if (countHookHandlers(hook) == 0) return;
    uint32_t block[3] = {0, 0, ObjectRefOf(group)};
    callHookHandlers(-1, hook, block, 0, nullptr);
}

// Rounds to the nearest pixel, halves away from zero: 0x18000 is 1.5 and becomes 2.
IntRect pixelRect(const FixedRect& r) {
    auto px = [](Fixed v) { return static_cast<int16_t>(std::lround(v / 65536.0)); };
    return {px(r.left), px(r.top), px(r.right), px(r.bottom)};
}

const Pattern& markPattern(int16_t id) {
    static const Pattern axes{{0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55}};
    static const Pattern diagonal{{0x88, 0x44, 0x22, 0x11, 0x88, 0x44, 0x22, 0x11}};
    return id == kMarkPatternAxes ? axes : diagonal;
}

// A frame round the item's outline and a handle at each corner and mid-edge.
void drawItemMarks(const ItemObject* item, bool handles) {
    const IntRect r = pixelRect(rotatedItemBounds(item, 0));
    PenNormal();
    FramePenRect(&r);
    if (!handles) return;
    const int16_t hs[3] = {r.left, static_cast<int16_t>((r.left + r.right) / 2), r.right};
    const int16_t vs[3] = {r.top, static_cast<int16_t>((r.top + r.bottom) / 2), r.bottom};
    for (int16_t v : vs)
        for (int16_t h : hs) {
            // The centre of the three-by-three grid gets no handle.
            if (v == vs[1] && h == hs[1]) continue;
            // The right and bottom edges lie one past the last pixel: a handle centred on 100 runs
            // from 98 to 103, five pixels.
            const IntRect handle{static_cast<int16_t>(h - kHandleSize / 2), static_cast<int16_t>(v - kHandleSize / 2),
                                 static_cast<int16_t>(h + kHandleSize / 2 + 1),
                                 static_cast<int16_t>(v + kHandleSize / 2 + 1)};
            PaintPenRect(&handle);
        }
}

// The item (null for none) becomes the current item and that of the view of `of`'s
// document.
void showAsCurrent(ItemObject* item, const ItemObject* of) {
    // The global current item and the view's own are set together so that they agree. The document
    // is found through `of` because the item itself may be null.
    storeCurrentItem(item);
    if (DocumentRecord* document = documentOfItem(of); document && document->layoutView)
        document->layoutView->setCurrentItem(item);
}

// An entry run on the front layout view's current item; 4 without a front view.
int32_t onFrontCurrentItem(int32_t (*entry)(ItemObject*)) {
    LayoutView* view = frontLayoutView();
    if (!view) {
        // An ApiCall is made only for this failure; otherwise the entry called below makes its
        // own.
        ApiCall call;
        return call.fail(kApiNoObject);
    }
    return entry(view->currentItem());
}

}  // namespace

// The result is set to null before anything else is tried, so after a failure the caller holds no
// stale pointer. On success the new group is already the current item.
int32_t newSelectionGroup(SpreadRecord* spread, ItemObject** out) {
    ApiCall call;
    if (!out) return call.fail(kApiOutOfRange);
    *out = nullptr;
    GroupItem* group = nullptr;
    const int32_t code = newGroupOnSpread(spread, &group);
    // A paramErr is reported as a missing object; any other failure comes out as
    // kSelectionNoMembers.
    if (code == paramErr) return call.fail(kApiNoObject);
    if (code != 0) return call.fail(kSelectionNoMembers);
    // An empty rectangle until members come; nothing listens to the new group yet.
    std::memset(group->outline, 0, sizeof group->outline);
    group->shapeCode = kRectangleShapeCode;
    showAsCurrent(group, group);
    *out = group;
    return 0;
}

int32_t newEmptySelection(SpreadRecord* spread) {
    ItemObject* group = nullptr;
    const int32_t code = newSelectionGroup(spread, &group);
    // newSelectionGroup has just made the group current, which is undone here; the group still
    // serves to find the document and its view.
    if (code == 0) showAsCurrent(nullptr, group);
    return code;
}

// Checks the whole list before making the group, so a bad reference leaves the spread untouched.
// All items must lie on one spread.
int32_t selectionFromItems(LayoutView* view, Handle items, bool select, ItemObject** out) {
    ApiCall call;
    if (!view || !viewRegistry().holds(view)) return call.fail(kApiNoObject);
    if (!out) return call.fail(kSelectionNoOut);
    *out = nullptr;
    const int32_t bytes = items ? HandleSize(items) : 0;
    // References take 4 bytes each: 12 bytes name three items, while 10 bytes or an empty handle
    // are refused.
    if (bytes < 4 || bytes % 4 != 0) return call.fail(kApiOutOfRange);
    std::vector<ItemObject*> list;
    for (int32_t at = 0; at < bytes; at += 4) {
        uint32_t ref;
        std::memcpy(&ref, *items + at, 4);
        ItemObject* item = ObjectFromRefAs<ItemObject>(ref);
        if (!item || !spreadOfItem(item) || !documentOfItem(item) ||
            (!list.empty() && spreadOfItem(item) != spreadOfItem(list.front())))
            return call.fail(kApiOutOfRange);
        list.push_back(item);
    }
    auto* spread = static_cast<SpreadRecord*>(spreadOfItem(list.front()));
    ItemObject* group = nullptr;
    if (int32_t code = newSelectionGroup(spread, &group)) return code;
    // The selection stands where the frontmost of its items stood, so that grouping them
    // keeps them in front of what they stood in front of.
    ItemObject* front = nullptr;
    // The walk runs to the end of the chain and the last match wins. If no listed item is found in
    // the chain, front stays null and the group remains where it was made.
    for (ItemObject* at = spread->firstItem; at; at = at->next)
        if (std::find(list.begin(), list.end(), at) != list.end()) front = at;
    if (front) placeItemAfter(group, front);
    for (ItemObject* item : list) {
        // An item listed twice already has the group as its parent the second time round and is
        // passed over.
        if (!selectable(item) || item->parent == group) continue;
        if (countHookHandlers(kHookSelectionRequest) > 0) {
            SelectionHookBlock block{};
            block.item = ObjectRefOf(item);
            block.current = ObjectRefOf(group);
            block.select = select;
            callHookHandlers(-1, kHookSelectionRequest, &block, 0, nullptr);
            // A module that sets handled has dealt with the item itself, so it is not added here.
            if (block.handled) continue;
        }
        addItemToGroup(group, item, false);
    }
    // Results of addItemToGroup are not checked above: an item that did not join is simply absent,
    // and an error left by it must not outlive a call that returns 0.
    clearLastError();
    recalcGroupBounds(group, false, false);
    showAsCurrent(group, group);
    *out = group;
    return 0;
}

int32_t selectItemsInRect(SpreadRecord* spread, const FixedRect& marquee, int16_t mode) {
    if (!spread) return 0;
    // Mode 0 starts a new selection and lets go of the old one first; other modes add to what is
    // selected.
    if (mode == 0) {
        if (isSelectionGroup(currentItem())) ungroupItemOrCurrent(currentItem());
        storeCurrentItem(nullptr);
    }
    // Collected before anything is selected, because addItemToSelection can put a new group into
    // the chain that this loop walks.
    std::vector<ItemObject*> touched;
    for (ItemObject* at = spread->firstItem; at; at = at->next) {
        if (!selectable(at)) continue;
        const FixedRect r = rotatedItemBounds(at, 0);
        // Partial overlap is enough, but shared edges do not count: an item ending at 100 is not
        // touched by a marquee starting at 100.
        if (r.left < marquee.right && marquee.left < r.right && r.top < marquee.bottom && marquee.top < r.bottom)
            touched.push_back(at);
    }
    int32_t added = 0;
    for (ItemObject* item : touched) {
        // addItemToSelection would take a present member out of the selection, so members are
        // skipped.
        if (item->parent && item->parent == currentItem()) continue;
        added += addItemToSelection(item);
    }
    return added;
}

// True means that a module has handled the request and the caller must leave the selection alone.
// Without handlers the answer is false at once.
bool selectionRequestTaken(ItemObject* item, bool deselect) {
    if (!item || countHookHandlers(kHookSelectionRequest) <= 0) return false;
    ItemObject* current = currentItem();
    SelectionHookBlock block{};
    block.item = ObjectRefOf(item);
    block.current = ObjectRefOf(current);
    block.select = 1;
    // Tells the module whether the item is selected now, alone or as a member of the selection
    // group.
    block.selected = item == current || (isSelectionGroup(current) && item->parent == current);
    block.deselect = deselect;
    callHookHandlers(-1, kHookSelectionRequest, &block, 0, nullptr);
    return block.handled != 0;
}

// Works as a toggle: the single current item or a member of the selection is let go, and another
// item joins. True therefore means that the selection changed, not that the item is now selected;
// an item that is not selectable, or whose request a module took, gives false.
bool addItemToSelection(ItemObject* item) {
    if (!selectable(item)) return false;
    ItemObject* current = currentItem();
    const bool selected = item == current || (isSelectionGroup(current) && item->parent == current);
    if (selectionRequestTaken(item, selected)) return false;
    if (item == current) {
        storeCurrentItem(nullptr);
        return true;
    }
    if (isSelectionGroup(current) && item->parent == current) {
        removeItemFromGroup(item, true);
        return true;
    }
    if (!isSelectionGroup(current)) {
        // A current item that cannot share a selection with the new one, being unselectable or on
        // another spread, is replaced by it.
        if (!current || current == item || !selectable(current) || spreadOfItem(current) != spreadOfItem(item)) {
            storeCurrentItem(item);
            return true;
        }
        ItemObject* group = nullptr;
        if (newSelectionGroup(static_cast<SpreadRecord*>(spreadOfItem(current)), &group) != 0) return false;
        // The selection stands where its first item stood.
        ItemObject* before = previousItem(current);
        // With nothing before the first item the group goes directly after the spread. The place
        // is looked up before that item joins the group.
        placeItemAfter(group, before ? before : spreadOfItem(current));
        addItemToGroup(group, current, false);
        current = group;
    }
    const bool joined = addItemToGroup(current, item, true) == 0;
    // Stored even if the item did not join, so the selection group stays current.
    storeCurrentItem(current);
    return joined;
}

int32_t groupSelection(ItemObject* item) {
    ApiCall call;
    if (!isSelectionGroup(item) || item->members.size() < 2) return call.fail(kApiNoObject);
    if (itemDocumentLocked(item)) return call.fail(kApiLocked);
    // The record is made and pushed before the first change, while the item is still a selection;
    // endUndoGroup closes the step after the modules have been told.
    UndoRecord* record = new ItemStructureRecord(kGroupUndoKind, item);
    pushUndoRecord(record);
    // The members' marks as a selection go; the group shows its own once it is one.
    DocumentRecord* document = documentOfItem(item);
    LayoutView* view = document ? document->layoutView : nullptr;
    if (view)
        for (ItemObject* member : item->members) eraseItemMarksInView(*view, member);
    // Clearing this bit is what makes the selection a lasting group: isSelectionGroup is false
    // from here on, and its members can no longer be selected singly.
    item->groupFlags &= ~kGroupFlagged;
    // A group of its own: state 1 and the one-bit state, whatever its members had.
    item->firstFlags = static_cast<uint16_t>((item->firstFlags & ~kItemStateBits) | (1u << kTwoBitStateShift) |
                                             kOneBitStateMask);
    recalcGroupBounds(item, true, false);
    notifyItemAdded(item, 1);
    if (view) drawItemMarksInView(*view, item);
    raiseGroupHook(kHookGrouped, item);
    endUndoGroup();
    return 0;
}

int32_t ungroup(ItemObject* item) {
    ApiCall call;
    if (!item || item->kind != kItemGroup || isAnchoredItem(item) || item->members.empty())
        return call.fail(kApiNoObject);
    if (itemDocumentLocked(item) || itemEditLockOf(*item).isLocked()) return call.fail(kApiLocked);
    UndoRecord* record = new ItemStructureRecord(kUngroupUndoKind, item);
    pushUndoRecord(record);
    // Raised before members move or flags change, so modules still see the group as it was.
    raiseGroupHook(kHookUngrouping, item);
    bool moved = false;
    if (ItemObject* spread = spreadOfItem(item)) {
        FixedRect s;
        itemBounds(*spread, &s);
        if (s.top < s.bottom && s.left < s.right) {
            // The bounds are drawn in by the overlap, so a member brought to their edge still lies
            // ten units inside the spread.
            s.top += kUngroupOverlap;
            s.left += kUngroupOverlap;
            s.bottom -= kUngroupOverlap;
            s.right -= kUngroupOverlap;
            for (ItemObject* member : item->members) {
                const FixedRect r = rotatedItemBounds(member, 0);
                Fixed dh = 0, dv = 0;
                // With a spread ending at 612 the limit is 602; a member whose left edge is at 700
                // gets dh = -98 and then starts at 602. The other three sides work alike, and a
                // member that already reaches into the limits stays put.
                if (r.left > s.right) dh = s.right - r.left;
                else if (r.right < s.left) dh = s.left - r.right;
                if (r.top > s.bottom) dv = s.bottom - r.top;
                else if (r.bottom < s.top) dv = s.top - r.bottom;
                if (dh == 0 && dv == 0) continue;
                moveItemOutlineBy(*member, dv, dh);
                moved = true;
            }
        }
    }
    // The group item is kept and becomes a selection again, so its former members are left
    // selected.
    item->groupFlags = static_cast<uint16_t>((item->groupFlags & ~kLeadMemberGroup) | kGroupFlagged);
    item->constrained = 0;
    // A selection is never translucent as a whole.
    if (item->backgroundOpacity != kFixedOne) item->setItemField11(&kFixedOne, nullptr);
    // Bounds need recalculating only if a member was moved.
    if (moved) recalcGroupBounds(item, true, false);
    else syncSelectionGroupState(item);
    item->relatedNumber = 0;
    endUndoGroup();
    return 0;
}

int32_t groupFrontSelection() { return onFrontCurrentItem(groupSelection); }

int32_t ungroupFrontGroup() { return onFrontCurrentItem(ungroup); }

int16_t groupMarkPatternId(Fixed rotation) {
    // Example: -30 degrees becomes 330, then 60 within its quarter turn, which gives the diagonal
    // pattern; 95 becomes 5 and gives the axes. The remainder of a negative number is negative in
    // C++, hence the added 360.
    int32_t degrees = static_cast<int32_t>(std::lround(rotation / 65536.0)) % 360;
    if (degrees < 0) degrees += 360;
    degrees %= 90;
    return degrees < 23 || degrees > 68 ? kMarkPatternAxes : kMarkPatternDiagonal;
}

// Returns plain codes without an ApiCall; drawSelectionMarks turns them into failures. The pen
// state is saved only after both checks, so each save meets its restore.
int32_t drawSelectionMarksInPort(ItemObject* item, bool handles, bool leadOnly) {
    if (!item) return kApiOutOfRange;
    if (!PortCurrent()) return kApiNoObject;
    PenState saved;
    PenStateSave(&saved);
    if (isSelectionGroup(item)) {
        for (ItemObject* member : item->members) {
            drawItemMarks(member, handles);
            // leadOnly matters for selection groups alone: the first member is drawn and the rest
            // are left out.
            if (leadOnly) break;
        }
    } else if (item->kind == kItemGroup) {
        FixedRect bounds;
        itemBounds(*item, &bounds);
        const IntRect r = pixelRect(bounds);
        PenNormal();
        // The patterned frame comes before the members because drawItemMarks resets the pen with
        // PenNormal, which would drop the pattern.
        PenSetPattern(&markPattern(groupMarkPatternId(item->rotation)));
        FramePenRect(&r);
        for (ItemObject* member : item->members) drawItemMarks(member, handles);
    } else {
        drawItemMarks(item, handles);
    }
    PenStateRestore(&saved);
    return 0;
}

int32_t drawSelectionMarks(LayoutView* view, ItemObject* item, const FixedRect* rect, bool erase, bool noHandles) {
    ApiCall call;
    if (!view || !viewRegistry().holds(view)) return call.fail(kApiNoObject);
    if (!item) return call.fail(kApiOutOfRange);
    // With this toggle off the view's own routines do the work, and rect and noHandles have no
    // effect.
    if (!displayToggle(0)) {
        if (erase) eraseItemMarksInView(*view, item);
        else drawItemMarksInView(*view, item);
        return 0;
    }
    DrawingPort* port = viewPort(view);
    if (!port) return call.fail(kApiNoObject);
    PortStateGuard state;
    PortSetCurrent(port);
    // Only the presence of rect counts, not its coordinates: giving one limits a selection group
    // to its first member.
    const int32_t code = drawSelectionMarksInPort(item, !noHandles, rect != nullptr);
    return code ? call.fail(code) : 0;
}
