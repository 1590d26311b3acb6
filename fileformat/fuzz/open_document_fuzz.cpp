// Fuzz target: opening a document file image and reading (then saving) its parts. The
// first input byte chooses the byte order, the format letter and encipherment.
#include <cstddef>
#include <cstdint>

#include "fileformat/fuzz/exercise_document_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    uint8_t mode = data[0];
    ByteOrderWord order = mode & 1 ? kBigEndianOrder : kLittleEndianOrder;
    char letter = mode & 2 ? 'C' : 'D';
    bool enciphered = mode & 4;
    exerciseDocumentFile(data + 1, size - 1, order, letter, enciphered);
    return 0;
}
