/*
 * Answers questions about the picture in a box from the box's file record, and passes to modules,
 * as hook messages, what the record cannot tell. Nearly all queries reach the record through one
 * pair of lookups that turn a null box, another kind of item or a box without a picture into null,
 * which callers see as 0, false or an empty result. Type tests compare the record's type code with
 * fixed codes and with two separate lists: the types registered here and the raster types that
 * modules read.
 */
#include "pictures/boxes/picture_type_tests.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "fileformat/handle_guard.h"
#include "items/item_accessors.h"
#include "items/item_kinds.h"
#include "items/item_object.h"
#include "items/picture_box_item.h"
#include "items/picture_content.h"
#include "items/prototype_items.h"
#include "modules/hook_bus.h"
#include "pictures/picture_registry.h"
#include "pictures/raster/tiff_reader.h"
#include "pictures/records/picture_file_record.h"
#include "toolbox/object_refs.h"

namespace {

// The content of a box that holds a picture, else null.
PictureContent* pictureOf(ItemObject* box) {
    if (!box || box->kind != kItemPictureBox) return nullptr;
    PictureContent* content = pictureContentOf(box);
    return content && content->hasPicture() ? content : nullptr;
}

PictureFileRecord* recordOf(ItemObject* box) {
    PictureContent* content = pictureOf(box);
    return content ? content->fileRecord() : nullptr;
}

// Bit 2 of a runaround contour's flags: its path was edited.
constexpr uint16_t kRunaroundPathEdited = 0x0004;

#pragma pack(push, 1)
// Handlers read and fill this block by byte offset, so packing and field order must stay: box at
// 8, name at 12, result at 16, the two numbers at 20 and 24, code at 28, answered at 30.
struct PicturePathBlock {
    uint8_t reserved[8];
    uint32_t box;
    uint32_t name;  // a lent reference of the C string, 0 for none
    uint32_t result;
    int32_t first;
    int32_t second;
    int16_t code;
    uint8_t answered;
    uint8_t fill;
};
#pragma pack(pop)
static_assert(sizeof(PicturePathBlock) == 32);
static_assert(offsetof(PicturePathBlock, code) == 28);

// Paths compared as the file system's users see them: letter case aside (ASCII letters).
bool samePathIgnoringCase(const char* a, const char* b) {
    for (;; ++a, ++b) {
        // Bytes outside A to Z compare exactly, so accented letters that differ in case make two
        // paths different.
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(*a) != lower(*b)) return false;
        // The characters are equal here, so one zero means both strings end; a shorter path has
        // already failed where its zero met a letter.
        if (!*a) return true;
    }
}

// The identity of a record: its reference kind, volume, folder, modification time, path.
bool sameIdentity(const PictureFileRecord& a, uint8_t byte, int16_t volume, int32_t folder, int32_t code,
                  const char* path, bool compareCode) {
    // Without compareCode a file saved again since still counts as the same one, as its time is
    // left out.
    if (compareCode && static_cast<int32_t>(a.modificationTime) != code) return false;
    return static_cast<uint8_t>(a.referenceKind) == byte && a.volumeRef == volume &&
           static_cast<int32_t>(a.directoryId) == folder && samePathIgnoringCase(a.path, path);
}

}  // namespace

void askModuleTypeInfo(int16_t module, uint32_t key, uint8_t* answer1, uint8_t* answer2, uint8_t* answer3,
                       uint8_t* answer4) {
    // The key goes in at bytes 8 to 11 and the answers come back in bytes 12 to 15. If no handler
    // changes them, the answers are 1, 0, 0, 0.
    uint8_t block[16] = {};
    std::memcpy(block + 8, &key, 4);
    block[12] = 1;
    callHookHandlers(module, kModuleTypeInfoMessage, block, 0, nullptr);
    uint8_t* answers[4] = {answer1, answer2, answer3, answer4};
    for (int i = 0; i < 4; ++i)
        if (answers[i]) *answers[i] = block[12 + i];
}

