// Fuzz target of the whole import: any bytes that open as a picture are read through the
// import's steps into every output kind (bilevel, grey, colour, and deep grey and colour)
// at three target resolutions, every band within the size its format gives; a small
// picture is also read as previews of each kind and as 1-bit masks of the picture and of
// its first extra channel.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "pictures/boxes/tiff_preview.h"
#include "pictures/raster/tiff_import.h"
#include "pictures/raster/tiff_masks.h"
#include "pictures/raster/tiff_reader.h"
#include "pictures/raster/tiff_tag_table.h"
#include "pictures/tests/raster_fixtures.h"

namespace {
// Lines read of one import: enough for the seeds, few enough for speed.
constexpr int32_t kMaxLines = 512;
constexpr int64_t kMaxOutputPixels = 1 << 22;
// Previews and masks read the whole picture: only small ones are read so.
constexpr int64_t kMaxWholePixels = 1 << 18;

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
    if (bytes.open() != noErr) return 0;
    if (int64_t(tiffTagValue(kTagImageWidth)) * tiffTagValue(kTagImageLength) > kMaxWholePixels) {
        closeTiffReader();
        return 0;
    }
    for (int16_t kind : {kPreviewBilevel, kPreviewGrey, kPreviewPalette, kPreviewColour}) {
        for (int16_t deep : {0, 1}) {
            if (bytes.open() != noErr) return 0;
            Fixed across = 0, down = 0;
            Handle record;
            uint8_t masked = 0;
            // Negative: a quiet read.
            if (readTiffPreview(-(kTargets[0]), &across, &down, &record, kind, 0, deep, &masked) == noErr) {
                if (!record) abort();
                HandleDispose(record);
            } else if (record) {
                abort();
            }
        }
    }
    for (int16_t channel : {0, 1}) {
        if (bytes.open() != noErr) return 0;
        OffscreenBitmap mask = tiffMaskBitmap(50, channel, 0, 1, nullptr, nullptr);
        if (mask) disposeOffscreenBitmap(mask);
    }
    closeTiffReader();
    return 0;
}
