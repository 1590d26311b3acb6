// Fuzz target of the TIFF reader: any bytes give an image or a code, and every strip read
// holds exactly its rows.
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "toolbox/tiff_images.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::unique_ptr<TiffImage> image;
    const OSErr err = TiffImage::openMemory(data, size, &image);
    if (err != noErr) {
        if (err != paramErr && err != memFullErr) abort();
        return 0;
    }
    for (int32_t s = 0; s < image->stripCount() && s < 16; ++s) {
        Handle strip;
        int32_t rows = 0;
        const OSErr read = image->readStrip(s, &strip, &rows);
        if (read == noErr && HandleSize(strip) != int64_t(rows) * image->rowBytes()) abort();
        if (read != noErr && (strip || (read != paramErr && read != memFullErr))) abort();
        if (strip) HandleDispose(strip);
    }
    return 0;
}
