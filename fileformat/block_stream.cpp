/*
 * Stores parts and keyed records in a file of 1024-byte blocks numbered from 1. A part is a chain
 * of runs: a one-block run has a positive id and 1020 data bytes before its 4-byte link, a longer
 * one a negative id, a 2-byte block count in front and count * 1024 - 6 data bytes. Opening reads
 * the directory, itself the chain of part 0, into parts_, blocks_ and freeList_. Reads and writes
 * move a part's cursor along the links, with runCache_ and blockCache_ in front of the file. flush
 * writes changed records and then commits the directory.
 */
#include "fileformat/block_stream.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

#include "fileformat/background_reader.h"
#include "fileformat/block_directory.h"
#include "toolbox/files.h"

// store32 copies host bytes as they are, and swap_ is set for any file order but little-endian.
// Both are right only on a little-endian host.
static_assert(std::endian::native == std::endian::little, "the block layout is written in host order");

namespace {

void store32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
int32_t magnitude(int32_t id) { return runMagnitude(id); }

// Recovers the signed run id from a cursor. One block holds 1020 data bytes and two hold 2042, so
// 1024 separates the two kinds.
int32_t currentRunId(const RunPosition& p) { return p.dataSize >= 1024 ? -firstBlockOfRun(p) : p.lastBlock; }

// Counts back from the end of the run's last block, past the link and the data. Block 5 alone
// gives 5 * 1024 - 4 - 1020 = 4096, its first byte; a run of blocks 5 to 7 gives 7168 - 4 - 3066 =
// 4098, just behind its count. The 64-bit product cannot overflow.
int64_t positionOffset(const RunPosition& p) { return int64_t(p.lastBlock) * 1024 - 4 - p.dataSize + p.offset; }

// Advances an id counter past the ids in use. A counter read from a damaged file may
// stand at the top of the range: it starts again from `bottom` rather than overflow.
template <class Table>
int32_t nextFreeId(int32_t& counter, const Table& inUse, int32_t bottom) {
    // Steps before it tests, so the counter holds the last id given out. With the counter at 1 and
    // ids 2 and 3 in use, the result is 4.
    do counter = counter == INT32_MAX ? bottom + 1 : counter + 1;
    while (inUse.count(counter));
    return counter;
}

}  // namespace

BlockStream::BlockStream(int16_t ref, bool noSwap, int32_t directoryFirstBlock, ByteOrderWord order)
    : access_(ref), blockCache_(this) {
    // swap_ must be set before open, which already reads the directory through load32 and decides
    // through refuseWrites whether a new file may be laid out. A failure is left in openResult_
    // and not thrown.
    swap_ = order != kLittleEndianOrder && !noSwap;
    noSwap_ = noSwap;
    open(directoryFirstBlock);
}

BlockStream::BlockStream(Handle image, bool noSwap, int32_t directoryFirstBlock, ByteOrderWord order)
    : access_(image), blockCache_(this) {
    swap_ = order != kLittleEndianOrder && !noSwap;
    noSwap_ = noSwap;
    open(directoryFirstBlock);
}

BlockStream::BlockStream(std::unique_ptr<FileBackend> backend, FileAccess::Kind kind, bool noSwap,
                         int32_t directoryFirstBlock, ByteOrderWord order)
    : access_(std::move(backend), kind), blockCache_(this) {
    swap_ = order != kLittleEndianOrder && !noSwap;
    noSwap_ = noSwap;
    open(directoryFirstBlock);
}

// reader_ is not in the list, so a copy starts without the background reader of the original. The
// block cache gets `this` as well, because it has to work with the new stream and not with the one
// it was copied from.
BlockStream::BlockStream(const BlockStream& other)
    : access_(other.access_),
      runCache_(other.runCache_),
      parts_(other.parts_),
      blocks_(other.blocks_),
      blockCache_(other.blockCache_, this),
      freeList_(other.freeList_),
      onDisk_(other.onDisk_),
      heldFree_(other.heldFree_),
      directoryFirstBlock_(other.directoryFirstBlock_),
      lengthInBlocks_(other.lengthInBlocks_),
      nextPartId_(other.nextPartId_),
      nextBlockId_(other.nextBlockId_),
      swap_(other.swap_),
      noSwap_(other.noSwap_),
      openResult_(other.openResult_) {}

// The reader is ended first, while the caches and the file it works with still exist. A swapped
// stream refuses writes, so nothing is written back for it.
BlockStream::~BlockStream() {
    if (reader_) reader_->destroy();
    reader_.reset();
    // Changed records are not dropped with the cache.
    if (!swap_) blockCache_.writeBackChanged();
}

uint16_t BlockStream::load16(const uint8_t* p) const {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return swap_ ? static_cast<uint16_t>(v << 8 | v >> 8) : v;
}

uint32_t BlockStream::load32(const uint8_t* p) const {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return swap_ ? __builtin_bswap32(v) : v;
}

// A file whose words are swapped on reading is only read: writing would mix byte orders.
OSErr BlockStream::refuseWrites() const { return swap_ ? permErr : noErr; }

PartCursor* BlockStream::cursor(int32_t partId) {
    auto it = parts_.find(partId);
    return it == parts_.end() ? nullptr : &it->second;
}

// Zero is the end mark of a chain and no run. The limit applies to the magnitude, so it holds for
// one-block and longer runs alike.
bool BlockStream::validRun(int32_t runId) const { return runId != 0 && magnitude(runId) < kRunIdLimit; }

// A run id read from the file must name a block of the data area inside the file.
OSErr BlockStream::checkLinkRead(int32_t runId) const {
    if (runId == 0) return noErr;
    if (!validRun(runId)) return eofErr;
    int32_t first = magnitude(runId);
    if (first < directoryFirstBlock_ || first > lengthInBlocks_) return eofErr;
    return noErr;
}

// A multi-block run has at least two blocks and ends inside the file.
bool BlockStream::validMultiBlockCount(int32_t runId, int16_t count) const {
    return count >= 2 && int64_t(magnitude(runId)) + count - 1 <= lengthInBlocks_;
}

