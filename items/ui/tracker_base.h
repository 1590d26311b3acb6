// The common base of the trackers that change items on a layout window (moving,
// creating, resizing, rotating), and the machinery they share: the constraint mode from
// the modifier keys, the capture and check of the item's limits, the tracking outline,
// the undo that brackets the change, and the program-wide drag flags. A tracker lives on
// the stack of the routine that starts the drag: it is made with the button down, run
// once by trackMouse and destroyed. Window thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "colour/ui/mouse_tracker.h"
#include "items/item_action_scope.h"
#include "items/tracked_item_state.h"
#include "toolbox/types.h"

class ItemObject;
class LayoutView;
class TrackingFeedback;

// The trackers made on a layout window end when the button is released and step once the
// mouse has moved 5 pixels.
constexpr int16_t kItemTrackerThreshold = 5;
// The page of a tracker before its first step.
constexpr int16_t kTrackerNoPage = 2001;
// The cursor of the current tool, put back when a drag ends.
constexpr int32_t kToolCursor = -1;
// The size a new tracker starts its working outline with.
constexpr Fixed kTrackerStartSize = 0xA0000;

// The constraint mode of a drag step: 0 free, 1 with Shift, 2 with Shift and the option
// key (the option key alone is free).
enum : int16_t { kConstraintFree = 0, kConstraintShift = 1, kConstraintShiftOption = 2 };
int16_t constraintModeOf(uint16_t modifiers);

// The program-wide drag flags: while liveItemDrag is set the move tracker moves the real
// item; incomingDragItem is an item dragged in from another document; while
// rulerMarksSuppressed is not 0 the ruler marks are left alone; liveGeometryDrag is set
// by a line-end drag that went live; toolToRestore is the tool to put back after a drag.
extern uint8_t liveItemDrag;
extern ItemObject* incomingDragItem;
extern int16_t rulerMarksSuppressed;
extern uint8_t liveGeometryDrag;
extern int16_t toolToRestore;

// Hook 736, raised to all modules when hook 1 has handlers: a module may name the shape
// of a tool (the answer word, preset 0).
constexpr int16_t kHookToolShape = 736;
constexpr int16_t kHookToolShapeGate = 1;
#define TOOL_SHAPE_BLOCK_FIELDS(FIELD)   \
    FIELD(zero, 0, uint32_t[2], swap)    \
    FIELD(tool, 8, int32_t, swap)        \
    FIELD(answer, 12, int32_t, swap)
GALLEY_RECORD(ToolShapeBlock, 16, TOOL_SHAPE_BLOCK_FIELDS)
// The modules' shape of the tool; 0 when hook 1 has no handlers.
int32_t askToolShape(int16_t tool);

// The modifier keys (the input timeline's bits) the geometry of the drag in progress
// follows; trackModifiersFor gives those of an item's part: an item whose property record
// says so is not constrained (Shift and the option key dropped), and a shape-code-2 line
// always keeps its angle (Shift forced on).
extern uint16_t trackModifiers;
void setTrackModifiers(uint16_t modifiers);
uint16_t trackModifiersFor(uint16_t modifiers, const ItemObject* item, uint8_t part);

class TrackerBase : public MouseTracker {
public:
    TrackerBase(LayoutView* view, ItemObject* item, uint8_t optionFlag, HWND window, int16_t endMessage,
                int16_t movementThreshold);
    ~TrackerBase() override;

    // Button up ends every item tracker.
    int16_t pollEnd() override;

    // Captures the limits of the tracked item (mode 0) into trackedState; false, with the
    // memory message shown, when a limit could not be made: the drag must not go on free
    // of it.
    bool captureTrackingState(ItemObject* target, int32_t mode = 0);
    // Judges the item's geometry against trackedState: 0 when it keeps the limits, else
    // the refusal code (the limit's message word, or the code's low byte), which is kept.
    uint16_t checkDropPosition(ItemObject* target);
    // Closes the undo the tracker opened (its group, then its action).
    void closeTrackerUndo();
    // Opens undo kind 8 for the change of the item (or its topmost group).
    void openTrackerUndo(ItemObject* undoItem);
    // An item of a constrained group is tracked through the group's first member.
    void trackConstrainedGroupLeader();
    // The page point of a mouse point of the tracker's window: the press's page point
    // moved by the mouse's travel and the view's scrolling since, at the view's scale.
    FixedPoint pagePointOf(TrackerPoint point) const;

