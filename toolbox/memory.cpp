// The handle table: each entry is an emulated master pointer. A Handle's 32 bits hold the
// entry's index in the low 24 bits and the entry's generation in the high 8, so that a
// handle used after it was disposed is caught instead of reaching a reused entry.
#include "toolbox/memory.h"
#include "toolbox/memory_refusals.h"

#include <cassert>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

struct Entry {
    uint8_t* data = nullptr;
    int32_t size = 0;
    int32_t capacity = 0;
    uint8_t state = 0;
    uint8_t generation = 0;
    bool live = false;
};

constexpr uint32_t kIndexBits = 24;
constexpr uint32_t kIndexMask = (1u << kIndexBits) - 1;

struct Heap {
    std::vector<Entry> entries{1};  // entry 0 is never handed out: it is null
    std::vector<uint32_t> freeList;
    OSErr lastError = noErr;
    OSErr lastOsError = noErr;
    bool moveOnResize = false;
    int64_t limit = 0;
    int64_t inUse = 0;
    int64_t requests = 0;     // allocation requests since the fault mode was last set
    int64_t failAt = 0;       // the request that fails (0: none)
    bool failFromThenOn = false;
    int32_t liveCount = 0;
    int64_t refused = 0;  // requests refused since the program started
};

Heap& heap() {
    static Heap h;
    return h;
}

OSErr setError(OSErr e) {
    heap().lastError = e;
    if (e == memFullErr) ++heap().refused;
    return e;
}

Entry* entryOf(Handle h) {
    uint32_t index = h.ref() & kIndexMask;
    Heap& hp = heap();
    if (index == 0 || index >= hp.entries.size()) return nullptr;
    Entry& e = hp.entries[index];
    if (!e.live || e.generation != static_cast<uint8_t>(h.ref() >> kIndexBits)) return nullptr;
    return &e;
}

Entry& checkedEntry(Handle h) {
    Entry* e = entryOf(h);
    assert(e && "stale or invalid handle");
    if (!e) abort();
    return *e;
}

bool reserve(int64_t bytes) {
    Heap& hp = heap();
    ++hp.requests;
    if (hp.failAt != 0 && (hp.requests == hp.failAt || (hp.failFromThenOn && hp.requests > hp.failAt))) return false;
    if (hp.limit != 0 && hp.inUse + bytes > hp.limit) return false;
    hp.inUse += bytes;
    return true;
}

// Storage is never null, so a block of size 0 still has a master pointer.
uint8_t* allocateStorage(int32_t capacity, bool clear) {
    if (!reserve(capacity)) return nullptr;
    void* p = clear ? calloc(1, capacity ? capacity : 1) : malloc(capacity ? capacity : 1);
    if (!p) heap().inUse -= capacity;
    return static_cast<uint8_t*>(p);
}

void freeStorage(uint8_t* p, int32_t capacity) {
    heap().inUse -= capacity;
    free(p);
}

Handle newHandle(int32_t size, bool clear) {
    if (size < 0) {
        setError(paramErr);
        return nullptr;
    }
    uint8_t* data = allocateStorage(size, clear);
    if (!data) {
        setError(memFullErr);
        return nullptr;
    }
    Heap& hp = heap();
    uint32_t index;
    if (!hp.freeList.empty()) {
        index = hp.freeList.back();
        hp.freeList.pop_back();
    } else {
        if (hp.entries.size() > kIndexMask) {
            freeStorage(data, size);
            setError(memFullErr);
            return nullptr;
        }
        index = static_cast<uint32_t>(hp.entries.size());
        hp.entries.emplace_back();
    }
    Entry& e = hp.entries[index];
    e.data = data;
    e.size = e.capacity = size;
    e.state = 0;
    e.live = true;
    ++hp.liveCount;
    setError(noErr);
    return Handle::fromRef(index | static_cast<uint32_t>(e.generation) << kIndexBits);
}

