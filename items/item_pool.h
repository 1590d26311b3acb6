// The item object pool: item objects are made in fixed-size blocks taken from a pool of
// their object size, and their deleting destructors give the blocks back. The program's
// registry of pools lives for the whole run. Window thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

// The ApiError code of a pool asked to grow by no blocks.
constexpr int32_t kItemPoolNoGrowth = 112;

class ItemBlockPool {
public:
    // A growth step of 0 is refused with kItemPoolNoGrowth.
    ItemBlockPool(size_t blockSize, size_t growthStep);
    // Gives every block back to the system, those still handed out included.
    ~ItemBlockPool();
    ItemBlockPool(const ItemBlockPool&) = delete;
    ItemBlockPool& operator=(const ItemBlockPool&) = delete;

    // A free block; the pool grows by its step when none is free. Throws std::bad_alloc.
    void* take();
    // Takes a block back to be handed out again; the pool keeps every block it made for
    // the life of the program. A block the pool did not hand out is ignored.
    void release(void* block);

    size_t blockSize() const { return blockSize_; }
    size_t blockCount() const { return blockCount_; }
    size_t handedOutCount() const { return handedOut_; }
    size_t freeCount() const { return blockCount_ - handedOut_; }
    bool handedOut(const void* block) const { return handedOutBlocks_.count(const_cast<void*>(block)) != 0; }

private:
    size_t blockSize_;
    size_t step_;
    // Entries from handedOut_ up to blockCount_ are the free blocks.
    std::vector<void*> blocks_;
    size_t handedOut_ = 0;
    size_t blockCount_ = 0;
    std::set<void*> handedOutBlocks_;
};

// The program-wide map from an object size to its pool.
class ItemPoolRegistry {
public:
    static constexpr size_t kGrowthStep = 16;
    void* take(size_t size);
    void release(void* block, size_t size);
    // How many blocks of every size are handed out: items still alive.
    size_t handedOutCount() const;
    // Whether any pool has handed the block out and not taken it back.
    bool isLiveBlock(const void* block) const;

    // Test control, as the toolbox's for handles: fails the nth request for a block from
    // now on (1: the next one) with std::bad_alloc, and with fromThenOn every later one
    // too; 0 fails none. Either way the count of requests starts again.
    void failRequest(int64_t nth, bool fromThenOn);
    // The requests for a block since the last failRequest call.
    int64_t requestCount() const { return requests_; }

private:
    std::map<size_t, std::unique_ptr<ItemBlockPool>> pools_;
    int64_t requests_ = 0;
    int64_t failAt_ = 0;  // the request that fails (0: none)
    bool failFromThenOn_ = false;
};

// The registry lives until the process ends, so that items destroyed late still find
// their pool.
ItemPoolRegistry& itemPoolRegistry();
void* takeItemBlock(size_t size);
void releaseItemBlock(void* block, size_t size);
// A live item's block; false for null and for a destroyed item whose block is free.
bool isLiveItemBlock(const void* block);
