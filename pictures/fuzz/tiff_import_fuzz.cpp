// Fuzz target of the whole import: any bytes that open as a picture are read through the
// import's steps into every output kind (bilevel, grey, colour, and deep grey and colour)
// at three target resolutions, every band within the size its format gives.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "pictures/raster/tiff_import.h"
#include "pictures/raster/tiff_reader.h"
#include "pictures/tests/raster_fixtures.h"

namespace {
// Lines read of one import: enough for the seeds, few enough for speed.
constexpr int32_t kMaxLines = 512;
constexpr int64_t kMaxOutputPixels = 1 << 22;

struct Kind {
    int16_t kind, deep;
};
constexpr Kind kKinds[] = {{kImportBilevel, 0}, {kImportGrey, 0}, {kImportColour, 0}, {kImportGrey, 1}, {kImportColour, 1}};
constexpr Fixed kTargets[] = {72 << 16, 150 << 16, 1200 << 16};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    RasterRunScope scope;
    if (!scope.ready) abort();
    RasterBytes bytes(std::vector<uint8_t>(data, data + size));
    for (const Kind& k : kKinds) {
        for (Fixed target : kTargets) {
            if (bytes.open() != noErr) return 0;
            if (beginTiffImport(target, target, k.kind, k.deep) != noErr) {
                endTiffImport();
                continue;
            }
            const TiffImport& im = tiffImport();
            if (im.outputWidth < 1 || im.outputHeight < 1 || im.cellWidth < 1 || im.cellLength < 1) abort();
            if (int64_t(im.outputWidth) * im.outputHeight > kMaxOutputPixels) {
                endTiffImport();
                continue;
            }
            int32_t lines = 0;
            TiffBandRequest request;
            while (lines < kMaxLines && deliverTiffBand(&request) == noErr && request.band) {
                if (request.lines < 1 || im.chain.bandBytes > HandleSize(request.band)) abort();
                lines += request.lines;
            }
            if (lines > im.outputHeight) abort();
            endTiffImport();
        }
    }
    closeTiffReader();
    return 0;
}
