// Bringing picture file records up to date from the file system: the record of a new
// import, whether an import is the file a record describes, re-reading a record's file
// information, type information and channel names, and spreading what was found to the
// other records of the same file. A record's path comes from a document: it is opened
// only as a regular file (a folder, FIFO or device is a missing file, -43). Window thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "geometry/shape_handle.h"
#include "toolbox/memory.h"
#include "toolbox/types.h"

class PictureFileRecord;

// Seconds between 1904 and 1970: file times are kept from 1904.
constexpr int64_t kSecondsFrom1904To1970 = 2082844800;
// A path of 260 characters or more, or a name or text too long for its field.
constexpr OSErr kPathTooLong = 306;
constexpr OSErr kFolderNotFound = -120;
constexpr OSErr kNoSuchVolume = -35;

// A file reached by a record: its kind (1: by path) and the path.
struct PictureFileRef {
    int16_t kind = 1;
    std::string path;
};

// What a picture type reports of a file (452 bytes, zero-filled before each call).
#pragma pack(push, 1)
struct PictureTypeInfoBlock {
    uint8_t reserved0[4];
    uint32_t fileType;       // 4
    Fixed scaleAcross;       // 8
    Fixed scaleDown;         // 12
    FixedRect bounds;        // 16
    uint8_t reserved1[376];  // 32
    uint16_t resolutionDown; // 408: the resolution down, where it is the file's own
    uint16_t resolution;     // 410
    uint32_t typeInfo;       // 412
    uint8_t reserved2[2];    // 416
    uint16_t typeInfoWord;   // 418: its low byte is typeInfoByte
    uint8_t flag80;          // 420
    uint8_t reserved3[7];
    Handle extraData;        // 428
    uint8_t reserved4[20];
};
#pragma pack(pop)
static_assert(sizeof(PictureTypeInfoBlock) == 452);
static_assert(offsetof(PictureTypeInfoBlock, resolution) == 410);
static_assert(offsetof(PictureTypeInfoBlock, typeInfoWord) == 418);
static_assert(offsetof(PictureTypeInfoBlock, extraData) == 428);

// Import option bits.
enum : uint16_t {
    kImportOptionFlag20 = 0x08,
    kImportOptionFlag4000 = 0x20,
    kImportOptionReimport = 0x100,
};

// Whether the file type is one the raster reader reads (TIFF, Scitex CT, linework).
bool IsRasterPictureType(uint32_t fileType);
// The type information of a file: 0 with the block filled for the raster reader's types;
// -43 for a file that is not there or no regular file; 15 (not known) for types whose
// handlers are not built.
OSErr PictureTypeInfo(const PictureFileRef& file, uint32_t fileType, PictureTypeInfoBlock* block);
// 0 when the file opens as a picture of the type.
OSErr PictureFileProbe(const PictureFileRef& file, uint32_t fileType);

// 0 when the record's path names a regular file that opens for reading (whatever its
// reference kind); fnfErr without a path; else the open's error.
OSErr probePictureFilePath(const PictureFileRecord& record);
// The file of a record, or null with *error set (kind 1: by its path).
std::unique_ptr<PictureFileRef> resolvePictureFile(PictureFileRecord& record, OSErr* error);
OSErr readFileInformation(PictureFileRecord& record, const PictureFileRef& file);
OSErr refreshPictureFileInfo(PictureFileRecord& record, const PictureFileRef* file);
// kPathTooLong when a channel name is too long for the record (the default entry kept).
OSErr readChannelNames(PictureFileRecord& record, const PictureFileRef& file);
// Re-reads the record from its file; a missing file keeps the record's values (with
// resolution 72 when it was 0 and reference kind 1). Always true.
bool refreshPictureFileRecord(PictureFileRecord& record);
// A document keeps one resolution per file: a raster record read from one takes its
// resolution down again from its file, while the file has the size and resolution across
// the record keeps.
void rederiveResolutionDown(PictureFileRecord& record);
// Fills the record for a newly imported file (null: an import without a file), then, when
// the file's information was read, the record's users take the import
// (PictureFileTable::applyImportToUsers, with the picture object given, none for null).
OSErr setFromImport(PictureFileRecord& record, const PictureFileRef* file, PictureTypeInfoBlock& block,
                    uint16_t options, ShapeHandle pictureObject = ShapeHandle());
bool isSameFile(PictureFileRecord& record, const PictureFileRef* file, const PictureTypeInfoBlock& block,
                uint16_t options);

// Receives the channel names of the picture the raster reader has open.
class ChannelNameReceiver {
public:
    virtual ~ChannelNameReceiver() = default;
    virtual void channelName(const std::string& name) = 0;
};
void enumerateChannelNames(ChannelNameReceiver& receiver);
