/*
 * Exercises movable handle blocks and plain pointer blocks through allocation, resizing, locking,
 * duplication and disposal, then compares the system's available memory with the kernel's figure.
 * The bytes of a handle are reached through *h, which is read afresh after a resize because the
 * block may have moved. Some settings outlive a single test: the allocation limit, the request
 * chosen to fail and the moving mode. Guard objects set these and put them back in their
 * destructors, which also run when an ASSERT leaves the test early.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "toolbox/memory.h"
#include "toolbox/system_memory.h"

namespace {

// Restores the allocation limit however a test ends.
struct LimitGuard {
    // The limit covers bytes already in use, so the current total is added: with 1024 extra, a
    // 16-byte block fits and a 4096-byte one is refused.
    explicit LimitGuard(int64_t extra) { MemorySetAllocationLimit(MemoryBytesInUse() + extra); }
    ~LimitGuard() { MemorySetAllocationLimit(0); }
};

TEST(HandleMemory, GrowthKeepsBytesAndShrinkingCuts) {
    Handle h = HandleNew(4);
    ASSERT_TRUE(h);
    memcpy(*h, "abcd", 4);
    ASSERT_EQ(HandleResize(h, 4096), noErr);
    EXPECT_EQ(HandleSize(h), 4096);
    EXPECT_EQ(memcmp(*h, "abcd", 4), 0);
    ASSERT_EQ(HandleResize(h, 2), noErr);
    EXPECT_EQ(HandleSize(h), 2);
    EXPECT_EQ(memcmp(*h, "ab", 2), 0);
    HandleDispose(h);
}

TEST(HandleMemory, ZeroSizedBlocksAndClearForms) {
    Handle empty = HandleNew(0);
    ASSERT_TRUE(empty);
    EXPECT_EQ(HandleSize(empty), 0);
    // An empty block still has a non-null pointer, which keeps it distinct from a disposed handle,
    // whose pointer reads as null.
    EXPECT_NE(*empty, nullptr);

    Handle cleared;
    ASSERT_EQ(HandleNewClearInto(&cleared, 64), noErr);
    for (int i = 0; i < 64; ++i) ASSERT_EQ((*cleared)[i], 0);

    HandleDisposeClear(&empty);
    HandleDisposeClear(&cleared);
    EXPECT_FALSE(empty);
    EXPECT_FALSE(cleared);
    HandleDisposeClear(&cleared);  // null is ignored
}

TEST(HandleMemory, UnlockedBlocksMoveAndLockedOnesStay) {
    Handle h = HandleNew(16);
    // Kept for comparing addresses alone; once the resize has moved the block, this pointer must
    // not be read through.
    uint8_t* before = *h;
    ASSERT_EQ(HandleResize(h, 8), noErr);
    EXPECT_NE(*h, before) << "the test main makes every resize of an unlocked block move it";

    HandleLock(h);
    EXPECT_TRUE(HandleGetState(h) & kHandleLocked);
    uint8_t* pinned = *h;
    ASSERT_EQ(HandleResize(h, 4), noErr);
    EXPECT_EQ(*h, pinned);
    EXPECT_EQ(HandleResize(h, 1 << 20), memFullErr) << "a locked block cannot grow past its storage";
    EXPECT_EQ(MemoryLastError(), memFullErr);
    EXPECT_EQ(*h, pinned);
    HandleUnlock(h);
    HandleDispose(h);
}

// Outside the moving test mode a growing block keeps spare room: growing it in small steps
// moves it only now and then, and a block locked after such a growth can still grow in place.
TEST(HandleMemory, GrowthInSmallStepsKeepsSpareRoom) {
    struct StayInPlace {
        StayInPlace() { MemorySetMoveOnResize(false); }
        // Moving is switched back on because other tests here expect an unlocked block to change
        // address on resize.
        ~StayInPlace() { MemorySetMoveOnResize(true); }
    } guard;
    Handle h = HandleNew(0);
    int moves = 0;
    for (int32_t size = 8; size <= 80000; size += 8) {
        uint8_t* before = *h;
        ASSERT_EQ(HandleResize(h, size), noErr);
        ASSERT_EQ(HandleSize(h), size);
        // The last 8 bytes of each step hold the size twice, so every stretch of the block carries
        // a value that tells where it belongs.
        memcpy(*h + size - 8, &size, 4);
        memcpy(*h + size - 4, &size, 4);
        if (*h != before) ++moves;
    }
    // The bound demands spare room that grows with the block: a fixed spare of 1,000 bytes would
    // mean about 80 moves on the way to 80,000.
    EXPECT_LT(moves, 40) << "10,000 steps of 8 bytes";
    // Reading back after the last growth shows that the moves carried over all earlier bytes, not
    // just the newest ones.
    for (int32_t size = 8; size <= 80000; size += 8) {
        int32_t a, b;
        memcpy(&a, *h + size - 8, 4);
        memcpy(&b, *h + size - 4, 4);
        ASSERT_EQ(a, size);
        ASSERT_EQ(b, size);
    }
    // The shrink changes the size but keeps the large storage, which is why the locked block can
    // then grow from 100 to 1000 without moving.
    ASSERT_EQ(HandleResize(h, 100), noErr);
    EXPECT_EQ(HandleSize(h), 100);
    HandleLock(h);
    uint8_t* pinned = *h;
    EXPECT_EQ(HandleResize(h, 1000), noErr) << "the spare room serves a locked block";
    EXPECT_EQ(*h, pinned);
    HandleUnlock(h);
    HandleDispose(h);
}

TEST(HandleMemory, StateBytesSaveAndRestore) {
    Handle h = HandleNew(8);
    HandleSetState(h, kHandleResource);
    // Saving returns the flags as they were and then locks the block, so the saved byte lacks the
    // lock bit and restoring it unlocks.
    uint8_t saved = HandleSaveState(h);
    EXPECT_EQ(saved, kHandleResource);
    EXPECT_EQ(HandleGetState(h), kHandleResource | kHandleLocked);
    HandleRestoreState(h, saved);
    EXPECT_EQ(HandleGetState(h), kHandleResource);

    HandleLock(h);
    // Works the other way round from HandleSaveState: the returned byte includes the lock, while
    // the block is left unlocked so that growth to 4096 can move it. Restoring the byte locks the
    // block at its new address.
    uint8_t forResize = HandleStateForResize(h);
    EXPECT_FALSE(HandleGetState(h) & kHandleLocked);
    ASSERT_EQ(HandleResize(h, 4096), noErr);
    HandleRestoreAfterResize(h, forResize);
    EXPECT_EQ(HandleGetState(h), kHandleResource | kHandleLocked);
    HandleSetState(h, 0);
    HandleDispose(h);
}

TEST(HandleMemory, ResizeRefMakesOrGrows) {
    Handle h;
    int32_t old = -1;
    // The number is an amount to add, not a new size: a null handle becomes a block of 10 bytes,
    // then adding 6 gives 16. The last argument receives the size before the call, 0 for the null
    // handle.
    ASSERT_EQ(HandleResizeRef(&h, 10, &old), noErr);
    EXPECT_EQ(old, 0);
    ASSERT_TRUE(h);
    ASSERT_EQ(HandleResizeRef(&h, 6, &old), noErr);
    EXPECT_EQ(old, 10);
    EXPECT_EQ(HandleSize(h), 16);
    HandleDisposeClear(&h);
}

TEST(HandleMemory, DuplicatesArePrivateCopies) {
    Handle h = HandleNew(3);
    memcpy(*h, "xyz", 3);
    // The copy starts as the same handle as h, and HandleDuplicate replaces it with a new one. If
    // it did not, the disposals at the end would release one block twice.
    Handle copy = h;
    ASSERT_EQ(HandleDuplicate(&copy), noErr);
    ASSERT_NE(copy, h);
    (*copy)[0] = 'X';
    EXPECT_EQ((*h)[0], 'x');
    Handle into;
    ASSERT_EQ(HandleDuplicateInto(h, &into), noErr);
    EXPECT_EQ(memcmp(*into, "xyz", 3), 0);
    HandleDispose(h);
    HandleDispose(copy);
    HandleDispose(into);
}

TEST(HandleMemory, FailureIsOutOfMemoryWithoutAThrow) {
    LimitGuard guard(1024);
    Handle h;
    EXPECT_EQ(HandleNewInto(&h, 4096), memFullErr);
    EXPECT_FALSE(h);
    EXPECT_EQ(MemoryLastError(), memFullErr);
    EXPECT_FALSE(HandleNew(4096));

    Handle small = HandleNew(16);
    ASSERT_TRUE(small);
    // A successful allocation resets the last error, so the memFullErr from the failed requests
    // above is gone.
    EXPECT_EQ(MemoryLastError(), noErr);
    EXPECT_EQ(HandleResize(small, 8192), memFullErr);
    EXPECT_EQ(HandleSize(small), 16) << "a failed resize leaves the block as it was";

    void* p;
    EXPECT_EQ(PtrNewInto(&p, 8192), memFullErr);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(HandleNew(-1), Handle()) << "a negative size is refused";
    HandleDispose(small);
}

// Fails the chosen allocation request however a test ends.
struct FaultGuard {
    // Requests are numbered from 1 starting at this call; passing 0 ends the mode.
    FaultGuard(int64_t nth, bool fromThenOn) { MemoryFailAllocation(nth, fromThenOn); }
    ~FaultGuard() { MemoryFailAllocation(0, false); }
};

TEST(HandleMemory, ChosenAllocationFailsOnceOrFromThenOn) {
    for (bool fromThenOn : {false, true}) {
        SCOPED_TRACE(fromThenOn);
        // Allocated before the guard exists, so it takes no number in the count below.
        Handle grown = HandleNew(8);
        ASSERT_TRUE(grown);
        std::vector<Handle> made;
        {
            FaultGuard guard(3, fromThenOn);
            made.push_back(HandleNew(8));                    // 1
            made.push_back(HandleNew(8));                    // 2
            EXPECT_EQ(HandleResize(grown, 4096), memFullErr);  // 3: growth needs new storage
            EXPECT_EQ(HandleSize(grown), 8);
            void* p = nullptr;
            EXPECT_EQ(PtrNewInto(&p, 8), fromThenOn ? memFullErr : noErr);  // 4
            if (p) PtrDispose(p);
            made.push_back(HandleNew(8));  // 5
            EXPECT_EQ(bool(made.back()), !fromThenOn);
            // Refused requests count too, as does the resize that needed new storage; the disposal
            // does not.
            EXPECT_EQ(MemoryAllocationRequests(), 5);
        }
        EXPECT_TRUE(made[0] && made[1]);
        Handle after = HandleNew(8);
        EXPECT_TRUE(after) << "switching the mode off lets every request through";
        made.push_back(after);
        for (Handle h : made)
            if (h) HandleDispose(h);
        HandleDispose(grown);
    }
}

TEST(HandleMemory, ShrinkingNeverFailsWhenTheBlockCannotMove) {
    // Tests move every unlocked block on each resize; with no storage for the move, a
    // shrink still cuts the block in place (callers count entries by the size).
    Handle h = HandleNew(16);
    ASSERT_TRUE(h);
    memcpy(*h, "abcdefghijklmnop", 16);
    {
        // Every request fails from the first on, so the resizes below can succeed only inside the
        // 16 bytes already held: 4 and 8 fit, 32 does not.
        FaultGuard guard(1, true);
        EXPECT_EQ(HandleResize(h, 4), noErr);
        EXPECT_EQ(HandleSize(h), 4);
        EXPECT_EQ(memcmp(*h, "abcd", 4), 0);
        EXPECT_EQ(HandleResize(h, 8), noErr) << "back within the block's own room";
        EXPECT_EQ(HandleResize(h, 32), memFullErr) << "growth past it needs new storage";
        EXPECT_EQ(HandleSize(h), 8);
    }
    HandleDispose(h);
}

TEST(HandleMemory, DisposedHandlesAreNotReachedThroughReusedEntries) {
    Handle a = HandleNew(4);
    HandleDispose(a);
    Handle b = HandleNew(4);
    EXPECT_NE(a, b) << "the reused entry carries a new generation";
    // The stale handle reads as size 0 with a null pointer instead of reaching the block that b
    // now owns.
    EXPECT_FALSE(HandleIsValid(a));
    EXPECT_EQ(HandleSize(a), 0);
    EXPECT_EQ(*a, nullptr);
    HandleDispose(b);
}

TEST(PointerMemory, SizesAndClearingDispose) {
    void* p = PtrNewClear(40);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(PtrSize(p), 40);
    EXPECT_EQ(static_cast<uint8_t*>(p)[39], 0);
    PtrDisposeClear(&p);
    EXPECT_EQ(p, nullptr);
    PtrDisposeClear(&p);
}

TEST(MemoryErrors, RaiseAndReport) {
    MemoryErrorRaise(memFullErr);
    // The raised error stays readable until the successful HandleNew below resets it to noErr.
    EXPECT_EQ(MemoryErrorCheck(0), memFullErr);
    EXPECT_EQ(ReportOsError(ioErr), ioErr);
    EXPECT_EQ(LastReportedOsError(), ioErr);
    Handle h = HandleNew(1);
    EXPECT_EQ(MemoryErrorCheck(1), noErr);
    HandleDispose(h);
}

}  // namespace

// The memory the system can give counts what the kernel can reclaim (its page cache), not
// only free memory: on a busy machine free memory alone is a small part of it.
TEST(SystemMemory, AvailableMemoryIsTheKernelsEstimate) {
    std::FILE* f = std::fopen("/proc/meminfo", "r");
    if (!f) GTEST_SKIP() << "no /proc/meminfo";
    char line[128];
    long long kib = -1;
    // On other lines the literal prefix does not match and sscanf stores nothing, so kib stays -1
    // if the entry is absent.
    while (std::fgets(line, sizeof line, f))
        if (std::sscanf(line, "MemAvailable: %lld kB", &kib) == 1) break;
    std::fclose(f);
    if (kib < 0) GTEST_SKIP() << "the kernel gives no estimate";
    // The kernel reports KiB, hence the factor 1024; the slack is 256 MiB either way.
    const int64_t kernel = int64_t(kib) * 1024, slack = int64_t(256) << 20;  // memory moves between the reads
    EXPECT_NEAR(double(SystemMemoryAvailable()), double(kernel), double(slack));
    const MemoryStatus status = SystemMemoryStatus();
    EXPECT_GE(status.availablePageFile + slack, kernel);
    EXPECT_LE(status.availablePageFile, status.totalPageFile);
}
