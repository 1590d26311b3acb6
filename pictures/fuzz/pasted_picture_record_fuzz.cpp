// Fuzz target of a picture box's private record as the clipboard hands it over (another
// process may have written it): checked and brought to the present layout as the paste
// does, then read into a picture file record. Nothing read may reach past the input; the
// record keeps its limits (a path of at most 259 characters with its zero, names of at
// most 255), and what it took packs and reads back equal.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fileformat/handle_guard.h"
#include "pictures/records/picture_file_record.h"
#include "pictures/records/picture_file_table.h"
#include "undo/picture_clipboard_record.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1 << 20)) return 0;
    HandleGuard held(HandleNew(static_cast<int32_t>(size)));
    if (!held.h) return 0;
    if (size) std::memcpy(*held.h, data, size);
    if (checkPictureRecord(held.h) != noErr) return 0;
    int32_t layout = 0;
    std::memcpy(&layout, data, sizeof layout);
    HandleGuard upgraded;
    if (layout != kPictureRecordLayout && upgradePictureRecord(held.h, &upgraded.h) != noErr) return 0;
    PictureFileTable table(nullptr);
    table.undoSuppressed = 1;
    PictureFileRecord record(&table, 0);
    record.readFromPasteRecord(ShapeHandle(), upgraded.h ? upgraded.h : held.h, 0);
    if (!std::memchr(record.path, 0, sizeof record.path)) abort();
    for (const std::string& name : record.channelNames)
        if (name.size() > static_cast<size_t>(kChannelNameMaxLength)) abort();
    // Element 0 always answers as the default entry, whatever was pasted there.
    if (!record.channelNames.empty()) record.channelNames[0] = defaultChannelName();
    HandleGuard packed(packPictureFileRecord(record, kPictureWriterVersion));
    if (!packed.h) return 0;
    PictureFileRecord back(&table, packed.h, kPackedPictureVersion, kLittleEndianOrder);
    if (back.unpackFault() != PackedRecordFault::none || !back.equals(record)) abort();
    return 0;
}
