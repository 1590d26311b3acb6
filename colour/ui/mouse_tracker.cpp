/*
 * Follows the mouse until the button reaches the state that ends tracking, calling a
 * MouseTracker's virtual operations as the pointer crosses windows and layout views. trackMouse
 * owns the loop and the window state; step, called from it, owns the view state. Both make the
 * previous field equal to the current one only after the leave and enter calls, so an override
 * sees both sides of a crossing.
 */
#include "colour/ui/mouse_tracker.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "document/ui/project_windows.h"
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

// Measured from the last counted step, not the last pass, so slow movement adds up. One axis is
// enough: with a threshold of 3, an offset of (2, 2) does not count and (3, 0) does.
bool countsAsMove(const MouseTracker& t) {
    if (t.moveThreshold == kEveryStepMoves) return true;
    return std::abs(t.passPoint.v - t.lastStepPoint.v) >= t.moveThreshold ||
           std::abs(t.passPoint.h - t.lastStepPoint.h) >= t.moveThreshold;
}

}  // namespace

MouseTracker::MouseTracker(LayoutView* view, HWND window, int16_t endMessage, int16_t moveThreshold)
    : window(window), endMessage(endMessage), moveThreshold(moveThreshold), originView(view), currentView(view),
      previousView(view) {}

int16_t MouseTracker::track() { return int16_t(trackMouse(*this) & 0xFFFF); }

int16_t MouseTracker::pollEnd() {
    const int16_t state = (GetAsyncKeyState(VK_LBUTTON) & 0x8000) ? kEndWhenButtonDown : kEndWhenButtonUp;
    return state == endMessage ? state : 0;
}

const TrackerPoint* MouseTracker::currentPoint(TrackerPoint* out) {
    SysPoint p{0, 0};
    GetCursorPos(&p);
    ScreenToClient(window, &p);
    // Held to 16 bits at the nearest edge: a point far off the window stays on its side.
    auto held = [](int64_t v) { return int16_t(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX)); };
    out->v = held(p.y);
    out->h = held(p.x);
    return out;
}

void MouseTracker::probeCursorWindow() {
    if (HWND w = windowUnderCursor(); probeWindow(w)) currentWindow = w;
}

LayoutView* MouseTracker::viewUnderMouse() const {
    // The window under the mouse is the deepest one: the layout is shown by the project
    // window around it.
    return currentWindow ? layoutViewOfWindow(projectWindowOf(currentWindow)) : nullptr;
}

void MouseTracker::step() {
    LayoutView* under = viewUnderMouse();
    if (under && under == currentView) moveInView();
    // A refused view leaves currentView as it was, so no leave, enter or move call follows while
    // the mouse is over it. A null view that is accepted gives leaveView with no enterView.
    if (under != currentView && acceptView(under)) currentView = under;
    if (previousView != currentView && previousView) leaveView();
    if (currentView != previousView && currentView) enterView();
    previousView = currentView;
}

int32_t trackMouse(MouseTracker& t) {
    TrackerPoint at;
    // Called without virtual dispatch: an override may answer null, which the loop tolerates but
    // this dereference would not.
    t.startPoint = *t.MouseTracker::currentPoint(&at);
    t.lastStepPoint = t.passPoint = t.startPoint;
    t.probeCursorWindow();
    t.previousWindow = t.currentWindow;
    int16_t code = 0;
    if (t.begin()) {
        // A step that throws (a module's handler) lets the mouse go on its way out.
        struct Capture {
            explicit Capture(HWND w) { SetCapture(w); }
            ~Capture() { ReleaseCapture(); }
        } capture(t.window);
        while (code == 0) {
            if (countsAsMove(t)) {
                t.step();
                // step has used the window found by the previous probe, so a new window affects
                // the views only at the next counted step.
                t.probeCursorWindow();
                if (t.previousWindow != t.currentWindow && t.previousWindow) t.leaveWindow();
                if (t.currentWindow != t.previousWindow && t.currentWindow) t.enterWindow();
                t.lastStepPoint = t.passPoint;
                t.previousWindow = t.currentWindow;
            }
            // The point is read before the end test, so passPoint holds the last position for end
            // even when no step was made there.
            if (const TrackerPoint* p = t.currentPoint(&at)) t.passPoint = *p;
            code = t.pollEnd();
        }
    }
    // Reached also when begin refused; after a run the capture is already released. A result of
    // 0x00051234 with code 514 gives 0x00050202.
    const int32_t high = t.end() & int32_t(0xFFFF0000);
    return high | uint16_t(code);
}

void trackUntilReleased(LayoutView* view, HWND window) {
    MouseTracker release(view, window, kEndWhenButtonUp, kEveryStepMoves);
    trackMouse(release);
}
