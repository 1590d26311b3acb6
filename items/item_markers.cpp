/*
 * Stores markers by item address and draws them in a row leftwards from the top-right corner of an
 * anchor rectangle. Drawing asks the installed service for visibility, markers and anchor, then
 * rotates the canvas about the corner and cancels its scale, so that marker sizes count as pixels.
 * Adding, removing and hiding act on the default service's state, even while another service is
 * installed.
 */
#include "items/item_markers.h"

#include <cmath>
#include <map>
#include <numbers>

#include "colour/device_colours.h"
#include "items/item_geometry_services.h"
#include "items/item_object.h"
#include "items/render_devices.h"
#include "toolbox/raster.h"
#include "toolbox/render_canvas.h"

namespace {

constexpr double kFixedUnit = 65536.0;

// The key is a bare address, so an item's entry has to be removed when the item goes; otherwise a
// new item at that address would inherit its markers.
std::map<const ItemObject*, std::vector<ItemMarker>>& markerStore() {
    static std::map<const ItemObject*, std::vector<ItemMarker>> store;
    return store;
}
bool gMarkersHidden = false;
MarkerService gDefaultService;
MarkerService* gService = nullptr;

}  // namespace

bool MarkerService::markersShown(const LayoutView*) const { return !gMarkersHidden; }

const std::vector<ItemMarker>* MarkerService::markersOf(const ItemObject* item) const {
    auto found = markerStore().find(item);
    return found == markerStore().end() ? nullptr : &found->second;
}

bool MarkerService::anchorRect(const ItemObject* item, FixedRect* out) const {
    ItemGetBounds(item, out);
    return out->left < out->right && out->top < out->bottom;
}

MarkerService& markerService() { return gService ? *gService : gDefaultService; }
// The pointer is kept without ownership, so the service must stay alive until another, or null, is
// installed.
void setMarkerService(MarkerService* service) { gService = service; }

void addItemMarker(const ItemObject* item, const ItemMarker& marker) {
    if (item) markerStore()[item].push_back(marker);
}
void removeItemMarkers(const ItemObject* item) { markerStore().erase(item); }
void setMarkersHidden(bool hidden) { gMarkersHidden = hidden; }

void drawItemMarkers(RenderDevice& device, ItemObject* item) {
    const MarkerService& service = markerService();
    RenderCanvas* canvas = device.deviceCanvas();
    if (!canvas || !item || !service.markersShown(device.deviceView())) return;
    const std::vector<ItemMarker>* markers = service.markersOf(item);
    FixedRect anchor;
    if (!markers || markers->empty() || !service.anchorRect(item, &anchor)) return;
    double top = anchor.top / kFixedUnit, right = anchor.right / kFixedUnit;
    CanvasStateGuard guard(canvas);
    // Turned with the item about the corner, then unscaled there so that the markers keep
    // their pixel size; the corner moves so that it stays in place.
    const double angle = item->rotation / kFixedUnit * std::numbers::pi / 180.0;
    if (angle != 0) {
        const CanvasMatrix m = canvas->matrix();
        const double c = std::cos(angle), s = std::sin(angle);
        // The offsets keep the corner fixed. At 90 degrees with right 100 and top 50, c is 0 and s
        // is 1, so they are 150 and -50, and (100, 50) maps to (-50 + 150, 100 - 50), itself
        // again.
        CanvasMatrix t{c, s, -s, c, right - c * right + s * top, top - s * right - c * top};
        // This product applies the rotation first and the canvas's former matrix after it.
        canvas->setMatrix({m.a * t.a + m.c * t.b, m.b * t.a + m.d * t.b, m.a * t.c + m.c * t.d, m.b * t.c + m.d * t.d,
                           m.a * t.tx + m.c * t.ty + m.tx, m.b * t.tx + m.d * t.ty + m.ty});
    }
    const CanvasMatrix m = canvas->matrix();
    // The lengths of the matrix columns give the scale alone, whatever the rotation. A zero length
    // would make the divisions below fail.
    const double sx = std::hypot(m.a, m.b), sy = std::hypot(m.c, m.d);
    if (sx <= 0 || sy <= 0) return;
    // At scale 2 with right 100 and top 50, left starts at 2 * 101 - 1 = 201 and top becomes 1 + 2
    // * 49 = 99. At scale 1 both keep their values.
    top = (1 + sy * (top - 1)) / sy;
    right = (sx * (right + 1) - 1) / sx;
    canvas->scale(1 / sx, 1 / sy);
    double left = right * sx;
    top *= sy;
    std::unique_ptr<DevicePen> pen;
    for (const ItemMarker& marker : *markers) {
        // The extra 1 leaves a gap: from 201, a marker 16 wide spans 184 to 200 and the next ends
        // at 183. A marker that cannot be drawn still takes its space.
        left -= marker.width + 1;
        const CanvasRect r{left, top, left + marker.width, top + double(marker.height)};
        if (marker.kind == kMarkerPicture) {
            if (marker.image && marker.image->valid()) canvas->drawRaster(*marker.image, r);
        } else if (marker.kind == kMarkerRectangle) {
            // The pen is made at the first rectangle marker and reused for the later ones.
            if (!pen) pen.reset(itemHighlightPen(item));
            if (pen) canvas->fillRect(r, {pen->colour.red, pen->colour.green, pen->colour.blue, pen->colour.alpha});
        }
    }
}
