#include "items/ui/item_move_tracker.h"
#include "items/ui/track_snapping.h"

#include "document/document_operations.h"
#include "document/current_document.h"
#include "document/document_record.h"
#include "document/item_notification.h"
#include "document/ui/project_windows.h"
#include "document/layout_view.h"
#include "items/item_accessors.h"
#include "items/item_attributes.h"
#include "items/document_switch.h"
#include "items/item_copy.h"
#include "items/item_hit_testing.h"
#include "items/item_paste.h"
#include "items/item_edit_state.h"
#include "items/item_geometry_services.h"
#include "items/group_structure.h"
#include "items/item_object.h"
#include "items/prototype_items.h"
#include "items/item_structure.h"
#include "items/item_stories.h"
#include "undo/box_contents.h"
#include "text/editing/text_selection.h"
#include "items/tracked_item_state.h"
#include "items/anchored_items.h"
#include "items/item_chains.h"
#include "items/item_runaround_update.h"
#include "items/stacking_order.h"
#include "modules/app_preferences.h"
#include "toolbox/drawing_port.h"
#include "panes/item_pane.h"
#include "toolbox/clock.h"
#include "toolbox/interface_requests.h"
#include "toolbox/ui/input_timeline.h"
#include "toolbox/ui/windows.h"
#include "undo/item_replace_records.h"
#include "undo/kind_undo_record.h"
#include "undo/undo_history.h"
#include "undo/undo_stack.h"
#include "view/layout_content_control.h"
#include "view/layout_view_geometry.h"
#include "view/window_drops.h"
#include "view/layout_window_proc.h"
#include "view/view_hit_tests.h"
#include "view/view_selection.h"

namespace {

// Code 10 of ConstrainTrackedPoint: only the axis of the larger travel.
constexpr int16_t kConstrainLargerAxis = 10;

FixedRect offsetRect(const FixedRect& r, FixedPoint by) {
    return {r.top + by.v, r.left + by.h, r.bottom + by.v, r.right + by.h};
}

bool sameRect(const FixedRect& a, const FixedRect& b) {
    return a.top == b.top && a.left == b.left && a.bottom == b.bottom && a.right == b.right;
}

// The page point under a point of a window (its client pixels) in the layout shown by the
// project window under it, and that point's spread; null where no spread shows.
SpreadRecord* spreadPointUnder(HWND window, TrackerPoint point, FixedPoint* at, const LayoutView* in = nullptr) {
    SysPoint screen{point.h, point.v};
    ClientToScreen(window, &screen);
    SysPoint client{0, 0};
    LayoutContentControl* content = contentControlUnder(screen, &client);
    if (!content || (in && content->view() != in)) return nullptr;
    int64_t v = 0, h = 0;
    SpreadRecord* spread = content->spreadAtPoint(client, &v, &h);
    if (!spread || v < INT16_MIN || v > INT16_MAX || h < INT16_MIN || h > INT16_MAX) return nullptr;
    *at = pagePointOfPixel(content->view(), IntPoint{int16_t(v), int16_t(h)});
    return spread;
}

// Puts a top-level item in front of everything on the spread.
void placeInFront(ItemObject* item, ItemObject* spread) {
    ItemObject* last = static_cast<SpreadRecord*>(spread)->firstItem;
    while (last && last->next) last = last->next;
    if (last != item) placeItemAfter(item, last ? last : spread);
}

}  // namespace

ItemMoveTracker::ItemMoveTracker(LayoutView* view, ItemObject* item, bool memberMove, HWND window)
    : TrackerBase(view, item, 1, window, kEndWhenButtonUp, kItemTrackerThreshold), memberMove(memberMove ? 1 : 0) {}

ItemMoveTracker::~ItemMoveTracker() {
    if (editStateBuilt) clearItemEditState();
}

bool ItemMoveTracker::begin() {
    // A constrained member stands for its constrained group.
    if (item && item->kind != kItemGroup && isConstrainedMember(item) && isConstrainedGroup(item->parent))
        item = item->parent;
    if (DocumentRecord* origin = originDocument(); origin && origin->undoHistory)
        originStepAtBegin = origin->undoHistory->topEntry(false);
    if (!item || !actionScope.begin(&item, kItemActionMove, 4)) {
        beginRefused = 1;
        return false;
    }
    if (originView) spread = itemPageNumberInView(*originView, item);
    pageIndex = spread;
    groupAnchor = isFirstMemberOfBit1Group(item) ? 1 : 0;
    itemOrGroup = groupAnchor ? item->parent : item;
    editStateBuilt = buildItemEditState(itemOrGroup, true) ? 1 : 0;
    if (!captureTrackingState(itemOrGroup)) {
        beginRefused = 1;
        return false;
    }
    if (hasPressPoint) startPoint = lastStepPoint = pressPoint;
    startMousePoint = startPoint;
    startPagePoint = {0, 0};
    ItemGetBounds(itemOrGroup, &startBounds);
    currentBounds = drawnBounds = startBounds;
    startOrigin = {startBounds.top, startBounds.left};
    // Read now: the view may scroll during the drag.
    if (FixedPoint pressed{0, 0}; spreadPointUnder(window, startMousePoint, &pressed))
        grabOffset = {pressed.v - startOrigin.v, pressed.h - startOrigin.h};
    size = {startBounds.bottom - startBounds.top, startBounds.right - startBounds.left};
    SetCursorById(kMoveCursor);
    return true;
}

