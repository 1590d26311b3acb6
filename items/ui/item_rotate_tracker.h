// The tracker that turns the current item (or the group standing for it) about the point
// the rotation tool was pressed at: the angle follows the direction from that centre to
// the mouse, and within 10 pixels of the centre the item keeps its angle. While the button
// is held the turned outline follows (in live mode the item itself); the release makes the
// rotation one undoable step. Window thread only.
#pragma once

#include <cstdint>

#include "items/ui/tracker_base.h"
#include "toolbox/record_layout.h"

class ItemObject;
class LayoutView;

// The rotation tool's code in currentTool.
constexpr int16_t kRotationTool = 14;
// The cursors of a rotation: the tool's while the outline turns, the live one.
constexpr int32_t kRotateCursor = 26;
constexpr int32_t kLiveRotateCursor = 46;
// The mouse must be farther than this (pixels, on either axis) from the centre to turn.
constexpr double kRotateDeadZonePixels = 10.0;
// Angle changes of this much or less (1/65536 degree) redraw nothing.
constexpr Fixed kRotateRedrawStep = 100;

// Hooks raised around a rotation, to all modules with handlers: 409 before anything (a
// module sets veto to refuse), 882 once undo is open, 883 at the end unless refused.
enum : int16_t { kHookRotateBegins = 409, kHookRotateUndoOpen = 882, kHookRotateEnds = 883 };
#define ROTATE_HOOK_BLOCK_FIELDS(FIELD)   \
    FIELD(reserved, 0, uint32_t[2], swap) \
    FIELD(item, 8, uint32_t, swap)        \
    FIELD(more, 12, uint32_t, swap)       \
    FIELD(veto, 16, uint8_t, keep)        \
    FIELD(spare, 17, uint8_t[7], keep)
GALLEY_RECORD(RotateHookBlock, 24, ROTATE_HOOK_BLOCK_FIELDS)

// The angle a rotation pass takes: with Shift the raw angle snapped to the nearest 45
// degrees, else as it is; always within 0 (inclusive) to 360 degrees.
Fixed constrainTrackAngle(Fixed rawAngle, uint16_t modifiers);
// The item's rotation (Fixed degrees).
Fixed itemAngle(const ItemObject* item);
// Turns the item to `angle` about centre, from the state the drag started in (the item
// edit state): the live pass and the final step alike.
void rotateItemLive(ItemObject* item, Fixed angle, FixedPoint centre);
void rotateItemTo(ItemObject* item, Fixed angle, FixedPoint centre);

class ItemRotateTracker : public TrackerBase {
public:
    // centre is the page point of the press.
    ItemRotateTracker(LayoutView* view, ItemObject* item, HWND window, FixedPoint centre);
    ~ItemRotateTracker() override;

    bool begin() override;
    const TrackerPoint* currentPoint(TrackerPoint* out) override;
    int32_t end() override;
    bool acceptView(LayoutView* view) override { return view == originView; }
    void leaveView() override;

    uint8_t live = 0;
    FixedPoint centrePage;
    Fixed startAngle = 0, drawnAngle = 0, angle = 0;
    uint8_t scaleFlag = 0;
    uint8_t vetoed = 0;
    uint8_t active = 0;      // the mouse is out of the centre's zone
    uint8_t shown = 0;       // the outline (live: the item) shows a turned state
    uint8_t applied = 0;     // the release turned the item
    uint8_t editStateBuilt = 0;
    uint8_t beginRefused = 0;
    TrackerPoint pressPoint;
    uint8_t hasPressPoint = 0;
    int16_t spread = 0;

private:
    void raiseHook(int16_t hook);
    // The angle of a mouse point from the centre, or the start angle inside the zone.
    Fixed angleFor(TrackerPoint point, uint16_t modifiers);
    // The outline of the item turned to `to`, the item put back after.
    FixedRect turnedBounds(Fixed to);
};

// Turns the view's current item about the press (the rotation tool's press). Answers the
// tracking loop's end code.
int16_t rotateCurrentItem(LayoutView* view, FixedPoint centre, const TrackerPoint* press);
