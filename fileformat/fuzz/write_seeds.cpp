// Writes the committed seeds of the fileformat fuzz targets that read tagged chunks and
// typed streams, and of the document file targets, into
// <source>/fileformat/fuzz/seeds/<target>/: chunk lists laid out with the chunk heads and
// records of tagged_chunk.h and jhyf_records.h, behind the mode byte the target reads
// first, streams that HandleStream wrote, and small document files that
// BlockDocumentFile wrote (document_file_images.h). Run it after a change of those
// layouts and commit what it writes:
//   ninja -C build fileformat_fuzz_seeds && build/fileformat/fuzz/fileformat_fuzz_seeds .
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "fileformat/byte_order.h"
#include "fileformat/fuzz/document_file_images.h"
#include "fileformat/handle_stream.h"
#include "toolbox/fuzz/seed_files.h"
#include "fileformat/jhyf_records.h"
#include "fileformat/tagged_chunk.h"

namespace {

using Bytes = std::vector<uint8_t>;

// One chunk of the version's layout, its length in the byte order, padded to even.
Bytes chunk(int version, bool bigEndian, const char (&tag)[5], const Bytes& data) {
    Bytes out;
    if (version < kLongChunkHeaderVersion) {
        ShortChunkHead head{};
        head.length = static_cast<uint16_t>(data.size());
        head.tag = fourCC(tag);
        out.resize(sizeof head);
        writeRecord(head, out.data(), bigEndian);
    } else {
        LongChunkHead head{};
        head.length = static_cast<uint32_t>(data.size());
        head.tag = fourCC(tag);
        out.resize(sizeof head);
        writeRecord(head, out.data(), bigEndian);
    }
    out.insert(out.end(), data.begin(), data.end());
    if (data.size() & 1) out.push_back(0);
    return out;
}

// A hyphenation method record, cut to the 44 bytes of the older form when asked.
Bytes hyphenationRecord(bool bigEndian, bool old, const char* name) {
    HyphenationMethodEntry entry{};
    entry.methodCode = 0x454E4731;
    entry.language = 1;
    entry.methodVersion = 2;
    if (bigEndian) {
        entry.methodName[0] = static_cast<char>(std::strlen(name));
        std::memcpy(entry.methodName + 1, name, std::strlen(name));
    } else {
        std::memcpy(entry.methodName, name, std::strlen(name));
    }
    entry.methodOption = 3;
    entry.active = 1;
    Bytes out(sizeof entry);
    writeRecord(entry, out.data(), bigEndian);
    if (old) out.resize(kOldJHYFRecordSize);
    return out;
}

// The VJAA data: 32-bit, 16-bit and 32-bit values, then the text at + 14.
Bytes vjaaData(bool bigEndian, const char* text) {
    Bytes out(14, 0);
    out[bigEndian ? 3 : 0] = 7;
    out[bigEndian ? 9 : 8] = 2;
    if (bigEndian) out.push_back(static_cast<uint8_t>(std::strlen(text)));
    out.insert(out.end(), text, text + std::strlen(text));
    if (!bigEndian) out.push_back(0);
    return out;
}

Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The target's first byte: the version (60, 65, 67, 68 by the low two bits) and bit 2 for
// big-endian data.
Bytes withMode(int version, bool bigEndian, const Bytes& chunks) {
    const uint8_t versionBits = version == 60 ? 0 : version == 65 ? 1 : version == 67 ? 2 : 3;
    Bytes out{static_cast<uint8_t>(versionBits | (bigEndian ? 4 : 0))};
    return out + chunks;
}

Bytes chunkList(int version, bool bigEndian) {
    const bool old = version < 66;
    Bytes jhyf = hyphenationRecord(bigEndian, old, "English") + hyphenationRecord(bigEndian, old, "Deutsch");
    Bytes vkv0(2, 0), vkt1(4, 0), jfr3(8, 0), vjrj(40, 0), vjdp(16, 0);
    vkv0[bigEndian ? 1 : 0] = 9;
    vkt1[bigEndian ? 3 : 0] = 5;
    std::memcpy(vjrj.data() + 4, bigEndian ? "\x05Rules" : "Rules", bigEndian ? 6 : 5);
    std::memcpy(vjdp.data() + 12, bigEndian ? "\x02pg" : "pg", bigEndian ? 3 : 2);
    Bytes vnam{0, 0, 0, 2, 0, 'A', 0, 'b'};
    if (!bigEndian) vnam = {2, 0, 0, 0, 'A', 0, 'b', 0};
    return chunk(version, bigEndian, "VJAA", vjaaData(bigEndian, "Body")) + chunk(version, bigEndian, "JHYF", jhyf) +
           chunk(version, bigEndian, "VKV0", vkv0) + chunk(version, bigEndian, "VKT1", vkt1) +
           chunk(version, bigEndian, "JFR3", jfr3) + chunk(version, bigEndian, "VJRJ", vjrj) +
           chunk(version, bigEndian, "VJDP", vjdp) + chunk(version, bigEndian, "Vnam", vnam) +
           chunk(version, bigEndian, "Vpgn", bigEndian ? Bytes{3, 'i', 'v', 'x'} : Bytes{'i', 'v', 'x', 0});
}

Bytes streamSeed(int variant) {
    HandleStream s(0, 64);
    const int64_t wide = 0x0102030405060708;
    s.write(int32_t{variant}).write(int16_t{-2}).write(uint8_t{7}).write(wide);
    s.write("a text").write(int32_t{0x7FFFFFFF});
    Handle h = HandleNew(5);
    std::memcpy(*h, "block", 5);
    s.write(h);
    HandleDispose(h);
    if (variant) s.write(static_cast<Handle>(nullptr)).write("");
    Handle data = s.fitHandleToData();
    Bytes out(*data, *data + HandleSize(data));
    HandleDispose(data);
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    const std::filesystem::path seeds = seedsFolderFromArguments(argc, argv, "fileformat/fuzz/seeds");
    if (seeds.empty()) return 2;
    bool ok = true;
    for (int version : {60, 65, 67, 68})
        for (bool bigEndian : {false, true}) {
            const std::string name = "chunks_" + std::to_string(version) + (bigEndian ? "_mm" : "_ii");
            ok = writeSeedFile(seeds / "mac_document_data_fuzzer", name, withMode(version, bigEndian, chunkList(version, bigEndian))) && ok;
        }
    // The two short inputs that reach the VJAA and JHYF normalisers at once.
    ok = writeSeedFile(seeds / "mac_document_data_fuzzer", "vjaa_only",
                   withMode(68, false, chunk(68, false, "VJAA", vjaaData(false, "ab")))) && ok;
    ok = writeSeedFile(seeds / "mac_document_data_fuzzer", "jhyf_old",
                   withMode(65, false, chunk(65, false, "JHYF", hyphenationRecord(false, true, "x")))) && ok;
    for (int variant : {0, 1}) ok = writeSeedFile(seeds / "handle_stream_fuzzer", "stream_" + std::to_string(variant), streamSeed(variant)) && ok;
    // Small document files of both format letters, one enciphered, one compacted (our
    // writer makes the little-endian container); the file image and the file on disk read
    // the same input.
    using document_file_seeds::Recipe;
    const Recipe files[] = {
        {"new", 'D', false, 0, 0, 0, false},
        {"plain", 'C', false, 3, 2, 200, false},
        {"enciphered", 'D', true, 2, 1, 300, false},
        {"compacted", 'D', false, 6, 1, 40, true},
    };
    for (const Recipe& r : files)
        ok = writeSeedFile(seeds / "fileformat_open_fuzz", r.name, document_file_seeds::seedOf(r)) && ok;
    return ok ? 0 : 1;
}
