/*
 * Keeps pixel data in memory and hands it out a row at a time. JvicImageSource owns the bytes,
 * JvicImage checks that a described picture fits in them, and JvicRowReader copies rows into its
 * own buffer. The image only points at its source and the reader refers to its image, so source,
 * image and reader must be destroyed in the reverse of that order.
 */
#include "pictures/raster/jvic_images.h"

#include <climits>
#include <cstring>
#include <new>

std::unique_ptr<JvicImageSource> JvicImageSource::overBuffer(std::vector<uint8_t> bytes) {
    std::unique_ptr<JvicImageSource> s(new (std::nothrow) JvicImageSource);
    if (!s) return nullptr;
    s->bytes_ = std::move(bytes);
    return s;
}

bool JvicImageSource::read(uint64_t offset, void* out, size_t count) const {
    // Subtracting after the first test cannot wrap, whereas offset + count could for a huge
    // offset.
    if (offset > bytes_.size() || count > bytes_.size() - offset) return false;
    if (count) std::memcpy(out, bytes_.data() + offset, count);
    return true;
}

std::unique_ptr<JvicImage> JvicImage::overPixels(const JvicImageSource& source, int32_t width, int32_t height) {
    // Three colour channels (in the buffer's blue, green, red order) and the fourth byte as alpha.
    return overSamples(source, {3, 0, true, 0}, {}, width, height, 72 << 16, 72 << 16);
}

std::unique_ptr<JvicImage> JvicImage::overSamples(const JvicImageSource& source, const JvicColourInfo& info,
                                                  const std::vector<int16_t>& spots, int32_t width, int32_t height,
                                                  Fixed hres, Fixed vres) {
    // One channel is set aside for alpha whether or not there is one: 60 colour and 3 spot
    // channels pass, 60 and 4 do not.
    if (info.channels < 1 || info.extraChannels < 0 || info.extraChannels != int32_t(spots.size()) ||
        info.channels + info.extraChannels + 1 > kJvicMostChannels || width <= 0 || height <= 0 || hres <= 0 ||
        vres <= 0)
        return nullptr;
    std::unique_ptr<JvicImage> image(new (std::nothrow) JvicImage);
    if (!image) return nullptr;
    image->info_ = info;
    image->spots_ = spots;
    image->width_ = width, image->height_ = height;
    image->hres_ = hres, image->vres_ = vres;
    // Every row lies in the source (at most 64 bytes a pixel and 2^31 pixels a side: the
    // product fits 64 bits).
    if (uint64_t(width) * uint64_t(height) * uint64_t(image->pixelBytes()) > source.size()) return nullptr;
    image->source_ = &source;
    return image;
}

int16_t JvicImage::spotColour(int32_t index) const {
    return index >= 0 && index < spotCount() ? spots_[size_t(index)] : int16_t(-1);
}

std::unique_ptr<JvicRowReader> JvicRowReader::make(const JvicImage& image) {
    std::unique_ptr<JvicRowReader> reader(new (std::nothrow) JvicRowReader(image));
    if (!reader) return nullptr;
    const uint64_t length = uint64_t(image.width()) * uint64_t(image.pixelBytes());
    // Resizing may throw, so lack of memory is caught below and answered with null like the other
    // failures.
    if (length > uint64_t(INT32_MAX)) return nullptr;
    try {
        reader->row_.resize(size_t(length));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    return reader;
}

bool JvicRowReader::readRow(int32_t index) {
    if (index < 0 || index >= image_.height()) return false;
    // Rows lie without padding, so the buffer's size is also the stride: 100 pixels of 5 bytes put
    // row 3 at byte 1500.
    if (!image_.source().read(uint64_t(index) * row_.size(), row_.data(), row_.size())) return false;
    index_ = index;
    return true;
}

bool JvicRowReader::firstRow() { return readRow(0); }
// Needs a successful firstRow before it. A failed read leaves index_ alone, so past the last row
// each call answers false again.
bool JvicRowReader::nextRow() { return index_ >= 0 && readRow(index_ + 1); }