bool pictureTypeCapabilities(uint32_t fileType, uint8_t* flag1, uint8_t* flag2, uint8_t* flag3, uint8_t* flag4) {
    const auto& types = moduleRasterTypes();
    const auto it =
        std::find_if(types.begin(), types.end(), [&](const ModuleRasterType& t) { return t.fileType == fileType; });
    // Without a module to ask, flag2 to flag4 are left as they were, so a caller that reads them
    // after false must have set them beforehand.
    if (it == types.end() || it->moduleIndex < 0) {
        if (flag1) *flag1 = 1;
        return false;
    }
    askModuleTypeInfo(it->moduleIndex, fileType, flag1, flag2, flag3, flag4);
    return true;
}

// One list for the whole run, handed out for changing; adding to it can invalidate iterators and
// element references still held.
std::vector<uint32_t>& modulePictureTypes() {
    static std::vector<uint32_t> types;
    return types;
}

const std::vector<uint32_t>& programPictureTypes() {
    static const std::vector<uint32_t> types{kTiffFileType,  kEpsfFileType,           kEpspFileType,    kPdfFileType,
                                             kJvicFileType, kContinuousToneFileType, kLineworkFileType};
    return types;
}

bool isImportableFileType(uint32_t fileType) {
    const auto& own = programPictureTypes();
    if (std::find(own.begin(), own.end(), fileType) != own.end()) return true;
    const auto& registered = modulePictureTypes();
    if (std::find(registered.begin(), registered.end(), fileType) != registered.end()) return true;
    const auto& read = moduleRasterTypes();
    return std::any_of(read.begin(), read.end(), [&](const ModuleRasterType& t) { return t.fileType == fileType; });
}

uint32_t pictureFileTypeOfItem(ItemObject* box) {
    const PictureFileRecord* r = recordOf(box);
    return r ? r->fileType : 0;
}

static bool typeIs(ItemObject* box, uint32_t code) {
    const uint32_t type = pictureFileTypeOfItem(box);
    // Type 0 stands for no picture, so a code of 0 matches no box, not even an empty one.
    return type != 0 && type == code;
}

// Broader than its name: linework, continuous tone and each raster type a module reads count too.
bool FileKindIsTiff(uint32_t fileType) {
    if (fileType == kTiffFileType || fileType == kLineworkFileType || fileType == kContinuousToneFileType) return true;
    for (const ModuleRasterType& type : moduleRasterTypes())
        if (type.fileType == fileType) return true;
    return false;
}

bool isEpsPicture(ItemObject* box) { return typeIs(box, kEpsfFileType) || typeIs(box, kEpspFileType); }
bool isPdfPicture(ItemObject* box) { return typeIs(box, kPdfFileType); }
bool isJvicPicture(ItemObject* box) { return typeIs(box, kJvicFileType); }

// Searches the registered types, whereas pictureReadByModule searches the raster types; a type can
// be in one list and not the other.
bool isModulePictureType(ItemObject* box) {
    for (uint32_t type : modulePictureTypes())
        if (typeIs(box, type)) return true;
    return false;
}

bool pictureReadByModule(ItemObject* box) {
    for (const ModuleRasterType& type : moduleRasterTypes())
        if (typeIs(box, type.fileType)) return true;
    return false;
}

int32_t pictureIdentityCode(ItemObject* box) {
    const PictureFileRecord* r = recordOf(box);
    // Times from 0x80000000 up come out negative, so the code suits tests for equality, not for
    // earlier or later.
    return r ? static_cast<int32_t>(r->modificationTime) : 0;
}

uint32_t pictureModificationDate(ItemObject* box) {
    // A picture read from its file whenever it is shown holds no data of its own, yet its
    // record keeps the date it was read at.
    PictureContent* content = box && box->kind == kItemPictureBox ? pictureContentOf(box) : nullptr;
    // Since hasPicture is not asked, this can give a date where pictureIdentityCode gives 0.
    const PictureFileRecord* r = content ? content->fileRecord() : nullptr;
    return r ? r->modificationTime : 0;
}

void setPictureFileTypeOfItem(ItemObject* box, uint32_t code) {
    if (PictureFileRecord* r = recordOf(box)) r->fileType = code;
}

