// Fuzz target of the compound-file reader: any bytes are read or refused, and a tree read
// writes out and reads back equal.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "toolbox/compound_file.h"

namespace {
bool namesFit(const StorageNode& node) {
    if (node.name.size() > 31) return false;
    for (const StorageNode& c : node.children)
        if (!namesFit(c)) return false;
    return true;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1 << 20)) return 0;
    StorageNode root;
    if (!readCompoundFile(data, size, root)) return 0;
    if (!root.isStorage) abort();
    std::vector<uint8_t> bytes;
    if (!writeCompoundFile(root, bytes)) {
        if (namesFit(root)) abort();
        return 0;
    }
    StorageNode again;
    if (!readCompoundFile(bytes.data(), bytes.size(), again)) abort();
    again.name = root.name;
    if (!(again == root)) abort();
    return 0;
}
