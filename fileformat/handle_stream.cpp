/*
 * Serialises values into a growable memory block and reads them back through one cursor, count_,
 * which is both the write and the read position, so a caller rewinds between the two. Writes check
 * the capacity and call grow; reads pass requireReadable, which throws before the cursor moves.
 * Texts and handles are stored as a length followed by their bytes. Who frees the handle hangs on
 * ownsHandle_, which is set when grow or reset makes a new handle and cleared when fitHandleToData
 * gives one away.
 */
#include "fileformat/handle_stream.h"

#include <cstring>

#include "fileformat/byte_order.h"
#include "fileformat/file_error.h"

namespace {
const char kSource[] = "handle_stream";
}

HandleStream::HandleStream(int32_t initialSize, int32_t growthStep)
    : handle_(HandleNew(initialSize < 0 ? 0 : initialSize)), growthStep_(growthStep < 0 ? 0 : growthStep),
      ownsHandle_(true) {
    if (!handle_) throw 0;
    capacity_ = HandleSize(handle_);
}

HandleStream::HandleStream(Handle handle, bool ownsHandle) : handle_(handle) {
    // With no handle the growth step is 0, so the first write allocates exactly the bytes it
    // needs.
    if (!handle_) {
        growthStep_ = 0;
        return;
    }
    capacity_ = HandleSize(handle_);
    ownsHandle_ = ownsHandle;
}

HandleStream::~HandleStream() {
    if (ownsHandle_ && handle_) HandleDispose(handle_);
}

void HandleStream::grow(int32_t n) {
    // Summed in 64 bits so that the limit test sees the true total. Capacity 64, 10 more bytes and
    // a step of 64 ask for 138 bytes.
    int64_t wanted = int64_t{capacity_} + n + growthStep_;
    if (wanted > INT32_MAX) throw 0;
    if (!handle_) {
        // An empty stream over no handle starts one of its own.
        handle_ = HandleNew(static_cast<int32_t>(wanted));
        if (!handle_) throw 0;
        ownsHandle_ = true;
    } else {
        HandleSetSize(handle_, static_cast<int32_t>(wanted));
        if (MemoryLastError() != noErr) throw 0;
    }
    capacity_ = static_cast<int32_t>(wanted);
}

void HandleStream::writeBytes(const void* source, int32_t n) {
    if (n <= 0) return;
    if (int64_t{count_} + n > capacity_) grow(n);
    memcpy(cursor(), source, static_cast<size_t>(n));
    count_ += n;
}

void HandleStream::requireReadable(int32_t n) const {
    // The bytes of the handle bound every read, also when the handle was given to us.
    int32_t available = handle_ ? HandleSize(handle_) - count_ : 0;
    if (n < 0 || n > available) throw FileErrorB(eofErr, kSource, __LINE__);
}

void HandleStream::readBytes(void* destination, int32_t n) {
    requireReadable(n);
    if (n == 0) return;
    memcpy(destination, cursor(), static_cast<size_t>(n));
    count_ += n;
}

void HandleStream::skip(int32_t n) {
    requireReadable(n);
    count_ += n;
}

void HandleStream::rewind() { count_ = 0; }

void HandleStream::reset() {
    if (ownsHandle_ && handle_) HandleDispose(handle_);
    handle_ = HandleNew(0);
    if (!handle_) throw 0;
    ownsHandle_ = true;
    capacity_ = 0;
    rewind();
}

Handle HandleStream::fitHandleToData() {
    Handle result = handle_;
    if (handle_) {
        if (HandleSize(handle_) != count_) {
            // The cut is made on the handle in use before a copy is taken, so a borrowed handle is
            // shortened as well.
            HandleSetSize(handle_, count_);
            if (MemoryLastError() != noErr) throw 0;
            capacity_ = count_;
        }
        if (!ownsHandle_ && HandleDuplicate(&result) != noErr) throw 0;
    }
    // The handle is the caller's now (or stays its owner's): forget it before reset.
    ownsHandle_ = false;
    reset();
    return result;
}

void HandleStream::writeValue(const void* source, int width) {
    if (width != 1 && width != 2 && width != 4 && width != 8) return;
    int32_t room = capacity_ - count_;
    // Fewer than 4 spare bytes lead to growth even for a narrow value: at capacity 64 and count
    // 61, a single byte grows a stream with step 64 to 129.
    if (room < 4 || room < width) grow(width);
    storeLittleEndian(source, width, cursor());
    count_ += width;
}

void HandleStream::readValue(void* destination, int width) {
    // Other widths are ignored silently, leaving the destination and the cursor alone.
    if (width != 1 && width != 2 && width != 4 && width != 8) return;
    requireReadable(width);
    loadLittleEndian(cursor(), width, destination);
    count_ += width;
}

TypedStream& HandleStream::writeInteger(const void* v, int width) {
    int32_t room = capacity_ - count_;
    if (room < (width == 8 ? 8 : 4)) grow(width);
    storeLittleEndian(v, width, cursor());
    count_ += width;
    return *this;
}

TypedStream& HandleStream::readInteger(void* v, int width) {
    readValue(v, width);
    return *this;
}

TypedStream& HandleStream::write(const char* text) {
    int32_t n = text ? static_cast<int32_t>(strlen(text)) : 0;
    write(n);
    writeBytes(text, n);
    return *this;
}

int32_t HandleStream::readTextLength() {
    int32_t n = 0;
    int32_t start = count_;
    read(n);
    if (n < 0 || n > HandleSize(handle_) - count_) {
        // Back to before the length, so that a failed read consumes nothing.
        count_ = start;
        throw FileErrorB(eofErr, kSource, __LINE__);
    }
    return n;
}

TypedStream& HandleStream::read(CTextBuffer buffer) {
    int32_t start = count_;
    int32_t n = readTextLength();
    // The terminating NUL needs a place too: a buffer of capacity 8 takes at most 7 characters.
    if (!buffer.text || n >= buffer.capacity) {
        count_ = start;
        throw FileErrorB(paramErr, kSource, __LINE__);
    }
    readBytes(buffer.text, n);
    buffer.text[n] = 0;
    return *this;
}

TypedStream& HandleStream::read(char*& text) {
    int32_t n = readTextLength();
    // The caller must free the array with delete[]. The length was checked already, so readBytes
    // does not throw here and lose it.
    text = new char[static_cast<size_t>(n) + 1];
    readBytes(text, n);
    text[n] = 0;
    return *this;
}

TypedStream& HandleStream::write(Handle h) {
    // Null and empty handles both store a length of 0, which read(Handle&) gives back as null.
    int32_t n = h ? HandleSize(h) : 0;
    write(n);
    if (n == 0) return *this;
    if (int64_t{count_} + n > capacity_) grow(n);
    // Take the source's address only after growing, which may move blocks.
    memcpy(cursor(), *h, static_cast<size_t>(n));
    count_ += n;
    return *this;
}

TypedStream& HandleStream::read(Handle& h) {
    int32_t start = count_;
    int32_t n = 0;
    read(n);
    h = nullptr;
    // A length below 1 counts as read: the cursor stays behind it.
    if (n < 1) return *this;
    if (n > HandleSize(handle_) - count_) {
        count_ = start;
        throw FileErrorB(eofErr, kSource, __LINE__);
    }
    h = HandleNew(n);
    if (!h) {
        // Nothing could be made: the bytes stay unread.
        count_ = start;
        return *this;
    }
    readBytes(*h, n);
    return *this;
}
