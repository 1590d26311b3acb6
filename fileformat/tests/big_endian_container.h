// Test support: turns a document file image whose container words (directory, run
// counts, links, stored-handle headers, compression trailers) lie in little-endian order
// into a true big-endian ('MM') container, as a Mac writer leaves it. The records inside
// the parts are not touched: a writer in 'MM' order has already stored them in that order
// through the same field lists and swap templates that the reader undoes.
//
// Stored handles lie inside parts between typed values, so the container alone does not
// say where they are: a `HandleLoggingFile` notes where each handle was read, and a read
// of the little-endian-worded image through it gives the converter their places.
#pragma once

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <set>
#include <vector>

#include "fileformat/block_directory.h"
#include "fileformat/block_document_file.h"
#include "fileformat/byte_order.h"
#include "fileformat/document_cipher.h"
#include "fileformat/format_handler.h"
#include "fileformat/run_cache.h"
#include "toolbox/memory.h"
#include "toolbox/record_layout.h"

// Where a stored handle begins: its part, the part's position then, and the handle's mode.
struct StoredHandlePlace {
    int32_t part = 0;
    RunPosition at{};
    int mode = 0;
};

// A document file that notes the place of every handle read through it.
class HandleLoggingFile : public BlockDocumentFile {
public:
    using BlockDocumentFile::BlockDocumentFile;
    std::vector<StoredHandlePlace> places;
    OSErr readHandle(int32_t partId, Handle* handle, int mode) override {
        StoredHandlePlace place{partId, {}, mode};
        getPartPosition(partId, &place.at);
        places.push_back(place);
        return BlockDocumentFile::readHandle(partId, handle, mode);
    }
};

