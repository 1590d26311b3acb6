// The content tool's drag of a picture inside its box: the picture follows the mouse while
// the box stays put, its offsets held to the range that keeps it reachable, and the whole
// drag is one undo group on the box. Window thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "colour/ui/mouse_tracker.h"
#include "document/view_registry.h"
#include "geometry/fixed_matrix.h"
#include "geometry/region_ref.h"
#include "toolbox/object_refs.h"
#include "toolbox/platform_types.h"
#include "toolbox/record_layout.h"
#include "toolbox/render_canvas.h"
#include "toolbox/types.h"

class ItemObject;
class LayoutView;
class PictureBoxItem;
class PictureContent;
class UndoGroupScope;

// Hooks of the drag (target -1): it starts, before and after each step, it ends. Points
// are the mouse in the window's client pixels as 16.16 values; before a step a module
// may change both, and sets pageChanged when it changed the page.
enum : int16_t {
    kHookPictureDragStarts = 359,
    kHookPictureDragStep = 360,
    kHookPictureDragStepDone = 361,
    kHookPictureDragEnds = 362,
};
#define PICTURE_DRAG_EDGE_HOOK_BLOCK_FIELDS(FIELD) \
    FIELD(reserved, 0, uint32_t[2], swap)          \
    FIELD(point, 8, FixedPoint, swap)              \
    FIELD(view, 16, uint32_t, swap)
GALLEY_RECORD(PictureDragEdgeHookBlock, 20, PICTURE_DRAG_EDGE_HOOK_BLOCK_FIELDS)
#define PICTURE_DRAG_STEP_HOOK_BLOCK_FIELDS(FIELD) \
    FIELD(reserved, 0, uint32_t[2], swap)          \
    FIELD(box, 8, uint32_t, swap)                  \
    FIELD(view, 12, uint32_t, swap)                \
    FIELD(current, 16, FixedPoint, swap)           \
    FIELD(previous, 24, FixedPoint, swap)          \
    FIELD(pageChanged, 32, uint8_t, keep)          \
    FIELD(fill, 33, uint8_t[3], keep)
GALLEY_RECORD(PictureDragStepHookBlock, 36, PICTURE_DRAG_STEP_HOOK_BLOCK_FIELDS)

// A press of the content tool on the view's current item, a picture box with a picture,
// at the point (client coordinates of the window): the picture slides by the mouse's
// movement over the view scale, taken into the box's own frame (its turn and skew), until
// the button comes up. A locked content, a press released without moving, or a drag that
// ends where it began records nothing, nor does a drag of a picture that cannot be shown
// and of which no preview can be made; a module that deletes the box or takes its picture
// during a step ends the drag. Answers whether the picture moved.
// The other boxes of the layout that show the same picture through a shared picture item
// of its project take the new offsets at each step with it, in the same undo step.
// With the live-measurements preference each step that moves the picture has the item
// palette show its new offsets (pane code -2). With the live-drag preference a runaround
// made from the picture follows it at each step, and the text around the box flows anew
// as it goes; without it the text flows once, as the drag ends.
constexpr int16_t kItemPaneLiveOffsets = -2;
bool trackPictureInBox(LayoutView* view, HWND window, SysPoint press);

// The drag itself, once the mouse has moved from the press: begin opens the undo group
// and raises hook 359, each pass (currentPoint) moves the picture and shows the box, with
// the sharing boxes the view shows, at once through one item snapshot of them all, end
// closes the group and raises hook 362. The box and
// its content are checked by trackPictureInBox before it is made.
class PictureContentTracker final : public MouseTracker {
public:
    PictureContentTracker(LayoutView* view, HWND window, PictureBoxItem* box, PictureContent* content,
                          SysPoint press, SysPoint firstMove);
    ~PictureContentTracker() override;
    // The tracking loop of this drag: passes until the button comes up, the mouse read
    // only by each pass and the button poll (no window or view probes, which would poll
    // it again between passes: the drag stays in its view's window).
    int16_t track() override;
    bool begin() override;
    const TrackerPoint* currentPoint(TrackerPoint* out) override;
    int32_t end() override;
    int16_t pollEnd() override;
    bool acceptView(LayoutView*) override { return true; }
    // Whether the picture ended somewhere else than it began.
    bool moved() const { return moved_; }

private:
    struct ContentChange;
    struct DragState;
    void pass();
    bool boxStays() const;
    bool viewStays() const;

    LayoutView* view_;
    PictureBoxItem* box_;
    PictureContent* content_;
    const ObjectRef boxRef_;
    const ViewHandle viewHandle_;
    SysPoint press_, now_, last_;
    double scale_ = 0;
    Fixed startAcross_ = 0, startDown_ = 0;
    FixedMatrix toBox_{};
    FixedPoint boxOrigin_{};
    RegionRef wrapBefore_{};
    bool stays_ = true, moved_ = false, begun_ = false, firstPass_ = true;
    // The live-drag preference: the text around the box flows at each step of the drag.
    bool liveTextFlow_ = false;
    std::unique_ptr<UndoGroupScope> group_;
    std::unique_ptr<DragState> state_;
    // The view pixels drawn at the last step: the pushed box and the sharing boxes the view
    // shows, each step drawn into one off-screen image of them all.
    std::vector<CanvasRect> drawnArea_;
    // The other boxes that show the picture, each checked before it is touched: a module
    // told of a step may delete one.
    struct Sharer {
        PictureBoxItem* box;
        ObjectRef ref;
        const void* content;
        RegionRef wrapBefore;
        bool stays() const;
    };
    std::vector<Sharer> sharers_;
    // The box and the sharing boxes given drawn at once; a box a module deleted while
    // another was drawn is passed over, and a closed view ends the drawing.
    void showTogether(const std::vector<const Sharer*>& others);
    std::unique_ptr<ContentChange> change_;
};

// The area a dragged picture uncovers, from the rectangle it was last drawn in (kept
// program-wide, in pixels at the view scale as pictureDrawRect gives it) to the new one,
// cut to the box (the picture never shows outside it) and marked for redrawing in the
// view: both rectangles with redrawBehind, so that the view draws the page and the picture
// there again (answers false); without it the old place less the new (answers true: the
// picture itself must then be drawn in full). The new rectangle becomes the last drawn one.
bool restorePictureArea(LayoutView* view, PictureBoxItem& box, const IntRect& newRect, bool redrawBehind);
// Where the picture was last drawn during the drag in progress.
extern IntRect lastPictureDrawRect;
