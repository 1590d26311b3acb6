// What kind of picture a picture box holds and the picture data it carries beside it: its
// file type, bounds and file identity (from the picture file record its content shares),
// its clipping path (the picture block) and its runaround path, and a named path that
// modules may give. Every query is safe on a box without a picture; those that allow a
// null item say what it answers. Window thread.
#pragma once

#include <cstdint>
#include <vector>

#include "toolbox/big_endian_codes.h"
#include "toolbox/memory.h"
#include "toolbox/types.h"

class ItemObject;

// File types the box tests and the output passes know, as big-endian numbers
// (bigEndianCode), which is how a record's fileType holds them.
constexpr uint32_t kEpsfFileType = bigEndianCode("EPSF");
constexpr uint32_t kEpspFileType = bigEndianCode("EPSP");
constexpr uint32_t kPdfFileType = bigEndianCode("PDF ");
constexpr uint32_t kJvicFileType = bigEndianCode("JVIC");  // the program's own
// Pictures whose PostScript output leaves them out.
constexpr uint32_t kMapsFileType = bigEndianCode("MAPS");
// A metafile's three characters end in a zero byte, as 'B','M','P',0 does.
constexpr uint32_t kMetafileFileType = 0x574D4600;  // 'W','M','F',0
constexpr uint32_t kSpreadsheetFileType = bigEndianCode("XLS3");
static_assert(kEpsfFileType == 0x45505346 && kPdfFileType == 0x50444620, "the stored values");
// Hook 311: a module gives a named path of a picture.
constexpr int16_t kHookPicturePath = 311;
constexpr OSErr kNoModuleAnswered = -192;

// What the usage and status code keeps of a picture's file to compare with.
struct PictureIdentity {
    uint8_t valid = 0;
    uint8_t identityByte = 0;
    int16_t identityVolume = 0;
    int32_t identityFolder = 0;
    int32_t identityCode = 0;
    std::vector<char> path;  // with its zero
};

// The picture types that add-on modules read (their file types).
std::vector<uint32_t>& modulePictureTypes();

// Message 530 asks a module about a picture type or contour type it registered: the
// 16-byte block holds the key at +8 and four answer bytes at +12, preset 1, 0, 0, 0,
// copied to the answers given (any may be null).
constexpr int16_t kModuleTypeInfoMessage = 530;
void askModuleTypeInfo(int16_t module, uint32_t key, uint8_t* answer1, uint8_t* answer2, uint8_t* answer3,
                       uint8_t* answer4);
// What the module that reads the picture type (moduleRasterTypes) answers message 530
// with; false when no module reads the type, the first flag then true and the others
// left as they are. Any flag may be null.
bool pictureTypeCapabilities(uint32_t fileType, uint8_t* flag1, uint8_t* flag2, uint8_t* flag3, uint8_t* flag4);
// The picture file types the program reads itself: TIFF, EPS (both), PDF, its own JVIC and
// the two Scitex kinds.
const std::vector<uint32_t>& programPictureTypes();
// Whether a picture of the file type can be imported: one of the program's own types, or
// one an add-on module reads or registered.
bool isImportableFileType(uint32_t fileType);

bool isEpsPicture(ItemObject* box);
// Whether the raster reader reads files of the type itself as TIFF: TIFF, the Scitex
// kinds, and the types add-on modules read through it.
bool FileKindIsTiff(uint32_t fileType);
bool isPdfPicture(ItemObject* box);
bool isJvicPicture(ItemObject* box);
bool isModulePictureType(ItemObject* box);
bool pictureReadByModule(ItemObject* box);
uint32_t pictureFileTypeOfItem(ItemObject* box);
// The identity code of the picture: its file's date (0 without a picture).
int32_t pictureIdentityCode(ItemObject* box);
// The picture file's modification date as the content's file record keeps it (seconds
// from 1904), also for a picture whose data lie only in its file; 0 without a content.
uint32_t pictureModificationDate(ItemObject* box);
void setPictureFileTypeOfItem(ItemObject* box, uint32_t code);
void pictureBoundsOfItem(ItemObject* box, FixedRect* out);
void setPictureBoundsOfItem(ItemObject* box, const FixedRect& bounds);
// The clipping path after it was loaded; null when the box has none.
Handle pictureBlockOfItem(ItemObject* box);
// The runaround path (the handle of its contour), loaded first; null when none.
Handle runaroundPathOfItem(ItemObject* box);
bool pictureMatchesIdentity(ItemObject* box, const PictureIdentity& identity, bool compareCode);
bool picturesShareFile(ItemObject* a, ItemObject* b, bool compareCode);
// True unless the runaround is of a type above 1 whose path was edited (bit 2).
bool isRunaroundUnedited(ItemObject* item);
// Add-on entries (no error pair): the display colour information of a picture box (0 for
// null or an item that is no picture box), and an entry that returns at once.
int16_t apiPictureDisplayColourInfo(ItemObject* item);
void apiPictureNoOperation();
// Asks the modules (hook 311, last loaded first) for a named path of the picture, or
// with no name for two values. -43 for a null box or one without a picture; -192 when no
// module answered; else the module's code.
OSErr requestPicturePath(ItemObject* box, const char* name, Handle* out, int32_t* a, int32_t* b);
