/*
 * Holds what the item trackers share during a drag: turning mouse travel into page points,
 * autoscrolling, showing and removing the outline with its ruler marks, judging a drop and
 * bracketing the undo step. The constructor records the scroll position that later conversions
 * measure from, and a captured tracking state must exist before a drop can be refused. Flags on
 * the tracker make the paired operations safe to repeat, and finishing or destroying it closes an
 * undo step still open. A few globals carry the drag's mode beyond the tracker.
 */
#include "items/ui/tracker_base.h"
#include "items/ui/tracking_feedback.h"

#include <algorithm>
#include <cstdlib>

#include "document/layout_view.h"
#include "items/item_attributes.h"
#include "items/item_object.h"
#include "items/item_property_tables.h"
#include "items/item_queries.h"
#include "items/item_structure.h"
#include "modules/app_preferences.h"
#include "modules/hook_bus.h"
#include "panes/item_pane.h"
#include "toolbox/alerts.h"
#include "toolbox/device_context.h"
#include "toolbox/drawing_port.h"
#include "toolbox/fixed_math.h"
#include "toolbox/interface_requests.h"
#include "toolbox/ui/input_timeline.h"
#include "toolbox/clock.h"
#include "toolbox/ui/window_messages.h"
#include "toolbox/ui/windows.h"
#include "undo/item_replace_records.h"
#include "undo/undo_stack.h"
#include "document/view_control.h"
#include "view/layout_content_control.h"
#include "view/layout_scroll_bars.h"
#include "view/layout_view_geometry.h"
#include "view/view_scrolling.h"
#include "view/layout_window_proc.h"
#include "view/ruler_marks.h"

uint8_t liveItemDrag = 0;
ItemObject* incomingDragItem = nullptr;
int16_t rulerMarksSuppressed = 0;
uint8_t liveGeometryDrag = 0;
int16_t toolToRestore = 0;
uint16_t trackModifiers = 0;

namespace {
constexpr Fixed kOne = 0x10000;
// Falls back to 1.0 without a view or with a scale of zero or less, so callers can divide by the
// result.
Fixed scaleOf(const LayoutView* view) { return view && view->viewScale() > 0 ? view->viewScale() : kOne; }
}  // namespace

bool TrackerBase::overAnotherView(TrackerPoint point) const {
    if (!window) return false;
    SysPoint screen{point.h, point.v};
    ClientToScreen(window, &screen);
    SysPoint client{0, 0};
    const LayoutContentControl* content = contentControlUnder(screen, &client);
    return content && content->view() != originView;
}

// Alt counts only together with Shift; alone it leaves the drag free.
int16_t constraintModeOf(uint16_t modifiers) {
    if (!(modifiers & kEventShift)) return kConstraintFree;
    return (modifiers & kEventAlt) ? kConstraintShiftOption : kConstraintShift;
}

void setTrackModifiers(uint16_t modifiers) { trackModifiers = modifiers; }

uint16_t trackModifiersFor(uint16_t modifiers, const ItemObject* item, uint8_t /*part*/) {
    if (!item) return modifiers;
    const int16_t index = static_cast<int16_t>(itemPropertyIndex(item));
    if (itemPropertyBit0(index) || itemPropertyBit1(index))
        modifiers = static_cast<uint16_t>(modifiers & ~(kEventShift | kEventAlt));
    // Comes after the masking above, so an item of this shape keeps Shift even when its properties
    // have just stripped both keys.
    if ((item->shapeCode & kShapeSelectorMask) == 2) modifiers |= kEventShift;
    return modifiers;
}

int32_t askToolShape(int16_t tool) {
    if (countHookHandlers(kHookToolShapeGate) < 1) return 0;
    // Zeroed first, so the answer is 0 if no handler fills it in, the same as when the gate has no
    // handlers.
    ToolShapeBlock block{};
    block.tool = tool;
    callHookHandlers(-1, kHookToolShape, &block, 0, nullptr);
    return block.answer;
}

TrackerBase::TrackerBase(LayoutView* view, ItemObject* item, uint8_t optionFlag, HWND window, int16_t endMessage,
                         int16_t movementThreshold)
    : MouseTracker(view, window, endMessage, movementThreshold), item(item), itemOrGroup(item), optionFlag(optionFlag) {
    if (view) startScrollH = view->horizontalScroll, startScrollV = view->verticalScroll;
    // The drag's own marks take the place of the mouse's.
    if (view) updateViewMarker(*view, kMarkerHide);
}

TrackerBase::~TrackerBase() {
    // Covers a tracker destroyed before finishTracking ran; after it, undoOpened is already 0 and
    // this does nothing.
    closeTrackerUndo();
    if (stateCaptured) disposeTrackedItemState(&trackedState);
}

