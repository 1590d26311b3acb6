/*
 * Moves a picture's file record between its fields and three byte forms: the packed block stored
 * in documents, the channel-name list inside that block, and the older file-information record
 * kept in a handle. Sizes are computed first and the writers then fill cleared memory, so the
 * zeros that end texts come from the allocation. The readers check lengths against the block, and
 * a failed packed read is rolled back to defaults. The rest copies, compares, clears, merges and
 * pastes records. Methods that replace the file information record undo before touching a field,
 * and the table is asked which contents use the record.
 */
#include "pictures/records/picture_file_record.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "fileformat/code_page.h"
#include "items/picture_content.h"
#include "pictures/records/picture_file_table.h"
#include "pictures/records/picture_state_refs.h"
#include "resources/resource_list.h"
#include "undo/picture_clipboard_record.h"
#include "undo/undo_stack.h"

namespace {

// Offsets of the packed block.
enum : int32_t {
    // The fields lie without padding, so several 32-bit values are unaligned (the list length sits
    // at 49). That is why they are read and written through memcpy. The last field ends at 49 + 4
    // = 53, where the name list starts.
    kAtFileType = 0,
    kAtFlag40 = 4,
    kAtFlag80 = 5,
    kAtFlag2000 = 6,
    kAtFlag4000 = 7,
    kAtRaster = 8,
    kAtFlag20 = 9,
    kAtBounds = 10,
    kAtTypeInfo = 26,
    kAtModified = 30,
    kAtDirectory = 34,
    kAtVolume = 38,
    kAtId = 40,
    kAtReferenceKind = 44,
    kAtResolution = 46,
    kAtTypeInfoByte = 48,
    kAtListLength = 49,
};

// Offsets of the legacy file-information record.
enum : int32_t {
    // The fields end at 32 + 4 = 36 but the path starts at 38; buildLegacyInfo leaves bytes 36 and
    // 37 as they are.
    kLegacyType = 0,
    kLegacyFlags = 4,
    kLegacyModified = 6,
    kLegacyBounds = 10,
    kLegacyVolume = 26,
    kLegacyDirectory = 28,
    kLegacyTypeInfo = 32,
};

// Values in the block's byte order.
struct Bytes {
    // Borrowed, not owned. put16 and put32 check no bounds: the caller has to make sure that
    // offset plus width lies inside the block.
    uint8_t* at;
    bool swapped;
    void put16(int32_t offset, uint16_t v) const {
        // The swap is relative to the host's order: on a little-endian host 0x0102 goes out as
        // bytes 01 02 when swapped and 02 01 when not.
        if (swapped) v = __builtin_bswap16(v);
        std::memcpy(at + offset, &v, 2);
    }
    void put32(int32_t offset, uint32_t v) const {
        if (swapped) v = __builtin_bswap32(v);
        std::memcpy(at + offset, &v, 4);
    }
};
uint16_t get16(const uint8_t* at, bool swapped) {
    uint16_t v;
    std::memcpy(&v, at, 2);
    return swapped ? __builtin_bswap16(v) : v;
}
uint32_t get32(const uint8_t* at, bool swapped) {
    uint32_t v;
    std::memcpy(&v, at, 4);
    return swapped ? __builtin_bswap32(v) : v;
}

// Any word other than the little-endian one counts as swapped, so an unknown order word is read as
// big-endian.
bool isSwapped(ByteOrderWord order) { return order != kLittleEndianOrder; }

// A text in the Mac form (length byte, Mac characters) as host text.
std::string fromMacText(const uint8_t* bytes, int32_t room) {
    if (room <= 0) return {};
    // The length byte is not trusted beyond the room: a byte of 200 with 10 bytes of room gives 9
    // characters. At most 255 characters and the length byte fill the 256-byte buffer exactly.
    const int32_t length = std::min<int32_t>(bytes[0], room - 1);
    uint8_t buffer[256] = {};
    buffer[0] = static_cast<uint8_t>(length);
    std::memcpy(buffer + 1, bytes + 1, static_cast<size_t>(length));
    convertStringForm(buffer, kFromMacForm);
    // The converted buffer is read as a zero-ended string, so the result stops at the first zero.
    return std::string(reinterpret_cast<const char*>(buffer));
}
// Host text in the Mac form, into room bytes (cut to fit).
void toMacText(const std::string& text, uint8_t* out, int32_t room) {
    uint8_t buffer[257] = {};
    // room must be at least 1, because room - 1 is turned into an unsigned value and 0 would wrap
    // to a huge limit. The length byte also caps the text at 255 characters, even in the 260 bytes
    // of a path.
    const size_t length = std::min<size_t>({text.size(), 255, static_cast<size_t>(room - 1)});
    std::memcpy(buffer, text.data(), length);
    toMacPascalString(buffer);
    // Writes the length byte and the text only; the rest of the room keeps what it held, which is
    // zero in the packed blocks made here.
    std::memcpy(out, buffer, length + 1);
}

}  // namespace

