// TIFF images through libtiff, from files or from memory.
#include "toolbox/tiff_images.h"

#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// No single allocation of libtiff's may exceed this, whatever the file claims.
constexpr tmsize_t kLargestAllocation = 256 * 1024 * 1024;

TIFF* tiffOf(void* p) { return static_cast<TIFF*>(p); }

// libtiff reports to stderr by default; the callers get codes instead.
int quietHandler(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// The caller frees the options, and may do so right after the open call, because libtiff takes the
// settings over while opening. Null means that there was no memory for them.
TIFFOpenOptions* newOptions() {
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options) return nullptr;
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, kLargestAllocation);
    TIFFOpenOptionsSetErrorHandlerExtR(options, quietHandler, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options, quietHandler, nullptr);
    return options;
}

}  // namespace

// The bytes of an image opened from memory, read through libtiff's client procedures.
struct TiffImage::Source {
    std::vector<uint8_t> bytes;
    toff_t at = 0;

    static tmsize_t read(thandle_t h, void* buffer, tmsize_t size) {
        auto* s = static_cast<Source*>(h);
        // seek accepts positions past the end, so this test must come before the subtraction
        // below, which would otherwise wrap. With 10 bytes, a position of 8 and a request for 5, 2
        // bytes are read.
        if (size < 0 || s->at >= s->bytes.size()) return 0;
        const size_t n = std::min<size_t>(size_t(size), s->bytes.size() - size_t(s->at));
        std::memcpy(buffer, s->bytes.data() + s->at, n);
        s->at += n;
        return tmsize_t(n);
    }
    static tmsize_t write(thandle_t, void*, tmsize_t) { return -1; }
    static toff_t seek(thandle_t h, toff_t offset, int whence) {
        auto* s = static_cast<Source*>(h);
        uint64_t base = whence == SEEK_CUR ? s->at : whence == SEEK_END ? s->bytes.size() : 0;
        // The offset is unsigned, so a sum beyond 64 bits is refused and the position stays where
        // it was.
        if (offset > UINT64_MAX - base) return toff_t(-1);
        s->at = base + offset;
        return s->at;
    }
    // Nothing to release here: the bytes belong to the TiffImage and go with it.
    static int close(thandle_t) { return 0; }
    static toff_t size(thandle_t h) { return static_cast<Source*>(h)->bytes.size(); }
    // Answering 0 tells libtiff that the data cannot be mapped, so it uses read and seek.
    static int map(thandle_t, void**, toff_t*) { return 0; }
    static void unmap(thandle_t, void*, toff_t) {}
};

TiffImage::~TiffImage() {
    // Runs before the members are destroyed, so the Source of an image opened from memory still
    // exists while libtiff closes.
    if (tiff_) TIFFClose(tiffOf(tiff_));
}

OSErr TiffImage::open(const char* path, std::unique_ptr<TiffImage>* out) {
    out->reset();
    if (!path) return paramErr;
    // A trial open tells a file that cannot be opened (fnfErr) from one that libtiff rejects,
    // which finishOpen answers with paramErr; a null TIFF alone would not show the difference.
    if (FILE* f = std::fopen(path, "rb")) {
        std::fclose(f);
    } else {
        return fnfErr;
    }
    std::unique_ptr<TiffImage> image(new TiffImage);
    TIFFOpenOptions* options = newOptions();
    if (!options) return memFullErr;
    image->tiff_ = TIFFOpenExt(path, "r", options);
    TIFFOpenOptionsFree(options);
    return finishOpen(std::move(image), out);
}

OSErr TiffImage::openMemory(const uint8_t* bytes, size_t size, std::unique_ptr<TiffImage>* out) {
    out->reset();
    if (!bytes && size) return paramErr;
    std::unique_ptr<TiffImage> image(new TiffImage);
    image->source_ = std::make_unique<Source>();
    // The bytes are copied, so the caller's buffer need not outlive this call.
    image->source_->bytes.assign(bytes, bytes + size);
    TIFFOpenOptions* options = newOptions();
    if (!options) return memFullErr;
    image->tiff_ = TIFFClientOpenExt("memory", "rm", image->source_.get(), Source::read, Source::write, Source::seek,
                                     Source::close, Source::size, Source::map, Source::unmap, options);
    TIFFOpenOptionsFree(options);
    return finishOpen(std::move(image), out);
}