// File positions are 32-bit, while callers compute offsets in 64 bits. The range is tested before
// the cast so that a large offset fails and does not wrap to another place.
OSErr BlockStream::seekTo(int64_t offset) {
    if (offset < 0 || offset > INT32_MAX) return paramErr;
    return access_.setPosition(kFromStart, static_cast<int32_t>(offset));
}

// All or nothing: a short read counts as ioErr. eofErr from the file is turned into ioErr too,
// which leaves eofErr to the callers as the sign of a bad count or link.
OSErr BlockStream::readRaw(int64_t offset, int32_t count, void* destination) {
    if (OSErr err = seekTo(offset)) return err;
    int32_t n = count;
    OSErr err = access_.read(&n, destination);
    if (err == noErr && n != count) err = ioErr;
    if (err == eofErr) err = ioErr;
    return err;
}

OSErr BlockStream::writeRaw(int64_t offset, int32_t count, const void* source) {
    if (OSErr err = seekTo(offset)) return err;
    int32_t n = count;
    OSErr err = access_.write(&n, source);
    if (err == noErr && n != count) err = ioErr;
    return err;
}

// The writable area ends where the directory's first block begins. With the directory at block 2
// that is bytes 0 to 1023, so offset 1000 with 24 bytes passes and with 25 fails.
OSErr BlockStream::writeHeaderArea(int32_t offset, int32_t count, const void* source) {
    if (offset < 0 || count < 0 || !source ||
        int64_t(offset) + count > int64_t(directoryFirstBlock_ - 1) * kBlockSize)
        return paramErr;
    return writeRaw(offset, count, source);
}

// ---- Opening and the directory ----

void BlockStream::open(int32_t directoryFirstBlock) {
    FileLock guard(lock());
    directoryFirstBlock_ = directoryFirstBlock;
    nextBlockId_ = 0;
    nextPartId_ = 1;
    freeList_.clear();
    heldFree_.clear();
    onDisk_.clear();
    // Block 1 at least is left for the header, so the directory cannot start before block 2.
    if (directoryFirstBlock < 2 || directoryFirstBlock >= kRunIdLimit) {
        openResult_ = paramErr;
        return;
    }
    int32_t size = 0;
    if (OSErr err = access_.getSize(&size)) {
        openResult_ = err;
        return;
    }
    // Only whole blocks count; bytes of an incomplete last block are ignored.
    lengthInBlocks_ = size >> kBlockShift;
    // A file that ends at or before the directory's first block has no room for a root part behind
    // it and is laid out as new.
    if (lengthInBlocks_ <= directoryFirstBlock) {
        if (OSErr err = refuseWrites()) {
            openResult_ = err;
            return;
        }
        // A new file: the header block, then part 0 and part 1.
        int32_t headerBytes = (directoryFirstBlock - 1) * kBlockSize - size;
        if (headerBytes > 0) {
            if (OSErr err = access_.allocate(&headerBytes)) {
                openResult_ = err;
                return;
            }
        }
        // The length is set to the header alone, so the file's data area begins with the runs
        // appended next. Part 0 must come first, because a later opening looks for the directory
        // at directoryFirstBlock.
        lengthInBlocks_ = directoryFirstBlock - 1;
        if (OSErr err = appendRun(0, kSingleRunData)) {
            openResult_ = err;
            return;
        }
        openResult_ = appendRun(kRootPartId, kSingleRunData);
        // The new layout reaches the file at once.
        if (openResult_ == noErr) openResult_ = access_.settle();
        return;
    }
    // The directory is read through the normal part calls, so its cursor has to exist before
    // readDirectory opens part 0.
    parts_[0] = PartCursor{directoryFirstBlock, {}, false, false};
    openResult_ = readDirectory();
    // This runs after all tables are filled, since it compares the blocks of parts, keyed records
    // and free list with each other.
    if (openResult_ == noErr) openResult_ = checkBlockUse();
    if (openResult_ != noErr) {
        // Nothing of a damaged directory is kept: a later flush must not write it back.
        parts_.clear();
        blocks_.clear();
        freeList_.clear();
        parts_[0] = PartCursor{directoryFirstBlock, {}, false, false};
    }
    recordOnDisk();
}

// Reads the head and then the arrays in one piece, and fills the tables from them. The arrays lie
// in the order first runs, keep flags, part ids, block ids, block numbers, free blocks, the same
// order directoryImage writes. On an error the tables may be half filled; open clears them.
OSErr BlockStream::readDirectory() {
    if (OSErr err = openPart(0)) return err;
    uint8_t stored[sizeof(DirectoryHead)];
    if (OSErr err = readBytes(0, sizeof stored, stored)) return err;
    // The head is checked before its lengths are used, because the allocation and the array
    // pointers below are computed from them.
    const DirectoryHead head = readRecord<DirectoryHead>(stored, swap_);
    // The counts must agree with the array lengths and fit in the file.
    if (checkDirectoryHead(head, int64_t(lengthInBlocks_) * kBlockSize) != DirectoryHeadFault::none) return eofErr;
    const int64_t n = head.partCount, m = head.keyedBlockCount, f = head.freeBlockCount;
    const int64_t total = directoryArrayBytes(head);
    std::vector<uint8_t> arrays;
    try {
        arrays.resize(static_cast<size_t>(total));
    } catch (const std::bad_alloc&) {
        return memFullErr;
    }
    if (total > 0)
        if (OSErr err = readBytes(0, static_cast<int32_t>(total), arrays.data())) return err;
    nextPartId_ = head.nextPartId;
    nextBlockId_ = head.nextBlockId;
    const uint8_t* firstRuns = arrays.data();
    const uint8_t* keeps = firstRuns + head.firstRunBytes;
    const uint8_t* partIds = keeps + head.keepFlagBytes;
    const uint8_t* blockIds = partIds + head.partIdBytes;
    const uint8_t* blockNumbers = blockIds + head.blockIdBytes;
    const uint8_t* freeBlocks = blockNumbers + head.blockNumberBytes;
    for (int64_t i = 0; i < n; ++i) {
        int32_t id = static_cast<int32_t>(load32(partIds + 4 * i));
        int32_t first = static_cast<int32_t>(load32(firstRuns + 4 * i));
        // Part 0 lists itself too, but open has already entered it at its fixed place, so its
        // entry is passed over.
        if (id == 0) continue;
        if (first == 0) return eofErr;
        if (OSErr err = checkLinkRead(first)) return err;
        // A part id given twice makes emplace fail, and the file is refused rather than one of the
        // two chains being lost.
        if (!parts_.emplace(id, PartCursor{first, {}, false, keeps[i] != 0}).second) return eofErr;
    }
    // Blocks named twice, or both used and free, are refused by checkBlockUse.
    for (int64_t i = 0; i < m; ++i) {
        int32_t id = static_cast<int32_t>(load32(blockIds + 4 * i));
        int32_t block = static_cast<int32_t>(load32(blockNumbers + 4 * i));
        // Keyed records are single blocks, so a negative number, which would mean a longer run, is
        // as wrong as zero.
        if (block <= 0 || checkLinkRead(block) != noErr) return eofErr;
        if (!blocks_.emplace(id, block).second) return eofErr;
    }
    freeList_.resize(static_cast<size_t>(f));
    for (int64_t i = 0; i < f; ++i) {
        int32_t block = static_cast<int32_t>(load32(freeBlocks + 4 * i));
        if (block <= 0 || checkLinkRead(block) != noErr) return eofErr;
        freeList_[i] = block;
    }
    // Allocation relies on the descending order.
    if (!std::is_sorted(freeList_.begin(), freeList_.end(), std::greater<int32_t>()))
        std::sort(freeList_.begin(), freeList_.end(), std::greater<int32_t>());
    // checkBlockUse refuses a block it meets a second time, so repeats in the free list have to be
    // dealt with before it runs.
    removeDuplicateFreeBlocks();
    return noErr;
}

