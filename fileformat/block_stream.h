// The block layout of a document file: 1,024-byte blocks holding numbered parts (chains
// of runs), keyed blocks, a free list and a directory kept as part 0. Every operation
// holds the lock of the stream's FileAccess, which the background reader shares.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "fileformat/block_cache.h"
#include "fileformat/file_access.h"
#include "fileformat/run_cache.h"
#include "toolbox/memory.h"

class BackgroundReader;

// One part's cursor.
struct PartCursor {
    int32_t firstRun = 0;
    RunPosition position;
    bool open = false;
    bool keep = false;  // survives discardTemporaryParts; cached and pre-read
    int32_t lastCopied = 0;  // the run last moved off the directory on disk's blocks
    // Written since it was created or opened: closing zeroes the rest of the current run,
    // so that no stale bytes of a reused or grown block ever read as data.
    bool written = false;
};

class BlockStream : public BlockWriteBack {
public:
    static constexpr int32_t kBlockSize = 1024;
    static constexpr int16_t kBlockShift = 10;
    static constexpr int32_t kRunIdLimit = 0x400000;  // block numbers and run ids lie below
    static constexpr int32_t kMaxRunBlocks = 32767;
    static constexpr int32_t kSingleRunData = 1020;
    static constexpr int32_t kRootPartId = 1;
    static constexpr size_t kCompactionThreshold = 50;

    // Opens the directory of an existing file, or lays out a new one (header block,
    // part 0 and part 1) when the file holds no more than the header.
    BlockStream(int16_t ref, bool noSwap, int32_t directoryFirstBlock, ByteOrderWord order);
    BlockStream(Handle image, bool noSwap, int32_t directoryFirstBlock, ByteOrderWord order);
    BlockStream(std::unique_ptr<FileBackend> backend, FileAccess::Kind kind, bool noSwap, int32_t directoryFirstBlock,
                ByteOrderWord order);
    // Copies tables and caches (changed records stay changed) without a background reader.
    BlockStream(const BlockStream& other);
    BlockStream& operator=(const BlockStream&) = delete;
    virtual ~BlockStream();

    // 0, or the reason the directory could not be read (the file is damaged).
    OSErr openResult() const { return openResult_; }

    // Parts.
    int32_t newPartId();
    OSErr createPart(int32_t partId, int32_t initialSize, bool keep);
    OSErr openPart(int32_t partId);
    OSErr readBytes(int32_t partId, int32_t byteCount, void* destination);
    OSErr skipBytes(int32_t partId, int32_t byteCount) { return readBytes(partId, byteCount, nullptr); }
    OSErr writeBytes(int32_t partId, int32_t byteCount, const void* source, int32_t tag = 0);
    OSErr closePart(int32_t partId);
    OSErr deletePart(int32_t partId);
    void getPartPosition(int32_t partId, RunPosition* position);
    void setPartPosition(int32_t partId, const RunPosition* position);
    bool partExists(int32_t partId);
    bool partUsesRunCache(int32_t partId);
    OSErr discardTemporaryParts();
    OSErr flush();
    // Writes bytes of the header area before the directory (block 1), which the block
    // layout leaves to the file's owner; paramErr for bytes outside it.
    OSErr writeHeaderArea(int32_t offset, int32_t count, const void* source);

    // Keyed blocks.
    OSErr allocateBlock(int32_t* blockId);
    OSErr readBlock(int32_t blockId, void* destination);
    OSErr writeBlock(int32_t blockId, const void* source, int32_t* byteCount);
    uint8_t* blockPointer(int32_t blockId);
    Handle takeBlockBuffer(int32_t blockId);
    bool adoptBlockBuffer(int32_t blockId, Handle buffer);
    OSErr freeBlock(int32_t blockId);
    int32_t blockNumberOf(int32_t blockId);
    bool cacheBlockIfAbsent(int32_t blockId, const void* buffer);
    OSErr writeBlockBack(int32_t blockId, const uint8_t* record) override;

    // Whole stream.
    void clearCaches();
    void startBackgroundReading();
    void finishBackgroundReading();
    BackgroundReader* backgroundReader() { return reader_.get(); }
    // Reads every run of a kept part into the run cache. beforeRun is asked before each
    // run; a code from it ends the walk with that code.
    OSErr prefetchPart(int32_t partId, const std::function<OSErr()>& beforeRun = {});
    OSErr readBlockAt(int32_t blockNumber, void* destination);
    OSErr writeBlockAt(int32_t blockNumber, const void* source, int32_t* count);

    // Allocation table.
    OSErr allocateRun(int32_t* firstBlock, int32_t* count);
    OSErr freeRun(int32_t firstBlock, int32_t count);
    OSErr growFile(int32_t blocks);
    OSErr trimFreeTail();
    void removeDuplicateFreeBlocks();
    OSErr compact();
    OSErr relocatePartBelow(int32_t partId, int32_t limit);

