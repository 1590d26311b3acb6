// A picture's processing steps applied to a picture data record's pixels.
#include "pictures/boxes/picture_step_pixels.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "colour/colour_model.h"
#include "colour/pixel_conversion.h"
#include "pictures/boxes/picture_data.h"
#include "pictures/boxes/tiff_preview.h"
#include "pictures/picture_steps.h"

namespace {

constexpr int32_t kLevels = 256;
// Rows converted at a time, so that a large picture needs no buffer of all its pixels.
constexpr int32_t kBandRows = 64;
// The pixel resolution fields of a 40-byte info header.
constexpr int32_t kInfoResolutionAt = 24, kInfoResolutionBytes = 8;

// The record as the reader describes it, when it holds a bitmap whose rows it decodes.
bool describedBitmap(Handle record, PictureReaderState* out) {
    if (!record || HandleSize(record) < int32_t(sizeof(PictureDataHeader))) return false;
    if (int16_t(recordGet16(*record + 12)) != kPictureDataBitmap) return false;
    describePictureData(record, kDescribePicture, 0, nullptr);
    *out = pictureReader;
    return out->rowBytes > 0 && out->width > 0 && out->height > 0 && out->pixelFormat != kPixelsUnsupported;
}

Handle copyOf(Handle h) {
    Handle copy;
    return HandleDuplicateInto(h, &copy) == noErr ? copy : Handle();
}

// What an image table does to each pixel: a factor of all its value entries and the
// images of its image entries (one byte a pixel of the whole picture).
struct Coverage {
    std::vector<float> values;
    std::vector<Handle> images;
    bool empty() const { return values.empty() && images.empty(); }
};

Coverage coverageOf(Handle table, int64_t pixels) {
    Coverage c;
    for (int16_t i = 0; i < stepTableCount(table); ++i) {
        const StepChainEntry e = stepTableEntry(table, i);
        if (!e.data) continue;
        if (e.kind == kEntryValue && HandleSize(e.data) >= int32_t(sizeof(float))) {
            float f = 0;
            std::memcpy(&f, *e.data, sizeof f);
            c.values.push_back(f);
        } else if (e.kind == kEntryImage && int64_t(e.dataBytes) == pixels && HandleSize(e.data) >= e.dataBytes) {
            c.images.push_back(e.data);
        }
    }
    // The conversion list holds a few steps; more than it holds would be dropped unseen.
    while (int32_t(c.values.size() + c.images.size()) > kConversionListCapacity) {
        if (!c.images.empty()) c.images.pop_back();
        else c.values.pop_back();
    }
    return c;
}

// A new 24-bit record of the source's size that keeps its placement: the extent, flags
// and mode word of its header and the pixel resolution of its info header.
Handle newDirectRecord(Handle source, const PictureReaderState& s, int32_t* bitsAt) {
    Handle made = newPreviewBitmapRecord(s.width, s.height, 24, 72, false, false, bitsAt);
    if (!made) return made;
    std::memcpy(*made + 4, *source + 4, 8);
    std::memcpy(*made + 14, *source + 14, size_t(kPictureFileHeaderAt - 14));
    if (HandleSize(source) >= kPictureInfoHeaderAt + kInfoHeaderSize &&
        recordGet32(*source + kPictureInfoHeaderAt) == uint32_t(kInfoHeaderSize))
        std::memcpy(*made + kPictureInfoHeaderAt + kInfoResolutionAt,
                    *source + kPictureInfoHeaderAt + kInfoResolutionAt, kInfoResolutionBytes);
    return made;
}

}  // namespace

