/*
 * Every operation takes the recursive lock, checks that there is a backend and that the arguments
 * are usable, and then forwards to the backend. Skipping reads and allocation are built here from
 * several backend calls, which the lock keeps together as one step for other threads.
 */
#include "fileformat/file_access.h"

#include "fileformat/handle_file.h"
#include "fileformat/ref_num_file.h"
#include "toolbox/files.h"

FileAccess::FileAccess(int16_t ref) : kind_(kRefNum), backend_(std::make_unique<RefNumFile>(ref)) {}

FileAccess::FileAccess(Handle image) : kind_(kHandle), backend_(std::make_unique<HandleFile>(image)) {}

FileAccess::FileAccess(std::unique_ptr<FileBackend> backend, Kind kind) : kind_(kind), backend_(std::move(backend)) {}

FileAccess::FileAccess(const FileAccess& other) : kind_(other.kind_) {
    // Locking the original keeps other threads from writing between the settling and the cloning.
    // The copy gets a new lock of its own.
    FileLock guard(const_cast<FileAccess&>(other).lock_);
    // The copy reads the file itself, so it must hold what the original has written.
    if (other.backend_) {
        other.backend_->settle();
        backend_ = other.backend_->clone();
    }
}

OSErr FileAccess::setPosition(int16_t mode, int32_t offset) {
    FileLock guard(lock_);
    return backend_ ? backend_->setPosition(mode, offset) : OSErr(ioErr);
}

OSErr FileAccess::getPosition(int32_t* position) {
    FileLock guard(lock_);
    return backend_ ? backend_->getPosition(position) : OSErr(ioErr);
}

OSErr FileAccess::read(int32_t* count, void* buffer) {
    FileLock guard(lock_);
    if (!backend_ || !backend_->isOpen()) return fnOpnErr;
    if (*count < 0) return paramErr;
    if (buffer) return backend_->read(count, buffer);
    // Without a buffer the distance is measured from the position before and after the move. If
    // the backend stops at the end of the file, skipping 20 bytes from position 90 of 100 sets
    // count to 10 and passes on the error of the move.
    int32_t before = 0, after = 0;
    if (OSErr err = backend_->getPosition(&before)) {
        *count = 0;
        return err;
    }
    OSErr moved = backend_->setPosition(kFromMark, *count);
    if (OSErr err = backend_->getPosition(&after)) {
        // The distance is unknown here, so the old position is put back and the skip counts as
        // nothing moved.
        backend_->setPosition(kFromStart, before);
        *count = 0;
        return err;
    }
    *count = after - before;
    return moved;
}

OSErr FileAccess::write(int32_t* count, const void* buffer) {
    FileLock guard(lock_);
    if (!backend_ || !backend_->isOpen()) return fnOpnErr;
    if (*count < 0 || !buffer) return paramErr;
    return backend_->write(count, buffer);
}

OSErr FileAccess::getSize(int32_t* size) {
    FileLock guard(lock_);
    return backend_ ? backend_->getSize(size) : OSErr(ioErr);
}

OSErr FileAccess::setSize(int32_t size) {
    FileLock guard(lock_);
    // Zero is refused too, so a file cannot be emptied through this call.
    if (size <= 0) return paramErr;
    return backend_ ? backend_->setSize(size) : OSErr(ioErr);
}

OSErr FileAccess::allocate(int32_t* count) {
    FileLock guard(lock_);
    if (!backend_ || !backend_->isOpen()) return fnOpnErr;
    if (*count < 0) return paramErr;
    int32_t size = 0, grown = 0;
    if (OSErr err = backend_->getSize(&size)) return err;
    // The sum is taken in 64 bits because sizes are 32-bit and adding first could overflow.
    if (int64_t(size) + *count > INT32_MAX) return ioErr;
    if (OSErr err = backend_->setSize(size + *count)) return err;
    // The size is read back so that count reports the real growth. If that fails, the file is set
    // back to its old size.
    if (OSErr err = backend_->getSize(&grown)) {
        backend_->setSize(size);
        *count = 0;
        return err;
    }
    *count = grown - size;
    return noErr;
}

bool FileAccess::isOpen() {
    FileLock guard(lock_);
    return backend_ && backend_->isOpen();
}

OSErr FileAccess::settle() {
    FileLock guard(lock_);
    return backend_ ? backend_->settle() : OSErr(noErr);
}

OSErr FileAccess::sync() {
    FileLock guard(lock_);
    return backend_ ? backend_->sync() : OSErr(noErr);
}
