/*
 * Packs handles with zlib and unpacks them, using a trailer after the stream to recognise packed
 * data later. Both directions build their result in the work handle: compress leaves it there and
 * does not touch the caller's handle, while decompress swaps it into the caller's variable. The
 * format letter decides which handler is made.
 */
#include "fileformat/format_handler.h"

#include <zlib.h>

#include <cstring>

FormatHandler::~FormatHandler() { HandleDisposeClear(&work_); }

void FormatHandler::reset() {}

// The reset is virtual, so this also clears the trailer that a compressing handler remembers.
void FormatHandler::cleanup() {
    HandleDisposeClear(&work_);
    reset();
}

void CompressingFormatHandler::reset() { trailer_ = CompressionTrailer{}; }

OSErr mapCompressionResult(int result) {
    switch (result) {
    case Z_OK: return noErr;
    case Z_ERRNO: return -27;
    case Z_STREAM_ERROR:
    case Z_DATA_ERROR: return paramErr;
    case Z_MEM_ERROR:
    case Z_BUF_ERROR: return memFullErr;
    case Z_VERSION_ERROR: return -2;
    default: return ioErr;
    }
}

OSErr CompressingFormatHandler::compress(Handle* handle, int32_t* storedSize, int mode, bool* compressed) {
    // On this path neither the size nor the compressed flag is written, so the caller must set the
    // flag to false beforehand.
    if (mode == 0 || !handle || !*handle || *storedSize < kCompressionThreshold) return noErr;
    uLong n = static_cast<uLong>(*storedSize);
    // The output size is unknown until zlib has run, so the handle is made for the worst case plus
    // the trailer and shrunk afterwards.
    uLong bound = compressBound(n);
    if (bound + sizeof(CompressionTrailer) > INT32_MAX) return memFullErr;
    HandleDisposeClear(&work_);
    if (OSErr err = HandleNewInto(&work_, static_cast<int32_t>(bound + sizeof(CompressionTrailer)))) return err;
    uLongf out = bound;
    int z = compress2(*work_, &out, *(*handle), n, Z_DEFAULT_COMPRESSION);
    if (OSErr err = mapCompressionResult(z)) {
        HandleDisposeClear(&work_);
        return err;
    }
    int32_t total = static_cast<int32_t>(out + sizeof(CompressionTrailer));
    if (OSErr err = HandleResize(work_, total)) {
        HandleDisposeClear(&work_);
        return err;
    }
    trailer_ = CompressionTrailer{kLittleEndianOrder, 0, kCompressionMagic, static_cast<uint32_t>(n), 0};
    // The trailer directly follows the stream, at whatever offset that ends.
    writeRecord(trailer_, *work_ + out, false);
    *storedSize = total;
    *compressed = true;
    return noErr;
}

OSErr CompressingFormatHandler::decompress(Handle* handle, int mode) {
    if (mode == 0 || !handle || !*handle) return noErr;
    int32_t size = HandleSize(*handle);
    if (size < static_cast<int32_t>(sizeof(CompressionTrailer))) return noErr;
    const uint8_t* stored = *(*handle) + size - sizeof trailer_;
    // The order word is read unswapped first, because it tells whether the trailer has to be read
    // again with its fields swapped. Data too short for a trailer, or without a known order word
    // or the magic, is taken as stored plain and left alone.
    const uint16_t order = readRecord<CompressionTrailer>(stored, false).byteOrder;
    if (order != kBigEndianOrder && order != kLittleEndianOrder) return noErr;
    trailer_ = readRecord<CompressionTrailer>(stored, order == kBigEndianOrder);
    const uint32_t magic = trailer_.magic, length = trailer_.length;
    if (magic != kCompressionMagic) return noErr;  // stored uncompressed
    // zlib expands at most about 1,032 to 1: a larger length is a damaged trailer, and it
    // must not decide how much is allocated.
    int64_t compressedBytes = size - static_cast<int64_t>(sizeof trailer_);
    // For example, 100 compressed bytes may claim at most 103,264 bytes.
    if (length == 0 || length > INT32_MAX || int64_t(length) > compressedBytes * 1032 + 64) return paramErr;
    // A negative budget means no limit. Otherwise the budget shrinks with each handle, so it
    // bounds the total unpacked by this handler, and it is charged before the unpacking is tried.
    if (budget_ >= 0) {
        if (int64_t(length) > budget_) return eofErr;
        budget_ -= length;
    }
    HandleDisposeClear(&work_);
    if (OSErr err = HandleNewInto(&work_, static_cast<int32_t>(length))) return err;
    uLongf out = length;
    // zlib stops at the end of the stream, before the trailer. A stream longer or shorter
    // than the recorded length is damaged.
    int z = uncompress(*work_, &out, *(*handle), static_cast<uLong>(size));
    // Without this change a stream that overruns its recorded length would be reported as a lack
    // of memory instead of paramErr.
    if (z == Z_BUF_ERROR || (z == Z_OK && out != length)) z = Z_DATA_ERROR;
    if (OSErr err = mapCompressionResult(z)) {
        HandleDisposeClear(&work_);
        return err;
    }
    // The caller now owns the unpacked handle. The packed one stays in the work handle until the
    // next use or cleanup disposes of it, so the caller must not keep its old handle value.
    std::swap(*handle, work_);
    return noErr;
}

// Any other letter gives null, which the caller has to check.
std::unique_ptr<FormatHandler> newFormatHandler(char letter) {
    if (letter == 'C') return std::make_unique<PlainFormatHandler>();
    if (letter == 'D') return std::make_unique<CompressingFormatHandler>();
    return nullptr;
}
