// The drawing-device interface with double-precision geometry, the recorded picture (a
// placeable metafile) that a recording leaves, and two devices: one that draws into a
// device context and one that records into a picture. Window thread only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "toolbox/device_context.h"
#include "toolbox/metafile.h"
#include "toolbox/raster.h"
#include "toolbox/types.h"

class PagedView;

// Left, top, right, bottom; the empty rectangle is all zero.
struct DoubleRect {
    double left = 0, top = 0, right = 0, bottom = 0;
    double width() const { return right - left; }
    double height() const { return bottom - top; }
    friend bool operator==(const DoubleRect&, const DoubleRect&) = default;
};

// What a device's state operation takes: a clip rectangle in the device's coordinates
// (before its transform), left, top, right, bottom. All zero resets it: no clip.
using DeviceState = std::array<double, 4>;
constexpr DeviceState kResetState{0, 0, 0, 0};

// x' = a x + c y + tx, y' = b x + d y + ty; applied to all geometry drawn after it.
struct DeviceTransform {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
    friend bool operator==(const DeviceTransform&, const DeviceTransform&) = default;
};
constexpr DeviceTransform kIdentityTransform{};

// How a rectangle is drawn: filled when fill is not zero, in a grey of fillInk (0 paper
// white, 1 black); outlined in black when line is not zero, lineWidth device units wide.
struct RectStyle {
    double fill = 0, fillInk = 0, line = 0, lineWidth = 0;
};
static_assert(sizeof(RectStyle) == 4 * sizeof(double));

// A finished recording: a placeable metafile image whose box is the rectangle it covers.
struct RecordedPicture {
    std::vector<uint8_t> metafile;
    DoubleRect bounds;
};

// A recording being made: metafile records in the coordinates of the box it covers, the
// metafile's object slots and the depth of its saved drawing states.
class PictureRecording {
public:
    // Null for a box with no width or height, or one past the metafile's 16-bit coordinates.
    static std::unique_ptr<PictureRecording> create(const SysRect& box, uint16_t unitsPerInch);

    MetafileWriter& writer() { return writer_; }
    const SysRect& box() const { return box_; }
    // The lowest free object slot, taken; a metafile fills its table the same way.
    int16_t takeObjectSlot();
    void releaseObjectSlot(int16_t slot);
    // Records a saved drawing state and answers the depth it opened; restoreTo gives back
    // every state saved at that depth and above.
    int32_t saveState();
    void restoreTo(int32_t depth);
    int32_t depth() const { return depth_; }
    // Ends the records and makes the picture, covering the box; the recording is spent.
    std::unique_ptr<RecordedPicture> finish();

private:
    PictureRecording(const SysRect& box, uint16_t unitsPerInch) : box_(box), unitsPerInch_(unitsPerInch) {}
    MetafileWriter writer_;
    SysRect box_;
    uint16_t unitsPerInch_;
    std::vector<bool> slots_;
    size_t mostSlots_ = 0;
    int32_t depth_ = 0;
};

// A saved drawing state of a recording for a scope: what is drawn inside it (clips
// included) ends with it.
class RecordingStateGuard {
public:
    explicit RecordingStateGuard(PictureRecording& recording) : recording_(recording), depth_(recording.saveState()) {}
    ~RecordingStateGuard() { recording_.restoreTo(depth_); }
    RecordingStateGuard(const RecordingStateGuard&) = delete;
    RecordingStateGuard& operator=(const RecordingStateGuard&) = delete;

private:
    PictureRecording& recording_;
    int32_t depth_;
};

class PictureDevice {
public:
    virtual ~PictureDevice() = default;
    virtual void drawStyledRect(const DoubleRect& rect, const RectStyle& style) = 0;
    virtual void setState(const DeviceState& state) = 0;
    virtual void setTransform(const DeviceTransform& transform) = 0;
    // Draws a recorded picture so that its box fills the rectangle.
    virtual void drawPicture(const RecordedPicture& picture, const DoubleRect& into) = 0;
    // Draws a 32-bit raster (items drawn through a render device) so that it fills the
    // rectangle; a device that takes no images draws nothing.
    virtual void drawRaster(const Raster&, const DoubleRect&) {}
    // The part of the device's coordinates (before its transform) that can show; false
    // when the device cannot tell, and then anything may.
    virtual bool visibleArea(DoubleRect*) const { return false; }
    // Readies a device that records; false when it cannot draw.
    virtual bool start() { return true; }
    // The layout view whose items the device draws; null for none.
    virtual PagedView* layoutView() const { return nullptr; }
};

// Draws into a device context, in its logical coordinates. A clip that a state sets is
// taken off again by the next state and when the device ends.
class DcPictureDevice : public PictureDevice {
public:
    explicit DcPictureDevice(HDC dc) : dc_(dc) {}
    ~DcPictureDevice() override;
    DcPictureDevice(const DcPictureDevice&) = delete;
    DcPictureDevice& operator=(const DcPictureDevice&) = delete;

    void drawStyledRect(const DoubleRect& rect, const RectStyle& style) override;
    void setState(const DeviceState& state) override;
    void setTransform(const DeviceTransform& transform) override { transform_ = transform; }
    void drawPicture(const RecordedPicture& picture, const DoubleRect& into) override;
    void drawRaster(const Raster& image, const DoubleRect& into) override;
    // The context's clip box through the inverse of the transform.
    bool visibleArea(DoubleRect* out) const override;

private:
    HDC dc_;
    DeviceTransform transform_;
    int clipSave_ = 0;  // the saved level that the clip's state undoes; 0 for no clip
};

// The rectangle r of a device's coordinates through the inverse of an axis-aligned
// transform; false for a transform that turns, skews or flattens.
bool untransformedRect(const DeviceTransform& t, const DoubleRect& r, DoubleRect* out);

// A device that records the drawing of a view's items into a recording (which outlives
// it) and answers that view. It draws nothing until it is started. Rasters and recorded
// pictures drawn into it are recorded as images (a picture played at the size it covers).
std::unique_ptr<PictureDevice> newRecordingPictureDevice(PictureRecording* recording, PagedView* view);
