// The picture data record of a picture box: a short header of our own followed by either a
// complete BMP file image or a complete placeable Windows metafile, and the reader that
// describes a record, finds its rows and colour table, and decodes and re-encodes rows.
// The reader keeps its findings in one program-wide state that callers read right after
// `describePictureData`; every offset it finds is checked against the record's block.
// Window thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "toolbox/memory.h"
#include "toolbox/record_layout.h"
#include "toolbox/types.h"

// The colour kind of a picture's data, shared by the box's cached display kind, the
// content's colour kind, the reader and the colouring.
enum PictureColourKind : int16_t {
    kPictureColourUnknown = 0,  // not known, or not a bitmap
    kPictureColourBilevel = 1,  // two colours, black and white
    kPictureColourGrey = 2,     // grey colour table
    kPictureColourTable = 3,    // colour table
    kPictureColour16 = 4,       // 16-bit pixels
    kPictureColourDirect = 5,   // 24- or 32-bit pixels
};

// The record's own header (little-endian), before the BMP file or the placeable metafile.
#define PICTURE_DATA_HEADER_FIELDS(FIELD)   \
    FIELD(totalSize, 0, int32_t, swap)      \
    FIELD(extentLeft, 4, int16_t, swap)     \
    FIELD(extentTop, 6, int16_t, swap)      \
    FIELD(extentRight, 8, int16_t, swap)    \
    FIELD(extentBottom, 10, int16_t, swap)  \
    FIELD(dataKind, 12, int16_t, swap)      \
    FIELD(flags, 14, uint8_t, keep)         \
    FIELD(reserved1, 15, uint8_t[5], keep)  \
    FIELD(modeWord, 20, int16_t, swap)      \
    FIELD(reserved2, 22, uint8_t[24], keep)
GALLEY_RECORD(PictureDataHeader, 46, PICTURE_DATA_HEADER_FIELDS)

constexpr int16_t kPictureDataBitmap = 0, kPictureDataMetafile = 1;
// A bitmap with a 1-bit mask behind its rows shares the metafile's kind: the key at the
// file header ("BM" or the placeable key) tells the two apart.
constexpr int16_t kPictureDataWithMask = 1;
constexpr uint8_t kPictureDataTransparentFlag = 0x01;  // mirrors bit 6 of the mode word
constexpr int16_t kModeWordTransparent = 0x40;
// Where the parts of a record lie.
constexpr int32_t kPictureFileHeaderAt = 46;   // "BM" or the placeable key
constexpr int32_t kPictureInfoHeaderAt = 60;   // a bitmap's info header
constexpr int32_t kPictureMetafileAt = 68;     // a metafile's standard header
constexpr int32_t kPictureRecordsAt = 86;      // a metafile's first record
constexpr int32_t kInfoHeaderSize = 40, kCoreHeaderSize = 12;
// Compressions of a bitmap.
constexpr uint32_t kBitmapPlain = 0, kBitmapRle8 = 1, kBitmapRle4 = 2, kBitmapBitFields = 3;
// Widths and heights that a record may hold.
constexpr int32_t kPictureMaxSide = 32767;

// Pixel formats that the reader finds.
enum PicturePixelFormat : int16_t {
    kPixelsUnsupported = -1,
    kPixelsPlain = 0,  // colour table or 24 bits
    kPixelsRle8 = 1,
    kPixelsRle4 = 2,
    kPixels555 = 3,
    kPixels565 = 4,
    kPixels32 = 5,
};

// What the reader found (in this order). rowBytes is 32 bits: the widest row of 32767
// pixels of 32 bits does not fit 16.
struct PictureReaderState {
    Fixed scaleAcross = 0x10000;
    Fixed scaleDown = 0x10000;
    int16_t reserved1 = 0;
    int32_t headerOffset = 0;
    int16_t colourKind = 0;
    int16_t modeWord = 0;
    int32_t rowBytes = 0;
    int16_t pixelFormat = 0;
    int16_t bitsPerPixel = 0;
    int16_t reserved2 = 1;
    int32_t largestRecord = 0;
    int32_t infoHeaderSize = 0;
    int16_t originAcross = 0, originDown = 0;
    int16_t width = 0, height = 0;
    int16_t extent[4] = {};  // left, top, right, bottom
    int32_t headerAndTableSize = 0;
    int16_t reserved3 = 0;
    uint8_t transparent = 0;
    uint8_t lastPictureWasEps = 0;
    // Where the described bitmap's parts lie in the record, all checked against it: the
    // colour table and its entries, the pixel bits and their end.
    int32_t tableOffset = 0;
    int32_t tableEntries = 0;
    int32_t bitsOffset = 0;
    int32_t bitsEnd = 0;
};
extern PictureReaderState pictureReader;

