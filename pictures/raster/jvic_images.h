// The image component of the program's own JVIC pictures: pixel data with any number of
// colour channels, an optional alpha channel and optional spot-colour channels. A JVIC
// stream holds, little-endian: "JVIC", a version word (1), the colour channel count, the
// spot channel count, an alpha byte and a spare byte, the colour model code (four bytes as
// they spell it), the pixel width and height (32 bits each), the horizontal and vertical
// resolutions (Fixed dots per inch), one 16-bit colour id per spot channel, then the rows
// from the top, each pixel its colour channels, its alpha and its spot channels, a byte each.
// An image source reads a stream held in memory or a picture file; the image describes it
// and the row reader gives its rows. Nothing in a stream is trusted: its counts are checked
// against the stream's size. Window thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "toolbox/types.h"

// The bytes of an image: a buffer or a file, read at an offset.
class JvicImageSource {
public:
    // Over a copy of the bytes.
    static std::unique_ptr<JvicImageSource> overBuffer(std::vector<uint8_t> bytes);
    // Over a regular file opened for reading (of at most 2 GiB, the file service's sizes);
    // null when it cannot be opened.
    static std::unique_ptr<JvicImageSource> overFile(const std::string& path);
    ~JvicImageSource();
    JvicImageSource(const JvicImageSource&) = delete;
    JvicImageSource& operator=(const JvicImageSource&) = delete;
    uint64_t size() const { return size_; }
    // False unless all count bytes from the offset were read.
    bool read(uint64_t offset, void* out, size_t count);

private:
    JvicImageSource() = default;
    std::vector<uint8_t> bytes_;
    int16_t fileRef_ = 0;
    bool fromFile_ = false;
    uint64_t size_ = 0;
};

// The colour information of an image.
struct JvicColourInfo {
    int32_t channels = 0;       // colour channels
    int32_t extraChannels = 0;  // spot channels
    bool alpha = false;
    uint32_t model = 0;  // 0 when the image names none
};

constexpr uint32_t kJvicMagic = 0x4349564A;  // "JVIC" as it lies in the stream
constexpr int32_t kJvicHeaderBytes = 32;
constexpr int32_t kJvicMostChannels = 64;

// The image a stream describes.
class JvicImage {
public:
    // Null when the stream is no JVIC image, or its counts do not fit its size.
    static std::unique_ptr<JvicImage> make(JvicImageSource& source);
    // An image over 32-bit pixels (blue, green, red and a fourth byte, as a screen preview
    // holds them) of the given size; null when the buffer does not hold them.
    static std::unique_ptr<JvicImage> overPixels(JvicImageSource& source, int32_t width, int32_t height);
    const JvicColourInfo& colourInfo() const { return info_; }
    int32_t spotCount() const { return int32_t(spots_.size()); }
    // The colour id of spot channel `index`; -1 for an index out of range.
    int16_t spotColour(int32_t index) const;
    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    Fixed horizontalResolution() const { return hres_; }
    Fixed verticalResolution() const { return vres_; }
    // Bytes a pixel: colour channels, alpha and spot channels.
    int32_t pixelBytes() const { return info_.channels + (info_.alpha ? 1 : 0) + info_.extraChannels; }
    uint64_t dataStart() const { return dataStart_; }
    JvicImageSource& source() const { return *source_; }

private:
    JvicImage() = default;
    JvicColourInfo info_;
    std::vector<int16_t> spots_;
    int32_t width_ = 0, height_ = 0;
    Fixed hres_ = 72 << 16, vres_ = 72 << 16;
    uint64_t dataStart_ = 0;
    JvicImageSource* source_ = nullptr;
};

// The rows of an image from the top.
class JvicRowReader {
public:
    // Null when a row's buffer cannot be had.
    static std::unique_ptr<JvicRowReader> make(const JvicImage& image);
    // Reads the first row; false when there is none.
    bool firstRow();
    // Reads the next row; false past the last or when the source fails.
    bool nextRow();
    const uint8_t* row() const { return row_.data(); }
    uint8_t* row() { return row_.data(); }
    size_t rowLength() const { return row_.size(); }
    int32_t rowIndex() const { return index_; }

private:
    explicit JvicRowReader(const JvicImage& image) : image_(image) {}
    bool readRow(int32_t index);
    const JvicImage& image_;
    std::vector<uint8_t> row_;
    int32_t index_ = -1;
};

// Makes a JVIC stream of the image (the layout above), for the program's own pictures and
// their tests; pixels holds width x height pixels of channels + alpha + spots bytes.
std::vector<uint8_t> makeJvicStream(const JvicColourInfo& info, const std::vector<int16_t>& spots, int32_t width,
                                    int32_t height, Fixed hres, Fixed vres, const std::vector<uint8_t>& pixels);
