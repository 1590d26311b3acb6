// Linked objects for the tests of the Links container and dialog.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "toolbox/compound_file.h"
#include "toolbox/memory.h"

// A stored linked object: its "\1Ole" stream says so.
inline Handle linkBytes() {
    StorageNode root;
    root.isStorage = true;
    root.makeChild(u"\x01Ole", false).bytes = {1, 0, 0, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(writeCompoundFile(root, bytes));
    Handle h = HandleNew(int32_t(bytes.size()));
    std::memcpy(*h, bytes.data(), bytes.size());
    return h;
}
