// Fuzz target: the spread-and-item part read from arbitrary bytes. The first byte picks
// the format letter, the byte order, the filler words and the record form, the next four
// the keys and the one after the spread count; the rest is the part. Every read either
// builds spreads or throws FileErrorB.
#include <cstdint>
#include <cstring>

#include "fileformat/file_error.h"
#include "items/fuzz/flat_part_file.h"
#include "items/item_part_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 6 || size > 1 << 18) return 0;
    const uint8_t options = data[0];
    FlatPartFile file;
    file.bytes.assign(data + 6, data + size);
    ItemPartStream stream(file, (options & 1) ? 'C' : 'D', (options & 2) ? kBigEndianOrder : kLittleEndianOrder);
    stream.fillerWords = (options & 4) != 0;
    stream.handleForm = (options & 8) != 0;
    stream.withDocument = (options & 16) == 0;
    std::memcpy(&stream.keys.itemScrambleKey, data + 1, 2);
    std::memcpy(&stream.keys.document, data + 3, 2);
    try {
        stream.readSpreadsAndItems(2, data[5] % 4);
    } catch (const FileErrorB&) {
    }
    return 0;
}
