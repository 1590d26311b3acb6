/*
 * Captures part of a view into an image and draws it back at an offset. An item capture turns the
 * item's page bounds into view pixels, cuts them to the visible content and hands the area to
 * makeSurface; a rectangle capture goes there directly. makeSurface sets up a device whose canvas
 * takes view pixels, so that the picture can be cleared, drawn into and then shown by
 * drawSnapshot. Recaptures release the old device and surface first, and snapshotRegion carries
 * the last item bounds into the next item capture.
 */
#include "items/item_image_snapshot.h"

#include <algorithm>
#include <cmath>

#include "document/layout_view.h"
#include "document/view_control.h"
#include "geometry/shape_boolean.h"
#include "geometry/shape_bounds.h"
#include "items/item_geometry_services.h"
#include "items/item_object.h"
#include "items/item_queries.h"
#include "items/prototype_items.h"
#include "items/render_devices.h"
#include "items/text_box_item.h"
#include "text/composition/text_bounds.h"

namespace {

std::unique_ptr<ImageSurface> newImageSurface(double width, double height) {
    if (!(width >= 1 && height >= 1)) return nullptr;
    return ImageSurface::create(int64_t(width), int64_t(height));
}

CanvasRect truncated(const CanvasRect& r) {
    return CanvasRect{std::trunc(r.left), std::trunc(r.top), std::trunc(r.right), std::trunc(r.bottom)};
}

// The item's bounds on its spread: a group's from its members, else its outline's; on a
// recapture a text box's composed text that reaches outside it is taken in too.
bool captureBounds(ItemObject* item, bool again, FixedRect* out) {
    if (!item) return false;
    // A group passes even with no extent, since GroupGetBounds refuses only reversed edges; the
    // other paths need a width or a height, so a level line still counts.
    if (item->kind == kItemGroup) return GroupGetBounds(item, out);
    // A prototype item's text is that of the default the page-item layer keeps for it.
    if (again && item->kind == kItemTextBox)
        if (auto* box = dynamic_cast<TextBoxItem*>(resolvePrototypeItem(item))) {
            composedTextBounds(box, out, nullptr);
            return out->right > out->left || out->bottom > out->top;
        }
    ShapeHandle outline = ItemGetOutline(item);
    if (!outline) return false;
    shapeBounds(outline, out);
    disposeHandleRef(&outline);
    return out->right > out->left || out->bottom > out->top;
}

}  // namespace

CanvasRect withinViewContent(const LayoutView& view, const CanvasRect& r) {
    // Only what the view shows is captured.
    const IntRect content = viewContentRect(view);
    CanvasRect pixels{std::max(r.left, double(content.left)), std::max(r.top, double(content.top)),
                      std::min(r.right, double(content.right)), std::min(r.bottom, double(content.bottom))};
    // Keeps the width from going negative: 900 to 950 against a content edge of 800 gives left 900
    // and right 800, so right becomes 900 and no surface is made.
    if (pixels.right < pixels.left) pixels.right = pixels.left;
    if (pixels.bottom < pixels.top) pixels.bottom = pixels.top;
    return pixels;
}

CanvasRect itemViewArea(ItemObject* item, LayoutView& view) {
    FixedRect bounds{};
    double x = 0, y = 0;
    if (!captureBounds(item, false, &bounds) || !itemSpreadOriginInView(view, item, &x, &y)) return CanvasRect{};
    return truncated(withinViewContent(view, RectToViewPixels(view, item, bounds)));
}

bool GroupGetBounds(ItemObject* group, FixedRect* out) {
    if (!group || !out) return false;
    ItemGetBounds(group, out);
    return out->right >= out->left && out->bottom >= out->top;
}

CanvasRect RectToViewPixels(const LayoutView& view, const ItemObject* item, const FixedRect& r) {
    const double scale = view.viewScale() / 65536.0;
    double x = 0, y = 0;
    itemSpreadOriginInView(view, item, &x, &y);
    // Edges round outwards to keep partly covered pixels: at scale 1.5 and origin 5, a left edge
    // of 10.5 gives 20.75 and so 20, a right edge there 21.
    return CanvasRect{std::floor(x + r.left / 65536.0 * scale), std::floor(y + r.top / 65536.0 * scale),
                      std::ceil(x + r.right / 65536.0 * scale), std::ceil(y + r.bottom / 65536.0 * scale)};
}

CanvasRect RectInsetD(const CanvasRect& r, double dx, double dy) {
    return CanvasRect{r.left + dx, r.top + dy, r.right - dx, r.bottom - dy};
}

ItemImageSnapshot::ItemImageSnapshot(ItemObject* item, LayoutView* view) : viewPointer_(view) { capture(item, false); }

