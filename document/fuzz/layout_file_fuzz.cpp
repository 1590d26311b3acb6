// Fuzz target: a layout read from a document file image of arbitrary bytes (settings,
// part directory, spreads and items), then the document structures of the codec (tab
// record table, list table, tagged text chunks) read from the same bytes as one part. The
// first byte picks the byte order and the format letter. Every read either builds what
// it reads or throws a FileError.
#include <cstdint>
#include <cstring>

#include "document/document_file_io.h"
#include "document/tests/scoped_test_document.h"
#include "fileformat/block_document_file.h"
#include "fileformat/document_codec.h"
#include "fileformat/file_error.h"
#include "fileformat/record_list_table.h"

namespace {

void readLayout(Handle image, ByteOrderWord order, uint8_t letter) {
    ScopedTestDocument document;
    try {
        BlockDocumentFile file(nullptr, image, order != kLittleEndianOrder, newFormatHandler(letter), 2, order);
        readLayoutFile(document.record(), file, letter);
    } catch (const FileError&) {
    }
}

void readStructures(const uint8_t* data, size_t size, ByteOrderWord order) {
    Handle image = HandleNew(0);
    try {
        BlockDocumentFile file(nullptr, image, order != kLittleEndianOrder, newFormatHandler('D'), 2, order);
        const int32_t part = file.newPartId();
        if (file.createPart(part, file.blockSize() - 4, true) == noErr &&
            file.writeBytes(part, static_cast<int32_t>(size), data, 0) == noErr && file.closePart(part) == noErr) {
            DocumentCodec codec(&file, nullptr, nullptr, 'D', 0, false);
            codec.selectPart(part, false);
            Handle tabs = nullptr, chunks = nullptr;
            RecordListTable lists;
            try {
                codec.readTabRecordTable(tabs).readListTable(lists).readTextChunks(chunks);
            } catch (const FileError&) {
            }
            for (int32_t i = 0; tabs && i < HandleSize(tabs) / 8; ++i) {
                uint32_t ref;
                std::memcpy(&ref, *tabs + 8 * i + 4, 4);
                HandleDispose(Handle::fromRef(ref));
            }
            HandleDispose(tabs);
            HandleDispose(chunks);
            disposeRecordListTable(lists);
        }
    } catch (const FileError&) {
    }
    HandleDispose(image);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 1 << 20) return 0;
    const ByteOrderWord order = data[0] & 1 ? kBigEndianOrder : kLittleEndianOrder;
    const uint8_t letter = data[0] & 2 ? 'C' : 'D';
    Handle image = HandleNew(static_cast<int32_t>(size - 1));
    if (!image) return 0;
    if (size > 1) std::memcpy(*image, data + 1, size - 1);
    readLayout(image, order, letter);
    HandleDispose(image);
    readStructures(data + 1, size - 1, order);
    return 0;
}
