// Fuzz target: a layout read from a document file image of arbitrary bytes (settings,
// part directory, the text tables with their stories, text buffers, format records and
// list table, the attribute dispatchers and the document id table, spreads and items),
// then the tab record table, the format list table and the tagged text chunks read from
// the same bytes as one flat part. The first byte picks the byte order and the format
// letter. Every read either builds what it reads or throws a FileError.
#include <cstdint>
#include <cstring>

#include "document/document_file_io.h"
#include "document/tests/scoped_test_document.h"
#include "document/text_tables_file.h"
#include "fileformat/block_document_file.h"
#include "fileformat/document_codec.h"
#include "fileformat/file_error.h"
#include "fonts/format_lists.h"
#include "items/fuzz/flat_part_file.h"

namespace {

void readLayout(Handle image, ByteOrderWord order, uint8_t letter) {
    ScopedTestDocument document;
    try {
        BlockDocumentFile file(nullptr, image, order != kLittleEndianOrder, newFormatHandler(letter), 2, order);
        readLayoutFile(document.record(), file, letter);
    } catch (const FileError&) {
    }
}

// A flat part of either byte order: bytes as they lie, a handle as its size and bytes.
struct OrderedPartFile : FlatPartFile {
    bool little = true;
    bool isLittleEndian() override { return little; }
};

void readStructures(const uint8_t* data, size_t size, ByteOrderWord order) {
    OrderedPartFile file;
    file.little = order == kLittleEndianOrder;
    file.bytes.assign(data, data + size);
    DocumentCodec codec(&file, nullptr, nullptr, 'D', 0, false);
    Handle tabs = nullptr, chunks = nullptr;
    FormatListTable lists;
    try {
        const int32_t part = file.rootPartId();
        codec.selectPart(part, false);
        codec.readTabRecordTable(tabs);
        DocumentCodec::checkRead(readFormatListPart(file, part, lists, textVersionOf('D'), order));
        codec.readTextChunks(chunks);
    } catch (const FileError&) {
    }
    for (int32_t i = 0; tabs && i < HandleSize(tabs) / 8; ++i) {
        uint32_t ref;
        std::memcpy(&ref, *tabs + 8 * i + 4, 4);
        HandleDispose(Handle::fromRef(ref));
    }
    HandleDispose(tabs);
    HandleDispose(chunks);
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
