// The image component of the program's own JVIC pictures: pixel data with any number of
// colour channels, an optional alpha channel and optional spot-colour channels, held in
// memory. An image source holds the bytes (the picture's own data decoded by its content,
// or a screen preview's 32-bit pixels); the image describes them and the row reader gives
// its rows from the top. Each pixel is its colour channels, its alpha and its spot
// channels, a byte each. An image is made only over a buffer that holds every pixel it
// describes. Window thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "toolbox/types.h"

// The bytes of an image, read at an offset.
class JvicImageSource {
public:
    // Over the bytes; null when no memory can be had.
    static std::unique_ptr<JvicImageSource> overBuffer(std::vector<uint8_t> bytes);
    uint64_t size() const { return bytes_.size(); }
    // False unless all count bytes from the offset lie in the source.
    bool read(uint64_t offset, void* out, size_t count) const;

private:
    JvicImageSource() = default;
    std::vector<uint8_t> bytes_;
};

// The colour information of an image.
struct JvicColourInfo {
    int32_t channels = 0;       // colour channels
    int32_t extraChannels = 0;  // spot channels
    bool alpha = false;
    uint32_t model = 0;  // 0 when the image names none
};

constexpr int32_t kJvicMostChannels = 64;

// The image a source holds.
class JvicImage {
public:
    // An image over 32-bit pixels (blue, green, red and a fourth byte, as a screen preview
    // holds them) of the given size; null when the source does not hold them.
    static std::unique_ptr<JvicImage> overPixels(const JvicImageSource& source, int32_t width, int32_t height);
    // An image of the colour information, one colour id per spot channel, the size and the
    // resolutions (Fixed dots per inch) over the source's pixels; null when the counts do not
    // suit one another (spot ids for every spot channel, at least one colour channel, at
    // most kJvicMostChannels in all, positive sizes and resolutions) or the source does not
    // hold every row.
    static std::unique_ptr<JvicImage> overSamples(const JvicImageSource& source, const JvicColourInfo& info,
                                                  const std::vector<int16_t>& spots, int32_t width, int32_t height,
                                                  Fixed hres, Fixed vres);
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
    const JvicImageSource& source() const { return *source_; }

private:
    JvicImage() = default;
    JvicColourInfo info_;
    std::vector<int16_t> spots_;
    int32_t width_ = 0, height_ = 0;
    Fixed hres_ = 72 << 16, vres_ = 72 << 16;
    const JvicImageSource* source_ = nullptr;
};

// The rows of an image from the top.
class JvicRowReader {
public:
    // Null when a row's buffer cannot be had.
    static std::unique_ptr<JvicRowReader> make(const JvicImage& image);
    // Reads the first row; false when there is none.
    bool firstRow();
    // Reads the next row; false past the last.
    bool nextRow();
    const uint8_t* row() const { return row_.data(); }
    size_t rowLength() const { return row_.size(); }
    int32_t rowIndex() const { return index_; }

private:
    explicit JvicRowReader(const JvicImage& image) : image_(image) {}
    bool readRow(int32_t index);
    const JvicImage& image_;
    std::vector<uint8_t> row_;
    int32_t index_ = -1;
};
