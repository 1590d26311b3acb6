// Lists of free block numbers kept in descending order (the smallest at the end), as both
// block layouts keep them: taking the lowest run and inserting a freed range.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

// Takes up to wanted consecutive blocks from the end of the list; answers how many were
// taken (0 for an empty list) and sets first to the first of them.
inline int32_t takeLowestRun(std::vector<int32_t>& list, int32_t wanted, int32_t* first) {
    int32_t taken = 0;
    while (taken < wanted && !list.empty()) {
        int32_t b = list.back();
        if (taken > 0 && b != *first + taken) break;
        if (taken == 0) *first = b;
        list.pop_back();
        ++taken;
    }
    return taken;
}

// Where firstBlock goes in the list: the first index whose entry is <= firstBlock.
inline size_t freeListIndex(const std::vector<int32_t>& list, int32_t firstBlock) {
    return static_cast<size_t>(std::lower_bound(list.begin(), list.end(), firstBlock, std::greater<int32_t>()) -
                               list.begin());
}

// Inserts firstBlock .. firstBlock + count - 1 at index i, keeping the order (may throw
// std::bad_alloc).
inline void insertFreeRange(std::vector<int32_t>& list, size_t i, int32_t firstBlock, int32_t count) {
    std::vector<int32_t> range(static_cast<size_t>(count));
    for (int32_t k = 0; k < count; ++k) range[k] = firstBlock + count - 1 - k;
    list.insert(list.begin() + static_cast<ptrdiff_t>(i), range.begin(), range.end());
}
