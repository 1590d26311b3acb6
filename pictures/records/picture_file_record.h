// The record of a picture's source file: its type, what the picture type reported about
// it, where the file lies, its path and the names of its extra channels. Records belong
// to the PictureFileTable of a document's picture registry, which numbers them and counts
// their users; they are stored in the document in a packed form (below). Window thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "geometry/shape_handle.h"
#include "resources/listener_registry.h"
#include "toolbox/memory.h"
#include "toolbox/text_string.h"
#include "toolbox/types.h"

class PictureContent;
class PictureFileTable;

// A path holds at most 259 characters and its zero; a channel name at most 255.
constexpr int32_t kPicturePathBytes = 260;
constexpr int32_t kChannelNameMaxLength = 255;
// The first format version whose documents store packed records and entries, and the
// version the document writer packs with.
constexpr int16_t kPackedPictureVersion = 68;
constexpr int16_t kPictureWriterVersion = 4;
// The packed block: 53 bytes of fields, the channel-name list (L bytes), the 260-byte path.
constexpr int32_t kPackedRecordFixedBytes = 313;
constexpr int32_t kPackedRecordListOffset = 53;
// The legacy file-information record: 38 bytes before the path.
constexpr int32_t kLegacyInfoPathOffset = 38;
// Interface texts: the default channel entry, and the prefix of unnamed channels.
constexpr int32_t kDefaultChannelText = 63;
constexpr int32_t kChannelPrefixText = 453;
// Undo kind code '0' of a file-record change.
constexpr int16_t kFileRecordUndoKind = 0x30;

// Flag bits of the legacy file-information record.
enum : uint16_t {
    kLegacyFlag20 = 0x0020,
    kLegacyFlag40 = 0x0040,
    kLegacyFlag80 = 0x0080,
    kLegacyFlag2000 = 0x2000,
    kLegacyFlag4000 = 0x4000,
    kLegacyRaster = 0x8000,
};

// Results of unpacking a stored block.
enum class PackedRecordFault {
    none,
    damaged,     // a length or count that the block does not hold
    noMemory,    // -108
};

// The listeners of a picture file record (owner kind 8).
class PictureFileListeners : public OwnerBoundRegistry {
public:
    explicit PictureFileListeners(void* owner) : OwnerBoundRegistry(owner, RegistryOwnerKind::pictureFileRecord) {}
};

class PictureFileRecord {
public:
    // A new record with the defaults.
    PictureFileRecord(PictureFileTable* table, int32_t id);
    // A record from a packed block of a document of the given version and byte order
    // ('II' or 'MM'). A version below 68 or a null block gives the defaults with id -1 and
    // no names; otherwise the fields are read, every length checked against the block,
    // and the id is reserved in the table's pool (the table's own operation). A damaged
    // block gives the defaults, with unpackFault() telling why.
    PictureFileRecord(PictureFileTable* table, Handle packed, int16_t version, ByteOrderWord byteOrder);
    ~PictureFileRecord();
    PictureFileRecord(const PictureFileRecord&) = delete;
    PictureFileRecord& operator=(const PictureFileRecord&) = delete;

    // Copies of every value field, the names, a duplicate of extraData and a copy of the
    // listeners; legacyInfo stays null.
    static PictureFileRecord* copyWithNewId(const PictureFileRecord& source, int32_t id);
    static PictureFileRecord* copyIntoTable(const PictureFileRecord& source, PictureFileTable* table);
    // Takes every value field, the names and the listeners' lock state; extraData is
    // replaced by a duplicate of other's; table, id and legacyInfo stay.
    void assign(const PictureFileRecord& other);
    // The value fields, the path and the names (element 0 read as the default entry); not
    // the table, id, handles or listeners.
    bool equals(const PictureFileRecord& other) const;

