// Uses a document file as a reader and a saver would: every part, stored handle and keyed
// block is read, then parts are rewritten, deleted and the file flushed. The fuzz targets
// and the tests of damaged files share it.
#pragma once

#include <cstring>
#include <vector>

#include "fileformat/background_reader.h"
#include "fileformat/block_document_file.h"
#include "fileformat/file_error.h"

// Reads every part, stored handle and keyed block of an open file, then saves it: the
// root rewritten, a part dropped, a block added, a flush. The background reader, when
// one runs, works alongside and is polled between parts.
inline void exerciseOpenFile(BlockDocumentFile& file) {
    BlockStream& stream = file.stream();
    std::vector<uint8_t> buffer;
    for (int32_t id : stream.partIds()) {
        if (file.openPart(id) != noErr) continue;
        // A reader knows what it wants: a bounded number of handles, then raw bytes.
        for (int i = 0; i < 16; ++i) {
            Handle h = nullptr;
            OSErr err = file.readHandle(id, &h, i % 3);
            HandleDispose(h);
            if (err) break;
        }
        if (file.openPart(id) != noErr) continue;
        buffer.resize(4096);
        file.readBytes(id, static_cast<int32_t>(buffer.size()), buffer.data());
        file.readHandle(id, nullptr, 1);
    }
    for (auto [id, block] : stream.keyedBlocks()) {
        uint8_t record[1024];
        file.readBlock(id, record);
        file.blockPointer(id);
    }
    // Then as a saver: rewrite the root, drop a part, add a block, flush.
    if (file.openPart(1) == noErr) {
        const uint8_t bytes[64] = {1, 2, 3};
        file.writeBytes(1, sizeof bytes, bytes, 0);
        file.closePart(1);
    }
    std::vector<int32_t> ids = stream.partIds();
    if (ids.size() > 2) file.deletePart(ids.back());
    int32_t blockId = 0;
    if (file.allocateBlock(&blockId) == noErr) {
        uint8_t record[1024] = {9};
        int32_t n = 1024;
        file.writeBlock(blockId, record, &n);
    }
    file.flush();
}

// Answers the open error (a FileError's code) or 0.
inline int32_t exerciseDocumentFile(const uint8_t* data, size_t size, ByteOrderWord order, char letter,
                                    bool enciphered) {
    Handle image = HandleNew(static_cast<int32_t>(size));
    if (!image) return memFullErr;
    if (size) std::memcpy(*image, data, size);
    DocumentCipherContext cipher = makeCipherContext(enciphered);
    int32_t result = 0;
    try {
        BlockDocumentFile file(&cipher, image, false, newFormatHandler(letter), 2, order);
        exerciseOpenFile(file);
    } catch (const FileError& e) {
        result = e.code();
    }
    HandleDispose(image);
    return result;
}
