// The tests a press in the layout view passes before any tracker is made: whether it
// completes a double-click, whether it scrolls the view with the grabber hand, and whether
// it is a zoom click. They read the press from eventRecord (its point in the view's local
// pixels). Window thread only.
#pragma once

#include <cstdint>

#include "toolbox/record_layout.h"

class ItemObject;
struct ItemHitRecord;
struct LayoutEventRecord;
class LayoutView;

// The double-click memory: the time (ticks) and point of the last first press.
extern uint32_t lastClickTime;
extern int32_t lastClickPointH, lastClickPointV;
// The command a double-click gives, when it is enabled.
constexpr int16_t kDoubleClickCommand = 501;
// The system's double-click width and height (GetUiMetric).
constexpr int32_t kDoubleClickWidthMetric = 36, kDoubleClickHeightMetric = 37;
// The modifier bits the tests look at together.
constexpr uint16_t kClickModifierMask = 0x2C;

// Whether the press completes a double-click (then command 501 has run); reset clears the
// memory and answers false. A press that does not becomes the first of a new pair.
bool handleDoubleClick(LayoutView* view, int32_t ignored, bool reset);
// Whether the press scrolls the view with the grabber hand: Alt alone, not the zoom tool
// (3) and not turned off by the preference, unless it lies on a handle of the current item.
bool clickStartsHandScroll(const LayoutEventRecord& event, LayoutView* view, bool convert);
// Steps 2 to 4 of the grabber and zoom tests, once their gates passed: true without a
// current item the view's filter or document takes, or off its handles.
bool pressLeavesTheItem(const LayoutEventRecord& event, LayoutView* view, bool convert);
// The time (ticks) of the last press on a path point that only selected it.
extern uint32_t lastPathPressTime;
// A press on a point of the current item's path drags it when the button is still down
// this many ticks after the press.
constexpr uint32_t kPathPointHoldTicks = 10;
// Whether a press on a path point is held long enough to drag the point. A press let go
// sooner only selects it; a second such press within the double-click time issues
// command 501 when it is enabled.
bool pathPointPressHeld();
// Whether the property record of a plain rectangle (shape code 5) forbids dragging the
// plain handle hit: its first test allows only the top and bottom middle handles (2 and
// 7), its second only the middle left and right ones (4 and 5). A forbidden handle shows
// the forbidden-handle cursor, and a press on it does nothing.
bool handleForbiddenByProperty(const ItemObject* item, const ItemHitRecord& hit);
// Set while the space-bar handle loop runs (the handles of the current item dragged one
// after another while the space bar is held).
extern uint8_t spaceBarLoopActive;

// Whether the press is a zoom click: Control, or Control with Alt (with the preference,
// the space bar held too), unless it lies on a handle of the current item.
bool zoomClickApplies(LayoutView* view, const LayoutEventRecord& event, bool convert);
// Sets snapLocation from the press: the spread whose band holds the event point.
void snapEventPoint(const LayoutView& view, const LayoutEventRecord& event);
// Waits while the button is held: true once the mouse leaves the double-click rectangle
// around the press (a drag), false when the button comes up first.
bool waitForDrag(LayoutView* view, int32_t, int32_t);

// Hook 571: a press is about to go to an item; a module clears allowed to refuse it.
constexpr int16_t kHookItemClick = 571;
#define ITEM_CLICK_HOOK_BLOCK_FIELDS(FIELD) \
    FIELD(reserved, 0, uint32_t[2], swap)   \
    FIELD(item, 8, uint32_t, swap)          \
    FIELD(allowed, 12, uint8_t, keep)       \
    FIELD(fill, 13, uint8_t[3], keep)
GALLEY_RECORD(ItemClickHookBlock, 16, ITEM_CLICK_HOOK_BLOCK_FIELDS)
// Whether a press may go to the item: null and items the registry does not know may;
// an item whose property record makes it unselectable may not; else hook 571 decides.
bool itemClickAllowed(const ItemObject* item);

// Hook 49: a creation tool's press is about to make an item; a module sets refused to
// take the press itself, and nothing is made.
constexpr int16_t kHookCreationPress = 49;
#define CREATION_PRESS_HOOK_BLOCK_FIELDS(FIELD) \
    FIELD(reserved, 0, uint32_t[2], swap)       \
    FIELD(refused, 8, uint8_t, keep)            \
    FIELD(fill, 9, uint8_t[7], keep)
GALLEY_RECORD(CreationPressHookBlock, 16, CREATION_PRESS_HOOK_BLOCK_FIELDS)
// Whether a module takes a creation tool's press (hook 49, when it has handlers).
bool moduleTakesCreationPress();

// Preference byte 31 bit 0x04: a zoom click needs the space bar too.
constexpr int32_t kPrefZoomNeedsSpaceByte = 31;
constexpr uint8_t kPrefZoomNeedsSpaceBit = 0x04;
