/*
 * Records a layout view's pages through a recording device and replays the result into the target
 * device. draw calls recordPages first, then resets the target's transforms and paints background,
 * picture and frame in that order. A null target is tolerated throughout, while a missing view,
 * port or drawable rectangle ends in a null picture and nothing is painted.
 */
#include "fileformat/view_picture_renderer.h"

#include "toolbox/clock.h"
#include "toolbox/drawing_port.h"

void ViewPictureRenderer::setTransforms(const DeviceState& state, const DeviceTransform& transform) {
    if (!target_) return;
    target_->setState(state);
    target_->setTransform(transform);
}

void ViewPictureRenderer::restoreTransforms() { setTransforms(savedState, savedTransform); }

// The saved pair is overwritten even without a target, so a later restoreTransforms hands out the
// reset values.
void ViewPictureRenderer::resetTransforms() {
    savedState = kResetState;
    savedTransform = kIdentityTransform;
    setTransforms(savedState, savedTransform);
}

std::unique_ptr<RecordedPicture> ViewPictureRenderer::recordPages(DoubleRect* bounds) {
    PictureLayoutView* view = viewObject_ ? viewObject_->findLayoutView() : nullptr;
    if (!view) return nullptr;
    DrawingPort* port = view->viewWindow();
    if (!port) port = PortCurrent();
    if (!port) return nullptr;
    const IntRect rect = port->portRect;
    // The bounds are filled before the emptiness test, so a caller gets the rectangle even when no
    // picture follows.
    if (bounds) *bounds = {double(rect.left), double(rect.top), double(rect.right), double(rect.bottom)};
    if (rect.right <= rect.left || rect.bottom <= rect.top) return nullptr;

    ClipRectScope clip(port, rect, ClipRectMode::both);
    const int16_t first = view->firstPageNumber();
    int16_t last = view->lastPageNumber();
    if ((view->pageSettingFlags() & kSinglePageSetting) &&
        !view->getViewOriginAndFlags().overviewMode)
        last = first;

    std::unique_ptr<PictureRecording> recording =
        PictureRecording::create({rect.left, rect.top, rect.right, rect.bottom}, kRecordingUnitsPerInch);
    if (!recording) return nullptr;
    std::unique_ptr<PictureDevice> device = newRecordingPictureDevice(recording.get(), view);
    if (!device || !device->start()) return nullptr;
    // The counter is wider than the page numbers: with last at 32767 an int16_t counter could
    // never pass it.
    for (int32_t page = first; page <= last; ++page) {
        view->setViewPage(int16_t(page));
        // Both objects live for one page; the page scope is destroyed first and gives the view its
        // origin and flags back before the guard ends.
        RecordingStateGuard guard(*recording);
        ViewPageScope shown(device->layoutView(), int16_t(page));
        view->drawCurrentSpread(*device);
    }
    // The device was built on a raw pointer to the recording, so it goes before finish. The early
    // returns keep that order because device is declared after recording.
    device.reset();
    return recording->finish();
}

void ViewPictureRenderer::draw(uint32_t delayTicks) {
    ClipRegionSaver clip(PortCurrent(), false);
    DoubleRect bounds;
    std::unique_ptr<RecordedPicture> picture = recordPages(&bounds);
    const DeviceState state = kResetState;
    const DeviceTransform transform = kIdentityTransform;
    // savedState and savedTransform are left alone here, so restoreTransforms can still hand them
    // back after drawing.
    setTransforms(state, transform);
    if (!picture || !target_) return;
    if (drawBackground) {
        // The background lies under the whole picture.
        target_->drawStyledRect(bounds, kBackgroundStyle);
        ClockWaitTicks(delayTicks);
    }
    target_->drawPicture(*picture, bounds);
    ClockWaitTicks(delayTicks);
    if (drawFrame)
        target_->drawStyledRect({transform.tx, transform.ty, transform.tx + kFrameSize, transform.ty + kFrameSize},
                                kFrameStyle);
}