// Moves or grows the block's storage. A locked block never moves: it can grow only
// within the storage it already has.
OSErr resizeEntry(Entry& e, int32_t size) {
    if (size < 0) return setError(paramErr);
    bool locked = e.state & kHandleLocked;
    if (size <= e.capacity && !(heap().moveOnResize && !locked)) {
        e.size = size;
        return setError(noErr);
    }
    if (locked) return setError(memFullErr);
    // A block that grows takes spare room beyond its new size, half as much again as it
    // had, so that growing it in small steps copies it only now and then. Blocks that move
    // on every resize keep exactly their size, so that a write past the end shows.
    int32_t capacity = size;
    if (!heap().moveOnResize && size > e.size) {
        int64_t grown = static_cast<int64_t>(e.capacity) + e.capacity / 2;
        if (grown > size) capacity = static_cast<int32_t>(grown < INT32_MAX ? grown : INT32_MAX);
    }
    uint8_t* data = allocateStorage(capacity, false);
    if (!data && capacity > size) data = allocateStorage(capacity = size, false);
    // A block that shrinks stays where it is when it cannot move: shrinking never fails.
    if (!data && size <= e.capacity) {
        e.size = size;
        return setError(noErr);
    }
    if (!data) return setError(memFullErr);
    memcpy(data, e.data, static_cast<size_t>(size < e.size ? size : e.size));
    if (heap().moveOnResize) memset(e.data, 0xDD, static_cast<size_t>(e.capacity));
    freeStorage(e.data, e.capacity);
    e.data = data;
    e.size = size;
    e.capacity = capacity;
    return setError(noErr);
}

}  // namespace

uint8_t* Handle::operator*() const {
    Entry* e = entryOf(*this);
    return e ? e->data : nullptr;
}

Handle HandleNew(int32_t size) { return newHandle(size, false); }
Handle HandleNewClear(int32_t size) { return newHandle(size, true); }

OSErr HandleNewInto(Handle* var, int32_t size) {
    *var = HandleNew(size);
    return *var ? OSErr(noErr) : (heap().lastError ? heap().lastError : OSErr(memFullErr));
}

OSErr HandleNewClearInto(Handle* var, int32_t size) {
    *var = HandleNewClear(size);
    return *var ? OSErr(noErr) : (heap().lastError ? heap().lastError : OSErr(memFullErr));
}

bool HandleIsValid(Handle h) { return entryOf(h) != nullptr; }

int32_t HandleSize(Handle h) {
    Entry* e = entryOf(h);
    return e ? e->size : 0;
}

void HandleSetSize(Handle h, int32_t size) { HandleResize(h, size); }

OSErr HandleResize(Handle h, int32_t size) {
    Entry* e = entryOf(h);
    if (!e) return setError(paramErr);
    return resizeEntry(*e, size);
}

OSErr HandleSetSizeChecked(Handle h, int32_t size) { return HandleResize(h, size); }

OSErr HandleResizeRef(Handle* var, int32_t growth, int32_t* oldSize) {
    if (!*var) {
        if (oldSize) *oldSize = 0;
        return HandleNewInto(var, growth);
    }
    int32_t old = HandleSize(*var);
    if (oldSize) *oldSize = old;
    if (growth < 0 || old > INT32_MAX - growth) return setError(paramErr);
    return HandleResize(*var, old + growth);
}

void HandleLock(Handle h) { checkedEntry(h).state |= kHandleLocked; }
void HandleUnlock(Handle h) { checkedEntry(h).state &= ~kHandleLocked; }
void HandleLockToolbox(Handle h) { HandleLock(h); }
void HandleUnlockToolbox(Handle h) { HandleUnlock(h); }

uint8_t HandleGetState(Handle h) {
    Entry* e = entryOf(h);
    return e ? e->state : 0;
}

void HandleSetState(Handle h, uint8_t state) { checkedEntry(h).state = state; }

uint8_t HandleSaveState(Handle h) {
    uint8_t s = HandleGetState(h);
    HandleLock(h);
    return s;
}

void HandleRestoreState(Handle h, uint8_t state) { HandleSetState(h, state); }

// Before a resize the block is unlocked so that it may move; afterwards its state returns.
uint8_t HandleStateForResize(Handle h) {
    uint8_t s = HandleGetState(h);
    HandleUnlock(h);
    return s;
}

void HandleRestoreAfterResize(Handle h, uint8_t state) { HandleSetState(h, state); }

