#include "items/spread_window_drawing.h"

#include <algorithm>
#include <vector>

#include "document/layout_view.h"
#include "document/view_control.h"
#include "items/item_box_drawing.h"
#include "items/item_object.h"
#include "items/item_queries.h"
#include "items/render_devices.h"
#include "text/composition/edit_redraw_cache.h"
#include "toolbox/api_error.h"
#include "toolbox/device_context.h"
#include "toolbox/drawing_port.h"
#include "toolbox/path_object.h"
#include "toolbox/regions.h"
#include "toolbox/render_canvas.h"

namespace {

// The canvas clipped to what the device context may draw (device pixels): its clip region
// and the system part of it (a window's update area while it paints), when it has them;
// bounds receives their bounds (false with neither).
bool clipToDeviceClip(RenderCanvas& canvas, HDC dc, SysRect* bounds) {
    HRGN clip = CreateRectRgn(0, 0, 0, 0), system = CreateRectRgn(0, 0, 0, 0);
    const bool hasClip = clip && GetClipRgn(dc, clip) == 1;
    const bool hasSystem = system && GetRandomRgn(dc, system, SYSRGN) == 1;
    if (hasClip && hasSystem) CombineRgn(clip, clip, system, kCombineAnd);
    else if (hasSystem) CombineRgn(clip, system, 0, kCombineCopy);
    const bool clipped = hasClip || hasSystem;
    if (clipped) {
        GetRgnBox(clip, bounds);
        const int32_t count = GetRegionRects(clip, nullptr, 0);
        std::vector<SysRect> rects(size_t(count > 0 ? count : 0));
        if (count > 0) GetRegionRects(clip, rects.data(), count);
        PathObject area;
        for (const SysRect& r : rects) {
            const double ltrb[4] = {double(r.left), double(r.top), double(r.right), double(r.bottom)};
            area.addRectangle(ltrb);
        }
        // An empty clip leaves nothing to draw.
        if (rects.empty()) canvas.clipRect({0, 0, 0, 0});
        else canvas.clipPath(area);
    }
    if (clip) DeleteObject(clip);
    if (system) DeleteObject(system);
    return clipped;
}

// The bounds (device pixels) of what the device context may draw, as clipToDeviceClip
// clips to them; false when it has no clip.
bool deviceClipBounds(HDC dc, SysRect* bounds) {
    HRGN clip = CreateRectRgn(0, 0, 0, 0), system = CreateRectRgn(0, 0, 0, 0);
    const bool hasClip = clip && GetClipRgn(dc, clip) == 1;
    const bool hasSystem = system && GetRandomRgn(dc, system, SYSRGN) == 1;
    if (hasClip && hasSystem) CombineRgn(clip, clip, system, kCombineAnd);
    else if (hasSystem) CombineRgn(clip, system, 0, kCombineCopy);
    if (hasClip || hasSystem) GetRgnBox(clip, bounds);
    if (clip) DeleteObject(clip);
    if (system) DeleteObject(system);
    return hasClip || hasSystem;
}

// A pixel band (device pixels) that holds everything a spread row draws: the row's own
// height and every item's drawn bounds, with room for the pages' shadows.
void rowDrawnBand(const SpreadRecord& spread, const LayoutView& view, double rowTop, double scale, double* top,
                  double* bottom) {
    constexpr double kShadowRoom = 16;
    *top = rowTop - kShadowRoom;
    *bottom = rowTop + std::max<int16_t>(view.rowHeight, 1) + kShadowRoom;
    DoubleRect b;
    for (const ItemObject* item = spread.firstItem; item; item = item->next)
        if (itemDrawnBounds(item, scale, &b)) {
            *top = std::min(*top, rowTop + b.top - kShadowRoom);
            *bottom = std::max(*bottom, rowTop + b.bottom + kShadowRoom);
        }
}

}  // namespace

std::unique_ptr<ImageSurface> surfaceOfWindow(DrawingPort* window) {
    Raster* raster = window && window->dc ? DeviceRaster(window->dc) : nullptr;
    if (!raster || !raster->valid() || raster->depth() != 32) return nullptr;
    return std::make_unique<ImageSurface>(raster);
}

void releaseSurfaceRef(std::unique_ptr<ImageSurface>* surface) {
    if (surface) surface->reset();
}

