/*
 * Reads a 256-byte-block document through a block cache and a byte stream laid over it. The
 * constructor takes the file length once, and the later bounds checks in findBlock, setPosition
 * and bytesLeft rest on that value. Stream reads go from readStoredBlock through readU32 and
 * readRaw to findBlock, which asks the backend only when the cache has no copy. The stream
 * position is shared by these reads, so stored blocks must be read or skipped in file order unless
 * setPosition intervenes.
 */
#include "fileformat/legacy_document_file.h"

#include <cstring>

#include "toolbox/files.h"

namespace {
// Shared by all instances, copies included; it grows only when the backend is read, not on a cache
// hit.
uint64_t gBlocksLoaded = 0;
}  // namespace

uint64_t LegacyDocumentFile::blocksLoaded() { return gBlocksLoaded; }

LegacyDocumentFile::LegacyDocumentFile(std::unique_ptr<FileBackend> backend, const DocumentCipherContext* cipher,
                                       int16_t headerBlocks, int16_t blockNumberWidth, ByteOrderWord order,
                                       int16_t refNum, uint8_t flag)
    : backend_(std::move(backend)),
      cache_(nullptr, kBlockSize, kCachedBlocks, kSpareBlocks),
      headerBlocks_(headerBlocks),
      width_(blockNumberWidth),
      ref_(refNum),
      order_(order),
      flag_(flag) {
    // Without a cipher the context stays zeroed, so readStoredBlock takes its plain path even when
    // asked to decipher.
    if (cipher) cipher_ = *cipher;
    int32_t size = 0;
    // With no backend, or a size that can't be had, the length stays 0: findBlock then returns
    // null for every block and the stream is empty.
    if (backend_ && backend_->getSize(&size) == noErr && size > 0) length_ = size;
    blockCount_ = static_cast<int32_t>(length_ >> kBlockShift);
    if (blockCount_ < headerBlocks_) blockCount_ = headerBlocks_;
}

// The copy gets its own clone of the backend but keeps the stream position and handle mode, so it
// reads on from where the other stood.
LegacyDocumentFile::LegacyDocumentFile(const LegacyDocumentFile& other)
    : DocumentFile(other),
      backend_(other.backend_ ? other.backend_->clone() : nullptr),
      cipher_(other.cipher_),
      cache_(other.cache_, nullptr),
      chain_(other.chain_),
      headerBlocks_(other.headerBlocks_),
      blockCount_(other.blockCount_),
      width_(other.width_),
      ref_(other.ref_),
      order_(other.order_),
      flag_(other.flag_),
      length_(other.length_),
      position_(other.position_),
      encipheredHandles_(other.encipheredHandles_) {}

LegacyDocumentFile::~LegacyDocumentFile() { cache_.clear(); }

std::unique_ptr<DocumentFile> LegacyDocumentFile::duplicate() { return std::make_unique<LegacyDocumentFile>(*this); }

int16_t LegacyDocumentFile::setReferenceNumber(int16_t ref) {
    const int16_t old = ref_;
    ref_ = ref;
    return old;
}

uint8_t* LegacyDocumentFile::findBlock(int32_t block) {
    // The product is taken in 64 bits so a huge block number can't wrap. With 600 bytes, block 3
    // starts at 512 and is accepted, while block 4 starts at 768 and is refused.
    if (block < 1 || int64_t(block - 1) * kBlockSize >= length_) return nullptr;
    if (uint8_t* hit = cache_.find(block)) return hit;
    uint8_t bytes[kBlockSize] = {};
    if (!backend_ || backend_->setPosition(1, static_cast<int32_t>(int64_t(block - 1) * kBlockSize)) != noErr)
        return nullptr;
    int32_t count = kBlockSize;
    const OSErr err = backend_->read(&count, bytes);
    // The last block of a file may be cut short: what is missing reads as zeros.
    if (err != noErr && err != eofErr) return nullptr;
    ++gBlocksLoaded;
    if (!cache_.insert(block, bytes, kBlockSize, true)) return nullptr;
    return cache_.find(block);
}

OSErr LegacyDocumentFile::readFileBlock(int32_t block, uint8_t* out) {
    const uint8_t* at = findBlock(block);
    if (!at) return eofErr;
    std::memcpy(out, at, kBlockSize);
    return noErr;
}

void LegacyDocumentFile::invalidateBlock(int32_t block) {
    bool found = false;
    cache_.remove(block, &found, true, false);
}

