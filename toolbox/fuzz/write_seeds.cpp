// Writes the committed seeds of the fuzz targets of resources and of the tables read from
// them: resource file images made by ResourceImageBuild, the string lists, code-page
// tables and byte-swap templates of the program's own resource file (as rescomp compiled
// them), the colour model stores of the program's colour books, the smaller resource
// texts the resource compiler reads, and small hyphenation dictionaries. Run it after a
// change of those formats or resources and commit what it writes:
//   ninja -C build toolbox_fuzz_seeds galley_resources &&
//   build/toolbox/toolbox_fuzz_seeds . build/galley.rsrc build/colour\ books/*.books
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "toolbox/fuzz/seed_files.h"
#include "toolbox/resource_image.h"

namespace {

using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

void put16(Bytes& out, size_t n) {
    out.push_back(static_cast<uint8_t>(n & 0xFF));
    out.push_back(static_cast<uint8_t>(n >> 8));
}

// The input of code_tables_fuzz: flags, the table, the template, the record.
Bytes codeTablesInput(uint8_t flags, const Bytes& table, const Bytes& templ, const Bytes& record) {
    Bytes out{flags};
    put16(out, table.size());
    out.insert(out.end(), table.begin(), table.end());
    put16(out, templ.size());
    out.insert(out.end(), templ.begin(), templ.end());
    out.insert(out.end(), record.begin(), record.end());
    return out;
}

const ResourceImageEntry* find(const std::vector<ResourceImageEntry>& all, const char (&type)[5], int16_t id) {
    for (const ResourceImageEntry& r : all)
        if (r.type == fourCC(type) && r.id == id) return &r;
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <source directory> <resource file> [colour book file...]\n", argv[0]);
        return 2;
    }
    const fs::path source = argv[1];
    std::ifstream in(argv[2], std::ios::binary);
    const Bytes image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<ResourceImageEntry> all;
    if (ResourceImageParse(image.data(), image.size(), &all) != noErr) {
        std::fprintf(stderr, "%s: not a resource file\n", argv[2]);
        return 1;
    }
    bool ok = true;

    // Resource file images: empty, one of each kind of entry, names, two types.
    const fs::path toolboxSeeds = source / "toolbox/fuzz/seeds";
    const std::vector<std::vector<ResourceImageEntry>> images = {
        {},
        {{fourCC("STR#"), 1000, 0, "", Bytes{1, 0, 2, 'o', 'k'}}},
        {{fourCC("TEXT"), -1, 0x20, "named", bytesOf("a text")}, {fourCC("TEXT"), 32767, 0, "", Bytes{}}},
        {{fourCC("CONV"), 5, 0, "", Bytes(256, 7)}, {fourCC("SWAP"), 1, 0, "swap", Bytes{2, 4, 99}}},
    };
    for (size_t i = 0; i < images.size(); ++i) {
        Bytes built;
        if (ResourceImageBuild(images[i], &built) != noErr) return 1;
        for (const char* target : {"resource_image_fuzz", "resource_image_sealed_fuzz"})
            ok = writeSeedFile(toolboxSeeds / target, "image_" + std::to_string(i), built) && ok;
    }

    // The program's string lists, the small ones (the largest few cover the rest).
    int lists = 0;
    for (const ResourceImageEntry& r : all) {
        if (r.type != fourCC("STR#") || r.data.size() > 512 || lists >= 8) continue;
        ok = writeSeedFile(toolboxSeeds / "string_list_fuzz", "list_" + std::to_string(r.id), r.data) && ok;
        ++lists;
    }
    ok = writeSeedFile(toolboxSeeds / "string_list_fuzz", "empty_list", Bytes{0, 0}) && ok;

    // The code-page table with each byte-swap template over a record of its own size.
    const ResourceImageEntry* table = find(all, "CONV", 5);
    if (!table) {
        std::fprintf(stderr, "%s: no code-page table\n", argv[2]);
        return 1;
    }
    const fs::path codeSeeds = source / "fileformat/fuzz/seeds/code_tables_fuzz";
    int templates = 0;
    for (const ResourceImageEntry& r : all) {
        if (r.type != fourCC("SWAP") || templates >= 8) continue;
        Bytes record(64);
        for (size_t i = 0; i < record.size(); ++i) record[i] = static_cast<uint8_t>(i * 37 + 5);
        record[0] = 12;  // a length byte where a string field comes first
        const uint8_t flags = static_cast<uint8_t>(templates & 3);
        ok = writeSeedFile(codeSeeds, "swap_" + std::to_string(r.id), codeTablesInput(flags, table->data, r.data, record)) &&
             ok;
        ++templates;
    }
    ok = writeSeedFile(codeSeeds, "short_table", codeTablesInput(1, Bytes(255, 1), Bytes{5, 8}, Bytes(16, 'a'))) && ok;

    // The colour model stores of the books, behind the byte that opens them as stores.
    for (int i = 3; i < argc; ++i) {
        std::ifstream bookFile(argv[i], std::ios::binary);
        const Bytes bookImage((std::istreambuf_iterator<char>(bookFile)), std::istreambuf_iterator<char>());
        std::vector<ResourceImageEntry> book;
        if (ResourceImageParse(bookImage.data(), bookImage.size(), &book) != noErr) {
            std::fprintf(stderr, "%s: not a resource file\n", argv[i]);
            return 1;
        }
        for (const ResourceImageEntry& r : book) {
            if (r.type != fourCC("CMOD")) continue;
            Bytes input{1};
            input.insert(input.end(), r.data.begin(), r.data.end());
            ok = writeSeedFile(source / "colour/fuzz/seeds/colour_book_fuzz",
                               fs::path(argv[i]).stem().string() + "_" + std::to_string(r.id), input) &&
                 ok;
        }
    }

    // The resource texts of the program, the smaller ones.
    for (const fs::directory_entry& text : fs::directory_iterator(source / "data/resources")) {
        if (text.path().extension() != ".txt" || text.file_size() > 1300) continue;
        std::ifstream textFile(text.path(), std::ios::binary);
        const Bytes bytes((std::istreambuf_iterator<char>(textFile)), std::istreambuf_iterator<char>());
        ok = writeSeedFile(source / "tools/tests/seeds/resource_text_fuzz", text.path().filename().string(), bytes) && ok;
    }

    return ok ? 0 : 1;
}
