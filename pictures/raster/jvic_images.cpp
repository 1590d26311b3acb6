#include "pictures/raster/jvic_images.h"

#include <climits>
#include <cstring>
#include <new>

#include "toolbox/files.h"

namespace {

uint32_t le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
void put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}
void put16(std::vector<uint8_t>& out, uint16_t v) { out.push_back(uint8_t(v)), out.push_back(uint8_t(v >> 8)); }

constexpr uint16_t kJvicVersion = 1;

}  // namespace

std::unique_ptr<JvicImageSource> JvicImageSource::overBuffer(std::vector<uint8_t> bytes) {
    std::unique_ptr<JvicImageSource> s(new (std::nothrow) JvicImageSource);
    if (!s) return nullptr;
    s->size_ = bytes.size();
    s->bytes_ = std::move(bytes);
    return s;
}

std::unique_ptr<JvicImageSource> JvicImageSource::overFile(const std::string& path) {
    // Only a regular file is read: a FIFO or a device would block or never end.
    int16_t ref = 0;
    if (FileOpenRegularForReading(path.c_str(), &ref) != 0) return nullptr;
    int32_t size = 0;
    std::unique_ptr<JvicImageSource> s(new (std::nothrow) JvicImageSource);
    if (!s || FileGetLength(ref, &size) != 0 || size < 0) {
        FileClose(ref);
        return nullptr;
    }
    s->fileRef_ = ref;
    s->fromFile_ = true;
    s->size_ = uint64_t(size);
    return s;
}

JvicImageSource::~JvicImageSource() {
    if (fromFile_) FileClose(fileRef_);
}

bool JvicImageSource::read(uint64_t offset, void* out, size_t count) {
    if (offset > size_ || count > size_ - offset) return false;
    if (!fromFile_) {
        if (count) std::memcpy(out, bytes_.data() + offset, count);
        return true;
    }
    // The file's size is 32-bit, so every offset and count within it is too.
    int32_t got = int32_t(count);
    return FileReadAt(fileRef_, int32_t(offset), &got, out) == 0 && got == int32_t(count);
}

std::unique_ptr<JvicImage> JvicImage::make(JvicImageSource& source) {
    uint8_t h[kJvicHeaderBytes];
    if (!source.read(0, h, sizeof h) || le32(h) != kJvicMagic || le16(h + 4) != kJvicVersion) return nullptr;
    std::unique_ptr<JvicImage> image(new (std::nothrow) JvicImage);
    if (!image) return nullptr;
    JvicColourInfo& info = image->info_;
    info.channels = le16(h + 6);
    info.extraChannels = le16(h + 8);
    info.alpha = h[10] != 0;
    info.model = le32(h + 12);
    const uint32_t width = le32(h + 16), height = le32(h + 20);
    const Fixed hres = Fixed(le32(h + 24)), vres = Fixed(le32(h + 28));
    if (info.channels < 1 || info.channels + info.extraChannels + 1 > kJvicMostChannels || width == 0 ||
        height == 0 || width > uint32_t(INT32_MAX) || height > uint32_t(INT32_MAX) || hres <= 0 || vres <= 0)
        return nullptr;
    image->width_ = int32_t(width), image->height_ = int32_t(height);
    image->hres_ = hres, image->vres_ = vres;
    const uint64_t spotBytes = uint64_t(info.extraChannels) * 2;
    std::vector<uint8_t> ids(static_cast<size_t>(spotBytes));
    if (!source.read(kJvicHeaderBytes, ids.data(), ids.size())) return nullptr;
    for (int32_t i = 0; i < info.extraChannels; ++i) image->spots_.push_back(int16_t(le16(ids.data() + 2 * i)));
    image->dataStart_ = kJvicHeaderBytes + spotBytes;
    // Every row the header promises lies in the stream (at most 64 bytes a pixel and 2^31
    // pixels a side: the product fits 64 bits).
    const uint64_t data = uint64_t(width) * uint64_t(height) * uint64_t(image->pixelBytes());
    if (source.size() < image->dataStart_ || data > source.size() - image->dataStart_) return nullptr;
    image->source_ = &source;
    return image;
}

std::unique_ptr<JvicImage> JvicImage::overPixels(JvicImageSource& source, int32_t width, int32_t height) {
    if (width <= 0 || height <= 0 || uint64_t(width) * uint64_t(height) * 4 != source.size()) return nullptr;
    std::unique_ptr<JvicImage> image(new (std::nothrow) JvicImage);
    if (!image) return nullptr;
    // Three colour channels (in the buffer's blue, green, red order) and the fourth byte as alpha.
    image->info_ = {3, 0, true, 0};
    image->width_ = width, image->height_ = height;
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
    if (!image_.source().read(image_.dataStart() + uint64_t(index) * row_.size(), row_.data(), row_.size()))
        return false;
    index_ = index;
    return true;
}

bool JvicRowReader::firstRow() { return readRow(0); }
bool JvicRowReader::nextRow() { return index_ >= 0 && readRow(index_ + 1); }

std::vector<uint8_t> makeJvicStream(const JvicColourInfo& info, const std::vector<int16_t>& spots, int32_t width,
                                    int32_t height, Fixed hres, Fixed vres, const std::vector<uint8_t>& pixels) {
    std::vector<uint8_t> out;
    put32(out, kJvicMagic);
    put16(out, kJvicVersion);
    put16(out, uint16_t(info.channels));
    put16(out, uint16_t(spots.size()));
    out.push_back(info.alpha ? 1 : 0);
    out.push_back(0);
    put32(out, info.model);
    put32(out, uint32_t(width));
    put32(out, uint32_t(height));
    put32(out, uint32_t(hres));
    put32(out, uint32_t(vres));
    for (int16_t id : spots) put16(out, uint16_t(id));
    out.insert(out.end(), pixels.begin(), pixels.end());
    return out;
}
