#include "toolbox/system_memory.h"

#include <sys/statvfs.h>
#include <sys/sysinfo.h>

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

}  // namespace

int64_t SystemMemoryAvailable() {
    struct sysinfo info;
    if (sysinfo(&info) != 0) return 0;
    return int64_t(info.freeram + info.bufferram) * info.mem_unit;
}

MemoryStatus SystemMemoryStatus() {
    if (statusOverride()) return *statusOverride();
    struct sysinfo info;
    if (sysinfo(&info) != 0) return {};
    const int64_t unit = info.mem_unit;
    return {int64_t(info.totalram + info.totalswap) * unit,
            int64_t(info.freeram + info.bufferram + info.freeswap) * unit};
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
