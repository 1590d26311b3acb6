// The raster reader's one table of tag values: a slot of 32 bits for every TIFF tag from
// 253 to 320 and for up to 32 other tags of the open file, each with a byte that says
// whether the slot holds a Handle (an array or a text). The read buffer of the reader lies
// in the same block, behind the slots. Window thread only; one picture at a time.
#pragma once

#include <cstdint>

#include "toolbox/memory.h"

// Tag numbers the reader knows by name (TIFF 6.0; 253 is the reader's own byte-order slot).
enum : uint16_t {
    kTagByteOrder = 253,
    kTagNewSubfileType = 254,
    kTagSubfileType = 255,
    kTagImageWidth = 256,
    kTagImageLength = 257,
    kTagBitsPerSample = 258,
    kTagCompression = 259,
    kTagPhotometric = 262,
    kTagThreshholding = 263,
    kTagCellWidth = 264,
    kTagCellLength = 265,
    kTagFillOrder = 266,
    kTagMake = 271,
    kTagStripOffsets = 273,
    kTagOrientation = 274,
    kTagSamplesPerPixel = 277,
    kTagRowsPerStrip = 278,
    kTagStripByteCounts = 279,
    kTagMinSampleValue = 280,
    kTagMaxSampleValue = 281,
    kTagXResolution = 282,
    kTagYResolution = 283,
    kTagPlanarConfiguration = 284,
    kTagGrayResponseUnit = 290,
    kTagT4Options = 292,
    kTagT6Options = 293,
    kTagResolutionUnit = 296,
    kTagColorResponseUnit = 300,
    kTagPredictor = 317,
    kTagColorMap = 320,
    kTagTileWidth = 322,
    kTagTileOffsets = 324,
    kTagInkSet = 332,
    kTagInkNames = 333,
    kTagNumberOfInks = 334,
    kTagDotRange = 336,
    kTagExtraSamples = 338,
    kTagPhotoshopResources = 34377,
    kTagIptcResources = 681,
    kTagIccProfile = 34675,
    kTagPhotoshopLayers = 37724,
};

constexpr uint16_t kFirstTableTag = 253;
constexpr uint16_t kLastTableTag = 320;
constexpr int16_t kMaxExtraTags = 32;
constexpr int32_t kTagSlotCount = 100;
// Bytes of the slots and their is-handle bytes at the start of the block.
constexpr int32_t kTagTableBytes = kTagSlotCount * 4 + kTagSlotCount;

// A StripByteCounts that no file gave.
constexpr int32_t kByteCountsNotGiven = 0x0FFFFFFF;

struct TiffTagTable {
    uint8_t* block = nullptr;  // slots, is-handle bytes, then the read buffer
    int32_t blockSize = 0;
    int16_t extraCount = 0;
    uint16_t extraTags[kMaxExtraTags] = {};
};
TiffTagTable& tiffTagTable();

// The slot of a tag from 253 to 320, or of the n-th listed extra tag as 320 + n; null for
// any other number.
int32_t* tiffTagSlot(int32_t slotTag);
uint8_t* tiffTagIsHandle(int32_t slotTag);
// The value of a tag; 0 for a tag that has no slot. Extra tags are found by their number.
int32_t tiffTagValue(int32_t tag);
bool tiffTagHoldsHandle(int32_t tag);
// The Handle that a tag holds, or null when it holds a plain value.
Handle tiffTagHandle(int32_t tag);
// The number of 32-bit elements of an array tag; 1 for a plain value.
int32_t tiffTagCount(int32_t tag);
// Element i of an array tag, or the plain value for i 0; 0 past the end.
int32_t tiffTagElement(int32_t tag, int32_t i);
// Stores a plain value (a tag 253..320); the old Handle, when there was one, is disposed.
void setTiffTagValue(int32_t tag, int32_t value);
void copyTiffTag(int32_t from, int32_t to);

bool readTiffTagAny(int32_t tag, uint8_t* isHandleOut, int32_t* valueOut);
bool setTiffTagAny(int32_t tag, uint8_t isHandle, int32_t value);
void clearTiffExtraTags();
// Lists a tag as the next extra tag; false when 32 are listed. Its slot is 320 + the count.
bool pushTiffExtraTag(uint16_t tag);
int16_t tiffExtraTagCount();
uint16_t tiffExtraTagAt(int16_t index);
// The slot number (320 + n) of a listed extra tag, 0 when it is not listed.
int32_t tiffExtraTagSlot(int32_t tag);

// Makes the block fresh and cleared at `fixedPart` + *size bytes; on failure halves *size
// while it stays above `floor`. *size receives what was reached; the error of the last try.
OSErr resizeTiffTagBlock(int32_t fixedPart, int32_t* size, int32_t floor);
// Disposes every Handle of the slots, then the block.
void freeTiffTagTable();