void pictureBoundsOfItem(ItemObject* box, FixedRect* out) {
    if (!out) return;
    const PictureFileRecord* r = recordOf(box);
    *out = r ? r->bounds : FixedRect{0, 0, 0, 0};
}

void setPictureBoundsOfItem(ItemObject* box, const FixedRect& bounds) {
    if (PictureFileRecord* r = recordOf(box)) r->bounds = bounds;
}

Handle pictureBlockOfItem(ItemObject* box) {
    // Loading comes first, because the parts are read for the block straight afterwards. The
    // handle returned is the one the parts hold, not a duplicate.
    loadPictureBlock(box);
    PictureBoxParts* parts = pictureBoxParts(box);
    return parts ? parts->pictureBlock : Handle();
}

Handle runaroundPathOfItem(ItemObject* box) {
    if (!box) return Handle();
    // The contour is read only after the picture data is loaded.
    if (box->kind == kItemPictureBox) loadPictureData(box);
    const ContourSpec contour = itemRunaroundContour(*box);
    // Only contour types above 1 have their first auxData word taken as a path reference; types 0
    // and 1 give an empty handle.
    return contour.type > 1 ? Handle::fromRef(contour.auxData[0]) : Handle();
}

bool pictureMatchesIdentity(ItemObject* box, const PictureIdentity& identity, bool compareCode) {
    const PictureFileRecord* r = recordOf(box);
    if (!r || !identity.valid) return false;
    // A non-empty path is read as a C string, so its data must include the closing zero.
    const char* path = identity.path.empty() ? "" : identity.path.data();
    return sameIdentity(*r, identity.identityByte, identity.identityVolume, identity.identityFolder,
                        identity.identityCode, path, compareCode);
}

bool picturesShareFile(ItemObject* a, ItemObject* b, bool compareCode) {
    const PictureFileRecord* ra = recordOf(a);
    const PictureFileRecord* rb = recordOf(b);
    if (!ra || !rb) return false;
    return sameIdentity(*ra, static_cast<uint8_t>(rb->referenceKind), rb->volumeRef,
                        static_cast<int32_t>(rb->directoryId), static_cast<int32_t>(rb->modificationTime), rb->path,
                        compareCode);
}

bool isRunaroundUnedited(ItemObject* item) {
    if (!item) return true;
    const ContourSpec contour = itemRunaroundContour(*item);
    // With type 2, flags 0x0005 contain bit 2 and mean edited, while 0x0003 do not. A null item or
    // a type up to 1 counts as unedited.
    return !(contour.type > 1 && (contour.flags & kRunaroundPathEdited));
}

int16_t apiPictureDisplayColourInfo(ItemObject* item) {
    const PictureBoxItem* box = item ? asPictureBox(item) : nullptr;
    return box ? pictureDisplayColourInfo(*box) : int16_t{0};
}

void apiPictureNoOperation() {}

OSErr requestPicturePath(ItemObject* box, const char* name, Handle* out, int32_t* a, int32_t* b) {
    // This return comes before the output is cleared, so with a null box the caller's handle keeps
    // its old value.
    if (!box) return fnfErr;
    if (out) *out = Handle();
    if (!pictureOf(box)) return fnfErr;
    PicturePathBlock block{};
    // Both objects must stay in scope across the hook call, since the block carries only their
    // references.
    LentObjectRef lent(box), lentName(name);
    block.box = lent.ref();
    block.name = lentName.ref();
    callHookHandlers(kHookReverseModules, kHookPicturePath, &block, 0, nullptr);
    // The block starts zeroed, so this holds unless a handler sets the byte; a and b then stay
    // untouched.
    if (!block.answered) return kNoModuleAnswered;
    // The result is taken over whatever the code says: it passes to the caller, or is disposed of
    // here when no output was given.
    Handle result = Handle::fromRef(block.result);
    if (out) *out = result;
    else HandleDisposeClear(&result);
    // The two numbers are handed back only for a request without a name.
    if (!name) {
        if (a) *a = block.first;
        if (b) *b = block.second;
    }
    return block.code;
}