// Every block belongs to one owner at most: a run of one part's chain (the directory's
// included), a keyed block or the free list. A chain that runs into itself or into
// another, or a block both used and free, would let freeing and allocation hand one block
// out twice, so the file is refused before anything is freed. Each block is claimed once,
// so the walk costs no more than the file's blocks.
OSErr BlockStream::checkBlockUse() {
    std::vector<uint8_t> owned;
    try {
        // Index 0 stays unused, so that a block number is its own index; hence the one extra
        // entry.
        owned.assign(size_t(lengthInBlocks_) + 1, 0);
    } catch (const std::bad_alloc&) {
        return memFullErr;
    }
    // Marks a stretch of blocks as taken and fails on the first one that already is. If a part
    // holds run -5 with count 3, blocks 5 to 7 are marked, and a free list that names 6 is then
    // refused.
    auto claim = [&](int32_t first, int32_t count) {
        if (first < 1 || int64_t(first) + count - 1 > lengthInBlocks_) return false;
        for (int32_t b = first; b < first + count; ++b) {
            if (owned[b]) return false;
            owned[b] = 1;
        }
        return true;
    };
    for (auto& [id, c] : parts_) {
        for (int32_t run = c.firstRun; run != 0;) {
            int16_t count = 0;
            // Count and link are read past the cache, since this check is about what the file
            // itself says. The run is claimed before its link is followed, which is what ends the
            // walk of a circular chain.
            if (OSErr err = runBlockCount(run, &count, false)) return err;
            if (!claim(magnitude(run), count)) return eofErr;
            blocksWalked_ += count;
            int32_t next = 0;
            if (OSErr err = readLink(run, &next, false)) return err;
            run = next;
        }
    }
    for (auto& [id, block] : blocks_)
        if (!claim(block, 1)) return eofErr;
    for (int32_t block : freeList_)
        if (!claim(block, 1)) return eofErr;
    return noErr;
}

// A chain holds each block once: a walk that passes more blocks than the file has is a
// cycle.
bool BlockStream::walkOn(int64_t* walked, int32_t blocks) {
    *walked += blocks;
    // This total runs on over all walks, while *walked belongs to the one walk and is what the
    // limit is compared with.
    blocksWalked_ += static_cast<uint64_t>(blocks);
    return *walked <= lengthInBlocks_;
}

uint64_t BlockStream::blocksWalked() {
    FileLock guard(lock());
    return blocksWalked_;
}

// Builds the bytes that readDirectory takes apart. The free list is a parameter, so the caller
// decides which list the image names. The loops over parts_ must run in the same order, as entry i
// of each array describes the same part; the same holds for blocks_.
std::vector<uint8_t> BlockStream::directoryImage(const std::vector<int32_t>& freeList) {
    int32_t n = static_cast<int32_t>(parts_.size()), m = static_cast<int32_t>(blocks_.size());
    int32_t f = static_cast<int32_t>(freeList.size());
    const DirectoryHead head = makeDirectoryHead(nextPartId_, nextBlockId_, n, m, f);
    std::vector<uint8_t> out(sizeof head + size_t(directoryArrayBytes(head)));
    uint8_t* p = out.data();
    writeRecord(head, p, false);
    p += sizeof head;
    for (auto& [id, c] : parts_) store32(p, uint32_t(c.firstRun)), p += 4;
    for (auto& [id, c] : parts_) *p++ = c.keep ? 1 : 0;
    // The flags may take more bytes than there are parts. The rest is skipped and stays zero from
    // the vector's initialization.
    p += head.keepFlagBytes - n;
    for (auto& [id, c] : parts_) store32(p, uint32_t(id)), p += 4;
    for (auto& [id, b] : blocks_) store32(p, uint32_t(id)), p += 4;
    for (auto& [id, b] : blocks_) store32(p, uint32_t(b)), p += 4;
    for (int32_t b : freeList) store32(p, uint32_t(b)), p += 4;
    return out;
}

// ---- Run primitives ----