// Takes over the image: on an early return it is destroyed, which also closes the TIFF, and *out
// stays empty. Only an image that passes all the checks is handed out.
OSErr TiffImage::finishOpen(std::unique_ptr<TiffImage> image, std::unique_ptr<TiffImage>* out) {
    TIFF* t = tiffOf(image->tiff_);
    // Tiled images are refused because readStrip can only fetch strips.
    if (!t || TIFFIsTiled(t)) return paramErr;
    uint32_t width = 0, height = 0, rowsPerStrip = 0;
    uint16_t bits = 1, samples = 1, photometric = 0, planar = PLANARCONFIG_CONTIG, extraCount = 0;
    uint16_t* extraKinds = nullptr;
    if (!TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &width) || !TIFFGetField(t, TIFFTAG_IMAGELENGTH, &height)) return paramErr;
    TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(t, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(t, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    TIFFGetFieldDefaulted(t, TIFFTAG_EXTRASAMPLES, &extraCount, &extraKinds);
    // Has no default in libtiff, so without the tag the 0 set above remains.
    TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &photometric);
    if (width == 0 || height == 0 || width > INT32_MAX || height > INT32_MAX) return paramErr;
    if (bits != 1 && bits != 8 && bits != 16) return paramErr;
    if (samples == 0 || extraCount > samples) return paramErr;
    // Covers all samples of a row when they are interleaved but just one when planes are separate:
    // 100 pixels of three 8-bit samples give 300 or 100 bytes.
    const tmsize_t rowBytes = TIFFScanlineSize(t);
    if (rowBytes <= 0 || rowBytes > INT32_MAX) return paramErr;
    image->width_ = width;
    image->height_ = height;
    // A file without the tag gets libtiff's default, a huge number, which becomes the full height,
    // meaning one strip. The lower bound of 1 keeps readStrip from dividing by zero.
    image->rowsPerStrip_ = std::clamp<uint32_t>(rowsPerStrip, 1, height);
    image->bitsPerSample_ = bits;
    image->samplesPerPixel_ = samples;
    image->extraSamples_ = extraCount;
    image->photometric_ = photometric;
    image->separatePlanes_ = planar == PLANARCONFIG_SEPARATE;
    image->rowBytes_ = int32_t(rowBytes);
    *out = std::move(image);
    return noErr;
}

int32_t TiffImage::stripCount() const {
    const uint32_t n = TIFFNumberOfStrips(tiffOf(tiff_));
    return n > INT32_MAX ? INT32_MAX : int32_t(n);
}

// Answers 0 for an unknown tag, an absent one and an unsupported type alike, so a caller cannot
// tell these from a stored 0.
uint32_t TiffImage::tagValue(uint16_t tag) const {
    TIFF* t = tiffOf(tiff_);
    const TIFFField* field = TIFFFieldWithTag(t, tag);
    // TIFFGetField takes untyped variable arguments. Fields with a count or several values would
    // write through more or other pointers than the single one passed below.
    if (!field || TIFFFieldPassCount(field) || TIFFFieldReadCount(field) != 1) return 0;
    // The variable must have the exact width of the field's type, since libtiff writes through its
    // address without knowing its size.
    switch (TIFFFieldDataType(field)) {
        case TIFF_BYTE: case TIFF_UNDEFINED: {
            uint8_t v = 0;
            return TIFFGetField(t, tag, &v) ? v : 0;
        }
        case TIFF_SHORT: {
            uint16_t v = 0;
            return TIFFGetField(t, tag, &v) ? v : 0;
        }
        case TIFF_LONG: case TIFF_IFD: {
            uint32_t v = 0;
            return TIFFGetField(t, tag, &v) ? v : 0;
        }
        default: return 0;
    }
}

// On success the caller owns the handle and must dispose of it. On failure *out is null and *rows
// is 0.
OSErr TiffImage::readStrip(int32_t strip, Handle* out, int32_t* rows) const {
    *out = nullptr;
    if (rows) *rows = 0;
    TIFF* t = tiffOf(tiff_);
    if (strip < 0 || strip >= stripCount()) return paramErr;
    // Separate planes repeat the strips of the image once per sample.
    const uint32_t stripsPerPlane = (height_ + rowsPerStrip_ - 1) / rowsPerStrip_;
    // With 100 rows in strips of 32 there are 4 strips per plane. Strip 3 starts at row 96 and
    // holds the last 4 rows; strip 5, in the second plane, starts at row 32.
    const uint32_t first = (uint32_t(strip) % stripsPerPlane) * rowsPerStrip_;
    const uint32_t n = std::min(rowsPerStrip_, height_ - first);
    const int64_t want = int64_t(n) * rowBytes_;
    // The strip size comes from the file's own claims, so it is limited before memory is asked
    // for; the 64-bit product cannot overflow.
    if (want > INT32_MAX || want > kLargestAllocation) return paramErr;
    Handle h = HandleNew(int32_t(want));
    if (!h) return memFullErr;
    // The block must stay in place while libtiff writes through the plain pointer *h.
    HandleLock(h);
    const tmsize_t got = TIFFReadEncodedStrip(t, uint32_t(strip), *h, tmsize_t(want));
    HandleUnlock(h);
    // Catches libtiff's -1 as well as a strip that decodes to fewer bytes, so a partly filled
    // block is not handed out.
    if (got != tmsize_t(want)) {
        HandleDispose(h);
        return paramErr;
    }
    *out = h;
    if (rows) *rows = int32_t(n);
    return noErr;
}
