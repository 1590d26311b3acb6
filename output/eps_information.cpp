#include "output/eps_information.h"

#include <cstring>
#include <string>

#include "items/item_object.h"
#include "items/picture_box_item.h"
#include "items/picture_content.h"
#include "output/eps_plates.h"
#include "pictures/boxes/picture_type_tests.h"
#include "pictures/records/picture_file_record.h"
#include "toolbox/files.h"

namespace {

constexpr int16_t kBadHeader = -39;
constexpr int16_t kNoFile = -43;
constexpr uint32_t kDosHeaderBytes = 32;

uint32_t littleWord(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The pixel width and height of the TIFF lying in [start, start + length) of the source,
// from the tags of its first directory; false when they are not both there.
bool tiffPreviewSize(EpsByteSource& source, uint64_t start, uint64_t length, int32_t* width, int32_t* height) {
    uint8_t head[8];
    if (length < sizeof head || source.read(start, head, sizeof head) != int64_t(sizeof head)) return false;
    const bool big = head[0] == 'M' && head[1] == 'M';
    if (!big && !(head[0] == 'I' && head[1] == 'I')) return false;
    auto u16 = [big](const uint8_t* p) { return big ? uint32_t(p[0] << 8 | p[1]) : uint32_t(p[1] << 8 | p[0]); };
    auto u32 = [big](const uint8_t* p) {
        return big ? uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3] : littleWord(p);
    };
    if (u16(head + 2) != 42) return false;
    const uint64_t directory = u32(head + 4);
    uint8_t count[2];
    if (directory < 8 || directory + 2 > length || source.read(start + directory, count, 2) != 2) return false;
    const uint64_t entries = u16(count);
    // Only the entries that lie inside the preview are read.
    const uint64_t room = (length - directory - 2) / 12;
    int32_t found[2] = {0, 0};
    for (uint64_t i = 0; i < entries && i < room; ++i) {
        uint8_t e[12];
        if (source.read(start + directory + 2 + i * 12, e, sizeof e) != int64_t(sizeof e)) return false;
        const uint32_t tag = u16(e), type = u16(e + 2), n = u32(e + 4);
        if ((tag != 256 && tag != 257) || n != 1) continue;
        const uint32_t value = type == 3 ? u16(e + 8) : type == 4 ? u32(e + 8) : 0;
        if (value == 0 || value > INT32_MAX) continue;
        found[tag - 256] = int32_t(value);
    }
    if (found[0] <= 0 || found[1] <= 0) return false;
    *width = found[0];
    *height = found[1];
    return true;
}

}  // namespace

void freeEpsInformation(EpsInformation* info) {
    if (!info) return;
    HandleDispose(info->photoshopResources);
    *info = EpsInformation{};
}

int16_t readEpsInformation(EpsByteSource& source, uint16_t mode, EpsInformation* out) {
    if (!out) return paramErr;
    freeEpsInformation(out);
    uint8_t header[kDosHeaderBytes] = {};
    const int64_t got = source.read(0, header, sizeof header);
    if (got < 0) return -36;
    uint64_t psStart = 0, psEnd = 0;
    const int16_t dos = epsDosSection(header, got, source.size(), &psStart, &psEnd);
    if (dos < 0) return kBadHeader;
    EpsInformation info;
    if (dos > 0) {
        // The preview's offset and length, checked in 64 bits against the file.
        const uint64_t offset = littleWord(header + 20), length = littleWord(header + 24);
        if (offset >= kDosHeaderBytes && length > 0 && offset + length <= source.size()) {
            info.tiffPreviewOffset = uint32_t(offset);
            info.tiffPreviewLength = uint32_t(length);
            tiffPreviewSize(source, offset, length, &info.previewWidth, &info.previewHeight);
        }
    }
    EpsCommentScan scan;
    if (const int16_t e = scanEpsComments(kEpsReadAlways, source, mode, &scan)) {
        freeEpsColourInfo(&scan);
        return e;
    }
    std::memcpy(info.boundingBox, scan.info.boundingBox, sizeof info.boundingBox);
    info.photoshopResources = scan.lists[kEpsFirstHex];
    scan.lists[kEpsFirstHex] = Handle();
    freeEpsColourInfo(&scan);
    *out = info;
    return 0;
}

int16_t readEpsInformationOfBox(ItemObject* box, uint16_t mode, EpsInformation* out) {
    if (!out) return paramErr;
    freeEpsInformation(out);
    PictureContent* content = box && box->kind == kItemPictureBox ? pictureContentOf(box) : nullptr;
    const PictureFileRecord* file = content ? content->fileRecord() : nullptr;
    // The file's own type counts: a linked file need not be held in memory.
    if (!file || (file->fileType != kEpsfFileType && file->fileType != kEpspFileType)) return kNoFile;
    const size_t length = strnlen(file->path, sizeof file->path);
    if (length == 0 || length == sizeof file->path) return kNoFile;
    const std::string path(file->path, length);
    // Only a regular file is read: a device or a pipe named by the document is not.
    // The file opened is the file read: the name is not looked up twice.
    int16_t ref = 0;
    if (FileOpenRegularForReading(path.c_str(), &ref) != noErr) return kNoFile;
    std::unique_ptr<EpsByteSource> source = epsOpenFileSource(ref);
    if (!source) return kNoFile;
    return readEpsInformation(*source, mode, out);
}
