// The transformation of stored handles by format letter: none for "C", zlib compression
// with a 16-byte trailer for "D". One handler per document file, one handle at a time.
#pragma once

#include <cstdint>
#include <memory>

#include "toolbox/memory.h"
#include "toolbox/record_layout.h"

// The trailer behind the zlib stream of a compressed handle.
// byteOrder is 'II' as written and read as stored; length is the uncompressed length.
#define COMPRESSION_TRAILER_FIELDS(FIELD)    \
    FIELD(byteOrder, 0, uint16_t, keep)      \
    FIELD(reserved1, 2, uint16_t, swap)      \
    FIELD(magic, 4, uint32_t, swap)          \
    FIELD(length, 8, uint32_t, swap)         \
    FIELD(reserved2, 12, uint32_t, swap)
GALLEY_RECORD(CompressionTrailer, 16, COMPRESSION_TRAILER_FIELDS)
constexpr uint32_t kCompressionMagic = 0x40374350;
// Handles shorter than this are stored as they are.
constexpr int32_t kCompressionThreshold = 500;

class FormatHandler {
public:
    virtual ~FormatHandler();
    virtual std::unique_ptr<FormatHandler> clone() const = 0;
    // Clears the state of one operation; called after every operation.
    virtual void reset();
    // May replace the bytes to store by the work handle; sets storedSize and compressed.
    virtual OSErr compress(Handle* handle, int32_t* storedSize, int mode, bool* compressed) = 0;
    // May replace the handle's bytes by their uncompressed form (the old bytes go to the
    // work handle, disposed by the cleanup).
    virtual OSErr decompress(Handle* handle, int mode) = 0;

    // Disposes the work handle and resets.
    void cleanup();
    // What the handles of one open may unpack to, all together (negative: no bound). A
    // reader sets it from the file's size, so that a small file cannot ask for gigabytes.
    void setExpansionBudget(int64_t bytes) { budget_ = bytes; }
    int64_t expansionBudget() const { return budget_; }
    Handle workHandle() const { return work_; }
    Handle* workHandleRef() { return &work_; }

protected:
    Handle work_ = nullptr;
    int64_t budget_ = -1;
};

class PlainFormatHandler : public FormatHandler {
public:
    std::unique_ptr<FormatHandler> clone() const override { return std::make_unique<PlainFormatHandler>(); }
    OSErr compress(Handle*, int32_t*, int, bool*) override { return 0; }
    OSErr decompress(Handle*, int) override { return 0; }
};

class CompressingFormatHandler : public FormatHandler {
public:
    std::unique_ptr<FormatHandler> clone() const override { return std::make_unique<CompressingFormatHandler>(); }
    void reset() override;
    OSErr compress(Handle* handle, int32_t* storedSize, int mode, bool* compressed) override;
    OSErr decompress(Handle* handle, int mode) override;

private:
    CompressionTrailer trailer_{};
};

// "C" gives a plain handler, "D" a compressing one, other letters null.
std::unique_ptr<FormatHandler> newFormatHandler(char letter);

// zlib result -> toolbox code.
OSErr mapCompressionResult(int zlibResult);
