// The allocation table of the BlockStream: the sorted free list, growth and trimming of
// the file, and the compaction that moves data down before the directory is written.
#include <algorithm>
#include <cstring>
#include <functional>
#include <new>

#include "fileformat/block_stream.h"
#include "fileformat/free_block_list.h"
#include "fileformat/run_cache.h"

namespace {
int32_t magnitude(int32_t id) { return runMagnitude(id); }
// The blocks of the run a position stands in.
int32_t runBlocks(const RunPosition& p) { return p.lastBlock + 1 - firstBlockOfRun(p); }
void store32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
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
    // Blocks that the directory on disk uses are held until a new directory is on disk.
    for (int32_t at = firstBlock, end = firstBlock + count; at < end;) {
        bool held = onDisk(at);
        int32_t stop = at + 1;
        while (stop < end && onDisk(stop) == held) ++stop;
        if (OSErr err = insertFree(held ? heldFree_ : freeList_, at, stop - at)) return err;
        at = stop;
    }
    return noErr;
}

OSErr BlockStream::insertFree(std::vector<int32_t>& list, int32_t firstBlock, int32_t count) {
    // First index whose entry is <= firstBlock, in the descending list.
    size_t i = freeListIndex(list, firstBlock);
    if (i < list.size() && list[i] == firstBlock) return eofErr;
    if (i > 0 && list[i - 1] <= firstBlock + count - 1) return eofErr;
    try {
        insertFreeRange(list, i, firstBlock, count);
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
        // The run that is to end the part moves first when the directory on disk uses it.
        if (OSErr err = positionAtRun(partId, lastWithin)) return err;
        if (OSErr err = detachRun(*c)) return err;
        RunPosition end = c->position;
        if (OSErr err = closePart(partId)) return err;
        c->position = end;
        c->position.offset = end.dataSize;
        c->open = true;
    }
    if (OSErr err = writeBytes(partId, size, scratch.data())) return err;
    return closePart(partId);
}

// ---- Changes beside the directory on disk ----

void BlockStream::recordOnDisk() {
    // Every block of the file that the directory does not list as free is in use.
    try {
        onDisk_.assign(static_cast<size_t>(lengthInBlocks_) + 1, true);
    } catch (const std::bad_alloc&) {
        onDisk_.clear();
        return;
    }
    onDisk_[0] = false;
    for (int32_t b : freeList_)
        if (b > 0 && b <= lengthInBlocks_) onDisk_[b] = false;
}

// Takes count consecutive blocks, from the free list when it has them, else from the end
// of the file.
OSErr BlockStream::allocateExactRun(int32_t count, int32_t* firstBlock) {
    int32_t taken = count;
    if (OSErr err = allocateRun(firstBlock, &taken)) return err;
    if (taken == count) return noErr;
    freeRun(*firstBlock, taken);
    std::vector<int32_t> others;
    others.swap(freeList_);
    taken = count;
    OSErr err = allocateRun(firstBlock, &taken);
    // A failed growth gave its blocks back to the empty list: they join the others.
    others.swap(freeList_);
    for (int32_t b : others) freeRun(b, 1);
    return err;
}

// Copies a run (data and link) into new blocks of the same count.
OSErr BlockStream::copyRun(int32_t runId, int16_t count, int32_t* copy) {
    int32_t first = 0;
    if (OSErr err = allocateExactRun(count, &first)) return err;
    int32_t skip = count > 1 ? 2 : 0;  // the count, which the new run has already
    int64_t from = int64_t(magnitude(runId) - 1) * kBlockSize + skip, to = int64_t(first - 1) * kBlockSize + skip;
    int32_t length = count * kBlockSize - skip;
    constexpr int32_t kPiece = 256 << 10;
    std::vector<uint8_t> buffer;
    OSErr err = noErr;
    try {
        buffer.resize(static_cast<size_t>(std::min(length, kPiece)));
    } catch (const std::bad_alloc&) {
        err = memFullErr;
    }
    for (int32_t at = 0; err == noErr && at < length; at += kPiece) {
        int32_t n = std::min(kPiece, length - at);
        err = readRaw(from + at, n, buffer.data());
        if (err == noErr) err = writeRaw(to + at, n, buffer.data());
    }
    if (err) {
        freeRun(first, count);
        return err;
    }
    *copy = count > 1 ? -first : first;
    return noErr;
}

