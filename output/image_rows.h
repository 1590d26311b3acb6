// Picture rows on their way to the output: the colour type of a picture's image data for
// the job's output colour model, the converter that turns rows of picture pixels into rows
// of that model, and the lookup vectors of two-colour images (a picture colour over a
// background, one byte per ink and level).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "colour/colour_model.h"

// The colour types of image data: 1 one-bit mask, 2 one-bit, 3 grey, 4 grey from a one-bit
// picture with colour, 5 RGB, 6 CMYK, 7 the six-colour model; 0 none.
enum ImageColourType : int32_t {
    kImageTypeNone = 0,
    kImageTypeMask = 1,
    kImageTypeOneBit = 2,
    kImageTypeGrey = 3,
    kImageTypeGreyOfOneBit = 4,
    kImageTypeRgb = 5,
    kImageTypeCmyk = 6,
    kImageTypeSixColour = 7,
};
// What the type depends on of the job: outputOptions (bits 12, 14 and 15 write colours as
// process inks) and printFlags (bit 1 separations).
struct ImageColourOptions {
    uint32_t outputOptions = 0;
    uint32_t printFlags = 0;
};
// Picture kinds 1 (one bit) and 2 (grey) are one-colour pictures; others are in colour.
ImageColourType imageColourTypeOf(ColourModelCode model, int16_t pictureKind, const ImageColourOptions& options,
                                  bool twoColour, bool maskForm);
// The colour type of a picture's image data in the job being written: its model is grey on
// plates and in grey output, else the job's (CMYK when it writes its colours so, else RGB).
ImageColourType psChooseImageColourType(int16_t pictureKind, bool twoColour);
// The model of a type's samples (grey for the one-colour types), 0 for none.
ColourModelCode imageTypeModel(ImageColourType type);

// Converts rows of a picture's pixels (8 bits a component: grey for a kind 2 picture, RGB
// otherwise) into rows of the output model (grey, RGB, CMYK or the six inks).
class RowConverter {
public:
    ColourModelCode sourceModel() const { return source_; }
    ColourModelCode targetModel() const { return target_; }
    int32_t sourceComponents() const { return sourceComponents_; }
    int32_t components() const { return components_; }
    int32_t width() const { return width_; }
    // The row buffer the caller fills with one source row.
    uint8_t* sourceRow() { return in_.data(); }
    // Converts the source row; the converted row (width x components bytes).
    const uint8_t* convert();
    // Keeps one component of the converted row, in place (an index past the components
    // takes component 0); the row is then width bytes.
    void extractComponent(int32_t index);
    const uint8_t* row() const { return out_.data(); }

private:
    friend std::unique_ptr<RowConverter> newRowConverter(int32_t, int16_t, ColourModelCode);
    RowConverter() = default;
    int32_t width_ = 0, sourceComponents_ = 0, components_ = 0;
    ColourModelCode source_ = 0, target_ = 0;
    std::vector<uint8_t> in_, out_;
};

// A converter of rows `width` pixels wide of a picture of the kind into the model. Null when
// the model is not one it converts to, or the row buffers (width x components, counted in
// 64 bits) cannot be had: the caller then writes no image.
std::unique_ptr<RowConverter> newRowConverter(int32_t width, int16_t pictureKind, ColourModelCode model);

// Copies `count` pixels of `bytesPerPixel` bytes from the first column of a row of a packed
// buffer (`rowStride` bytes a row) to `destination`. False, with nothing copied, when the
// run does not lie within the buffer of `bufferBytes`.
bool copyPixelRun(const uint8_t* buffer, size_t bufferBytes, int32_t row, int32_t firstColumn, int32_t count,
                  size_t rowStride, int32_t bytesPerPixel, uint8_t* destination);

// The rows of a picture written as image data through the converter: each row from the
// source into the converter's source row (rows after the source ends are white), converted
// to the output model and written whole (CMYK as its four planes a row); or, for a plate (`plateComponent` 0 or above),
// only that component of each pixel, written as the plate's grey (full ink dark). A plate of
// no process ink (kNoPlateComponent) writes white rows. Stops at an output error.
constexpr int32_t kWholePixels = -2, kNoPlateComponent = -1;
using PictureRowSource = std::function<bool(int32_t row, uint8_t* samples)>;
void psWriteImageRows(RowConverter& converter, const PictureRowSource& source, int32_t rows, int32_t plateComponent);

class ColourTable;
// The CMYK component a separated plate prints: the component of the ink colour that stands
// for it (a process colour id, or an ink colour of the four-plate model itself); -1 for a
// plate of no process ink (a spot plate).
int32_t plateProcessComponent(ColourTable* table, int16_t plate);

// The lookup of a two-colour image: one vector of a byte per ink for each level, from full
// colour down (256 levels when manyLevels, else the one full level); each byte is
// (level x colour + (0xFFFF - level) x background) / 2^24 of the ink's 16-bit values.
std::vector<std::vector<uint8_t>> buildLookupVectors(const std::vector<uint16_t>& background,
                                                     const std::vector<uint16_t>& colour, bool manyLevels);
// Writes the vectors as one hexadecimal string: two digits a byte, a line end after every
// 32 bytes of the first vector and, between vectors, one every second vector when a vector
// has more than 9 bytes, else every (32 / its size) vectors.
void psWriteLookupHex(const std::vector<std::vector<uint8_t>>& vectors);
