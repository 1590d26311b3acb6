// The free list and block count of a document file in the older 256-byte block layout,
// from which the legacy block layer allocates runs and to which it frees blocks. The
// opener makes one current while it reads or writes such a file. Window thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "toolbox/types.h"

class LegacyFreeList {
public:
    static constexpr int16_t kBlockShift = 8;

    LegacyFreeList(int16_t ref, int32_t blockCount) : ref_(ref), blockCount_(blockCount) {}
    int32_t blockCount() const { return blockCount_; }
    const std::vector<int32_t>& blocks() const { return free_; }  // descending
    void setBlocks(std::vector<int32_t> blocks) { free_ = std::move(blocks); }
    int16_t referenceNumber() const { return ref_; }

    OSErr allocateRun(int32_t* firstBlock, int32_t* count, int linkSize);
    void freeBlocks(int32_t firstBlock, int32_t count);

private:
    int16_t ref_;
    int32_t blockCount_;
    std::vector<int32_t> free_;
};

// The free list that legacyAllocateRun and legacyFreeBlocks work on (null: none).
void setCurrentLegacyFreeList(LegacyFreeList* list);
LegacyFreeList* currentLegacyFreeList();

// Takes up to count consecutive blocks (0 is taken as 1), the smallest free ones first,
// growing the file when the list has none or the run ends at the file's last block; count
// becomes the run's block count, 0 for one block. Writes a zero link of the current
// document's link size at the run's end.
OSErr legacyAllocateRun(int32_t* firstBlock, int32_t* count);
// Puts firstBlock .. firstBlock + count - 1 into the list, keeping it descending.
void legacyFreeBlocks(int32_t firstBlock, int32_t count);
