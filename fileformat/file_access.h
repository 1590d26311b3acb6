// The thread-safe front of a document file's bytes: one owned FileBackend (a file by
// reference number or a file image in a Handle) and the lock that also guards the
// whole BlockStream built on it.
#pragma once

#include <memory>
#include <mutex>

#include "fileformat/file_backend.h"
#include "toolbox/memory.h"

class FileAccess {
public:
    enum Kind : int32_t { kRefNum = 1, kHandle = 3 };

    explicit FileAccess(int16_t ref);
    explicit FileAccess(Handle image);
    // Over a backend of the caller's (a wrapper of one of the two kinds, in tests).
    FileAccess(std::unique_ptr<FileBackend> backend, Kind kind);
    FileAccess(const FileAccess& other);
    FileAccess& operator=(const FileAccess&) = delete;

    OSErr setPosition(int16_t mode, int32_t offset);
    OSErr getPosition(int32_t* position);
    // A null buffer skips count bytes and sets count to the distance moved.
    OSErr read(int32_t* count, void* buffer);
    OSErr write(int32_t* count, const void* buffer);
    OSErr getSize(int32_t* size);
    OSErr setSize(int32_t size);
    // Grows the file by count bytes and sets count to the growth.
    OSErr allocate(int32_t* count);
    bool isOpen();
    // Makes the file itself hold every byte written through this front.
    OSErr settle();
    // Settles and makes the storage hold the file (to the disk).
    OSErr sync();
    Kind kind() const { return kind_; }

    // The backend itself, for the reference-number and page-cache controls; callers
    // hold the lock while they use it.
    FileBackend* backend() { return backend_.get(); }

    // Re-entrant for its holder, so a caller can hold it around a sequence of calls.
    std::recursive_mutex& lock() { return lock_; }

private:
    Kind kind_;
    std::unique_ptr<FileBackend> backend_;
    std::recursive_mutex lock_;
};

using FileLock = std::lock_guard<std::recursive_mutex>;
