/*
 * Moves values, texts, records and handles between memory and the selected part of a document
 * file. A part must be selected first, and reads must follow the order of the writes, because the
 * values carry no tags. Integers and text units are turned to the file's byte order one by one,
 * while handles are read as they lie and then swapped into host order. Result codes go through
 * checkWrite and checkRead, which throw, so code behind such a call runs only on success; whatever
 * was allocated before it must be disposed first or held by a guard.
 */
#include "fileformat/document_codec.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fileformat/byte_order.h"
#include "fileformat/code_page.h"
#include "fileformat/byte_swap.h"
#include "fileformat/document_file.h"
#include "fileformat/handle_guard.h"
#include "fileformat/tagged_chunk.h"
#include "toolbox/api_error.h"

namespace {

const char kSource[] = "document_codec";
// The piece in which texts of unchecked length are read.
constexpr int64_t kReadPiece = 64 * 1024;
// A tab record table entry: two 16-bit words, then the tab record's handle.
constexpr int32_t kTabEntrySize = 8, kTabEntryHandle = 4;
// A story block table entry: the block number first.
constexpr int32_t kBlockEntrySize = 8;

Handle tabHandleAt(Handle table, int32_t i) {
    // The handle lies in the table as a 32-bit reference; memcpy reads it without relying on the
    // alignment of the entry.
    uint32_t ref;
    std::memcpy(&ref, *table + i * kTabEntrySize + kTabEntryHandle, 4);
    return Handle::fromRef(ref);
}
void putTabHandle(Handle table, int32_t i, Handle h) {
    const uint32_t ref = h.ref();
    std::memcpy(*table + i * kTabEntrySize + kTabEntryHandle, &ref, 4);
}

}  // namespace

// File, project and document are borrowed: the codec keeps the pointers and deletes none of them.
DocumentCodec::DocumentCodec(DocumentFile* file, ProjectObject* project, DocumentRecord* document,
                             uint8_t versionLetter, uint16_t sourceValue, bool keepBlocks)
    : file_(file), versionLetter_(versionLetter), keepBlocks_(keepBlocks), sourceValue_(sourceValue),
      project_(project), document_(document) {
    byteOrder_ = file_->isLittleEndian() ? kLittleEndianOrder : kBigEndianOrder;
    littleEndian_ = file_->isLittleEndian();
}

DocumentCodec::~DocumentCodec() = default;

void DocumentCodec::checkWrite(OSErr err) {
    if (err != noErr) throw FileError(err, kSource, kWriteFailureLine);
}

void DocumentCodec::checkRead(OSErr err) {
    if (err != noErr) throw FileErrorB(err, kSource, kReadFailureLine);
}

void DocumentCodec::selectPart(int32_t partId, bool closeCurrentFirst) {
    // Part number 0 means that none has been selected yet, so there is nothing to close.
    if (closeCurrentFirst && currentPart_ != 0) {
        OSErr err = file_->closePart(currentPart_);
        if (err != noErr) throw FilePartError(err, kSource, kSelectFailureLine);
    }
    OSErr err = file_->openPart(partId);
    if (err != noErr) throw FilePartError(err, kSource, kSelectFailureLine);
    // Set only after the part has opened, so a failed open never makes partId the current part.
    currentPart_ = partId;
}

void DocumentCodec::writeRaw(const void* source, int32_t n) {
    checkWrite(file_->writeBytes(currentPart_, n, source, 0));
}

void DocumentCodec::readRaw(void* destination, int32_t n) {
    checkRead(file_->readBytes(currentPart_, n, destination));
}

TypedStream& DocumentCodec::writeInteger(const void* v, int width) {
    // In the file's own order, so that a file of the other order reads back as written.
    uint8_t bytes[8];
    // Gives the low byte first, which the reversal turns round for a big-endian file: the 16-bit
    // value 0x0102 is stored as 02 01 or as 01 02. The buffer limits width to 8.
    storeLittleEndian(v, width, bytes);
    if (!littleEndian_) std::reverse(bytes, bytes + width);
    writeRaw(bytes, width);
    return *this;
}

