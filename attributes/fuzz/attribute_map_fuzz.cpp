// Fuzz target: an attribute map read from arbitrary bytes. Every read either succeeds,
// leaving entries whose kinds are their keys, or throws a read error; a map that was
// read writes and reads back to the same entries.
#include <cstdint>
#include <cstring>
#include <vector>

#include "attributes/attribute_map.h"
#include "fileformat/file_error.h"
#include "fileformat/handle_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 16) return 0;
    Handle bytes = HandleNew(static_cast<int32_t>(size));
    if (!bytes) return 0;
    if (size) std::memcpy(*bytes, data, size);
    HandleStream in(bytes, true);
    AttributeMap map;
    try {
        map.read(in);
    } catch (const FileErrorB&) {
        return 0;
    }
    std::vector<std::pair<ValueKind, AttributeId>> read;
    for (const AttributeMapEntry& e : map.entries()) {
        if (!e.second.entry || e.second.entry->kind != e.first) __builtin_trap();
        read.emplace_back(e.first, e.second.entry->getId());
    }
    HandleStream out(0, 64);
    map.write(out);
    HandleStream again(out.fitHandleToData(), true);
    AttributeMap back;
    back.read(again);
    std::vector<std::pair<ValueKind, AttributeId>> reread;
    for (const AttributeMapEntry& e : back.entries()) reread.emplace_back(e.first, e.second.entry->getId());
    if (reread != read) __builtin_trap();
    return 0;
}