OSErr BlockStream::runBlockCount(int32_t runId, int16_t* count, bool useCache) {
    FileLock guard(lock());
    if (!validRun(runId)) return paramErr;
    if (runId > 0) {
        *count = 1;
        return noErr;
    }
    if (useCache && runCache_.blockCount(runId, count) && *count > 1) return noErr;
    uint8_t raw[2];
    if (OSErr err = readRaw(int64_t(-runId - 1) * kBlockSize, 2, raw)) return err;
    int16_t c = static_cast<int16_t>(load16(raw));
    if (!validMultiBlockCount(runId, c)) return eofErr;
    *count = c;
    return noErr;
}

// Needs the block count first, because the link lies in the last four bytes of the last block: for
// run -5 with count 3 at 7 * 1024 - 4 = 7164. With useCache false both count and link come from
// the file.
OSErr BlockStream::readLink(int32_t runId, int32_t* next, bool useCache) {
    FileLock guard(lock());
    if (!validRun(runId)) return paramErr;
    if (useCache && runCache_.link(runId, next)) return noErr;
    int16_t count = 0;
    if (OSErr err = runBlockCount(runId, &count, useCache)) return err;
    uint8_t raw[4];
    if (OSErr err = readRaw((int64_t(magnitude(runId)) + count - 1) * kBlockSize - 4, 4, raw)) return err;
    int32_t link = static_cast<int32_t>(load32(raw));
    if (OSErr err = checkLinkRead(link)) return err;
    *next = link;
    if (useCache) runCache_.setLink(runId, link);
    return noErr;
}

// The cache learns the new link only after the write succeeded, so it does not run ahead of the
// file. store32 needs no swapping, as swapped files were refused above.
OSErr BlockStream::writeLink(int32_t runId, int32_t next, bool useCache) {
    FileLock guard(lock());
    if (OSErr err = refuseWrites()) return err;
    int16_t count = 0;
    if (OSErr err = runBlockCount(runId, &count, useCache)) return err;
    uint8_t raw[4];
    store32(raw, static_cast<uint32_t>(next));
    if (OSErr err = writeRaw((int64_t(magnitude(runId)) + count - 1) * kBlockSize - 4, 4, raw)) return err;
    if (useCache) runCache_.setLink(runId, next);
    return noErr;
}

// The link of the run a position is in lies at the end of its last block: no count needed.
OSErr BlockStream::readLinkOf(const RunPosition& p, int32_t* next, bool useCache) {
    int32_t runId = currentRunId(p);
    if (useCache && runCache_.link(runId, next)) return noErr;
    uint8_t raw[4];
    if (OSErr err = readRaw(int64_t(p.lastBlock) * kBlockSize - 4, 4, raw)) return err;
    int32_t link = static_cast<int32_t>(load32(raw));
    if (OSErr err = checkLinkRead(link)) return err;
    *next = link;
    if (useCache) runCache_.setLink(runId, link);
    return noErr;
}

// As in readLinkOf, the place follows from the cursor alone, so the run's count need not be known.
OSErr BlockStream::writeLinkOf(const RunPosition& p, int32_t next, bool useCache) {
    if (OSErr err = refuseWrites()) return err;
    uint8_t raw[4];
    store32(raw, static_cast<uint32_t>(next));
    if (OSErr err = writeRaw(int64_t(p.lastBlock) * kBlockSize - 4, 4, raw)) return err;
    if (useCache) runCache_.setLink(currentRunId(p), next);
    return noErr;
}

// The entry for a run known only by its id: it looks up the count and leaves the rest to the
// overload that takes one.
OSErr BlockStream::positionAtRun(int32_t partId, int32_t runId) {
    FileLock guard(lock());
    PartCursor* c = cursor(partId);
    if (!c || !validRun(runId)) return paramErr;
    int16_t count = 0;
    if (OSErr err = runBlockCount(runId, &count, usesRunCache(*c))) return err;
    return positionAtRun(*c, runId, count);
}

// Puts the cursor at the first data byte of the run and opens the part. For run -5 with count 3
// that means dataSize 3066 and lastBlock 7. The caller has already checked the count.
OSErr BlockStream::positionAtRun(PartCursor& cursor, int32_t runId, int16_t count) {
    PartCursor* c = &cursor;
    bool useCache = usesRunCache(*c);
    c->position.offset = 0;
    c->position.dataSize = runDataSize(count);
    c->position.lastBlock = magnitude(runId) + count - 1;
    if (useCache) runCache_.addRun(c->position);
    c->open = true;
    return noErr;
}

// Reads within the current run only; the caller splits longer reads. What the cache holds at the
// cursor is taken first, and the file supplies the remainder. The offset moves with the cached
// bytes at once, so after a failed file read the cursor may already stand further on.
OSErr BlockStream::readInRun(PartCursor& c, int32_t count, uint8_t* destination, bool useCache) {
    RunPosition& p = c.position;
    if (count < 0 || count > p.dataSize - p.offset) return paramErr;
    if (useCache) {
        int32_t n = runCache_.read(p, count, destination);
        if (destination) destination += n;
        p.offset += n;
        count -= n;
    }
    if (count == 0) return noErr;
    if (OSErr err = seekTo(positionOffset(p))) return err;
    int32_t left = p.dataSize - p.offset;
    if (useCache) {
        // Read the rest of the run at once, into the cache, so that the next reads of it
        // hit the cache; the same read takes the run's link and the count of a run that
        // follows it, so moving on to the next run needs no read of its own.
        if (uint8_t* room = runCache_.storeInPlace(p, left)) {
            // Two bytes beyond the link exist only if another block follows. At the last block of
            // the file a read of six would run past the end and fail, so just the link is taken.
            // The room must therefore hold up to six bytes more than `left`.
            int32_t trailer = p.lastBlock < lengthInBlocks_ ? 6 : 4;
            int32_t n = left + trailer;
            OSErr err = access_.read(&n, room);
            if (err == noErr && n != left + trailer) err = ioErr;
            if (err) {
                // The room was promised to the cache before it was filled, so after a failed read
                // the cache has to give it up again.
                runCache_.truncate(p);
                return err == eofErr ? OSErr(ioErr) : err;
            }
            learnTrailer(p, room + left, n - left);
            if (destination) std::memcpy(destination, room, static_cast<size_t>(count));
            p.offset += count;
            return noErr;
        }
    }
    int32_t n = count;
    OSErr err = access_.read(&n, destination);
    if (err == noErr && n != count) err = ioErr;
    if (err) return err == eofErr ? OSErr(ioErr) : err;
    p.offset += count;
    return noErr;
}

