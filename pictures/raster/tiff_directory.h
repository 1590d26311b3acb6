// One TIFF directory entry into the raster reader's tag table, the picture's colour space
// from its tags, and the names of extra channels from the Photoshop image resources that a
// TIFF may carry.
#pragma once

#include <cstdint>

#include "toolbox/types.h"

// TIFF 6.0 field types.
enum : uint16_t {
    kTiffByte = 1,
    kTiffAscii = 2,
    kTiffShort = 3,
    kTiffLong = 4,
    kTiffRational = 5,
    kTiffSByte = 6,
    kTiffUndefined = 7,
    kTiffSShort = 8,
    kTiffSLong = 9,
    kTiffSRational = 10,
};

// Reads `count` bytes at `offset` from the picture's start; -39 when they are not all in
// the file (nothing is read then).
OSErr readTiffBytes(int64_t offset, int32_t count, void* out);
// A 16- or 32-bit number of the open file's byte order.
uint16_t tiffWord(const uint8_t* p);
uint32_t tiffLong(const uint8_t* p);

// Decodes one 12-byte entry as it lies in the file; 0 when it was stored or skipped.
OSErr parseTiffDirectoryEntry(const uint8_t* entry);
bool isIgnoredTiffTag(uint16_t tag);
uint32_t tiffColourSpace();
bool findAlphaChannelNames(int32_t* startOut, int32_t* endOut);
// The zero-terminated name of extra channel `channel` (from 0) in a text of 256 bytes.
bool alphaChannelName(int32_t channel, char* text256);
