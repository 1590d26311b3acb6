/*
 * Keeps fixed-size records in Handles, found by block id through a map whose values point into a
 * list ordered by last use. Both containers must hold the same entries, so insert, remove and
 * clear change them together. Handles that leave the cache may go to a spare pool, which is drawn
 * on before a new one is made. Changed records go out through the owner's writeBlockBack, called
 * from eviction, a discarding remove or writeBackChanged.
 */
#include "fileformat/block_cache.h"

#include <cstring>

BlockCache::BlockCache(const BlockCache& other, BlockWriteBack* owner)
    : owner_(owner), recordSize_(other.recordSize_), maxEntries_(other.maxEntries_), maxSpares_(other.maxSpares_) {
    // Changed records stay changed in the copy: its file needs them as much.
    for (const auto& [id, it] : other.index_) {
        // The map is walked in id order, so in the copy the highest id starts as the most recent,
        // whatever the use order was in the source.
        insert(id, *it->data, recordSize_, true);
        index_[id]->changed = it->changed;
    }
}

BlockCache::~BlockCache() { clear(); }

uint8_t* BlockCache::find(int32_t blockId) {
    if (!order_.empty() && order_.front().blockId == blockId) return *order_.front().data;
    auto it = index_.find(blockId);
    if (it == index_.end()) return nullptr;
    // splice relinks the node without moving it, so the iterator held in index_ stays valid.
    order_.splice(order_.begin(), order_, it->second);
    return *it->second->data;
}

Handle BlockCache::takeSpare() {
    if (!spares_.empty()) {
        Handle h = spares_.back();
        spares_.pop_back();
        return h;
    }
    return HandleNew(recordSize_);
}

void BlockCache::recycle(Handle h) {
    if (!h) return;
    // Only Handles of the full record size are kept, so takeSpare can hand one out without
    // checking it.
    if (spares_.size() < maxSpares_ && HandleSize(h) == recordSize_)
        spares_.push_back(h);
    else
        HandleDispose(h);
}

bool BlockCache::evictLeastRecent() {
    // A changed record that cannot be written back stays: dropping it would lose it.
    for (auto it = order_.rbegin(); it != order_.rend(); ++it) {
        if (it->changed) {
            if (!owner_ || owner_->writeBlockBack(it->blockId, *it->data) != noErr) continue;
        }
        bool found;
        // The record was written just above if it had changed, so remove is told not to write it
        // again. It also erases the node that the loop stands on, so the loop must end here.
        remove(it->blockId, &found, true, false);
        return true;
    }
    return false;
}

bool BlockCache::insert(int32_t blockId, const void* source, int32_t length, bool copy) {
    Handle data;
    if (copy) {
        if (!source || length < 0 || length > recordSize_) return false;
        data = takeSpare();
        if (!data) return false;
        std::memcpy(*data, source, static_cast<size_t>(length));
        // A spare still holds its former record's bytes: 1,000 bytes copied into a 1,024-byte
        // record need the last 24 cleared.
        if (length < recordSize_) std::memset(*data + length, 0, static_cast<size_t>(recordSize_ - length));
    } else {
        data = *static_cast<const Handle*>(source);
        if (!data) return false;
        if (HandleSize(data) != recordSize_ && HandleResize(data, recordSize_) != noErr) return false;
    }
    auto existing = index_.find(blockId);
    if (existing != index_.end()) {
        recycle(existing->second->data);
        order_.erase(existing->second);
        index_.erase(existing);
    } else if (index_.size() > maxEntries_) {
        evictLeastRecent();
    }
    order_.push_front(Entry{blockId, data, !copy});
    index_[blockId] = order_.begin();
    return true;
}

Handle BlockCache::remove(int32_t blockId, bool* found, bool discard, bool writeBack) {
    auto it = index_.find(blockId);
    *found = it != index_.end();
    if (!*found) return nullptr;
    // Copied out because the erase below destroys the list node, while the Handle must live on.
    Entry entry = *it->second;
    order_.erase(it->second);
    index_.erase(it);
    if (!discard) return entry.data;
    if (writeBack && entry.changed && owner_) owner_->writeBlockBack(entry.blockId, *entry.data);
    recycle(entry.data);
    return nullptr;
}

OSErr BlockCache::writeBackChanged() {
    OSErr first = noErr;
    for (Entry& e : order_) {
        if (!e.changed || !owner_) continue;
        // A failure does not stop the loop, and the entry stays changed, so a later call tries it
        // again.
        OSErr err = owner_->writeBlockBack(e.blockId, *e.data);
        if (err == noErr)
            e.changed = false;
        else if (first == noErr)
            first = err;
    }
    return first;
}

bool BlockCache::isChanged(int32_t blockId) const {
    auto it = index_.find(blockId);
    return it != index_.end() && it->second->changed;
}

void BlockCache::clear() {
    // Nothing is written back here: call writeBackChanged first if changed records matter.
    for (Entry& e : order_) HandleDispose(e.data);
    order_.clear();
    index_.clear();
    for (Handle h : spares_) HandleDispose(h);
    spares_.clear();
}