// The bytes after a run's data, read with it: its link and, when the next run starts in
// the following block, that run's count. Each is kept only when it checks out; otherwise
// the next step reads and checks it again.
void BlockStream::learnTrailer(const RunPosition& p, const uint8_t* trailer, int32_t length) {
    if (length < 4) return;
    int32_t next = static_cast<int32_t>(load32(trailer));
    if (checkLinkRead(next) != noErr) return;
    runCache_.setLink(currentRunId(p), next);
    // Only a longer run that starts in the very next block has its count in these two bytes. If
    // this run ends in block 7, the link must be -8; a count of 4 then gives dataSize 4090 and
    // last block 11.
    if (length < 6 || next != -(p.lastBlock + 1)) return;
    int16_t count = static_cast<int16_t>(load16(trailer + 4));
    if (!validMultiBlockCount(next, count)) return;
    runCache_.addRun(RunPosition{runDataSize(count), -next + count - 1, 0});
}

// Writes within the current run only. The seek comes after detachRun so that it goes by the
// position as that call leaves it. The file is written before the cache, and the cache before the
// offset moves, because the offset tells it where the bytes belong.
OSErr BlockStream::writeInRun(PartCursor& c, int32_t count, const uint8_t* source, bool useCache) {
    RunPosition& p = c.position;
    if (!source || count < 0 || count > p.dataSize - p.offset) return paramErr;
    if (OSErr err = detachRun(c)) return err;
    if (OSErr err = seekTo(positionOffset(p))) return err;
    int32_t n = count;
    OSErr err = access_.write(&n, source);
    if (err == noErr && n != count) err = ioErr;
    if (err) return err;
    if (useCache) runCache_.store(p, count, source);
    p.offset += count;
    return noErr;
}

OSErr BlockStream::appendRun(int32_t partId, int32_t size) { return appendRun(partId, size, false); }

// Allocates a run of up to `size` data bytes and hangs it behind the cursor's current run, or
// starts a new part with it. Whatever followed the current run is freed, so appending in the
// middle cuts the old rest off. With atEnd the caller vouches that nothing follows, which saves
// reading the link. An existing part must be open, since the cursor says where to append.
OSErr BlockStream::appendRun(int32_t partId, int32_t size, bool atEnd) {
    FileLock guard(lock());
    if (OSErr err = refuseWrites()) return err;
    PartCursor* c = cursor(partId);
    if (size <= 0 || (c && !c->open)) return paramErr;
    // Rounds size plus 6 bytes of count and link up to whole blocks: 2042 gives 3071 >> 10 = 2,
    // and 2043 gives 3072 >> 10 = 3. The cap may leave a run smaller than asked for; writeBytes
    // then appends another.
    int32_t count = size <= kSingleRunData ? 1 : std::min(kMaxRunBlocks, (size + 1029) >> 10);
    int32_t first = 0;
    if (OSErr err = allocateRun(&first, &count)) return err;
    // allocateRun gets count by pointer, so the sign of the id is chosen from the count it leaves
    // and not from the one asked for.
    int32_t runId = count > 1 ? -first : first;
    if (!c) {
        parts_[partId] = PartCursor{runId, {}, false, false};
    } else {
        bool useCache = usesRunCache(*c);
        int32_t next = 0;
        OSErr err = detachRun(*c);
        if (err == noErr && !atEnd) err = readLinkOf(c->position, &next, useCache);
        if (err == noErr && next != 0) {
            err = freeChain(next);
            c->lastCopied = 0;
        }
        if (err == noErr) err = writeLinkOf(c->position, runId, useCache);
        if (err) {
            // The new run is not linked to anything yet, so without this its blocks would be lost
            // to both the part and the free list.
            freeRun(first, count);
            return err;
        }
    }
    PartCursor& appended = parts_[partId];
    OSErr err = positionAtRun(appended, runId, static_cast<int16_t>(count));
    // allocateRun ended the new run with link 0: writing on past it needs no read of it.
    if (err == noErr && usesRunCache(appended)) runCache_.setLink(runId, 0);
    return err;
}

// Count and link are read before the run is freed, while its blocks still belong to the chain. An
// error stops the walk with the earlier runs already freed.
OSErr BlockStream::freeChain(int32_t runId) {
    FileLock guard(lock());
    int64_t walked = 0;
    while (runId != 0) {
        int16_t count = 0;
        int32_t next = 0;
        if (OSErr err = runBlockCount(runId, &count, false)) return err;
        if (!walkOn(&walked, count)) return eofErr;
        if (OSErr err = readLink(runId, &next, false)) return err;
        // The directory's first block has a fixed place that open relies on, so it stays allocated
        // even when the chain that begins there is freed.
        if (magnitude(runId) != directoryFirstBlock_) {
            if (OSErr err = freeRun(magnitude(runId), count)) return err;
            // The blocks may soon serve another run with the same id, for which the old cached
            // data and link would be wrong.
            runCache_.remove(runId);
        }
        runId = next;
    }
    return noErr;
}

// ---- Parts ----

int32_t BlockStream::newPartId() {
    FileLock guard(lock());
    return nextFreeId(nextPartId_, parts_, 1);
}

OSErr BlockStream::createPart(int32_t partId, int32_t initialSize, bool keep) {
    FileLock guard(lock());
    if (parts_.count(partId)) return paramErr;
    // appendRun refuses a size of zero, so an empty part still gets one block.
    if (OSErr err = appendRun(partId, std::max(initialSize, 1))) return err;
    parts_[partId].keep = keep;
    // Marked as written from the start, so that closePart fills the first run with zeros even if
    // no byte is ever written to the part.
    parts_[partId].written = true;
    // appendRun placed the cursor while keep was still false, so the cache is told about the run
    // here.
    if (keep && usesRunCache(parts_[partId])) runCache_.addRun(parts_[partId].position);
    return noErr;
}

