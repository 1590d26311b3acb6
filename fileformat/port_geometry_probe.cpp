#include "fileformat/port_geometry_probe.h"

#include "toolbox/clock.h"
#include "toolbox/gdi_objects.h"
#include "toolbox/regions.h"

namespace {

IntRect boxOf(HRGN region) {
    SysRect r{0, 0, 0, 0};
    if (region) GetRgnBox(region, &r);
    return {int16_t(r.left), int16_t(r.top), int16_t(r.right), int16_t(r.bottom)};
}

}  // namespace

void PortGeometryProbe::queryGeometry(IntRect* portOut, IntRect* windowOut, IntRect* visibleOut) const {
    if (!port_) return;
    if (portOut) *portOut = port_->portRect;
    if (windowOut) *windowOut = boxOf(port_->clipRegion);
    if (visibleOut) {
        HRGN copy = CreateRectRgn(0, 0, 0, 0);
        if (port_->visRegion) CombineRgn(copy, port_->visRegion, 0, kCombineCopy);
        *visibleOut = boxOf(copy);
        DeleteObject(copy);
    }
}

void PortGeometryProbe::updateGeometry() {
    queryGeometry(&portBox, &windowBox, &visibleBox);
    if (visibleBox == kOpenBox) return;
    int16_t h = portBox.left, v = portBox.top;
    visibleBox = {int16_t(visibleBox.left - h), int16_t(visibleBox.top - v), int16_t(visibleBox.right - h),
                  int16_t(visibleBox.bottom - v)};
}

void PortGeometryProbe::showBoxes(uint32_t delayTicks) const {
    IntRect boxes[3];
    queryGeometry(&boxes[0], &boxes[2], &boxes[1]);
    const bool show[3] = {showPortBox, showVisibleBox, showWindowBox};
    for (int i = 0; i < 3; ++i) {
        if (!show[i]) continue;
        PortStateGuard guard;
        PortSetCurrent(port_);
        PenNormal();
        PenSetMode(kModePatXor);
        FramePenRect(&boxes[i]);
        ClockWaitTicks(delayTicks);
        FramePenRect(&boxes[i]);
        ClockWaitTicks(delayTicks);
    }
}
