// Whether a picture box's file is still where the box expects it, unchanged, readable and
// of its type; the texts that name the statuses and picture kinds; and the name the usage
// list shows for a box. Every file error ends in a status, never in a thrown error.
// Window thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "toolbox/record_layout.h"
#include "toolbox/text_string.h"
#include "toolbox/types.h"

class DocumentRecord;
class ItemObject;
struct FileSpec;

// Link statuses.
enum : int16_t {
    kLinkInOrder = 0,
    kLinkMissing = 1,
    kLinkModified = 2,
    kLinkInUse = 3,
    kLinkAccessDenied = 4,
    kLinkTooManyFilesOpen = 5,
    kLinkWrongFileType = 6,
    kLinkNotLinked = 7,
    kLinkCannotImport = 8,
};
// Hook 539: modules may change the status computed for a box.
constexpr int16_t kHookPictureLinkStatus = 539;
// The box is an object reference; status is preset to the computed one.
#define PICTURE_LINK_STATUS_BLOCK_FIELDS(FIELD) \
    FIELD(reserved, 0, uint32_t[2], swap)       \
    FIELD(box, 8, uint32_t, swap)               \
    FIELD(fileType, 12, uint32_t, swap)         \
    FIELD(status, 16, int16_t, swap)            \
    FIELD(fill, 18, int16_t, swap)
GALLEY_RECORD(PictureLinkStatusBlock, 20, PICTURE_LINK_STATUS_BLOCK_FIELDS)

// The module data a picture box keeps when an add-on module manages its picture: the
// owning module's three-byte id at 8, the picture's path from 12 (zero-terminated).
constexpr uint32_t kModulePictureDataCode = fourCC("VJDP");
struct ModulePictureData {
    uint32_t moduleId = 0;
    std::string path;
};
// The box's module data, read within its bytes (a path without its zero ends at the
// data's end); none for a box without it or with fewer than 12 bytes.
std::optional<ModulePictureData> modulePictureData(const ItemObject* box);
// Message 78 to the owning module: report a picture's status (request 1) or refresh it
// and report (2).
constexpr int16_t kMessageModulePictureStatus = 78;
#define MODULE_PICTURE_STATUS_BLOCK_FIELDS(FIELD) \
    FIELD(reserved, 0, uint32_t[2], swap)         \
    FIELD(data, 8, uint32_t, swap)                \
    FIELD(box, 12, uint32_t, swap)                \
    FIELD(answered, 16, uint8_t, keep)            \
    FIELD(zero, 17, uint8_t, keep)                \
    FIELD(status, 18, int16_t, swap)              \
    FIELD(request, 20, int16_t, swap)             \
    FIELD(fill, 22, int16_t, swap)
GALLEY_RECORD(ModulePictureStatusBlock, 24, MODULE_PICTURE_STATUS_BLOCK_FIELDS)
// Whether the box's picture is managed by a module (path takes the module's path). When a
// status or a refresh is asked for, the owning module is asked (message 78) and the answer
// is whether it handled the request, *status the status it gave.
bool modulePictureInfo(ItemObject* box, std::string* path, int16_t* status, bool refresh);

// The status of a file error; an error it does not know is passed through.
int16_t errorToLinkStatus(OSErr error);
// Whether a file modified so many seconds from the recorded time counts as unchanged: at
// most 3 seconds off, or an hour off by at most 3 (a change of daylight saving time).
bool modificationCountsAsUnchanged(int64_t seconds);
// The link status of a picture box (0 for a box without picture). A file that is missing
// where the content expects it is sought in the document's folder, and the content is
// pointed at it when it is there. With update, a file found unchanged refreshes the
// content's record of it.
int16_t pictureLinkStatus(ItemObject* box, bool update);
// Forgets the paths that were sought in documents' folders and missed, and which files
// were found elsewhere.
void clearMissingPictureCache();
// Whether the last status of the box's picture found its file at another place than its
// record named (beside the document, or where the record's reference now leads).
bool pictureFoundElsewhere(ItemObject* box);

// The short or long text of a status: 0, or 4 (an empty text) for a status outside 0..8.
int32_t pictureStatusString(int16_t status, std::string& out, bool longForm);
// The same as a new StringRef that the caller releases (delete String::fromRef): 5 for a
// null out.
int32_t pictureStatusTextRef(int16_t status, StringRef* out, bool longForm);
// The name of a picture kind's file type: its four characters, with names of their own
// for no kind (0) and the Photo CD and Photoshop kinds.
std::string pictureKindNameText(uint32_t kindCode);
// The same as a new StringRef that the caller releases; nothing for a null out.
void pictureKindNameRef(uint32_t kindCode, StringRef* out);
// The name the usage list shows for a box, whole: 0 the content's file path, 1 the path
// kept by the module that manages the picture, 2 the kind of the box's OLE object, 3 a
// placeholder for a box without picture (4 for a box whose content holds no data).
// pictureListName gives at most 255 characters of it.
int16_t pictureListNameText(ItemObject* box, std::string& out);

// Entries of the add-on function table. Boxes come from modules: a pointer that is no live
// picture box is refused (4). Text buffers hold 256 bytes, the zero included.
int16_t modulePictureLinkStatus(ItemObject* box, bool update);  // 0 for no live picture box
int32_t apiPictureLinkStatus(ItemObject* box, bool update, int16_t* out);
int32_t pictureStatusText(int16_t status, char* out, bool longForm);
int32_t pictureKindName(uint32_t kindCode, char* out);
int16_t pictureListName(ItemObject* box, char* out);  // 3 with "" for no live box
int32_t apiPictureListName(ItemObject* box, StringRef* out, int16_t* kind);
