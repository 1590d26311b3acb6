#include "items/item_box_drawing.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "document/layout_view.h"
#include "document/ruler_guides.h"
#include "items/group_structure.h"
#include "items/item_geometry.h"
#include "items/item_geometry_services.h"
#include "geometry/fixed_matrix.h"
#include "items/line_frame_geometry.h"
#include "items/item_object.h"
#include "items/item_queries.h"
#include "items/picture_box_item.h"
#include "items/picture_content.h"
#include "items/render_devices.h"
#include "items/spread_page_drawing.h"
#include "pictures/boxes/picture_preview.h"
#include "toolbox/bitmaps.h"
#include "toolbox/render_canvas.h"

namespace {

// Grows the bounds (scaled, in doubles) by the item's area on the spread: turned as the
// item is, widened by its frame or line, a line of no height included; a group by its
// members, whose union it may not hold.
void addDrawnBounds(const ItemObject* item, double scale, bool* any, double* left, double* top, double* right,
                    double* bottom) {
    constexpr double kFixedUnit = 65536.0;
    if (item->kind == kItemGroup) {
        for (const ItemObject* member : item->members) addDrawnBounds(member, scale, any, left, top, right, bottom);
        return;
    }
    FixedRect b = rotatedItemBounds(item, 0);
    // A skewed item reaches past its turned bounds: its outline's corners through the
    // whole transform.
    if (item->skew != 0 && !hasStraightLineShape(item) && b.right >= b.left && b.bottom >= b.top) {
        FixedRect r;
        itemBounds(*item, &r);
        FixedMatrix m;
        ItemGetTransform(item, &m);
        transformRectBounds(&b, r, m);
    }
    if (b.right < b.left || b.bottom < b.top) return;
    const Fixed grow = std::max<Fixed>(frameFieldsOf(*item).frameWidth, 0);
    const double l = (b.left - grow) / kFixedUnit * scale, t = (b.top - grow) / kFixedUnit * scale;
    const double r = (b.right + grow) / kFixedUnit * scale, bt = (b.bottom + grow) / kFixedUnit * scale;
    if (!*any) {
        *left = l, *top = t, *right = r, *bottom = bt;
        *any = true;
    } else {
        *left = std::min(*left, l), *top = std::min(*top, t), *right = std::max(*right, r),
        *bottom = std::max(*bottom, bt);
    }
}

}  // namespace

bool itemDrawnBounds(const ItemObject* item, double scale, DoubleRect* out) {
    bool any = false;
    double left = 0, top = 0, right = 0, bottom = 0;
    if (item) addDrawnBounds(item, scale, &any, &left, &top, &right, &bottom);
    if (any && out) *out = {left, top, right, bottom};
    return any;
}

void drawSpreadItems(const SpreadRecord& spread, const LayoutView& view, PictureDevice& device) {
    constexpr double kFixedUnit = 65536.0;
    const double scale = view.viewScale() / kFixedUnit;
    if (!(scale > 0)) return;
    // The items' bounds at the scale, grown to whole pixels and by one for frames and
    // anti-aliased edges that reach past them.
    bool any = false;
    double left = 0, top = 0, right = 0, bottom = 0;
    for (const ItemObject* item = spread.firstItem; item; item = item->next)
        addDrawnBounds(item, scale, &any, &left, &top, &right, &bottom);
    // On screen the pages show with their frames, shadow and guides, the pasteboard's
    // guides across the spread.
    FixedRect b;
    const DocumentRecord* document = openDocumentRecord(spread.documentId);
    if (drawingTarget == kDrawForScreen && document && spreadGuideArea(*document, spread, &b)) {
        const double l = b.left / kFixedUnit * scale, t = b.top / kFixedUnit * scale;
        const double r = b.right / kFixedUnit * scale + kShadowPixels, bt = b.bottom / kFixedUnit * scale + kShadowPixels;
        if (r > l && bt > t) {
            if (!any) left = l, top = t, right = r, bottom = bt;
            left = std::min(left, l), top = std::min(top, t), right = std::max(right, r), bottom = std::max(bottom, bt);
            any = true;
        }
    }
    if (!any) return;
    // Only what the device can show is drawn (a spread at a large scale reaches far past
    // its window).
    DoubleRect visible;
    if (device.visibleArea(&visible)) {
        left = std::max(left, visible.left), top = std::max(top, visible.top);
        right = std::min(right, visible.right), bottom = std::min(bottom, visible.bottom);
        if (right <= left || bottom <= top) return;
    }
    left = std::floor(left) - 1, top = std::floor(top) - 1, right = std::ceil(right) + 1, bottom = std::ceil(bottom) + 1;
    std::unique_ptr<ImageSurface> image = ImageSurface::create(int64_t(right - left), int64_t(bottom - top));
    if (!image) return;
    {
        LayoutView* viewPointer = const_cast<LayoutView*>(&view);
        RenderDevice* items = newRenderDeviceForPort(image.get(), &viewPointer);
        if (!items) return;
        std::unique_ptr<RenderDevice> owned(items);
        RenderCanvas* canvas = items->deviceCanvas();
        canvas->translate(-left, -top);
        canvas->scale(scale, scale);
        drawItemOnDevice(const_cast<SpreadRecord*>(&spread), *items);
    }
    device.drawRaster(image->raster(), {left, top, right, bottom});
}

bool drawPictureBoxPreview(PictureBoxItem& box, const LayoutView& view, RenderCanvas& canvas) {
    if (!box.content() || !box.content()->hasPicture()) return false;
    uint16_t flags = 0;
    bool usePreview = false;
    choosePreviewUse(box, &flags, &usePreview, view.viewScale(), false, false);
    if (!usePreview) return false;
    // The preview is in use while it is drawn, so that no rebuild replaces it meanwhile.
    struct InUse {
        PictureBoxItem& box;
        ~InUse() { box.displayState &= uint16_t(~kPreviewInUse); }
    } inUse{box};
    auto* record = HandleAs<OffscreenBitmapRecord>(box.screenPreview);
    const Raster* raster = record ? BitmapRaster(HBITMAP(record->bitmap)) : nullptr;
    if (!raster || !raster->valid()) return false;
    constexpr double kFixedUnit = 65536.0;
    FixedRect at;
    pictureRectInBox(box, &at);
    if (at.right <= at.left || at.bottom <= at.top) return false;
    canvas.drawRaster(*raster,
                      {at.left / kFixedUnit, at.top / kFixedUnit, at.right / kFixedUnit, at.bottom / kFixedUnit});
    return true;
}
