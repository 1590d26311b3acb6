// The allocation table of the BlockStream: the sorted free list, growth and trimming of
// the file, and the compaction that moves data down before the directory is written.
#include <algorithm>
#include <cstring>
#include <functional>
#include <new>

#include "fileformat/block_stream.h"
#include "fileformat/free_block_list.h"

namespace {
int32_t magnitude(int32_t id) { return runMagnitude(id); }
// The blocks of the run a position stands in.
int32_t runBlocks(const RunPosition& p) { return p.lastBlock + 1 - firstBlockOfRun(p); }
}  // namespace

OSErr BlockStream::growFile(int32_t blocks) {
    FileLock guard(lock());
    if (blocks < 0) return paramErr;
    if (int64_t(lengthInBlocks_) + blocks >= kRunIdLimit || (int64_t(lengthInBlocks_) + blocks) * kBlockSize > INT32_MAX)
        return ioErr;
    int32_t bytes = blocks * kBlockSize;
    int32_t before = 0;
    if (OSErr err = access_.getSize(&before)) return err;
    OSErr err = access_.allocate(&bytes);
    lengthInBlocks_ = static_cast<int32_t>((int64_t(before) + bytes) >> kBlockShift);
    return err;
}

OSErr BlockStream::allocateRun(int32_t* firstBlock, int32_t* count) {
    FileLock guard(lock());
    if (OSErr err = refuseWrites()) return err;
    int32_t wanted = std::clamp(*count, 1, kMaxRunBlocks);
    int32_t first = 0;
    int32_t taken = takeLowestRun(freeList_, wanted, &first);
    if (taken < wanted) {
        if (taken == 0) {
            first = lengthInBlocks_ + 1;
            if (OSErr err = growFile(wanted)) return err;
            taken = wanted;
        } else if (first + taken - 1 == lengthInBlocks_) {
            if (OSErr err = growFile(wanted - taken)) {
                // Give the blocks back rather than lose them.
                for (int32_t b = first + taken - 1; b >= first; --b) freeList_.push_back(b);
                return err;
            }
            taken = wanted;
        }
    }
    *firstBlock = first;
    *count = taken;
    OSErr err = noErr;
    if (taken > 1) {
        uint8_t raw[2];
        uint16_t c = static_cast<uint16_t>(taken);
        std::memcpy(raw, &c, 2);
        err = writeRaw(int64_t(first - 1) * kBlockSize, 2, raw);
    }
    if (err == noErr) err = writeLink(first + taken - 1, 0, false);
    if (err) {
        freeRun(first, taken);
        return err;
    }
    return noErr;
}

OSErr BlockStream::freeRun(int32_t firstBlock, int32_t count) {
    FileLock guard(lock());
    if (firstBlock <= 0 || count <= 0 || int64_t(firstBlock) + count - 1 >= kRunIdLimit) return paramErr;
    // First index whose entry is <= firstBlock, in the descending list.
    size_t i = freeListIndex(freeList_, firstBlock);
    if (i < freeList_.size() && freeList_[i] == firstBlock) return eofErr;
    if (i > 0 && freeList_[i - 1] <= firstBlock + count - 1) return eofErr;
    try {
        insertFreeRange(freeList_, i, firstBlock, count);
    } catch (const std::bad_alloc&) {
        return memFullErr;
    }
    return noErr;
}

OSErr BlockStream::trimFreeTail() {
    FileLock guard(lock());
    size_t removed = 0;
    while (removed < freeList_.size() && freeList_[removed] == lengthInBlocks_) {
        ++removed;
        --lengthInBlocks_;
    }
    if (removed == 0) return noErr;
    freeList_.erase(freeList_.begin(), freeList_.begin() + static_cast<ptrdiff_t>(removed));
    return access_.setSize(lengthInBlocks_ * kBlockSize);
}

void BlockStream::removeDuplicateFreeBlocks() {
    FileLock guard(lock());
    freeList_.erase(std::unique(freeList_.begin(), freeList_.end()), freeList_.end());
}

OSErr BlockStream::compact() {
    FileLock guard(lock());
    if (OSErr err = refuseWrites()) return err;
    if (freeList_.size() <= kCompactionThreshold) return noErr;
    int32_t limit = lengthInBlocks_ - static_cast<int32_t>(freeList_.size());
    // The directory is rewritten after compaction: its old continuation is simply freed.
    if (OSErr err = openPart(0)) return err;
    if (OSErr err = closePart(0)) return err;
    for (int32_t id : partIds()) {
        if (id == 0) continue;
        if (OSErr err = relocatePartBelow(id, limit)) return err;
    }
    for (auto [id, block] : keyedBlocks()) {
        if (block < limit) continue;
        // The record moves only once its new block holds it; on any failure it stays.
        uint8_t record[kBlockSize];
        if (readBlock(id, record) != noErr) continue;
        int32_t newBlock = 0, count = 1;
        if (allocateRun(&newBlock, &count) != noErr) continue;
        if (newBlock >= block) {
            freeRun(newBlock, count);
            continue;
        }
        int32_t n = kBlockSize;
        if (writeBlockAt(newBlock, record, &n) != noErr) {
            freeRun(newBlock, count);
            continue;
        }
        blocks_[id] = newBlock;
        freeRun(block, 1);
    }
    return noErr;
}

OSErr BlockStream::relocatePartBelow(int32_t partId, int32_t limit) {
    FileLock guard(lock());
    PartCursor* c = cursor(partId);
    if (!c) return paramErr;
    bool useCache = usesRunCache(*c);
    int32_t run = c->firstRun, lastWithin = 0;
    // Blocks are counted, not runs, so the buffer below never holds more than the file.
    int64_t walked = 0;
    while (run != 0 && magnitude(run) <= limit) {
        int32_t next = 0;
        if (OSErr err = positionAtRun(partId, run)) return err;
        if (!walkOn(&walked, runBlocks(c->position))) return eofErr;
        if (OSErr err = readLink(run, &next, useCache)) return err;
        lastWithin = run;
        run = next;
    }
    if (run == 0) {
        c->open = false;
        return noErr;
    }
    std::vector<uint8_t> scratch;
    try {
        while (run != 0) {
            if (OSErr err = positionAtRun(partId, run)) return err;
            if (!walkOn(&walked, runBlocks(c->position))) return eofErr;
            size_t at = scratch.size();
            scratch.resize(at + static_cast<size_t>(c->position.dataSize));
            if (OSErr err = readInRun(*c, c->position.dataSize, scratch.data() + at, useCache)) return err;
            int32_t next = 0;
            if (OSErr err = readLink(run, &next, useCache)) return err;
            run = next;
        }
    } catch (const std::bad_alloc&) {
        return memFullErr;
    }
    bool keep = c->keep;
    int32_t size = static_cast<int32_t>(scratch.size());
    if (lastWithin == 0) {
        if (OSErr err = deletePart(partId)) return err;
        if (OSErr err = createPart(partId, size, keep)) return err;
    } else {
        if (OSErr err = positionAtRun(partId, lastWithin)) return err;
        if (OSErr err = closePart(partId)) return err;
        if (OSErr err = positionAtRun(partId, lastWithin)) return err;
        c = cursor(partId);
        c->position.offset = c->position.dataSize;
    }
    if (OSErr err = writeBytes(partId, size, scratch.data())) return err;
    return closePart(partId);
}
