// The scanner installed as the EPS reader of the picture and colour code: a picture box's
// EPS file is scanned once, and the block and its lists are kept with the picture content
// ('JEPI' among its tags) for the reads that follow.
#include <cstring>
#include <string>
#include <vector>

#include "items/item_object.h"
#include "items/picture_box_item.h"
#include "items/picture_content.h"
#include "items/prototype_items.h"
#include "colour/colour_space_stack.h"
#include "colour/item_colour_marks.h"
#include "output/eps_comments.h"
#include "output/eps_plates.h"
#include "output/page_list.h"
#include "output/picture_output.h"
#include "output/postscript_job.h"
#include "output/ps_colour.h"
#include "pictures/boxes/picture_type_tests.h"
#include "pictures/records/picture_file_record.h"

namespace {

// What the cache is taken for: any of the fonts, colours, plates and section bits.
constexpr uint16_t kCachedModes = 0x3F;
constexpr uint16_t kCacheScanMode = 0x2F;

PictureContent* epsContentOf(ItemObject* box) {
    if (!box || box->kind != kItemPictureBox || !isEpsPicture(box)) return nullptr;
    PictureContent* content = pictureContentOf(box);
    return content && content->hasPicture() && content->fileRecord() ? content : nullptr;
}

}  // namespace

bool mayUseEpsInfoCache(ItemObject* box, uint16_t scanMode) {
    // Modules that supply a picture's data themselves are not asked: a cached block serves.
    return box && (scanMode & kCachedModes) != 0;
}

int16_t readEpsColourInfoFromFile(const std::string& path, ItemObject* box, uint16_t scanMode, EpsCommentScan* out,
                                  uint16_t readingMode) {
    freeEpsColourInfo(out);
    PictureContent* content = box && box->kind == kItemPictureBox ? pictureContentOf(box) : nullptr;
    const bool cacheable = content && mayUseEpsInfoCache(box, scanMode);
    if (!cacheable || !readEpsInfoCache(content->contentTags.get(kEpsInfoCacheTag), scanMode, out)) {
        std::unique_ptr<EpsByteSource> source = path.empty() ? nullptr : epsFileSource(path);
        if (!source) return -43;
        const uint16_t mode = cacheable ? uint16_t(scanMode | kCacheScanMode) : scanMode;
        if (int16_t error = scanEpsComments(readingMode, *source, mode, out)) return error;
        if (cacheable) {
            if (Handle cache = writeEpsInfoCache(*out, mode)) content->contentTags.set(kEpsInfoCacheTag, 0, cache);
        }
    }
    // A composite in colour prints a picture without plate comments as it is: its image's
    // plate text is of no use there (the cache keeps it for the plates of a separated job).
    const PsColourState& job = psColourState();
    if (currentOutputSetup() && (job.outputOptions & kOptionsColourOutput) && !(job.printFlags & kPrintSeparations) &&
        !(out->info.flags & (kEpsSinglePlates | kEpsPlateFileComment)))
        std::memset(out->info.imageText, 0, sizeof out->info.imageText);
    return 0;
}

int16_t readEpsColourInfoOfBox(ItemObject* box, uint16_t scanMode, EpsCommentScan* out, bool embedded) {
    PictureContent* content = epsContentOf(box);
    if (!content) {
        freeEpsColourInfo(out);
        return -43;
    }
    uint16_t readingMode = kEpsReadAlways | kEpsReadWithItem | (embedded ? kEpsReadDocumentData : 0);
    if (auto* picture = asPictureBox(box); picture && (picture->pictureFlags & kPictureFlag14))
        readingMode |= kEpsReadBoxFlag;
    const std::string path(content->fileRecord()->path,
                           strnlen(content->fileRecord()->path, sizeof content->fileRecord()->path));
    return readEpsColourInfoFromFile(path, box, scanMode, out, readingMode);
}

void clearEpsInfoCache(ItemObject* box) {
    if (PictureContent* content = box && box->kind == kItemPictureBox ? pictureContentOf(box) : nullptr)
        content->contentTags.remove(kEpsInfoCacheTag);
}

namespace {

Handle takeList(EpsCommentScan& scan, EpsInfoList list) {
    Handle h = scan.lists[list];
    scan.lists[list] = Handle();
    return h;
}

// The first plate file of a picture whose plates lie in files of their own that cannot be
// found beside it; empty when all are there (or the plates are sections of the picture).
std::string firstMissingPlateFile(ItemObject* box, const EpsCommentScan& scan) {
    const Handle list = scan.lists[kEpsPlateFiles];
    if (!list || !HandleIsValid(list)) return {};
    const size_t count = size_t(HandleSize(list)) / sizeof(EpsPlateFileRecord);
    if (count == 0) return {};
    std::vector<EpsPlateFileRecord> records(count);
    std::memcpy(records.data(), *list, count * sizeof(EpsPlateFileRecord));
    if (records[0].start != 0 || records[0].end != 0) return {};
    const PictureFileRecord* file = epsContentOf(box)->fileRecord();
    const std::string path(file->path, strnlen(file->path, sizeof file->path));
    if (resolveEpsPlateFiles(path, records.data(), count) == 0) return {};
    for (const EpsPlateFileRecord& r : records)
        if (r.lookupError) return std::string(r.fileName, strnlen(r.fileName, sizeof r.fileName));
    return {};
}

int32_t readPictureInfo(ItemObject* box, int32_t mode, EpsPictureInfo* out) {
    EpsCommentScan scan;
    const int16_t error = readEpsColourInfoOfBox(box, uint16_t(mode), &scan);
    if (error) return error;
    out->processFlags = scan.info.flags & kEpsProcessMask;
    out->customColours = takeList(scan, kEpsCustomColours);
    out->neededFonts = takeList(scan, kEpsNeededFonts);
    out->blockFlags = scan.info.flags;
    out->dataKind = scan.info.dataKind;
    out->languageLevel = scan.info.languageLevel;
    out->missingPlateFile = firstMissingPlateFile(box, scan);
    if (const Handle plates = scan.lists[kEpsPlateFiles]; plates && HandleIsValid(plates)) {
        const size_t count = size_t(HandleSize(plates)) / sizeof(EpsPlateFileRecord);
        for (size_t i = 0; i < count; ++i) {
            EpsPlateFileRecord r;
            std::memcpy(&r, *plates + i * sizeof r, sizeof r);
            out->plateColours.emplace_back(r.colourName, strnlen(r.colourName, sizeof r.colourName));
        }
    }
    freeEpsColourInfo(&scan);
    return 0;
}

EpsColourRead readColourEntries(ItemObject* box, Handle* entries) {
    *entries = Handle();
    if (!epsContentOf(box)) return EpsColourRead::kNotEps;
    EpsCommentScan scan;
    if (readEpsColourInfoOfBox(box, kEpsScanColours, &scan) != 0) return EpsColourRead::kEpsReadFailed;
    *entries = takeList(scan, kEpsCustomColours);
    freeEpsColourInfo(&scan);
    return EpsColourRead::kEpsRead;
}

}  // namespace

void installEpsCommentReader() {
    setEpsPictureInfoReader(readPictureInfo);
    setEpsColourInfoReader(readColourEntries);
}
