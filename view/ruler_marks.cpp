#include "view/ruler_marks.h"

#include "document/layout_view.h"
#include "document/view_control.h"
#include "fileformat/view_scopes.h"
#include "view/layout_view_geometry.h"

namespace {

bool marked(const LayoutView& view) { return view.markedPoint.h != -1; }

// The marks drawn at the view's marked point, within the visible area.
void drawMarks(LayoutView& view) {
    const IntRect visible = viewVisibleRect(view);
    view.showRulerMarker(view.markedPoint, &visible, kNoSpread);
}

}  // namespace

void updateViewMarker(LayoutView& view, int16_t mode, IntPoint point) {
    // Nothing to hide or draw again: the mouse moves over the view without marks cheaply.
    if (mode != kMarkerMove && !marked(view)) return;
    // The drawing state of the view comes back after the marks.
    ViewOriginAndFlags state{};
    viewControlsGetState(view, &state);
    switch (mode) {
    case kMarkerHide:
        if ((view.viewFlags & kViewRulers) && marked(view)) drawMarks(view);
        view.markedPoint = {-1, -1};
        break;
    case kMarkerRedraw:
        if ((view.viewFlags & kViewRulers) && marked(view)) drawMarks(view);
        break;
    case kMarkerMove:
        if (view.viewFlags & kViewPageArithmetic) break;
        if (point.h == view.markedPoint.h && point.v == view.markedPoint.v) break;
        updateViewMarker(view, kMarkerHide);
        if (point.h == -1) break;
        view.markedPoint = point;
        if (view.viewFlags & kViewRulers) drawMarks(view);
        break;
    default:
        break;
    }
    viewControlsSetState(view, &state);
}

void showItemRulerMarks(LayoutView& view, IntPoint topLeft, IntPoint bottomRight) {
    // The view keeps the corners it shows, so that a paint of the rulers draws them again
    // and the drag's second call still takes them away.
    const auto same = [](IntPoint a, IntPoint b) { return a.h == b.h && a.v == b.v; };
    const bool shown = view.itemMarksShown && same(view.itemMarks[0], topLeft) && same(view.itemMarks[1], bottomRight);
    view.itemMarksShown = 0;
    if (!(view.viewFlags & kViewRulers) || !view.port()) return;
    if (!shown) view.itemMarks[0] = topLeft, view.itemMarks[1] = bottomRight, view.itemMarksShown = 1;
    view.showRulerMarker(topLeft, nullptr, kNoSpread);
    view.showRulerMarker(bottomRight, nullptr, kNoSpread);
}
