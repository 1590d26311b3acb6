#include "toolbox/system_memory.h"

#include <sys/sysinfo.h>

int64_t SystemMemoryAvailable() {
    struct sysinfo info;
    if (sysinfo(&info) != 0) return 0;
    return int64_t(info.freeram + info.bufferram) * info.mem_unit;
}
