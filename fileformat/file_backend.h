// The backend interface of a FileAccess: a file by reference number or a file image in a
// Handle, with the toolbox's file calls. Backends are not thread-safe; FileAccess guards them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "toolbox/types.h"

// Moves a position by the toolbox's rules: mode 0 keeps it, 1 sets offset, 2 size + offset,
// 3 position + offset, others -50; a negative target stops at 0 with -40, one past the
// size stops at the size with -39.
inline OSErr moveFilePosition(int16_t mode, int64_t offset, int64_t size, int64_t* position) {
    int64_t target;
    switch (mode) {
    case 0: target = *position; break;
    case 1: target = offset; break;
    case 2: target = size + offset; break;
    case 3: target = *position + offset; break;
    default: return -50;
    }
    if (target < 0) {
        *position = 0;
        return -40;
    }
    if (target > size) {
        *position = size;
        return -39;
    }
    *position = target;
    return 0;
}

class FileBackend {
public:
    virtual ~FileBackend() = default;
    // Modes: 0 at the current position, 1 from the start, 2 from the end, 3 from the
    // current position.
    virtual OSErr setPosition(int16_t mode, int32_t offset) = 0;
    virtual OSErr getPosition(int32_t* position) = 0;
    virtual OSErr read(int32_t* count, void* buffer) = 0;
    virtual OSErr write(int32_t* count, const void* buffer) = 0;
    virtual OSErr getSize(int32_t* size) = 0;
    virtual OSErr setSize(int32_t size) = 0;
    virtual bool isOpen() const = 0;
    // Page-cache controls; backends without pages ignore them.
    virtual int32_t enablePaging() { return 0; }
    virtual void disablePaging() {}
    virtual void trimPages() {}
    // Where the file lives; empty for a file image.
    virtual std::string fileSpec() const { return {}; }
    virtual int16_t referenceNumber() const { return 0; }
    virtual int16_t swapReferenceNumber(int16_t) { return 0; }
    // Makes the file itself hold every byte written so far; backends that hold nothing back
    // answer 0.
    virtual OSErr settle() { return 0; }
    // Settles, then makes the storage itself hold the file (to the disk, for a file).
    virtual OSErr sync() { return settle(); }
    // A copy of the same dynamic type.
    virtual std::unique_ptr<FileBackend> clone() const = 0;
};