    // Whether the point (the tracker's window) lies outside the view's content area and
    // not over another layout view (the mouse taken there does not scroll the origin); the
    // tick it first went outside is kept (-1 while inside).
    bool pointNeedsScroll(TrackerPoint point);
    // Whether the point (the tracker's window) lies over the pages of another layout view.
    bool overAnotherView(TrackerPoint point) const;
    // After the mouse has stayed outside the content area for more than 5 ticks, scrolls
    // the view a line towards it on each axis it passed: true when the view moved.
    bool autoscrollTowards(TrackerPoint point);

    // Feedback: the tracking feedback of the outline bounds in the view's port, drawn and
    // removed in pairs (pass 0 shows it in the current view, pass 1 takes it away from the
    // view it was shown in), with the rulers' extent marks.
    void drawTrackingOutline(const FixedRect& bounds, int16_t spread, int pass);
    // Makes the tracker's feedback for the bounds in the view, or refreshes the one it has.
    void refreshTrackingFeedback(LayoutView& view, const FixedRect& bounds, int16_t spread);
    // Draws the feedback into its view's port (nothing before the first refresh).
    void drawTrackingFeedback() const;
    // Live mode's start: with the live-drag preference on, waits at the press while the
    // button is held and the mouse stays within the double-click rectangle around it; true
    // once the preference's delay has passed so (the drag goes live), false when the mouse
    // left the rectangle or the button came up first, or without the preference.
    bool restsUntilLive();
    // After a pass that moved the feedback: the measurements follow the drag when the
    // preference asks; else the pass rests 2 ticks.
    void restAfterPass();

    // The last of end: the live flag off, the tool's cursor back, the undo the tracker
    // opened closed and its action scope ended.
    void finishTracking();

    // Notes that the drag passed the threshold: the feedback follows from then on.
    void step() override;

    FixedPoint currentPagePoint{0, 0};
    FixedPoint offset{0, 0};
    FixedPoint size{0, kTrackerStartSize};
    FixedPoint startOrigin{0, 0};
    FixedRect outlineBounds{0, 0, 0, 0};
    ItemObject* item;
    ItemObject* itemOrGroup;
    ItemActionScope actionScope;
    TrackedItemState trackedState{};
    int16_t pageIndex = kTrackerNoPage;
    TrackerPoint startMousePoint;
    FixedPoint startPagePoint{0, 0};
    FixedRect startBounds{0, 0, 0, 0}, drawnBounds{0, 0, 0, 0}, currentBounds{0, 0, 0, 0};
    int16_t constraintMode = kConstraintFree;
    int16_t lastConstraintMode = kConstraintFree;
    uint16_t refusalCode = 0;
    uint8_t stepKind = 1;
    uint8_t groupFlag = 0;
    uint8_t redrawFlag = 0;
    uint8_t trackingActive = 1;
    uint8_t outlineDrawn = 0;
    uint8_t optionFlag;
    uint8_t dropAllowed = 1;
    uint8_t undoOpened = 0;
    uint8_t stateCaptured = 0;
    uint8_t stepped = 0;
    uint8_t wentLive = 0;  // the drag went live after resting at the press
    int64_t outsideSince = -1;
    // The rulers' extent marks shown with the outline (view pixels) and the view showing
    // them (null while none are).
    IntPoint extentMarks[2]{};
    LayoutView* extentMarksView = nullptr;
    // The view the outline is shown in while outlineDrawn is set.
    LayoutView* outlineView = nullptr;
    // The outline shown while the mouse moves, made at the first pass that shows one.
    std::unique_ptr<TrackingFeedback> feedback;
    // The view's scroll position at the press: the page point under the mouse follows it.
    int32_t startScrollH = 0, startScrollV = 0;
};
// The mouse must stay outside the content area longer than this (ticks) before the view
// scrolls.
constexpr int64_t kAutoscrollDelayTicks = 5;
// The autoscroll kind of an item's drag.
constexpr int32_t kAutoscrollMove = 4;
