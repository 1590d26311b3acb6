// The tracker that drags a handle of the current item: a box's resize handles reshape its
// bounds (Shift keeps the proportion, Control scales a group's members with it) and a
// straight line's handles move its ends (Shift keeps the angle to 45 degrees). While the
// button is held only an outline follows the mouse (in live mode the item itself); the
// release makes the change one undoable step, once the item's limits allow it. Window
// thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "items/item_edit_state.h"
#include "items/item_hit_testing.h"
#include "items/ui/tracker_base.h"
#include "pictures/boxes/picture_placement.h"

class BezierPointDrag;
class ItemObject;
class LayoutView;

// The cursor of a handle drag.
constexpr int32_t kResizeCursor = 4;
constexpr int32_t kLiveResizeCursor = 44;
// Hooks raised after a resize, by the kind of the item: a module's item (with the scale
// flag), a text box, a picture box, a group (with the scale flag).
enum : int16_t { kHookModuleItemResized = 110, kHookTextBoxResized = 405, kHookPictureBoxResized = 526,
                 kHookGroupResized = 905 };
#define RESIZE_HOOK_BLOCK_FIELDS(FIELD)     \
    FIELD(reserved, 0, uint32_t[2], swap)   \
    FIELD(item, 8, uint32_t, swap)          \
    FIELD(scaled, 12, int32_t, swap)        \
    FIELD(more, 16, uint32_t[2], swap)
GALLEY_RECORD(ResizeHookBlock, 24, RESIZE_HOOK_BLOCK_FIELDS)
// Tells the modules that the item was resized, by its kind, with the layout busy (nothing
// without handlers of the kind's hook).
void raiseItemResizedHook(ItemObject* item, int16_t scaled);

// Hook 463, raised when a resize begins: the tracked item at +8, the rest zero.
constexpr int16_t kHookResizeBegins = 463;
#define RESIZE_BEGIN_HOOK_BLOCK_FIELDS(FIELD) \
    FIELD(reserved, 0, uint32_t[2], swap)     \
    FIELD(item, 8, uint32_t, swap)            \
    FIELD(more, 12, uint32_t[9], swap)
GALLEY_RECORD(ResizeBeginHookBlock, 48, RESIZE_BEGIN_HOOK_BLOCK_FIELDS)
// Hook 655, raised after it: a module that draws the drag's feedback itself sets
// `drawsFeedback`, and the tracker then draws no outline.
constexpr int16_t kHookResizeFeedback = 655;
#define RESIZE_FEEDBACK_HOOK_BLOCK_FIELDS(FIELD) \
    FIELD(reserved, 0, uint32_t[2], swap)        \
    FIELD(item, 8, uint32_t, swap)               \
    FIELD(drawsFeedback, 12, uint8_t, keep)      \
    FIELD(spare, 13, uint8_t[3], keep)
GALLEY_RECORD(ResizeFeedbackHookBlock, 16, RESIZE_FEEDBACK_HOOK_BLOCK_FIELDS)

class ItemResizeTracker : public TrackerBase {
public:
    // hit names the handle (its vertex: the handle number, 1 to 8, or a line's end, 1 or
    // 2), or a point of a free shape's own path (part 2), which a point drag moves; value
    // is kept and not read.
    ItemResizeTracker(LayoutView* view, ItemObject* item, bool memberMove, HWND window, int32_t value,
                      const ItemHitRecord& hit);
    ~ItemResizeTracker() override;

    bool begin() override;
    // One pass: the outline (live: the item) follows the handle.
    const TrackerPoint* currentPoint(TrackerPoint* out) override;
    int32_t end() override;
    bool acceptView(LayoutView* view) override { return view == originView; }
    void leaveView() override;

    ItemHitRecord hitRecord;
    int32_t value;
    int16_t scaleFlag = 0;
    uint8_t noConstraint = 0;  // the item's record makes Shift constrain nothing
    uint8_t lineDrag = 0;
    uint8_t beginRefused = 0;
    uint8_t editStateBuilt = 0;
    uint8_t applied = 0;  // the release changed the item
    uint8_t moduleDrawsFeedback = 0;  // a module answered hook 655
    TrackerPoint pressPoint;
    uint8_t hasPressPoint = 0;
    int16_t spread = 0;
    // The point is the one just added to a shape being placed: its drag pulls out the
    // point's control handles.
    uint8_t placing = 0;
    std::unique_ptr<BezierPointDrag> pointDrag;

private:
    bool beginPointDrag();
    // Reshapes the item for the mouse point in the pass's constraint and scale mode; false
    // (the item back at the last accepted point) when its limits refuse the result.
    bool reshapeTo(TrackerPoint point);
    FixedRect shapeBounds() const;
    // The outline of the bounds drawn (pass 0) or taken away (pass 1), unless a module
    // draws the feedback itself.
    void outline(const FixedRect& bounds, int pass);
    // What the undo step records: the item, or the group of a constrained member.
    ItemObject* undoItem() const;

    TrackerShapeRecord startRecord_;
    TrackerShapeRecord record_;
    // The picture's place at the start, which a resize with Control scales with the box.
    PicturePlacementAtStart pictureStart_;
    FixedPoint handleStart_{0, 0};
    FixedPoint accepted_{0, 0};
    FixedPoint target_{0, 0};
};

// Drags the handle the hit names on the view's current item (the content control's
// press on a handle). Answers the tracking loop's end code.
int16_t resizeCurrentItem(LayoutView* view, const ItemHitRecord& hit, const TrackerPoint* press);
