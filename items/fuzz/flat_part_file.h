// A document file of one part held as a flat byte string, for tests and the fuzz target
// of the spread-and-item part: bytes are stored as they are, a handle as its 32-bit size
// and its bytes (a null handle as size 0). Reads past the end fail with eofErr. Only the
// operations the item part stream uses do anything.
#pragma once

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fileformat/document_file.h"

// Keeps everything in one vector: writes append at its end, while reads copy from position and
// move it forward, so the two do not affect each other and what was written can be read back from
// the start. Part ids and tags are ignored. Code may also fill bytes directly before reading, as
// the fuzz target does. Position must never exceed bytes.size(), because the remaining length is
// found by an unsigned subtraction.
class FlatPartFile : public DocumentFile {
public:
    std::vector<uint8_t> bytes;
    size_t position = 0;

    OSErr writeBytes(int32_t, int32_t n, const void* source, int32_t) override {
        if (n < 0) return paramErr;
        const auto* at = static_cast<const uint8_t*>(source);
        if (n > 0) bytes.insert(bytes.end(), at, at + n);
        return noErr;
    }
    OSErr readBytes(int32_t, int32_t n, void* destination) override {
        // A read that does not fit copies nothing and leaves position where it was.
        if (n < 0 || static_cast<size_t>(n) > bytes.size() - position) return eofErr;
        if (n > 0) std::memcpy(destination, bytes.data() + position, static_cast<size_t>(n));
        position += static_cast<size_t>(n);
        return noErr;
    }
    OSErr writeHandle(int32_t part, Handle h, int32_t tag, int) override {
        // Null and empty handles are stored alike, as four zero bytes. A handle of 3 bytes takes
        // 7: the size in the host's byte order, then the contents.
        const int32_t size = h ? HandleSize(h) : 0;
        writeBytes(part, 4, &size, tag);
        return size ? writeBytes(part, size, *h, tag) : OSErr(noErr);
    }
    OSErr readHandle(int32_t part, Handle* h, int) override {
        int32_t size = 0;
        if (OSErr err = readBytes(part, 4, &size)) return err;
        // The stored size is compared with the bytes left before anything is allocated, so a huge
        // or negative size costs no memory. On this error the four size bytes have been consumed
        // and *h is untouched.
        if (size < 0 || static_cast<size_t>(size) > bytes.size() - position) return eofErr;
        Handle read = HandleNew(size);
        if (!read) return memFullErr;
        readBytes(part, size, size ? *read : nullptr);
        // A caller that passes null skips the stored handle: position still moves past it and the
        // copy is freed. A stored size of 0 comes back as an empty handle, not as null.
        if (h) *h = read;
        else HandleDispose(read);
        return noErr;
    }

    std::unique_ptr<DocumentFile> duplicate() override { return nullptr; }
    std::string fileSpec() override { return {}; }
    void fileClosed() override {}
    void startBackgroundReading() override {}
    int32_t newPartId() override { return 2; }
    OSErr skipBytes(int32_t, int32_t) override { return paramErr; }
    OSErr createPart(int32_t, int32_t, bool) override { return noErr; }
    OSErr openPart(int32_t) override { return noErr; }
    OSErr closePart(int32_t) override { return noErr; }
    OSErr deletePart(int32_t) override { return noErr; }
    OSErr flush() override { return noErr; }
    OSErr discardTemporaryParts() override { return noErr; }
    void getPartPosition(int32_t, RunPosition*) override {}
    void setPartPosition(int32_t, const RunPosition*) override {}
    int16_t setReferenceNumber(int16_t) override { return 0; }
    int16_t referenceNumber() override { return 0; }
    OSErr readBlock(int32_t, void*) override { return paramErr; }
    OSErr writeBlock(int32_t, const void*, int32_t*) override { return paramErr; }
    OSErr allocateBlock(int32_t*) override { return paramErr; }
    OSErr freeBlock(int32_t) override { return paramErr; }
    uint8_t* blockPointer(int32_t) override { return nullptr; }
    bool adoptBlockBuffer(int32_t, Handle) override { return false; }
    Handle takeBlockBuffer(int32_t) override { return nullptr; }
    bool isLittleEndian() override { return true; }
    int32_t rootPartId() override { return 2; }
    // Has to agree with blockShift: 1 << 12 is 4096.
    int32_t blockSize() override { return 4096; }
    int16_t blockShift() override { return 12; }
};
