// The base of every object that follows the mouse while a button is held, or until a
// button is pressed: item trackers, pane trackers, the add-on tracker and the colour
// tracker. runMouseTracker is the one tracking loop; it captures the mouse for the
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

class MouseTracker {
public:
    MouseTracker(void* view, HWND window, int16_t endButtonState, int16_t moveThreshold);
    virtual ~MouseTracker() = default;
    MouseTracker(const MouseTracker&) = delete;
    MouseTracker& operator=(const MouseTracker&) = delete;

    // The finish code after a step, 0 to go on. This form answers the current button
    // state (513 down, 514 up) when it is the one that ends tracking.
    virtual int16_t finished();
    // Whether the native window under the cursor becomes the current target.
    virtual bool acceptTarget(HWND) { return true; }
    // The current mouse position in the window's local coordinates.
    virtual const TrackerPoint* mousePoint(TrackerPoint* out);
    // False ends tracking at once, before the mouse is captured.
    virtual bool begin() { return true; }
    // After the loop; the high 16 bits of the result become those of the loop's answer.
    virtual int32_t end() { return 0; }
    virtual void moved() {}
    virtual void enterTarget() {}
    virtual void leaveTarget() {}

    HWND window;
    HWND previousTarget = 0;
    HWND currentTarget = 0;
    TrackerPoint previousPoint, currentPoint, startPoint;
    int16_t endButtonState;
    int16_t moveThreshold;
    void* view;
    void* view2;
    void* view3;
};

// Runs the tracking loop over the tracker; answers the finish code in the low 16 bits and
// the high 16 bits of end's result above it.
int32_t runMouseTracker(MouseTracker& tracker);
