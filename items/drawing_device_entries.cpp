#include "items/drawing_device_entries.h"

#include <cmath>
#include <memory>

#include "colour/placed_item_links.h"
#include "document/view_control.h"
#include "document/view_registry.h"
#include "items/item_canvas_drawing.h"
#include "items/item_fields.h"
#include "items/item_object.h"
#include "items/render_devices.h"
#include "modules/hook_bus.h"
#include "pictures/boxes/pixel_maps.h"
#include "toolbox/api_error.h"
#include "toolbox/object_refs.h"
#include "toolbox/path_object.h"
#include "toolbox/render_canvas.h"

namespace {
// The largest width or coordinate a styled line takes, in canvas units; a pen thinner than
// the thinnest dashes in whole units, as a hairline does (else a long line in a pen of
// almost no width made dashes without end).
constexpr double kLargestStyledValue = 1e6, kThinnestDashUnit = 1.0 / 1024;
bool drawableValue(double v) { return std::isfinite(v) && std::fabs(v) <= kLargestStyledValue; }
}  // namespace

std::vector<double> lineStyleDashes(int16_t style, double width) {
    const double unit = width >= kThinnestDashUnit ? width : 1.0;
    std::vector<double> dashes;
    switch (style) {
    case kCanvasLineDash: dashes = {3, 1}; break;
    case kCanvasLineDot: dashes = {1, 1}; break;
    case kCanvasLineDashDot: dashes = {3, 1, 1, 1}; break;
    case kCanvasLineDashDotDot: dashes = {3, 1, 1, 1, 1, 1}; break;
    default: break;
    }
    for (double& d : dashes) d *= unit;
    return dashes;
}

void strokeStyledLine(RenderCanvas& canvas, int16_t style, const DevicePen& pen, const double from[2],
                      const double to[2]) {
    const CanvasColour colour{pen.colour.red, pen.colour.green, pen.colour.blue, pen.colour.alpha};
    const std::vector<double> dashes = lineStyleDashes(style, pen.width);
    if (dashes.empty()) {
        if (pen.width > 0)
            canvas.drawLine(from[0], from[1], to[0], to[1], colour, pen.width);
        else
            canvas.drawHairline(from[0], from[1], to[0], to[1], colour);
        return;
    }
    OwnedPath path(PathObjectNew(1));
    if (!path) return;
    const PathPoint a{from[0], from[1]}, b{to[0], to[1]};
    path->addLine(&a, &b);
    canvas.strokePath(*path, colour, pen.width > 0 ? pen.width : 1.0, dashes);
}

int32_t apiStrokeStyledLine(RenderCanvas* canvas, int16_t style, const PenDescription* pen, const double* from,
                            const double* to) {
    ApiCall call;
    if (!canvas) return call.fail(kApiNoObject);
    if (style < 0) return call.fail(kApiOutOfRange);
    if (!pen || !drawableValue(pen->width) || pen->width < 0) return call.fail(kApiMissingArgument1);
    if (!from || !drawableValue(from[0]) || !drawableValue(from[1])) return call.fail(kApiMissingArgument2);
    if (!to || !drawableValue(to[0]) || !drawableValue(to[1])) return call.fail(kApiMissingArgument2 + 1);
    std::unique_ptr<DevicePen> made(new (std::nothrow) DevicePen);
    if (!made) return call.fail(kApiStorageFailure);
    newPenRecord(made.get(), pen->colour, pen->width);
    strokeStyledLine(*canvas, style, *made, from, to);
    return 0;
}

std::vector<ItemObject*> collectDrawableMembers(const ItemObject* group) {
    // A group keeps its members in the order they are drawn.
    if (!group || group->kind != kItemGroup) return {};
    return group->members;
}

int32_t apiDrawLineItemOnSurface(uint32_t view, ItemObject* item, DrawingSurface* surface) {
    ApiCall call;
    const uint16_t code = item ? item->shapeCode & kShapeCodeMask : 0;
    if (!item || item->kind != kItemPlain || code < 1 || code > 4) return call.fail(kApiNoObject);
    if (!surface) return call.fail(kApiOutOfRange);
    LayoutView* shown = view ? lookupLayoutView(view) : nullptr;
    if (!shown) return call.fail(kApiMissingArgument1);
    RenderDevice* device = nullptr;
    try {
        device = newRenderDeviceForPort(surface, &shown);
    } catch (const ApiError&) {
        device = nullptr;
    }
    if (!device) return call.fail(kApiStorageFailure);
    drawItemOnDevice(item, *device);
    deleteRenderDevice(&device);
    // What the drawing asked of other entries on the way (a colour the document lacks) is
    // not this entry's answer: a drawn item leaves the error pair clear.
    clearLastError();
    return 0;
}

