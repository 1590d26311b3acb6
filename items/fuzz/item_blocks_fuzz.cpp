// Fuzz target: an item-list block and a stored text-chain numbering read from arbitrary
// bytes. The first byte picks the list's letter and byte order and whether the bytes are
// read as a numbering instead; the rest is the block. Every read either succeeds or
// answers an error, and leaves the items consistent.
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "items/item_chains.h"
#include "items/item_list.h"
#include "items/item_object.h"
#include "items/item_reference.h"

namespace {
constexpr int32_t kFuzzDocument = 31337;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 1 << 16) return 0;
    const uint8_t options = data[0];
    Handle block = HandleNew(static_cast<int32_t>(size - 1));
    if (!block) return 0;
    if (size > 1) std::memcpy(*block, data + 1, size - 1);
    if (options & 4) {
        // A spread of three text boxes receives the numbering.
        SpreadRecord spread;
        for (int i = 0; i < 3; ++i) spread.appendItem(new ItemObject(kItemTextBox));
        TextChainNumbering numbering;
        numbering.read(&spread, block);
        for (ItemObject* at = spread.firstItem; at; at = at->next) at->nextBox = at->previousBox = nullptr;
    } else {
        std::vector<std::unique_ptr<ItemObject>> items;
        for (int32_t id = 1; id <= 3; ++id) {
            items.push_back(std::make_unique<ItemObject>(kItemPictureBox, kFuzzDocument));
            registerItemId(items.back().get(), kFuzzDocument, id);
        }
        ItemOwnerBlock list(0, 0);
        readItemList(list, kFuzzDocument, block, (options & 1) ? kItemListFormC : kItemListFormD,
                     (options & 2) ? kHostByteOrderWord : 0x4D4D);
        while (!list.members.empty()) removeFromItemList(list, list.members.front());
    }
    HandleDispose(block);
    return 0;
}
