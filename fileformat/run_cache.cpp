/*
 * Keeps for each run a prefix of its data, its block count and the link to the next run. Calls
 * with a position find the entry through firstBlockOfRun, calls with an id through its magnitude,
 * so ids 7 and -7 share one. Bytes enter through storeInPlace, which store wraps; read serves only
 * what lies below the cached length, and truncate can only lower that length.
 */
#include "fileformat/run_cache.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {
// The data room of a run of count blocks.
int32_t runRoom(int16_t count) { return count <= 1 ? 1020 : count * 1024 - 6; }
}  // namespace

bool RunCache::contains(int32_t runId) const { return entries_.count(key(runId)) != 0; }

bool RunCache::blockCount(int32_t runId, int16_t* count) const {
    auto it = entries_.find(key(runId));
    if (it == entries_.end()) return false;
    *count = it->second.blockCount;
    return true;
}

bool RunCache::link(int32_t runId, int32_t* next) const {
    auto it = entries_.find(key(runId));
    // A new entry's link is 0 before anyone sets it, so linkKnown tells a stored link from none.
    if (it == entries_.end() || !it->second.linkKnown) return false;
    *next = it->second.link;
    return true;
}

void RunCache::setLink(int32_t runId, int32_t next) {
    auto it = entries_.find(key(runId));
    if (it == entries_.end()) return;
    it->second.link = next;
    it->second.linkKnown = true;
}

bool RunCache::addRun(const RunPosition& position) {
    int32_t first = firstBlockOfRun(position);
    if (entries_.count(first)) return false;
    Entry e;
    // Rounds up to whole blocks: 2042 bytes give 3065 / 1024 = 2, for which runRoom answers 2 *
    // 1024 - 6 = 2042.
    e.blockCount = static_cast<int16_t>((position.dataSize + 1023) / 1024);
    entries_.emplace(first, std::move(e));
    return true;
}

RunCache::RunCache(const RunCache& other) {
    for (const auto& [first, e] : other.entries_) {
        Entry copy;
        copy.link = e.link;
        copy.blockCount = e.blockCount;
        copy.linkKnown = e.linkKnown;
        if (e.data && e.length > 0) {
            // Takes the full room, not just e.length: storeInPlace allocates only when data is
            // null and would later write past a smaller buffer. If memory runs out, the entry
            // keeps its link but has no cached bytes.
            copy.data.reset(new (std::nothrow) uint8_t[static_cast<size_t>(runRoom(e.blockCount) + kScratch)]);
            if (copy.data) {
                std::memcpy(copy.data.get(), e.data.get(), static_cast<size_t>(e.length));
                copy.length = e.length;
            }
        }
        entries_.emplace(first, std::move(copy));
    }
}

int32_t RunCache::read(const RunPosition& position, int32_t count, void* destination) const {
    auto it = entries_.find(firstBlockOfRun(position));
    if (it == entries_.end() || count <= 0) return 0;
    int32_t cached = it->second.length;
    // An entry without a buffer has length 0 and leaves here, so its null data is never read.
    if (position.offset < 0 || position.offset >= cached) return 0;
    int32_t n = std::min(count, cached - position.offset);
    if (destination) std::memcpy(destination, it->second.data.get() + position.offset, static_cast<size_t>(n));
    return n;
}

uint8_t* RunCache::storeInPlace(const RunPosition& position, int32_t count) {
    if (count <= 0 || position.offset < 0) return nullptr;
    int32_t first = firstBlockOfRun(position);
    auto it = entries_.find(first);
    if (it != entries_.end() && position.offset > it->second.length) return nullptr;
    if (it == entries_.end()) {
        if (position.offset > 0) return nullptr;
        addRun(position);
        it = entries_.find(first);
    }
    Entry& e = it->second;
    int32_t room = runRoom(e.blockCount);
    // Added in 64 bits, as the 32-bit sum could overflow and pass the check.
    if (int64_t(position.offset) + count > room) return nullptr;
    if (!e.data) {
        e.data.reset(new (std::nothrow) uint8_t[static_cast<size_t>(room + kScratch)]);
        if (!e.data) {
            entries_.erase(it);
            return nullptr;
        }
    }
    // The prefix ends where this store ends, even if it was longer: with 1000 bytes cached, 50
    // bytes at offset 100 leave 150.
    e.length = position.offset + count;
    return e.data.get() + position.offset;
}

bool RunCache::store(const RunPosition& position, int32_t count, const void* source) {
    if (!source) return false;
    uint8_t* at = storeInPlace(position, count);
    if (!at) return false;
    std::memcpy(at, source, static_cast<size_t>(count));
    return true;
}

void RunCache::truncate(const RunPosition& position) {
    auto it = entries_.find(firstBlockOfRun(position));
    if (it != entries_.end()) it->second.length = std::min(it->second.length, std::max(position.offset, 0));
}

bool RunCache::remove(int32_t runId) { return entries_.erase(key(runId)) != 0; }

// Answers -1 for a run without an entry and 0 for an entry with no bytes.
int32_t RunCache::cachedLength(int32_t runId) const {
    auto it = entries_.find(key(runId));
    return it == entries_.end() ? -1 : it->second.length;
}
