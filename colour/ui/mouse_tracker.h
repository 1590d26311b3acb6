// The base of every object that follows the mouse while a button is held, or until a
// button is pressed: item trackers, pane trackers, the add-on tracker and the colour
// tracker. trackMouse is the one tracking loop; it captures the mouse for the
// tracker's window, reads and writes the base's state and calls the subclass's operations
// in a fixed order. Window thread only.
#pragma once

#include <cstdint>

#include "toolbox/platform_types.h"

// The button states that end tracking: the left button up (a drag ends when it is
// released) or down (tracking ends at the next press).
constexpr int16_t kEndWhenButtonUp = 514;
constexpr int16_t kEndWhenButtonDown = 513;
// Every step counts as a move.
constexpr int16_t kEveryStepMoves = -1;

struct TrackerPoint {
    int16_t v = 0, h = 0;
    friend bool operator==(const TrackerPoint&, const TrackerPoint&) = default;
};

class LayoutView;

class MouseTracker {
public:
    MouseTracker(LayoutView* view, HWND window, int16_t endMessage, int16_t moveThreshold);
    virtual ~MouseTracker() = default;
    MouseTracker(const MouseTracker&) = delete;
    MouseTracker& operator=(const MouseTracker&) = delete;

    // Runs trackMouse on this tracker; the end code.
    virtual int16_t track();
    // The finish code after a step, 0 to go on. This form answers the current button
    // state (513 down, 514 up) when it is the one that ends tracking.
    virtual int16_t pollEnd();
    // Whether the native window under the cursor becomes the current window.
    virtual bool probeWindow(HWND) { return true; }
    // The current mouse position in the window's local coordinates.
    virtual const TrackerPoint* currentPoint(TrackerPoint* out);
    // False ends tracking at once, before the mouse is captured.
    virtual bool begin() { return true; }
    // After the loop; the high 16 bits of the result become those of the loop's answer.
    virtual int32_t end() { return 0; }
    // One drag step. This form follows the layout view under the mouse: moveInView within
    // the same view, acceptView for another, then leaveView and enterView.
    virtual void step();
    virtual void enterWindow() {}
    virtual void leaveWindow() {}
    virtual void enterView() {}
    virtual void leaveView() {}
    virtual void moveInView() {}
    // Whether the view (may be null) may become the current view.
    virtual bool acceptView(LayoutView*) { return true; }
    // The layout view under the mouse: the view shown by the project window holding the
    // current window (null without one).
    virtual LayoutView* viewUnderMouse() const;

    // Asks probeWindow about the window under the cursor; accepted, it becomes the
    // current window.
    void probeCursorWindow();

    HWND window;
    HWND previousWindow = 0;
    HWND currentWindow = 0;
    TrackerPoint lastStepPoint, passPoint, startPoint;
    int16_t endMessage;
    int16_t moveThreshold;
    LayoutView* originView;
    LayoutView* currentView;
    LayoutView* previousView;
};

// Runs the tracking loop over the tracker: the first step only once the mouse has moved
// the threshold from the press, every pass when it is -1. Answers the end code in the
// low 16 bits and the high 16 bits of end's result above it.
int32_t trackMouse(MouseTracker& tracker);
// A press that starts nothing ends with the release: the mouse is followed, captured for
// the window, until the left button comes up.
void trackUntilReleased(LayoutView* view, HWND window);
