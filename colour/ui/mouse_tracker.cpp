#include "colour/ui/mouse_tracker.h"

#include <cstdlib>

#include "toolbox/ui/input_timeline.h"
#include "toolbox/ui/window_messages.h"
#include "toolbox/ui/windows.h"

namespace {

// The native window under the cursor now.
HWND windowUnderCursor() {
    SysPoint p{0, 0};
    GetCursorPos(&p);
    return WindowFromPoint(p);
}

void offerTarget(MouseTracker& t) {
    if (HWND w = windowUnderCursor(); t.acceptTarget(w)) t.currentTarget = w;
}

bool countsAsMove(const MouseTracker& t) {
    if (t.moveThreshold == kEveryStepMoves) return true;
    return std::abs(t.currentPoint.v - t.previousPoint.v) >= t.moveThreshold ||
           std::abs(t.currentPoint.h - t.previousPoint.h) >= t.moveThreshold;
}

}  // namespace

MouseTracker::MouseTracker(void* view, HWND window, int16_t endButtonState, int16_t moveThreshold)
    : window(window), endButtonState(endButtonState), moveThreshold(moveThreshold), view(view), view2(view),
      view3(view) {}

int16_t MouseTracker::finished() {
    const int16_t state = (GetAsyncKeyState(VK_LBUTTON) & 0x8000) ? kEndWhenButtonDown : kEndWhenButtonUp;
    return state == endButtonState ? state : 0;
}

const TrackerPoint* MouseTracker::mousePoint(TrackerPoint* out) {
    SysPoint p{0, 0};
    GetCursorPos(&p);
    ScreenToClient(window, &p);
    out->v = int16_t(p.y);
    out->h = int16_t(p.x);
    return out;
}

int32_t runMouseTracker(MouseTracker& t) {
    TrackerPoint at;
    t.startPoint = *t.MouseTracker::mousePoint(&at);
    t.previousPoint = t.currentPoint = t.startPoint;
    offerTarget(t);
    t.previousTarget = t.currentTarget;
    int16_t code = 0;
    if (t.begin()) {
        SetCapture(t.window);
        while (code == 0) {
            if (countsAsMove(t)) {
                t.moved();
                offerTarget(t);
                if (t.currentTarget != t.previousTarget && t.previousTarget) t.leaveTarget();
                if (t.currentTarget != t.previousTarget && t.currentTarget) t.enterTarget();
                t.previousPoint = t.currentPoint;
                t.previousTarget = t.currentTarget;
            }
            if (const TrackerPoint* p = t.mousePoint(&at)) t.currentPoint = *p;
            code = t.finished();
        }
        ReleaseCapture();
    }
    const int32_t high = t.end() & int32_t(0xFFFF0000);
    return high | uint16_t(code);
}
