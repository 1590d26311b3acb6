// The raster reader: opens a TIFF (either byte order), Scitex CT or linework file, reads
// its first directory into the tag table, checks and normalises the tags, and delivers
// its rows one at a time in file order, decoded (PackBits, ThunderScan, the program's own
// plane codes, CCITT fax), planes joined and palettes expanded. One program-wide reader
// serves one picture at a time on the window thread.
#pragma once

#include <cstdint>
#include <vector>

#include "pictures/raster/tiff_tag_table.h"
#include "toolbox/big_endian_codes.h"
#include "toolbox/memory.h"

class FileBackend;

// File types of the reader.
constexpr uint32_t kTiffFileType = bigEndianCode("TIFF");
constexpr uint32_t kLineworkFileType = bigEndianCode("LIN ");
constexpr uint32_t kContinuousToneFileType = bigEndianCode("..CT");

// Compressions the reader decodes itself.
enum : int32_t {
    kCompressionNone = 1,
    kCompressionHuffman = 2,  // CCITT Modified Huffman
    kCompressionGroup3 = 3,
    kCompressionGroup4 = 4,
    kCompressionLzw = 5,
    kCompressionWordAligned = 32771,  // uncompressed, rows padded to even bytes
    kCompressionPackBits = 32773,
    kCompressionThunderScan = 32809,
};
constexpr int32_t kCompressionPlanesPackBits = int32_t(bigEndianCode("JRGB"));
constexpr int32_t kCompressionPlanesThunder = int32_t(bigEndianCode("JRGC"));
constexpr int32_t kCompressionGreyThunder = int32_t(bigEndianCode("JGRY"));

// Results of the reader beyond the toolbox's.
enum : OSErr {
    kTiffBadTag = 68,        // a tag missing, malformed or out of range, or bad data
    kTiffBadData = 69,       // a strip of no bytes, or a code that cannot be decoded
    kTiffLzwRefused = 181,   // LZW with no module to decode it
};

// The largest picture the reader takes: each side at most 2^20 pixels, and every buffer
// it sizes (a decoded line, a strip, the planes of a strip) at most 256 MB. A larger one
// fails the open with 68 at ImageWidth (a line) or ImageLength (rows).
constexpr int64_t kMaxRasterSide = int64_t(1) << 20;
constexpr int64_t kMaxRasterBytes = int64_t(1) << 28;

// Bits of TiffImportState::flags.
enum : uint32_t {
    kTiffEveryCellRow = 0x01,
    kTiffOpenedFlag = 0x02,
    kTiffDirectGrey = 0x04,
    kTiffSkippingRows = 0x10,
    kTiffGreyDone = 0x20,
    kTiffInvert = 0x40,
    kTiffModuleCompression = 0x80,
};

// Bits of TiffImportState::ccittFlags.
enum : uint16_t {
    kCcittGroup3 = 0x01,
    kCcittTwoDimensional = 0x02,
    kCcittFillBits = 0x04,
    kCcittUncompressed = 0x08,
    kCcittNextTwoDimensional = 0x10,
    kCcittCompression3 = 0x20,
    kCcittCompression4 = 0x40,
    kCcittFailed = 0x80,
    kCcittEolCountMask = 0x700,
    kCcittMinIsBlack = 0x800,
    kCcittFirstRow = 0x1000,
    kCcittFailureShown = 0x2000,
    kCcittEolPending = 0x4000,
    kCcittNewStrip = 0x8000,
};

// The decoder's bit position and its lines of changing elements (colour changes, each
// line ended by the width twice).
struct CcittLines {
    uint32_t bits = 0;    // bits not yet used, most significant first
    int32_t bitCount = 0;
    int32_t padBits = 0;  // zeros put behind the strip's end, not data
    std::vector<int32_t> reference, current;
};

struct TiffImportState {
    Handle rgbPlaneLine;     // one line for the JRGB and JRGC codes
    Handle planeBuffer;      // the rows of every plane but the last (PlanarConfiguration 2)
    const uint8_t* bitReverseTable = nullptr;  // FillOrder 2
    CcittLines* referenceLine = nullptr;       // CCITT two-dimensional coding
    int32_t lineBytes = 0;   // a decoded line with all samples
    int32_t rowBytes = 0;    // a row as the decoder delivers it
    int32_t bufferSize = 0;
    int32_t bufferFill = 0;
    int32_t fileBase = 0;
    int64_t fileLengthLimit = 0;  // the most bytes read from fileBase on; 0: to the file's end
    int32_t linesDelivered = 0;
    uint16_t ccittFlags = 0;
    uint32_t fileType = 0;
    int16_t moduleIndex = 0;
    int16_t maxSample = 0;
    uint32_t flags = 0;
    uint32_t colourSpace = 0;
    int32_t channels = 0;
    void* ownerItem = nullptr;
    uint32_t ownerCode = 0;
    int32_t pushedColourStates = 0;
};
// Null before the first open.
TiffImportState* tiffImportState();

