// Writes the committed seeds of the document-file description target into
// <source>/document/fuzz/seeds/document_file_info_fuzz/: file beginnings laid out with
// DocumentFileHeader in both byte orders, for books and documents, with the information
// block's version index where the format has one. Run it after a change of that layout
// and commit what it writes:
//   ninja -C build document_fuzz_seeds && build/document/document_fuzz_seeds .
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "document/document_file_info.h"
#include "toolbox/fuzz/seed_files.h"

namespace {

std::vector<uint8_t> fileStart(char version, bool bigEndian, uint16_t kind, int16_t programIndex) {
    auto swapped = [bigEndian](uint16_t v) { return bigEndian ? static_cast<uint16_t>(v << 8 | v >> 8) : v; };
    DocumentFileHeader header{};
    header.versionCode = static_cast<int16_t>(swapped(static_cast<uint16_t>(version)));
    header.byteOrder = bigEndian ? 0x4D4D : 0x4949;
    header.signature = kDocumentSignature;
    header.fileKind = swapped(kind);
    std::vector<uint8_t> out(64, 0);
    std::memcpy(out.data(), &header, sizeof header);
    const uint16_t index = swapped(static_cast<uint16_t>(programIndex));
    std::memcpy(out.data() + (version <= '?' ? 16 : 20), &index, 2);
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    const std::filesystem::path seeds = seedsFolderFromArguments(argc, argv, "document/fuzz/seeds");
    if (seeds.empty()) return 2;
    const std::filesystem::path folder = seeds / "document_file_info_fuzz";
    bool ok = true;
    for (char version : {'/', '<', 'B', 'D'})
        for (bool bigEndian : {false, true}) {
            const std::string name = std::string("document_") + (version == '/' ? "slash" : version == '<' ? "lt" : std::string(1, version)) +
                                     (bigEndian ? "_mm" : "_ii");
            ok = writeSeedFile(folder, name, fileStart(version, bigEndian, 0x4C42, 3)) && ok;
        }
    ok = writeSeedFile(folder, "book_ii", fileStart('D', false, kBookFileKind, 0)) && ok;
    return ok ? 0 : 1;
}
