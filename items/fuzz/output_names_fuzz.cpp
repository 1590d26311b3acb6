// Fuzz target: an item's stored output names and plain name read from arbitrary bytes.
// The first byte picks the block ('Beos' with its marker, or 'Vnam', converted first from
// its version-C form when bit 1 is set); the rest is the block. Every read either gives a
// record whose strings end inside it or gives none.
#include <cstdint>
#include <cstring>
#include <vector>

#include "items/item_object.h"
#include "items/output_names.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 1 << 16) return 0;
    ItemObject item(kItemTextBox, -1);
    item.itemId = 4711;
    const std::vector<uint8_t> block(data + 1, data + size);
    if (data[0] & 1) {
        item.moduleData[kPlainNameCode] = block;
        if (data[0] & 2) {
            Handle old = HandleNew(static_cast<int32_t>(block.size()));
            if (!block.empty()) std::memcpy(*old, block.data(), block.size());
            if (convertVersionCPlainName(old) == noErr) {
                if (HandleSize(old) != 32 || (*old)[31] != 0) __builtin_trap();
                item.moduleData[kPlainNameCode].assign(*old, *old + 32);
            }
            HandleDispose(old);
        }
        char out[kPlainNameRoom];
        itemPlainName(&item, out);
        return 0;
    }
    item.moduleData[kOutputNameCode] = block;
    Handle record = loadOutputName(&item);
    OutputNames names;
    if (record && readOutputNames(record, &names)) {
        // What was read stores and reads back unchanged.
        storeOutputName(&item, record);
        Handle again = loadOutputName(&item);
        if (!outputNameRecordsEqual(record, again)) __builtin_trap();
        HandleDispose(again);
    }
    HandleDispose(record);
    return 0;
}
