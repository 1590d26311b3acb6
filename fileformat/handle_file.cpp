/*
 * Gives a memory handle the behaviour of an open file: reads and writes copy between the caller's
 * buffer and the block, at a position that only setPosition and setSize change. Each file
 * operation asks isOpen first and answers fnOpnErr when the handle cannot serve. Resizing may move
 * the block, so its address is taken from the handle again afterwards.
 */
#include "fileformat/handle_file.h"

#include <cstring>

#include "toolbox/files.h"

bool HandleFile::isOpen() const { return image_ && HandleIsValid(image_) && *image_ != nullptr; }

OSErr HandleFile::getPosition(int32_t* position) {
    if (!isOpen()) return fnOpnErr;
    *position = position_;
    return noErr;
}

OSErr HandleFile::getSize(int32_t* size) {
    if (!isOpen()) return fnOpnErr;
    *size = HandleSize(image_);
    return noErr;
}

OSErr HandleFile::setPosition(int16_t mode, int32_t offset) {
    if (!isOpen()) return fnOpnErr;
    int64_t position = position_;
    OSErr err = moveFilePosition(mode, offset, HandleSize(image_), &position);
    // The position is taken over even when an error comes back, so it ends up wherever
    // moveFilePosition left the local value.
    position_ = static_cast<int32_t>(position);
    return err;
}

// Reads and writes leave the position where it was; callers position before each transfer.
OSErr HandleFile::read(int32_t* count, void* buffer) {
    if (!isOpen()) return fnOpnErr;
    if (*count < 0) return paramErr;
    int32_t size = HandleSize(image_);
    OSErr err = noErr;
    // A read past the end is cut short: with 100 bytes, position 90 and a count of 20, ten bytes
    // are copied, count becomes 10 and eofErr is returned.
    if (int64_t(position_) + *count > size) {
        *count = size - position_;
        err = eofErr;
    }
    if (*count > 0) std::memcpy(buffer, *image_ + position_, static_cast<size_t>(*count));
    return err;
}

OSErr HandleFile::write(int32_t* count, const void* buffer) {
    if (!isOpen()) return fnOpnErr;
    if (*count < 0) return paramErr;
    OSErr err = noErr;
    int64_t end = int64_t(position_) + *count;
    if (end > HandleSize(image_)) {
        // When the handle cannot grow, the part that fits in the present size is still written,
        // with eofErr.
        if (end > INT32_MAX || HandleResize(image_, static_cast<int32_t>(end)) != noErr) {
            *count = HandleSize(image_) - position_;
            err = eofErr;
        }
    }
    if (*count > 0) std::memcpy(*image_ + position_, buffer, static_cast<size_t>(*count));
    return err;
}

OSErr HandleFile::setSize(int32_t size) {
    if (!isOpen()) return fnOpnErr;
    if (size < 0) return paramErr;
    const int32_t before = HandleSize(image_);
    if (OSErr err = HandleResize(image_, size)) return err;
    // What a file gains reads as zeros, as on disk, never as the memory's old contents.
    if (size > before) std::memset(*image_ + before, 0, static_cast<size_t>(size - before));
    if (position_ > size) position_ = size;
    return noErr;
}