void ItemMoveTracker::followPoint(TrackerPoint point) {
    FixedPoint moved = pagePointOf(point);
    const FixedPoint raw{moved.v - startPagePoint.v, moved.h - startPagePoint.h};
    if (constraintMode != kConstraintFree) ConstrainTrackedPoint(kConstrainLargerAxis, startPagePoint, startPagePoint, &moved);
    offset = {moved.v - startPagePoint.v, moved.h - startPagePoint.h};
    // Over another spread of the view a top-level item would land on that spread: its
    // outline stands in that spread's points less what the spread lies beside its own.
    ItemObject* home = spreadOfItem(itemOrGroup);
    landing_ = nullptr;
    landingShift_ = {0, 0};
    if (originView && home && !itemOrGroup->parent) {
        FixedPoint at{0, 0};
        SpreadRecord* under = spreadPointUnder(window, point, &at, originView);
        if (under && under != home) {
            landing_ = under;
            landingShift_ = {at.v - (startOrigin.v + grabOffset.v + raw.v), at.h - (startOrigin.h + grabOffset.h + raw.h)};
        }
    }
    // The item's edges snap to the guides of the spread it stands on, as the document asks.
    if (ItemObject* on = landing_ ? landing_ : home; originView && on) {
        const FixedPoint origin{startOrigin.v + offset.v + landingShift_.v, startOrigin.h + offset.h + landingShift_.h};
        const FixedPoint snapped =
            snapTrackPoint(*originView, *static_cast<SpreadRecord*>(on), kSnapBox, origin, {0, 0}, size);
        offset = {offset.v + (snapped.v - origin.v), offset.h + (snapped.h - origin.h)};
    }
    currentPagePoint = moved;
    currentBounds = offsetRect(startBounds, offset);
}

const TrackerPoint* ItemMoveTracker::currentPoint(TrackerPoint* out) {
    MouseTracker::currentPoint(out);
    if (draggedOut) return out;
    // A picture box moved out of the frame window becomes a drag to other programs (and back
    // to the program's windows), held until the button comes up; the box stays where it was.
    if (PictureBoxItem* box = stepped && !liveItemDrag && itemOrGroup == item ? asPictureBox(item) : nullptr;
        box && MouseButtonDown() && pointLeavesFrameWindow(window, SysPoint{out->h, out->v})) {
        drawTrackingOutline(drawnBounds, spread, 1);
        draggedOut = 1;
        droppedOut = startItemDrag(*box) ? 1 : 0;
        return out;
    }
    // Over another document's view the outline is not shown: the copy is placed at the release.
    if (!stepped || (currentView && currentView != originView)) return out;
    // Shift pressed or let go during the drag changes the constraint as the mouse moves.
    constraintMode = constraintModeOf(liveModifiers());
    followPoint(*out);
    const FixedRect wanted = currentBounds;
    const bool changed = !sameRect(wanted, drawnBounds) || constraintMode != lastConstraintMode;
    const bool scrolls = pointNeedsScroll(*out);
    if (outlineDrawn && (changed || !dropAllowed || scrolls)) drawTrackingOutline(drawnBounds, spread, 1);
    // Held outside the content area, the view scrolls towards the mouse (the outline is
    // off the screen while its pixels move) and the next pass shows the new place.
    if (MouseButtonDown() && autoscrollTowards(*out)) {
        followPoint(*out);
        return out;
    }
    if (!dropAllowed || (!changed && (outlineDrawn || liveItemDrag))) return out;
    if (liveItemDrag) {
        // The item itself follows: by what the mouse moved it since the last pass.
        const FixedPoint by{offset.v - liveOffset_.v, offset.h - liveOffset_.h};
        // The undo step opens with the first move, so that a press that never moved the
        // item records none.
        openMoveUndo();
        if (moveItemAndRedraw(itemOrGroup, by.h, by.v, true) == 0) liveOffset_ = offset;
        if (currentView) redrawItem(currentView, itemOrGroup, 0, 0);
    } else {
        drawTrackingOutline(wanted, spread, 0);
    }
    drawnBounds = wanted;
    lastConstraintMode = constraintMode;
    restAfterPass();
    return out;
}