namespace big_endian_container {

constexpr int32_t kBlock = BlockStream::kBlockSize;

// The bytes of a file image, every access checked against its end.
class Image {
public:
    explicit Image(Handle h) : bytes_(*h), size_(HandleSize(h)) {}
    int32_t blocks() const { return size_ / kBlock; }
    bool inside(int64_t at, int64_t n) const { return at >= 0 && n >= 0 && at + n <= size_; }
    uint8_t* at(int64_t offset) { return bytes_ + offset; }
    // A run's block count and its link, read little-endian; false for a run or link that
    // cannot be right.
    bool runCount(int32_t run, int32_t* count) const {
        if (run == 0 || runMagnitude(run) >= BlockStream::kRunIdLimit || runMagnitude(run) > blocks()) return false;
        if (run > 0) return *count = 1, true;
        *count = loadLittleEndian16(bytes_ + int64_t(-run - 1) * kBlock);
        return *count > 1 && int64_t(-run) + *count - 1 <= blocks();
    }
    int64_t linkOffset(int32_t run, int32_t count) const { return (int64_t(runMagnitude(run)) + count - 1) * kBlock - 4; }
    bool link(int32_t run, int32_t* next) const {
        int32_t count = 0;
        if (!runCount(run, &count)) return false;
        *next = static_cast<int32_t>(loadLittleEndian32(bytes_ + linkOffset(run, count)));
        return *next == 0 || runMagnitude(*next) < BlockStream::kRunIdLimit;
    }

private:
    uint8_t* bytes_;
    int32_t size_;
};

// A reader and writer over a part's data areas, run after run, from a position.
class PartBytes {
public:
    PartBytes(Image& image, RunPosition at) : image_(image), at_(at) {}
    // Moves n bytes between the part and the buffer; false where the chain ends early or
    // a link is damaged.
    bool transfer(uint8_t* buffer, int32_t n, bool write) {
        while (n > 0) {
            if (at_.offset >= at_.dataSize && !nextRun()) return false;
            const int32_t piece = std::min(n, at_.dataSize - at_.offset);
            const int64_t offset = int64_t(at_.lastBlock) * kBlock - 4 - at_.dataSize + at_.offset;
            if (!image_.inside(offset, piece)) return false;
            write ? std::memcpy(image_.at(offset), buffer, size_t(piece)) : std::memcpy(buffer, image_.at(offset), size_t(piece));
            buffer += piece, n -= piece, at_.offset += piece;
        }
        return true;
    }
    bool skip(int64_t n) {
        while (n > 0) {
            if (at_.offset >= at_.dataSize && !nextRun()) return false;
            const int32_t piece = int32_t(std::min<int64_t>(n, at_.dataSize - at_.offset));
            n -= piece, at_.offset += piece;
        }
        return true;
    }
    // The file offset of the next byte (moving to the next run when this one is used up);
    // -1 where the chain ends.
    int64_t fileOffset() {
        if (at_.offset >= at_.dataSize && !nextRun()) return -1;
        return int64_t(at_.lastBlock) * kBlock - 4 - at_.dataSize + at_.offset;
    }
    static bool startOf(Image& image, int32_t run, RunPosition* at) {
        int32_t count = 0;
        if (!image.runCount(run, &count)) return false;
        *at = RunPosition{count == 1 ? BlockStream::kSingleRunData : count * kBlock - 6,
                          runMagnitude(run) + count - 1, 0};
        return true;
    }

private:
    bool nextRun() {
        const int32_t run = at_.dataSize < kBlock ? at_.lastBlock : -firstBlockOfRun(at_);
        int32_t next = 0;
        if (++walked_ > image_.blocks() || !image_.link(run, &next) || next == 0) return false;
        return startOf(image_, next, &at_);
    }
    Image& image_;
    RunPosition at_;
    int64_t walked_ = 0;
};

// The trailer of a compressed stream of n bytes, turned to big-endian; false where there
// is none of ours.
inline bool turnTrailer(uint8_t* stream, uint32_t n) {
    if (n < sizeof(CompressionTrailer)) return false;
    uint8_t* at = stream + n - sizeof(CompressionTrailer);
    CompressionTrailer trailer = readRecord<CompressionTrailer>(at, false);
    if (trailer.byteOrder != kLittleEndianOrder || trailer.magic != kCompressionMagic) return false;
    trailer.byteOrder = kBigEndianOrder;
    writeRecord(trailer, at, true);
    return true;
}

// An enciphered handle: its two header words turned; for 'D', the trailer of its stream.
inline bool convertEncipheredHandle(PartBytes bytes, char letter, const DocumentCipherContext& cipher) {
    uint8_t stored[8];
    PartBytes header = bytes;
    if (!bytes.transfer(stored, 8, false)) return false;
    uint32_t size = loadLittleEndian32(stored), sizeModulo8 = loadLittleEndian32(stored + 4);
    swapField32(stored);
    swapField32(stored + 4);
    if (!header.transfer(stored, 8, true)) return false;
    decipherPair(&cipher, &size, &sizeModulo8);
    if (sizeModulo8 != size % 8) return false;
    const uint32_t padded = (size + 7) & ~7u;
    if (letter != 'D' || padded == 0 || padded > uint32_t(1) << 30) return true;
    PartBytes data = bytes;
    std::vector<uint8_t> stream(padded);
    if (!bytes.transfer(stream.data(), int32_t(padded), false)) return false;
    cipherBuffer(&cipher, stream.data(), int32_t(padded), 0, kBigEndianOrder);
    if (!turnTrailer(stream.data(), size)) return true;
    cipherBuffer(&cipher, stream.data(), int32_t(padded), 1, kBigEndianOrder);
    return data.transfer(stream.data(), int32_t(padded), true);
}

}  // namespace big_endian_container

