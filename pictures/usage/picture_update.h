// Bringing picture boxes up to date with their files: one box read again from its file,
// one box or every box of the document that shows the same file updated (with modules
// asked first and told after), the same with the display colour space, and the update of
// a document's changed pictures when it is opened. The program-wide `lastPictureError`
// keeps the last file or import error. Window thread only.
#pragma once

#include <cstdint>

#include "toolbox/record_layout.h"
#include "toolbox/types.h"

class DocumentRecord;
class ItemObject;

// Hook 446: may this box be updated? A non-zero answer skips it.
constexpr int16_t kHookMayUpdatePicture = 446;
// Hooks 856 and 857: before a box is read again, and after it was without error.
constexpr int16_t kHookBeforePictureReimport = 856;
constexpr int16_t kHookAfterPictureReimport = 857;
// Hook 657: a box's picture was read again.
constexpr int16_t kHookPictureReimported = 657;
// Hooks 592 and 593: before and after an update with the display colour space.
constexpr int16_t kHookBeforeDisplayUpdate = 592;
constexpr int16_t kHookAfterDisplayUpdate = 593;
// The answer of an update some box of which a module kept from it.
constexpr int16_t kPictureUpdateVetoed = -27;
// The message shown when a file could not be read as a picture.
constexpr int32_t kPictureImportFailedMessage = 330;

#define MAY_UPDATE_PICTURE_BLOCK_FIELDS(FIELD) \
    FIELD(reserved, 0, uint32_t[2], swap)      \
    FIELD(box, 8, uint32_t, swap)              \
    FIELD(zero, 12, int16_t, swap)             \
    FIELD(skip, 14, uint8_t, keep)             \
    FIELD(fill, 15, uint8_t, keep)
GALLEY_RECORD(MayUpdatePictureBlock, 16, MAY_UPDATE_PICTURE_BLOCK_FIELDS)

// The block of hooks 592, 593, 657, 856 and 857.
#define PICTURE_BOX_HOOK_BLOCK_FIELDS(FIELD) \
    FIELD(reserved, 0, uint32_t[2], swap)    \
    FIELD(box, 8, uint32_t, swap)            \
    FIELD(fill, 12, uint32_t, swap)
GALLEY_RECORD(PictureBoxHookBlock, 16, PICTURE_BOX_HOOK_BLOCK_FIELDS)

// The last picture file or import error.
int16_t lastPictureError();
void setLastPictureError(int16_t error);

// Reads the box's picture again from its file: 0, or the error of finding or reading the
// file (shown to the user). On an error the box keeps its picture, data and contours as
// they were; on success the runaround and clipping set-ups are kept, and a picture
// that no longer overlaps its box comes back to offsets 0, 0.
OSErr reimportPicture(ItemObject* box);
// Whether another picture box of the box's document shows the same file.
bool pictureUsedElsewhere(ItemObject* box);
// Updates the box, or with allUsers every picture box of its document that shows the same
// file (by location, or by path ignoring case). Error pair: 4 for a null box or one without
// document, 13 for a box (single) whose file is being updated; a read error; -27 when a
// module kept a box from the update; else 0. The answer is also `lastPictureError`.
int32_t updatePicture(ItemObject* box, bool allUsers);
// The function-table form of updatePicture.
int32_t apiUpdatePicture(ItemObject* box, bool allUsers);
// updatePicture with the display colour space current, between hooks 592 and 593; 13 for
// a box whose file is being updated.
int32_t updatePictureForDisplay(ItemObject* box, bool allUsers);
// The pictures of a document whose files changed are read again (the open routine's
// update): each box of status modified, every user of its file when another box shows it;
// with includeUnchanged, boxes in order are read again too.
void updateChangedPictures(DocumentRecord& document, bool includeUnchanged);
