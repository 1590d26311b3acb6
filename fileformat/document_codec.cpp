#include "fileformat/document_codec.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "fileformat/byte_order.h"
#include "fileformat/code_page.h"
#include "fileformat/document_file.h"

namespace {

const char kSource[] = "document_codec";
// The piece in which texts of unchecked length are read.
constexpr int64_t kReadPiece = 64 * 1024;

}  // namespace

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
    if (closeCurrentFirst && currentPart_ != 0) {
        OSErr err = file_->closePart(currentPart_);
        if (err != noErr) throw FilePartError(err, kSource, kSelectFailureLine);
    }
    OSErr err = file_->openPart(partId);
    if (err != noErr) throw FilePartError(err, kSource, kSelectFailureLine);
    currentPart_ = partId;
}

void DocumentCodec::writeRaw(const void* source, int32_t n) {
    checkWrite(file_->writeBytes(currentPart_, n, source, 0));
}

void DocumentCodec::readRaw(void* destination, int32_t n) {
    checkRead(file_->readBytes(currentPart_, n, destination));
}

TypedStream& DocumentCodec::writeInteger(const void* v, int width) {
    uint8_t bytes[8];
    storeLittleEndian(v, width, bytes);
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
    if (!buffer.text || n >= buffer.capacity) throw FileErrorB(paramErr, kSource, kReadFailureLine);
    if (n > 0) readRaw(buffer.text, n);
    buffer.text[n] = 0;
    return *this;
}

DocumentCodec& DocumentCodec::readCString(char*& text) {
    std::string bytes = readBounded(readLength());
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
    for (int32_t i = 0; i < n; ++i)
        storeLittleEndian16(unicodeOfWindowsChar(static_cast<uint8_t>(text.str()[i])),
                            reinterpret_cast<uint8_t*>(units.data()) + 2 * i);
    writeRaw(units.data(), 2 * n);
    return *this;
}

DocumentCodec& DocumentCodec::readString(StringBuffer& text) {
    int32_t n = 0;
    read(n);
    if (n < 1) {
        text.clear();
        return *this;
    }
    std::string units = readBounded(int64_t{n} * 2);
    std::string chars(static_cast<size_t>(n), '\0');
    for (int32_t i = 0; i < n; ++i) {
        uint16_t unit = loadLittleEndian16(reinterpret_cast<const uint8_t*>(units.data()) + 2 * i);
        if (!littleEndian_) unit = reverseBytes16(unit);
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
    readRaw(bytes + 4, length - 4);
    // A short record keeps the caller's values past its end; only what was read is swapped.
    if (!littleEndian_) RecordLayout<ViewRecord>::swapBytes(bytes, length);
    record.length = length;
    return *this;
}

TypedStream& DocumentCodec::write(Handle h) { return writeWholeHandle(h); }

DocumentCodec& DocumentCodec::writeWholeHandle(Handle& handle) {
    checkWrite(file_->writeHandle(currentPart_, handle, 0, 1));
    return *this;
}

TypedStream& DocumentCodec::read(Handle& h) {
    h = nullptr;
    checkRead(file_->readHandle(currentPart_, &h, 1));
    return *this;
}