int16_t TrackerBase::pollEnd() { return MouseStillDown() ? 0 : kEndWhenButtonUp; }

bool TrackerBase::captureTrackingState(ItemObject* target, int32_t mode) {
    if (stateCaptured) disposeTrackedItemState(&trackedState);
    // A module's answer is not a refusal: only a limit that could not be made is.
    const bool held = captureTrackedItem(target, mode, &trackedState, nullptr, 0) != memFullErr;
    // Set even when the capture ran out of memory, so that the state is still disposed of and
    // checkDropPosition still consults it.
    stateCaptured = 1;
    if (!held) ShowErrorMessage(int32_t(uint8_t(memFullErr)));
    return held;
}

// Returns 0 when the position is accepted, and also when no state was captured. refusalCode
// changes only on a refusal, so it keeps the last reason after the item returns to an allowed
// place. A message from the check takes precedence over the reason derived from the code.
uint16_t TrackerBase::checkDropPosition(ItemObject* target) {
    if (!stateCaptured) return 0;
    int16_t message = 0;
    const uint16_t code = trackedItemCode(target, &trackedState, 0, &message);
    if (code != 0) refusalCode = message != 0 ? static_cast<uint16_t>(message) : trackReason(code);
    return code;
}

// The action encloses the group, and closeTrackerUndo ends them in the reverse order. Later calls
// during the same drag do nothing, so all its steps fall into one undo action.
void TrackerBase::openTrackerUndo(ItemObject* undoItem) {
    if (undoOpened) return;
    beginUndoAction(kItemReplaceKind, 0);
    beginUndoGroup(kItemReplaceKind, 0, undoItem);
    undoOpened = 1;
}

void TrackerBase::closeTrackerUndo() {
    if (!undoOpened) return;
    endUndoGroup();
    endUndoAction();
    undoOpened = 0;
}

// Redirects only item to the group's first member; itemOrGroup keeps what the constructor was
// given.
void TrackerBase::trackConstrainedGroupLeader() {
    if (!isInConstrainedGroup(item)) return;
    ItemObject* group = item->kind == kItemGroup ? item : item->parent;
    if (group && !group->members.empty()) item = group->members.front();
}

// Adds the scrolling since the drag began to the mouse's travel, so the item stays under the mouse
// while the view moves. At a scale of 2.0, 30 pixels of mouse travel plus 10 scrolled give 20
// points from startPagePoint.
FixedPoint TrackerBase::pagePointOf(TrackerPoint point) const {
    const Fixed s = scaleOf(originView);
    const int64_t scrolledV = originView ? int64_t{originView->verticalScroll} - startScrollV : 0;
    const int64_t scrolledH = originView ? int64_t{originView->horizontalScroll} - startScrollH : 0;
    // The clamp to 16 bits keeps the multiplication by kOne below within a 32-bit Fixed.
    const int32_t dv = clampToShort(point.v - startMousePoint.v + scrolledV);
    const int32_t dh = clampToShort(point.h - startMousePoint.h + scrolledH);
    // A travel, not a position: divided by the scale alone, whichever point the view
    // scales about.
    const FixedPoint travel{FixedDivide(Fixed(dv) * kOne, s), FixedDivide(Fixed(dh) * kOne, s)};
    return {startPagePoint.v + travel.v, startPagePoint.h + travel.h};
}

// Also keeps the autoscroll's clock: outsideSince holds the tick at which the mouse went outside,
// and -1 otherwise. Right and bottom are exclusive, an empty content rectangle never scrolls, and
// a mouse over another view counts as inside.
bool TrackerBase::pointNeedsScroll(TrackerPoint point) {
    const IntRect r = originView ? viewContentRect(*originView) : IntRect{};
    const bool outside = r.right > r.left && r.bottom > r.top &&
                         (point.h < r.left || point.h >= r.right || point.v < r.top || point.v >= r.bottom) &&
                         !overAnotherView(point);
    if (!outside) outsideSince = -1;
    else if (outsideSince < 0) outsideSince = TickCount();
    return outside;
}

bool TrackerBase::autoscrollTowards(TrackerPoint point) {
    // pointNeedsScroll must run first, since it sets the outsideSince that the delay is measured
    // from.
    if (!pointNeedsScroll(point) || !originView || int64_t{TickCount()} - outsideSince <= kAutoscrollDelayTicks)
        return false;
    // An item's drag scrolls as a move does (kind 4): the autoscroll's own steps, which
    // grow while the mouse stays outside and start again once it comes back.
    const IntRect r = viewContentRect(*originView);
    // Relative to the content's corner, so a mouse above or left of it gives negative coordinates.
    const IntPoint at{clampToShort(int64_t{point.v} - r.top), clampToShort(int64_t{point.h} - r.left)};
    return autoscrollViewChanged(*originView, kAutoscrollMove, at);
}

