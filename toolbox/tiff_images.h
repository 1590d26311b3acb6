// TIFF images read through libtiff: the layout tags, any scalar tag, and strips of decoded
// samples (16-bit samples in the machine's byte order). Nothing the file states is
// trusted: sizes are checked before they size a buffer, and libtiff's own allocations are
// capped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "toolbox/memory.h"
#include "toolbox/types.h"

class TiffImage {
public:
    ~TiffImage();
    TiffImage(const TiffImage&) = delete;
    TiffImage& operator=(const TiffImage&) = delete;

    // Opens the first image of a file, or of bytes in memory (copied). Answers 0, fnfErr
    // for a file that cannot be opened, or paramErr for what is not a TIFF image that can
    // be read (no size, tiles, samples other than 1, 8 or 16 bits).
    static OSErr open(const char* path, std::unique_ptr<TiffImage>* out);
    static OSErr openMemory(const uint8_t* bytes, size_t size, std::unique_ptr<TiffImage>* out);

    uint32_t width() const { return width_; }
    uint32_t height() const { return height_; }
    uint16_t bitsPerSample() const { return bitsPerSample_; }
    uint16_t samplesPerPixel() const { return samplesPerPixel_; }
    uint16_t extraSamples() const { return extraSamples_; }
    uint16_t photometric() const { return photometric_; }
    bool separatePlanes() const { return separatePlanes_; }
    uint32_t rowsPerStrip() const { return rowsPerStrip_; }
    int32_t rowBytes() const { return rowBytes_; }
    int32_t stripCount() const;

    // The value of a tag with one number (of any integer type); 0 when the image has no
    // such tag.
    uint32_t tagValue(uint16_t tag) const;
    // Decodes a strip into a new handle of rows x rowBytes bytes. Answers 0, paramErr for
    // a strip that does not exist or cannot be decoded whole, or memFullErr.
    OSErr readStrip(int32_t strip, Handle* out, int32_t* rows) const;

private:
    struct Source;
    TiffImage() = default;
    static OSErr finishOpen(std::unique_ptr<TiffImage> image, std::unique_ptr<TiffImage>* out);

    std::unique_ptr<Source> source_;
    void* tiff_ = nullptr;  // the libtiff handle
    uint32_t width_ = 0, height_ = 0, rowsPerStrip_ = 0;
    uint16_t bitsPerSample_ = 0, samplesPerPixel_ = 0, extraSamples_ = 0, photometric_ = 0;
    bool separatePlanes_ = false;
    int32_t rowBytes_ = 0;
};
