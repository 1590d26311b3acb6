/*
 * Builds the fixed head of a block file's directory from its counts, and tests a head read from a
 * file by working out the same byte lengths again and comparing them.
 */
#include "fileformat/block_directory.h"

DirectoryHead makeDirectoryHead(int32_t nextPartId, int32_t nextBlockId, int32_t partCount, int32_t keyedBlockCount,
                                int32_t freeBlockCount) {
    DirectoryHead head;
    head.nextPartId = nextPartId;
    head.nextBlockId = nextBlockId;
    head.partCount = partCount;
    head.keyedBlockCount = keyedBlockCount;
    head.freeBlockCount = freeBlockCount;
    // Multiplied in 64 bits, then narrowed. With 10 parts this gives 40 bytes of first runs, 16 of
    // keep flags and 40 of part ids.
    head.firstRunBytes = uint32_t(4 * int64_t(partCount));
    head.keepFlagBytes = uint32_t(directoryKeepFlagBytes(partCount));
    head.partIdBytes = uint32_t(4 * int64_t(partCount));
    head.blockIdBytes = uint32_t(4 * int64_t(keyedBlockCount));
    head.blockNumberBytes = uint32_t(4 * int64_t(keyedBlockCount));
    return head;
}

int64_t directoryArrayBytes(const DirectoryHead& head) {
    // The free block numbers have no length word in the head, so their size comes from the count:
    // 2 free blocks add 8 bytes.
    return int64_t(head.firstRunBytes) + head.keepFlagBytes + head.partIdBytes + head.blockIdBytes +
           head.blockNumberBytes + 4 * int64_t(head.freeBlockCount);
}

DirectoryHeadFault checkDirectoryHead(const DirectoryHead& head, int64_t fileBytes) {
    using enum DirectoryHeadFault;
    // Widened so that 4 * n cannot overflow for a count taken from a damaged file.
    const int64_t n = head.partCount, m = head.keyedBlockCount;
    if (n < 1) return noParts;
    if (m < 0 || head.freeBlockCount < 0) return negativeCount;
    if (head.firstRunBytes != 4 * n) return firstRunBytes;
    if (head.keepFlagBytes != directoryKeepFlagBytes(n)) return keepFlagBytes;
    if (head.partIdBytes != 4 * n) return partIdBytes;
    if (head.blockIdBytes != 4 * m) return blockIdBytes;
    if (head.blockNumberBytes != 4 * m) return blockNumberBytes;
    if (directoryArrayBytes(head) > fileBytes) return arraysPastFileEnd;
    return none;
}