bool drawOnViewRow(LayoutView** viewRef, int16_t row, DrawingPort* window, const RowDrawing& draw) {
    LayoutView* view = viewRef ? *viewRef : nullptr;
    const double scale = view ? view->viewScale() / 65536.0 : 0;
    if (!window || !view || !(scale > 0) || row == 0) return false;
    std::unique_ptr<ImageSurface> surface = surfaceOfWindow(window);
    if (!surface) return false;
    RenderDevice* device = newRenderDeviceForPort(surface.get(), viewRef);
    if (!device) return false;
    // The device draws on the surface's raster: it goes first, then the surface.
    struct DeviceRelease {
        RenderDevice** device;
        std::unique_ptr<ImageSurface>* surface;
        ~DeviceRelease() {
            deleteRenderDevice(device);
            releaseSurfaceRef(surface);
        }
    } release{&device, &surface};
    RenderCanvas* canvas = device->deviceCanvas();
    if (!canvas) return false;
    // Logical coordinates of the window reach its pixels through its two origins.
    SysPoint windowOrigin{0, 0}, viewportOrigin{0, 0};
    GetWindowOrgEx(window->dc, &windowOrigin);
    GetViewportOrgEx(window->dc, &viewportOrigin);
    const double dx = double(viewportOrigin.x) - windowOrigin.x, dy = double(viewportOrigin.y) - windowOrigin.y;
    RowPlacement at{};
    at.scale = scale;
    at.clipped = clipToDeviceClip(*canvas, window->dc, &at.clipBounds);
    const IntRect content = viewContentRect(*view);
    if (content.right > content.left && content.bottom > content.top)
        canvas->clipRect({content.left + dx, content.top + dy, content.right + dx, content.bottom + dy});
    double x = 0, y = 0;
    viewRowOrigin(*view, row, &x, &y);
    at.x = x + dx, at.y = y + dy;
    canvas->translate(at.x, at.y);
    canvas->scale(scale, scale);
    draw(*device, at);
    return true;
}

bool spreadRowMeetsWindowClip(int16_t spreadIndex, const LayoutView& view, DrawingPort* window) {
    const SpreadRecord* spread = viewSpreadRecord(&view, spreadIndex);
    SysRect clip{};
    const double scale = view.viewScale() / 65536.0;
    if (!spread || !window || !(scale > 0) || !window->dc || !deviceClipBounds(window->dc, &clip)) return true;
    SysPoint windowOrigin{0, 0}, viewportOrigin{0, 0};
    GetWindowOrgEx(window->dc, &windowOrigin);
    GetViewportOrgEx(window->dc, &viewportOrigin);
    double x = 0, y = 0;
    viewRowOrigin(view, spreadIndex, &x, &y);
    double top = 0, bottom = 0;
    rowDrawnBand(*spread, view, y + double(viewportOrigin.y) - windowOrigin.y, scale, &top, &bottom);
    return !(clip.top >= clip.bottom || clip.left >= clip.right || bottom <= clip.top || top >= clip.bottom);
}

int32_t drawSpreadInWindow(int16_t spreadIndex, LayoutView** viewRef, DrawingPort* window) {
    ApiCall call;
    if (!window) return call.fail(kApiMissingArgument1);
    LayoutView* view = viewRef ? *viewRef : nullptr;
    SpreadRecord* spread = view ? viewSpreadRecord(view, spreadIndex) : nullptr;
    if (!spread) return 0;
    // A row that lies wholly outside what the window may draw now (a scroll's band, an
    // item's area) is not drawn at all.
    if (!spreadRowMeetsWindowClip(spreadIndex, *view, window)) return 0;
    drawOnViewRow(viewRef, spreadIndex, window, [&](RenderDevice& device, const RowPlacement& at) {
        // A redraw that lies within a box being typed in draws the box between the drawings
        // of what lies behind and in front of it.
        DeferredCompositionSet& edits = deferredCompositionSet();
        if (at.clipped && !edits.editRecords.empty()) {
            const SysRect& c = at.clipBounds;
            if (const EditRedrawRecord* record =
                    editRecordHolding(edits, spread, *view, (c.left - at.x) / at.scale, (c.top - at.y) / at.scale,
                                      (c.right - at.x) / at.scale, (c.bottom - at.y) / at.scale))
                if (drawBoxForEdit(edits, device, record->box)) return;
        }
        drawItemOnDevice(spread, device);
    });
    return 0;
}
