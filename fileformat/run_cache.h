// The cache of leading data of runs of kept parts, keyed by a run's first block; it
// lets a part read run by run cost one file read per run. Guarded by the stream's lock:
// the background reader fills it, so it keeps its bytes outside the handle table.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "toolbox/record_layout.h"
#include "toolbox/types.h"

// Where a part's cursor stands: the data size of the current run, the run's last block,
// and the offset into the run's data. Callers save and restore it as one record.
#define RUN_POSITION_FIELDS(FIELD)          \
    FIELD(dataSize, 0, int32_t, swap)       \
    FIELD(lastBlock, 4, int32_t, swap)      \
    FIELD(offset, 8, int32_t, swap)
GALLEY_RECORD(RunPosition, 12, RUN_POSITION_FIELDS)

// The first block of a run by its id. Ids come from the file: INT32_MIN has no negation.
inline int32_t runMagnitude(int32_t id) { return id == INT32_MIN ? INT32_MAX : id < 0 ? -id : id; }

// The first block of the position's run: its data area ends at the last block's link.
inline int32_t firstBlockOfRun(const RunPosition& p) {
    return p.dataSize < 1024 ? p.lastBlock : p.lastBlock + 1 - (p.dataSize + 1023) / 1024;
}

class RunCache {
public:
    bool contains(int32_t runId) const;
    bool blockCount(int32_t runId, int16_t* count) const;
    bool link(int32_t runId, int32_t* next) const;
    void setLink(int32_t runId, int32_t next);
    // Adds an empty entry for the position's run when it has none.
    bool addRun(const RunPosition& position);
    // Copies what the cache holds from the position's offset on, at most count bytes;
    // answers how many (a null destination copies nothing but counts).
    int32_t read(const RunPosition& position, int32_t count, void* destination) const;
    // Stores bytes at the offset; the cache keeps a gap-free prefix of the run's data,
    // so a store beyond the cached length is refused.
    bool store(const RunPosition& position, int32_t count, const void* source);
    // Room for count bytes at the position's offset, which become cached once filled (the
    // caller fills them at once, under the same lock); null where store would refuse.
    // kScratch bytes follow the room, for the caller's use; they are never cached.
    uint8_t* storeInPlace(const RunPosition& position, int32_t count);
    static constexpr int32_t kScratch = 8;
    // Ends the cached prefix at the position's offset (after a failed in-place fill).
    void truncate(const RunPosition& position);
    bool remove(int32_t runId);
    RunCache() = default;
    // Copies every entry with its bytes.
    RunCache(const RunCache& other);
    RunCache& operator=(const RunCache&) = delete;
    void clear() { entries_.clear(); }
    size_t size() const { return entries_.size(); }
    int32_t cachedLength(int32_t runId) const;

private:
    struct Entry {
        std::unique_ptr<uint8_t[]> data;  // room for the run's whole data area once used
        int32_t length = 0;               // the cached prefix
        int32_t link = 0;
        int16_t blockCount = 0;
        bool linkKnown = false;
    };
    static int32_t key(int32_t runId) { return runMagnitude(runId); }
    std::map<int32_t, Entry> entries_;
};
