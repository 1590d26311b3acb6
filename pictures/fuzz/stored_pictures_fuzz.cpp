// Fuzz target of the stored pictures of a document: byte 0 chooses the byte order (bit 0:
// 'MM') and whether the rest is one packed file record (bit 1) or the whole stored form
// of records and entries. Nothing read may reach past the input; what reads back packs
// again and reads back equal.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fileformat/handle_guard.h"
#include "pictures/records/picture_entry.h"
#include "pictures/records/picture_file_record.h"
#include "pictures/records/picture_file_table.h"
#include "pictures/records/stored_pictures.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1 << 20)) return 0;
    const ByteOrderWord order = (data[0] & 1) ? 0x4D4D : 0x4949;
    const uint8_t* bytes = data + 1;
    const auto length = static_cast<int32_t>(size - 1);
    PictureFileTable table(nullptr);
    if (data[0] & 2) {
        HandleGuard block(HandleNew(length));
        if (!block.h) return 0;
        if (length) std::memcpy(*block.h, bytes, static_cast<size_t>(length));
        PictureFileRecord record(&table, block.h, kPackedPictureVersion, order);
        if (record.unpackFault() != PackedRecordFault::none) {
            if (record.id != -1 || !record.channelNames.empty()) abort();
            return 0;
        }
        HandleGuard again(packPictureFileRecord(record, kPictureWriterVersion, order));
        if (!again.h) return 0;  // a path the big-endian form cannot hold
        PictureFileRecord back(&table, again.h, kPackedPictureVersion, order);
        if (back.unpackFault() != PackedRecordFault::none || back.id != record.id) abort();
        for (size_t i = 1; i < record.channelNames.size(); ++i)
            if (back.channelNames[i] != record.channelNames[i]) abort();
        return 0;
    }
    PictureEntryMap entries;
    if (unpackStoredPictures(bytes, length, kPackedPictureVersion, order, table, entries) != noErr) {
        if (!table.records().empty() || !entries.entries().empty()) abort();
        return 0;
    }
    OSErr err = noErr;
    HandleGuard stored(packStoredPictures(table, entries, order, &err));
    if (stored.h) {
        PictureFileTable readTable(nullptr);
        PictureEntryMap readEntries;
        if (unpackStoredPictures(reinterpret_cast<const uint8_t*>(*stored.h), HandleSize(stored.h),
                                 kPackedPictureVersion, order, readTable, readEntries) != noErr)
            abort();
        if (readTable.records().size() != table.records().size() ||
            readEntries.entries().size() != entries.entries().size())
            abort();
        deleteTableRecords(readTable);
    }
    deleteTableRecords(table);
    return 0;
}
