#include "pictures/usage/picture_link_status.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <utility>

#include "document/document_operations.h"
#include "document/document_record.h"
#include "document/item_notification.h"
#include "items/item_object.h"
#include "items/ole_object_record.h"
#include "items/picture_box_item.h"
#include "items/picture_content.h"
#include "modules/hook_bus.h"
#include "pictures/boxes/picture_type_tests.h"
#include "pictures/records/picture_file_record.h"
#include "pictures/records/picture_file_refresh.h"
#include "toolbox/files.h"
#include "pictures/picture_registry.h"
#include "pictures/raster/tiff_reader.h"
#include "items/item_pool.h"
#include "toolbox/api_error.h"
#include "toolbox/object_refs.h"
#include "toolbox/text_string.h"

namespace {

// The paths already sought in a document's folder and missed, by document id.
std::set<std::pair<int32_t, std::string>>& missingCache() {
    static std::set<std::pair<int32_t, std::string>> cache;
    return cache;
}

// The file records (by table and id) whose file was last found at another place than
// the record named before it was sought.
std::set<std::pair<const PictureFileTable*, int32_t>>& foundElsewhereSet() {
    static std::set<std::pair<const PictureFileTable*, int32_t>> found;
    return found;
}

// The last component of a path, after any '/' or '\'.
std::string lastComponent(const std::string& path) {
    const size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// Looks for the file's name in the folder of the document's own file; on success the
// record names the file found there.
bool findBesideDocument(ItemObject* box, PictureFileRecord& record) {
    DocumentRecord* document = documentOfItem(box);
    if (!document) return false;
    FileSpec fileSpec;
    uint8_t temporary = 0;
    char documentPath[kFilePathMax];
    if (getDocumentFileSpec(*document, &fileSpec, &temporary) != 0 || FileSpecToPath(fileSpec, documentPath) != noErr)
        return false;
    const std::string path = record.path;
    const auto key = std::make_pair(document->documentId, path);
    if (missingCache().count(key)) return false;
    std::string folder = documentPath;
    const size_t cut = folder.find_last_of('/');
    folder = cut == std::string::npos ? std::string() : folder.substr(0, cut + 1);
    const std::string name = lastComponent(path);
    const std::string beside = folder + name;
    int16_t ref = 0;
    // The name comes from a document: one that would climb out of the folder is none.
    const bool plainName = !name.empty() && name != "." && name != "..";
    if (!plainName || beside.size() >= size_t(kPicturePathBytes) ||
        FileOpenRegularForReading(beside.c_str(), &ref) != noErr || !record.setPath(beside.c_str())) {
        if (ref) FileClose(ref);
        missingCache().insert(key);
        return false;
    }
    FileClose(ref);
    record.referenceKind = 1;
    return true;
}

bool samePathIgnoringCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

// pathBefore is the record's path before the file was sought (it may since lead beside the
// document).
int16_t statusOfFoundFile(ItemObject* box, PictureFileRecord& record, const PictureFileRef& file, bool update,
                          const std::string& pathBefore) {
    // The picture must still be of its type: a raster picture must open as one. (Files
    // here carry no type code of their own, so other kinds keep the type they came in as.)
    const uint32_t type = record.fileType;
    // A picture of a type nothing reads any more (its module is gone) cannot be imported;
    // a record that names no type has nothing to judge by.
    if (type != 0 && !isImportableFileType(type)) return kLinkCannotImport;
    if (IsRasterPictureType(type)) {
        const OSErr probe = PictureFileProbe(file, type);
        if (probe == kFileAccessDenied) return kLinkAccessDenied;
        // An LZW-compressed TIFF is a picture of its type that nothing here decodes.
        if (probe == kTiffLzwRefused && type == kTiffFileType && tiffReaderGlobals().failingTag == kTagCompression)
            return kLinkCannotImport;
        if (probe != noErr) return kLinkWrongFileType;
    }
    int64_t modified = 0;
    if (OSErr err = FileModificationTime(file.path.c_str(), &modified)) return errorToLinkStatus(err);
    const int64_t seconds = modified + kSecondsFrom1904To1970 - int64_t(pictureModificationDate(box));
    if (!modificationCountsAsUnchanged(seconds)) {
        if (!samePathIgnoringCase(file.path, record.path)) record.setPath(file.path.c_str());
        return kLinkModified;
    }
    // Unchanged: the record follows the file's own path when asked to; a path that moved
    // (also to the file found beside the document) marks the document changed, so that a
    // save keeps it.
    if (update) {
        if (file.path != record.path) record.setPath(file.path.c_str());
        if (pathBefore != record.path)
            if (PictureContent* content = pictureContentOf(box); content && content->pictureRegistry)
                content->pictureRegistry->setModifiedState(kStateEdited);
    }
    return kLinkInOrder;
}

}  // namespace

std::optional<ModulePictureData> modulePictureData(const ItemObject* box) {
    if (!box) return std::nullopt;
    const auto it = box->moduleData.find(kModulePictureDataCode);
    if (it == box->moduleData.end() || it->second.size() < 12) return std::nullopt;
    const std::vector<uint8_t>& bytes = it->second;
    ModulePictureData data;
    data.moduleId = uint32_t(bytes[8]) << 24 | uint32_t(bytes[9]) << 16 | uint32_t(bytes[10]) << 8;
    const auto* text = reinterpret_cast<const char*>(bytes.data() + 12);
    data.path.assign(text, strnlen(text, bytes.size() - 12));
    return data;
}

bool modulePictureInfo(ItemObject* box, std::string* path, int16_t* status, bool refresh) {
    const std::optional<ModulePictureData> data = box ? modulePictureData(box) : std::nullopt;
    if (!data || !pictureContentOf(box)) return false;
    if (path) *path = data->path;
    if (!refresh && !status) return true;
    // The module gets its data as a handle of its own, disposed after the call.
    const std::vector<uint8_t>& bytes = box->moduleData.at(kModulePictureDataCode);
    // Data too large for a handle's 32-bit size is not cut to fit: the module is not asked.
    if (bytes.size() > size_t(INT32_MAX)) return false;
    Handle handle = HandleNew(int32_t(bytes.size()));
    if (!handle) return false;
    std::memcpy(*handle, bytes.data(), bytes.size());
    ModulePictureStatusBlock block{};
    block.data = handle.ref();
    block.box = ObjectRefOf(box);
    block.request = refresh ? 2 : 1;
    // The three-byte id names the module as moduleIndexOf takes it.
    if (moduleIndexOf(data->moduleId) > 0) moduleSend(data->moduleId, kMessageModulePictureStatus, &block, 0, 0);
    HandleDispose(handle);
    if (status) *status = block.status;
    return block.answered != 0;
}

int16_t errorToLinkStatus(OSErr error) {
    switch (error) {
    case -47:
    case -49:
    case -54:
    case -5006: return kLinkInUse;
    case -35:
    case -37:
    case -43:
    case -50:
    case -53:
    case -120:
    case -124: return kLinkMissing;
    case kFileAccessDenied: return kLinkAccessDenied;
    case -42: return kLinkTooManyFilesOpen;
    default: return int16_t(error);
    }
}

bool modificationCountsAsUnchanged(int64_t seconds) {
    const int64_t d = std::llabs(seconds);
    return d <= 3 || (d >= 3597 && d <= 3603);
}

void clearMissingPictureCache() {
    missingCache().clear();
    foundElsewhereSet().clear();
}

bool pictureFoundElsewhere(ItemObject* box) {
    PictureContent* content = box && box->kind == kItemPictureBox ? pictureContentOf(box) : nullptr;
    const PictureFileRecord* record = content ? content->fileRecord() : nullptr;
    return record && foundElsewhereSet().count({record->table, record->id}) != 0;
}

namespace {

// The status of the file the content's record names.
int16_t fileLinkStatus(ItemObject* box, PictureFileRecord* record, bool update) {
    if (!record || record->path[0] == 0) return kLinkNotLinked;
    const std::string pathBefore = record->path;
    OSErr error = noErr;
    std::unique_ptr<PictureFileRef> file = resolvePictureFile(*record, &error);
    // Access denied is final; another failure looks beside the document first.
    if (error != noErr && error != kFileAccessDenied && findBesideDocument(box, *record))
        file = resolvePictureFile(*record, &error);
    const auto key = std::make_pair(static_cast<const PictureFileTable*>(record->table), record->id);
    foundElsewhereSet().erase(key);
    if (error != noErr || !file) return errorToLinkStatus(error != noErr ? error : OSErr(fnfErr));
    if (!samePathIgnoringCase(file->path, pathBefore)) foundElsewhereSet().insert(key);
    return statusOfFoundFile(box, *record, *file, update, pathBefore);
}

}  // namespace

int16_t pictureLinkStatus(ItemObject* box, bool update) {
    PictureContent* content = box && box->kind == kItemPictureBox ? pictureContentOf(box) : nullptr;
    if (!content) return kLinkInOrder;
    PictureFileRecord* record = content->fileRecord();
    int16_t status = kLinkInOrder;
    // A module that manages the picture and answers decides its status.
    if (!modulePictureInfo(box, nullptr, &status, false)) status = fileLinkStatus(box, record, update);
    if (countHookHandlers(kHookPictureLinkStatus) > 0) {
        PictureLinkStatusBlock block{};
        block.box = ObjectRefOf(box);
        block.fileType = record ? record->fileType : 0;
        block.status = status;
        callHookHandlers(kHookAllModules, kHookPictureLinkStatus, &block, 0, nullptr);
        status = block.status;
    }
    return status;
}

int32_t pictureStatusString(int16_t status, std::string& out, bool longForm) {
    static const char* const kShort[] = {"OK",           "Missing",    "Modified",   "In use",        "No access",
                                         "Files",        "Wrong type", "Not linked", "Cannot import"};
    static const char* const kLong[] = {"",
                                        "The picture's file cannot be found.",
                                        "The picture's file has been changed since it was imported.",
                                        "The picture's file is in use.",
                                        "Access to the picture's file is denied.",
                                        "Too many files are open.",
                                        "The picture's file is not of the type it was imported as.",
                                        "The picture is not linked to a file.",
                                        "The picture's file cannot be imported."};
    out.clear();
    if (status < 0 || status > kLinkCannotImport) return 4;
    out = longForm ? kLong[status] : kShort[status];
    return 0;
}

std::string pictureKindNameText(uint32_t kindCode) {
    if (kindCode == 0) return "None";
    if (kindCode == bigEndianCode("pcd!")) return "Photo CD";
    if (kindCode == bigEndianCode("8BPS")) return "Photoshop";
    std::string out;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = char(kindCode >> shift);
        if (!c) break;
        out += c;
    }
    return out;
}