bool ItemMoveTracker::acceptView(LayoutView* view) {
    if (view == originView) return true;
    if (!acceptsOtherDocumentView(*this, view) || (view->viewFlags & kViewRefusesDrops)) return false;
    DrawingPort* port = view->port();
    return !(port && port->window && IsIconic(projectWindowOf(port->window)));
}

void ItemMoveTracker::leaveView() { drawTrackingOutline(drawnBounds, spread, 1); }

void ItemMoveTracker::openMoveUndo() {
    if (undoOpened) return;
    openTrackerUndo(memberMove ? topmostParent(itemOrGroup) : itemOrGroup);
    // The items anchored in a box stand before it in the spread's list and go where it
    // goes, onto another spread too: the step keeps them as they were.
    UndoRecord* record = currentUndoRecord();
    if (!undoOpened || !dynamic_cast<ItemUndoRecord*>(record)) return;
    for (ItemObject* at = blockStartOf(itemOrGroup); at && at != itemOrGroup; at = at->next)
        addItemToUndoRecord(at, record);
}

DocumentRecord* ItemMoveTracker::originDocument() const {
    return originView ? originView->document() : currentDocument();
}

ItemObject* ItemMoveTracker::landingSpread(FixedPoint* by) const {
    if (!stepped || !landing_) return nullptr;
    // Where the outline stood on that spread, constrained and snapped as it was shown.
    const FixedPoint travelled = travel();
    *by = {travelled.v + landingShift_.v, travelled.h + landingShift_.h};
    return landing_;
}

void ItemMoveTracker::finishMove() {
    SetCursorById(kToolCursor);
    FixedPoint by = travel();
    ItemObject* home = spreadOfItem(itemOrGroup);
    ItemObject* onto = landingSpread(&by);
    // The item leaves its spread: the text there flows without it, and it goes in front of
    // everything on the spread it lands on.
    auto changeSpread = [&] {
        itemLeavesRunaround(itemOrGroup);
        placeInFront(itemOrGroup, onto);
    };
    if (liveItemDrag) {
        // What the last pass left to follow (a scroll after its move).
        const FixedPoint rest{by.v - liveOffset_.v, by.h - liveOffset_.h};
        if (onto) changeSpread();
        finishCode = rest.v || rest.h ? moveItemAndRedraw(itemOrGroup, rest.h, rest.v, true) : 0;
        // Brought back to where it started, the item has not moved: its step goes.
        if (!onto && by.v == 0 && by.h == 0 && undoOpened) {
            closeTrackerUndo();
            DocumentRecord* origin = originDocument();
            withdrawLatestUndoStep(origin ? origin->undoHistory : nullptr, kItemReplaceKind, originStepAtBegin);
            return;
        }
    } else {
        // Tried first without undo: a place the item's limits refuse is given back whole,
        // and nothing is recorded. Without the state to give it back from, nothing moves.
        if (!editStateBuilt) return;
        // The trial on the other spread judges the item by that spread's limits; after it
        // the item goes back to its place in its own spread's order.
        ItemObject* before = onto ? previousItem(blockStartOf(itemOrGroup)) : nullptr;
        bool limitsHeld = true;
        if (onto) {
            placeInFront(itemOrGroup, onto);
            limitsHeld = captureTrackingState(itemOrGroup);
        }
        finishCode = limitsHeld ? moveItemBy(itemOrGroup, by.h, by.v, true) : memFullErr;
        const uint16_t refused = finishCode == 0 ? checkDropPosition(itemOrGroup) : 0;
        applyItemEditState(Handle{});
        if (onto) placeItemAfter(itemOrGroup, before ? before : home);
        // The groups around a member followed it, and a dragged group's own bounds moved
        // with it; they follow the members back (else the undo step would keep their
        // moved bounds).
        ItemObject* around = itemOrGroup->kind == kItemGroup ? itemOrGroup : itemOrGroup->parent;
        if (around && around->kind == kItemGroup) recalcGroupBounds(around, true, false);
        if (finishCode != 0 || refused != 0) {
            if (finishCode == 0) finishCode = refused;
            return;
        }
        openMoveUndo();
        if (onto) changeSpread();
        finishCode = moveItemAndRedraw(itemOrGroup, by.h, by.v, true);
    }
    // The item tool: a member moved on its own makes its group's bounds follow.
    if (memberMove && currentTool == kItemTool && item->parent) recalcGroupBounds(item->parent, true, false);
    if (originView) redrawItem(originView, itemOrGroup, 0, 0);
}

