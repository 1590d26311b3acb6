#include "fileformat/run_cache.h"

#include <algorithm>
#include <cstring>
#include <new>

bool RunCache::contains(int32_t runId) const { return entries_.count(key(runId)) != 0; }

bool RunCache::blockCount(int32_t runId, int16_t* count) const {
    auto it = entries_.find(key(runId));
    if (it == entries_.end()) return false;
    *count = it->second.blockCount;
    return true;
}

bool RunCache::link(int32_t runId, int32_t* next) const {
    auto it = entries_.find(key(runId));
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
    e.blockCount = static_cast<int16_t>((position.dataSize + 1023) / 1024);
    entries_.emplace(first, std::move(e));
    return true;
}

int32_t RunCache::read(const RunPosition& position, int32_t count, void* destination) const {
    auto it = entries_.find(firstBlockOfRun(position));
    if (it == entries_.end() || count <= 0) return 0;
    int32_t cached = static_cast<int32_t>(it->second.data.size());
    if (position.offset < 0 || position.offset >= cached) return 0;
    int32_t n = std::min(count, cached - position.offset);
    if (destination) std::memcpy(destination, it->second.data.data() + position.offset, static_cast<size_t>(n));
    return n;
}

bool RunCache::store(const RunPosition& position, int32_t count, const void* source) {
    if (count <= 0 || !source || position.offset < 0) return false;
    int32_t first = firstBlockOfRun(position);
    auto it = entries_.find(first);
    if (it != entries_.end() && position.offset > static_cast<int32_t>(it->second.data.size())) return false;
    if (it == entries_.end()) {
        if (position.offset > 0) return false;
        addRun(position);
        it = entries_.find(first);
    }
    try {
        it->second.data.resize(static_cast<size_t>(position.offset) + static_cast<size_t>(count));
    } catch (const std::bad_alloc&) {
        entries_.erase(it);
        return false;
    }
    std::memcpy(it->second.data.data() + position.offset, source, static_cast<size_t>(count));
    return true;
}

bool RunCache::remove(int32_t runId) { return entries_.erase(key(runId)) != 0; }

int32_t RunCache::cachedLength(int32_t runId) const {
    auto it = entries_.find(key(runId));
    return it == entries_.end() ? -1 : static_cast<int32_t>(it->second.data.size());
}
