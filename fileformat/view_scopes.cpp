/*
 * Saves drawing state in constructors and puts it back in destructors. ClipRectScope creates its
 * ClipRegionSaver before narrowing the clip, so that the destruction of this member undoes the
 * narrowing. Savers that use gProgramSavedPort chain through it: each holds the previous value and
 * puts it back, which works only for strictly nested lifetimes.
 */
#include "fileformat/view_scopes.h"

#include "toolbox/gdi_objects.h"
#include "toolbox/regions.h"

namespace {
DrawingPort* gProgramSavedPort = nullptr;
}  // namespace

DrawingPort* programSavedPort() { return gProgramSavedPort; }

ViewPageScope::ViewPageScope(PagedView* view, int16_t page) {
    if (!view || page == kNoViewPage) return;
    saved_ = std::make_unique<Saved>(Saved{view, view->getViewOriginAndFlags()});
    view->setViewObjectPage(page);
}

ViewPageScope::~ViewPageScope() {
    if (saved_) saved_->view->setViewOriginAndFlags(saved_->state);
}

ClipRegionSaver::ClipRegionSaver(DrawingPort* port, bool useProgramPort) : port_(port), useProgramPort_(useProgramPort) {
    if (port_ && port_->clipRegion) {
        // CombineRgn writes into an existing region, so an empty one is made first to receive the
        // copy.
        clip_ = CreateRectRgn(0, 0, 0, 0);
        CombineRgn(clip_, port_->clipRegion, 0, kCombineCopy);
    }
    DrawingPort* current = PortCurrent();
    if (useProgramPort_) {
        // With port A current and the variable null, savedPort_ takes null and the variable takes
        // A; the destructor makes A current and the variable null again.
        savedPort_ = gProgramSavedPort;
        gProgramSavedPort = current;
    } else {
        savedPort_ = current;
    }
    if (port_) {
        portRect_ = port_->portRect;
        // The device clip too, which is what drawing is limited by.
        PortSetCurrent(port_);
        // ClipGet names no port and works on the current one, hence the brief switch to port_ and
        // back.
        deviceClip_ = CreateRectRgn(0, 0, 0, 0);
        ClipGet(deviceClip_);
        PortSetCurrent(current);
    }
}

ClipRegionSaver::~ClipRegionSaver() {
    // Read before the variable is reset below, since in the program-wide case it holds the port to
    // return to.
    DrawingPort* restore = useProgramPort_ ? gProgramSavedPort : savedPort_;
    if (port_) {
        PortSetCurrent(port_);
        PortSetOrigin(portRect_.left, portRect_.top);
        if (deviceClip_) ClipSet(deviceClip_);
    }
    PortSetCurrent(restore);
    if (useProgramPort_) gProgramSavedPort = savedPort_;
    if (port_ && port_->clipRegion && clip_) CombineRgn(port_->clipRegion, clip_, 0, kCombineCopy);
    if (clip_) DeleteObject(clip_);
    if (deviceClip_) DeleteObject(deviceClip_);
}

ClipRectScope::ClipRectScope(DrawingPort* port, const IntRect& rect, ClipRectMode mode) {
    // An empty rectangle leaves the clip as it was instead of shutting out all drawing; with
    // saver_ null there is nothing to undo.
    if (!port || rect.left >= rect.right || rect.top >= rect.bottom) return;
    saver_ = std::make_unique<ClipRegionSaver>(port, true);
    HRGN region = CreateRectRgn(rect.left, rect.top, rect.right, rect.bottom);
    if (mode != ClipRectMode::portClip) {
        DrawingPort* current = PortCurrent();
        PortSetCurrent(port);
        ClipSet(region);
        PortSetCurrent(current);
    }
    if (mode != ClipRectMode::deviceClip && port->clipRegion) CombineRgn(port->clipRegion, region, 0, kCombineCopy);
    DeleteObject(region);
}
