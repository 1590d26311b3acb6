// Scitex continuous-tone and linework pictures.
#include "pictures/raster/scitex_pictures.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>
#include <vector>

#include "fileformat/file_backend.h"
#include "pictures/raster/tiff_reader.h"

namespace {

constexpr uint16_t kSeparationMaskBits = 0x0F;  // cyan, magenta, yellow, black
// Offsets into the parameter block. The two lengths are texts of 14 characters, the two pixel
// counts texts of 12.
constexpr int32_t kUnitsOffset = 0, kSeparationsOffset = 1, kMaskOffset = 2;
constexpr int32_t kHeightUnitsOffset = 4, kWidthUnitsOffset = 18;
constexpr int32_t kHeightPixelsOffset = 32, kWidthPixelsOffset = 44, kPixelsDigits = 12;
constexpr int32_t kColourCountOffset = 56;

// State shared by the header reader and the row readers, one picture at a time. The two raw
// pointers are owned here and released by freeScitexBuffers.
struct ScitexReader {
    uint8_t* parameters = nullptr;
    uint32_t* colours = nullptr;
    int32_t colourCount = 0;
    int16_t separations = 0;
    uint16_t mask = 0;
    // Bytes one separation takes in a continuous-tone row, padding included.
    int32_t evenRow = 0;
    int64_t dataLeft = 0;
    int64_t dataStart = 0;  // where the rows begin in the file
    std::vector<uint8_t> rowBytes;
};
ScitexReader gScitex;

OSErr readAbsolute(int32_t offset, int32_t count, void* out) {
    FileBackend* file = tiffReaderGlobals().file;
    if (!file) return OSErr(paramErr);
    if (OSErr e = file->setPosition(1, offset)) return e;
    int32_t n = count;
    OSErr e = file->read(&n, out);
    // A short read without an error becomes eofErr, so success means that all count bytes arrived.
    if (e == noErr && n != count) e = eofErr;
    return e;
}

// A decimal integer of up to `digits` characters, spaces around it allowed; -1 otherwise.
int64_t decimal(const uint8_t* p, int32_t digits) {
    // Spaces and zero bytes are skipped wherever they stand. A blank field has no digit and gives
    // -1, not 0, so callers can tell it from a real zero.
    int64_t v = 0;
    bool any = false;
    for (int32_t i = 0; i < digits; ++i) {
        if (p[i] >= '0' && p[i] <= '9') {
            v = v * 10 + (p[i] - '0');
            any = true;
        } else if (p[i] != ' ' && p[i] != 0) {
            return -1;
        }
    }
    return any ? v : -1;
}

// Pixels per inch as a Fixed, saturated; 0 for no length.
Fixed resolution(int64_t pixels, Fixed inches) {
    if (inches <= 0) return 0;
    // A Fixed quotient of a whole number by a Fixed needs a shift of 32: 3000 pixels over 10
    // inches (655360) give 19660800, which is 300 in 16.16.
    return Fixed(std::min<int64_t>((pixels << 32) / inches, 0x7FFFFFFF));
}

}  // namespace

// Reads a 14-character number made of sign, point, eight digits, E, sign and two digits.
// "+.12500000E+01" gives digits 12500000 and exponent 1, so 12500000 x 65536 is divided by ten
// seven times to 81920, or 1.25. Malformed text gives 0, which resolution() passes on as 0.
Fixed scitexLength(const uint8_t* t) {
    if ((t[0] != '+' && t[0] != '-') || t[1] != '.' || (t[10] != 'E' && t[10] != 'e')) return 0;
    const int64_t digits = decimal(t + 2, 8);
    if (digits < 0 || (t[11] != '+' && t[11] != '-')) return 0;
    const int64_t e = decimal(t + 12, 2);
    if (e < 0) return 0;
    const int64_t exponent = t[11] == '-' ? -e : e;
    const int64_t m = t[0] == '-' ? -digits : digits;
    // m x 10^(exponent - 8), in 16.16.
    __int128 v = __int128(m) * kFixedOne;
    for (int64_t k = exponent - 8; k < 0; ++k) v /= 10;
    for (int64_t k = exponent - 8; k > 0; --k) {
        v *= 10;
        // Tested after each step because a two-digit exponent can ask for 91 multiplications, more
        // than 128 bits can hold.
        if (v > 0x7FFFFFFF || v < -0x7FFFFFFF) return v > 0 ? 0x7FFFFFFF : -0x7FFFFFFF;
    }
    return Fixed(v);
}

