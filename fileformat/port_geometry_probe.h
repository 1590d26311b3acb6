// A snapshot of a drawing port's geometry (its rectangle, the box of its clip region and
// the box of its visible region) that can flash the three boxes on the port, for looking
// at what a drawing pass was given. Window thread only.
#pragma once

#include <cstdint>

#include "toolbox/drawing_port.h"
#include "toolbox/types.h"

// The visible box of a port that shows everything.
constexpr IntRect kOpenBox{-32768, -32768, 32767, 32767};

class PortGeometryProbe {
public:
    explicit PortGeometryProbe(DrawingPort* port) : port_(port) {}
    virtual ~PortGeometryProbe() = default;

    // The port rectangle, the box of its clip region and the box of its visible region.
    void queryGeometry(IntRect* portBox, IntRect* windowBox, IntRect* visibleBox) const;
    // Takes the geometry into the probe; a visible box other than the open one is moved by
    // minus the port's origin.
    virtual void updateGeometry();
    virtual void refreshGeometry() { updateGeometry(); }
    // For each box whose flag is set (port, visible, window, in that order): draws its
    // outline inverted, waits the delay, and draws it again, which puts the pixels back.
    void showBoxes(uint32_t delayTicks) const;

    IntRect portBox{}, windowBox{}, visibleBox{};
    bool showPortBox = false, showWindowBox = false, showVisibleBox = false;

private:
    DrawingPort* port_;
};
