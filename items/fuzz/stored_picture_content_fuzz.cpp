// Fuzz target: a picture box's stored content read from arbitrary bytes, as the item part
// reader reads it after the box's content id. Byte 0 picks the byte order (bit 0: 'MM')
// and whether the box takes a clipping path (bit 1); the rest is the stored form, whose
// own content id (at 8, in that order) is the one the box names. A read either throws
// FileErrorB or gives a content that stores again and reads back equal, clipping path and
// all.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "fileformat/byte_order.h"
#include "fileformat/file_error.h"
#include "fileformat/handle_guard.h"
#include "items/item_part_stream.h"
#include "items/picture_content.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 1 << 18) return 0;
    const ByteOrderWord order = (data[0] & 1) ? kBigEndianOrder : kLittleEndianOrder;
    const bool withPath = (data[0] & 2) != 0;
    HandleGuard record(HandleNew(static_cast<int32_t>(size - 1)));
    if (!record.h) return 0;
    if (size > 1) std::memcpy(*record.h, data + 1, size - 1);
    int32_t id = 0;
    if (size >= 13) {
        std::memcpy(&id, data + 9, 4);
        if (order != kLittleEndianOrder) id = int32_t(reverseBytes32(uint32_t(id)));
    }
    HandleGuard path;
    std::unique_ptr<PictureContent> content;
    try {
        content = pictureContentFromStored(record.h, id, order, withPath ? &path.h : nullptr);
    } catch (const FileErrorB&) {
        return 0;
    }
    if (!content || content->contentId != id) abort();
    HandleGuard again;
    try {
        again.h = storedPictureContent(*content, id, order, path.h);
    } catch (const FileError&) {
        return 0;  // memory
    }
    HandleGuard pathBack;
    std::unique_ptr<PictureContent> back;
    try {
        back = pictureContentFromStored(again.h, id, order, &pathBack.h);
    } catch (const FileErrorB&) {
        abort();
    }
    if (!sameStoredPictureContent(*content, *back)) abort();
    if (!sameHandleBytes(path.h, pathBack.h)) abort();
    return 0;
}
