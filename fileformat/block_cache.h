// The cache of keyed-block records (1,024 bytes each) by block id, with least-recently-
// used eviction and write-back of records handed in changed. Window thread only.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <vector>

#include "toolbox/memory.h"

// Receives a changed record when it leaves the cache.
class BlockWriteBack {
public:
    virtual OSErr writeBlockBack(int32_t blockId, const uint8_t* record) = 0;

protected:
    ~BlockWriteBack() = default;
};

class BlockCache {
public:
    static constexpr int32_t kRecordSize = 1024;
    static constexpr size_t kMaxEntries = 10000;
    static constexpr size_t kMaxSpares = 10000;

    explicit BlockCache(BlockWriteBack* owner) : owner_(owner) {}
    // A cache of records of another size and bounds (the older 256-byte layout keeps
    // 1,000 blocks and 1,000 spares).
    BlockCache(BlockWriteBack* owner, int32_t recordSize, size_t maxEntries, size_t maxSpares)
        : owner_(owner), recordSize_(recordSize), maxEntries_(maxEntries), maxSpares_(maxSpares) {}
    // Copies every record of the other cache for a new owner.
    BlockCache(const BlockCache& other, BlockWriteBack* owner);
    BlockCache(const BlockCache&) = delete;
    BlockCache& operator=(const BlockCache&) = delete;
    virtual ~BlockCache();

    // The record's bytes or null; a hit makes the entry the most recent.
    uint8_t* find(int32_t blockId);
    // With copy, length bytes of source are copied into a record (unchanged); without
    // it, source is a Handle that the cache takes over, marked changed.
    bool insert(int32_t blockId, const void* source, int32_t length, bool copy);
    bool insertHandle(int32_t blockId, Handle h) { return insert(blockId, &h, kRecordSize, false); }
    // Takes the entry out. With discard the record is written back first (when writeBack
    // is set and it changed) and null is answered; without, the caller gets the Handle.
    Handle remove(int32_t blockId, bool* found, bool discard, bool writeBack);
    // Writes every changed record back and marks it unchanged; answers the first error.
    OSErr writeBackChanged();
    void clear();
    size_t count() const { return index_.size(); }
    size_t spareCount() const { return spares_.size(); }
    int32_t recordSize() const { return recordSize_; }
    bool isChanged(int32_t blockId) const;
    // Whether the id is cached, without touching the use order.
    bool contains(int32_t blockId) const { return index_.count(blockId) != 0; }

private:
    struct Entry {
        int32_t blockId;
        Handle data;
        bool changed;
    };
    using Order = std::list<Entry>;  // most recent first

    Handle takeSpare();
    void recycle(Handle h);
    bool evictLeastRecent();

    std::map<int32_t, Order::iterator> index_;
    Order order_;
    std::vector<Handle> spares_;
    BlockWriteBack* owner_;
    int32_t recordSize_ = kRecordSize;
    size_t maxEntries_ = kMaxEntries;
    size_t maxSpares_ = kMaxSpares;
};