void HandleDispose(Handle h) {
    if (!h) return;
    Entry* e = entryOf(h);
    if (!e) {
        setError(paramErr);
        return;
    }
    freeStorage(e->data, e->capacity);
    *e = Entry{nullptr, 0, 0, 0, static_cast<uint8_t>(e->generation + 1), false};
    Heap& hp = heap();
    hp.freeList.push_back(h.ref() & kIndexMask);
    --hp.liveCount;
    setError(noErr);
}

void HandleDisposeClear(Handle* var) {
    if (!var || !*var) return;
    HandleDispose(*var);
    *var = nullptr;
}

OSErr HandleDuplicateInto(Handle h, Handle* var) {
    Entry* src = entryOf(h);
    if (!src) {
        *var = nullptr;
        return setError(paramErr);
    }
    int32_t size = src->size;
    Handle copy = HandleNew(size);
    if (!copy) {
        *var = nullptr;
        return memFullErr;
    }
    // The table may have grown: read the source's data again.
    memcpy(*copy, *h, static_cast<size_t>(size));
    *var = copy;
    return noErr;
}

OSErr HandleDuplicate(Handle* var) {
    Handle copy;
    OSErr err = HandleDuplicateInto(*var, &copy);
    if (err == noErr) *var = copy;
    return err;
}

void HandleDuplicateInPlace(Handle* var) { HandleDuplicate(var); }

// Fixed blocks carry their size in a header in front of the data.
namespace {
constexpr size_t kPtrHeader = 16;
}

static void* newPtr(int32_t size, bool clear) {
    if (size < 0) {
        setError(paramErr);
        return nullptr;
    }
    uint8_t* raw = allocateStorage(static_cast<int32_t>(size + kPtrHeader), clear);
    if (!raw) {
        setError(memFullErr);
        return nullptr;
    }
    memcpy(raw, &size, sizeof size);
    setError(noErr);
    return raw + kPtrHeader;
}

void* PtrNew(int32_t size) { return newPtr(size, false); }
void* PtrNewClear(int32_t size) { return newPtr(size, true); }

OSErr PtrNewInto(void** var, int32_t size) {
    *var = PtrNew(size);
    return *var ? noErr : memFullErr;
}

OSErr PtrNewClearInto(void** var, int32_t size) {
    *var = PtrNewClear(size);
    return *var ? noErr : memFullErr;
}

int32_t PtrSize(const void* p) {
    if (!p) return 0;
    int32_t size;
    memcpy(&size, static_cast<const uint8_t*>(p) - kPtrHeader, sizeof size);
    return size;
}

void PtrDispose(void* p) {
    if (!p) return;
    int32_t size = PtrSize(p);
    freeStorage(static_cast<uint8_t*>(p) - kPtrHeader, static_cast<int32_t>(size + kPtrHeader));
}

void PtrDisposeClear(void** var) {
    if (!var || !*var) return;
    PtrDispose(*var);
    *var = nullptr;
}

OSErr MemoryLastError() { return heap().lastError; }

OSErr MemoryErrorCheck(int flag) {
    OSErr e = heap().lastError;
    if (flag && e != noErr) MemoryErrorRaise(e);
    return e;
}

void MemoryErrorRaise(OSErr code) { heap().lastError = code; }

OSErr ReportOsError(OSErr code) {
    heap().lastOsError = code;
    return code;
}

OSErr LastReportedOsError() { return heap().lastOsError; }

void MemorySetMoveOnResize(bool on) { heap().moveOnResize = on; }
void MemorySetAllocationLimit(int64_t bytes) { heap().limit = bytes; }
void MemoryFailAllocation(int64_t nth, bool fromThenOn) {
    Heap& hp = heap();
    hp.requests = 0;
    hp.failAt = nth > 0 ? nth : 0;
    hp.failFromThenOn = fromThenOn;
}
int64_t MemoryAllocationRequests() { return heap().requests; }
int64_t MemoryRefusedRequests() { return heap().refused; }
int64_t MemoryBytesInUse() { return heap().inUse; }
int32_t MemoryLiveHandleCount() { return heap().liveCount; }
