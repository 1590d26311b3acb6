// Fuzz target: a module data list read from arbitrary stored bytes. The first byte
// chooses the byte order; the rest is the stored form. A refused form leaves the list as
// it was; an accepted one packs to a form that reads back to an equal list.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "text/stories/module_data_lists.h"
#include "toolbox/memory.h"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 1 << 16) return 0;
    const ByteOrderWord order = (data[0] & 1) ? kBigEndianOrder : kLittleEndianOrder;
    Handle stored = HandleNew(int32_t(size - 1));
    if (size > 1) std::memcpy(*stored, data + 1, size - 1);
    ModuleDataList list;
    ModuleDataEntry marker;
    marker.moduleId = 0x41424300;
    marker.flags = 1;
    list.append(marker);
    const ModuleDataList before = list;
    const int32_t result = readModuleDataList(list, stored, 70, order);
    if (result != noErr) {
        check(moduleDataListsEqual(list, before));
    } else {
        Handle packed = packModuleDataList(list, 70);
        ModuleDataList back;
        check(readModuleDataList(back, packed, 70, kLittleEndianOrder) == noErr);
        check(moduleDataListsEqual(back, list));
        HandleDispose(packed);
    }
    HandleDispose(stored);
    return 0;
}
