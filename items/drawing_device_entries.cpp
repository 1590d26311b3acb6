#include "items/drawing_device_entries.h"

#include <memory>

#include "colour/placed_item_links.h"
#include "document/view_control.h"
#include "document/view_registry.h"
#include "items/item_fields.h"
#include "items/item_object.h"
#include "items/render_devices.h"
#include "modules/hook_bus.h"
#include "pictures/boxes/pixel_maps.h"
#include "toolbox/api_error.h"
#include "toolbox/object_refs.h"
#include "toolbox/render_canvas.h"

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