// Converts the image in place. letter 'D' also turns the trailers of compressed handles.
// With a cipher that enciphers, the handles of mode 1 are taken as the writer enciphered
// them: an 8-byte enciphered header, and a compressed stream's trailer inside enciphered
// data (deciphered, turned and enciphered again). Answers noErr, or eofErr (leaving the
// image partly converted) for a directory, chain or handle place that cannot be right.
inline OSErr convertContainerToBigEndian(Handle imageHandle, const std::vector<StoredHandlePlace>& handles,
                                         char letter, const DocumentCipherContext* cipher = nullptr) {
    using namespace big_endian_container;
    Image image(imageHandle);
    // The directory: its head, then the arrays.
    RunPosition start;
    if (!PartBytes::startOf(image, 2, &start)) return eofErr;
    uint8_t headBytes[sizeof(DirectoryHead)];
    if (!PartBytes(image, start).transfer(headBytes, sizeof headBytes, false)) return eofErr;
    const DirectoryHead head = readRecord<DirectoryHead>(headBytes, false);
    if (checkDirectoryHead(head, int64_t(image.blocks()) * kBlock) != DirectoryHeadFault::none) return eofErr;
    std::vector<uint8_t> directory(sizeof head + size_t(directoryArrayBytes(head)));
    if (!PartBytes(image, start).transfer(directory.data(), int32_t(directory.size()), false)) return eofErr;
    const uint8_t* firstRuns = directory.data() + sizeof head;
    std::set<int32_t> runs;
    for (int32_t i = 0; i < head.partCount; ++i) {
        int32_t run = static_cast<int32_t>(loadLittleEndian32(firstRuns + 4 * i));
        for (int64_t walked = 0; run != 0; ++walked) {
            if (walked > image.blocks() || !runs.insert(run).second) return eofErr;
            if (!image.link(run, &run)) return eofErr;
        }
    }
    // The handles, while the links still read little-endian: the size before the bytes,
    // and the trailer behind a compressed stream.
    // A handle read twice is turned once.
    std::set<int64_t> turned;
    for (const StoredHandlePlace& place : handles) {
        PartBytes bytes(image, place.at);
        const int64_t offset = bytes.fileOffset();
        if (offset < 0) return eofErr;
        if (!turned.insert(offset).second) continue;
        if (place.mode == 1 && cipher && cipher->enciphers) {
            if (!convertEncipheredHandle(bytes, letter, *cipher)) return eofErr;
            continue;
        }
        uint8_t stored[4];
        PartBytes header = bytes;
        if (!bytes.transfer(stored, 4, false)) return eofErr;
        const uint32_t size = loadLittleEndian32(stored);
        swapField32(stored);
        if (!header.transfer(stored, 4, true)) return eofErr;
        if (letter != 'D' || place.mode == 0 || size < sizeof(CompressionTrailer)) continue;
        if (!bytes.skip(size - sizeof(CompressionTrailer))) return eofErr;
        PartBytes at = bytes;
        uint8_t trailerBytes[sizeof(CompressionTrailer)];
        if (!bytes.transfer(trailerBytes, sizeof trailerBytes, false)) return eofErr;
        CompressionTrailer trailer = readRecord<CompressionTrailer>(trailerBytes, false);
        if (trailer.byteOrder != kLittleEndianOrder || trailer.magic != kCompressionMagic) continue;
        trailer.byteOrder = kBigEndianOrder;
        writeRecord(trailer, trailerBytes, true);
        if (!at.transfer(trailerBytes, sizeof trailerBytes, true)) return eofErr;
    }
    // The directory's words: every array but the keep flags is of 32-bit words.
    RecordLayout<DirectoryHead>::swapBytes(directory.data(), sizeof head);
    uint8_t* words = directory.data() + sizeof head;
    const int64_t keepStart = head.firstRunBytes, keepEnd = keepStart + head.keepFlagBytes;
    for (int64_t at = 0; at + 4 <= int64_t(directory.size() - sizeof head); at += 4)
        if (at < keepStart || at >= keepEnd) swapField32(words + at);
    if (!PartBytes(image, start).transfer(directory.data(), int32_t(directory.size()), true)) return eofErr;
    // Last, the counts and links of every run of every part.
    for (int32_t run : runs) {
        int32_t count = 0;
        image.runCount(run, &count);
        swapField32(image.at(image.linkOffset(run, count)));
        if (count > 1) swapField16(image.at(int64_t(-run - 1) * kBlock));
    }
    return noErr;
}