bool applyCurveToGreyLevels(Handle colourTable, Handle record) {
    PictureReaderState s;
    if (!describedBitmap(record, &s) || s.colourKind != kPictureColourGrey || s.tableEntries <= 0) return false;
    // The last curve of the table is the one in force.
    Handle curve;
    for (int16_t i = 0; i < stepTableCount(colourTable); ++i) {
        const StepChainEntry e = stepTableEntry(colourTable, i);
        if (e.kind == kEntryColourTable && e.data && e.entries >= kLevels && HandleSize(e.data) >= kLevels) curve = e.data;
    }
    if (!curve) return false;
    const int32_t n = std::min(s.tableEntries, kLevels);
    std::vector<uint8_t> ink(size_t(kLevels), 0), rgb(3 * size_t(kLevels), 0);
    readPaletteInvertedGrey(record, ink.data());
    for (int32_t i = 0; i < n; ++i) {
        const uint8_t level = uint8_t(255 - (*curve)[ink[size_t(i)]]);
        rgb[3 * size_t(i)] = rgb[3 * size_t(i) + 1] = rgb[3 * size_t(i) + 2] = level;
    }
    describePictureData(record, kDescribePicture, 0, nullptr);
    writePaletteRgb(record, rgb.data());
    describePictureData(record, kDescribeAgain, 0, nullptr);
    return true;
}

Handle applyImageTable(Handle record, Handle imageTable, const StepWindow& window) {
    PictureReaderState s;
    if (stepTableCount(imageTable) <= 0 || !describedBitmap(record, &s)) return Handle();
    const int32_t fullWidth = window.fullWidth > 0 ? window.fullWidth : s.width;
    const int32_t fullHeight = window.fullHeight > 0 ? window.fullHeight : s.height;
    // The record must lie inside the picture its images were read for.
    if (window.firstColumn < 0 || window.firstLine < 0 || s.width > fullWidth - window.firstColumn ||
        s.height > fullHeight - window.firstLine)
        return Handle();
    const Coverage coverage = coverageOf(imageTable, int64_t(fullWidth) * fullHeight);
    if (coverage.empty()) return Handle();
    int32_t bitsAt = 0;
    Handle made = newDirectRecord(record, s, &bitsAt);
    if (!made) return made;
    const bool indexed = s.bitsPerPixel <= 8;
    uint8_t palette[3 * kLevels] = {};
    if (indexed) readPaletteRgb(record, palette);
    const int64_t rowBytes = DibRowBytes(s.width, 24);
    std::vector<uint8_t> decoded(size_t(s.width) * 3);
    int32_t position = 0;
    describePictureData(record, kDescribeTopRow, 0, &position);
    bool ok = true;
    for (int32_t top = 0; ok && top < s.height; top += kBandRows) {
        const int32_t rows = std::min(kBandRows, s.height - top);
        const int64_t pixels = int64_t(s.width) * rows;
        // The band as 8-bit RGB with its coverage as an extra channel, through the
        // conversion steps that scale a mask.
        PixelConversionList list;
        list.model = kRgbModel;
        PixelFormat f{};
        f.model = kRgbModel;
        f.width = s.width;
        f.height = rows;
        f.depth = 8;
        f.extraChannels = 1;
        f.extraPlacement = kExtraAfterColour;
        f.rowAlignment = 1;
        preparePixelFormat(&f);
        list.current = list.target = f;
        list.data = HandleNewClear(f.totalBytes);
        list.scratch = HandleNew(0);
        // Three colour bytes and the coverage a pixel, or the colour model is not known.
        if (!list.data || pixelFormatRefused(f) || f.channels != 3 || f.bytesPerPixel != 4) {
            disposePixelConversionList(&list);
            ok = false;
            break;
        }
        for (int32_t y = 0; y < rows; ++y) {
            std::fill(decoded.begin(), decoded.end(), uint8_t(0));
            if (position) readPictureRow(record, &position, 0, s.width, decoded.data());
            uint8_t* p = *list.data + int64_t(y) * f.rowBytes + f.colourOffset;
            for (int32_t x = 0; x < s.width; ++x, p += f.bytesPerPixel) {
                const uint8_t* rgb = indexed ? palette + 3 * decoded[size_t(x)] : decoded.data() + 3 * size_t(x);
                p[0] = rgb[0], p[1] = rgb[1], p[2] = rgb[2], p[3] = 255;
            }
        }
        auto add = [&](int32_t kind, int32_t bytes) -> void* {
            PixelConversionStep& step = list.steps[list.stepCount++];
            step.kind = kind;
            step.tableBytes = bytes;
            step.data = PtrNew(bytes);
            return step.data;
        };
        for (const float v : coverage.values)
            if (void* d = add(kStepScaleMask, int32_t(sizeof v))) std::memcpy(d, &v, sizeof v);
        for (const Handle image : coverage.images) {
            auto* d = static_cast<uint8_t*>(add(kStepScaleMaskPerPixel, int32_t(pixels)));
            if (!d) continue;
            for (int32_t y = 0; y < rows; ++y)
                std::memcpy(d + int64_t(y) * s.width,
                            *image + (int64_t(window.firstLine) + top + y) * fullWidth + window.firstColumn,
                            size_t(s.width));
        }
        for (int16_t i = 0; i < list.stepCount; ++i) ok = ok && list.steps[i].data;
        if (ok) runPictureConversionSteps(&list);
        // Each pixel over the paper by its coverage; rows go bottom row first.
        ok = ok && !pixelFormatsDiffer(&list.current, &f) && HandleSize(list.data) >= f.totalBytes;
        for (int32_t y = 0; ok && y < rows; ++y) {
            const uint8_t* p = *list.data + int64_t(y) * f.rowBytes + f.colourOffset;
            uint8_t* out = *made + bitsAt + int64_t(s.height - 1 - (top + y)) * rowBytes;
            for (int32_t x = 0; x < s.width; ++x, p += f.bytesPerPixel, out += 3) {
                const int32_t a = p[3];
                for (int k = 0; k < 3; ++k) out[2 - k] = uint8_t(255 - ((255 - p[k]) * a + 127) / 255);
            }
        }
        disposePixelConversionList(&list);
    }
    if (!ok) HandleDisposeClear(&made);
    return made;
}

