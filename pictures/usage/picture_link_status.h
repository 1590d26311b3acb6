// Whether a picture box's file is still where the box expects it, unchanged, readable and
// of its type; the texts that name the statuses and picture kinds; and the name the usage
// list shows for a box. Every file error ends in a status, never in a thrown error.
// Window thread only.
#pragma once

#include <cstdint>
#include <string>

#include "toolbox/record_layout.h"
#include "toolbox/types.h"

class DocumentRecord;
class ItemObject;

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
// Forgets the paths that were sought in documents' folders and missed.
void clearMissingPictureCache();

// The short or long text of a status: 0, or 4 (an empty text) for a status outside 0..8.
int32_t pictureStatusText(int16_t status, std::string& out, bool longForm);
// The name of a picture kind's file type: its four characters, with names of their own
// for no kind (0) and the Photo CD and Photoshop kinds.
std::string pictureKindName(uint32_t kindCode);
// The name the usage list shows for a box: 0 the content's file path, 3 a placeholder
// for a box without picture (4 for a box whose content holds no data).
int16_t pictureListName(ItemObject* box, std::string& out);
