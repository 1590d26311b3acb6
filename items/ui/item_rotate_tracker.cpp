/*
 * Runs one mouse rotation from press to release. rotateCurrentItem builds the tracker and starts
 * its loop; begin picks what turns, saves its edit state and notes the start angle and bounds.
 * Passes through currentPoint get an angle from angleFor and show it, either as an outline or on
 * the item itself. The release puts the start state back and applies the final angle once, inside
 * an undo step. The turns rely on the saved edit state, so it has to exist before the first one
 * and be cleared after the last.
 */
#include "items/ui/item_rotate_tracker.h"

#include <cmath>

#include "document/item_notification.h"
#include "document/layout_view.h"
#include "geometry/layout_busy_flag.h"
#include "items/group_structure.h"
#include "items/item_attributes.h"
#include "items/item_edit_state.h"
#include "items/item_object.h"
#include "items/item_queries.h"
#include "items/item_structure.h"
#include "items/item_transforms.h"
#include "items/tracker_geometry.h"
#include "modules/hook_bus.h"
#include "toolbox/drawing_port.h"
#include "toolbox/interface_requests.h"
#include "toolbox/object_refs.h"
#include "toolbox/ui/input_timeline.h"
#include "view/layout_content_control.h"
#include "view/layout_view_geometry.h"
#include "undo/box_contents.h"
#include "view/tool_switching.h"

namespace {

constexpr Fixed kFullTurn = 360 << 16;
constexpr Fixed kSnapStep = 45 << 16;

// Falls back to a scale of 1.0 when there is no view or its scale is zero or negative.
Fixed viewScaleOf(const LayoutView* view) {
    return view && view->viewScale() > 0 ? view->viewScale() : Fixed{0x10000};
}

}  // namespace

Fixed constrainTrackAngle(Fixed rawAngle, uint16_t modifiers) {
    // The remainder keeps the sign of the raw angle, so -30 degrees stays -30 here and the next
    // line makes it 330.
    int64_t a = rawAngle % kFullTurn;
    if (a < 0) a += kFullTurn;
    if (modifiers & kEventShift) a = ((a + kSnapStep / 2) / kSnapStep) * kSnapStep;
    // Snapping can reach a full turn: with Shift, 340 degrees plus 22.5 holds eight steps of 45,
    // which gives 360 and becomes 0 here.
    if (a >= kFullTurn) a -= kFullTurn;
    return static_cast<Fixed>(a);
}

Fixed itemAngle(const ItemObject* item) { return item ? ItemGetRotation(item) : 0; }

void rotateItemLive(ItemObject* item, Fixed angle, FixedPoint centre) {
    // From the state the drag started in, so that the passes do not accumulate.
    const uint8_t restore = 1;
    rotateItemAroundPoint({&item, angle, &centre, &restore, true});
}

void rotateItemTo(ItemObject* item, Fixed angle, FixedPoint centre) { rotateItemLive(item, angle, centre); }

ItemRotateTracker::ItemRotateTracker(LayoutView* view, ItemObject* item, HWND window, FixedPoint centre)
    : TrackerBase(view, item, 0, window, kEndWhenButtonUp, kItemTrackerThreshold), centrePage(centre) {}

ItemRotateTracker::~ItemRotateTracker() {
    // Covers the ways out that skip the clearing in end(), such as a begin() refused after the
    // edit state was built.
    if (editStateBuilt) clearItemEditState();
}

void ItemRotateTracker::raiseHook(int16_t hook) {
    if (countHookHandlers(hook) <= 0) return;
    RotateHookBlock block{};
    block.item = ObjectRefOf(item);
    callHookHandlers(-1, hook, &block, 0, nullptr);
    // A veto counts only before the rotation; the later hooks cannot stop it.
    if (hook == kHookRotateBegins && block.veto != 0) vetoed = 1;
}

bool ItemRotateTracker::begin() {
    if (!item) {
        beginRefused = 1;
        return false;
    }
    raiseHook(kHookRotateBegins);
    // A veto skips opening the action scope, so this exit has no scope to end, while the refusals
    // further down must end it.
    if (vetoed || !actionScope.begin(&item, 0, 4)) {
        beginRefused = 1;
        return false;
    }
    // The item that turns: a constrained group for its member, the topmost group when no
    // tool is to be put back.
    itemOrGroup = item;
    if (item->kind != kItemGroup && isConstrainedMember(item) && isConstrainedGroup(item->parent))
        itemOrGroup = item->parent;
    if (toolToRestore == 0) itemOrGroup = topmostParent(itemOrGroup);
    if (originView) spread = itemPageNumberInView(*originView, itemOrGroup);
    pageIndex = spread;
    editStateBuilt = buildItemEditState(itemOrGroup, true) ? 1 : 0;
    if (!editStateBuilt) {
        beginRefused = 1;
        actionScope.end();
        return false;
    }
    if (!captureTrackingState(itemOrGroup)) {
        beginRefused = 1;
        actionScope.end();
        return false;
    }
    if (hasPressPoint) startPoint = lastStepPoint = pressPoint;
    startMousePoint = startPoint;
    startPagePoint = centrePage;
    // All three angles start equal, so the first pass measures its change against the unturned
    // item.
    startAngle = drawnAngle = angle = itemAngle(itemOrGroup);
    startBounds = drawnBounds = currentBounds = trackedBounds(itemOrGroup);
    // An item that is no group, nor in a constrained one, goes live when the mouse rests
    // at the press.
    if (!liveItemDrag && itemOrGroup->kind != kItemGroup && !isInConstrainedGroup(itemOrGroup) && restsUntilLive())
        liveItemDrag = wentLive = 1;
    SetCursorById(liveItemDrag ? kLiveRotateCursor : kRotateCursor);
    return true;
}