Handle applySteps(const PictureStepList& steps, Handle record, const StepWindow& window) {
    PictureReaderState s;
    if (steps.size() == 0 || !describedBitmap(record, &s)) return Handle();
    const StepPictureSource source{0, window.fullWidth > 0 ? window.fullWidth : s.width,
                                   window.fullHeight > 0 ? window.fullHeight : s.height};
    // The colour table takes the curve steps, the image table the image and value steps.
    Handle colourTable = newStepTable(source, 0), imageTable = newStepTable(source, 0);
    if (!colourTable || !imageTable) {
        disposeStepTable(colourTable);
        disposeStepTable(imageTable);
        return Handle();
    }
    for (size_t i = 0; i < steps.size(); ++i) {
        const PictureStep* step = steps.at(i);
        if (step->kindCode == kColourTableKind) step->appendToChain(source, colourTable);
        else if (step->kindCode == kImageDataKind) step->appendToChain(source, imageTable);
    }
    Handle out;
    if (s.colourKind == kPictureColourGrey && stepTableCount(colourTable) > 0) {
        out = copyOf(record);
        if (out && !applyCurveToGreyLevels(colourTable, out)) HandleDisposeClear(&out);
    }
    disposeStepTable(colourTable);
    if (Handle masked = applyImageTable(out ? out : record, imageTable, window)) {
        HandleDispose(out);
        out = masked;
    }
    disposeStepTable(imageTable);
    return out;
}

uint64_t pictureStepsKey(const PictureStepList& steps) {
    uint64_t h = 0xCBF29CE484222325ull;
    auto mix = [&h](const void* p, size_t n) {
        for (size_t i = 0; i < n; ++i) h = (h ^ static_cast<const uint8_t*>(p)[i]) * 0x100000001B3ull;
    };
    for (size_t i = 0; i < steps.size(); ++i) {
        const PictureStep* step = steps.at(i);
        mix(&step->stepCode, sizeof step->stepCode);
        if (const auto* curve = dynamic_cast<const CurveStep*>(step)) {
            const TIcIRecord& r = curve->record;
            for (const int32_t v : {int32_t(r.pictureColourId), r.pictureShade, int32_t(r.backgroundColourId),
                                    r.backgroundShade, r.pictureOpacity, r.backgroundOpacity})
                mix(&v, sizeof v);
        } else if (const auto* value = dynamic_cast<const ValueStep*>(step)) {
            mix(&value->value, sizeof value->value);
        } else if (const auto* image = dynamic_cast<const ImageStep*>(step)) {
            mix(&image->value, sizeof image->value);
            mix(image->source.path.data(), image->source.path.size());
        }
    }
    return h;
}
