/*
 * Turns rows of 8-bit picture pixels into PostScript image data and builds the lookup strings of
 * two-colour images. The job's options decide a colour type, a type maps to a sample model, and
 * newRowConverter makes a converter for a model. psWriteImageRows drives that converter row by
 * row: the source fills its input buffer, convert() fills its output buffer, and on a process
 * plate extractComponent() packs one component at the front of that output. Both buffers are
 * reused, so a converted row lasts only until the next conversion.
 */
#include "output/image_rows.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <cstdio>
#include <new>
#include <string>

#include "colour/colour_conversion.h"
#include "colour/ink_colours.h"
#include "colour/output_colours.h"
#include "output/ps_draw_procs.h"
#include "output/ps_stream.h"

namespace {

constexpr uint32_t kOptionsAsProcessInks = (1u << 12) | (1u << 14) | (1u << 15);
constexpr uint32_t kPrintSeparations = 1u << 1;
constexpr int16_t kOneBitKind = 1, kGreyKind = 2;
// The hexadecimal string's brackets (list 802) and the bytes of a line.
constexpr int16_t kHexOpen = 7, kHexClose = 8;
constexpr int32_t kHexLineBytes = 32;

// Answers 0 for a model that has no row conversion here, the six-colour model among them;
// newRowConverter turns that 0 into a null answer.
int32_t componentsOf(ColourModelCode model) {
    switch (model) {
    case kGreyModel: return 1;
    case kRgbModel: return 3;
    case kCmykModel: return 4;
    default: return 0;
    }
}

}  // namespace

// The order of the tests decides the type: separations override kind and model, a mask form comes
// before the process-ink options, and the model counts only when nothing earlier matched. A grey
// two-colour picture with option bit 14 set is kImageTypeGreyOfOneBit even for a CMYK model, yet
// plain grey on separations.
ImageColourType imageColourTypeOf(ColourModelCode model, int16_t kind, const ImageColourOptions& options,
                                  bool twoColour, bool maskForm) {
    if (options.printFlags & kPrintSeparations) return maskForm ? kImageTypeMask : kImageTypeGrey;
    if (maskForm) return kImageTypeMask;
    if (options.outputOptions & kOptionsAsProcessInks) {
        if (kind == kOneBitKind) return kImageTypeOneBit;
        if (kind == kGreyKind && twoColour) return kImageTypeGreyOfOneBit;
    }
    switch (model) {
    case kGreyModel: return kImageTypeGrey;
    case kRgbModel: return kImageTypeRgb;
    case kCmykModel: return kImageTypeCmyk;
    case kSixColourModel: return kImageTypeSixColour;
    default: return kImageTypeNone;
    }
}

ImageColourType psChooseImageColourType(int16_t pictureKind, bool twoColour) {
    const DrawProcState& s = drawProcState();
    // Output is grey when bit 0 of outputOptions is clear or separations are printed; the CMYK
    // bits count only when neither holds.
    const bool grey = !(s.outputOptions & 1) || (s.printFlags & kPrintSeparations);
    const bool cmyk = !grey && (s.outputOptions & kPsCmykOutputBits);
    return imageColourTypeOf(grey ? kGreyModel : cmyk ? kCmykModel : kRgbModel, pictureKind,
                             {s.outputOptions, s.printFlags}, twoColour, false);
}

ColourModelCode imageTypeModel(ImageColourType type) {
    switch (type) {
    case kImageTypeMask:
    case kImageTypeOneBit:
    case kImageTypeGrey:
    case kImageTypeGreyOfOneBit: return kGreyModel;
    case kImageTypeRgb: return kRgbModel;
    case kImageTypeCmyk: return kCmykModel;
    case kImageTypeSixColour: return kSixColourModel;
    default: return 0;
    }
}