int16_t pictureListNameText(ItemObject* box, std::string& out) {
    out.clear();
    if (PictureContent* content = box ? pictureContentOf(box) : nullptr) {
        const bool managed = modulePictureInfo(box, &out, nullptr, false);
        if (!managed) out = content->filePath();
        return managed ? 1 : 0;
    }
    // A box that holds an OLE object rather than a picture is named by its object's kind.
    const OleObjectRecord* object = box ? oleRecordOf(box) : nullptr;
    if (object && (object->kind != kOleNoObject || object->storedData)) {
        const auto* pictureBox = static_cast<const PictureBoxItem*>(box);
        switch (objectKindOf(*pictureBox)) {
        case 1: out = "Linked object"; break;
        case 2: out = "Embedded object"; break;
        default: out = "Object"; break;
        }
        return 2;
    }
    out = "No picture";
    return box && pictureContentIsEmpty(box) ? 4 : 3;
}

int32_t pictureStatusTextRef(int16_t status, StringRef* out, bool longForm) {
    if (!out) return kApiOutOfRange;
    std::string text;
    const int32_t error = pictureStatusString(status, text, longForm);
    *out = (new String(text))->ref();
    return error;
}

void pictureKindNameRef(uint32_t kindCode, StringRef* out) {
    if (out) *out = (new String(pictureKindNameText(kindCode)))->ref();
}

