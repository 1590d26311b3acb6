// The head of a block file's directory (part 0): the two id counters, the three counts
// and the byte lengths of the five arrays that follow it, and the checks that a head read
// from a file passes before any array is read.
#pragma once

#include <cstdint>

#include "toolbox/record_layout.h"

// Ten 32-bit words, in the file's byte order. The arrays follow in this order: first
// runs, keep flags, part ids, block ids, block numbers, then the free block numbers.
#define DIRECTORY_HEAD_FIELDS(FIELD)                \
    FIELD(nextPartId, 0, int32_t, swap)             \
    FIELD(nextBlockId, 4, int32_t, swap)            \
    FIELD(partCount, 8, int32_t, swap)              \
    FIELD(keyedBlockCount, 12, int32_t, swap)       \
    FIELD(freeBlockCount, 16, int32_t, swap)        \
    FIELD(firstRunBytes, 20, uint32_t, swap)        \
    FIELD(keepFlagBytes, 24, uint32_t, swap)        \
    FIELD(partIdBytes, 28, uint32_t, swap)          \
    FIELD(blockIdBytes, 32, uint32_t, swap)         \
    FIELD(blockNumberBytes, 36, uint32_t, swap)
GALLEY_RECORD(DirectoryHead, 40, DIRECTORY_HEAD_FIELDS)

// One keep flag a byte, padded to a multiple of 8.
constexpr int64_t directoryKeepFlagBytes(int64_t partCount) { return (partCount + 7) & ~int64_t(7); }

// The head that describes these tables.
DirectoryHead makeDirectoryHead(int32_t nextPartId, int32_t nextBlockId, int32_t partCount, int32_t keyedBlockCount,
                                int32_t freeBlockCount);

// The bytes of the arrays behind the head, by its lengths and its free count.
int64_t directoryArrayBytes(const DirectoryHead& head);

// What can be wrong with a head read from a file, checked in this order.
enum class DirectoryHeadFault {
    none,
    noParts,              // every file has parts 0 and 1
    negativeCount,        // a keyed-block or free count below 0
    firstRunBytes,        // not 4 per part
    keepFlagBytes,        // not one per part, padded to 8
    partIdBytes,          // not 4 per part
    blockIdBytes,         // not 4 per keyed block
    blockNumberBytes,     // not 4 per keyed block
    arraysPastFileEnd,    // the arrays would need more bytes than the file holds
};

DirectoryHeadFault checkDirectoryHead(const DirectoryHead& head, int64_t fileBytes);
