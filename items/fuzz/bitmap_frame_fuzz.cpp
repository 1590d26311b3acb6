// Fuzz target: bitmap frame style data from arbitrary bytes, its pieces read and the frame
// drawn on a small image. Every piece read lies inside the data; drawing reads nothing
// outside it.
#include <cstdint>
#include <memory>
#include <vector>

#include "items/bitmap_frames.h"
#include "items/item_object.h"
#include "items/line_frame_geometry.h"
#include "items/render_devices.h"
#include "colour/device_colours.h"
#include "toolbox/render_canvas.h"

namespace {
std::vector<uint8_t> gData;
std::vector<uint8_t> fuzzData(int16_t, Fixed) { return gData; }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > 1 << 14) return 0;
    // The first byte is the frame width in points (1 to 32).
    gData.assign(data + 1, data + size);
    for (int32_t n = 0; n <= 9; ++n) {
        BitmapFramePiece piece;
        if (!readPieceHeader(gData.data(), gData.size(), n, &piece)) continue;
        if (piece.rows + piece.rowBytes * size_t(piece.height) > gData.size() || piece.width <= 0) __builtin_trap();
        for (int32_t y = 0; y < piece.height; y += 7)
            for (int32_t x = 0; x < piece.width; x += 5) (void)piece.pixel(gData.data(), x, y);
    }
    const FrameStyleDataSource previous = setFrameStyleDataSource(fuzzData);
    ItemObject item(kItemPlain, -1);
    item.shapeCode = 5;
    item.outline[0] = 4 << 16, item.outline[1] = 4 << 16, item.outline[2] = 60 << 16, item.outline[3] = 90 << 16;
    FrameFields f = frameFieldsOf(item);
    f.frameWidth = Fixed((1 + data[0] % 32) << 16);
    f.lineStyleKind = 1;
    f.lineStyleId = 3;
    putFrameFields(item.geometry, f);
    std::unique_ptr<ImageSurface> image = ImageSurface::create(100, 64);
    LayoutView* view = nullptr;
    if (RenderDevice* device = newRenderDeviceForPort(image.get(), &view)) {
        DeviceColour frame{}, gap{};
        frame.alpha = gap.alpha = 1;
        drawBitmapFrame(*device, &item, frame, gap);
        if (device->deviceCanvas()->saveDepth() != 0) __builtin_trap();
        deleteRenderDevice(&device);
    }
    setFrameStyleDataSource(previous);
    return 0;
}
