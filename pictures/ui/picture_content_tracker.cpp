#include "pictures/ui/picture_content_tracker.h"

#include <algorithm>
#include <cmath>

#include "document/item_notification.h"
#include "document/layout_view.h"
#include "geometry/fixed_matrix.h"
#include "items/item_object.h"
#include "items/picture_box_item.h"
#include "items/picture_content.h"
#include "items/tracker_geometry.h"
#include "modules/hook_bus.h"
#include "pictures/boxes/picture_placement.h"
#include "toolbox/interface_requests.h"
#include "toolbox/object_refs.h"
#include "toolbox/ui/input_timeline.h"
#include "toolbox/ui/windows.h"
#include "undo/item_replace_records.h"
#include "undo/undo_stack.h"
#include "view/view_cursor.h"

namespace {

FixedPoint fixedOf(SysPoint p) { return FixedPoint{Fixed(int64_t{p.y} * 65536), Fixed(int64_t{p.x} * 65536)}; }
SysPoint pointOf(FixedPoint p) {
    const Fixed v = p.v, h = p.h;
    return SysPoint{h >> 16, v >> 16};
}

void raiseEdgeHook(int16_t hook, LayoutView* view, SysPoint at) {
    if (countHookHandlers(hook) <= 0) return;
    PictureDragEdgeHookBlock block{};
    block.point = fixedOf(at);
    block.view = ObjectRefOf(view);
    callHookHandlers(-1, hook, &block, 0, nullptr);
}

// The drag's program-wide state, put back however the drag ends.
struct DragState {
    DragState() { contentDragActive = 1; }
    ~DragState() {
        contentDragActive = 0;
        contentDragBilevel = 0;
        SetCursorById(0);
    }
};

}  // namespace

bool trackPictureInBox(LayoutView* view, HWND window, SysPoint press) {
    ItemObject* item = view ? view->currentItem() : nullptr;
    auto* box = item && item->kind == kItemPictureBox ? dynamic_cast<PictureBoxItem*>(item) : nullptr;
    auto* content = box ? dynamic_cast<PictureContent*>(box->content()) : nullptr;
    if (!content || !content->hasPicture() || pictureContentLocked(*box)) return false;
    // A press released without moving is a click: nothing changes, nothing is recorded.
    SysPoint now = press;
    while (MouseStillDown()) {
        now = MouseInWindow(window);
        if (now.x != press.x || now.y != press.y) break;
    }
    if (now.x == press.x && now.y == press.y) return false;
    const double scale = view->viewScale() / 65536.0;
    if (!(scale > 0)) return false;
    const Fixed startAcross = content->offsetAcross, startDown = content->offsetDown;
    // The mouse's movement is taken into the box's own frame through the inverse of the
    // box's matrix: a turned or skewed box slides its picture along its own axes.
    FixedMatrix toBox;
    ItemGetTransformB(box, &toBox);
    const FixedPoint boxOrigin = transformPoint(0, 0, &toBox);
    UndoGroupScope group(kItemReplaceKind, 0, box);
    DragState state;
    SetCursorById(kCursorGrabber);
    if (window) SetCapture(window);
    raiseEdgeHook(kHookPictureDragStarts, view, press);
    SysPoint last{press.x - 1, press.y - 1};
    PictureDragStepHookBlock step{};
    step.box = ObjectRefOf(box);
    step.view = ObjectRefOf(view);
    // A module told of a step may delete the box or take its picture away: the drag then
    // ends at once, touching neither.
    const ObjectRef boxRef = ObjectRefOf(box);
    const auto boxStays = [&] { return ObjectFromRef(boxRef) == box && box->content() == content; };
    bool stays = true;
    for (bool down = true; down;) {
        // A module may move the points before the step.
        if (countHookHandlers(kHookPictureDragStep) > 0) {
            step.current = fixedOf(now);
            step.previous = fixedOf(last);
            step.pageChanged = 0;
            callHookHandlers(-1, kHookPictureDragStep, &step, 0, nullptr);
            if (!(stays = boxStays())) break;
            now = pointOf(step.current);
            last = pointOf(step.previous);
        }
        if (now.x != last.x || now.y != last.y) {
            last = now;
            // The movement in page points, then in the box's frame.
            const auto pagePoints = [scale](int32_t pixels) {
                return Fixed(std::clamp<double>(std::llround(pixels / scale * 65536.0), -0x7FFFFFFF, 0x7FFFFFFF));
            };
            const FixedPoint moved = transformPoint(pagePoints(now.y - press.y), pagePoints(now.x - press.x), &toBox);
            const int64_t across = int64_t{moved.h} - boxOrigin.h, downwards = int64_t{moved.v} - boxOrigin.v;
            const Fixed a = Fixed(std::clamp<int64_t>(startAcross + across, -0x7FFFFFFF, 0x7FFFFFFF));
            const Fixed d = Fixed(std::clamp<int64_t>(startDown + downwards, -0x7FFFFFFF, 0x7FFFFFFF));
            // Only the box's area is drawn again: the picture never shows outside it.
            if (setPictureOffsets(*box, a, d)) invalidateItemInView(view, box);
            if (countHookHandlers(kHookPictureDragStepDone) > 0) {
                step.current = fixedOf(now);
                step.pageChanged = 0;
                callHookHandlers(-1, kHookPictureDragStepDone, &step, 0, nullptr);
                if (!(stays = boxStays())) break;
            }
        }
        down = MouseStillDown();
        if (down) now = MouseInWindow(window);
    }
    if (window && GetCapture() == window) ReleaseCapture();
    raiseEdgeHook(kHookPictureDragEnds, view, now);
    if (!stays || !boxStays()) return false;
    const bool moved = content->offsetAcross != startAcross || content->offsetDown != startDown;
    // A picture that ended where it began leaves no step to undo.
    if (!moved) group.discard();
    // The text that flows round the box follows the picture's new place, and the document
    // is marked changed only when the picture ends somewhere else.
    if (moved) redrawItem(box, kItemChangedEvent, nullptr, 0, 0, 0, 1);
    return moved;
}