    // Channel names.
    int32_t channelNamesPackedSize() const;
    Handle packChannelNames() const;
    // Appends the names of a packed list; false when the list is damaged (nothing added).
    bool unpackChannelNames(Handle packed, ByteOrderWord byteOrder);
    // A name longer than 255 bytes is refused (false) and nothing is stored.
    bool addChannelName(const char* text);
    void clearChannelNames() { channelNames.clear(); }
    // False, keeping the names as they were, when any name is too long or holds a zero.
    bool setChannelNames(const std::vector<std::string>& names);
    void resetChannelNames();
    // Index 0 and any index outside 1 .. count - 1 give the default entry; an empty list
    // leaves out untouched.
    void channelNameAt(int32_t index, std::string& out) const;
    int32_t indexOfChannelName(const char* name) const;

    // The legacy file-information record (the record owns it); null while the reference
    // kind is not known.
    Handle buildLegacyInfo();
    void setFromLegacyInfo(Handle handle);
    void discardLegacyInfo();
    void clearPictureFileRecord();
    void resetPictureFileRecord();
    // Pushes a file-record undo record (kind '0') unless undo is replaying or the table
    // suppresses undo.
    void recordFileRecordUndo();
    // Takes the values of a pasted picture-box record (the clipboard record of a picture
    // box, checked already): resolution, typeInfoByte and referenceKind from its header,
    // the legacy file information of its first part, extra data from its third and the
    // channel names of its seventh (they replace the record's); then the table hands the
    // pasted picture to every content that uses the record (adoptPastedPictureData).
    void readFromPasteRecord(ShapeHandle pictureObject, Handle pasted, uint8_t flag);
    // Takes the fresh record's information when both describe the same stored file.
    void mergeFileInformation(const PictureFileRecord& fresh);
    bool hasCompleteStoredInfo() const { return storedData && typeInfo != 0 && resolution != 0; }
    bool mayChangePictureFileRecord() const;
    PictureContent* firstUserOfRecord() const;

    bool setPathFromString(const String& text);
    String pathAsString() const { return String(path); }
    // Takes a path of at most 259 characters (null: empty); false for a longer one, which
    // leaves the path as it was.
    bool setPath(const char* text);
    void setExtraData(Handle handle);

    PackedRecordFault unpackFault() const { return unpackFault_; }

    uint32_t fileType = 0;
    uint8_t flag40 = 0;
    uint8_t flag80 = 0;
    uint8_t flag2000 = 0;
    int16_t referenceKind = -1;  // -1 not known, 1 by path, 2 through a box's file reference
    uint8_t flag4000 = 0;
    uint8_t isRaster = 0;
    uint8_t flag20 = 0;
    FixedRect bounds{};
    uint32_t typeInfo = 0;  // four raw bytes, never swapped
    uint16_t resolution = 0;
    // The resolution down where the file's differs from the one across (0: the same).
    // Not stored: a record read from a document has the one resolution of its stored form.
    uint16_t resolutionDown = 0;
    uint8_t typeInfoByte = 0;
    uint32_t modificationTime = 0;  // seconds from 1904
    uint32_t directoryId = 0;
    int16_t volumeRef = 0;
    char path[kPicturePathBytes] = {};
    Handle extraData;   // owned
    Handle legacyInfo;  // owned
    PictureFileTable* table;
    int32_t id;
    PictureFileListeners listeners{this};
    std::vector<std::string> channelNames;
    uint8_t storedData = 0;
    // Set while the boxes of this file are read again, so that a box reached twice (a
    // module's hook updating it again) is read once. Never stored or copied.
    uint8_t updating = 0;

private:
    void copyValuesFrom(const PictureFileRecord& other);
    PackedRecordFault unpack(const uint8_t* bytes, int32_t size, ByteOrderWord byteOrder);
    PackedRecordFault unpackFault_ = PackedRecordFault::none;
};

// The packed block of a record, in a new handle: null below format version 4 or when
// memory fails. byteOrder 'MM' writes the form a big-endian writer made.
Handle packPictureFileRecord(const PictureFileRecord& record, int16_t formatVersion, ByteOrderWord byteOrder = 0x4949);

// The default channel entry's text, and the prefix of unnamed channels.
std::string defaultChannelName();
std::string channelNamePrefix();
