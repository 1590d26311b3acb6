/*
 * Takes a block from the item pools and turns any exception on the way, a null size included, into
 * one ApiError.
 */
#include "items/item_allocator.h"

#include "items/item_pool.h"
#include "toolbox/api_error.h"

void* allocateItemObject(const uint32_t* size) {
    try {
        if (!size) throw std::bad_alloc();
        return takeItemBlock(*size);
    } catch (...) {
        ErrorInfo info;
        info.code = kItemAllocationFailed;
        throw ApiError(info);
    }
}
