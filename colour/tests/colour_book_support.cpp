/*
 * Builds colour-book test data as little-endian bytes and puts it on the resource chain. pntnData
 * and stringList make raw resource contents, resource pairs such bytes with a type and id, and
 * openBookFile packs the entries into a file and opens it. readyMadeBook runs pntnData's bytes
 * through the store builder and returns the patched store as plain bytes.
 */
#include "colour/tests/colour_book_support.h"

#include <cstdio>
#include <cstring>

#include "toolbox/block_store.h"
#include "toolbox/resources.h"

namespace {

void append16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

}  // namespace

std::vector<uint8_t> pntnData(int16_t pages, int16_t perPage, const std::vector<PntnColour>& colours) {
    std::vector<uint8_t> out;
    append16(out, uint16_t(pages));
    append16(out, uint16_t(perPage));
    // The colour records start at byte 152; the gap after the two counts stays zero.
    out.resize(152, 0);
    for (const PntnColour& c : colours) {
        size_t start = out.size();
        for (uint16_t v : c.rgb) append16(out, v);
        for (uint16_t v : c.cmyk) append16(out, v);
        out.resize(start + 22, 0);
        std::string s = c.shortName;
        s.resize(6, 0);
        out.insert(out.end(), s.begin(), s.end());
        out.resize(start + 30, 0);
        out.push_back(c.empty ? 0xF8 : 0);
        out.insert(out.end(), c.name.begin(), c.name.end());
        out.push_back(0);
        size_t length = c.name.size();
        // Pads with one or two zeros so that the next record starts on an even offset: a
        // 7-character name makes a 40-byte record, an 8-character name a 42-byte one.
        out.resize(start + 34 + length - (length & 1), 0);
    }
    return out;
}

std::vector<uint8_t> stringList(const std::vector<std::string>& list) {
    std::vector<uint8_t> out;
    append16(out, uint16_t(list.size()));
    for (const std::string& s : list) {
        out.insert(out.end(), s.begin(), s.end());
        out.push_back(0);
    }
    return out;
}

ResourceImageEntry resource(FourCharCode type, int16_t id, std::vector<uint8_t> data) {
    ResourceImageEntry e;
    e.type = type;
    e.id = id;
    e.data = std::move(data);
    return e;
}

std::vector<uint8_t> readyMadeBook(int32_t id, const std::vector<PntnColour>& colours, const BookBuildTexts& texts,
                                   FourCharCode origin, uint32_t baseModel) {
    std::vector<uint8_t> data = pntnData(1, int16_t(colours.size()), colours);
    Handle h = buildColourBookStore(data.data(), int32_t(data.size()), id, texts);
    if (!h) return {};
    // The offset counts from the start of the store, so it is added to *h.
    const int32_t header = BlockStoreLocate(h, 1, kBookHeaderKind);
    memcpy(*h + header + book_header::kOrigin, &origin, 4);
    memcpy(*h + header + book_header::kBase, &baseModel, 4);
    std::vector<uint8_t> out(*h, *h + HandleSize(h));
    BlockStoreDispose(h);
    return out;
}

int16_t openBookFile(int32_t folder, const std::string& path, const char* name,
                     const std::vector<ResourceImageEntry>& entries) {
    std::vector<uint8_t> image;
    if (ResourceImageBuild(entries, &image) != noErr) return 0;
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return 0;
    fwrite(image.data(), 1, image.size(), f);
    // Closing flushes the image to disk, which must happen before the resource call reads the file
    // by folder and name.
    fclose(f);
    const int16_t file = ResourceOpenFile(0, folder, name, kFilePermissionRead);
    return file > 0 ? file : 0;
}
