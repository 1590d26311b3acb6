#include "items/item_view_drawing.h"

#include <algorithm>

#include "toolbox/object_refs.h"

#include "document/current_document.h"
#include "document/display_toggles.h"
#include "document/document_record.h"
#include "document/layout_view.h"
#include "document/view_control.h"
#include "items/document_switch.h"
#include "items/frame_drawing.h"
#include "items/item_hit_testing.h"
#include "items/item_image_snapshot.h"
#include "items/item_object.h"
#include "items/item_queries.h"
#include "items/item_structure.h"
#include "items/line_frame_geometry.h"
#include "items/render_devices.h"
#include "items/spread_guides_drawing.h"
#include "items/spread_page_drawing.h"
#include "items/spread_window_drawing.h"
#include "items/stacking_order.h"
#include "toolbox/device_context.h"
#include "toolbox/drawing_port.h"
#include "toolbox/render_canvas.h"

uint8_t escapePollEnabled = 1;

namespace {

ItemMarksDrawer gMarksDrawer = nullptr;
ItemMarksDrawer gMarksEraser = nullptr;
EscapePoll gEscapePoll = nullptr;

bool hasFrame(const ItemObject* item) { return frameFieldsOf(*item).frameWidth != 0; }

// A spread drawn alone shows the guides of its pages and pasteboard, while the view shows
// guides and that kind of spread (spreadPagesShownIn).
void drawSpreadGuidesOnDevice(RenderDevice& device, const LayoutView& view, ItemObject* item) {
    auto* spread = dynamic_cast<SpreadRecord*>(item);
    RenderCanvas* canvas = device.deviceCanvas();
    DocumentRecord* document = openDocumentRecord(item->documentId);
    if (!spread || !canvas || !document) return;
    CanvasStateGuard guard(canvas);
    drawViewSpreadGuides(*canvas, *document, *spread, view, spreadDisplayFlags(*document).noMargins);
}

// An item drawn alone stays within its spread, as the spread's own drawing clips it.
void drawItemOnSpread(RenderDevice& device, ItemObject* item, double scale) {
    RenderCanvas* canvas = device.deviceCanvas();
    ItemObject* spread = spreadOfItem(item);
    CanvasRect clip{};
    if (canvas && spread && scale > 0 &&
        spreadClipRect(spread, openDocumentRecord(spread->documentId), 1 / scale, &clip)) {
        CanvasStateGuard guard(canvas);
        canvas->clipRect(clip);
        drawItemOnDevice(item, device);
        return;
    }
    drawItemOnDevice(item, device);
}

}  // namespace

void setItemMarksDrawer(ItemMarksDrawer drawer) { gMarksDrawer = drawer; }
void setItemMarksEraser(ItemMarksDrawer eraser) { gMarksEraser = eraser; }
void setEscapePoll(EscapePoll poll) { gEscapePoll = poll; }

void drawItemMarksInView(LayoutView& view, ItemObject* item) {
    if (item && gMarksDrawer && !displayToggle(0)) gMarksDrawer(view, item);
}

void eraseItemMarksInView(LayoutView& view, ItemObject* item) {
    if (item && gMarksEraser && !displayToggle(0)) gMarksEraser(view, item);
}

namespace {

// An item drawn alone, or (inSpreadPass) as one of a spread's items in a paint of the
// view, which takes the marks away and draws them and the guides in front once for the
// whole spread.
void drawOneItem(LayoutView& view, ItemObject* item, bool inSpreadPass) {
    if (!item || displayToggle(0)) return;
    DocumentSwitch documentSwitch = DocumentSwitch::forId(item->documentId);
    // The poll only takes a waiting Escape out of the queue; the drawing goes on.
    if (item->kind != kItemSpread && escapePollEnabled && gEscapePoll) gEscapePoll();
    if (!itemVisibleInMode(&view, item) || !itemShownInView(&view, item) || (item->flagsWord & kItemHiddenFlag))
        return;
    PortStateGuard portState;
    if (DrawingPort* port = viewPort(&view)) PortSetCurrent(port);
    if (!PortCurrent()) return;
    const bool onScreen = drawingTarget == kDrawForScreen && !inSpreadPass;
    if (onScreen && gMarksEraser) gMarksEraser(view, item);
    // The item as the view's passes draw it, through the render device of the window's
    // raster at the item's spread row.
    LayoutView* viewPointer = &view;
    const int16_t row = item->kind == kItemSpread ? spreadRowInView(view, item) : itemRowInView(view, item);
    // A module told of the drawing may delete the item: nothing more is done with it then.
    const LentObjectRef itemRef(item);
    const bool drawn = drawOnViewRow(&viewPointer, row, PortCurrent(),
                                     [&](RenderDevice& device, const RowPlacement& at) {
                                         if (item->kind == kItemSpread) drawSpreadGuidesOnDevice(device, view, item);
                                         else drawItemOnSpread(device, item, at.scale);
                                     });
    if (ObjectFromRef(itemRef.ref()) != item) return;
    // A port without a raster: the frame, for an item other than a spread that has one
    // and is not a line shape.
    if (!drawn && item->kind != kItemSpread && !hasLineShape(item) && hasFrame(item)) drawItemFrame(item, 0);
    if (drawn && item->kind != kItemSpread && !inSpreadPass) drawGuidesInFront(view, item);
    // The selection marks, on screen.
    if (onScreen && gMarksDrawer) gMarksDrawer(view, item);
}

}  // namespace

