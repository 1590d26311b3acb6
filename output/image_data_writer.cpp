#include "output/image_data_writer.h"

#include "output/ps_colour.h"
#include "output/ps_stream.h"

namespace {

constexpr uint32_t kNl = kPsLineEndAfter, kBl = kPsSpaceAfter, kNlBefore = kPsLineEndBefore;
void ls(int16_t list, int16_t index, uint32_t flags = 0) { psWriteListString(list, index, flags); }
// A count that may pass 32 bits (three or four bytes a sample of a wide row, the bytes of
// all rows), written whole.
void writeCount(uint64_t v) { psWriteText(std::to_string(v), kPsSpaceAfter); }

// The strings of the image header (lists 800 to 803).
constexpr int16_t kMatrixOpen = 31, kMatrixZeros = 32, kMatrixClose = 100;
constexpr int16_t kRowBuffer = 93, kRgbForm = 102;
constexpr int16_t kPatternRgbSpace = 144, kPlateInkSpace = 145, kSpaceName = 138, kSpaceDefine = 137,
                  kSpaceBegin = 124;
constexpr int16_t kOneComponent = 146, kThreeComponents = 147, kFourComponents = 148;
constexpr int16_t kDataSource = 121, kDataArguments = 122, kDataOperator = 37, kMaskOperator = 123;
constexpr int16_t kDataBegin = 52, kDataEnd = 53, kBinaryBytes = 54, kHexLines = 55, kBinaryLines = 56;
constexpr int16_t kLookupSpace = 73;
constexpr size_t kLookupLevels = 256;
// The source code gImgSrc reads: the encoding, or 4 for rows packed in runs.
constexpr int32_t kRunsSource = 4;

struct FormSettings {
    int32_t bits, components, divisor;
};
FormSettings settingsOf(int32_t form, size_t lookups) {
    switch (form) {
    case 1: case 3: case 5: case 6: return {8, 3, 1};
    case 2: case 7: return {8, 4, 4};
    case 4: return {8, 1, 1};
    case 8: return {8, int32_t(lookups), 1};
    case 9: return {1, 1, 1};
    case 10: return {8, 1, 1};
    default: return {0, 0, 0};
    }
}

}  // namespace

ImageDataWriter::ImageDataWriter(int32_t encoding, bool compressed) : encoding_(encoding), compressed_(compressed) {}

void ImageDataWriter::writeImageDimensions() const {
    psWriteIntegerPair(width, rows);
    psWriteInteger(8);
    writeImageMatrix(width, rows);
}

void ImageDataWriter::writeImageMatrix(int32_t a, int32_t b) const {
    ls(kPsOperators, kMatrixOpen, kBl);
    psWriteInteger(a);
    ls(kPsOperators, kMatrixZeros, kBl);
    psWriteInteger(b);
    ls(kPsPieces, kMatrixClose, kBl);
}

uint64_t ImageDataWriter::rowBytes() const {
    const uint64_t w = width < 0 ? 0 : uint64_t(width);
    const uint64_t samples = bits_ == 1 ? (w + 7) / 8 : bits_ == 8 ? w : 0;
    // Four components a sample whose row buffer holds four bytes a sample (form 7) are
    // counted as the buffer holds them, so that the count is the bytes written.
    if (form == 7) return samples * 4;
    return divisor_ ? samples * uint64_t(components_ / divisor_) : 0;
}

void ImageDataWriter::writeImageHeader() {
    const FormSettings s = settingsOf(form, lookupValues.size());
    bits_ = s.bits;
    components_ = s.components;
    divisor_ = s.divisor;
    if (form <= kImageFormNone || form > kImageFormLookup || (form == kImageFormInks && lookupValues.empty())) return;
    if (form == kImageFormLookup && (lookup.empty() || lookup.size() > kLookupLevels)) return;
    const uint64_t w = width < 0 ? 0 : uint64_t(width);
    auto rowBuffer = [&](uint64_t a, int32_t b, int16_t componentsString) {
        writeCount(a);
        psWriteInteger(b);
        ls(kPsPieces, kRowBuffer, kNl);
        if (componentsString) ls(kPsProcedures, componentsString, kNl);
    };
    auto namedSpace = [&] {
        if (colourResource != 0) {
            psWriteColourResourceSpace(colourResource);
            return;
        }
        ls(kPsProcedures, kSpaceName, kBl);
        psWriteInteger(spaceParameter);
        ls(kPsProcedures, kSpaceDefine, kBl);
        ls(kPsProcedures, kSpaceBegin, kNl);
    };
    switch (form) {
    case 1:
        ls(kPsProcedures, kPatternRgbSpace, kBl);
        ls(kPsProcedures, kSpaceBegin, kNl);
        writeImageDimensions();
        rowBuffer(3 * w, 1, kThreeComponents);
        break;
    case 2:
        ls(kPsProcedures, kPlateInkSpace, kBl);
        ls(kPsProcedures, kSpaceBegin, kNl);
        writeImageDimensions();
        rowBuffer(w, 1, kOneComponent);
        break;
    case 3:
        ls(kPsPieces, kRgbForm, kNl);
        writeImageDimensions();
        rowBuffer(3 * w, 1, kThreeComponents);
        break;
    case 4:
        namedSpace();
        writeImageDimensions();
        rowBuffer(w, 1, kOneComponent);
        break;
    case 5:
    case 6:
        namedSpace();
        writeImageDimensions();
        rowBuffer(3 * w, 1, kThreeComponents);
        break;
    case 7:
        namedSpace();
        writeImageDimensions();
        rowBuffer(w, 4, kFourComponents);
        break;
    case kImageFormLookup:
        psWriteColourLookup(lookup, spaceParameter);
        writeImageDimensions();
        rowBuffer(w, 1, 0);
        break;
    case kImageFormInks: {
        // The inks' colour space (one ink by its own definition), which also gives the
        // components of a sample: a byte an ink.
        const std::vector<int16_t> inks(lookupValues.begin(), lookupValues.end());
        if (inks.size() == 1) psWriteCustomColourDefinition(inks[0], kCmykModel);
        else psWriteCustomColourList(inks);
        writeImageDimensions();
        rowBuffer(w * inks.size(), 1, 0);
        break;
    }
    case kImageFormMask:
        psWriteIntegerPair(width, rows);
        psWriteInteger(1);
        writeImageMatrix(width, rows);
        rowBuffer((w + 7) / 8, 1, 0);
        break;
    }
    writeDataSource();
    written_ = true;
}