std::string defaultChannelName() { return interfaceString(kDefaultChannelText); }
std::string channelNamePrefix() { return interfaceString(kChannelPrefixText); }

PictureFileRecord::PictureFileRecord(PictureFileTable* table, int32_t id) : table(table), id(id) {
    // Element 0 is the default entry, not a channel of the file; the named channels start at index
    // 1.
    channelNames.push_back(defaultChannelName());
}

PictureFileRecord::PictureFileRecord(PictureFileTable* table, Handle packed, int16_t version, ByteOrderWord byteOrder)
    : table(table), id(-1) {
    // This return leaves unpackFault() at none, so that value alone does not show that a block was
    // read; the id of -1 does.
    if (version < kPackedPictureVersion || !packed) return;
    // unpack allocates a handle of its own while it holds a raw pointer into this block; the lock
    // keeps the block from moving meanwhile.
    HandleLock(packed);
    unpackFault_ = unpack(reinterpret_cast<const uint8_t*>(*packed), HandleSize(packed), byteOrder);
    HandleUnlock(packed);
    if (unpackFault_ != PackedRecordFault::none) {
        // A damaged block leaves nothing of itself behind.
        const PackedRecordFault fault = unpackFault_;
        // unpack writes straight into the members, so a fault in the names or the path comes after
        // the fixed fields have changed. Copying from a fresh record resets them, but brings its
        // default channel entry along, which the next line removes.
        copyValuesFrom(PictureFileRecord(nullptr, -1));
        channelNames.clear();
        id = -1;
        unpackFault_ = fault;
    }
}

PackedRecordFault PictureFileRecord::unpack(const uint8_t* b, int32_t size, ByteOrderWord byteOrder) {
    const bool swapped = isSwapped(byteOrder);
    if (size < kPackedRecordFixedBytes) return PackedRecordFault::damaged;
    // L follows from the size as well: a block of 329 bytes must state 329 - 313 = 16. The least
    // value, 4, is a list with its count and no names.
    const uint32_t listLength = get32(b + kAtListLength, swapped);
    // The block is exactly 313 + L bytes; a length it does not hold is damage.
    if (listLength < 4 || listLength != static_cast<uint32_t>(size - kPackedRecordFixedBytes))
        return PackedRecordFault::damaged;
    // Four raw bytes in both byte orders, like typeInfo below; swapping them would make the packed
    // and legacy forms disagree.
    std::memcpy(&fileType, b + kAtFileType, 4);
    // Any nonzero byte becomes 1, because equals compares the flags as numbers: a stored 0xFF
    // would otherwise differ from a 1.
    flag40 = b[kAtFlag40] ? 1 : 0;
    flag80 = b[kAtFlag80] ? 1 : 0;
    flag2000 = b[kAtFlag2000] ? 1 : 0;
    flag4000 = b[kAtFlag4000] ? 1 : 0;
    isRaster = b[kAtRaster] ? 1 : 0;
    flag20 = b[kAtFlag20] ? 1 : 0;
    bounds.top = static_cast<Fixed>(get32(b + kAtBounds, swapped));
    bounds.left = static_cast<Fixed>(get32(b + kAtBounds + 4, swapped));
    bounds.bottom = static_cast<Fixed>(get32(b + kAtBounds + 8, swapped));
    bounds.right = static_cast<Fixed>(get32(b + kAtBounds + 12, swapped));
    std::memcpy(&typeInfo, b + kAtTypeInfo, 4);
    modificationTime = get32(b + kAtModified, swapped);
    directoryId = get32(b + kAtDirectory, swapped);
    volumeRef = static_cast<int16_t>(get16(b + kAtVolume, swapped));
    id = static_cast<int32_t>(get32(b + kAtId, swapped));
    referenceKind = static_cast<int16_t>(get16(b + kAtReferenceKind, swapped));
    resolution = get16(b + kAtResolution, swapped);
    typeInfoByte = b[kAtTypeInfoByte];

    // unpackChannelNames takes its limit from the handle's size, so the list goes into a handle of
    // exactly L bytes and a name cannot run on into the path.
    Handle list = HandleNew(static_cast<int32_t>(listLength));
    if (!list) return PackedRecordFault::noMemory;
    std::memcpy(*list, b + kPackedRecordListOffset, listLength);
    const bool namesRead = unpackChannelNames(list, byteOrder);
    HandleDispose(list);
    if (!namesRead) return PackedRecordFault::damaged;

    // The size check above guarantees that 260 bytes follow the list.
    const uint8_t* stored = b + kPackedRecordListOffset + listLength;
    // Zeroed first, since both copies below bring the characters without an end.
    std::memset(path, 0, sizeof path);
    if (!swapped) {
        // At most 259 characters and their zero.
        const void* end = std::memchr(stored, 0, kPicturePathBytes);
        if (!end) return PackedRecordFault::damaged;
        std::memcpy(path, stored, static_cast<size_t>(static_cast<const uint8_t*>(end) - stored));
    } else {
        const std::string text = fromMacText(stored, kPicturePathBytes);
        std::memcpy(path, text.data(), std::min<size_t>(text.size(), kPicturePathBytes - 1));
    }
    return PackedRecordFault::none;
}

