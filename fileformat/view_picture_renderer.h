// The picture of a layout view: the drawing of the view's pages recorded into one picture
// and drawn into a target device, over a background and with a frame when asked. The
// renderer keeps the target's state and transform so that they can be given back. The
// view layer answers the view side (`PictureLayoutView`). Window thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "fileformat/picture_device.h"
#include "fileformat/view_scopes.h"

struct DrawingPort;

// What the renderer reads and does of a document's layout view.
class PictureLayoutView : public PagedView {
public:
    // The view's drawing port; null while the view has no window.
    virtual DrawingPort* viewWindow() const = 0;
    virtual int16_t firstPageNumber() const = 0;
    virtual int16_t lastPageNumber() const = 0;
    // The document's page setting flags (kSinglePageSetting).
    virtual uint8_t pageSettingFlags() const = 0;
    // Makes the page the view's current page.
    virtual void setViewPage(int16_t page) = 0;
    // The spread of the view's current page draws itself into the device.
    virtual void drawCurrentSpread(PictureDevice& device) = 0;
};

// A document's view object: it finds the document's layout view, null when there is none.
class PictureViewObject {
public:
    virtual ~PictureViewObject() = default;
    virtual PictureLayoutView* findLayoutView() = 0;
};

// With this page setting only the first page is drawn, unless the view shows every page
// (its overview mode).
constexpr uint8_t kSinglePageSetting = 0x20;

// The recording's resolution, the same both ways: one unit a screen pixel.
constexpr uint16_t kRecordingUnitsPerInch = 72;
// The frame's side in the target's units, and the two values of the styles.
constexpr double kFrameSize = 8;
constexpr double kStyleAmount = 1;     // s1: the background's fill, the frame's line
constexpr double kStyleLineWidth = 1;  // s2
constexpr RectStyle kBackgroundStyle{kStyleAmount, 0, 0, kStyleLineWidth};
constexpr RectStyle kFrameStyle{0, 0, kStyleAmount, kStyleLineWidth};

class ViewPictureRenderer {
public:
    ViewPictureRenderer(PictureDevice* target, PictureViewObject* viewObject) : target_(target), viewObject_(viewObject) {}
    virtual ~ViewPictureRenderer() = default;

    // Hands the state and then the transform to the target; nothing is kept.
    virtual void setTransforms(const DeviceState& state, const DeviceTransform& transform);
    // Hands the saved state and transform to the target.
    virtual void restoreTransforms();
    // Hands the reset state and the identity to the target and keeps them as the saved ones.
    virtual void resetTransforms();
    // The view's pages as one picture covering the view's port rectangle (given in bounds);
    // null without a layout view, for a port rectangle without width or height, or when
    // the recording cannot be made.
    virtual std::unique_ptr<RecordedPicture> recordPages(DoubleRect* bounds);
    // Records the pages and draws them into the target, waiting the delay after the
    // background and after the picture.
    virtual void draw(uint32_t delayTicks);

    DeviceState savedState = kResetState;
    DeviceTransform savedTransform = kIdentityTransform;
    bool drawBackground = false;
    bool drawFrame = false;

private:
    PictureDevice* target_;
    PictureViewObject* viewObject_;
};