void TrackerBase::refreshTrackingFeedback(LayoutView& view, const FixedRect& bounds, int16_t spread) {
    if (!feedback) feedback = std::make_unique<TrackingFeedback>(view, bounds, spread);
    else feedback->refresh(view, bounds, spread);
}

void TrackerBase::drawTrackingFeedback() const {
    if (feedback) feedback->draw();
}

// Pass 0 shows the outline and pass 1 takes it away, through the same draw call. A repeated pass
// returns early, because a second draw would undo the first. Without a port nothing is shown and
// outlineDrawn stays 0, so the matching pass 1 does nothing either.
void TrackerBase::drawTrackingOutline(const FixedRect& bounds, int16_t spread, int pass) {
    if (pass == 0 && outlineDrawn) return;
    if (pass == 1 && !outlineDrawn) return;
    if (pass == 0) {
        LayoutView* view = currentView ? currentView : originView;
        DrawingPort* port = view ? view->port() : nullptr;
        if (!port || !port->dc) return;
        refreshTrackingFeedback(*view, bounds, spread);
    }
    // Taken away as it was shown, in the view it was shown in: the mouse may be over
    // another view by then.
    drawTrackingFeedback();
    outlineDrawn = pass == 0 ? 1 : 0;
    outlineView = pass == 0 ? feedback->view() : nullptr;
    // The rulers mark the outline's extent with it: its corners in view pixels, taken away
    // where they were drawn.
    if (pass == 0) {
        const IntRect at = feedback->extent();
        extentMarks[0] = {at.top, at.left};
        // The extent's right and bottom are exclusive: one from 100 to 200 is marked at 100 and
        // 199.
        extentMarks[1] = {clampToShort(int32_t{at.bottom} - 1), clampToShort(int32_t{at.right} - 1)};
        LayoutView* view = feedback->view();
        // Remembering the view means the marks are removed even if the rulers or
        // rulerMarksSuppressed change while they are shown.
        extentMarksView = (view->viewFlags & kViewRulers) && !rulerMarksSuppressed ? view : nullptr;
        if (extentMarksView) showItemRulerMarks(*view, extentMarks[0], extentMarks[1]);
    } else if (extentMarksView) {
        showItemRulerMarks(*extentMarksView, extentMarks[0], extentMarks[1]);
        extentMarksView = nullptr;
    }
}

// Blocks until the drag's mode is decided: true once the button has been held near the press for
// the delay, false on release, on leaving the rectangle or with the preference off.
bool TrackerBase::restsUntilLive() {
    if (!(appPreferenceByte(kPrefLiveDragByte) & kPrefLiveDragBit)) return false;
    const uint32_t delay = preferenceWord(appPreferences(), kPrefLiveDragDelay);
    const int32_t width = GetSystemMetrics(SM_CXDOUBLECLK), height = GetSystemMetrics(SM_CYDOUBLECLK);
    // The rectangle lies around the press (the tracker's window points), on the screen.
    SysPoint press{startPoint.h, startPoint.v};
    if (window) ClientToScreen(window, &press);
    const uint32_t start = TickCount();
    while (MouseStillDown()) {
        SysPoint at{0, 0};
        MouseLocation(&at);
        // Half the size on either side of the press: a width of 4 allows 2 pixels each way. Tested
        // before the delay, so a mouse found outside never goes live, however long it has rested.
        if (std::abs(at.x - press.x) > width / 2 || std::abs(at.y - press.y) > height / 2) return false;
        // The unsigned difference stays right when the tick count wraps.
        if (TickCount() - start >= delay) return true;
        ClockWaitTicks(1);
    }
    return false;
}

void TrackerBase::restAfterPass() {
    // A pass that moved the feedback rests this long (ticks) unless the measurements follow.
    constexpr uint32_t kPassRestTicks = 2;
    if (appPreferenceByte(kPrefLiveMeasurementsByte) & kPrefLiveMeasurementsBit) refreshItemPane(-1, 0);
    else ClockWaitTicks(kPassRestTicks);
}

void TrackerBase::step() {
    // The base class's step runs first; stepped then records that at least one has completed.
    MouseTracker::step();
    stepped = 1;
}

void TrackerBase::finishTracking() {
    liveItemDrag = 0;
    SetCursorById(kToolCursor);
    // The tracker's own group and action end before the scope that surrounds them.
    closeTrackerUndo();
    actionScope.end();
    trackingActive = 0;
}
