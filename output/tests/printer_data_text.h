// The text of a printer data record for the tests, "<none>" for id 0 or a missing record.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "toolbox/block_store.h"

inline std::string storeText(Handle store, uint16_t id) {
    const int32_t size = BlockStoreRecordSize(store, id);
    if (id == 0 || size <= 0) return "<none>";
    std::vector<char> bytes(static_cast<size_t>(size));
    BlockStoreRead(store, id, 0, size, bytes.data());
    return std::string(bytes.data(), strnlen(bytes.data(), bytes.size()));
}
