// An off-screen picture of an item (or of a rectangle of the view) in view pixels, which
// a tracker lets the item draw itself into through the snapshot's own image device and
// then draws into the window at an offset while the mouse moves. It can be refilled after
// the item changed. Window thread only.
#pragma once

#include <memory>

#include "geometry/shape_handle.h"
#include "toolbox/render_canvas.h"

class ImageRenderDevice;
class ItemObject;
class LayoutView;
class RenderDevice;

// The snapshot's engine constants: its resolution (dots per inch on both axes), the
// colour it is cleared to (opaque white, the paper) and K of the recapture margin: a
// recapture grows its area by (view scale - K) view pixels on every side.
constexpr double kSnapshotResolution = 72.0;
constexpr CanvasColour kSnapshotClearColour{255, 255, 255, 1.0};
constexpr double kSnapshotMarginK = -2.0;

class ItemImageSnapshot {
public:
    // The item's bounds in the view's pixels, cut to the view's content rectangle; the
    // bounds are kept as the snapshot's region.
    ItemImageSnapshot(ItemObject* item, LayoutView* view);
    // A rectangle of view pixels, each value truncated to a whole number; no region.
    ItemImageSnapshot(double left, double top, double right, double bottom, LayoutView* view);
    virtual ~ItemImageSnapshot();
    ItemImageSnapshot(const ItemImageSnapshot&) = delete;
    ItemImageSnapshot& operator=(const ItemImageSnapshot&) = delete;

    // Capture anew (a new surface and device). A recaptured item covers its previous
    // bounds and its new ones, grown by the recapture margin; the region then holds the
    // new bounds alone.
    void recaptureItem(ItemObject* item, LayoutView* view);
    void recaptureRect(double left, double top, double right, double bottom, LayoutView* view);
    // Fills the bounds with the clear colour.
    void clearSnapshot();
    // Draws the image into its bounds on the target, the target's canvas moved by (-x, -y)
    // and, with a clip rectangle, clipped to it; the target's canvas state is kept.
    void drawSnapshot(RenderDevice& target, double x, double y, const CanvasRect* clip) const;

    // Null when the area is empty (an item wholly outside the view) or without memory.
    ImageSurface* snapshotSurface = nullptr;
    ImageRenderDevice* snapshotDevice = nullptr;
    // Left, top, right, bottom in view pixels, whole numbers.
    CanvasRect snapshotBounds{};
    // The item's bounds at the last capture (16.16 page units), private; null for a
    // rectangle snapshot.
    ShapeHandle snapshotRegion = nullptr;

private:
    void capture(ItemObject* item, bool again);
    void makeSurface(const CanvasRect& area);
    void releaseSurface();
    std::unique_ptr<ImageSurface> surface_;
    LayoutView* viewPointer_ = nullptr;  // the device's view reference points here
};

// The item's bounds for a capture: a group's members' bounds, otherwise its outline's.
bool GroupGetBounds(ItemObject* group, FixedRect* out);
// A page rectangle of the item's spread in whole view pixels (outwards), at the view's
// scale and scroll position.
CanvasRect RectToViewPixels(const LayoutView& view, const ItemObject* item, const FixedRect& r);
// The rectangle cut to the view's content rectangle (empty, at its edge, when outside).
CanvasRect withinViewContent(const LayoutView& view, const CanvasRect& r);
// The item's bounds as a first capture takes them: whole view pixels cut to the view's
// content rectangle; empty when its spread is not in the view.
CanvasRect itemViewArea(ItemObject* item, LayoutView& view);
// The rectangle moved inwards by dx and dy (outwards when negative).
CanvasRect RectInsetD(const CanvasRect& r, double dx, double dy);
