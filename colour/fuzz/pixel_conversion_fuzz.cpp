// Fuzz target of conversion lists: the buffer's format, the target format, up to three
// steps of any kind with tables and factors from the input, and the buffer itself; every
// list runs within its buffers and tables, whatever their sizes say.
#include <cstdint>
#include <cstring>
#include <vector>

#include "colour/fuzz/colour_fuzz_services.h"
#include "colour/fuzz/pixel_format_input.h"
#include "colour/pixel_conversion.h"
#include "toolbox/object_refs.h"

namespace {

constexpr size_t kStepInputBytes = 6;
constexpr size_t kHeadBytes = 2 * kPixelFormatInputBytes + 2 + 3 * kStepInputBytes;

// A byte or word table any 16-bit sample can index, whatever the shift.
const uint8_t* sampleTable() {
    static std::vector<uint8_t> table = [] {
        std::vector<uint8_t> t(2 * 65536);
        for (size_t i = 0; i < t.size(); ++i) t[i] = uint8_t(i * 7);
        return t;
    }();
    return table.data();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = startColourFuzzServices();
    if (!ready || size < kHeadBytes || size - kHeadBytes > (1 << 16)) return 0;
    static const uint32_t models[] = {kGreyModel, kRgbModel, kLabModel, kCmykModel, kHsbModel, 0};
    PixelConversionList list;
    list.current = pixelFormatFromInput(data);
    list.target = pixelFormatFromInput(data + kPixelFormatInputBytes);
    const uint8_t* at = data + 2 * kPixelFormatInputBytes;
    list.current.tableKind = at[0] % 3;
    list.current.tableShift = at[0] >> 4;
    list.current.table = ObjectRefOf(sampleTable());
    list.model = list.current.model;
    list.stepCount = int16_t(at[1] % 4);
    at += 2;
    // Keep what the steps and the final conversion may allocate within a fuzz run.
    PixelFormat probe = list.target;
    preparePixelFormat(&probe);
    PixelFormat wide = list.current;
    wide.depth = 16;
    wide.model = kCmykModel;
    wide.extraChannels = 4;
    preparePixelFormat(&wide);
    if (pixelFormatRefused(probe) || probe.totalBytes > (1 << 18) || pixelFormatRefused(wide) ||
        wide.totalBytes > (1 << 18))
        return 0;
    const size_t rest = size - kHeadBytes;
    for (int i = 0; i < 3; ++i, at += kStepInputBytes) {
        PixelConversionStep& step = list.steps[i];
        step.kind = at[0] % 8;
        step.model = models[at[1] % 6];
        step.colourSpace = fourCC("VFUZ");
        const int32_t depths[] = {8, 16, 12};
        step.depth = depths[at[2] % 3];
        step.entries = at[3] & 1 ? 256 : at[3];
        // The step's data comes from the buffer bytes; the size it claims is what it holds.
        step.tableBytes = int32_t(std::min<size_t>(size_t(at[4]) * 8, rest));
        step.data = PtrNew(step.tableBytes);
        if (step.tableBytes) memcpy(step.data, data + kHeadBytes, size_t(step.tableBytes));
    }
    list.data = HandleNew(int32_t(rest));
    if (rest) memcpy(*list.data, data + kHeadBytes, rest);
    list.scratch = HandleNew(0);
    runPictureConversionSteps(&list);
    disposePixelConversionList(&list);
    return 0;
}
