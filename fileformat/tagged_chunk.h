// The tagged data chunks of a document (a block of {length, tag, data} chunks, the length
// in the file's byte order): the pass that normalises their text and record sizes in
// either byte order, and the pass that brings the chunks of a big-endian file into host
// order.
#pragma once

#include <cstdint>

#include "toolbox/memory.h"
#include "toolbox/record_layout.h"
#include "toolbox/types.h"

// Format versions: the document's version letter ('B' 66, 'C' 67, 'D' 68).
constexpr int kLongChunkHeaderVersion = 64;  // from here: a 4-byte length and 4 more bytes

// The head of a chunk before and from kLongChunkHeaderVersion; the data follows it.
#define SHORT_CHUNK_HEAD_FIELDS(FIELD) FIELD(length, 0, uint16_t, swap) FIELD(tag, 2, FourCharCode, keep)
GALLEY_RECORD(ShortChunkHead, 6, SHORT_CHUNK_HEAD_FIELDS)
#define LONG_CHUNK_HEAD_FIELDS(FIELD)        \
    FIELD(length, 0, uint32_t, swap)         \
    FIELD(tag, 4, FourCharCode, keep)        \
    FIELD(reserved, 8, uint8_t[4], keep)
GALLEY_RECORD(LongChunkHead, 12, LONG_CHUNK_HEAD_FIELDS)

// The hook that hands a chunk of a tag the program does not know to add-on modules.
constexpr int16_t kSwapChunkHook = 87;
#pragma pack(push, 1)
struct SwapChunkHookBlock {
    uint8_t unused0[8];
    int32_t length;       // the chunk's data length, host order
    FourCharCode tag;
    uint8_t* data;        // the chunk's data, swapped in place by a module that knows it
    int16_t formatVersion;
    uint8_t unused26[6];
};
#pragma pack(pop)
static_assert(offsetof(SwapChunkHookBlock, tag) == 12);
static_assert(offsetof(SwapChunkHookBlock, data) == 16);
static_assert(offsetof(SwapChunkHookBlock, formatVersion) == 24);

// Offered each chunk of a tag the program does not know, to swap in place. The hook bus
// installs one that hands it to the add-on modules on kSwapChunkHook
// (modules/file_layer_hooks.h); without one such chunks stay as they are.
using UnknownChunkHandler = void (*)(SwapChunkHookBlock& block);
void setUnknownChunkHandler(UnknownChunkHandler handler);

// Normalises every chunk for the wanted string form (NUL-terminated for an "II" file,
// length-prefixed otherwise). 0, or -1 when a chunk claimed more bytes than remain and the
// block was cut before it, or kChunkLengthTooLong when a chunk's normalised length would
// not fit its head's length field (that chunk keeps its records' size; the block stays
// whole). May resize the block; disposes it and clears the variable when
// it ends up empty.
constexpr int16_t kChunkLengthTooLong = -2;
int16_t normalizeTextChunks(int formatVersion, ByteOrderWord order, Handle* chunks);
// Swaps the chunks of a big-endian file (direction 1) into host order. Answers 1.
int16_t swapTextChunks(int formatVersion, Handle chunks, int direction);
