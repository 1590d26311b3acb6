// Mac pictures (QuickDraw PICT data) turned into the system's picture container: a
// placeable Windows metafile behind a 46-byte picture block, or, for a picture that is a
// single bitmap, a bitmap file image behind the block. One translation at a time, on the
// window thread; the caller owns what it is given back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "toolbox/memory.h"
#include "toolbox/metafile.h"
#include "toolbox/record_layout.h"

// The picture block before the translated picture (little-endian).
#define PICTURE_BLOCK_FIELDS(FIELD)        \
    FIELD(totalSize, 0, uint32_t, swap)    \
    FIELD(reserved1, 4, int16_t, swap)     \
    FIELD(reserved2, 6, int16_t, swap)     \
    FIELD(width, 8, int16_t, swap)         \
    FIELD(height, 10, int16_t, swap)       \
    FIELD(isMetafile, 12, int16_t, swap)   \
    FIELD(flags, 14, uint16_t, swap)       \
    FIELD(reserved3, 16, uint8_t[30], keep)
GALLEY_RECORD(PictureBlock, 46, PICTURE_BLOCK_FIELDS)

// Flags of the picture block.
constexpr uint16_t kPictureBlockSourceMode64 = 0x0001;  // a single bitmap drawn in mode 64

// Results and failure codes of a translation (a failure combines the primitive's code
// with the tag of the step that met it).
constexpr int16_t kPictDone = 88;              // the end of the picture was reached
constexpr int16_t kPictReadFailed = 0x10;      // a read ran past the end of the input
constexpr int16_t kPictSeekFailed = 0x20;
constexpr int16_t kPictCancelled = 0x70;
constexpr int16_t kPictEmptyFrame = 48;
constexpr int16_t kPictNoInputSize = 120;
constexpr int16_t kPictNoFileHeader = 1576;
constexpr int16_t kPictNoPolygonMemory = 4424;
constexpr int16_t kPictBadTransferMode = 4664;
constexpr int16_t kPictNoFontTable = 7194;
constexpr int16_t kPictFontTableMissing = 7226;
constexpr int16_t kPictBadObjectSlot = 8248;
constexpr int16_t kPictTooManyObjects = 8250;
constexpr int16_t kPictNoOutputMemory = 8266;
constexpr int16_t kPictBadColour = 0x0D38;
constexpr int16_t kPictBadPatternKind = 0x1D38;
constexpr int16_t kPictBadPixelMap = 0x1E38;   // a pixel map whose sizes do not fit its data
// Step tags.
constexpr int16_t kPictStepHeader = 0x0608;
constexpr int16_t kPictStepOpcode = 0x0208;
constexpr int16_t kPictStepOperand = 0x0A08;
constexpr int16_t kPictStepLongOpcode = 0x1508;
constexpr int16_t kPictStepExtraBytes = 0x2408;
// Results of the entry points.
constexpr int16_t kPictFileCancelled = 1000;
constexpr int16_t kPictFileFailed = 109;
constexpr int32_t kPictAlertFileFailure = 107;
constexpr int32_t kPictMessageHandleFailure = 106;
// The bytes of the 512-byte header that a PICT file starts with.
constexpr int32_t kPictFileHeaderSize = 512;

struct PictTranslation {
    // The logical fonts by Mac font number (60-byte records, as in 'P2MF' 1).
    const uint8_t* fontTable = nullptr;
    size_t fontTableSize = 0;
    // Bytes after the end of the picture copied behind the output.
    int32_t extraBytes = 0;
    // Told of the input position after each read; false cancels.
    std::function<bool(size_t position, size_t size)> afterRead;
};

// Translates PICT data (no 512-byte file header) into the memory output: the picture
// block and the placeable metafile or the bitmap file image. Answers 0 with `out` filled,
// or the failure code with `out` empty.
int16_t translatePictData(const uint8_t* data, size_t size, const PictTranslation& options,
                          std::vector<uint8_t>* out);

// The entry points: the font table comes from 'P2MF' 1 of the open resource files.
// Flags bit 1 clear: the translation can be cancelled through `cancelRequested`; set:
// `progress` is told of the position instead.
constexpr int16_t kPictFileShowsProgress = 2;
struct PictFileMonitor {
    std::function<bool()> cancelRequested;
    std::function<void(size_t position, size_t size)> progress;
};
int16_t translatePictFile(int16_t fileRef, Handle* result, int16_t flags, Handle* shape,
                          const PictFileMonitor* monitor = nullptr);
Handle translatePictHandle(Handle pict, bool disposeInput, int32_t extraBytes, Handle* shape);
// The add-on function (error-pair convention).
int32_t translatePictForModule(Handle pict, Handle* result, bool disposeInput, int32_t extraBytes);

// Draws a translated picture (picture block first) into the rectangle of a device
// context. Answers 0, or 1 when the picture cannot be read.
int playTranslatedPicture(HDC dc, const uint8_t* data, size_t size, const SysRect& dest);