Fixed ItemRotateTracker::angleFor(TrackerPoint point, uint16_t modifiers) {
    const FixedPoint p = pagePointOf(point);
    const Fixed s = viewScaleOf(originView);
    // Page distance times view scale gives pixels: 6 page units off the centre make 12 pixels at
    // scale 2.0 and turn the item, but only 6 at scale 1.0.
    const double dv = std::fabs(double(p.v) - centrePage.v) / 65536.0 * (s / 65536.0);
    const double dh = std::fabs(double(p.h) - centrePage.h) / 65536.0 * (s / 65536.0);
    // Each axis is tested alone, so 8 pixels off on both stays in the zone. The callers read
    // active after this call.
    active = dv > kRotateDeadZonePixels || dh > kRotateDeadZonePixels ? 1 : 0;
    if (!active) return startAngle;
    // Counter-clockwise on the screen, whose vertical axis grows downwards.
    const double radians = std::atan2(double(centrePage.v) - p.v, double(p.h) - centrePage.h);
    const double degrees = radians * 180.0 / M_PI;
    return constrainTrackAngle(static_cast<Fixed>(std::lround(degrees * 65536.0)), modifiers);
}

FixedRect ItemRotateTracker::turnedBounds(Fixed to) {
    rotateItemLive(itemOrGroup, to, centrePage);
    const FixedRect bounds = trackedBounds(itemOrGroup);
    // Has to follow the measuring, since it puts the item back to its start state.
    applyItemEditState(Handle{});
    return bounds;
}

const TrackerPoint* ItemRotateTracker::currentPoint(TrackerPoint* out) {
    MouseTracker::currentPoint(out);
    if (!stepped) return out;
    const uint16_t modifiers = liveModifiers();
    scaleFlag = (modifiers & kEventControl) ? 1 : 0;
    // Kept before angleFor overwrites active, so that crossing the zone's edge redraws even when
    // the angle hardly changes.
    const uint8_t wasActive = active;
    angle = angleFor(*out, modifiers);
    const bool moved = std::abs(int64_t{angle} - drawnAngle) > kRotateRedrawStep;
    if (!moved && wasActive == active && (shown || !active)) return out;
    if (liveItemDrag) {
        live = 1;
        SetCursorById(kLiveRotateCursor);
        rotateItemLive(itemOrGroup, angle, centrePage);
        drawnAngle = angle;
        shown = active;
        redrawItem(itemOrGroup, kItemChangedEvent, nullptr, 0, 0, 0, 0);
        if (currentView) redrawItem(currentView, itemOrGroup, 0, 0);
        return out;
    }
    // Comes before the new bounds are stored, while drawnBounds still tells where the last outline
    // was drawn.
    drawTrackingOutline(drawnBounds, spread, 1);
    currentBounds = turnedBounds(angle);
    drawTrackingOutline(currentBounds, spread, 0);
    drawnBounds = currentBounds;
    drawnAngle = angle;
    shown = active;
    restAfterPass();
    return out;
}

void ItemRotateTracker::leaveView() { drawTrackingOutline(drawnBounds, spread, 1); }

int32_t ItemRotateTracker::end() {
    if (beginRefused) return 0;
    drawTrackingOutline(drawnBounds, spread, 1);
    if (stepped) {
        TrackerPoint released;
        // Calls the base version because this class's own override would run another drawing pass.
        MouseTracker::currentPoint(&released);
        angle = angleFor(released, liveModifiers());
    }
    // A release back inside the zone clears active and so turns nothing, whatever was shown during
    // the drag.
    const bool turn = stepped && active && angle != startAngle;
    // Live passes turned from the start state; the release's angle is put on it once more.
    if (editStateBuilt) applyItemEditState(Handle{});
    if (turn) {
        // The step records the start state: a release that turns nothing leaves none.
        openTrackerUndo(itemOrGroup);
        raiseHook(kHookRotateUndoOpen);
        rotateItemTo(itemOrGroup, angle, centrePage);
        applied = 1;
    }
    // Cleared only after the final turn, which starts from this state; resetting the flag keeps
    // the destructor from clearing it again.
    if (editStateBuilt) {
        clearItemEditState();
        editStateBuilt = 0;
    }
    if (itemOrGroup->parent && itemOrGroup->parent->kind == kItemGroup)
        recalcGroupBounds(itemOrGroup->parent, true, false);
    redrawItem(itemOrGroup, kItemChangedEvent, nullptr, 1, 0, 0, 1);
    if (originView) redrawItem(originView, itemOrGroup, 0, 0);
    raiseHook(kHookRotateEnds);
    // A tool chosen for one rotation gives way to the tool it was chosen from.
    if (applied && toolToRestore != pendingTool) selectTool(toolToRestore, 0);
    finishTracking();
    return 0;
}

int16_t rotateCurrentItem(LayoutView* view, FixedPoint centre, const TrackerPoint* press) {
    ItemObject* item = view ? view->currentItem() : nullptr;
    if (!item) return 0;
    DrawingPort* port = view->port();
    ItemRotateTracker tracker(view, item, port ? port->window : 0, centre);
    if (press) {
        // Set before track(), because begin() takes the start point from it.
        tracker.pressPoint = *press;
        tracker.hasPressPoint = 1;
    }
    return static_cast<int16_t>(tracker.track());
}