void drawItemInView(LayoutView& view, ItemObject* item, int16_t /*outlineAlways*/, int16_t /*eraseFirst*/) {
    drawOneItem(view, item, false);
}

void drawItemInSpreadPass(LayoutView& view, ItemObject* item) { drawOneItem(view, item, true); }

bool drawSpreadLayerInView(LayoutView& view, ItemObject* spread, uint8_t parts) {
    auto* record = dynamic_cast<SpreadRecord*>(spread);
    if (!record || displayToggle(0)) return false;
    DocumentSwitch documentSwitch = DocumentSwitch::forId(spread->documentId);
    PortStateGuard portState;
    if (DrawingPort* port = viewPort(&view)) PortSetCurrent(port);
    if (!PortCurrent()) return false;
    LayoutView* viewPointer = &view;
    return drawOnViewRow(&viewPointer, spreadRowInView(view, spread), PortCurrent(),
                         [&](RenderDevice& device, const RowPlacement&) {
                             device.spreadParts = parts;
                             device.spreadItemFilter = [](const ItemObject*) { return false; };
                             drawItemOnDevice(spread, device);
                         });
}

bool guidesDrawnInFront(const LayoutView& view) {
    const DocumentRecord* document = view.document();
    return document && (view.viewFlags & (kViewGuidesShown | kViewBaselineGrid)) &&
           (document->settings.layoutFlags & kGuidesInFrontFlag) && !displayToggle(0);
}

void drawGuidesInFront(LayoutView& view, ItemObject* item) {
    if (!item || !guidesDrawnInFront(view)) return;
    ItemObject* spread = spreadOfItem(item);
    if (spread && spread != item) drawItemInView(view, spread, 0, 0);
}

void drawItemIntoSnapshot(ItemImageSnapshot& snapshot, LayoutView& view, ItemObject* item, bool clearFirst) {
    RenderCanvas* canvas = snapshot.snapshotDevice ? snapshot.snapshotDevice->deviceCanvas() : nullptr;
    const double scale = view.viewScale() / 65536.0;
    if (!canvas || !item || !(scale > 0)) return;
    if (clearFirst) snapshot.clearSnapshot();
    double x = 0, y = 0;
    if (!itemSpreadOriginInView(view, item, &x, &y)) return;
    DocumentSwitch documentSwitch = DocumentSwitch::forId(item->documentId);
    CanvasStateGuard guard(canvas);
    canvas->translate(x, y);
    canvas->scale(scale, scale);
    drawItemOnSpread(*snapshot.snapshotDevice, item, scale);
}

bool drawSnapshotInView(const ItemImageSnapshot& snapshot, LayoutView& view, const CanvasRect* part) {
    DrawingPort* port = viewPort(&view);
    if (!port || !snapshot.snapshotSurface) return false;
    std::unique_ptr<ImageSurface> surface = surfaceOfWindow(port);
    if (!surface) return false;
    LayoutView* viewPointer = &view;
    RenderDevice* device = newRenderDeviceForPort(surface.get(), &viewPointer);
    if (!device) return false;
    struct DeviceRelease {
        RenderDevice** device;
        ~DeviceRelease() { deleteRenderDevice(device); }
    } release{&device};
    if (!device->deviceCanvas()) return false;
    // View pixels reach the window's pixels through its two origins.
    SysPoint windowOrigin{0, 0}, viewportOrigin{0, 0};
    GetWindowOrgEx(port->dc, &windowOrigin);
    GetViewportOrgEx(port->dc, &viewportOrigin);
    const double dx = double(viewportOrigin.x) - windowOrigin.x, dy = double(viewportOrigin.y) - windowOrigin.y;
    const IntRect content = viewContentRect(view);
    CanvasRect clip{double(content.left), double(content.top), double(content.right), double(content.bottom)};
    if (part) {
        clip = CanvasRect{std::max(clip.left, part->left), std::max(clip.top, part->top),
                          std::min(clip.right, part->right), std::min(clip.bottom, part->bottom)};
        if (clip.right <= clip.left || clip.bottom <= clip.top) return true;
    }
    snapshot.drawSnapshot(*device, -dx, -dy, &clip);
    return true;
}