// Modes of describePictureData.
enum : int16_t {
    kDescribePicture = 0,
    kDescribeReset = 1,
    kDescribeAgain = 2,
    kDescribeSetModeWord = 3,
    kDescribeBitmaps = 4,
    kDescribeTopRow = 5,
};
int32_t describePictureData(Handle record, int16_t mode, int32_t value, int32_t* rowPosition);
// headerOffset 0: the record's own info header.
int32_t describeDibPicture(int32_t value, int32_t headerOffset, Handle record, int16_t mode, int32_t* rowPosition);
int32_t describeMetafilePicture(Handle record, int16_t mode, int32_t value, int32_t* rowPosition);

// The colour kind of a bitmap from its 40-byte info header and the colour table behind it
// (`available` bytes from the header on).
int16_t dibColourKind(const uint8_t* infoHeader, size_t available);
// Where the bits of a bitmap begin behind its 40-byte info header and colour table (and
// bit fields): null when the header is not a 40-byte one, its depth or used colour count
// is out of range, or header and table pass the `available` bytes.
const uint8_t* dibBitsOf(const uint8_t* infoHeader, size_t available);
// Where the last row of the described run-length bits begins (an offset in the record).
int32_t lastRunLengthRow(Handle record);

// Decodes `count` pixels of a stored row from `firstPixel` on: one byte a pixel up to 8
// bits, red-green-blue triplets above. `available` bytes of the source may be read; runs
// are cut at the row's width. Answers the pixels decoded.
int32_t decodePictureRow(const uint8_t* source, size_t available, uint8_t* output, int32_t firstPixel, int32_t count,
                         int32_t width, int16_t bitsPerPixel, int16_t pixelFormat);
// Decodes the row at the position (an offset into the record) and moves the position to
// the next row down the picture. A count of -1 reads the rest of the row; a null output
// or a count of 0 only moves. Answers the pixels decoded.
int32_t readPictureRow(Handle record, int32_t* rowPosition, int32_t firstPixel, int32_t count, uint8_t* output);
// Writes a row of red-green-blue triplets at the row offset: 16, 24 and 32-bit data only.
int32_t writePictureRow(const uint8_t* triplets, Handle record, int32_t rowOffset);
// PackBits for 8 bits a pixel, in pieces of at most 128 bytes; `output` takes at most
// `outLength` bytes and the packed length is stored there (0 for other depths or when it
// does not fit).
int32_t packPictureRow(const uint8_t* source, int32_t length, uint8_t* output, int32_t* outLength,
                       int16_t bitsPerPixel);

// The colour table of the described picture as a Handle of a seed, flags, the last index
// and 8-byte entries (index and three 16-bit components); a given table is duplicated.
Handle pictureColourTable(Handle table, Handle record, int32_t tableOffset);
// The described colour table as red-green-blue triplets, inverted grey bytes, and back.
void readPaletteRgb(Handle record, uint8_t* buffer);
void readPaletteInvertedGrey(Handle record, uint8_t* buffer);
void writePaletteRgb(Handle record, const uint8_t* buffer);
// Whether an entry equals the high bytes of a colour of three 16-bit components.
bool paletteContainsRgb(Handle record, const uint16_t colour[3]);
void quadsToTriplets(const uint8_t* entries, uint8_t* output, int32_t count);

// The row operations and the palette's texts for outside callers: bytes come and go as
// 16-bit units, each one byte through the current script's code page ('II' side). The
// palette texts are the bytes of readPaletteRgb and readPaletteInvertedGrey up to the
// first zero byte.
int32_t decodePictureRowOfChars(const uint16_t* source, size_t available, uint16_t* output, int32_t firstPixel,
                                int32_t count, int32_t width, int16_t bitsPerPixel, int16_t pixelFormat);
int32_t readPictureRowOfChars(Handle record, int32_t* rowPosition, int32_t firstPixel, int32_t count, uint16_t* output);
int32_t packPictureRowOfChars(const uint16_t* source, int32_t length, uint16_t* output, int32_t* outLength,
                              int16_t bitsPerPixel);
void quadsToTripletsOfChars(const uint16_t* entries, uint16_t* output, int32_t count);
class StringBuffer;
void paletteRgbAsString(Handle record, StringBuffer& out);
void paletteGreyAsString(Handle record, StringBuffer& out);

// Little-endian fields of a record's bytes.
inline uint16_t recordGet16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
inline uint32_t recordGet32(const uint8_t* p) { return uint32_t(recordGet16(p)) | uint32_t(recordGet16(p + 2)) << 16; }
inline void recordPut16(uint8_t* p, uint16_t v) { p[0] = uint8_t(v), p[1] = uint8_t(v >> 8); }
inline void recordPut32(uint8_t* p, uint32_t v) { recordPut16(p, uint16_t(v)), recordPut16(p + 2, uint16_t(v >> 16)); }

// The bytes of a stored row: (bits x width + 7) / 8 rounded up to 4, in 64 bits.
inline int64_t pictureRowBytes(int64_t bitsPerPixel, int64_t width) { return ((bitsPerPixel * width + 7) / 8 + 3) & ~int64_t(3); }
