#include "shared/shared_picture_contents.h"

#include <cstring>

#include "items/picture_box_item.h"
#include "items/picture_content.h"
#include "toolbox/memory.h"

// The same picture data: one file record of the picture, or, for a picture that no file
// record names, the same bytes.
bool samePictureData(const PictureContent& a, const PictureContent& b) {
    if (&a == &b) return true;
    if (const PictureFileRecord* record = a.fileRecord()) return record == b.fileRecord();
    if (b.fileRecord() || !a.data || !b.data) return false;
    if (a.data == b.data) return true;
    const int32_t size = HandleSize(a.data);
    return size == HandleSize(b.data) && std::memcmp(*a.data, *b.data, static_cast<size_t>(size)) == 0;
}

std::unique_ptr<PictureContent> contentOnSamePicture(const PictureContent& content) {
    return duplicatePictureContent(content);
}
