// How much physical memory the system has free for the program, the memory status that
// storage checks read, and the free space of the volume that holds scratch files. Tests
// may set the status and the free space.
#pragma once

#include <cstdint>

// The memory in bytes the system can give without swapping (free memory and what the
// kernel can reclaim); 0 when the system does not say.
int64_t SystemMemoryAvailable();
// The machine's physical memory in bytes (pages times page size, in 64 bits); 0 when the
// system does not say.
int64_t SystemPhysicalMemory();

// The total and available sizes of the page file the system reports (from sysinfo: RAM
// and swap together, available counting the memory the kernel can give without swapping
// (its estimate, page cache included) and free swap).
struct MemoryStatus {
    int64_t totalPageFile = 0;
    int64_t availablePageFile = 0;
};
MemoryStatus SystemMemoryStatus();
// The free bytes of the volume that holds the program's scratch files (statvfs of the
// temporary directory); 0 when it cannot be asked.
int64_t ScratchVolumeFreeSpace();

// Tests: fixed answers instead of the system's (null: the system again).
void SetMemoryStatusForTesting(const MemoryStatus* status);
void SetScratchFreeSpaceForTesting(const int64_t* bytes);