// A run that the directory on disk uses is never changed: before its first change it moves
// to new blocks, with every run before it in the part (whose links change), and its blocks
// are held until a new directory is on disk. The file on disk thus keeps the part as it
// was. The directory's own first run is the exception: only the flush writes it.
OSErr BlockStream::detachRun(PartCursor& c) {
    int32_t current = c.position.dataSize >= 1024 ? -firstBlockOfRun(c.position) : c.position.lastBlock;
    if (!onDisk(magnitude(current)) || c.firstRun == directoryFirstBlock_) return noErr;
    bool useCache = usesRunCache(c);
    int32_t previous = 0, run = c.firstRun;
    // Writing on through a part, the run to move is usually the one after the last moved
    // (which stays in the chain until the chain is cut or a directory is written).
    int32_t after = 0;
    if (c.lastCopied != 0 && !onDisk(magnitude(c.lastCopied)) && readLink(c.lastCopied, &after, false) == noErr &&
        after == current) {
        previous = c.lastCopied;
        run = current;
    }
    for (int64_t steps = 0; run != 0; ++steps) {
        if (steps > lengthInBlocks_) return eofErr;
        int16_t count = 0;
        int32_t next = 0;
        if (OSErr err = runBlockCount(run, &count, useCache)) return err;
        if (OSErr err = readLink(run, &next, useCache)) return err;
        int32_t kept = run;
        if (onDisk(magnitude(run))) {
            if (OSErr err = copyRun(run, count, &kept)) return err;
            if (previous == 0) {
                c.firstRun = kept;
            } else if (OSErr err = writeLink(previous, kept, useCache)) {
                freeRun(magnitude(kept), count);
                return err;
            }
            runCache_.remove(run);
            freeRun(magnitude(run), count);
            c.lastCopied = kept;
        }
        if (run == current) {
            c.position.lastBlock = magnitude(kept) + count - 1;
            if (useCache) {
                runCache_.addRun(c.position);
                runCache_.setLink(kept, next);
            }
            return noErr;
        }
        previous = kept;
        run = next;
    }
    return paramErr;  // the cursor stands in no run of its part
}

// A keyed block that the directory on disk uses changes in a new block, whole.
OSErr BlockStream::writeKeyedRecord(int32_t blockId, int32_t block, const void* source, int32_t* count) {
    if (!onDisk(block)) return writeBlockAt(block, source, count);
    if (OSErr err = refuseWrites()) return err;
    if (!source || *count < 0 || *count > kBlockSize) return paramErr;
    uint8_t record[kBlockSize];
    if (*count < kBlockSize) {
        if (const uint8_t* cached = blockCache_.find(blockId))
            std::memcpy(record, cached, kBlockSize);
        else if (OSErr err = readBlockAt(block, record))
            return err;
    }
    std::memcpy(record, source, static_cast<size_t>(*count));
    int32_t fresh = 0, one = 1;
    if (OSErr err = allocateRun(&fresh, &one)) return err;
    int32_t n = kBlockSize;
    if (OSErr err = writeBlockAt(fresh, record, &n)) {
        freeRun(fresh, 1);
        return err;
    }
    blocks_[blockId] = fresh;
    freeRun(block, 1);
    return noErr;
}

