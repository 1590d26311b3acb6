// Fuzz target of the JVIC image component: the bytes as a JVIC stream in memory. A stream
// describes an image or is refused; every row of an image it describes reads within the
// stream, and the rows end at the image's height.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "pictures/raster/jvic_images.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::unique_ptr<JvicImageSource> source = JvicImageSource::overBuffer(std::vector<uint8_t>(data, data + size));
    if (!source) return 0;
    std::unique_ptr<JvicImage> image = JvicImage::make(*source);
    if (!image) return 0;
    const uint64_t rowBytes = uint64_t(image->width()) * uint64_t(image->pixelBytes());
    if (image->dataStart() + rowBytes * uint64_t(image->height()) > size) abort();
    std::unique_ptr<JvicRowReader> reader = JvicRowReader::make(*image);
    if (!reader) return 0;
    if (reader->rowLength() != rowBytes) abort();
    int32_t rows = 0;
    for (bool more = reader->firstRow(); more && rows < 4096; more = reader->nextRow()) ++rows;
    if (rows != image->height() && rows < 4096) abort();
    if (image->spotColour(-1) != -1 || image->spotColour(image->spotCount()) != -1) abort();
    return 0;
}
