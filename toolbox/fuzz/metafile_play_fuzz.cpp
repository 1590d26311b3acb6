// Fuzz target of the metafile player: the input is a metafile, played into a canvas with a
// text sink. The sink reads every character and advance it is handed, so a record read past
// its end shows up under the address sanitizer.
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "toolbox/canvas_device.h"
#include "toolbox/device_context.h"
#include "toolbox/metafile.h"
#include "toolbox/render_canvas.h"

namespace {
constexpr int32_t kSide = 64;

void check(bool ok) {
    if (!ok) std::abort();
}

class ReadingTextSink final : public CanvasTextSink {
public:
    int32_t canvasText(const CanvasTextCall& call) override {
        check(!call.text.empty());
        uint32_t sum = 0;
        for (char c : call.text) sum += uint8_t(c);
        if (call.advances)
            for (size_t i = 0; i < call.text.size(); ++i) sum += uint32_t(call.advances[i]);
        return int32_t(sum & 0xFF);
    }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 16) return 0;
    std::unique_ptr<ImageSurface> image = ImageSurface::create(kSide, kSide);
    if (!image) return 0;
    RenderCanvas* canvas = canvasOfSurface(image.get(), 0);
    if (!canvas) return 0;
    ReadingTextSink sink;
    const HDC dc = DeviceContextForCanvas(*canvas, kSide, kSide, &sink);
    if (dc) {
        MetafilePlay(dc, data, size, SysRect{0, 0, kSide, kSide});
        DeleteDC(dc);
    }
    releaseCanvasRef(canvas);
    return 0;
}