// Fills gScitex from the parameter block, then describes the picture through TIFF tags so that the
// TIFF reader's state can serve it. Buffers of an earlier picture go first. After an error,
// whatever was allocated stays in gScitex until the next header or freeScitexBuffers.
OSErr readScitexHeader(bool continuousTone) {
    freeScitexBuffers();
    ScitexReader& r = gScitex;
    r.parameters = static_cast<uint8_t*>(PtrNewClear(kScitexParameterBytes));
    if (!r.parameters) return memFullErr;
    if (OSErr e = readAbsolute(kScitexParameterOffset, kScitexParameterBytes, r.parameters)) return e;
    const uint8_t* p = r.parameters;
    r.separations = p[kSeparationsOffset];
    r.mask = uint16_t(p[kMaskOffset] << 8 | p[kMaskOffset + 1]);
    // One to four separations, as many as the mask names.
    if (r.separations < 1 || r.separations > 4 || (r.mask & ~kSeparationMaskBits) ||
        std::popcount(unsigned(r.mask)) != r.separations) {
        tiffReaderGlobals().failingTag = kTagSamplesPerPixel;
        return kTiffBadTag;
    }
    Fixed heightInches = scitexLength(p + kHeightUnitsOffset);
    Fixed widthInches = scitexLength(p + kWidthUnitsOffset);
    // Unit 0 marks millimetres: 5/127 is 1/25.4, so 254 becomes 10 inches. The product is formed
    // in 64 bits because five times a Fixed may not fit 32.
    if (p[kUnitsOffset] == 0) {
        heightInches = Fixed(int64_t(heightInches) * 5 / 127);
        widthInches = Fixed(int64_t(widthInches) * 5 / 127);
    }
    const int64_t height = decimal(p + kHeightPixelsOffset, kPixelsDigits);
    const int64_t width = decimal(p + kWidthPixelsOffset, kPixelsDigits);
    // The -1 of an unreadable count is refused here along with zero. Width is tested first, so it
    // is the tag reported when both are bad.
    for (const auto& [value, tag] : {std::pair{width, kTagImageWidth}, std::pair{height, kTagImageLength}}) {
        if (value <= 0 || value > kMaxRasterSide) {
            tiffReaderGlobals().failingTag = tag;
            return kTiffBadTag;
        }
    }

    TiffReaderGlobals& g = tiffReaderGlobals();
    int64_t dataStart = kScitexDataOffset;
    if (continuousTone) {
        // Rounded up to an even count: 101 pixels take 102 bytes, 100 take 100.
        r.evenRow = int32_t((width + 1) & ~int64_t(1));
    } else {
        r.colourCount = p[kColourCountOffset];
        // At least one entry is allocated, so an empty table does not ask for zero bytes.
        r.colours = static_cast<uint32_t*>(PtrNewClear(std::max(r.colourCount, 1) * 4));
        if (!r.colours) return memFullErr;
        std::vector<uint8_t> table(size_t(r.colourCount) * kScitexColourEntryBytes);
        if (OSErr e = readAbsolute(kScitexDataOffset, int32_t(table.size()), table.data())) return e;
        for (int32_t i = 0; i < r.colourCount; ++i) {
            const uint8_t* entry = table.data() + size_t(i) * kScitexColourEntryBytes;
            const int32_t number = entry[0];
            if (number < 1 || number > r.colourCount) return kTiffBadData;
            // The entry's own number, counted from 1, picks the slot, not its place in the file. A
            // repeated number overwrites the earlier entry, and a number that never appears keeps
            // the cleared value. The four bytes are copied in file order.
            std::memcpy(r.colours + number - 1, entry + 2, 4);
        }
        dataStart += int64_t(kScitexColourEntryBytes) * r.colourCount;
    }
    int32_t length = 0;
    if (OSErr e = g.file->getSize(&length)) return e;
    r.dataStart = dataStart;
    g.fileLength = std::max<int64_t>(limitedTiffFileLength(length), 0);
    // Must follow the setting of dataStart and fileLength, from which it works out the strip.
    rewindScitexRows();

    setTiffTagValue(kTagImageWidth, int32_t(width));
    setTiffTagValue(kTagImageLength, int32_t(height));
    setTiffTagValue(kTagRowsPerStrip, int32_t(height));
    setTiffTagValue(kTagXResolution, resolution(width, widthInches));
    setTiffTagValue(kTagYResolution, resolution(height, heightInches));
    if (r.separations == 1 || r.separations == 3) {
        setTiffTagValue(kTagPhotometric, r.separations == 1 ? 1 : 2);
        setTiffTagValue(kTagSamplesPerPixel, r.separations);
        // readContinuousToneRow consults this flag when it builds its flip mask.
        tiffImportState()->flags ^= kTiffInvert;
    } else {
        setTiffTagValue(kTagPhotometric, 5);
        setTiffTagValue(kTagSamplesPerPixel, 4);
        // In this branch only two separations leave a remainder: 4 - 2 gives two zeroed entries, 8
        // bytes.
        if (const int32_t extra = 4 - r.separations) {
            Handle samples = HandleNewClear(extra * 4);
            if (!samples) return memFullErr;
            setTiffTagAny(kTagExtraSamples, 1, int32_t(samples.ref()));
        }
    }
    return noErr;
}

