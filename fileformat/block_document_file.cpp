/*
 * Opens a block file over a reference number, a Handle image or a backend, and stores a Handle in
 * a part as a size header followed by its bytes. writeHandle compresses through the handler, then
 * pads and enciphers if the mode asks for it, then writes; readHandle undoes those steps in
 * reverse. The two must agree on header length and padding, or the next read from the part starts
 * in the wrong place. Calls that go to the backend hold the stream's lock.
 */
#include "fileformat/block_document_file.h"

#include <cstring>

#include "fileformat/cipher_padding.h"
#include "fileformat/file_error.h"

BlockDocumentFile::BlockDocumentFile(const DocumentCipherContext* cipher, int16_t ref, bool noSwap,
                                     std::unique_ptr<FormatHandler> handler, int32_t directoryFirstBlock,
                                     ByteOrderWord order)
    : stream_(ref, noSwap, directoryFirstBlock, order), cipher_(cipher), handler_(std::move(handler)),
      order_(order), noSwap_(noSwap) {
    // The stream reports a failed open as a result code, so it has to be checked here, before the
    // object is used.
    throwIfFileErrorB(stream_.openResult());
}

BlockDocumentFile::BlockDocumentFile(const DocumentCipherContext* cipher, Handle image, bool noSwap,
                                     std::unique_ptr<FormatHandler> handler, int32_t directoryFirstBlock,
                                     ByteOrderWord order)
    : stream_(image, noSwap, directoryFirstBlock, order), cipher_(cipher), handler_(std::move(handler)),
      order_(order), noSwap_(noSwap) {
    throwIfFileErrorB(stream_.openResult());
}

BlockDocumentFile::BlockDocumentFile(const DocumentCipherContext* cipher, std::unique_ptr<FileBackend> backend,
                                     FileAccess::Kind kind, bool noSwap, std::unique_ptr<FormatHandler> handler,
                                     int32_t directoryFirstBlock, ByteOrderWord order)
    : stream_(std::move(backend), kind, noSwap, directoryFirstBlock, order), cipher_(cipher),
      handler_(std::move(handler)), order_(order), noSwap_(noSwap) {
    throwIfFileErrorB(stream_.openResult());
}

// The handler is cloned because it carries work state of its own, but the cipher context is shared
// by pointer and must outlive both files.
BlockDocumentFile::BlockDocumentFile(const BlockDocumentFile& other)
    : stream_(other.stream_), cipher_(other.cipher_), handler_(other.handler_ ? other.handler_->clone() : nullptr),
      order_(other.order_), noSwap_(other.noSwap_) {}

// Releases the handler while the stream and the other members still exist.
BlockDocumentFile::~BlockDocumentFile() { handler_.reset(); }

std::unique_ptr<DocumentFile> BlockDocumentFile::duplicate() {
    // Ends the pre-read first, so that the stream is not copied in the middle of it.
    finishBackgroundReading();
    return std::unique_ptr<DocumentFile>(new BlockDocumentFile(*this));
}

std::string BlockDocumentFile::fileSpec() {
    FileLock guard(stream_.lock());
    FileBackend* backend = stream_.fileAccess().backend();
    return backend ? backend->fileSpec() : std::string();
}

void BlockDocumentFile::fileClosed() {
    // The pre-read has nothing left to read from.
    finishBackgroundReading();
}

void BlockDocumentFile::startBackgroundReading() {
    // An image held in a Handle is already in memory, so reading ahead would gain nothing.
    if (stream_.fileAccess().kind() != FileAccess::kHandle) stream_.startBackgroundReading();
}

int16_t BlockDocumentFile::setReferenceNumber(int16_t ref) {
    FileLock guard(stream_.lock());
    FileBackend* backend = stream_.fileAccess().backend();
    // Only a file opened by reference number has one to swap; other kinds answer 0.
    if (!backend || stream_.fileAccess().kind() != FileAccess::kRefNum) return 0;
    return backend->swapReferenceNumber(ref);
}

int16_t BlockDocumentFile::referenceNumber() {
    FileLock guard(stream_.lock());
    FileBackend* backend = stream_.fileAccess().backend();
    return backend ? backend->referenceNumber() : 0;
}

int32_t BlockDocumentFile::enablePaging() {
    FileLock guard(stream_.lock());
    FileBackend* backend = stream_.fileAccess().backend();
    return backend ? backend->enablePaging() : 0;
}

void BlockDocumentFile::disablePaging() {
    FileLock guard(stream_.lock());
    if (FileBackend* backend = stream_.fileAccess().backend()) backend->disablePaging();
}

namespace {
// Rounds up to a multiple of 8: 13 gives 16, while 16 and 0 stay as they are.
uint32_t padTo8(uint32_t n) { return (n + 7) & ~7u; }
}  // namespace

