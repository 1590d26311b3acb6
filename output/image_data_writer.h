// The writer of a sampled image's PostScript: the image header (colour form, dimensions,
// matrix, the image operator's set-up), the data-length comment before the rows and the
// end comment after them. The picture output fills in the size, form and encoding.
#pragma once

#include <cstdint>
#include <vector>

#include "output/image_rows.h"
#include "output/ps_stream.h"

// Colour forms of the image data: 1 RGB (pattern space), 2 one component of four, 3 RGB,
// 4 one component, 5 and 6 three components and 7 four components (each row as its four
// planes, psWriteImageDataByPlane) in the colour space
// the space parameter names (0 grey, 1 RGB, 2 CMYK); 8 a component for each ink of the
// lookup values (their colour ids), in the space of those named inks; 0 writes nothing;
// 9 a mask of one bit a sample, painted in the current colour where a bit is set; 10 one
// index a sample into the lookup, an indexed colour space over the space parameter's.
enum : int32_t { kImageFormNone = 0, kImageFormInks = 8, kImageFormMask = 9, kImageFormLookup = 10 };
// The data encodings of the output set-up: 0 hexadecimal, 2 escaped binary, 1 and 3 binary.
enum : int32_t { kImageHex = 0, kImageBinary = 1, kImageEscaped = 2, kImageBinaryToo = 3 };

// The data-length comment before an image's rows in the encoding: the `rows` + 1 lines of
// hexadecimal or escaped data, the data's bytes + 6 (the operator's line end taken in) of
// binary data, or one line of binary rows packed in runs (their length is not known before).
void psWriteImageDataFilter(PsDataEncoding encoding, uint64_t rows, uint64_t dataBytes);

class ImageDataWriter {
public:
    ImageDataWriter(int32_t encoding, bool compressed);

    int32_t width = 0;  // samples per row
    int32_t rows = 0;
    int32_t form = kImageFormNone;
    int32_t spaceParameter = 0;
    // Forms 4 to 7: a module's colour space (its resource id, not 0) in place of the space
    // the space parameter names: a colour-managed image.
    uint32_t colourResource = 0;
    std::vector<uint16_t> lookupValues;  // form 8: the inks' colour ids (none: nothing is written)
    // Form 10: the colour of each index, a byte a component of the space parameter's space.
    std::vector<std::vector<uint8_t>> lookup;

    void writeImageHeader();
    void writeImageDimensions() const;
    void writeImageMatrix(int32_t a, int32_t b) const;
    void writeDataSource() const;
    void writeDataLengthComment() const;
    void writeDataEndComment() const;
    bool isWritten() const { return written_; }

    int32_t bits() const { return bits_; }
    // The bytes of one row of samples, and of all rows, as the data-length comment counts
    // them: in 64 bits, so that an image past 4 GiB of samples gets its true count (the
    // largest, 2^31 - 1 rows of four bytes a sample, fits unsigned).
    uint64_t rowBytes() const;
    uint64_t dataBytes() const { return uint64_t(rows < 0 ? 0 : rows) * rowBytes(); }

private:
    int32_t bits_ = 0, components_ = 0, divisor_ = 0;
    int32_t encoding_;
    bool compressed_;
    bool written_ = false;
};

// The colour procedure of an image's samples in a colour type: the form and colour space of
// grey (also the one-colour types), RGB or CMYK samples set on the writer and its header
// written. False (nothing written) for a type with no such form.
bool psImageColourProc(ImageDataWriter& writer, ImageColourType type);

// The colour space of a lookup image: the vectors (one a level, a byte a component) as an
// indexed space over the space the parameter names (0 grey, 1 RGB, 2 CMYK), the last
// vector's index the highest; the samples that follow are one index each. Nothing for no
// vectors or more than 256.
void psWriteColourLookup(const std::vector<std::vector<uint8_t>>& vectors, int32_t spaceParameter);