// A stored row holds its separations one after another, each evenRow bytes long; the output
// interleaves them by pixel and drops the padding. With width 5 and 3 separations, 18 bytes are
// read and 15 written, and pixel 1 of plane 2 moves from byte 13 to byte 5. The output is
// untouched unless the whole row was read.
OSErr readContinuousToneRow(uint8_t* row) {
    ScitexReader& r = gScitex;
    const TiffImportState& s = *tiffImportState();
    const int32_t width = tiffTagValue(kTagImageWidth);
    const int32_t planes = r.separations;
    const size_t bytes = size_t(r.evenRow) * size_t(planes);
    if (r.rowBytes.size() < bytes) r.rowBytes.resize(bytes);
    TiffReaderGlobals& g = tiffReaderGlobals();
    const int64_t before = g.filePosition;
    OSErr e = noErr;
    for (int32_t k = 0; k < planes && e == noErr; ++k) {
        uint8_t* plane = r.rowBytes.data() + size_t(k) * size_t(r.evenRow);
        for (int32_t i = 0; i < r.evenRow && e == noErr; ++i) {
            if (g.filePosition >= g.stripEnd) {
                e = eofErr;
                break;
            }
            e = readBufferByte(plane + i);
        }
    }
    r.dataLeft -= g.filePosition - before;
    if (e) return e;
    // With the flag clear the mask is 0xFF and 0x10 comes out as 0xEF; with it set and a maxSample
    // of 255 the mask is 0 and bytes pass unchanged.
    const uint8_t flip = uint8_t(~((s.flags & kTiffInvert) ? uint8_t(s.maxSample) : uint8_t(0)));
    for (int32_t j = 0; j < width; ++j)
        for (int32_t k = 0; k < planes; ++k)
            row[size_t(j) * size_t(planes) + size_t(k)] = r.rowBytes[size_t(k) * size_t(r.evenRow) + size_t(j)] ^ flip;
    return noErr;
}

// A row is a zero word, then pairs of run length and colour number, then another zero word. The
// words 0 0, 3 2, 2 1, 0 0 paint three pixels of colour 2 and two of colour 1. Runs may stop short
// of the width, and the remaining pixels keep the zeros set at the start.
OSErr readLineworkRow(uint8_t* row) {
    ScitexReader& r = gScitex;
    const int32_t width = tiffTagValue(kTagImageWidth);
    std::memset(row, 0, size_t(width) * 4);
    auto word = [](uint8_t* b) -> OSErr {
        TiffReaderGlobals& g = tiffReaderGlobals();
        // Tested for both bytes at once, so a word cut by the strip's end is not half consumed.
        if (g.filePosition + 2 > g.stripEnd) return eofErr;
        if (OSErr e = readBufferByte(b)) return e;
        return readBufferByte(b + 1);
    };
    uint8_t w[2];
    if (OSErr e = word(w)) return e;
    if (w[0] || w[1]) return kTiffBadData;
    int32_t x = 0;
    for (;;) {
        if (OSErr e = word(w)) return e;
        if (!w[0] && !w[1]) return noErr;
        const int32_t run = w[0], colour = w[1];
        // Runs past the row and colours beyond the table are refused.
        if (run == 0 || colour < 1 || colour > r.colourCount || x + run > width) return kTiffBadData;
        // All four components are complemented together, which does not depend on byte order.
        uint32_t value = ~r.colours[colour - 1];
        for (int32_t k = 0; k < run; ++k, ++x) std::memcpy(row + size_t(x) * 4, &value, 4);
    }
}

int16_t scitexSeparationCount() { return gScitex.separations; }

void rewindScitexRows() {
    ScitexReader& r = gScitex;
    TiffReaderGlobals& g = tiffReaderGlobals();
    TiffImportState* s = tiffImportState();
    if (!s) return;
    // Rows are read through the reader's buffer as one strip from the data on.
    const int64_t base = s->fileBase;
    r.dataLeft = std::max<int64_t>(g.fileLength + base - r.dataStart, 0);
    // dataStart counts from the start of the file, the reader's positions from fileBase, hence the
    // subtraction.
    g.filePosition = r.dataStart - base;
    g.stripEnd = g.readEnd = g.fileLength;
    g.bufferedStart = g.filePosition;
    // Drops what the buffer held, since bufferedStart has just moved.
    s->bufferFill = 0;
}

void freeScitexBuffers() {
    if (gScitex.parameters) PtrDispose(gScitex.parameters);
    if (gScitex.colours) PtrDispose(gScitex.colours);
    gScitex.parameters = nullptr;
    gScitex.colours = nullptr;
    // With no colours counted, readLineworkRow refuses every run before it could use the null
    // table. The cleared pointers make a second call harmless.
    gScitex.colourCount = 0;
}
