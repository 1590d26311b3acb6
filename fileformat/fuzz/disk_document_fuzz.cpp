// Fuzz target: a document file on disk, opened by reference number, so that kept parts go
// through the run cache and the background reader pre-reads them on its own thread while
// the file is read and saved. The first input byte chooses the byte order, the format
// letter, encipherment and whether the reader is stopped early.
#include <cstddef>
#include <cstdint>

#include "fileformat/fuzz/exercise_document_file.h"
#include "fileformat/fuzz/scratch_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 1 << 20) return 0;
    const uint8_t mode = data[0];
    ByteOrderWord order = mode & 1 ? kBigEndianOrder : kLittleEndianOrder;
    char letter = mode & 2 ? 'C' : 'D';
    DocumentCipherContext cipher = makeCipherContext(mode & 4);
    int16_t ref = scratchFileWith(data + 1, size - 1);
    try {
        BlockDocumentFile file(&cipher, ref, false, newFormatHandler(letter), 2, order);
        file.startBackgroundReading();
        if (BackgroundReader* reader = file.stream().backgroundReader(); reader && (mode & 8)) {
            reader->worker()->requestStop();
            reader->finish();
        }
        exerciseOpenFile(file);
        file.stream().finishBackgroundReading();
    } catch (const FileError&) {
    }
    return 0;
}
