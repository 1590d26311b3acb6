/*
 * Recycles the memory of item objects through one block pool for each object size. takeItemBlock
 * finds or makes the pool for the size in the registry, and that pool hands out a free block,
 * growing first when it has none. releaseItemBlock goes the same way back, so it needs the size
 * the block was taken with. A pool keeps its free blocks in the tail of an array and the blocks in
 * use in a set, which also answers whether an address is a live block.
 */
#include "items/item_pool.h"

#include <new>

#include "items/item_allocator.h"
#include "items/item_object.h"
#include "toolbox/api_error.h"
#include "toolbox/memory_poison.h"

// Under AddressSanitizer a free block is poisoned, so that an item used after it was
// destroyed is caught although its block stays with the pool.
#define GALLEY_POISON_BLOCK(block, size) poisonMemory(block, size)
#define GALLEY_UNPOISON_BLOCK(block, size) unpoisonMemory(block, size)

ItemBlockPool::ItemBlockPool(size_t blockSize, size_t growthStep) : blockSize_(blockSize), step_(growthStep) {
    // A pool that grows by nothing could never hand out a block.
    if (growthStep == 0) {
        ErrorInfo info;
        info.code = kItemPoolNoGrowth;
        throw ApiError(info);
    }
}

ItemBlockPool::~ItemBlockPool() {
    // Only the free tail of the array is reliable here; earlier slots can be stale after a
    // release, so blocks in use are freed from the set.
    for (size_t i = handedOut_; i < blockCount_; ++i) {
        GALLEY_UNPOISON_BLOCK(blocks_[i], blockSize_);
        ::operator delete(blocks_[i]);
    }
    for (void* block : handedOutBlocks_) ::operator delete(block);
}

void* ItemBlockPool::take() {
    if (handedOut_ == blockCount_) {
        const size_t grow = step_ ? step_ : 1;
        blocks_.resize(blockCount_ + grow);
        for (size_t i = 0; i < grow; ++i) {
            try {
                blocks_[blockCount_] = ::operator new(blockSize_);
                GALLEY_POISON_BLOCK(blocks_[blockCount_], blockSize_);
            } catch (...) {
                // Growth fails only when it yields no block at all: if the 5th of 16 allocations
                // throws, the 4 already made are kept and serve this request.
                if (i == 0) throw;
                break;
            }
            ++blockCount_;
        }
        blocks_.resize(blockCount_);
    }
    void* block = blocks_[handedOut_++];
    handedOutBlocks_.insert(block);
    GALLEY_UNPOISON_BLOCK(block, blockSize_);
    return block;
}

void ItemBlockPool::release(void* block) {
    // A block given back twice, or one of another pool, would be handed out twice.
    if (!handedOutBlocks_.erase(block)) return;
    // With A, B and C handed out, giving back A writes it to slot 2 over C, which from then on
    // only the set records.
    blocks_[--handedOut_] = block;
    GALLEY_POISON_BLOCK(block, blockSize_);
}

void* ItemPoolRegistry::take(size_t size) {
    ++requests_;
    // The failing request is counted too: after failRequest(3, false) just the third one throws,
    // with true the fourth and later ones as well.
    if (failAt_ != 0 && (requests_ == failAt_ || (failFromThenOn_ && requests_ > failAt_))) throw std::bad_alloc();
    auto& pool = pools_[size];
    if (!pool) pool = std::make_unique<ItemBlockPool>(size, kGrowthStep);
    return pool->take();
}

void ItemPoolRegistry::release(void* block, size_t size) {
    auto found = pools_.find(size);
    if (found != pools_.end()) found->second->release(block);
}

void ItemPoolRegistry::failRequest(int64_t nth, bool fromThenOn) {
    requests_ = 0;
    failAt_ = nth > 0 ? nth : 0;
    failFromThenOn_ = fromThenOn;
}

size_t ItemPoolRegistry::handedOutCount() const {
    size_t count = 0;
    for (const auto& [size, pool] : pools_) count += pool->handedOutCount();
    return count;
}

bool ItemPoolRegistry::isLiveBlock(const void* block) const {
    if (!block) return false;
    for (const auto& [size, pool] : pools_)
        if (pool->handedOut(block)) return true;
    return false;
}

bool isLiveItemBlock(const void* block) { return itemPoolRegistry().isLiveBlock(block); }

ItemPoolRegistry& itemPoolRegistry() {
    static auto* registry = new ItemPoolRegistry;
    return *registry;
}

void* takeItemBlock(size_t size) { return itemPoolRegistry().take(size); }
void releaseItemBlock(void* block, size_t size) {
    if (block) itemPoolRegistry().release(block, size);
}

// Every item object is made through the allocator, whose failures are ApiError 348.
void* ItemObject::operator new(size_t size) {
    const uint32_t wanted = static_cast<uint32_t>(size);
    return allocateItemObject(&wanted);
}
void ItemObject::operator delete(void* block, size_t size) { releaseItemBlock(block, size); }