void ItemMoveTracker::copyIntoView(LayoutView& target) {
    // The item itself stays: a live drag gives back what it moved, and the step its moves
    // opened in the origin is closed before the copy records its own in the target (left
    // open, it would take the copy in) and then taken out, as it changes nothing.
    if (liveItemDrag && editStateBuilt) applyItemEditState(Handle{});
    if (liveItemDrag && undoOpened) {
        closeTrackerUndo();
        DocumentRecord* origin = originDocument();
        withdrawLatestUndoStep(origin ? origin->undoHistory : nullptr, kItemReplaceKind, originStepAtBegin);
    }
    actionScope.end();
    finishCode = kCopyRefused;
    DocumentRecord* into = target.document();
    DocumentRecord* from = originView ? originView->document() : currentDocument();
    if (!into || !from || !isDocumentUnlocked(*into) || isDocumentReadOnly(*into)) return;
    // The copy is an action of its own on the item, which its document may refuse.
    ItemActionScope copyScope;
    ItemObject* copied = itemOrGroup;
    if (!copyScope.begin(&copied, kItemActionCopy, 4)) return;
    FixedPoint at{0, 0};
    SpreadRecord* spread = spreadPointUnder(window, passPoint, &at);
    if (!spread) return;
    // The copy stands where the outline would: the item's top-left as far from the mouse as
    // it was from the press.
    const FixedPoint place{at.v - grabOffset.v, at.h - grabOffset.h};
    // A place the target spread's limits refuse is told as a refused move would be, and
    // nothing is copied.
    if (const uint16_t refused = copyRefusal(copied, spread, place)) {
        ReportItemError(static_cast<int16_t>(refused), kRefusedMoveAlert);
        FlushItemErrors();
        finishCode = refused;
        return;
    }
    selectItemInView(target, nullptr);
    DocumentSwitch toTarget(into->documentIndex);
    beginUndoAction(kCopyIntoDocumentUndoKind, 0);
    const int16_t tool = currentTool;
    ItemObject* copy = pasteItemOntoSpread(from->documentIndex, 0, copied, spread, &place, false, true, &target);
    endUndoAction();
    currentTool = tool;
    if (!copy) return;
    finishCode = 0;
    // The copy is the target's current item: as a text box under the content tool it shows
    // no caret or highlight in the window the mouse left it in.
    if (copy->kind == kItemTextBox && currentTool == kContentTool)
        if (const Story* story = storyOfTextBox(copy); story && !textSelectionHidden(story)) hideTextSelection(copy);
    redrawItem(&target, copy, 0, 0);
}

uint16_t ItemMoveTracker::copyRefusal(ItemObject* copied, ItemObject* spread, FixedPoint place) {
    if (!editStateBuilt) return 0;
    // Tried on the item itself, without undo, and given back whole: judged by the limits
    // it would keep on that spread.
    TrackedItemState there{};
    captureTrackedItem(copied, 0, &there, spread, 0);
    int16_t message = 0;
    uint16_t code = 0;
    if (moveItemBy(copied, place.h - startOrigin.h, place.v - startOrigin.v, true) == 0)
        code = trackedItemCode(copied, &there, 0, &message);
    applyItemEditState(Handle{});
    disposeTrackedItemState(&there);
    if (code != 0) refusalCode = message != 0 ? static_cast<uint16_t>(message) : trackReason(code);
    return code != 0 ? refusalCode : 0;
}

int16_t ItemMoveTracker::pollEnd() { return draggedOut ? kEndWhenButtonUp : TrackerBase::pollEnd(); }

int32_t ItemMoveTracker::end() {
    if (beginRefused) return 0;
    drawTrackingOutline(drawnBounds, spread, 1);
    // The item goes where the button was released, whatever the last pass showed.
    if (stepped && !draggedOut) {
        TrackerPoint released;
        followPoint(*MouseTracker::currentPoint(&released));
        passPoint = released;
    }
    const bool moved = stepped && !draggedOut && !sameRect(currentBounds, startBounds);
    if (draggedOut) {
        // Dragged out: nothing moves here.
    } else if (currentView == originView && dropAllowed && (moved || (liveItemDrag && undoOpened))) finishMove();
    else if (currentView && currentView != originView && stepped) copyIntoView(*currentView);
    if (editStateBuilt) {
        clearItemEditState();
        editStateBuilt = 0;
    }
    finishTracking();
    return 0;
}

int16_t dragCurrentItem(LayoutView* view, bool memberMove, const TrackerPoint* press) {
    ItemObject* item = view ? view->currentItem() : nullptr;
    if (!item) return 0;
    DrawingPort* port = view->port();
    const HWND window = port ? port->window : 0;
    if ((!memberMove && item->moveLock.locked()) || isAnchoredItem(item)) {
        // Not dragged: the press is over once the button comes up.
        trackUntilReleased(view, window);
        return 0;
    }
    ItemMoveTracker tracker(view, item, memberMove, window);
    if (press) {
        tracker.pressPoint = *press;
        tracker.hasPressPoint = 1;
    }
    return tracker.track();
}
