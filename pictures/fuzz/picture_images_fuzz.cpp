// Fuzz target of picture data made into the images the screen draws: byte 0 chooses a
// packed bitmap made into a record (0), a metafile record (1) or the rest taken as a
// record's own bytes (2 and above), as a document file holds them. The image must have
// the record's size or be refused, and its indices must lie in its colour table.
// Records over 16 million pixels are skipped: a few run-length bytes can ask for an image
// of hundreds of megabytes, which is sound but leaves no time for other inputs. Small
// images also go the way modules take them, into an image surface and a pixel map, whose
// record must describe the bitmap it holds.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "pictures/boxes/picture_data.h"
#include "pictures/boxes/picture_images.h"
#include "pictures/boxes/picture_import.h"
#include "pictures/boxes/pixel_maps.h"
#include "toolbox/render_canvas.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 22)) return 0;
    const std::vector<uint8_t> bytes(data + 1, data + size);
    Handle record;
    switch (data[0] % 3) {
        case 0: record = pictureDataFromPackedDib(bytes.data(), bytes.size()); break;
        case 1: record = pictureDataFromMetafile(bytes.data(), bytes.size(), 72, 100, 100); break;
        default:
            record = HandleNew(int32_t(bytes.size()));
            if (record && !bytes.empty()) std::memcpy(*record, bytes.data(), bytes.size());
            break;
    }
    if (!record) return 0;
    if (HandleSize(record) >= 12) {
        const uint8_t* block = *record;
        const int64_t width = int64_t(int16_t(recordGet16(block + 8))) - int16_t(recordGet16(block + 4));
        const int64_t height = int64_t(int16_t(recordGet16(block + 10))) - int16_t(recordGet16(block + 6));
        if (width * height > (int64_t{1} << 24)) {
            HandleDispose(record);
            return 0;
        }
    }
    if (std::unique_ptr<Raster> image = drawPictureScaled(record)) {
        if (!image->valid()) abort();
        if (image->depth() == 8)
            for (int32_t y = 0; y < image->height(); ++y)
                for (int32_t x = 0; x < image->width(); ++x)
                    if (image->raw(x, y) >= image->palette().size()) abort();
        if (int64_t(image->width()) * image->height() <= (int64_t{1} << 16)) {
            std::unique_ptr<ImageSurface> surface = imageOfPictureData(record);
            if (!surface || surface->pixelWidth() != uint32_t(image->width())) abort();
            Handle map = pixelMapFromImage(*surface);
            if (map && !pixelMapRecordOf(map)) abort();
            disposePixelMap(map);
        }
    }
    HandleDispose(record);
    return 0;
}
