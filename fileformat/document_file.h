// The interface through which everything reaches a document file: parts, keyed blocks,
// stored handles, byte order and reference number. BlockDocumentFile implements it for the
// block layout. Operations answer toolbox result codes and throw nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "fileformat/run_cache.h"
#include "toolbox/memory.h"

class DocumentFile {
public:
    virtual ~DocumentFile() = default;
    virtual std::unique_ptr<DocumentFile> duplicate() = 0;
    // Where the open file lives; empty for a file image.
    virtual std::string fileSpec() = 0;
    // Where the file this one is linked to lives; empty when it is linked to none (a file
    // of the block layout never is).
    virtual std::string linkedFileSpec() { return {}; }
    // Called right after the file's reference number was closed and set to 0.
    virtual void fileClosed() = 0;
    virtual void startBackgroundReading() = 0;
    virtual int32_t newPartId() = 0;
    virtual OSErr writeBytes(int32_t partId, int32_t byteCount, const void* source, int32_t tag) = 0;
    virtual OSErr readBytes(int32_t partId, int32_t byteCount, void* destination) = 0;
    virtual OSErr skipBytes(int32_t partId, int32_t byteCount) = 0;
    virtual OSErr createPart(int32_t partId, int32_t initialSize, bool keep) = 0;
    virtual OSErr openPart(int32_t partId) = 0;
    virtual OSErr closePart(int32_t partId) = 0;
    virtual OSErr deletePart(int32_t partId) = 0;
    virtual OSErr flush() = 0;
    virtual OSErr discardTemporaryParts() = 0;
    virtual void getPartPosition(int32_t partId, RunPosition* position) = 0;
    virtual void setPartPosition(int32_t partId, const RunPosition* position) = 0;
    virtual int16_t setReferenceNumber(int16_t ref) = 0;
    virtual int16_t referenceNumber() = 0;
    virtual OSErr readBlock(int32_t blockId, void* destination) = 0;
    virtual OSErr writeBlock(int32_t blockId, const void* source, int32_t* byteCount) = 0;
    virtual OSErr allocateBlock(int32_t* blockId) = 0;
    virtual OSErr freeBlock(int32_t blockId) = 0;
    virtual uint8_t* blockPointer(int32_t blockId) = 0;
    // Whether the file has a block of that id, without reading it.
    virtual bool hasBlock(int32_t blockId) { return blockPointer(blockId) != nullptr; }
    virtual bool adoptBlockBuffer(int32_t blockId, Handle buffer) = 0;
    virtual Handle takeBlockBuffer(int32_t blockId) = 0;
    virtual bool isLittleEndian() = 0;
    virtual int32_t rootPartId() = 0;
    // Writes bytes of the file's header, which lies before the parts; a file without a
    // header of its own answers paramErr.
    virtual OSErr writeHeaderBytes(int32_t, int32_t, const void*) { return paramErr; }
    // Mode 1 compresses (format "D") and enciphers (when the document enciphers); other
    // non-zero modes only compress; 0 stores the bytes as they are.
    virtual OSErr writeHandle(int32_t partId, Handle handle, int32_t tag, int mode) = 0;
    // A null destination passes over one stored handle.
    virtual OSErr readHandle(int32_t partId, Handle* handle, int mode) = 0;
    virtual int32_t blockSize() = 0;
    virtual int16_t blockShift() = 0;
};
