#include "items/ui/item_resize_tracker.h"
#include "items/ui/track_snapping.h"
#include "items/stacking_order.h"
#include "items/item_object.h"

#include "document/item_notification.h"
#include "document/layout_view.h"
#include "geometry/layout_busy_flag.h"
#include "items/group_structure.h"
#include "items/item_attributes.h"
#include "items/item_geometry_services.h"
#include "items/item_object.h"
#include "items/item_property_tables.h"
#include "items/item_queries.h"
#include "items/item_structure.h"
#include "items/tracker_geometry.h"
#include "items/ui/bezier_point_drag.h"
#include "geometry/fixed_matrix.h"
#include "geometry/shape_handle.h"
#include "items/item_geometry.h"
#include "modules/app_preferences.h"
#include "modules/hook_bus.h"
#include "panes/item_pane.h"
#include "pictures/boxes/picture_placement.h"
#include "toolbox/clock.h"
#include "toolbox/drawing_port.h"
#include "toolbox/interface_requests.h"
#include "toolbox/object_refs.h"
#include "toolbox/ui/input_timeline.h"
#include "view/layout_content_control.h"
#include "view/layout_view_geometry.h"

namespace {

// The content mode that scales a group's members with it.
constexpr int16_t kScaleContent = 2;

bool sameRect(const FixedRect& a, const FixedRect& b) {
    return a.top == b.top && a.left == b.left && a.bottom == b.bottom && a.right == b.right;
}

int16_t endHookOf(const ItemObject& item) {
    switch (item.kind) {
    case kItemTextBox: return kHookTextBoxResized;
    case kItemPictureBox: return kHookPictureBoxResized;
    case kItemGroup: return kHookGroupResized;
    case kItemLine: return kHookModuleItemResized;
    default: return 0;
    }
}


}  // namespace

void raiseItemResizedHook(ItemObject* item, int16_t scaled) {
    const int16_t hook = endHookOf(*item);
    if (hook == 0 || countHookHandlers(hook) <= 0) return;
    ResizeHookBlock block{};
    block.item = ObjectRefOf(item);
    // Only a module's item and a group hear whether the content was scaled.
    if (hook == kHookModuleItemResized || hook == kHookGroupResized) block.scaled = scaled;
    LayoutBusyGuard busy(layoutBusyFlag(), true);
    callHookHandlers(-1, hook, &block, 0, nullptr);
}

ItemResizeTracker::ItemResizeTracker(LayoutView* view, ItemObject* item, bool memberMove, HWND window, int32_t value,
                                     const ItemHitRecord& hit)
    : TrackerBase(view, item, memberMove ? 1 : 0, window, kEndWhenButtonUp, kItemTrackerThreshold), hitRecord(hit),
      value(value) {}

ItemResizeTracker::~ItemResizeTracker() {
    if (editStateBuilt) clearItemEditState();
}

FixedRect ItemResizeTracker::shapeBounds() const {
    FixedRect r{};
    ItemGetBounds(item, &r);
    return r;
}

ItemObject* ItemResizeTracker::undoItem() const {
    // A constrained member changes its group's outline too: the step keeps the group.
    if (item && item->kind != kItemGroup && isConstrainedMember(item) && isConstrainedGroup(item->parent))
        return item->parent;
    return item;
}

bool ItemResizeTracker::beginPointDrag() {
    if (originView) spread = itemPageNumberInView(*originView, item);
    pageIndex = spread;
    pointDrag = std::make_unique<BezierPointDrag>(*this, item, hitRecord, placing != 0);
    if (!pointDrag->begin()) {
        beginRefused = 1;
        return false;
    }
    if (hasPressPoint) startPoint = lastStepPoint = pressPoint;
    startMousePoint = startPoint;
    // The point follows the mouse's travel from where it lies on the page.
    FixedMatrix m{};
    ItemGetTransform(item, &m);
    startPagePoint = transformPoint(pointDrag->origin.v, pointDrag->origin.h, &m);
    return true;
}