std::unique_ptr<RowConverter> newRowConverter(int32_t width, int16_t kind, ColourModelCode model) {
    const int32_t components = componentsOf(model);
    if (width <= 0 || components == 0) return nullptr;
    std::unique_ptr<RowConverter> c(new (std::nothrow) RowConverter);
    if (!c) return nullptr;
    c->width_ = width;
    // Kind 2 is read as one byte a pixel; any other kind, one-bit included, must be delivered by
    // the source as three RGB bytes a pixel.
    c->source_ = kind == kGreyKind ? kGreyModel : kRgbModel;
    c->sourceComponents_ = componentsOf(c->source_);
    c->target_ = model;
    c->components_ = components;
    // The buffers' sizes in 64 bits: a row too long for memory is refused, never cut.
    const uint64_t in = uint64_t(width) * uint64_t(c->sourceComponents_);
    const uint64_t out = uint64_t(width) * uint64_t(components);
    if (in > uint64_t(INT32_MAX) || out > uint64_t(INT32_MAX)) return nullptr;
    // The nothrow new above covers the object alone; growing the vectors can still throw, so that
    // failure is caught and also answered with null.
    try {
        c->in_.resize(size_t(in));
        c->out_.resize(size_t(out));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    return c;
}

const uint8_t* RowConverter::convert() {
    const uint8_t* in = in_.data();
    uint8_t* out = out_.data();
    const size_t width = size_t(width_);
    const bool grey = sourceComponents_ == 1;
    switch (target_) {
    case kGreyModel:
        if (grey) {
            std::memcpy(out, in, width);
            break;
        }
        // Multiplying by 257 widens a byte to the full 16-bit range (255 becomes 65535), and the
        // shift by 8 brings the luminance back to a byte.
        for (size_t x = 0; x < width; ++x, in += 3)
            out[x] = uint8_t(luminanceOf({uint16_t(in[0] * 257), uint16_t(in[1] * 257), uint16_t(in[2] * 257)}) >> 8);
        break;
    case kRgbModel:
        if (!grey) {
            std::memcpy(out, in, width * 3);
            break;
        }
        for (size_t x = 0; x < width; ++x, out += 3) out[0] = out[1] = out[2] = in[x];
        break;
    case kCmykModel:
        if (!grey) {
            rgbRowToCmyk(in, out, width_);
            break;
        }
        // Grey goes to black ink alone, inverted because samples count light and ink counts dark:
        // 200 gives 0, 0, 0, 55, and white (255) gives no ink.
        for (size_t x = 0; x < width; ++x, out += 4) out[0] = out[1] = out[2] = 0, out[3] = uint8_t(255 - in[x]);
        break;
    default:
        break;
    }
    return out_.data();
}

// Working in place is sound because the byte read, index + x * components_, is never before the
// byte written, x. For CMYK with index 2, pixel 1 is read from byte 6 and stored at byte 1. The
// other components are overwritten, so a second component needs a fresh convert().
void RowConverter::extractComponent(int32_t index) {
    if (index < 0 || index >= components_) index = 0;
    for (int32_t x = 0; x < width_; ++x) out_[size_t(x)] = out_[size_t(index) + size_t(x) * size_t(components_)];
}

bool copyPixelRun(const uint8_t* buffer, size_t bufferBytes, int32_t row, int32_t firstColumn, int32_t count,
                  size_t rowStride, int32_t bytesPerPixel, uint8_t* destination) {
    if (!buffer || !destination || row < 0 || firstColumn < 0 || count < 0 || bytesPerPixel <= 0) return false;
    // The run's place in 64 bits: a row or column past the buffer is refused, never wrapped.
    if (rowStride == 0 || uint64_t(row) > bufferBytes / rowStride) return false;
    // The division above has already bounded row * rowStride by bufferBytes, so this product
    // cannot wrap.
    const uint64_t start = uint64_t(row) * rowStride + uint64_t(firstColumn) * uint64_t(bytesPerPixel);
    const uint64_t bytes = uint64_t(count) * uint64_t(bytesPerPixel);
    // Comparing with the space left avoids adding start and bytes. A shorter last row is accepted
    // as long as the run itself ends inside the buffer.
    if (start > bufferBytes || bytes > bufferBytes - start) return false;
    // A run must also stay within its own row: with a stride of 12 and 3-byte pixels, 2 pixels
    // from column 3 would end at byte 15 and are refused.
    if (uint64_t(firstColumn) * uint64_t(bytesPerPixel) + bytes > rowStride) return false;
    std::memcpy(destination, buffer + start, size_t(bytes));
    return true;
}

void psWriteImageRows(RowConverter& converter, const PictureRowSource& source, int32_t rows, int32_t plateComponent) {
    const bool plate = plateComponent != kWholePixels;
    const size_t width = size_t(converter.width());
    const size_t rowBytes = plate ? width : width * size_t(converter.components());
    const size_t sourceBytes = width * size_t(converter.sourceComponents());
    std::vector<uint8_t> plateRow(plate ? width : 0), planes;
    // A plate's rows are its grey; whole pixels go in the output model's planes.
    const uint32_t model = plate ? kGreyModel : converter.targetModel();
    bool more = true;
    for (int32_t r = 0; r < rows && outputErrorWord() == 0; ++r) {
        uint8_t* at = converter.sourceRow();
        // Once the source answers false it is not asked again; this row and all later ones are
        // filled with white, overwriting anything it had partly stored.
        if (more) more = source(r, at);
        if (!more) std::fill(at, at + sourceBytes, uint8_t(0xFF));
        const uint8_t* out = converter.convert();
        if (plate) {
            if (plateComponent >= 0) {
                converter.extractComponent(plateComponent);
                // The component counts ink while the plate's row is grey, hence the inversion:
                // full ink 255 is written as 0, no ink as 255.
                for (size_t x = 0; x < width; ++x) plateRow[x] = uint8_t(255 - converter.row()[x]);
            } else {
                // A plate without a process component still takes its rows from the source, but
                // what they hold is replaced by white.
                std::fill(plateRow.begin(), plateRow.end(), uint8_t(0xFF));
            }
            out = plateRow.data();
        }
        if (psWriteImageDataByPlane(out, int32_t(rowBytes), planes, model) != 0) break;
    }
}

// The plate's ink record is asked first, and the fixed id list serves only when that gives no CMYK
// component. The -1 at the end equals kNoPlateComponent, which psWriteImageRows writes as white
// rows.
int32_t plateProcessComponent(ColourTable* table, int16_t plate) {
    // The process plates' colour ids in the order of the CMYK components.
    constexpr int16_t kPlateInks[4] = {5, 6, 7, 1};
    const int16_t ink = resolveProcessColourId(table, plate);
    uint8_t info[24];
    if (ink >= 0 && colourInkInfo(table, ink, info)) {
        uint32_t model = 0;
        int32_t component = -1;
        std::memcpy(&model, info, 4);
        std::memcpy(&component, info + 4, 4);
        if (model == kCmykModel && component >= 0 && component < 4) return component;
    }
    // Here the plate's own id is compared, not the resolved ink: plate 7 gives component 2, plate
    // 1 gives component 3.
    for (int32_t i = 0; i < 4; ++i)
        if (kPlateInks[i] == plate) return i;
    return -1;
}

std::vector<std::vector<uint8_t>> buildLookupVectors(const std::vector<uint16_t>& background,
                                                     const std::vector<uint16_t>& colour, bool manyLevels) {
    // The shorter list sets the number of inks, so neither is read past its end.
    const size_t inks = std::min(background.size(), colour.size());
    std::vector<std::vector<uint8_t>> vectors;
    const int32_t levels = manyLevels ? 256 : 1;
    for (int32_t i = 0; i < levels; ++i) {
        // Steps of 257 cover the range exactly: level 0 is 65535, full colour, and level 255 is 0,
        // pure background. For colour 65535 over background 0, level 128 is 32639 and its byte is
        // 127.
        const uint64_t level = uint64_t(0xFFFF - 257 * i);
        std::vector<uint8_t> v(inks);
        for (size_t k = 0; k < inks; ++k)
            v[k] = uint8_t((level * colour[k] + (0xFFFF - level) * background[k]) >> 24);
        vectors.push_back(std::move(v));
    }
    return vectors;
}

// Four-byte vectors go eight to a line and three-byte ones ten. With no vectors, just the opening
// and closing brackets are written.
void psWriteLookupHex(const std::vector<std::vector<uint8_t>>& vectors) {
    psWriteListString(kPsOperators, kHexOpen, 0);
    const size_t size = vectors.empty() ? 0 : vectors.front().size();
    // Vectors of up to 9 bytes go several to a line, as many as 32 bytes hold.
    const size_t perLine = size > 9 ? 2 : size > 0 ? std::max<size_t>(1, size_t(kHexLineBytes) / size) : 1;
    for (size_t i = 0; i < vectors.size(); ++i) {
        std::string text;
        for (size_t k = 0; k < vectors[i].size(); ++k) {
            char hex[3];
            std::snprintf(hex, sizeof hex, "%02X", vectors[i][k]);
            text += hex;
            // Only the first vector is broken inside itself, and not after its last byte, where
            // the rule between vectors takes over.
            if (i == 0 && (k + 1) % kHexLineBytes == 0 && k + 1 < vectors[i].size()) text += '\n';
        }
        if ((i + 1) % perLine == 0 && i + 1 < vectors.size()) text += '\n';
        psWriteRawBytes(text.data(), int32_t(text.size()));
    }
    psWriteListString(kPsOperators, kHexClose, kPsLineEndAfter);
}