// Also rewinds: a part that is already open goes back to its first run.
OSErr BlockStream::openPart(int32_t partId) {
    FileLock guard(lock());
    PartCursor* c = cursor(partId);
    if (!c) return paramErr;
    return positionAtRun(partId, c->firstRun);
}

// Takes the rest of each run and moves on until n fits. Reading 3000 bytes from a 1020-byte run
// followed by one of 2042 takes 1020 and then 1980. A read that ends exactly at a run's end stays
// there, so the link is followed only when more bytes are wanted.
OSErr BlockStream::readBytes(int32_t partId, int32_t n, void* destination) {
    FileLock guard(lock());
    PartCursor* c = cursor(partId);
    if (!c || !c->open || n < 0) return paramErr;
    auto* out = static_cast<uint8_t*>(destination);
    bool useCache = usesRunCache(*c);
    for (;;) {
        int32_t left = c->position.dataSize - c->position.offset;
        if (n <= left) return readInRun(*c, n, out, useCache);
        if (OSErr err = readInRun(*c, left, out, useCache)) return err;
        if (out) out += left;
        n -= left;
        if (OSErr err = positionAtNextRun(*c, useCache)) return err;
    }
}

// Moves a cursor that has read its run to the end on to the next run. The next run
// usually starts in the block after this one, so the link and the count that follows it
// come in one read.
OSErr BlockStream::positionAtNextRun(PartCursor& c, bool useCache) {
    RunPosition& p = c.position;
    int32_t runId = currentRunId(p);
    int32_t next = 0;
    int16_t count = 0;
    uint8_t raw[6];
    if (useCache && runCache_.link(runId, &next)) {
        // The link is known; the count comes from the cache or the file below.
    } else if (p.lastBlock < lengthInBlocks_ && readRaw(int64_t(p.lastBlock) * kBlockSize - 4, 6, raw) == noErr) {
        next = static_cast<int32_t>(load32(raw));
        if (OSErr err = checkLinkRead(next)) return err;
        if (useCache) runCache_.setLink(runId, next);
        // Bytes 4 and 5 are a count only if the link names a longer run in the next block. In
        // other cases count goes back to 0, which sends the code below to runBlockCount.
        if (next == -(p.lastBlock + 1) && !(useCache && runCache_.blockCount(next, &count) && count > 1)) {
            count = static_cast<int16_t>(load16(raw + 4));
            if (!validMultiBlockCount(next, count)) return eofErr;
        } else {
            count = 0;
        }
    } else if (OSErr err = readLinkOf(p, &next, useCache)) {
        return err;
    }
    if (next == 0) return ioErr;  // the part ended early
    if (!validRun(next)) return paramErr;
    if (count == 0)
        if (OSErr err = runBlockCount(next, &count, useCache)) return err;
    return positionAtRun(c, next, count);
}

// Overwrites the runs the part already has and appends only at the end of the chain. A fresh
// one-block part given 5000 bytes takes 1020, then asks for a run for the other 3980, which comes
// to four blocks.
OSErr BlockStream::writeBytes(int32_t partId, int32_t n, const void* source, int32_t) {
    FileLock guard(lock());
    if (OSErr err = refuseWrites()) return err;
    PartCursor* c = cursor(partId);
    if (!c || !c->open || n < 0 || (!source && n > 0)) return paramErr;
    auto* in = static_cast<const uint8_t*>(source);
    bool useCache = usesRunCache(*c);
    if (n > 0) c->written = true;
    for (;;) {
        int32_t left = c->position.dataSize - c->position.offset;
        if (n <= left) return n == 0 ? OSErr(noErr) : writeInRun(*c, n, in, useCache);
        if (left > 0)
            if (OSErr err = writeInRun(*c, left, in, useCache)) return err;
        in += left;
        n -= left;
        int32_t next = 0;
        if (OSErr err = readLinkOf(c->position, &next, useCache)) return err;
        // The link was just found to be zero, so atEnd is true. The part exists already, so
        // appendRun adds no entry to parts_ while `c` points into it.
        OSErr err = next == 0 ? appendRun(partId, n, true) : positionAtRun(partId, next);
        if (err) return err;
    }
}

// Ends the part at the cursor and frees the runs behind it. This does not depend on whether the
// part was written: closing one in the middle of its chain cuts it there as well.
OSErr BlockStream::closePart(int32_t partId) {
    FileLock guard(lock());
    PartCursor* c = cursor(partId);
    if (!c || !c->open) return paramErr;
    bool useCache = usesRunCache(*c);
    OSErr err = noErr;
    // The part ends where it is closed. A part's length is not stored, so the rest of a
    // written run must read as zeros, not as whatever the block held before.
    if (const int32_t left = c->position.dataSize - c->position.offset; c->written && left > 0) {
        const std::vector<uint8_t> zeros(static_cast<size_t>(left));
        err = writeInRun(*c, left, zeros.data(), useCache);
    }
    int32_t next = 0;
    if (err == noErr) err = readLinkOf(c->position, &next, useCache);
    if (err == noErr && next != 0) {
        err = detachRun(*c);
        // The link is cleared before the chain is freed. If freeing fails halfway, the part no
        // longer leads into blocks that are already free.
        if (err == noErr) err = writeLinkOf(c->position, 0, useCache);
        if (err == noErr) err = freeChain(next);
        c->lastCopied = 0;
    }
    c->written = false;
    c->open = false;
    // The cursor is reset even after an error, so the part must be opened again before further
    // use.
    c->position = RunPosition{};
    return err;
}

OSErr BlockStream::deletePart(int32_t partId) {
    FileLock guard(lock());
    PartCursor* c = cursor(partId);
    if (!c || partId == 0) return paramErr;  // part 0 is the directory
    if (OSErr err = refuseWrites()) return err;
    OSErr err = freeChain(c->firstRun);
    // The entry goes even if freeing the chain failed; the error is still returned.
    parts_.erase(partId);
    return err;
}