    // Run primitives.
    OSErr runBlockCount(int32_t runId, int16_t* count, bool useCache);
    OSErr readLink(int32_t runId, int32_t* next, bool useCache);
    OSErr writeLink(int32_t runId, int32_t next, bool useCache);
    OSErr positionAtRun(int32_t partId, int32_t runId);

    FileAccess& fileAccess() { return access_; }
    std::recursive_mutex& lock() { return access_.lock(); }
    bool swaps() const { return swap_; }
    int32_t lengthInBlocks() const { return lengthInBlocks_; }
    int32_t directoryFirstBlock() const { return directoryFirstBlock_; }
    // Snapshots for the background reader and for checks.
    std::vector<std::pair<int32_t, int32_t>> keyedBlocks();
    std::vector<std::pair<int32_t, int32_t>> keptParts();
    std::vector<int32_t> partIds();
    int32_t firstRunOf(int32_t partId);
    std::vector<int32_t> freeList();
    RunCache& runCache() { return runCache_; }
    BlockCache& blockCache() { return blockCache_; }
    void setFreeListForTest(std::vector<int32_t> list) { freeList_ = std::move(list); }
    // The blocks that walks of chains have passed so far (opening, freeing, compaction,
    // pre-reading), for checks that a damaged file costs no more than its size.
    uint64_t blocksWalked();

private:
    void open(int32_t directoryFirstBlock);
    OSErr readDirectory();
    OSErr checkBlockUse();
    bool walkOn(int64_t* walked, int32_t blocks);
    std::vector<uint8_t> directoryImage(const std::vector<int32_t>& freeList);
    OSErr commitDirectory();
    void recordOnDisk();
    bool onDisk(int32_t block) const { return block > 0 && size_t(block) < onDisk_.size() && onDisk_[block]; }
    OSErr detachRun(PartCursor& cursor);
    OSErr copyRun(int32_t runId, int16_t count, int32_t* copy);
    OSErr allocateExactRun(int32_t count, int32_t* firstBlock);
    OSErr writeKeyedRecord(int32_t blockId, int32_t block, const void* source, int32_t* count);
    OSErr insertFree(std::vector<int32_t>& list, int32_t firstBlock, int32_t count);
    OSErr refuseWrites() const;
    PartCursor* cursor(int32_t partId);
    bool validRun(int32_t runId) const;
    OSErr checkLinkRead(int32_t runId) const;
    bool validMultiBlockCount(int32_t runId, int16_t count) const;
    OSErr seekTo(int64_t offset);
    OSErr readInRun(PartCursor& c, int32_t count, uint8_t* destination, bool useCache);
    OSErr writeInRun(PartCursor& c, int32_t count, const uint8_t* source, bool useCache);
    void learnTrailer(const RunPosition& p, const uint8_t* trailer, int32_t length);
    OSErr appendRun(int32_t partId, int32_t minimumDataSize);
    // atEnd: the current run is known to end the chain.
    OSErr appendRun(int32_t partId, int32_t minimumDataSize, bool atEnd);
    OSErr positionAtRun(PartCursor& cursor, int32_t runId, int16_t count);
    OSErr positionAtNextRun(PartCursor& cursor, bool useCache);
    OSErr readLinkOf(const RunPosition& position, int32_t* next, bool useCache);
    OSErr writeLinkOf(const RunPosition& position, int32_t next, bool useCache);
    OSErr freeChain(int32_t firstRunId);
    OSErr prefetchRun(int32_t runId, std::vector<uint8_t>& scratch, int32_t* next, int64_t* walked);
    OSErr readRaw(int64_t offset, int32_t count, void* destination);
    OSErr writeRaw(int64_t offset, int32_t count, const void* source);
    uint16_t load16(const uint8_t* p) const;
    uint32_t load32(const uint8_t* p) const;
    bool usesRunCache(const PartCursor& c) const { return c.keep && access_.kind() != FileAccess::kHandle; }

    FileAccess access_;
    RunCache runCache_;
    std::map<int32_t, PartCursor> parts_;
    std::map<int32_t, int32_t> blocks_;
    BlockCache blockCache_;
    std::vector<int32_t> freeList_;  // descending; the smallest numbers at the end
    // By block number: used by the directory on disk. Such blocks are never written (but
    // for the directory's first block), and once freed wait in heldFree_ (descending) until
    // a new directory is on disk.
    std::vector<bool> onDisk_;
    std::vector<int32_t> heldFree_;
    int32_t directoryFirstBlock_ = 2;
    int32_t lengthInBlocks_ = 0;
    int32_t nextPartId_ = 1;
    int32_t nextBlockId_ = 0;
    bool swap_ = false;
    bool noSwap_ = false;
    OSErr openResult_ = noErr;
    uint64_t blocksWalked_ = 0;
    std::unique_ptr<BackgroundReader> reader_;
};

// The data room of a run of count blocks.
constexpr int32_t runDataSize(int32_t count) { return count == 1 ? 1020 : count * 1024 - 6; }