bool ItemResizeTracker::begin() {
    // A point of a free shape's own path goes to the point drag.
    if (item && hitRecord.part == kHitPartOwnPath && hasFreeContourShape(item)) return beginPointDrag();
    if (!item || item->resizeLock.locked() || !actionScope.begin(&item, 0, 4) || hitRecord.vertex < 1 ||
        hitRecord.vertex > 8) {
        beginRefused = 1;
        return false;
    }
    itemOrGroup = item;
    lineDrag = hasStraightLineShape(item) && hitRecord.part != kHitPartRunaroundPath ? 1 : 0;
    const int16_t index = static_cast<int16_t>(itemPropertyIndex(item));
    noConstraint = itemPropertyBit0(index) || itemPropertyBit1(index) ? 1 : 0;
    if (originView) spread = itemPageNumberInView(*originView, item);
    pageIndex = spread;
    editStateBuilt = buildItemEditState(item, true) ? 1 : 0;
    if (!editStateBuilt) {
        beginRefused = 1;
        return false;
    }
    if (!captureTrackingState(item)) {
        beginRefused = 1;
        return false;
    }
    startRecord_.item = item;
    startRecord_.mode = kTrackByHandle;
    startRecord_.handle = static_cast<uint16_t>(hitRecord.vertex);
    record_ = startRecord_;
    handleStart_ = accepted_ = target_ = trackerHandlePoint(startRecord_);
    if (hasPressPoint) startPoint = lastStepPoint = pressPoint;
    startMousePoint = startPoint;
    // The handle follows the mouse's travel from where it was pressed.
    startPagePoint = handleStart_;
    startBounds = currentBounds = drawnBounds = shapeBounds();
    pictureStart_ = picturePlacementAtStart(item);
    if (countHookHandlers(kHookResizeBegins) > 0) {
        ResizeBeginHookBlock block{};
        block.item = ObjectRefOf(item);
        callHookHandlers(-1, kHookResizeBegins, &block, 0, nullptr);
    }
    // A plain item goes live when the mouse rests at the press.
    if (!liveItemDrag && !isInConstrainedGroup(item) && item->kind != kItemGroup && !isAnchoredItem(topmostParent(item)) &&
        !(item->kind == kItemTextBox && textBoxAnchorCount(item) > 0) && restsUntilLive())
        liveItemDrag = wentLive = 1;
    SetCursorById(liveItemDrag ? kLiveResizeCursor : kResizeCursor);
    if (countHookHandlers(kHookResizeFeedback) > 0) {
        ResizeFeedbackHookBlock block{};
        block.item = ObjectRefOf(item);
        callHookHandlers(-1, kHookResizeFeedback, &block, 0, nullptr);
        moduleDrawsFeedback = block.drawsFeedback != 0 ? 1 : 0;
    }
    return true;
}

bool ItemResizeTracker::reshapeTo(TrackerPoint point) {
    const uint16_t modifiers = liveModifiers();
    // An item whose record says so ignores Shift; a shape-code-2 line keeps its angle
    // constrained without it.
    setTrackModifiers(trackModifiersFor(modifiers, item, hitRecord.part));
    constraintMode = constraintModeOf(trackModifiers);
    scaleFlag = (modifiers & kEventControl) ? 1 : 0;
    const int16_t content = scaleFlag ? kScaleContent : 0;
    target_ = pagePointOf(point);
    // The dragged handle snaps to the guides of the item's spread, as the document asks: a
    // box of no size where the mouse puts the handle.
    if (ItemObject* home = originView ? spreadOfItem(item) : nullptr)
        target_ = snapTrackPoint(*originView, *static_cast<SpreadRecord*>(home), kSnapBox, target_);
    record_ = startRecord_;
    applyTrackedTransform(&record_, target_.v, target_.h, constraintMode, content, nullptr, Handle{});
    refusalCode = trackedItemCode(item, &trackedState, 1, nullptr);
    if (refusalCode == 0) {
        accepted_ = target_;
        currentBounds = shapeBounds();
        return true;
    }
    // Refused: back to the last point the limits took.
    record_ = startRecord_;
    applyTrackedTransform(&record_, accepted_.v, accepted_.h, constraintMode, content, nullptr, Handle{});
    currentBounds = shapeBounds();
    return false;
}

