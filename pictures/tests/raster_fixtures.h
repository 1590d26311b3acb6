// Opening pictures from bytes in the raster reader's tests, fuzz targets and benchmarks,
// and small TIFFs of strips built for them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "colour/colour_model_registry.h"
#include "colour/colour_state_stack.h"
#include "fileformat/handle_file.h"
#include "pictures/raster/tiff_reader.h"
#include "pictures/tests/tiff_builder.h"

// The bytes of a picture in a Handle behind a file backend; the Handle goes with it.
class RasterBytes {
public:
    explicit RasterBytes(const std::vector<uint8_t>& bytes) {
        image_ = HandleNew(int32_t(bytes.size()));
        if (image_ && !bytes.empty()) std::memcpy(*image_, bytes.data(), bytes.size());
        file_ = std::make_unique<HandleFile>(image_);
    }
    ~RasterBytes() {
        if (image_) HandleDispose(image_);
    }
    RasterBytes(const RasterBytes&) = delete;
    RasterBytes& operator=(const RasterBytes&) = delete;

    OSErr open(uint32_t fileType = kTiffFileType, int32_t widthHint = 0) {
        return openTiffPicture(nullptr, 0, widthHint, 0, fileType, 0, file_.get());
    }
    FileBackend* file() { return file_.get(); }

private:
    Handle image_;
    std::unique_ptr<HandleFile> file_;
};

// The program-wide state one fuzz input runs in: the colour models up (they give pictures
// their channel counts), and afterwards the reader released and the models stopped.
struct RasterRunScope {
    bool ready = startColourModelServices() == 1;
    ~RasterRunScope() {
        releaseTiffReader();
        stopColourModelServices();
    }
};

// The XResolution and YResolution entries of a resolution in dots per inch.
// How many colour states the program-wide stack holds.
inline int32_t colourStateDepth() {
    ColourStateRecord top{};
    colourStateStack(kColourStateTop, &top);
    const int32_t level = top.level;
    return level;
}

inline std::vector<TiffBuilder::Entry> resolutionEntries(uint32_t dpi) {
    TiffBuilder b;
    b.rational(282, dpi, 1).rational(283, dpi, 1);
    return b.entries;
}

// Appends the image resource that names the clipping path (id 2999), big-endian as
// Photoshop writes it.
inline void appendClippingPathName(std::vector<uint8_t>& b, const std::string& name) {
    const uint32_t size = uint32_t(name.size() + 1);
    b.insert(b.end(), {'8', 'B', 'I', 'M', 0x0B, 0xB7, 0, 0});
    b.insert(b.end(), {uint8_t(size >> 24), uint8_t(size >> 16), uint8_t(size >> 8), uint8_t(size)});
    b.push_back(uint8_t(name.size()));
    b.insert(b.end(), name.begin(), name.end());
    if (b.size() & 1) b.push_back(0);
}

// A TIFF of strips: the tags of a picture and the strips' bytes as given.
struct StripTiff {
    uint32_t width = 8, height = 1, rowsPerStrip = 0;  // 0: one strip of every row
    uint16_t bits = 8, samples = 1, photometric = 1, compression = 1;
    bool bigEndian = false;
    bool byteCounts = true;  // whether StripByteCounts is written
    std::vector<std::vector<uint8_t>> strips;
    std::vector<TiffBuilder::Entry> more;  // further entries, in place of those of their tags

    std::vector<uint8_t> bytes() const {
        TiffBuilder b;
        b.bigEndian = bigEndian;
        b.longTag(256, width).longTag(257, height).shortTag(259, compression).shortTag(262, photometric);
        if (samples > 1) b.add(258, 3, std::vector<uint32_t>(samples, bits));
        else b.shortTag(258, bits);
        b.shortTag(277, samples).longTag(278, rowsPerStrip ? rowsPerStrip : height);
        b.rational(282, 72, 1).rational(283, 72, 1);
        for (const TiffBuilder::Entry& e : more)
            std::erase_if(b.entries, [&](const TiffBuilder::Entry& own) { return own.tag == e.tag; });
        for (const TiffBuilder::Entry& e : more) b.entries.push_back(e);
        std::vector<uint32_t> offsets(strips.size()), counts(strips.size());
        b.add(273, 4, offsets);
        if (byteCounts) b.add(279, 4, counts);
        uint32_t at = b.dataStart();
        for (size_t i = 0; i < strips.size(); ++i) {
            offsets[i] = at + uint32_t(b.data.size());
            counts[i] = uint32_t(strips[i].size());
            b.data.insert(b.data.end(), strips[i].begin(), strips[i].end());
        }
        b.set(273, offsets);
        if (byteCounts) b.set(279, counts);
        return b.build();
    }
};