void ImageDataWriter::writeDataSource() const {
    psWriteInteger(compressed_ && encoding_ != kImageHex ? kRunsSource : encoding_);
    ls(kPsProcedures, kDataSource, kBl);
    ls(kPsProcedures, kDataArguments, kNl);
    writeDataLengthComment();
    // The operator alone on its line: the data starts after its line end, which the count
    // of a binary image takes in with the operator (6 bytes).
    ls(kPsProcedures, form == kImageFormMask ? kMaskOperator : kDataOperator, kNl);
}

void psWriteImageDataFilter(PsDataEncoding encoding, uint64_t rows, uint64_t dataBytes) {
    ls(kPsLineParts, kDataBegin, kBl);
    const auto count = writeCount;
    switch (encoding.mode) {
    case kImageHex:
        count(rows + 1);
        ls(kPsLineParts, kHexLines, kNl);
        break;
    case kImageBinary:
    case kImageBinaryToo:
        if (encoding.runLength) {
            // Runs: the length is not known before the rows are packed.
            count(1);
            ls(kPsLineParts, kBinaryLines, kNl);
        } else {
            count(dataBytes + 6);
            ls(kPsLineParts, kBinaryBytes, kNl);
        }
        break;
    case kImageEscaped:
        count(rows + 1);
        ls(kPsLineParts, kBinaryLines, kNl);
        break;
    }
}

void ImageDataWriter::writeDataLengthComment() const {
    // An encoding of no known kind is passed as one (never cut to a known one), so that it counts nothing.
    constexpr uint8_t kUnknownEncoding = 0xFF;
    const uint8_t mode = encoding_ >= kImageHex && encoding_ <= kImageBinaryToo ? uint8_t(encoding_) : kUnknownEncoding;
    // Four-component rows go as four planes, each a line of hexadecimal or escaped data.
    const uint64_t lines = uint64_t(rows < 0 ? 0 : rows) * (form == 7 ? 4 : 1);
    psWriteImageDataFilter({mode, compressed_}, lines, dataBytes());
}

void ImageDataWriter::writeDataEndComment() const {
    ls(kPsLineParts, kDataEnd, kNl | (encoding_ == kImageBinary || encoding_ == kImageBinaryToo ? kNlBefore : 0));
}

bool psImageColourProc(ImageDataWriter& writer, ImageColourType type) {
    constexpr int32_t kGreyForm = 4, kRgbForm = 3, kCmykForm = 7, kGreySpace = 0, kCmykSpace = 2;
    switch (imageTypeModel(type)) {
    case kGreyModel: writer.form = kGreyForm, writer.spaceParameter = kGreySpace; break;
    case kRgbModel: writer.form = kRgbForm, writer.spaceParameter = kGreySpace; break;
    case kCmykModel: writer.form = kCmykForm, writer.spaceParameter = kCmykSpace; break;
    default: return false;
    }
    writer.writeImageHeader();
    return true;
}

void psWriteColourLookup(const std::vector<std::vector<uint8_t>>& vectors, int32_t spaceParameter) {
    if (vectors.empty() || vectors.size() > kLookupLevels) return;
    ls(kPsProcedures, kSpaceName, kBl);
    psWriteInteger(spaceParameter);
    ls(kPsProcedures, kSpaceDefine, kNl);
    psWriteInteger(int32_t(vectors.size()) - 1);
    psWriteLookupHex(vectors);
    ls(kPsProcedures, kLookupSpace, kNl);
}
