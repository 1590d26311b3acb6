#include "fileformat/legacy_free_list.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <new>

#include "fileformat/free_block_list.h"
#include "fileformat/legacy_block_io.h"
#include "toolbox/files.h"
#include "toolbox/memory.h"

namespace {
LegacyFreeList*& current() {
    static LegacyFreeList* list = nullptr;
    return list;
}
}  // namespace

void setCurrentLegacyFreeList(LegacyFreeList* list) { current() = list; }
LegacyFreeList* currentLegacyFreeList() { return current(); }

OSErr LegacyFreeList::allocateRun(int32_t* firstBlock, int32_t* count, int linkSize) {
    invalidateCursorPosition();
    int32_t wanted = std::clamp(*count, 1, 32767);
    int32_t first = 0;
    int32_t taken = takeLowestRun(free_, wanted, &first);
    if (taken < wanted && (taken == 0 || first + taken - 1 == blockCount_)) {
        if (taken == 0) first = blockCount_ + 1;
        int32_t grow = wanted - taken;
        // A link names a block in its width (a run by the negated number), and a block's
        // end must lie within a 32-bit file position: a file of 2-byte links ends at
        // block 0x7FFF, one of 4-byte links at 0x7FFFFF.
        const int64_t lastBlock = linkSize == 2 ? 0x7FFF : (int64_t(INT32_MAX) >> kBlockShift);
        if (int64_t(blockCount_) + grow > lastBlock) {
            for (int32_t b = first + taken - 1; b >= first; --b) free_.push_back(b);
            return ioErr;
        }
        int32_t newCount = blockCount_ + grow;
        if (OSErr err = FileSetLength(ref_, newCount << kBlockShift)) {
            for (int32_t b = first + taken - 1; b >= first; --b) free_.push_back(b);
            return err;
        }
        blockCount_ = newCount;
        taken = wanted;
    }
    *firstBlock = first;
    *count = taken > 1 ? taken : 0;
    // The run's last bytes hold its link: a zero one ends the chain.
    const uint8_t zeros[4] = {0, 0, 0, 0};
    int32_t n = linkSize;
    OSErr err = legacySetPosition(ref_, 1, ((first + taken - 1) << kBlockShift) - linkSize);
    if (err == noErr) err = legacyWrite(zeros, ref_, &n);
    return err;
}

void LegacyFreeList::freeBlocks(int32_t firstBlock, int32_t count) {
    if (count <= 0) return;
    try {
        insertFreeRange(free_, freeListIndex(free_, firstBlock), firstBlock, count);
    } catch (const std::bad_alloc&) {
        MemoryErrorRaise(memFullErr);
    }
}

OSErr legacyAllocateRun(int32_t* firstBlock, int32_t* count) {
    LegacyFreeList* list = current();
    if (!list) return paramErr;
    return list->allocateRun(firstBlock, count, cursorLinkSize(0));
}

void legacyFreeBlocks(int32_t firstBlock, int32_t count) {
    if (LegacyFreeList* list = current()) list->freeBlocks(firstBlock, count);
}
