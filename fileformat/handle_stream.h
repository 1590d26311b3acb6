// HandleStream: a memory stream over a Handle that serialises typed values, least
// significant byte first, and reads them back; the stream may own its handle.
#pragma once

#include <cstdint>

#include "fileformat/typed_stream.h"
#include "toolbox/memory.h"

// Growing the handle throws the integer 0 when memory runs out; a read that would pass
// the bytes of the handle, or a text longer than its buffer, throws FileErrorB (-39 or
// -50) and reads nothing.
class HandleStream : public TypedStream {
public:
    static constexpr int32_t kDefaultGrowthStep = 64;

    // A new owned handle of initialSize bytes.
    HandleStream(int32_t initialSize, int32_t growthStep);
    // Over an existing handle (null: an empty stream with nothing to read).
    HandleStream(Handle handle, bool ownsHandle);
    ~HandleStream() override;
    HandleStream(const HandleStream&) = delete;
    HandleStream& operator=(const HandleStream&) = delete;

    void writeBytes(const void* source, int32_t n);
    void readBytes(void* destination, int32_t n);
    void skip(int32_t n);
    virtual void rewind();
    virtual void reset();
    // The handle cut to the bytes written, now the caller's (a copy when the stream did
    // not own it); the stream is left empty and ready again.
    Handle fitHandleToData();
    void writeValue(const void* source, int width);
    void readValue(void* destination, int width);

    TypedStream& write(const char* text) override;
    TypedStream& read(CTextBuffer buffer) override;
    TypedStream& write(char* text) override { return write(static_cast<const char*>(text)); }
    TypedStream& read(char*& text) override;
    TypedStream& write(Handle h) override;
    TypedStream& read(Handle& h) override;
    using TypedStream::write;
    using TypedStream::read;

    Handle handle() const { return handle_; }
    int32_t capacity() const { return capacity_; }
    int32_t count() const { return count_; }
    int32_t growthStep() const { return growthStep_; }
    bool ownsHandle() const { return ownsHandle_; }

protected:
    TypedStream& writeInteger(const void* v, int width) override;
    TypedStream& readInteger(void* v, int width) override;

private:
    // Grows by n + the growth step.
    void grow(int32_t n);
    // Makes sure n more bytes lie in the handle, else throws FileErrorB.
    void requireReadable(int32_t n) const;
    // A text length read from the stream, checked against the bytes that remain.
    int32_t readTextLength();
    uint8_t* cursor() const { return *handle_ + count_; }

    Handle handle_;
    int32_t capacity_ = 0;
    int32_t count_ = 0;
    int32_t growthStep_ = kDefaultGrowthStep;
    bool ownsHandle_ = false;
};