// The reader's globals beside the state: where reading stands in the file and the buffer.
struct TiffReaderGlobals {
    FileBackend* file = nullptr;
    int64_t fileLength = 0;      // from fileBase on
    uint8_t* buffer = nullptr;   // behind the tag slots
    int64_t bufferedStart = 0;   // file offset (from fileBase) of buffer[0]
    int64_t filePosition = 0;    // the next byte to take
    int64_t stripEnd = 0;        // the end of the current strip's bytes
    int64_t readEnd = 0;         // the end of the strips read together
    int32_t stripsPerImage = 0;
    int32_t rowsLeft = 0;
    int32_t stripIndex = 0;
    int32_t rowStride = 0;
    int16_t extraCount = 0;
    int16_t alphaIndex = 0;
    bool alphaMask = false;
    uint8_t pixelBits = 0;
    int16_t moduleDecompressor = -1;
    int16_t moduleAnswer = 0;
    int32_t tiffReaderNesting = 0;
    int32_t planeRows[8] = {};   // offsets of each plane's current row in planeBuffer
    int32_t failingTag = 0;      // the tag of the last 68 or 181
    int32_t failingValue = 0;
    OSErr lastError = 0;
};
TiffReaderGlobals& tiffReaderGlobals();
// The bytes the open picture may read from its base on, for a file of fileSize bytes: the
// rest of the file, or less when the picture was opened with a length limit.
int64_t limitedTiffFileLength(int64_t fileSize);

// The file types that add-on modules read (with the index of the module), offered to that
// module by hook 72 when a picture of the type opens.
struct ModuleRasterType {
    uint32_t fileType;
    int16_t moduleIndex;
};
std::vector<ModuleRasterType>& moduleRasterTypes();

// Opens a picture: `file` is read from `fileBase` on, at most `lengthLimit` bytes of it when
// that is above 0 (a picture held inside another file); `widthHint` is a Fixed width in points
// used when the file gives no resolution (0 for none). 0 on success; on failure the reader
// is closed and tiffReaderGlobals().failingTag names the tag of a 68 or 181.
OSErr openTiffPicture(void* item, int32_t fileBase, int32_t widthHint, int32_t ignored,
                      uint32_t fileType, int16_t flags, FileBackend* file, int64_t lengthLimit = 0);
void closeTiffReader();
void freeTiffReaderState();
void releaseTiffReader();
// The colour model of the picture open in the reader (grey, RGB, CMYK, Lab, ...); 0 when
// no picture is open.
uint32_t tiffColourModel();
int16_t activeTiffReaderValue();
int16_t tiffExtraChannelCount();
int32_t adjustTiffReaderNesting(bool increase);
bool tiffReaderNested();
bool handleIsSet(const Handle* h);

// The block of a module's decompressor hook: one row of rowBytes bytes to decode.
struct TiffModuleRowBlock {
    uint8_t reserved[8];
    uint8_t* row;
    int32_t rowBytes;
    int64_t* filePosition;   // the next byte to take, from the picture's start
    int64_t* bufferedStart;  // where buffer[0] lies in the file
    uint8_t* buffer;
    int32_t bufferSize;
    OSErr (*refill)();       // fills the buffer from filePosition on
    int16_t error;           // in: the current error; out: the row's
};

// Rows. The row given must hold lineBytes bytes (CCITT rows lineBytes + 4).
void resetTiffReadCounters();
OSErr fillTiffReadBuffer();
OSErr readStripByte(uint8_t* out);
OSErr readBufferByte(uint8_t* out);
OSErr readBufferByteNoCount(uint8_t* out);
OSErr seekTiffStrip(int32_t strip);
OSErr readTiffRow(uint8_t* row, bool decode, bool* suppliedOut);
OSErr decodeTiffRow(bool* suppliedOut, uint8_t* row, bool decode);
bool askModuleForRow(int32_t narrow, int32_t wide, uint8_t* row, bool* fullWidthOut, uint8_t flag);
void expandPaletteRow(uint8_t* row);
void interleavePlaneRow(uint8_t* row);
void reverseBitsInPlace(uint8_t* bytes, int32_t length);
int32_t tiffRowCallbackStub();

// The 256 bytes of FillOrder 2: entry b is b with its bits in reverse order.
const uint8_t* bitReversalTable();
