#include "panes/tab_drag_tracker.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "document/layout_view.h"
#include "document/project_window_context.h"
#include "document/view_control.h"
#include "items/item_hit_testing.h"
#include "panes/tabs_pane.h"
#include "toolbox/drawing_port.h"
#include "toolbox/ui/input_timeline.h"
#include "toolbox/ui/window_messages.h"
#include "toolbox/ui/dialog_manager.h"
#include "undo/undo_stack.h"
#include "view/view_guide_line.h"

namespace {

// The row of the ruler's marker band the tracked stop is drawn on: the drag moves the stop
// along the strip, however far below it the pointer is over the box.
constexpr int32_t kMarkerRow = 5;

}  // namespace

TabDragTracker::TabDragTracker(TabsPane* pane, LayoutView* view, HWND window)
    : MouseTracker(view, window, kEndWhenButtonUp, kEveryStepMoves), pane(pane) {}

bool TabDragTracker::begin() {
    TabRuler* r = existingTabRuler();
    if (!r || !r->shown() || !r->rulerDialog()) return false;
    TabRulerRecord& rec = r->record();
    column.left = r->columnLeft();
    column.right = Fixed(std::min<int64_t>(int64_t(column.left) + rec.columnWidth, kFixedMax));
    beginUndoAction(7, 0);
    TabEditorBeginDrag(rec, rec.markerKind, rec.fillCharacters, rec.alignCharacter, 0, &saved);
    return true;
}

void TabDragTracker::step() {
    TabRuler* r = existingTabRuler();
    if (!r || !r->rulerDialog() || passPoint == lastPointer) return;
    lastPointer = passPoint;
    TabRulerRecord& rec = r->record();
    const FixedPoint page = pagePointOfPixel(originView, {passPoint.v, passPoint.h});
    lastV = page.v;
    // The pointer is in the window's pixels: the view's pixels start at its content area's
    // left edge and are scrolled by the view's horizontal scroll.
    int64_t pixel = passPoint.h;
    if (originView) pixel += int64_t{originView->horizontalScroll} - viewContentRect(*originView).left;
    // The pointer's pixel spans a pixel's width of the page: it is over the column when
    // that span meets the column (a zero-width column is met by the pixel at its edge).
    const Fixed scale = originView && originView->viewScale() > 0 ? originView->viewScale() : kFixedOne;
    const double pixelWidth = 65536.0 / scale, from = double(pixel) * pixelWidth;
    inside_ = from + pixelWidth > column.left / 65536.0 && from <= column.right / 65536.0;
    // The guide line moves to the pointer: the one at the previous point is erased first.
    const int64_t guideH = std::clamp<int64_t>(std::llround(from * 65536.0), kFixedMin, kFixedMax);
    moveGuideLine(FixedPoint{page.v, Fixed(guideH)});
    if (!inside_) {
        lastH = 0;
        pane->showDraggedPosition(0);
        return;
    }
    lastH = std::clamp(Fixed(std::llround((from - column.left / 65536.0) * 65536.0)), Fixed(0), rec.columnWidth);
    // The ruler is tracked at its own pixel of that position, wherever its strip lies.
    const SysPoint onRuler{r->pixelOfPosition(lastH), kMarkerRow};
    {
        DlgPaneScope scope(r->rulerDialog()->main());
        if (!pressed_) {
            r->rulerPress(kRulerStripItem, {-1, -1});
            pressed_ = true;
            pane->takeDraggedKind();
        }
        r->trackRulerMarker(kRulerStripItem, false, onRuler);
    }
    pane->followDraggedStop(rec.dragPosition);
}

int16_t TabDragTracker::pollEnd() {
    const int16_t code = MouseTracker::pollEnd();
    // The state the button poll read: a second poll would move the input on a step.
    const std::vector<uint8_t> keys = InputStateNow().keys;
    if (std::find(keys.begin(), keys.end(), uint8_t(VK_ESCAPE)) == keys.end()) return code;
    cancelled_ = true;
    return kEndWhenButtonUp;
}

void TabDragTracker::moveGuideLine(std::optional<FixedPoint> at) {
    if (guide_) drawViewGuideLine({originView, 0, *guide_, kGuideLineVertical});
    guide_ = at;
    if (guide_) drawViewGuideLine({originView, 0, *guide_, kGuideLineVertical});
}

int32_t TabDragTracker::end() {
    moveGuideLine(std::nullopt);
    pane->takeDraggedKind();
    TabRuler* r = existingTabRuler();
    if (r && r->rulerDialog()) {
        if (inside_ && pressed_ && !cancelled_) {
            // The stop dropped becomes the one the fields edit.
            pane->editingTab = 1;
            {
                int32_t answer = 0;
                DlgPaneScope scope(r->rulerDialog()->main());
                r->dropRulerMarker(kRulerStripItem, &answer);
            }
            pane->takeDroppedStop();
        } else {
            TabRulerRecord& rec = r->record();
            if (pressed_) {
                // The stop that followed the pointer on the ruler goes.
                rec.flags = uint16_t(rec.flags & ~(kRulerMarkerHeld | kRulerMarkerDrawn | kRulerHeldAtPress));
                rec.markerRect = {-100, -100, -100, -100};
                r->notifyRulerRedraw(kRulerStripItem, true);
            }
            TabEditorPutTab(rec, kNoRulerPosition, saved);
            pane->dragEndedOutside();
        }
    }
    endUndoAction();
    return 0;
}

void trackTabDrag(TabsPane* pane) {
    LayoutView* view = frontLayoutView();
    DrawingPort* port = view ? viewPort(view) : nullptr;
    TabDragTracker tracker(pane, view, port ? port->window : 0);
    trackMouse(tracker);
}