namespace {

// A box a module hands in: a live item block that is a picture box.
bool isLivePictureBox(ItemObject* box) { return box && isLiveItemBlock(box) && box->kind == kItemPictureBox; }

void copyOut(const std::string& text, char* out) {
    const size_t n = std::min<size_t>(text.size(), 255);
    std::memcpy(out, text.data(), n);
    out[n] = 0;
}

}  // namespace

int16_t modulePictureLinkStatus(ItemObject* box, bool update) {
    return isLivePictureBox(box) ? pictureLinkStatus(box, update) : int16_t(kLinkInOrder);
}

int32_t apiPictureLinkStatus(ItemObject* box, bool update, int16_t* out) {
    ApiCall call;
    if (!isLivePictureBox(box)) return call.fail(kApiNoObject);
    if (!out) return call.fail(kApiMissingArgument1);
    *out = pictureLinkStatus(box, update);
    return 0;
}

int32_t pictureStatusText(int16_t status, char* out, bool longForm) {
    ApiCall call;
    if (!out) return call.fail(kApiOutOfRange);
    std::string text;
    const int32_t error = pictureStatusString(status, text, longForm);
    copyOut(text, out);
    return error ? call.fail(error) : 0;
}

int32_t pictureKindName(uint32_t kindCode, char* out) {
    ApiCall call;
    if (!out) return call.fail(kApiOutOfRange);
    copyOut(pictureKindNameText(kindCode), out);
    return 0;
}

int16_t pictureListName(ItemObject* box, char* out) {
    std::string text;
    const int16_t which = isLivePictureBox(box) ? pictureListNameText(box, text) : 3;
    if (out) copyOut(text, out);
    return which;
}

int32_t apiPictureListName(ItemObject* box, StringRef* out, int16_t* kind) {
    ApiCall call;
    if (!isLivePictureBox(box)) return call.fail(kApiNoObject);
    if (!out) return call.fail(kApiOutOfRange);
    if (!kind) return call.fail(kApiMissingArgument1);
    std::string text;
    *kind = pictureListNameText(box, text);
    *out = (new String(text))->ref();
    return 0;
}