void BlockStream::getPartPosition(int32_t partId, RunPosition* position) {
    FileLock guard(lock());
    // For an unknown part the caller's position is left as it was.
    if (PartCursor* c = cursor(partId)) *position = c->position;
}

void BlockStream::setPartPosition(int32_t partId, const RunPosition* position) {
    FileLock guard(lock());
    PartCursor* c = cursor(partId);
    if (!c) return;
    // A position that names no run of this file would send reads and writes anywhere.
    const RunPosition& p = *position;
    // A run's data size is 1020 for one block, or a multiple of 1024 less 6: 2042 passes, as 2048
    // divides evenly, and 2000 does not.
    bool sane = p.dataSize > 0 && p.offset >= 0 && p.offset <= p.dataSize && p.lastBlock > 0 &&
                p.lastBlock <= lengthInBlocks_ && (p.dataSize == 1020 || (p.dataSize + 6) % 1024 == 0);
    if (!sane) return;
    c->position = p;
    c->open = true;
}

bool BlockStream::partExists(int32_t partId) {
    FileLock guard(lock());
    return parts_.count(partId) != 0;
}

bool BlockStream::partUsesRunCache(int32_t partId) {
    FileLock guard(lock());
    PartCursor* c = cursor(partId);
    return c && usesRunCache(*c);
}

OSErr BlockStream::discardTemporaryParts() {
    FileLock guard(lock());
    OSErr first = noErr;
    // The ids are gathered first, because deletePart erases from the map this loop walks.
    std::vector<int32_t> doomed;
    for (auto& [id, c] : parts_)
        if (id >= 2 && !c.keep) doomed.push_back(id);
    for (int32_t id : doomed) {
        OSErr err = deletePart(id);
        // One failure does not stop the others from being deleted; the first error is the one
        // reported.
        if (first == noErr) first = err;
    }
    if (PartCursor* directory = cursor(0))
        lengthInBlocks_ = std::max(lengthInBlocks_, magnitude(directory->firstRun));
    // Numbering starts again and passes over the parts that were kept: with 2 and 5 left, the next
    // new id is 3.
    nextPartId_ = 1;
    return first;
}

// Reads one whole run into the cache; the bytes in scratch are only a by-product, and the buffer
// is reused from run to run. The link often costs no read, since readInRun has learned it with the
// data.
OSErr BlockStream::prefetchRun(int32_t runId, std::vector<uint8_t>& scratch, int32_t* next, int64_t* walked) {
    int16_t count = 0;
    if (OSErr err = runBlockCount(runId, &count, true)) return err;
    if (!walkOn(walked, count)) return eofErr;
    PartCursor local;
    local.keep = true;
    local.position = RunPosition{runDataSize(count), magnitude(runId) + count - 1, 0};
    runCache_.addRun(local.position);
    try {
        scratch.resize(static_cast<size_t>(local.position.dataSize));
    } catch (const std::bad_alloc&) {
        return memFullErr;
    }
    if (OSErr err = readInRun(local, local.position.dataSize, scratch.data(), true)) return err;
    return readLink(runId, next, true);
}

// The lock is held for the whole walk, so beforeRun is called under it. An error from beforeRun
// ends the walk and is returned. A part that does not use the run cache has nothing to gain and
// counts as done.
OSErr BlockStream::prefetchPart(int32_t partId, const std::function<OSErr()>& beforeRun) {
    FileLock guard(lock());
    PartCursor* c = cursor(partId);
    if (!c) return paramErr;
    if (!usesRunCache(*c)) return noErr;
    // Walks the chain with a cursor of its own, so the part's position stays as it was.
    std::vector<uint8_t> scratch;
    int64_t walked = 0;
    for (int32_t run = c->firstRun; run != 0;) {
        if (beforeRun)
            if (OSErr err = beforeRun()) return err;
        int32_t next = 0;
        if (OSErr err = prefetchRun(run, scratch, &next, &walked)) return err;
        run = next;
    }
    return noErr;
}

OSErr BlockStream::flush() {
    FileLock guard(lock());
    if (OSErr err = refuseWrites()) return err;
    // Changed keyed blocks reach the file before anything else.
    if (OSErr err = blockCache_.writeBackChanged()) return err;
    if (freeList_.size() > kCompactionThreshold)
        if (OSErr err = compact()) return err;
    // Comes last, because writing records and compacting can change the block numbers the
    // directory has to name.
    return commitDirectory();
}

// ---- Keyed blocks ----

OSErr BlockStream::readBlockAt(int32_t blockNumber, void* destination) {
    FileLock guard(lock());
    if (blockNumber == 0 || magnitude(blockNumber) >= kRunIdLimit) return paramErr;
    return readRaw(int64_t(magnitude(blockNumber) - 1) * kBlockSize, kBlockSize, destination);
}

// May write just the first *count bytes of a block and leaves the rest as it is. The sign of the
// number is ignored, as in readBlockAt.
OSErr BlockStream::writeBlockAt(int32_t blockNumber, const void* source, int32_t* count) {
    FileLock guard(lock());
    if (OSErr err = refuseWrites()) return err;
    if (blockNumber == 0 || magnitude(blockNumber) >= kRunIdLimit || !source || *count < 0 || *count > kBlockSize)
        return paramErr;
    return writeRaw(int64_t(magnitude(blockNumber) - 1) * kBlockSize, *count, source);
}

OSErr BlockStream::allocateBlock(int32_t* blockId) {
    FileLock guard(lock());
    if (OSErr err = refuseWrites()) return err;
    // The counter moves even if the allocation below fails; that skips an id but leaves blocks_
    // unchanged. After the top of the range ids start again at 1.
    nextFreeId(nextBlockId_, blocks_, 0);
    int32_t first = 0, count = 1;
    if (OSErr err = allocateRun(&first, &count)) return err;
    blocks_[nextBlockId_] = first;
    *blockId = nextBlockId_;
    return noErr;
}

// Stored numbers are positive, so -1 clearly means that there is no such record.
int32_t BlockStream::blockNumberOf(int32_t blockId) {
    FileLock guard(lock());
    auto it = blocks_.find(blockId);
    return it == blocks_.end() ? -1 : it->second;
}

