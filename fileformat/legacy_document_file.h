// The document file of the older 256-byte formats while a legacy document is read: the
// file (or a file image) read in blocks through a most-recently-used cache of 1,000
// blocks, its header-block count, block-number width and byte order, the block chain of
// its index blocks, and the stream of stored blocks that follows the header area. Every
// count and length read from the file is held to the bytes the file has.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "fileformat/block_cache.h"
#include "fileformat/byte_order.h"
#include "fileformat/document_cipher.h"
#include "fileformat/document_file.h"
#include "fileformat/file_backend.h"
#include "toolbox/memory.h"

class LegacyDocumentFile : public DocumentFile {
public:
    static constexpr int32_t kBlockSize = 256;
    static constexpr int16_t kBlockShift = 8;
    static constexpr size_t kCachedBlocks = 1000;
    static constexpr size_t kSpareBlocks = 1000;

    // The backend is the file (or image) read; cipher the document's cipher context, or
    // null for none. headerBlocks is 3 or 4, blockNumberWidth 2 or 4.
    LegacyDocumentFile(std::unique_ptr<FileBackend> backend, const DocumentCipherContext* cipher, int16_t headerBlocks,
                       int16_t blockNumberWidth, ByteOrderWord order, int16_t refNum, uint8_t flag);
    LegacyDocumentFile(const LegacyDocumentFile& other);
    LegacyDocumentFile& operator=(const LegacyDocumentFile&) = delete;
    ~LegacyDocumentFile() override;

    int16_t headerBlockCount() const { return headerBlocks_; }
    int16_t blockNumberWidth() const { return width_; }
    ByteOrderWord byteOrder() const { return order_; }
    bool bigEndian() const { return order_ != kLittleEndianOrder; }
    // The file's length in blocks, at least the header-block count.
    int32_t blockCount() const { return blockCount_; }
    int64_t fileLength() const { return length_; }
    bool enciphered() const { return cipher_.enciphers != 0; }
    const DocumentCipherContext& cipher() const { return cipher_; }
    BlockCache& cache() { return cache_; }
    std::vector<int32_t>& blockChain() { return chain_; }
    uint8_t flag() const { return flag_; }

    // The blocks all legacy files have loaded from their storage so far, for checks that a
    // damaged file costs no more than its size.
    static uint64_t blocksLoaded();

    // Block n (from 1) into 256 bytes: from the cache, else read from the file at
    // (n - 1) x 256 (a last block cut short reads as zeros behind the end) and cached.
    OSErr readFileBlock(int32_t block, uint8_t* out);
    // The cached bytes of block n, loading the block when absent; null past the file.
    uint8_t* findBlock(int32_t block);
    // Takes block n out of the cache (its handle recycled).
    void invalidateBlock(int32_t block);

    // The stream: a byte position in the file, read through the block cache.
    int64_t position() const { return position_; }
    OSErr setPosition(int64_t offset);
    OSErr positionAtBlock(int32_t block) { return block < 1 ? OSErr(eofErr) : setPosition(int64_t(block - 1) * kBlockSize); }
    // Positions the stream at the first block after the header area.
    OSErr positionAfterHeader() { return setPosition(int64_t(headerBlocks_) * kBlockSize); }
    int64_t bytesLeft() const { return length_ > position_ ? length_ - position_ : 0; }
    // count raw bytes at the position (a null destination skips them); eofErr past the end.
    OSErr readRaw(int32_t count, void* destination);
    // A 16- or 32-bit number at the position in the file's byte order.
    OSErr readU16(uint16_t* value);
    OSErr readU32(uint32_t* value);
    // The next stored block: a 32-bit length and its bytes, into a new Handle (a null
    // target skips the block). With enciphered set in an enciphered document the block
    // is the 8-byte pair {length, stored length} deciphered, then the stored length
    // rounded up to 8 bytes deciphered and cut back to the length. A length larger than the bytes left is damage
    // (eofErr) and nothing is allocated.
    OSErr readStoredBlock(Handle* target, bool enciphered = false);

    // DocumentFile.
    std::unique_ptr<DocumentFile> duplicate() override;
    std::string fileSpec() override { return backend_ ? backend_->fileSpec() : std::string(); }
    void fileClosed() override { ref_ = 0; }
    void startBackgroundReading() override {}
    int32_t newPartId() override { return 0; }
    OSErr writeBytes(int32_t, int32_t, const void*, int32_t) override { return permErr; }
    OSErr readBytes(int32_t, int32_t byteCount, void* destination) override { return readRaw(byteCount, destination); }
    OSErr skipBytes(int32_t, int32_t byteCount) override { return readRaw(byteCount, nullptr); }
    OSErr createPart(int32_t, int32_t, bool) override { return permErr; }
    // A legacy file has no parts: a record that names one is damage.
    OSErr openPart(int32_t) override { return paramErr; }
    OSErr closePart(int32_t) override { return noErr; }
    OSErr deletePart(int32_t) override { return permErr; }
    OSErr flush() override { return noErr; }
    OSErr discardTemporaryParts() override { return noErr; }
    void getPartPosition(int32_t, RunPosition*) override {}
    void setPartPosition(int32_t, const RunPosition*) override {}
    int16_t setReferenceNumber(int16_t ref) override;
    int16_t referenceNumber() override { return ref_; }
    OSErr readBlock(int32_t blockId, void* destination) override;
    OSErr writeBlock(int32_t, const void*, int32_t*) override { return permErr; }
    OSErr allocateBlock(int32_t*) override { return permErr; }
    OSErr freeBlock(int32_t) override { return permErr; }
    uint8_t* blockPointer(int32_t blockId) override { return findBlock(blockId); }
    bool adoptBlockBuffer(int32_t blockId, Handle buffer) override;
    Handle takeBlockBuffer(int32_t blockId) override;
    bool isLittleEndian() override { return order_ == kLittleEndianOrder; }
    int32_t rootPartId() override { return headerBlocks_; }
    OSErr writeHandle(int32_t, Handle, int32_t, int) override { return permErr; }
    // While handles are enciphered (the item records and their blocks of an enciphered
    // document), every stored handle is read deciphered.
    OSErr readHandle(int32_t, Handle* handle, int) override { return readStoredBlock(handle, encipheredHandles_); }
    void setEncipheredHandles(bool on) { encipheredHandles_ = on; }
    int32_t blockSize() override { return kBlockSize; }
    int16_t blockShift() override { return kBlockShift; }
    // Whether a block id names a block of the file.
    bool hasBlock(int32_t blockId) override { return blockId >= 1 && blockId <= blockCount_; }

private:
    std::unique_ptr<FileBackend> backend_;
    DocumentCipherContext cipher_{};
    BlockCache cache_;
    std::vector<int32_t> chain_;
    int16_t headerBlocks_;
    int32_t blockCount_ = 0;
    int16_t width_;
    int16_t ref_;
    ByteOrderWord order_;
    uint8_t flag_;
    int64_t length_ = 0;
    int64_t position_ = 0;
    bool encipheredHandles_ = false;
};

// The byte order of a legacy file's numbers into host order.
inline uint16_t legacyOrder16(uint16_t v, bool bigEndian) { return bigEndian ? uint16_t(v << 8 | v >> 8) : v; }
inline uint32_t legacyOrder32(uint32_t v, bool bigEndian) { return bigEndian ? __builtin_bswap32(v) : v; }
