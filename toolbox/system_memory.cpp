#include "toolbox/system_memory.h"

#include <sys/statvfs.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>

namespace {

std::optional<MemoryStatus>& statusOverride() {
    static std::optional<MemoryStatus> status;
    return status;
}

std::optional<int64_t>& freeSpaceOverride() {
    static std::optional<int64_t> bytes;
    return bytes;
}

// The memory that can be had without swapping: the kernel's estimate (free memory and
// the page cache and buffers it can reclaim), or free memory and buffers on a kernel that
// gives no estimate. The page cache is most of a busy machine's memory, so leaving it out
// would refuse work that fits.
int64_t availableRam(const struct sysinfo& info) {
    if (std::FILE* f = std::fopen("/proc/meminfo", "r")) {
        char line[128];
        long long kib = -1;
        while (std::fgets(line, sizeof line, f))
            if (std::sscanf(line, "MemAvailable: %lld kB", &kib) == 1) break;
        std::fclose(f);
        if (kib >= 0) return int64_t(kib) * 1024;
    }
    return int64_t(info.freeram + info.bufferram) * info.mem_unit;
}

}  // namespace

int64_t SystemMemoryAvailable() {
    struct sysinfo info;
    if (sysinfo(&info) != 0) return 0;
    return availableRam(info);
}

int64_t SystemPhysicalMemory() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0) return 0;
    return int64_t{pages} * int64_t{pageSize};
}

MemoryStatus SystemMemoryStatus() {
    if (statusOverride()) return *statusOverride();
    struct sysinfo info;
    if (sysinfo(&info) != 0) return {};
    const int64_t unit = info.mem_unit;
    return {int64_t(info.totalram + info.totalswap) * unit, availableRam(info) + int64_t(info.freeswap) * unit};
}

int64_t ScratchVolumeFreeSpace() {
    if (freeSpaceOverride()) return *freeSpaceOverride();
    const char* dir = std::getenv("TMPDIR");
    struct statvfs fs;
    if (statvfs(dir && *dir ? dir : "/tmp", &fs) != 0) return 0;
    return int64_t(fs.f_bavail) * int64_t(fs.f_frsize);
}

void SetMemoryStatusForTesting(const MemoryStatus* status) {
    statusOverride() = status ? std::optional<MemoryStatus>(*status) : std::nullopt;
}

void SetScratchFreeSpaceForTesting(const int64_t* bytes) {
    freeSpaceOverride() = bytes ? std::optional<int64_t>(*bytes) : std::nullopt;
}
