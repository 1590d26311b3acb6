// Document file images that our own writer makes, for the seeds of the document file fuzz
// targets: parts of kept and dropped handles, blocks, and a compacting flush.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "fileformat/block_document_file.h"

namespace document_file_seeds {

struct Recipe {
    const char* name;
    char letter;
    bool enciphered;
    int parts;
    int blocks;
    int32_t handleSize;
    bool compact;
    ByteOrderWord order = kLittleEndianOrder;
};

inline std::vector<uint8_t> makeFile(const Recipe& r) {
    Handle image = HandleNew(0);
    DocumentCipherContext cipher = makeCipherContext(r.enciphered);
    {
        BlockDocumentFile file(&cipher, image, false, newFormatHandler(r.letter), 2, r.order);
        for (int p = 0; p < r.parts; ++p) {
            int32_t id = file.newPartId();
            file.createPart(id, 1, p % 2 == 0);
            Handle h = HandleNew(r.handleSize + 37 * p);
            for (int32_t i = 0; i < HandleSize(h); ++i) (*h)[i] = static_cast<uint8_t>("a page of text "[i % 15] + p);
            file.writeHandle(id, h, 0, 1);
            file.writeHandle(id, h, 0, 0);
            file.writeHandle(id, nullptr, 0, 1);
            HandleDispose(h);
            file.closePart(id);
        }
        for (int b = 0; b < r.blocks; ++b) {
            int32_t id;
            file.allocateBlock(&id);
            uint8_t record[1024];
            std::memset(record, b, sizeof record);
            int32_t n = 1024;
            file.writeBlock(id, record, &n);
        }
        if (r.compact) {
            // Free enough low blocks that the flush compacts.
            for (int32_t id = 2; id < 2 + r.parts / 2; ++id) file.deletePart(id);
        }
        file.flush();
    }
    std::vector<uint8_t> out(*image, *image + HandleSize(image));
    HandleDispose(image);
    return out;
}

// The fuzz targets' first byte: the byte order, the format letter and encipherment.
inline uint8_t modeByte(const Recipe& r) {
    return static_cast<uint8_t>((r.order == kBigEndianOrder ? 1 : 0) | (r.letter == 'C' ? 2 : 0) |
                                (r.enciphered ? 4 : 0));
}

// The file behind its mode byte.
inline std::vector<uint8_t> seedOf(const Recipe& r) {
    std::vector<uint8_t> out{modeByte(r)};
    std::vector<uint8_t> file = makeFile(r);
    out.insert(out.end(), file.begin(), file.end());
    return out;
}

}  // namespace document_file_seeds
