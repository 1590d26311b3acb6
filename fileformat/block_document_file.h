// The document file of format letters "C" and "D": a BlockStream, the document's cipher
// context and the FormatHandler of the letter, which stores whole handles in parts.
#pragma once

#include <memory>

#include "fileformat/block_stream.h"
#include "fileformat/document_cipher.h"
#include "fileformat/document_file.h"
#include "fileformat/format_handler.h"
#include "toolbox/record_layout.h"

// The header before the bytes of a stored handle: its size, and in an enciphered handle
// the size modulo 8 behind it, the pair enciphered. A plain handle stores the size alone.
#define STORED_HANDLE_HEADER_FIELDS(FIELD)   \
    FIELD(size, 0, uint32_t, swap)           \
    FIELD(sizeModulo8, 4, uint32_t, swap)
// Both fields together take eight bytes. For a handle of 13 bytes they hold 13 and 5. A plain
// handle has just the first field, so its bytes start at offset 4 and not at 8, and reader and
// writer must agree on the form.
GALLEY_RECORD(StoredHandleHeader, 8, STORED_HANDLE_HEADER_FIELDS)
constexpr int32_t kPlainHandleHeaderSize = 4;

// Puts one BlockStream behind the DocumentFile interface. Part, position and keyed block calls
// pass straight to stream_ with the same ids and return its error codes unchanged, so their rules
// are the stream's: a part must be open before it is read or written, and unknown ids give
// paramErr. What this class adds is the handle storage, the cipher context and the byte order the
// document was opened with.
class BlockDocumentFile : public DocumentFile {
public:
    // Throws FileErrorB when the file's directory is damaged.
    BlockDocumentFile(const DocumentCipherContext* cipher, int16_t ref, bool noSwap,
                      std::unique_ptr<FormatHandler> handler, int32_t directoryFirstBlock, ByteOrderWord order);
    BlockDocumentFile(const DocumentCipherContext* cipher, Handle image, bool noSwap,
                      std::unique_ptr<FormatHandler> handler, int32_t directoryFirstBlock, ByteOrderWord order);
    // The backend and the handler are passed as unique pointers, so the new file takes them over.
    // The cipher context is a plain pointer and stays the caller's.
    BlockDocumentFile(const DocumentCipherContext* cipher, std::unique_ptr<FileBackend> backend,
                      FileAccess::Kind kind, bool noSwap, std::unique_ptr<FormatHandler> handler,
                      int32_t directoryFirstBlock, ByteOrderWord order);
    ~BlockDocumentFile() override;

    std::unique_ptr<DocumentFile> duplicate() override;
    std::string fileSpec() override;
    void fileClosed() override;
    void startBackgroundReading() override;
    int32_t newPartId() override { return stream_.newPartId(); }
    // The tag goes along for the interface's sake; the stream's writeBytes leaves its fourth
    // parameter unnamed and unused.
    OSErr writeBytes(int32_t partId, int32_t n, const void* source, int32_t tag) override {
        return stream_.writeBytes(partId, n, source, tag);
    }
    OSErr readBytes(int32_t partId, int32_t n, void* destination) override {
        return stream_.readBytes(partId, n, destination);
    }
    OSErr skipBytes(int32_t partId, int32_t n) override { return stream_.skipBytes(partId, n); }
    OSErr createPart(int32_t partId, int32_t initialSize, bool keep) override {
        return stream_.createPart(partId, initialSize, keep);
    }
    OSErr openPart(int32_t partId) override { return stream_.openPart(partId); }
    OSErr closePart(int32_t partId) override { return stream_.closePart(partId); }
    OSErr deletePart(int32_t partId) override { return stream_.deletePart(partId); }
    OSErr flush() override { return stream_.flush(); }
    OSErr writeHeaderBytes(int32_t offset, int32_t count, const void* source) override {
        return stream_.writeHeaderArea(offset, count, source);
    }
    OSErr discardTemporaryParts() override { return stream_.discardTemporaryParts(); }
    // Together with setPartPosition this lets a caller remember a place in a part and return to
    // it. The stream ignores a position that cannot belong to a run of the file.
    void getPartPosition(int32_t partId, RunPosition* p) override { stream_.getPartPosition(partId, p); }
    void setPartPosition(int32_t partId, const RunPosition* p) override { stream_.setPartPosition(partId, p); }
    int16_t setReferenceNumber(int16_t ref) override;
    int16_t referenceNumber() override;
    OSErr readBlock(int32_t blockId, void* destination) override { return stream_.readBlock(blockId, destination); }
    OSErr writeBlock(int32_t blockId, const void* source, int32_t* n) override {
        return stream_.writeBlock(blockId, source, n);
    }
    OSErr allocateBlock(int32_t* blockId) override { return stream_.allocateBlock(blockId); }
    OSErr freeBlock(int32_t blockId) override { return stream_.freeBlock(blockId); }
    uint8_t* blockPointer(int32_t blockId) override { return stream_.blockPointer(blockId); }
    // The stream answers -1 for an id it does not know, and block numbers start at 1, so the sign
    // alone decides.
    bool hasBlock(int32_t blockId) override { return stream_.blockNumberOf(blockId) >= 0; }
    bool adoptBlockBuffer(int32_t blockId, Handle buffer) override { return stream_.adoptBlockBuffer(blockId, buffer); }
    Handle takeBlockBuffer(int32_t blockId) override { return stream_.takeBlockBuffer(blockId); }
    // Tells the order given at construction, whether or not noSwap keeps the stream from swapping.
    bool isLittleEndian() override { return order_ == kLittleEndianOrder; }
    int32_t rootPartId() override { return BlockStream::kRootPartId; }
    OSErr writeHandle(int32_t partId, Handle handle, int32_t tag, int mode) override;
    OSErr readHandle(int32_t partId, Handle* handle, int mode) override;
    int32_t blockSize() override { return BlockStream::kBlockSize; }
    int16_t blockShift() override { return BlockStream::kBlockShift; }

    bool isOpen() { return stream_.fileAccess().isOpen(); }
    void clearCaches() { stream_.clearCaches(); }
    void finishBackgroundReading() { stream_.finishBackgroundReading(); }
    // Holds the stream's lock while it lives (re-entrant for the holding thread).
    std::unique_ptr<FileLock> lockFile() { return std::make_unique<FileLock>(stream_.lock()); }
    int32_t enablePaging();
    void disablePaging();
    // Gives direct access to the stream, past the handler and the cipher. The reference is good
    // only as long as this object lives.
    BlockStream& stream() { return stream_; }

private:
    // Private, so outside code cannot copy a file by accident; duplicate() is the public way to a
    // second one.
    BlockDocumentFile(const BlockDocumentFile& other);
    // Needs mode 1, a cipher context and its flag set. The null test stands before the flag, so a
    // document without a context answers false even for mode 1.
    bool enciphers(int mode) const { return mode == 1 && cipher_ && cipher_->enciphers != 0; }

    BlockStream stream_;
    // May be null. It is read at each call of enciphers, so a context that is given must outlive
    // this object.
    const DocumentCipherContext* cipher_;
    std::unique_ptr<FormatHandler> handler_;
    ByteOrderWord order_;
    bool noSwap_;
};