ItemImageSnapshot::ItemImageSnapshot(double left, double top, double right, double bottom, LayoutView* view)
    : viewPointer_(view) {
    recaptureRect(left, top, right, bottom, view);
}

ItemImageSnapshot::~ItemImageSnapshot() {
    releaseSurface();
    if (snapshotRegion) disposeHandleRef(&snapshotRegion);
}

void ItemImageSnapshot::releaseSurface() {
    RenderDevice* device = snapshotDevice;
    // The device goes before the surface it was made on; the local is needed because the call
    // takes a base class pointer's address.
    deleteRenderDevice(&device);
    snapshotDevice = nullptr;
    surface_.reset();
    snapshotSurface = nullptr;
}

void ItemImageSnapshot::makeSurface(const CanvasRect& area) {
    snapshotBounds = area;
    surface_ = newImageSurface(area.right - area.left, area.bottom - area.top);
    snapshotSurface = surface_.get();
    if (!surface_) return;
    // The device is given the address of viewPointer_, not its value, so this object must stay
    // where it is while the device exists.
    snapshotDevice = newItemDrawerDevice(surface_.get(), &viewPointer_);
    if (!snapshotDevice) {
        surface_.reset();
        snapshotSurface = nullptr;
        return;
    }
    // Text comes through the story drawing; view pixels map onto the image.
    snapshotDevice->deviceOptions |= kImageStoryLines;
    if (RenderCanvas* canvas = snapshotDevice->deviceCanvas()) {
        // The shift precedes the clip, so the clip and later drawing are both in view pixels: with
        // area.left 100, view column 130 lands on image column 30.
        canvas->translate(-area.left, -area.top);
        canvas->clipRect(area);
    }
}

void ItemImageSnapshot::recaptureRect(double left, double top, double right, double bottom, LayoutView* view) {
    releaseSurface();
    viewPointer_ = view;
    makeSurface(truncated(CanvasRect{left, top, right, bottom}));
}

void ItemImageSnapshot::recaptureItem(ItemObject* item, LayoutView* view) {
    releaseSurface();
    viewPointer_ = view;
    capture(item, true);
}

void ItemImageSnapshot::capture(ItemObject* item, bool again) {
    // Emptied first, so an early return leaves empty bounds; an earlier region is kept for the
    // next recapture.
    snapshotBounds = CanvasRect{};
    FixedRect bounds{};
    if (!viewPointer_ || !captureBounds(item, again, &bounds)) return;
    ShapeHandle shape = newRectShape(bounds);
    if (!shape) return;
    // A recapture covers where the item was as well as where it is.
    FixedRect area = bounds;
    if (again && snapshotRegion) {
        ShapeHandle both = newEmptyShape();
        if (both && unionShapes(snapshotRegion, shape, both)) shapeBounds(both, &area);
        if (both) disposeHandleRef(&both);
    }
    CanvasRect pixels = RectToViewPixels(*viewPointer_, item, area);
    if (again) {
        // At 100% the margin is 1 - (-2) = 3 pixels a side; at 150% it is 3.5, and the truncation
        // below drops the fractions.
        const double margin = viewPointer_->viewScale() / 65536.0 - kSnapshotMarginK;
        pixels = RectInsetD(pixels, -margin, -margin);
    }
    makeSurface(truncated(withinViewContent(*viewPointer_, pixels)));
    // The region keeps the bounds of this capture alone.
    if (snapshotRegion) disposeHandleRef(&snapshotRegion);
    snapshotRegion = shape;
    duplicateShapeInPlace(&snapshotRegion);
    // If the duplicate is a new handle, the first one is disposed here; if the handle is
    // unchanged, shape is the region itself and must stay.
    if (snapshotRegion != shape) disposeHandleRef(&shape);
}

void ItemImageSnapshot::clearSnapshot() {
    RenderCanvas* canvas = snapshotDevice ? snapshotDevice->deviceCanvas() : nullptr;
    if (canvas) canvas->fillRect(snapshotBounds, kSnapshotClearColour);
}

void ItemImageSnapshot::drawSnapshot(RenderDevice& target, double x, double y, const CanvasRect* clip) const {
    RenderCanvas* canvas = target.deviceCanvas();
    if (!canvas || !surface_) return;
    CanvasStateGuard guard(canvas);
    // The clip is set after the move and so shifts with the picture: with x 5, bounds starting at
    // 100 are drawn from 95.
    canvas->translate(-x, -y);
    if (clip) canvas->clipRect(*clip);
    canvas->drawRaster(surface_->raster(), snapshotBounds);
}
