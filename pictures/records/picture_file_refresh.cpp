#include "pictures/records/picture_file_refresh.h"

#include <algorithm>
#include <cstring>

#include "fileformat/ref_num_file.h"
#include "pictures/boxes/picture_type_tests.h"
#include "pictures/raster/tiff_reader.h"
#include "pictures/raster/tiff_tag_table.h"
#include "pictures/records/picture_file_record.h"
#include "pictures/records/picture_file_table.h"
#include "toolbox/files.h"

namespace {

// A picture type whose handler is not built answers this.
constexpr OSErr kPictureTypeNotKnown = 15;

// A file of a record open for reading: only a regular file opens.
class OpenPictureFile {
public:
    explicit OpenPictureFile(const std::string& path) { error_ = FileOpenRegularForReading(path.c_str(), &ref_); }
    ~OpenPictureFile() {
        file_.reset();
        if (ref_) FileClose(ref_);
    }
    OpenPictureFile(const OpenPictureFile&) = delete;
    OpenPictureFile& operator=(const OpenPictureFile&) = delete;
    OSErr error() const { return error_; }
    int16_t ref() const { return ref_; }
    FileBackend& backend() {
        if (!file_) file_ = std::make_unique<RefNumFile>(ref_);
        return *file_;
    }

private:
    int16_t ref_ = 0;
    OSErr error_ = noErr;
    std::unique_ptr<RefNumFile> file_;
};

// The raster reader over a file for the length of a scope.
class RasterScope {
public:
    RasterScope(OpenPictureFile& file, uint32_t fileType)
        : error_(openTiffPicture(nullptr, 0, 0, 0, fileType, 0, &file.backend())) {}
    ~RasterScope() {
        if (error_ == noErr) closeTiffReader();
    }
    RasterScope(const RasterScope&) = delete;
    RasterScope& operator=(const RasterScope&) = delete;
    OSErr error() const { return error_; }

private:
    OSErr error_;
};

// The raster reader keeps no stored names of extra channels: every channel gets the
// default name.
bool alphaChannelName(int32_t, std::string&) { return false; }

class ChannelNameCollector : public ChannelNameReceiver {
public:
    explicit ChannelNameCollector(PictureFileRecord& record) : record_(record) {}
    void channelName(const std::string& name) override {
        if (!record_.addChannelName(name.c_str())) refused_ = true;
    }
    bool refused() const { return refused_; }

private:
    PictureFileRecord& record_;
    bool refused_ = false;
};

bool sameRect(const FixedRect& a, const FixedRect& b) {
    return a.top == b.top && a.left == b.left && a.bottom == b.bottom && a.right == b.right;
}

Fixed saturatedFixedOf(int64_t v) { return static_cast<Fixed>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

}  // namespace

bool IsRasterPictureType(uint32_t fileType) {
    return fileType == kTiffFileType || fileType == kContinuousToneFileType || fileType == kLineworkFileType;
}

OSErr PictureTypeInfo(const PictureFileRef& ref, uint32_t fileType, PictureTypeInfoBlock* block) {
    if (!block) return paramErr;
    if (!IsRasterPictureType(fileType)) return kPictureTypeNotKnown;
    OpenPictureFile file(ref.path);
    if (file.error()) return file.error();
    RasterScope raster(file, fileType);
    if (raster.error()) return raster.error();
    const int64_t width = tiffTagValue(kTagImageWidth), length = tiffTagValue(kTagImageLength);
    const int64_t xres = std::max<int32_t>(tiffTagValue(kTagXResolution), 1);
    const int64_t yres = std::max<int32_t>(tiffTagValue(kTagYResolution), 1);
    block->fileType = fileType;
    // The bounds in points at the file's resolution.
    block->bounds = {0, 0, saturatedFixedOf(length * 72 * 65536 * 65536 / yres),
                     saturatedFixedOf(width * 72 * 65536 * 65536 / xres)};
    block->resolution = static_cast<uint16_t>(std::clamp<int64_t>((xres + 0x8000) >> 16, 1, 0xFFFF));
    block->resolutionDown = static_cast<uint16_t>(std::clamp<int64_t>((yres + 0x8000) >> 16, 1, 0xFFFF));
    return noErr;
}

OSErr PictureFileProbe(const PictureFileRef& ref, uint32_t fileType) {
    if (!IsRasterPictureType(fileType)) return kPictureTypeNotKnown;
    OpenPictureFile file(ref.path);
    if (file.error()) return file.error();
    RasterScope raster(file, fileType);
    return raster.error();
}

OSErr probePictureFilePath(const PictureFileRecord& record) {
    const std::string path(record.path, strnlen(record.path, sizeof record.path));
    // A path that names no regular file is not there.
    int16_t probe = 0;
    const OSErr error = path.empty() ? OSErr(fnfErr) : FileOpenRegularForReading(path.c_str(), &probe);
    if (probe) FileClose(probe);
    return error;
}

std::unique_ptr<PictureFileRef> resolvePictureFile(PictureFileRecord& record, OSErr* error) {
    if (record.referenceKind == 1) {
        auto ref = std::make_unique<PictureFileRef>();
        ref->path = record.path;
        *error = probePictureFilePath(record);
        return ref;
    }
    // Kind 2 (and -1 for stored data) reaches its file through a file reference that a
    // picture box stores; boxes keep none yet, so nothing is found and the error stays.
    return nullptr;
}

OSErr readFileInformation(PictureFileRecord& record, const PictureFileRef& ref) {
    record.referenceKind = ref.kind;
    if (ref.path.size() >= static_cast<size_t>(kPicturePathBytes)) return kPathTooLong;
    // The record keeps the file's full path (folders resolved, links of folders followed);
    // one that does not fit the record's 259 characters is an error, not a cut path.
    FileSpec filePlace;
    char full[kFilePathMax];
    if (ref.path.empty() || FileSpecFromPath(ref.path.c_str(), &filePlace) != noErr) return fnfErr;
    if (const OSErr err = FileSpecToPath(filePlace, full)) return err == paramErr ? kPathTooLong : err;
    OpenPictureFile file(full);
    if (file.error()) return file.error();
    FileStatus status;
    if (OSErr err = FileRefStatus(file.ref(), &status)) return err;
    // Times are kept from 1904 in 32 bits: one that does not fit is an error, not a cut.
    const int64_t modified = status.modified + kSecondsFrom1904To1970;
    if (modified < 0 || modified > int64_t(UINT32_MAX)) return paramErr;
    if (OSErr err = MemoryLastError()) return err;
    record.modificationTime = static_cast<uint32_t>(modified);
    // The path alone places a file here: there are no volume or folder numbers to keep.
    record.volumeRef = 0;
    record.directoryId = 0;
    if (!record.setPath(full)) return kPathTooLong;
    return noErr;
}

OSErr refreshPictureFileInfo(PictureFileRecord& record, const PictureFileRef* ref) {
    if (!ref) return noErr;
    // These types are parsed only once.
    static const uint32_t kParsedOnce[] = {bigEndianCode("EPSF"), bigEndianCode("EPSP"), bigEndianCode("PDF ")};
    if (record.typeInfo != 0 && std::find(std::begin(kParsedOnce), std::end(kParsedOnce), record.fileType) !=
                                    std::end(kParsedOnce))
        return noErr;
    PictureTypeInfoBlock block{};
    if (OSErr err = PictureTypeInfo(*ref, record.fileType, &block)) return err;
    record.resolution = block.resolution;
    record.resolutionDown = block.resolutionDown == block.resolution ? 0 : block.resolutionDown;
    record.typeInfo = block.typeInfo;
    record.typeInfoByte = static_cast<uint8_t>(block.typeInfoWord);
    HandleDispose(block.extraData);
    return noErr;
}

void rederiveResolutionDown(PictureFileRecord& record) {
    if (record.resolutionDown != 0 || !IsRasterPictureType(record.fileType)) return;
    OSErr error = noErr;
    std::unique_ptr<PictureFileRef> ref = resolvePictureFile(record, &error);
    if (!ref || error != noErr) return;
    PictureTypeInfoBlock block{};
    if (PictureTypeInfo(*ref, record.fileType, &block) != noErr) return;
    HandleDispose(block.extraData);
    // Only a file that still has the stored size and resolution across is the picture the
    // record describes.
    if (!sameRect(block.bounds, record.bounds) || block.resolution != record.resolution) return;
    if (block.resolutionDown != block.resolution) record.resolutionDown = block.resolutionDown;
}

void enumerateChannelNames(ChannelNameReceiver& receiver) {
    const int32_t total = activeTiffReaderValue();
    if (total <= 0) return;
    const int32_t unnamed = total - tiffExtraChannelCount();
    const std::string prefix = channelNamePrefix();
    for (int32_t i = 1; i <= unnamed; ++i) receiver.channelName(prefix + std::to_string(i));
    for (int32_t c = unnamed; c < total; ++c) {
        std::string name;
        if (!alphaChannelName(c, name)) name = prefix + std::to_string(c + 1);
        receiver.channelName(name);
    }
}

OSErr readChannelNames(PictureFileRecord& record, const PictureFileRef& ref) {
    const OSErr probe = PictureFileProbe(ref, record.fileType);
    record.resetChannelNames();
    if (probe != noErr) return noErr;
    // A module that reads the type may say it is no raster the reader takes apart.
    uint8_t readsRaster = 1;
    pictureTypeCapabilities(record.fileType, &readsRaster, nullptr, nullptr, nullptr);
    if (!readsRaster || !IsRasterPictureType(record.fileType)) return noErr;
    OpenPictureFile file(ref.path);
    if (file.error()) return noErr;
    RasterScope raster(file, record.fileType);
    if (raster.error()) return noErr;
    ChannelNameCollector collector(record);
    enumerateChannelNames(collector);
    // A name too long for the record leaves only the default entry, not a cut name.
    if (!collector.refused()) return noErr;
    record.resetChannelNames();
    return kPathTooLong;
}

bool refreshPictureFileRecord(PictureFileRecord& record) {
    OSErr error = noErr;
    std::unique_ptr<PictureFileRef> ref = resolvePictureFile(record, &error);
    if (ref && error == noErr) {
        error = readChannelNames(record, *ref);
        if (error == noErr) error = refreshPictureFileInfo(record, ref.get());
        if (error == noErr) record.referenceKind = ref->kind;
    }
    if (error != noErr || !ref) {
        if (record.resolution == 0) record.resolution = 72;
        if (error == fnfErr || error == kFolderNotFound || error == kNoSuchVolume) record.referenceKind = 1;
    }
    record.storedData = 0;
    if (record.table) record.table->propagateFileInformation(record);
    return true;
}

OSErr setFromImport(PictureFileRecord& record, const PictureFileRef* ref, PictureTypeInfoBlock& block,
                    uint16_t options, ShapeHandle pictureObject) {
    record.recordFileRecordUndo();
    OSErr error = noErr;
    if (ref) {
        record.fileType = block.fileType;
        record.flag40 = 0;
        record.flag80 = block.flag80 ? 1 : 0;
        record.flag2000 = 0;
        record.flag4000 = (options & kImportOptionFlag4000) ? 1 : 0;
        record.flag20 = (options & kImportOptionFlag20) ? 1 : 0;
        record.isRaster = IsRasterPictureType(block.fileType) ? 1 : 0;
        record.typeInfo = block.typeInfo;
        record.bounds = block.bounds;
        record.resolution = block.resolution;
        record.resolutionDown = block.resolutionDown == block.resolution ? 0 : block.resolutionDown;
        record.typeInfoByte = static_cast<uint8_t>(block.typeInfoWord);
        error = readFileInformation(record, *ref);
        if (const OSErr names = readChannelNames(record, *ref); error == noErr) error = names;
    } else {
        record.modificationTime = 0;
        record.volumeRef = 0;
        record.directoryId = 0;
        record.setPath("");
        block.scaleAcross = block.scaleDown = 0x10000;
    }
    if (block.extraData) {
        record.setExtraData(block.extraData);
        block.extraData = nullptr;
    } else {
        record.setExtraData(nullptr);
    }
    // A file that could not be read leaves the users showing what they showed.
    if (error == noErr && record.table) record.table->applyImportToUsers(&record, pictureObject);
    return error;
}

bool isSameFile(PictureFileRecord& record, const PictureFileRef* ref, const PictureTypeInfoBlock& block,
                uint16_t options) {
    if (!ref) return false;
    OpenPictureFile file(ref->path);
    if (file.error()) return false;
    FileStatus status;
    if (FileRefStatus(file.ref(), &status) != noErr) return false;
    if (block.fileType != record.fileType || (block.flag80 ? 1 : 0) != record.flag80 ||
        ((options & kImportOptionFlag4000) ? 1 : 0) != record.flag4000 ||
        ((options & kImportOptionFlag20) ? 1 : 0) != record.flag20 ||
        (IsRasterPictureType(block.fileType) ? 1 : 0) != record.isRaster || block.typeInfo != record.typeInfo ||
        !sameRect(block.bounds, record.bounds) || block.resolution != record.resolution ||
        block.typeInfoWord != record.typeInfoByte)
        return false;
    // A whole hour apart (a change of summer time) is the same time, within 3 seconds.
    const int64_t d = std::llabs(int64_t(record.modificationTime) - (status.modified + kSecondsFrom1904To1970));
    if (!(d <= 3 || (d >= 3597 && d <= 3603))) return false;
    OSErr error = noErr;
    std::unique_ptr<PictureFileRef> own = resolvePictureFile(record, &error);
    if (!own || error != noErr) return false;
    OpenPictureFile ownFile(own->path);
    FileStatus ownStatus;
    if (ownFile.error() || FileRefStatus(ownFile.ref(), &ownStatus) != noErr) return false;
    return ownStatus.device == status.device && ownStatus.inode == status.inode;
}

void PictureFileTable::propagateFileInformation(const PictureFileRecord& fresh) {
    for (PictureFileRecord* record : records())
        if (record != &fresh) record->mergeFileInformation(fresh);
}

void PictureFileTable::refreshAllRecords() {
    for (PictureFileRecord* record : records())
        if (!record->hasCompleteStoredInfo()) refreshPictureFileRecord(*record);
        else rederiveResolutionDown(*record);
}