int32_t apiDeviceSurfaceAndCanvas(RenderDevice* device, DrawingSurface** surface, RenderCanvas** canvas) {
    ApiCall call;
    if (!device) return call.fail(kApiNoObject);
    if (!surface) return call.fail(kApiOutOfRange);
    if (!canvas) return call.fail(kApiMissingArgument1);
    *surface = device->deviceSurface();
    *canvas = device->deviceCanvas();
    return 0;
}

int32_t apiDeviceView(RenderDevice* device, LayoutView** view) {
    ApiCall call;
    if (!device) return call.fail(kApiNoObject);
    if (!view) return call.fail(kApiOutOfRange);
    *view = device->deviceView();
    return 0;
}

int32_t apiDeviceWindow(RenderDevice* device, void** window) {
    ApiCall call;
    if (!device) return call.fail(kApiNoObject);
    if (!window) return call.fail(kApiOutOfRange);
    const LayoutView* view = device->deviceView();
    *window = view ? viewWindow(*view) : nullptr;
    return 0;
}

namespace {
// An image handed to a module, which owns it from then on.
int32_t giveImage(ApiCall& call, std::unique_ptr<ImageSurface> image, ImageSurface** out) {
    if (!image) return call.fail(kApiNoObject);
    *out = image.release();
    return 0;
}
}  // namespace

int32_t apiImageFromBitmapHandle(HBITMAP bitmap, ImageSurface** out) {
    ApiCall call;
    if (!bitmap) return call.fail(kApiNoObject);
    if (!out) return call.fail(kApiOutOfRange);
    return giveImage(call, imageFromBitmapHandle(bitmap, 1), out);
}

int32_t apiImageOfPictureData(Handle data, ImageSurface** out) {
    ApiCall call;
    if (!data) return call.fail(kApiNoObject);
    if (!out) return call.fail(kApiOutOfRange);
    return giveImage(call, imageOfPictureData(data), out);
}

int32_t apiAskItemKind5(ItemObject* item, uint8_t* answer, int32_t* value) {
    ApiCall call;
    if (!item || item->kind != kItemLine) return call.fail(kApiNoObject);
    if (!answer) return call.fail(kApiOutOfRange);
    if (!value) return call.fail(kApiMissingArgument1);
    ItemKind5Question block{};
    const LentObjectRef ref(item);
    block.item = ref.ref();
    callHookHandlers(kHookAllModules, kHookAskItemKind5, &block, 0, nullptr);
    *answer = block.answer;
    *value = block.answer ? block.value : 0;
    return 0;
}

int32_t apiReservedStub4112(void* a, void* b, void* c, void* d, void* e, int16_t f, int32_t* out) {
    ApiCall call;
    if (!a) return call.fail(4);
    if (!b) return call.fail(5);
    if (!c) return call.fail(6);
    if (!d) return call.fail(7);
    if (!e) return call.fail(8);
    if (f <= 0) return call.fail(9);
    if (!out) return call.fail(10);
    *out = 0;
    return 0;
}

int32_t apiIsPlacedItem(ItemObject* item, uint8_t* out) {
    ApiCall call;
    if (!item) return call.fail(kApiNoObject);
    if (!out) return call.fail(kApiOutOfRange);
    *out = isPlacedItem(item) ? 1 : 0;
    return 0;
}

int32_t apiGroupMembers(ItemObject* group, Handle* out, int32_t* count) {
    ApiCall call;
    if (!group || group->kind != kItemGroup) return call.fail(kApiNoObject);
    if (!out) return call.fail(kApiOutOfRange);
    if (!count) return call.fail(kApiMissingArgument1);
    const std::vector<ItemObject*> members = collectDrawableMembers(group);
    const int64_t bytes = int64_t(members.size()) * 4;
    Handle h = bytes <= INT32_MAX ? HandleNewClear(int32_t(bytes)) : Handle();
    if (!h) return call.fail(kApiStorageFailure);
    auto* refs = HandleAs<uint32_t>(h);
    for (size_t i = 0; i < members.size(); ++i) refs[i] = ObjectRefOf(members[members.size() - 1 - i]);
    *out = h;
    *count = int32_t(members.size());
    return 0;
}

int32_t apiPixelMapFromImage(ImageSurface* image, Handle* out) {
    ApiCall call;
    if (!image) return call.fail(kApiNoObject);
    if (!out) return call.fail(kApiOutOfRange);
    Handle map = pixelMapFromImage(*image);
    if (!map) return call.fail(kApiStorageFailure);
    *out = map;
    return 0;
}
