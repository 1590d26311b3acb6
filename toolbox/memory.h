// Handle memory: relocatable blocks named by 32-bit references into one handle table,
// fixed blocks, and the last memory error. Window thread only.
#pragma once

#include "toolbox/types.h"

// A relocatable block. The 32-bit value is an index into the handle table (the emulated
// master pointers), so records that keep a Handle in 4 bytes keep this value.
class Handle {
public:
    constexpr Handle() = default;
    constexpr Handle(std::nullptr_t) {}
    static constexpr Handle fromRef(uint32_t ref) { Handle h; h.ref_ = ref; return h; }
    constexpr uint32_t ref() const { return ref_; }
    constexpr explicit operator bool() const { return ref_ != 0; }
    friend constexpr bool operator==(Handle, Handle) = default;
    // The block's data: the master pointer. Stays valid only until the next call that
    // may resize an unlocked block.
    uint8_t* operator*() const;

private:
    uint32_t ref_ = 0;
};
static_assert(sizeof(Handle) == 4);

// The block's data viewed as T.
template <class T>
T* HandleAs(Handle h) { return reinterpret_cast<T*>(*h); }

// State byte bits.
constexpr uint8_t kHandleLocked = 0x80;
constexpr uint8_t kHandlePurgeable = 0x40;
constexpr uint8_t kHandleResource = 0x20;

Handle HandleNew(int32_t size);
Handle HandleNewClear(int32_t size);
OSErr HandleNewInto(Handle* var, int32_t size);
OSErr HandleNewClearInto(Handle* var, int32_t size);
int32_t HandleSize(Handle h);
void HandleSetSize(Handle h, int32_t size);
OSErr HandleResize(Handle h, int32_t size);
OSErr HandleSetSizeChecked(Handle h, int32_t size);
OSErr HandleResizeRef(Handle* var, int32_t growth, int32_t* oldSize);
void HandleLock(Handle h);
void HandleUnlock(Handle h);
void HandleLockToolbox(Handle h);
void HandleUnlockToolbox(Handle h);
uint8_t HandleGetState(Handle h);
void HandleSetState(Handle h, uint8_t state);
uint8_t HandleSaveState(Handle h);
void HandleRestoreState(Handle h, uint8_t state);
uint8_t HandleStateForResize(Handle h);
void HandleRestoreAfterResize(Handle h, uint8_t state);
// Locks a handle (when not null) for a scope and puts its state back afterwards.
class HandleLockScope {
public:
    explicit HandleLockScope(Handle h) : h_(h), state_(h ? HandleSaveState(h) : 0) {}
    ~HandleLockScope() {
        if (h_) HandleRestoreState(h_, state_);
    }
    HandleLockScope(const HandleLockScope&) = delete;
    HandleLockScope& operator=(const HandleLockScope&) = delete;

private:
    Handle h_;
    uint8_t state_;
};

void HandleDispose(Handle h);
void HandleDisposeClear(Handle* var);
OSErr HandleDuplicate(Handle* var);
void HandleDuplicateInPlace(Handle* var);
OSErr HandleDuplicateInto(Handle h, Handle* var);
bool HandleIsValid(Handle h);

void* PtrNew(int32_t size);
void* PtrNewClear(int32_t size);
OSErr PtrNewInto(void** var, int32_t size);
OSErr PtrNewClearInto(void** var, int32_t size);
int32_t PtrSize(const void* p);
void PtrDispose(void* p);
void PtrDisposeClear(void** var);

OSErr MemoryLastError();
// The code of the last memory request; with flag 1 a failure is also passed on.
OSErr MemoryErrorCheck(int flag);
// Passes a failure on: it becomes the last memory error. Callers return after it.
void MemoryErrorRaise(OSErr code);
// Records an operating-system result and returns it.
OSErr ReportOsError(OSErr code);
OSErr LastReportedOsError();

// Debug and test controls.
// Every resize of an unlocked block moves it, so that a stale data pointer shows up.
void MemorySetMoveOnResize(bool on);
// Fails every request that would bring the bytes in use above the limit (0: no limit).
void MemorySetAllocationLimit(int64_t bytes);
// Fails the nth allocation request from now on (1: the next one), and with fromThenOn
// every later one too; 0 fails none. Either way the count of requests starts again.
void MemoryFailAllocation(int64_t nth, bool fromThenOn);
// The allocation requests (new blocks and growth that needs new storage) since the last
// MemoryFailAllocation call.
int64_t MemoryAllocationRequests();
int64_t MemoryBytesInUse();
int32_t MemoryLiveHandleCount();