OSErr BlockStream::readBlock(int32_t blockId, void* destination) {
    FileLock guard(lock());
    int32_t block = blockNumberOf(blockId);
    if (block < 0 || !destination) return paramErr;
    // The cache is asked first not just for speed: it may hold a changed record that the file does
    // not have yet.
    if (const uint8_t* cached = blockCache_.find(blockId)) {
        std::memcpy(destination, cached, kBlockSize);
        return noErr;
    }
    if (OSErr err = readBlockAt(block, destination)) return err;
    blockCache_.insert(blockId, destination, kBlockSize, true);
    return noErr;
}

OSErr BlockStream::writeBlock(int32_t blockId, const void* source, int32_t* byteCount) {
    FileLock guard(lock());
    int32_t block = blockNumberOf(blockId);
    if (block < 0 || !source || !byteCount) return paramErr;
    if (OSErr err = writeKeyedRecord(blockId, block, source, byteCount)) return err;
    // The number is looked up again because writing the record may have given it another block,
    // and the read below must go to the current one.
    block = blockNumberOf(blockId);
    // The cached record follows the file: the first bytes are new, the rest as they were.
    // The id stays cached, so that a record the background reader read before this write
    // cannot replace it later.
    if (uint8_t* cached = blockCache_.find(blockId)) {
        std::memcpy(cached, source, static_cast<size_t>(*byteCount));
    } else if (*byteCount == kBlockSize) {
        blockCache_.insert(blockId, source, kBlockSize, true);
    } else {
        uint8_t record[kBlockSize];
        if (readBlockAt(block, record) == noErr) blockCache_.insert(blockId, record, kBlockSize, true);
    }
    return noErr;
}

// Returns a pointer into the cache's own buffer, loading the record first if needed. The pointer
// is of no use once the record leaves the cache, for instance through takeBlockBuffer or
// freeBlock. Null means that the record could not be read or was not kept.
uint8_t* BlockStream::blockPointer(int32_t blockId) {
    FileLock guard(lock());
    if (uint8_t* cached = blockCache_.find(blockId)) return cached;
    uint8_t scratch[kBlockSize];
    if (readBlock(blockId, scratch) != noErr) return nullptr;
    return blockCache_.find(blockId);
}

// Moves the record's buffer out of the cache to the caller; the next read of this id goes to the
// file. If a changed record cannot be written, the result is null and the cache keeps it, so the
// change is not lost.
Handle BlockStream::takeBlockBuffer(int32_t blockId) {
    FileLock guard(lock());
    if (blockNumberOf(blockId) < 0) return nullptr;
    if (!blockPointer(blockId)) return nullptr;
    // A changed record reaches the file before the caller owns its buffer.
    if (blockCache_.isChanged(blockId)) {
        if (writeBlockBack(blockId, blockCache_.find(blockId)) != noErr) return nullptr;
    }
    bool found = false;
    return blockCache_.remove(blockId, &found, false, false);
}

// A swapped stream takes no buffers, since a record changed in one could not be written back. In
// the cases refused here the handle is not touched and remains the caller's.
bool BlockStream::adoptBlockBuffer(int32_t blockId, Handle buffer) {
    FileLock guard(lock());
    if (blockNumberOf(blockId) < 0 || !buffer || swap_) return false;
    return blockCache_.insertHandle(blockId, buffer);
}

OSErr BlockStream::freeBlock(int32_t blockId) {
    FileLock guard(lock());
    int32_t block = blockNumberOf(blockId);
    if (block < 0) return paramErr;
    if (OSErr err = refuseWrites()) return err;
    // The block is freed before the id is dropped, so after a failure the record still exists
    // under its id.
    if (OSErr err = freeRun(block, 1)) return err;
    blocks_.erase(blockId);
    bool found = false;
    blockCache_.remove(blockId, &found, true, false);
    return noErr;
}

// A record already in the cache wins over the one offered, which may have been read before a later
// write.
bool BlockStream::cacheBlockIfAbsent(int32_t blockId, const void* buffer) {
    FileLock guard(lock());
    if (blockCache_.contains(blockId)) return false;
    return blockCache_.insert(blockId, buffer, kBlockSize, true);
}

OSErr BlockStream::writeBlockBack(int32_t blockId, const uint8_t* record) {
    FileLock guard(lock());
    int32_t block = blockNumberOf(blockId);
    if (block < 0) return paramErr;
    int32_t count = kBlockSize;
    return writeKeyedRecord(blockId, block, record, &count);
}

void BlockStream::clearCaches() {
    FileLock guard(lock());
    // Run data can simply be dropped, because writeInRun puts bytes in the file before it caches
    // them.
    runCache_.clear();
    // Changed records are written before the cache lets them go; while one cannot be
    // written, the cache keeps them all.
    if (blockCache_.writeBackChanged() == noErr) blockCache_.clear();
}

// ---- Snapshots ----

std::vector<std::pair<int32_t, int32_t>> BlockStream::keyedBlocks() {
    // Returns a copy made under the lock, so the caller can go through it while the table changes.
    // The numbers are those of that moment and may be out of date later.
    FileLock guard(lock());
    return {blocks_.begin(), blocks_.end()};
}

std::vector<std::pair<int32_t, int32_t>> BlockStream::keptParts() {
    FileLock guard(lock());
    std::vector<std::pair<int32_t, int32_t>> out;
    for (auto& [id, c] : parts_)
        if (c.keep) out.emplace_back(id, c.firstRun);
    return out;
}

std::vector<int32_t> BlockStream::partIds() {
    FileLock guard(lock());
    std::vector<int32_t> out;
    for (auto& [id, c] : parts_) out.push_back(id);
    return out;
}

int32_t BlockStream::firstRunOf(int32_t partId) {
    FileLock guard(lock());
    PartCursor* c = cursor(partId);
    // Zero stands for an unknown part, as it is no valid run id.
    return c ? c->firstRun : 0;
}

std::vector<int32_t> BlockStream::freeList() {
    FileLock guard(lock());
    return freeList_;
}