PictureFileRecord::~PictureFileRecord() {
    HandleDisposeClear(&extraData);
    HandleDisposeClear(&legacyInfo);
}

// Leaves out the table, id, both handles, the listeners and the updating mark; each caller deals
// with those itself. resolutionDown is copied although neither the packed form nor equals includes
// it.
void PictureFileRecord::copyValuesFrom(const PictureFileRecord& o) {
    fileType = o.fileType;
    flag40 = o.flag40;
    flag80 = o.flag80;
    flag2000 = o.flag2000;
    referenceKind = o.referenceKind;
    flag4000 = o.flag4000;
    isRaster = o.isRaster;
    flag20 = o.flag20;
    bounds = o.bounds;
    typeInfo = o.typeInfo;
    resolution = o.resolution;
    resolutionDown = o.resolutionDown;
    typeInfoByte = o.typeInfoByte;
    modificationTime = o.modificationTime;
    directoryId = o.directoryId;
    volumeRef = o.volumeRef;
    std::memcpy(path, o.path, sizeof path);
    channelNames = o.channelNames;
    storedData = o.storedData;
}

// The caller gets a new record that points to the source's table, but nothing is entered in that
// table here.
PictureFileRecord* PictureFileRecord::copyWithNewId(const PictureFileRecord& source, int32_t id) {
    auto* copy = new PictureFileRecord(source.table, id);
    copy->copyValuesFrom(source);
    if (source.extraData) HandleDuplicateInto(source.extraData, &copy->extraData);
    registryCopy(copy->listeners, source.listeners);
    return copy;
}

PictureFileRecord* PictureFileRecord::copyIntoTable(const PictureFileRecord& source, PictureFileTable* table) {
    PictureFileRecord* copy = copyWithNewId(source, source.id);
    // Only the pointer changes: the id stays the source's, and the new table is not told of the
    // record.
    copy->table = table;
    return copy;
}

void PictureFileRecord::assign(const PictureFileRecord& other) {
    // Without this, assigning a record to itself would dispose extraData before duplicating it.
    if (&other == this) return;
    copyValuesFrom(other);
    registryAssign(listeners, other.listeners);
    HandleDisposeClear(&extraData);
    if (other.extraData) HandleDuplicateInto(other.extraData, &extraData);
}