// Writes the directory all or nothing. Its first block (the head, the start of the arrays
// and the link to the rest) is overwritten in one write, last: the rest goes to blocks the
// directory on disk leaves free, and reaches the disk with everything written since the
// last flush before that write. Blocks that only the old directory uses are free after it.
OSErr BlockStream::commitDirectory() {
    // The old directory's continuation; one that cannot be walked is left unused.
    std::vector<int32_t> oldRest;
    int32_t run = 0;
    if (readLink(directoryFirstBlock_, &run, false) == noErr) {
        for (int64_t steps = 0; run != 0; ++steps) {
            int16_t count = 0;
            int32_t next = 0;
            if (steps > lengthInBlocks_ || runBlockCount(run, &count, false) || readLink(run, &next, false)) {
                oldRest.clear();
                break;
            }
            for (int32_t k = 0; k < count; ++k)
                if (onDisk(magnitude(run) + k)) oldRest.push_back(magnitude(run) + k);
            run = next;
        }
    }
    // Runs for the new continuation, until they hold what the first block cannot; the list
    // the directory records shrinks with each.
    std::vector<std::pair<int32_t, int32_t>> rest;
    auto releaseRest = [&] {
        for (auto [first, count] : rest) freeRun(first, count);
    };
    std::vector<int32_t> recorded;
    size_t tail = 0;
    int64_t room = kSingleRunData;
    for (;;) {
        try {
            recorded.clear();
            recorded.reserve(freeList_.size() + heldFree_.size() + oldRest.size());
            recorded.insert(recorded.end(), freeList_.begin(), freeList_.end());
            recorded.insert(recorded.end(), heldFree_.begin(), heldFree_.end());
            recorded.insert(recorded.end(), oldRest.begin(), oldRest.end());
        } catch (const std::bad_alloc&) {
            releaseRest();
            return memFullErr;
        }
        std::sort(recorded.begin(), recorded.end(), std::greater<int32_t>());
        recorded.erase(std::unique(recorded.begin(), recorded.end()), recorded.end());
        // Free blocks at the end of the file are cut off once the directory is on disk.
        tail = 0;
        while (tail < recorded.size() && recorded[tail] == lengthInBlocks_ - int32_t(tail) &&
               recorded[tail] > directoryFirstBlock_)
            ++tail;
        int64_t n = int64_t(parts_.size()), m = int64_t(blocks_.size());
        int64_t size = 40 + 8 * n + ((n + 7) & ~int64_t(7)) + 8 * m + 4 * int64_t(recorded.size() - tail);
        if (size <= room) break;
        int64_t want = size - room;
        int32_t count = want <= kSingleRunData ? 1 : int32_t(std::min<int64_t>(kMaxRunBlocks, (want + 1029) >> 10));
        int32_t first = 0;
        if (OSErr err = allocateRun(&first, &count)) {
            releaseRest();
            return err;
        }
        rest.emplace_back(first, count);
        room += runDataSize(count);
    }
    recorded.erase(recorded.begin(), recorded.begin() + static_cast<ptrdiff_t>(tail));
    std::vector<uint8_t> image;
    try {
        image = directoryImage(recorded);
        image.resize(static_cast<size_t>(room));
    } catch (const std::bad_alloc&) {
        releaseRest();
        return memFullErr;
    }
    auto runId = [](std::pair<int32_t, int32_t> r) { return r.second > 1 ? -r.first : r.first; };
    OSErr err = noErr;
    size_t at = kSingleRunData;
    std::vector<uint8_t> piece;
    for (size_t i = 0; err == noErr && i < rest.size(); ++i) {
        auto [first, count] = rest[i];
        int32_t length = runDataSize(count);
        try {
            piece.assign(image.begin() + at, image.begin() + at + length);
            piece.resize(static_cast<size_t>(length) + 4);
        } catch (const std::bad_alloc&) {
            err = memFullErr;
            break;
        }
        store32(piece.data() + length, uint32_t(i + 1 < rest.size() ? runId(rest[i + 1]) : 0));
        err = writeRaw(int64_t(first - 1) * kBlockSize + (count > 1 ? 2 : 0), length + 4, piece.data());
        at += static_cast<size_t>(length);
    }
    if (err == noErr) err = access_.sync();
    uint8_t head[kBlockSize];
    std::memcpy(head, image.data(), kSingleRunData);
    store32(head + kSingleRunData, uint32_t(rest.empty() ? 0 : runId(rest.front())));
    if (err == noErr) err = writeRaw(int64_t(directoryFirstBlock_ - 1) * kBlockSize, kBlockSize, head);
    if (err) {
        releaseRest();
        return err;
    }
    OSErr synced = access_.sync();
    // The new directory is the one on disk; when it may not have reached the disk, the old
    // one may still be, and the blocks it uses stay held.
    std::vector<bool> before;
    if (synced != noErr) before.swap(onDisk_);
    heldFree_.clear();
    freeList_ = std::move(recorded);
    OSErr trimmed = noErr;
    int32_t cut = static_cast<int32_t>(tail);
    if (cut > 0 && synced == noErr) {
        trimmed = access_.setSize((lengthInBlocks_ - cut) * kBlockSize);
        if (trimmed == noErr) lengthInBlocks_ -= cut, cut = 0;
    }
    // Tail blocks that stay in the file are free, though no directory lists them.
    for (int32_t k = 0; k < cut; ++k) freeList_.insert(freeList_.begin() + k, lengthInBlocks_ - k);
    recordOnDisk();
    if (!before.empty()) {
        for (size_t b = 1; b < before.size() && b < onDisk_.size(); ++b)
            if (before[b]) onDisk_[b] = true;
        std::vector<int32_t> reusable;
        for (int32_t b : freeList_) (onDisk(b) ? heldFree_ : reusable).push_back(b);
        freeList_.swap(reusable);
    }
    for (auto& [id, c] : parts_) c.lastCopied = 0;
    PartCursor& directory = parts_[0];
    directory.open = false;
    directory.position = RunPosition{};
    return synced ? synced : trimmed;
}