TypedStream& DocumentCodec::readInteger(void* v, int width) {
    uint8_t bytes[8];
    readRaw(bytes, width);
    if (!littleEndian_) std::reverse(bytes, bytes + width);
    loadLittleEndian(bytes, width, v);
    return *this;
}

int32_t DocumentCodec::readLength() {
    int32_t n = 0;
    read(n);
    if (n < 0) throw FileErrorB(paramErr, kSource, kReadFailureLine);
    return n;
}

std::string DocumentCodec::readBounded(int64_t n) {
    std::string bytes;
    while (static_cast<int64_t>(bytes.size()) < n) {
        size_t done = bytes.size();
        // A length of 150000 is read in pieces of 65536, 65536 and 18928 bytes; a failed piece
        // throws and ends the loop.
        int64_t piece = std::min(kReadPiece, n - static_cast<int64_t>(done));
        bytes.resize(done + static_cast<size_t>(piece));
        readRaw(bytes.data() + done, static_cast<int32_t>(piece));
    }
    return bytes;
}

DocumentCodec& DocumentCodec::writeCString(const char* text) {
    // A null text is stored as an empty one, so that the reader stays in step.
    int32_t n = text ? static_cast<int32_t>(strlen(text)) : 0;
    write(n);
    if (n > 0) writeRaw(text, n);
    return *this;
}

DocumentCodec& DocumentCodec::readCString(CTextBuffer buffer) {
    int32_t n = readLength();
    // The closing NUL needs a byte of its own, so a buffer of 32 takes at most 31 characters. The
    // test comes before the read, so a refused text leaves the buffer untouched.
    if (!buffer.text || n >= buffer.capacity) throw FileErrorB(paramErr, kSource, kReadFailureLine);
    if (n > 0) readRaw(buffer.text, n);
    buffer.text[n] = 0;
    return *this;
}

DocumentCodec& DocumentCodec::readCString(char*& text) {
    std::string bytes = readBounded(readLength());
    // The new array belongs to the caller, who frees it with delete[]. The pointer's earlier value
    // is not freed, and it stays in place if the read throws.
    text = new char[bytes.size() + 1];
    memcpy(text, bytes.data(), bytes.size());
    text[bytes.size()] = 0;
    return *this;
}

DocumentCodec& DocumentCodec::writeString(const String& text) {
    int32_t n = static_cast<int32_t>(text.size());
    write(n);
    if (n < 1) return *this;
    std::string units(static_cast<size_t>(n) * 2, '\0');
    for (int32_t i = 0; i < n; ++i) {
        const uint16_t unit = unicodeOfWindowsChar(static_cast<uint8_t>(text.str()[i]));
        // Reversing the unit before a little-endian store yields big-endian bytes: character 0x80
        // becomes 0x20AC, stored as AC 20 in a little-endian file and as 20 AC in a big-endian
        // one.
        storeLittleEndian16(littleEndian_ ? unit : reverseBytes16(unit), reinterpret_cast<uint8_t*>(units.data()) + 2 * i);
    }
    writeRaw(units.data(), 2 * n);
    return *this;
}

DocumentCodec& DocumentCodec::readString(StringBuffer& text) {
    int32_t n = 0;
    read(n);
    // A negative count gives an empty text here, whereas readLength refuses one.
    if (n < 1) {
        text.clear();
        return *this;
    }
    // The doubling is done in 64 bits, since a large stored count would overflow 32.
    std::string units = readBounded(int64_t{n} * 2);
    std::string chars(static_cast<size_t>(n), '\0');
    for (int32_t i = 0; i < n; ++i) {
        uint16_t unit = loadLittleEndian16(reinterpret_cast<const uint8_t*>(units.data()) + 2 * i);
        if (!littleEndian_) unit = reverseBytes16(unit);
        // A code unit that the Windows set lacks arrives as a question mark.
        chars[i] = static_cast<char>(windowsCharOfUnicode(unit));
    }
    text.assign(chars);
    return *this;
}