bool PictureFileRecord::equals(const PictureFileRecord& o) const {
    if (flag40 != o.flag40 || flag80 != o.flag80 || flag2000 != o.flag2000 || flag4000 != o.flag4000 ||
        isRaster != o.isRaster || flag20 != o.flag20 || fileType != o.fileType)
        return false;
    if (!(bounds == o.bounds)) return false;
    if (typeInfo != o.typeInfo || modificationTime != o.modificationTime || directoryId != o.directoryId ||
        volumeRef != o.volumeRef || referenceKind != o.referenceKind || resolution != o.resolution ||
        typeInfoByte != o.typeInfoByte || storedData != o.storedData)
        return false;
    if (std::strcmp(path, o.path) != 0) return false;
    // Equal sizes keep the index below valid for both lists.
    if (channelNames.size() != o.channelNames.size()) return false;
    for (size_t i = 0; i < channelNames.size(); ++i) {
        // This record's element 0 is the default entry whatever it holds.
        const std::string& mine = i == 0 ? defaultChannelName() : channelNames[i];
        if (mine != o.channelNames[i]) return false;
    }
    return true;
}

// Has to agree byte for byte with writeNames, which fills a block of this size. Each name costs 4
// bytes of length, its text and one more byte: names of 3 and 5 characters give 4 + 8 + 10 = 22.
int32_t PictureFileRecord::channelNamesPackedSize() const {
    int32_t size = 4;
    for (const std::string& name : channelNames) size += static_cast<int32_t>(name.size()) + 5;
    return size;
}

namespace {
// The packed name list into `out` (channelNamesPackedSize bytes), in the byte order.
void writeNames(const std::vector<std::string>& names, uint8_t* out, bool swapped) {
    Bytes bytes{out, swapped};
    // The stored number is the count less one: a list with just the default entry stores 0, and an
    // empty list stores -1, which the reader takes as no names.
    bytes.put32(0, static_cast<uint32_t>(static_cast<int32_t>(names.size()) - 1));
    int32_t at = 4;
    for (const std::string& name : names) {
        const auto length = static_cast<int32_t>(name.size());
        // The stored length includes the extra byte, so a name of 3 characters stores 4 and an
        // empty one stores 1.
        bytes.put32(at, static_cast<uint32_t>(length + 1));
        at += 4;
        // The big-endian form holds a length-prefixed text in the same N bytes.
        if (swapped) toMacText(name, out + at, length + 1);
        else std::memcpy(out + at, name.data(), static_cast<size_t>(length));
        // In the little-endian form the name's ending zero is stepped over, not written: out must
        // come from cleared memory.
        at += length + 1;
    }
}
}  // namespace

Handle PictureFileRecord::packChannelNames() const {
    // Always the little-endian form, which unpackChannelNames reads back with kLittleEndianOrder.
    // The caller owns the handle.
    Handle h = HandleNewClear(channelNamesPackedSize());
    if (!h) return nullptr;
    writeNames(channelNames, reinterpret_cast<uint8_t*>(*h), false);
    return h;
}

bool PictureFileRecord::unpackChannelNames(Handle packed, ByteOrderWord byteOrder) {
    if (!packed) return false;
    const bool swapped = isSwapped(byteOrder);
    const int32_t size = HandleSize(packed);
    if (size < 4) return false;
    const auto* b = reinterpret_cast<const uint8_t*>(*packed);
    // One less than the number of names, so 0 means one name. The loop below counts in 64 bits
    // because n has to pass the stored value to end, which a 32-bit n could not do for 0x7FFFFFFF.
    const auto stored = static_cast<int32_t>(get32(b, swapped));
    // Names gather here and join the record only after the whole list has passed. They are
    // appended, so a caller that wants to replace the names clears them first.
    std::vector<std::string> names;
    int32_t at = 4;
    // A negative count holds no names; every length is checked against the list.
    for (int64_t n = 0; stored >= 0 && n <= stored; ++n) {
        // at never passes size, since each length is checked against what remains; the subtraction
        // therefore cannot go negative.
        if (size - at < 4) return false;
        const uint32_t length = get32(b + at, swapped);
        at += 4;
        // The length counts the extra byte, so it runs from 1 for an empty name to 256 for the
        // longest one.
        if (length < 1 || length > kChannelNameMaxLength + 1 || length > static_cast<uint32_t>(size - at)) return false;
        const uint8_t* text = b + at;
        if (swapped) {
            names.push_back(fromMacText(text, static_cast<int32_t>(length)));
        } else {
            // The name's one zero ends it: a zero inside would leave bytes of the entry unread.
            if (std::memchr(text, 0, length) != text + length - 1) return false;
            names.emplace_back(reinterpret_cast<const char*>(text));
        }
        at += static_cast<int32_t>(length);
    }
    // Bytes left over after the last name are damage too; a list with a negative count must be
    // exactly 4 bytes.
    if (at != size) return false;
    for (std::string& name : names) channelNames.push_back(std::move(name));
    return true;
}