OSErr LegacyDocumentFile::readBlock(int32_t blockId, void* destination) {
    return readFileBlock(blockId, static_cast<uint8_t*>(destination));
}

bool LegacyDocumentFile::adoptBlockBuffer(int32_t blockId, Handle buffer) { return cache_.insertHandle(blockId, buffer); }

// Unlike invalidateBlock, this hands the removed buffer to the caller.
Handle LegacyDocumentFile::takeBlockBuffer(int32_t blockId) {
    bool found = false;
    return cache_.remove(blockId, &found, false, false);
}

OSErr LegacyDocumentFile::setPosition(int64_t offset) {
    if (offset < 0) return positionErr;
    // An offset equal to the length is allowed: it is the end of the stream, with no bytes left.
    if (offset > length_) return eofErr;
    position_ = offset;
    return noErr;
}

OSErr LegacyDocumentFile::readRaw(int32_t count, void* destination) {
    if (count < 0) return paramErr;
    // Checked before anything moves, so a request that is too long leaves the position as it was.
    // An ioErr inside the loop leaves it after the pieces already copied.
    if (count > bytesLeft()) return eofErr;
    auto* out = static_cast<uint8_t*>(destination);
    while (count > 0) {
        const int32_t block = static_cast<int32_t>(position_ >> kBlockShift) + 1;
        const int32_t at = static_cast<int32_t>(position_ & (kBlockSize - 1));
        // Each pass stops at a block's edge: 10 bytes from position 250 are 6 from block 1, then 4
        // from block 2.
        const int32_t n = count < kBlockSize - at ? count : kBlockSize - at;
        // Skipping only moves the position and loads no blocks.
        if (out) {
            const uint8_t* bytes = findBlock(block);
            if (!bytes) return ioErr;
            std::memcpy(out, bytes + at, static_cast<size_t>(n));
            out += n;
        }
        position_ += n;
        count -= n;
    }
    return noErr;
}

OSErr LegacyDocumentFile::readU16(uint16_t* value) {
    uint16_t raw = 0;
    if (OSErr err = readRaw(2, &raw)) return err;
    *value = legacyOrder16(raw, bigEndian());
    return noErr;
}

OSErr LegacyDocumentFile::readU32(uint32_t* value) {
    uint32_t raw = 0;
    if (OSErr err = readRaw(4, &raw)) return err;
    *value = legacyOrder32(raw, bigEndian());
    return noErr;
}

OSErr LegacyDocumentFile::readStoredBlock(Handle* target, bool enciphered) {
    // Cleared first, so every error return leaves the caller a null handle.
    if (target) *target = nullptr;
    const bool decipher = enciphered && cipher_.enciphers != 0;
    uint32_t size = 0, stored = 0;
    if (decipher) {
        uint32_t words[2];
        if (OSErr err = readU32(&words[0])) return err;
        if (OSErr err = readU32(&words[1])) return err;
        // Works on the words after readU32 has put them in host order.
        decipherPair(&cipher_, &words[0], &words[1]);
        // The pair is the length and the stored length, which holds the bytes and is
        // rounded up to whole 8-byte blocks.
        size = words[0];
        // The final cut may only shrink the handle, so the length can't exceed the stored length.
        if (words[1] < size) return eofErr;
        // Rounded up in 64 bits: a length near the top cannot wrap to a small one.
        const uint64_t rounded = (uint64_t(words[1]) + 7) & ~uint64_t(7);
        if (rounded > uint64_t(bytesLeft())) return eofErr;
        stored = static_cast<uint32_t>(rounded);
    } else {
        if (OSErr err = readU32(&size)) return err;
        if (size > uint64_t(bytesLeft())) return eofErr;
        stored = size;
    }
    // The lengths are read and deciphered even for a skip, since they tell where the next block
    // starts.
    if (!target) return readRaw(static_cast<int32_t>(stored), nullptr);
    Handle h = nullptr;
    if (OSErr err = HandleNewInto(&h, static_cast<int32_t>(stored))) return err;
    if (OSErr err = readRaw(static_cast<int32_t>(stored), stored ? *h : nullptr)) {
        HandleDispose(h);
        return err;
    }
    if (decipher && stored) {
        cipherBuffer(&cipher_, reinterpret_cast<uint8_t*>(*h), static_cast<int32_t>(stored), 0, order_);
        // For a pair of 13 and 13, 16 bytes are read and deciphered, then the handle is cut to 13.
        HandleResize(h, static_cast<int32_t>(size));
    }
    *target = h;
    return noErr;
}
