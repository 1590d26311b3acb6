// Pictures that arrive as clipboard or dropped data (a bitmap with an optional palette, a
// metafile picture, a packed device-independent bitmap) made into picture data records,
// the records turned back into clipboard forms, and the paste of such data into a
// picture box. Every header and count of the data is checked against the bytes that
// hold it. Window thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "toolbox/memory.h"
#include "toolbox/metafile.h"
#include "toolbox/platform_types.h"
#include "toolbox/record_layout.h"

class ItemObject;

// A metafile picture on the clipboard (format 3): its mapping mode, extents and the
// metafile, a Handle of the metafile's bytes (standard header first).
#define CLIPBOARD_METAFILE_PICTURE_FIELDS(FIELD) \
    FIELD(mappingMode, 0, int32_t, swap)         \
    FIELD(width, 4, int32_t, swap)               \
    FIELD(height, 8, int32_t, swap)              \
    FIELD(metafile, 12, uint32_t, swap)
GALLEY_RECORD(ClipboardMetafilePicture, 16, CLIPBOARD_METAFILE_PICTURE_FIELDS)

// A bitmap (format 2) and a palette (format 9) travel on the clipboard as a Handle of
// their 32-bit object handle.
constexpr uint32_t kClipPalette = 9;

// Hook 928 offers modules the record of a paste; a module that sets `taken` owns it.
constexpr int16_t kHookPictureImported = 928;
#define PICTURE_IMPORT_HOOK_BLOCK_FIELDS(FIELD) \
    FIELD(hook, 0, int32_t, swap)               \
    FIELD(reserved, 4, int32_t, swap)           \
    FIELD(taken, 8, uint8_t, keep)              \
    FIELD(fill, 9, uint8_t[3], keep)            \
    FIELD(record, 12, uint32_t, swap)
GALLEY_RECORD(PictureImportHookBlock, 16, PICTURE_IMPORT_HOOK_BLOCK_FIELDS)

// Results of a paste.
constexpr int32_t kPastePictureDone = 0, kPastePictureRefused = 12, kPastePictureLocked = 13;
// The alert and message of a picture that could not be made.
constexpr int32_t kPictureAlertCode = 107, kPictureFailedMessage = 109;

// A bitmap record from a 12-byte core header or a 40-byte info header with its colour
// table and masks behind it (`headerBytes` bytes in all), and the pixel bits (`bitBytes`
// may be read). bitSize 0 computes the size. A top-down bitmap is stored bottom-up. Null
// when the data is refused or memory fails.
Handle pictureDataFromDib(const uint8_t* header, size_t headerBytes, const uint8_t* bits, size_t bitBytes,
                          uint32_t bitSize);
// The same for a packed bitmap of `size` bytes.
Handle pictureDataFromPackedDib(const uint8_t* packed, size_t size);
// A bitmap (and palette, or 0) made into a bitmap record.
Handle pictureDataFromBitmap(HBITMAP bitmap, HPALETTE palette);
// A metafile record from the metafile's bytes (standard header first).
Handle pictureDataFromMetafile(const uint8_t* metafile, size_t size, int32_t unitsPerInch, int32_t width,
                               int32_t height);
// Units per inch of a clipboard metafile picture; may repair the extents.
int32_t metafileUnitsPerInch(int32_t mappingMode, int32_t* width, int32_t* height);

// Walks the records of a metafile (standard header first, `size` bytes): 0 at the end
// record; 1 for a bad header or a record that does not fit or is shorter than three
// words; 2 when the callback answers false. The callback may change the record in place.
using MetafileRecordCallback = bool (*)(uint8_t* record, uint32_t words, void* user);
int32_t walkMetafileRecords(uint8_t* metafile, size_t size, MetafileRecordCallback callback, void* user);
// The import's callback: font names and character sets normalised, bitmap records checked.
bool normaliseMetafileRecord(uint8_t* record, uint32_t words, void* user);

// A new palette with the same entries; 0 for none.
HPALETTE copyClipboardPalette(HPALETTE palette);
// The metafile of a metafile record (a Handle of its bytes from the standard header on);
// null for a bitmap record.
Handle metafileFromPictureData(Handle record);
// The packed bitmap of a bitmap record (info header, table or masks, bits); null when
// memory fails or for a metafile record.
Handle packedDibFromPictureData(Handle record);

// Gives a picture box (null: the current item) the picture of clipboard or dropped data
// of a format (2, 3 or 8). Answers 0, 12 when no picture could be made, 13 when the box's
// picture is locked.
int32_t pastePictureIntoBox(ItemObject* box, uint32_t format, Handle data, bool keepSettings,
                            bool ignorePrivateFormats);
// The same for a picture that a person pastes or drops: it becomes a static picture in place
// of the box's embedded or linked object, which goes only once the picture is in (a refused
// picture leaves both), inside the paste's undo group, so that undo brings the object back.
int32_t pasteStaticPictureIntoBox(ItemObject* box, uint32_t format, Handle data, bool keepSettings,
                                  bool ignorePrivateFormats);
// The clipboard's picture, in the first format it offers, pasted into the current item
// (the Paste command for a picture box). 12 when the clipboard holds no picture.
int32_t pasteClipboardPicture(bool keepSettings, bool ignorePrivateFormats);
