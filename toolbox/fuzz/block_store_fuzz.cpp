// Fuzz target of opening a block store image: any bytes open or are refused, and every
// record of an opened store lies inside the block and reads back.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "toolbox/block_store.h"

namespace {
int32_t touch(BlockStoreSwapRequest* r) {
    if (int64_t(r->offset) > HandleSize(r->store)) abort();
    return 0;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1 << 20)) return 0;
    Handle h = HandleNew(int32_t(size));
    if (!h) return 0;
    if (size) memcpy(*h, data, size);
    if (BlockStoreOpen(h, touch) == noErr) {
        if (!BlockStoreValid(h)) abort();
        BlockStoreHeader head = readRecord<BlockStoreHeader>(*h, false);
        for (uint32_t i = 0; i < head.count; ++i) {
            BlockStoreEntry e = readRecord<BlockStoreEntry>(*h + sizeof head + i * sizeof e, false);
            std::vector<uint8_t> out(e.size);
            if (BlockStoreRead(h, e.id, 0, int32_t(e.size), out.data()) != noErr) abort();
        }
        uint16_t id;
        if (BlockStoreNewRecord(h, 16, 7, &id) == noErr && !BlockStoreValid(h)) abort();
    }
    HandleDispose(h);
    return 0;
}