DocumentCodec& DocumentCodec::writeViewRecord(ViewRecord& record) {
    record.length = sizeof(ViewRecord);
    writeRaw(&record, sizeof record);
    return *this;
}

DocumentCodec& DocumentCodec::readViewRecord(ViewRecord& record) {
    int32_t length = 0;
    read(length);
    // The record holds 28 bytes: a longer stored record is refused, not read past.
    if (length < 4 || length > static_cast<int32_t>(sizeof(ViewRecord)))
        throw FileErrorB(paramErr, kSource, kReadFailureLine);
    uint8_t* bytes = reinterpret_cast<uint8_t*>(&record);
    // The length has already been read, so the rest goes in behind its four bytes.
    readRaw(bytes + 4, length - 4);
    // A short record keeps the caller's values past its end; only what was read is swapped.
    if (!littleEndian_) RecordLayout<ViewRecord>::swapBytes(bytes, length);
    // Must follow the swap, which also turns the bytes of the length field; the value from read is
    // already in host order.
    record.length = length;
    return *this;
}

TypedStream& DocumentCodec::write(Handle h) { return writeWholeHandle(h); }

DocumentCodec& DocumentCodec::writeWholeHandle(Handle& handle) {
    checkWrite(file_->writeHandle(currentPart_, handle, 0, 1));
    return *this;
}

TypedStream& DocumentCodec::read(Handle& h) {
    // The earlier handle is dropped, not disposed as in readTextChunks, so the variable must not
    // be its only owner.
    h = nullptr;
    checkRead(file_->readHandle(currentPart_, &h, 1));
    return *this;
}

// ---- document structures ----

void DocumentCodec::clampAndSwap(Handle h, int16_t templateId) {
    if (!h) return;
    // The last argument names the string form: NUL-terminated text for a little-endian file,
    // length-prefixed text for a big-endian one.
    clampHandleStringsByTemplate(h, templateId, littleEndian_ ? 0 : 1);
    if (!littleEndian_) swapHandleByTemplateWidths(h, templateId, 1);
}

DocumentCodec& DocumentCodec::writeTextChunks(Handle chunks) {
    checkWrite(file_->writeHandle(currentPart_, chunks, 0, 0));
    return *this;
}

DocumentCodec& DocumentCodec::readTextChunks(Handle& chunks) {
    Handle h = nullptr;
    if (OSErr err = file_->readHandle(currentPart_, &h, 0)) {
        // A failed read may leave a handle behind; it is disposed here because checkRead throws.
        HandleDispose(h);
        checkRead(err);
    }
    if (h) {
        normalizeTextChunks(versionLetter_, byteOrder_, &h);
        // Normalising takes the handle by address and may change it, so it is tested again before
        // the swap.
        if (h && !littleEndian_) swapTextChunks(versionLetter_, h, 1);
    }
    // The old chunks go only now, when the new ones are complete; a failed read leaves the
    // variable as it was.
    HandleDispose(chunks);
    chunks = h;
    return *this;
}

DocumentCodec& DocumentCodec::writeTabRecordTable(Handle table) {
    const int32_t n = table ? HandleSize(table) / kTabEntrySize : 0;
    if (!table) {
        checkWrite(file_->writeHandle(currentPart_, nullptr, 0, 1));
        return *this;
    }
    // The stored entries say only whether a tab handle follows: no handle value goes
    // into the file.
    HandleGuard copy(table);
    if (HandleDuplicate(&copy.h) != noErr) {
        // The guard still holds the caller's own table at this point; clearing it keeps the throw
        // below from disposing that table.
        copy.h = nullptr;
        checkWrite(memFullErr);
    }
    for (int32_t i = 0; i < n; ++i) putTabHandle(copy.h, i, tabHandleAt(table, i) ? Handle::fromRef(1) : Handle());
    checkWrite(file_->writeHandle(currentPart_, copy.h, 0, 1));
    // A table of 24 bytes has three entries, whose tabs are written in the order 2, 1, 0. A null
    // tab is written too, so that the reader finds one unit for each entry.
    for (int32_t i = n - 1; i >= 0; --i) checkWrite(file_->writeHandle(currentPart_, tabHandleAt(table, i), 0, 1));
    return *this;
}