bool PictureFileRecord::addChannelName(const char* text) {
    const size_t length = text ? std::strlen(text) : 0;
    // A name cut to fit would be another name: one too long is refused and not stored.
    if (length > size_t(kChannelNameMaxLength)) return false;
    // A null text is stored as an empty name, so the list still grows by one and later indexes
    // keep their meaning.
    channelNames.emplace_back(text ? text : "");
    return true;
}

bool PictureFileRecord::setChannelNames(const std::vector<std::string>& names) {
    for (const std::string& name : names)
        if (name.size() > size_t(kChannelNameMaxLength) || name.find('\0') != std::string::npos) return false;
    // All names were checked before this point, which is what keeps the old list on failure. names
    // must not be this record's own channelNames: clearing would empty it before the loop reads
    // it.
    clearChannelNames();
    for (const std::string& name : names) addChannelName(name.c_str());
    return true;
}

void PictureFileRecord::resetChannelNames() {
    clearChannelNames();
    channelNames.push_back(defaultChannelName());
}

void PictureFileRecord::channelNameAt(int32_t index, std::string& out) const {
    if (channelNames.empty()) return;
    if (index <= 0 || index >= static_cast<int32_t>(channelNames.size())) out = defaultChannelName();
    else out = channelNames[static_cast<size_t>(index)];
}

// 0 is the answer for the default entry, for a null or empty name and for one not found, so
// callers cannot tell these apart. Among duplicates the first index wins.
int32_t PictureFileRecord::indexOfChannelName(const char* name) const {
    if (!name || !*name) return 0;
    for (size_t i = 0; i < channelNames.size(); ++i)
        if (channelNames[i] == name) return static_cast<int32_t>(i);
    return 0;
}

Handle PictureFileRecord::buildLegacyInfo() {
    // The handle built earlier is dropped as well, so a pointer returned by a previous call is
    // dead after this.
    if (referenceKind == -1) {
        HandleDisposeClear(&legacyInfo);
        return nullptr;
    }
    // A path of 10 characters needs 38 + 10 + 1 = 49 bytes.
    const auto size = static_cast<int32_t>(std::strlen(path)) + kLegacyInfoPathOffset + 1;
    if (legacyInfo) {
        // The record keeps its one handle across calls and resizes it; the result stays the
        // record's, so callers must not dispose it. When the resize fails, legacyInfo still holds
        // the old handle.
        if (HandleResize(legacyInfo, size) != noErr) return nullptr;
    } else if (HandleNewClearInto(&legacyInfo, size) != noErr) {
        return nullptr;
    }
    // Taken after the resize, which may have moved the block.
    auto* b = reinterpret_cast<uint8_t*>(*legacyInfo);
    const Bytes bytes{b, false};
    std::memcpy(b + kLegacyType, &fileType, 4);
    // Starts from the flags already in the handle, so bits other than the six below survive from a
    // record given to setFromLegacyInfo.
    uint16_t flags = get16(b + kLegacyFlags, false);
    const auto setBit = [&](uint16_t bit, uint8_t on) { flags = on ? (flags | bit) : (flags & ~bit); };
    setBit(kLegacyFlag20, flag20);
    setBit(kLegacyFlag40, flag40);
    setBit(kLegacyFlag80, flag80);
    setBit(kLegacyFlag2000, flag2000);
    setBit(kLegacyFlag4000, flag4000);
    setBit(kLegacyRaster, isRaster);
    bytes.put16(kLegacyFlags, flags);
    bytes.put32(kLegacyModified, modificationTime);
    bytes.put32(kLegacyBounds, static_cast<uint32_t>(bounds.top));
    bytes.put32(kLegacyBounds + 4, static_cast<uint32_t>(bounds.left));
    bytes.put32(kLegacyBounds + 8, static_cast<uint32_t>(bounds.bottom));
    bytes.put32(kLegacyBounds + 12, static_cast<uint32_t>(bounds.right));
    bytes.put16(kLegacyVolume, static_cast<uint16_t>(volumeRef));
    bytes.put32(kLegacyDirectory, directoryId);
    std::memcpy(b + kLegacyTypeInfo, &typeInfo, 4);
    std::memcpy(b + kLegacyInfoPathOffset, path, std::strlen(path) + 1);
    return legacyInfo;
}

