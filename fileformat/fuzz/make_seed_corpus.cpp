// Writes the seed corpus of the document file fuzz target: files made by our own writer,
// each behind the mode byte the target reads first.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fileformat/block_document_file.h"

namespace {

struct Recipe {
    const char* name;
    char letter;
    bool enciphered;
    int parts;
    int blocks;
    int32_t handleSize;
    bool compact;
};

std::vector<uint8_t> makeFile(const Recipe& r) {
    Handle image = HandleNew(0);
    DocumentCipherContext cipher = makeCipherContext(r.enciphered);
    {
        BlockDocumentFile file(&cipher, image, false, newFormatHandler(r.letter), 2, kLittleEndianOrder);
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

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus directory>\n", argv[0]);
        return 2;
    }
    const Recipe recipes[] = {
        {"new", 'D', false, 0, 0, 0, false},
        {"plain", 'C', false, 3, 2, 200, false},
        {"compressed", 'D', false, 4, 3, 3000, false},
        {"enciphered", 'D', true, 3, 1, 700, false},
        {"long_runs", 'C', false, 2, 0, 40000, false},
        {"compacted", 'D', false, 120, 5, 100, true},
    };
    for (const Recipe& r : recipes) {
        std::vector<uint8_t> bytes = makeFile(r);
        uint8_t mode = static_cast<uint8_t>((r.letter == 'C' ? 2 : 0) | (r.enciphered ? 4 : 0));
        std::string path = std::string(argv[1]) + "/" + r.name;
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!f) return 1;
        std::fputc(mode, f);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    return 0;
}