DocumentCodec& DocumentCodec::readTabRecordTable(Handle& table) {
    Handle read = nullptr;
    if (OSErr err = file_->readHandle(currentPart_, &read, 1)) {
        HandleDispose(read);
        checkRead(err);
    }
    // Until every tab handle is in, the table holds stored flags, not handles: a failed
    // read disposes what was read and leaves the variable as it was.
    HandleGuard entries(read);
    const int32_t n = entries.h ? HandleSize(entries.h) / kTabEntrySize : 0;
    std::vector<bool> follows(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        // Only zero or not zero matters, so the flag needs no byte swap.
        follows[static_cast<size_t>(i)] = tabHandleAt(entries.h, i).ref() != 0;
        // From here on an entry holds null or a tab that was really read, which is what lets
        // disposeTabs run at any point.
        putTabHandle(entries.h, i, nullptr);
        if (!littleEndian_)
            for (int at : {0, 2}) swapField16(*entries.h + i * kTabEntrySize + at);
    }
    auto disposeTabs = [&] {
        for (int32_t i = 0; i < n; ++i) HandleDispose(tabHandleAt(entries.h, i));
    };
    for (int32_t i = n - 1; i >= 0; --i) {
        Handle tab = nullptr;
        // An entry without a tab still makes the call, with no destination, to keep in step with
        // the unit that the writer stored for it.
        OSErr err = file_->readHandle(currentPart_, follows[static_cast<size_t>(i)] ? &tab : nullptr, 1);
        if (err) {
            HandleDispose(tab);
            // The guard covers the table's own handle; the tabs read so far have to be disposed
            // separately.
            disposeTabs();
            checkRead(err);
        }
        clampAndSwap(tab, kTabRecordTemplate);
        putTabHandle(entries.h, i, tab);
    }
    if (table) {
        // The old table's tabs must go before the table, which holds the only references used to
        // find them.
        for (int32_t i = HandleSize(table) / kTabEntrySize - 1; i >= 0; --i) HandleDispose(tabHandleAt(table, i));
        HandleDispose(table);
    }
    // Release takes the table out of the guard, which would otherwise dispose it on return.
    table = entries.release();
    return *this;
}

void DocumentCodec::copyBlocksIntoFile(Handle blockTable, DocumentFile* programStore) {
    file_->referenceNumber();
    int32_t byteCount = file_->blockSize();
    const int32_t n = blockTable ? HandleSize(blockTable) / kBlockEntrySize : 0;
    for (int32_t i = 0; i < n; ++i) {
        int32_t block;
        std::memcpy(&block, *blockTable + i * kBlockEntrySize, 4);
        // A little-endian file keeps its own blocks where they are; only negative entries are
        // copied for it.
        if (block >= 0 && littleEndian_) continue;
        // The code is not zero, so this call always throws, as do the two with paramErr below.
        if (block >= 0 && !keepBlocks_) checkWrite(kBlockCopyRefused);
        // The smallest 32-bit number has no positive counterpart, so it is refused before the
        // negation.
        if (block == INT32_MIN) checkWrite(paramErr);
        DocumentFile* source = block < 0 ? programStore : file_;
        // An entry of -5 names block 5 of the program's store.
        const int32_t sourceBlock = block < 0 ? -block : block;
        const uint8_t* bytes = source ? source->blockPointer(sourceBlock) : nullptr;
        // A block that is not there is damage, not something to copy from.
        if (!bytes) checkWrite(paramErr);
        int32_t newId = 0;
        checkWrite(file_->allocateBlock(&newId));
        checkWrite(file_->writeBlock(newId, bytes, &byteCount));
        // Freed only after the copy has been written, so a failed write leaves the source block in
        // place.
        if (block < 0 && !keepBlocks_) checkWrite(programStore->freeBlock(sourceBlock));
        // Entries are renumbered one at a time: if a later block throws, the earlier entries
        // already name their new blocks.
        std::memcpy(*blockTable + i * kBlockEntrySize, &newId, 4);
    }
}