void PictureFileRecord::setFromLegacyInfo(Handle handle) {
    // Comes first, while the fields still hold the values to return to.
    recordFileRecordUndo();
    // The record takes over the handle. Passing the one it already holds must not dispose it, as
    // it is read below.
    if (handle != legacyInfo) HandleDisposeClear(&legacyInfo);
    legacyInfo = handle;
    if (!handle) {
        clearPictureFileRecord();
        return;
    }
    const int32_t size = HandleSize(handle);
    const auto* b = reinterpret_cast<const uint8_t*>(*handle);
    // A record too short for its fields, or whose path has no end within it, leaves the
    // record cleared.
    if (size < kLegacyInfoPathOffset + 1) {
        // The short handle stays in legacyInfo; just the fields and the channel names are cleared.
        // A successful read, by contrast, leaves the channel names alone.
        clearPictureFileRecord();
        return;
    }
    std::memcpy(&fileType, b + kLegacyType, 4);
    const uint16_t flags = get16(b + kLegacyFlags, false);
    flag20 = (flags & kLegacyFlag20) ? 1 : 0;
    flag40 = (flags & kLegacyFlag40) ? 1 : 0;
    flag80 = (flags & kLegacyFlag80) ? 1 : 0;
    flag2000 = (flags & kLegacyFlag2000) ? 1 : 0;
    flag4000 = (flags & kLegacyFlag4000) ? 1 : 0;
    isRaster = (flags & kLegacyRaster) ? 1 : 0;
    modificationTime = get32(b + kLegacyModified, false);
    bounds = {static_cast<Fixed>(get32(b + kLegacyBounds, false)), static_cast<Fixed>(get32(b + kLegacyBounds + 4, false)),
              static_cast<Fixed>(get32(b + kLegacyBounds + 8, false)),
              static_cast<Fixed>(get32(b + kLegacyBounds + 12, false))};
    volumeRef = static_cast<int16_t>(get16(b + kLegacyVolume, false));
    directoryId = get32(b + kLegacyDirectory, false);
    std::memcpy(&typeInfo, b + kLegacyTypeInfo, 4);
    // A handle of 49 bytes leaves 11 for the path. The cap of 260 includes the zero, so at most
    // 259 characters are copied.
    const int32_t room = std::min(size - kLegacyInfoPathOffset, kPicturePathBytes);
    const void* end = std::memchr(b + kLegacyInfoPathOffset, 0, static_cast<size_t>(room));
    std::memset(path, 0, sizeof path);
    // Without an end in that room the path stays empty, while the fields read above keep their
    // values.
    if (end)
        std::memcpy(path, b + kLegacyInfoPathOffset,
                    static_cast<size_t>(static_cast<const uint8_t*>(end) - (b + kLegacyInfoPathOffset)));
}

void PictureFileRecord::discardLegacyInfo() {
    recordFileRecordUndo();
    HandleDisposeClear(&legacyInfo);
    clearPictureFileRecord();
}

// Records no undo, so callers do that first. Both handles, the id, referenceKind, the resolutions,
// typeInfoByte and storedData stay, and the name list ends up empty, without even the default
// entry.
void PictureFileRecord::clearPictureFileRecord() {
    fileType = typeInfo = modificationTime = directoryId = 0;
    volumeRef = 0;
    flag40 = flag80 = flag2000 = flag4000 = isRaster = flag20 = 0;
    bounds = {};
    std::memset(path, 0, sizeof path);
    clearChannelNames();
}