const TrackerPoint* ItemResizeTracker::currentPoint(TrackerPoint* out) {
    MouseTracker::currentPoint(out);
    if (!stepped) return out;
    if (pointDrag) {
        pointDrag->pass(pagePointOf(*out));
        return out;
    }
    // Held outside the content area, the view scrolls towards the mouse (the outline is
    // off the screen while its pixels move) and the shape follows the point's new place.
    if (pointNeedsScroll(*out)) outline(drawnBounds, 1);
    if (MouseButtonDown()) autoscrollTowards(*out);
    if (liveItemDrag) {
        // The item itself follows; the step opens with the first change, so that a live
        // resize is undone as one step like any other.
        openTrackerUndo(undoItem());
        const FixedRect before = currentBounds;
        reshapeTo(*out);
        // With Control the picture is scaled with its box; without it, it keeps its own.
        placePictureForBoxSize(item, pictureStart_, scaleFlag != 0);
        if (!sameRect(before, currentBounds)) {
            redrawItem(item, kItemChangedEvent, nullptr, 0, 0, 0, 0);
            if (currentView) redrawItem(currentView, item, 0, 0);
        }
        return out;
    }
    reshapeTo(*out);
    // The item is put back at once: only the outline shows the new shape.
    applyItemEditState(Handle{});
    if (outlineDrawn && sameRect(currentBounds, drawnBounds)) return out;
    outline(drawnBounds, 1);
    outline(currentBounds, 0);
    drawnBounds = currentBounds;
    restAfterPass();
    return out;
}

void ItemResizeTracker::leaveView() { outline(drawnBounds, 1); }

void ItemResizeTracker::outline(const FixedRect& bounds, int pass) {
    if (!moduleDrawsFeedback) drawTrackingOutline(bounds, spread, pass);
}

int32_t ItemResizeTracker::end() {
    if (beginRefused) return 0;
    if (pointDrag) {
        if (stepped) {
            TrackerPoint released;
            MouseTracker::currentPoint(&released);
            pointDrag->end(pagePointOf(released));
            applied = pointDrag->applied;
        }
        pointDrag.reset();
        finishTracking();
        return 0;
    }
    outline(drawnBounds, 1);
    if (liveItemDrag) {
        // The item changed during the drag; the step the first change opened closes.
        applied = undoOpened;
    } else if (stepped) {
        TrackerPoint released;
        MouseTracker::currentPoint(&released);
        // Tried first without undo: a shape the limits refuse changes nothing.
        const bool taken = reshapeTo(released);
        const bool changed = !(target_.v == handleStart_.v && target_.h == handleStart_.h);
        FixedPoint endA{}, endB{}, startA{}, startB{};
        if (lineDrag) ItemGetAnchorPoints(item, &endA, &endB);
        applyItemEditState(Handle{});
        if (lineDrag) ItemGetAnchorPoints(item, &startA, &startB);
        const bool moved = lineDrag ? !(endA == startA && endB == startB) : !sameRect(currentBounds, startBounds);
        if (taken && changed && moved) {
            openTrackerUndo(undoItem());
            reshapeTo(released);
            placePictureForBoxSize(item, pictureStart_, scaleFlag != 0);
            applied = 1;
        }
    }
    if (editStateBuilt) {
        clearItemEditState();
        editStateBuilt = 0;
    }
    if (applied) {
        if (item->parent && item->parent->kind == kItemGroup) recalcGroupBounds(item->parent, true, false);
        SetCursorById(kToolCursor);
        raiseItemResizedHook(item, scaleFlag);
        redrawItem(item, kItemChangedEvent, nullptr, 1, 0, 0, 1);
        if (originView) redrawItem(originView, item, 0, 0);
    }
    finishTracking();
    return 0;
}

int16_t resizeCurrentItem(LayoutView* view, const ItemHitRecord& hit, const TrackerPoint* press) {
    ItemObject* item = view ? view->currentItem() : nullptr;
    if (!item) return 0;
    DrawingPort* port = view->port();
    ItemResizeTracker tracker(view, item, false, port ? port->window : 0, 0, hit);
    if (press) {
        tracker.pressPoint = *press;
        tracker.hasPressPoint = 1;
    }
    return static_cast<int16_t>(tracker.track());
}