OSErr BlockDocumentFile::writeHandle(int32_t partId, Handle handle, int32_t tag, int mode) {
    if (!handler_) return paramErr;
    bool enciphered = enciphers(mode);
    int32_t storedSize = handle ? HandleSize(handle) : 0;
    bool compressed = false;
    Handle source = handle;
    OSErr err = handler_->compress(&source, &storedSize, mode, &compressed);
    StoredHandleHeader header;
    header.size = static_cast<uint32_t>(storedSize);
    int32_t headerLength = kPlainHandleHeaderSize;
    // Compressed bytes are in the handler's work Handle; otherwise the caller's own Handle is
    // written directly.
    Handle data = compressed ? handler_->workHandle() : handle;
    int32_t dataLength = storedSize;
    if (err == noErr && enciphered) {
        int32_t padded = static_cast<int32_t>(padTo8(static_cast<uint32_t>(storedSize)));
        if (padded > 0) {
            Handle* work = handler_->workHandleRef();
            if (!*work) {
                err = HandleNewInto(work, padded);
                // Enciphering works in place, so uncompressed data is first copied to the work
                // Handle to leave the caller's bytes alone. An existing work Handle is taken to
                // hold the data already and is only resized.
                if (err == noErr) std::memcpy(**work, *handle, static_cast<size_t>(storedSize));
            } else {
                err = HandleResize(*work, padded);
            }
            if (err == noErr) err = fillCipherPadding(*work, storedSize, padded);
            if (err == noErr) cipherBuffer(cipher_, **work, padded, 1, order_);
        }
        // The header keeps the size before padding, so the reader can cut the padding off. For 13
        // bytes the pair is 13 and 5, and 16 bytes of data follow.
        uint32_t size = header.size, sizeModulo8 = static_cast<uint32_t>(storedSize % 8);
        encipherPair(cipher_, &size, &sizeModulo8);
        header = StoredHandleHeader{size, sizeModulo8};
        headerLength = sizeof header;
        data = handler_->workHandle();
        dataLength = padded;
    }
    if (err == noErr) err = stream_.writeBytes(partId, headerLength, &header, tag);
    if (err == noErr && data && dataLength > 0) {
        uint8_t state = HandleSaveState(data);
        // The write gets a raw pointer into the Handle, so the block must not move during the
        // call. The saved state is put back afterwards, since the caller may have had it locked
        // already.
        HandleLock(data);
        err = stream_.writeBytes(partId, dataLength, *data, tag);
        HandleRestoreState(data, state);
    }
    // Reached on failure too, so the handler does not carry this call's work data into the next
    // one.
    handler_->cleanup();
    return err;
}

OSErr BlockDocumentFile::readHandle(int32_t partId, Handle* handle, int mode) {
    if (!handler_) return paramErr;
    bool enciphered = enciphers(mode);
    uint8_t stored[sizeof(StoredHandleHeader)] = {};
    if (OSErr err = stream_.readBytes(partId, enciphered ? sizeof stored : kPlainHandleHeaderSize, stored))
        return err;
    const StoredHandleHeader header = readRecord<StoredHandleHeader>(stored, order_ != kLittleEndianOrder && !noSwap_);
    uint32_t storedSize = header.size;
    if (enciphered) {
        uint32_t sizeModulo8 = header.sizeModulo8;
        decipherPair(cipher_, &storedSize, &sizeModulo8);
        // The second word repeats the size modulo 8: a mismatch is damage or a wrong key.
        if (sizeModulo8 != storedSize % 8) return eofErr;
    }
    // For sizes close to the 32-bit limit padTo8 wraps round to a small number, so the test below
    // looks at storedSize as well as the padded length.
    uint64_t length = enciphered ? padTo8(storedSize) : storedSize;
    // The size comes from the file: it can be no larger than the file.
    if (storedSize > INT32_MAX || length > uint64_t(stream_.lengthInBlocks()) * BlockStream::kBlockSize)
        return eofErr;
    // A null handle means skip the item. The padding is skipped with it, which leaves the part at
    // the next item.
    if (!handle) return length > 0 ? stream_.skipBytes(partId, static_cast<int32_t>(length)) : OSErr(noErr);
    // From here on, a failed allocation or read leaves the caller with a null Handle.
    if (OSErr err = HandleNewInto(handle, static_cast<int32_t>(length))) {
        *handle = nullptr;
        return err;
    }
    // An empty item comes back as an empty Handle and is not passed to decompress.
    if (length == 0) return noErr;
    uint8_t state = HandleSaveState(*handle);
    HandleLock(*handle);
    OSErr err = stream_.readBytes(partId, static_cast<int32_t>(length), **handle);
    HandleRestoreState(*handle, state);
    if (err) {
        HandleDisposeClear(handle);
        return err;
    }
    if (enciphered) {
        cipherBuffer(cipher_, **handle, static_cast<int32_t>(length), 0, order_);
        // Drops the padding before decompress sees the data: 16 bytes read for a stored size of 13
        // shrink back to 13.
        HandleResize(*handle, static_cast<int32_t>(storedSize));
    }
    err = handler_->decompress(handle, mode);
    handler_->cleanup();
    return err;
}