void PictureFileRecord::resetPictureFileRecord() {
    recordFileRecordUndo();
    clearPictureFileRecord();
    HandleDisposeClear(&legacyInfo);
    HandleDisposeClear(&extraData);
    resolution = 0;
    typeInfoByte = 0;
}

void PictureFileRecord::recordFileRecordUndo() {
    // Callers in this class come here before they change the fields, because the undo record is
    // made from the record as it stands. A record without a table can still record undo.
    if (undoState() > 0 || (table && table->undoSuppressed)) return;
    UndoRecord* record = makeFileRecordUndoRecord(this);
    if (!record) return;
    // The push opens a level even when it takes no record; the end closes it.
    pushUndoRecord(record);
    endUndoGroup();
}

void PictureFileRecord::readFromPasteRecord(ShapeHandle pictureObject, Handle pasted, uint8_t flag) {
    if (!pasted || checkPictureRecord(pasted) != noErr) return;
    PictureClipboardHeader header;
    // The header is copied out whole, so a handle shorter than it is turned away before any field
    // changes.
    if (HandleSize(pasted) < static_cast<int32_t>(sizeof header)) return;
    std::memcpy(&header, *pasted, sizeof header);
    // Only the present layout carries the file's values.
    if (header.layout != kPictureRecordLayout) return;
    resolution = static_cast<uint16_t>(header.contentValue100);
    typeInfoByte = header.contentValue102;
    referenceKind = header.contentValue108;
    // The parts follow the header in the order of their lengths.
    const int32_t lengths[] = {header.partLength1, header.partLength2, header.partLength3, header.partLength4,
                               header.partLength5, header.partLength6, header.partLength7};
    int32_t starts[7];
    // Each start is the header's size plus the lengths before it: with lengths 60, 0 and 20, the
    // third part starts 60 bytes after the header.
    int32_t at = static_cast<int32_t>(sizeof header);
    for (int i = 0; i < 7; ++i) {
        starts[i] = at;
        at += lengths[i];
    }
    // Each copy is a new handle: the first and third parts pass to the record, while the name list
    // is disposed below. *pasted is read after the allocation, so a block that moved is still
    // found.
    const auto partCopy = [&](int i) {
        Handle h;
        if (HandleNewInto(&h, lengths[i]) == noErr) std::memcpy(*h, *pasted + starts[i], static_cast<size_t>(lengths[i]));
        return h;
    };
    // Has to come before the names: setFromLegacyInfo clears the name list when the part is too
    // short, which would wipe out names already pasted.
    if (lengths[0] > 0) {
        if (Handle legacy = partCopy(0)) setFromLegacyInfo(legacy);
    }
    if (lengths[2] > 0) setExtraData(partCopy(2));
    if (lengths[6] > 0) {
        // The pasted names stand for the picture's channels: they replace the record's.
        Handle names = partCopy(6);
        // unpackChannelNames appends, so the list is emptied first; this copy goes back when the
        // part cannot be read.
        std::vector<std::string> before = channelNames;
        clearChannelNames();
        if (!names || !unpackChannelNames(names, kLittleEndianOrder)) channelNames = std::move(before);
        HandleDispose(names);
    }
    // Comes last, so that the record already holds the pasted values when the table acts on it.
    if (table) table->adoptPastedPictureData(this, pictureObject, pasted, flag);
}

void PictureFileRecord::mergeFileInformation(const PictureFileRecord& fresh) {
    if (!storedData || volumeRef != fresh.volumeRef || directoryId != fresh.directoryId ||
        std::strcmp(path, fresh.path) != 0)
        return;
    // typeInfo and resolution are filled in only where this record has none; the names,
    // referenceKind, storedData and typeInfoByte below are taken over in any case.
    if (typeInfo == 0) typeInfo = fresh.typeInfo;
    if (resolution == 0) resolution = fresh.resolution;
    // A refused list leaves the present names, and the merge goes on with the other values.
    setChannelNames(fresh.channelNames);
    referenceKind = fresh.referenceKind;
    // If the fresh record has 0 here, later merges into this one stop at the first test.
    storedData = fresh.storedData;
    typeInfoByte = fresh.typeInfoByte;
}

