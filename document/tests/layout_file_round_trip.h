// Test helper: a layout written through the block file into an image in memory and read
// back into another record, as a save and an open do.
#pragma once

#include <cstdint>

#include "document/document_file_io.h"
#include "document/document_record.h"
#include "fileformat/block_document_file.h"
#include "fileformat/format_handler.h"
#include "toolbox/memory.h"

inline void copyLayoutThroughFile(DocumentRecord& from, DocumentRecord& to, uint8_t letter = 'D') {
    Handle image = HandleNew(0);
    {
        BlockDocumentFile file(nullptr, image, false, newFormatHandler(static_cast<char>(letter)), 2, kLittleEndianOrder);
        writeLayoutFile(from, file, letter);
    }
    {
        BlockDocumentFile file(nullptr, image, false, newFormatHandler(static_cast<char>(letter)), 2, kLittleEndianOrder);
        readLayoutFile(to, file, letter);
    }
    HandleDispose(image);
}
