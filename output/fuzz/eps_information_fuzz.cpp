// Fuzz target: arbitrary bytes read as a placed EPS file for contour tracing. A read either
// fails leaving the record empty, or gives a TIFF preview that lies inside the bytes, sizes
// that are both positive or both unknown, and resources no larger than the hex they came from.
#include <cstdint>
#include <cstdlib>

#include "output/eps_information.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1 << 20)) return 0;
    auto source = epsMemorySource(data, size);
    EpsInformation info;
    const int16_t error = readEpsInformation(*source, kEpsInformationMode, &info);
    if (error) {
        if (info.photoshopResources || info.tiffPreviewOffset || info.previewWidth) std::abort();
        return 0;
    }
    if (info.tiffPreviewOffset != 0 &&
        (info.tiffPreviewOffset < 32 || uint64_t(info.tiffPreviewOffset) + info.tiffPreviewLength > size))
        std::abort();
    if ((info.previewWidth > 0) != (info.previewHeight > 0) || info.previewWidth < 0) std::abort();
    if (info.previewWidth > 0 && info.tiffPreviewOffset == 0) std::abort();
    if (info.photoshopResources && size_t(HandleSize(info.photoshopResources)) > size / 2) std::abort();
    freeEpsInformation(&info);
    return 0;
}