bool PictureFileRecord::mayChangePictureFileRecord() const {
    if (table) {
        // Walks the contents that use this record, null asking for the first; a single busy one
        // forbids the change. Without a table only the listeners' lock counts.
        for (PictureContent* c = table->nextContentUsingFile(this, nullptr); c; c = table->nextContentUsingFile(this, c))
            if (c->registry.busy) return false;
    }
    return !listeners.isLocked();
}

PictureContent* PictureFileRecord::firstUserOfRecord() const {
    return table ? table->nextContentUsingFile(this, nullptr) : nullptr;
}

bool PictureFileRecord::setPathFromString(const String& text) { return setPath(text.c_str()); }

bool PictureFileRecord::setPath(const char* text) {
    const size_t length = text ? std::strlen(text) : 0;
    // A path cut to fit would name another file: one too long leaves the path as it was.
    if (length >= size_t(kPicturePathBytes)) return false;
    // The whole array is zeroed, so no tail of a longer old path remains. text must not point into
    // path, which is already empty when the copy runs.
    std::memset(path, 0, sizeof path);
    if (length) std::memcpy(path, text, length);
    return true;
}

void PictureFileRecord::setExtraData(Handle handle) {
    // The record takes over the handle, and null just drops the old one. Setting the same handle
    // again must do nothing, or it would be disposed and then kept.
    if (handle == extraData) return;
    HandleDisposeClear(&extraData);
    extraData = handle;
}

Handle packPictureFileRecord(const PictureFileRecord& record, int16_t formatVersion, ByteOrderWord byteOrder) {
    if (formatVersion < kPictureWriterVersion) return nullptr;
    const bool swapped = isSwapped(byteOrder);
    const int32_t listLength = record.channelNamesPackedSize();
    // Cleared memory is required: the zeros after the names and the path are never written
    // separately. The caller owns the handle.
    Handle h = HandleNewClear(listLength + kPackedRecordFixedBytes);
    if (!h) return nullptr;
    auto* b = reinterpret_cast<uint8_t*>(*h);
    const Bytes bytes{b, swapped};
    std::memcpy(b + kAtFileType, &record.fileType, 4);
    b[kAtFlag40] = record.flag40;
    b[kAtFlag80] = record.flag80;
    b[kAtFlag2000] = record.flag2000;
    b[kAtFlag4000] = record.flag4000;
    b[kAtRaster] = record.isRaster;
    b[kAtFlag20] = record.flag20;
    bytes.put32(kAtBounds, static_cast<uint32_t>(record.bounds.top));
    bytes.put32(kAtBounds + 4, static_cast<uint32_t>(record.bounds.left));
    bytes.put32(kAtBounds + 8, static_cast<uint32_t>(record.bounds.bottom));
    bytes.put32(kAtBounds + 12, static_cast<uint32_t>(record.bounds.right));
    std::memcpy(b + kAtTypeInfo, &record.typeInfo, 4);
    bytes.put32(kAtModified, record.modificationTime);
    bytes.put32(kAtDirectory, record.directoryId);
    bytes.put16(kAtVolume, static_cast<uint16_t>(record.volumeRef));
    bytes.put32(kAtId, static_cast<uint32_t>(record.id));
    bytes.put16(kAtReferenceKind, static_cast<uint16_t>(record.referenceKind));
    bytes.put16(kAtResolution, record.resolution);
    b[kAtTypeInfoByte] = record.typeInfoByte;
    bytes.put32(kAtListLength, static_cast<uint32_t>(listLength));
    writeNames(record.channelNames, b + kPackedRecordListOffset, swapped);
    uint8_t* stored = b + kPackedRecordListOffset + listLength;
    // Stopping at 259 keeps the last of the 260 bytes zero, which unpack needs to find the path's
    // end. Paths of 256 to 259 characters can be packed in the little-endian form only.
    const size_t length = strnlen(record.path, kPicturePathBytes - 1);
    // The big-endian form's path has a length byte: a longer path does not fit it.
    if (swapped && length > 255) {
        HandleDispose(h);
        return nullptr;
    }
    if (swapped) toMacText(std::string(record.path, length), stored, kPicturePathBytes);
    else std::memcpy(stored, record.path, length);
    return h;
}
