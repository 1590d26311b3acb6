/*
 * Keeps, for an item, the file name, description, folder, format choice and module it is output
 * with, and serves them as C buffers, Strings and message blocks. The record lives as bytes in the
 * item's moduleData: loadOutputName fixes its byte order and upgrades old kinds into a new block,
 * readOutputNames unpacks it, makeOutputNameRecord packs it and storeOutputName writes it back.
 * Items with nothing stored get a built default. Callers dispose the Handles they receive. One
 * program-wide list counts the folders of a single document; rebuildUsedFolderNames fills it and
 * storeOutputName adjusts it.
 */
#include "items/output_names.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "document/current_document.h"
#include "document/document_index.h"
#include "document/document_pages.h"
#include "document/document_record.h"
#include "document/document_table.h"
#include "items/document_items.h"
#include "items/stacking_order.h"
#include "items/item_chains.h"
#include "items/group_item.h"
#include "items/item_object.h"
#include "items/item_queries.h"
#include "items/item_registry.h"
#include "items/item_stories.h"
#include "items/item_utilities.h"
#include "items/module_formats.h"
#include "items/picture_box_item.h"
#include "pictures/boxes/picture_type_tests.h"
#include "pictures/records/picture_file_record.h"
#include "modules/hook_bus.h"
#include "resources/document_lookups.h"
#include "text/stories/story.h"
#include "toolbox/text_converter.h"
#include "toolbox/api_error.h"
#include "toolbox/big_endian_codes.h"
#include "toolbox/object_refs.h"
#include "toolbox/resources.h"

// Read when a default record is built, so changing it later leaves stored records on the module
// they already have.
uint32_t defaultOutputFormatCode = bigEndianCode("PDF ");

namespace {

constexpr int16_t kHookOutputFormatCode = 899;
constexpr int16_t kHookOutputFolder = 599;
constexpr int16_t kDefaultNameList = 555;  // 1 picture box, 2 text box, 3 line
constexpr size_t kFolderAnswerSize = 260;
constexpr char kDefaultSuffix[] = "";
constexpr uint32_t kJpegCode = bigEndianCode("JPEG");
constexpr size_t kPastedNameLimit = 28;
// Bounds the counter in makePastedOutputNameUnique, so that clashing names cannot keep its loop
// running; the last number tried is 9999.
constexpr int32_t kUniqueNameAttempts = 10000;
constexpr uint16_t kReturnCharacter = 13;

#pragma pack(push, 1)
// The packed blocks here go to hook handlers and modules as raw memory, so field order and sizes
// are a fixed layout that the static asserts pin. Items travel as 32-bit references from
// ObjectRefOf, not as pointers. Handlers answer this one by overwriting code.
struct FormatCodeHookBlock {
    uint32_t reserved[2];
    int32_t code;
    uint32_t item;
};
// Handlers answer in folder. The sizes add up to 8 + 4 + 260 = 272, and as folderFromModules
// closes the last byte itself, an answer holds at most 259 characters.
struct FolderHookBlock {
    uint32_t reserved[2];
    uint32_t item;
    char folder[kFolderAnswerSize];
};
struct ItemMessage {
    uint32_t reserved[2];
    uint32_t item;
};
// The module answers in one byte; the explicit fill brings the block to 8 + 4 + 1 + 3 = 16 bytes.
struct ModuleFlagMessage {
    uint32_t reserved[2];
    uint32_t item;
    uint8_t answer;
    uint8_t fill[3];
};
#pragma pack(pop)
static_assert(sizeof(ItemMessage) == 12);
static_assert(sizeof(ModuleFlagMessage) == 16);
constexpr int16_t kMessageModuleFlag = 473;
constexpr int16_t kMessageCompareNames = 448;
#pragma pack(push, 1)
// The answer starts at 0, which compareOutputNames passes on as "different" when nobody fills it
// in.
struct CompareNamesMessage {
    uint32_t reserved[2];
    uint32_t item, other;
    uint8_t answer;
    uint8_t fill[3];
};
#pragma pack(pop)
static_assert(sizeof(CompareNamesMessage) == 20);
constexpr int16_t kMessageOutputName = 502;
static_assert(sizeof(FormatCodeHookBlock) == 16);
static_assert(sizeof(FolderHookBlock) == 272);

// The older kinds keep their strings at fixed places after the 8-byte header.
struct OldKindLayout {
    // Kind and size together select a row. Offsets count from the start of the record, header
    // included, which is why 0 is free to mean that the field does not exist.
    uint16_t kind;
    int32_t size;  // 0: any size
    int32_t fileName, description, folder;  // offsets; 0 for none
};
// A kind 1 record of 104 bytes has its file name in bytes 8 to 39 and its description in 40 to
// 103. The 328-byte form gives the name 256 bytes and the description 64. Kind 2 continues with a
// folder from 328 to the end. A kind 1 record of another size matches no row and is refused.
constexpr OldKindLayout kOldKinds[] = {
    {1, 104, 8, 40, 0},
    {1, 328, 8, 264, 0},
    {2, 0, 8, 264, 328},
};
constexpr int32_t kOldHeaderSize = 8;

// The document that the list of used folder names describes; storeOutputName adjusts the counts
// only for items of this document.
int32_t usedFolderDocumentId = kNoFolderDocument;

// The sizes are compared first because std::equal reads as many characters of b as a has. The
// casts to unsigned char are needed since tolower is undefined for negative values other than EOF.
bool equalIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// The C string at the offset, ending before `end` (and at most `limit` characters); false
// when no zero ends it there.
bool boundedString(const uint8_t* data, int32_t offset, int32_t end, std::string* out) {
    // On false, out keeps its old content. Both offset and end count from data, so the search
    // covers end - offset bytes and stays inside the block.
    if (offset < 0 || offset >= end) return false;
    const auto* start = reinterpret_cast<const char*>(data + offset);
    const void* zero = std::memchr(start, 0, static_cast<size_t>(end - offset));
    if (!zero) return false;
    out->assign(start, static_cast<const char*>(zero));
    return true;
}

// The string at an old kind's fixed place: it ends at a zero, at the next field or at
// the record's end, whichever comes first.
std::string oldKindString(const uint8_t* data, int32_t size, int32_t offset, int32_t next) {
    // An offset of 0 is a field this kind lacks, and one beyond a short record reads as empty
    // instead of failing.
    if (offset <= 0 || offset >= size) return {};
    // A next of 0, or one past the record, leaves the record's end as the only bound. For the
    // 104-byte form, the name at 8 with next 40 is searched over 32 bytes.
    const int32_t end = next > offset && next < size ? next : size;
    const auto* start = reinterpret_cast<const char*>(data + offset);
    const void* zero = std::memchr(start, 0, static_cast<size_t>(end - offset));
    return std::string(start, zero ? static_cast<const char*>(zero) : start + (end - offset));
}

void cutTo(std::string& s, size_t limit) {
    if (s.size() > limit) s.resize(limit);
}

uint16_t swap16(uint16_t v) { return static_cast<uint16_t>(v << 8 | v >> 8); }
// Reverses the four bytes: 0x11223344 becomes 0x44332211.
uint32_t swap32(uint32_t v) { return v << 24 | (v & 0xFF00) << 8 | (v >> 8 & 0xFF00) | v >> 24; }

// Asks the modules for a folder. The block starts zeroed, so without a handler or an answer the
// result is empty, and the forced last zero ends an answer that fills the whole array.
std::string folderFromModules(ItemObject* item) {
    FolderHookBlock block{};
    block.item = ObjectRefOf(item);
    if (countHookHandlers(kHookOutputFolder) > 0) callHookHandlers(-1, kHookOutputFolder, &block, 0, nullptr);
    block.folder[kFolderAnswerSize - 1] = 0;
    return block.folder;
}

std::string idText(const ItemObject* item) { return std::to_string(item ? item->itemId : 0); }

// Dereferences the item, so callers check for null first. Items for which this is true are left
// out of clash tests and folder lists.
bool hidesOutputName(const ItemObject* item) { return twoBitStateOf(*item) != 0; }

// Answers 0 when the lookup writes no module for the code.
uint32_t moduleOf(uint32_t formatCode) {
    uint32_t module = 0;
    moduleOfFormatCode(formatCode, &module);
    return module;
}

// A null item is accepted: dynamic_cast of a null pointer gives null, so the answer is false.
bool hasPicture(const ItemObject* item) {
    const auto* box = dynamic_cast<const PictureBoxItem*>(item);
    return box && box->content() && box->content()->hasPicture();
}

// The record of the item, loaded or built; null without memory.
Handle namesOf(ItemObject* item, OutputNames* names) {
    // The caller disposes the returned record. A default built here is not stored in the item, and
    // a record that cannot be read is disposed and answered as null, so a non-null answer means
    // names is filled.
    Handle record = loadOutputName(item);
    if (!record) record = buildDefaultOutputName(item);
    if (record && !readOutputNames(record, names)) HandleDisposeClear(&record);
    return record;
}

// Replaces the file name (which 0) or the description (which 1) by unpacking the record, changing
// one field, packing it again and storing it. Text beyond the limit is cut, not refused.
int32_t setName(ItemObject* item, const char* text, int which) {
    if (!item || !text) return apiStatusNoOutput;
    OutputNames names;
    Handle record = namesOf(item, &names);
    if (!record) return memFullErr;
    // Modules whose registry entry has its lowest bit set take no description;
    // refreshOutputDescription empties it for them.
    if (which == 1 && (registryEntryByKey(names.header.moduleId) & 1)) {
        HandleDispose(record);
        return apiStatusNoOutput;
    }
    uint16_t& choice = names.header.choiceWord;
    if (which == 0) {
        names.fileName = text;
        cutTo(names.fileName, kOutputFileNameLimit);
        // The edited bit makes compareOutputNames count this name; makePastedOutputNameUnique
        // clears it again.
        choice |= kChoiceFileNameEdited;
    } else {
        names.description = text;
        cutTo(names.description, kOutputDescriptionLimit);
        // Marking the description as edited keeps refreshOutputDescription from replacing it with
        // the box's text later.
        choice = static_cast<uint16_t>((choice | kChoiceDescriptionEdited) & ~kChoiceDescriptionBit7);
    }
    HandleDispose(record);
    record = makeOutputNameRecord(names);
    if (!record) return memFullErr;
    const int16_t stored = storeOutputName(item, record);
    HandleDispose(record);
    return stored;
}

// The buffer needs room for the field's limit plus a zero; the text cannot be longer, because
// readOutputNames has cut it. On an error the buffer is untouched.
int32_t getName(ItemObject* item, char* buffer, int which) {
    if (!item || !buffer) return apiStatusNoOutput;
    OutputNames names;
    Handle record = namesOf(item, &names);
    if (!record) return memFullErr;
    HandleDispose(record);
    const std::string& text = which == 0 ? names.fileName : names.description;
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return 0;
}

// The record, resized, holds the names; false without memory (it is left as it was).
bool rewriteRecord(Handle record, const OutputNames& names) {
    // The new bytes are complete in a block of their own before the caller's record is resized, so
    // running out of memory at either step leaves that record whole.
    Handle made = makeOutputNameRecord(names);
    if (!made) return false;
    const int32_t size = HandleSize(made);
    const bool resized = HandleSetSizeChecked(record, size) == noErr;
    // The data pointer is taken after the resize, since resizing may move the block.
    if (resized) std::memcpy(*record, *made, static_cast<size_t>(size));
    HandleDispose(made);
    return resized;
}

}  // namespace

// Accepts the current kind only, so older records must pass through upgradeOutputNameRecord first.
// On false, out may already hold the header and some of the strings and is not to be used.
bool readOutputNames(Handle record, OutputNames* out) {
    if (!record || !out) return false;
    const int32_t size = HandleSize(record);
    // The smallest record is the header and three empty strings, one zero byte each.
    if (size < static_cast<int32_t>(sizeof(OutputNameHeader)) + 3) return false;
    const uint8_t* data = *record;
    std::memcpy(&out->header, data, sizeof out->header);
    if (out->header.recordKind != kOutputNameKind) return false;
    int32_t at = sizeof(OutputNameHeader);
    for (std::string* s : {&out->fileName, &out->description, &out->folder}) {
        if (!boundedString(data, at, size, s)) return false;
        // Steps over the string as stored, zero included, before it is cut below; using the cut
        // length would put the next string at the wrong offset.
        at += static_cast<int32_t>(s->size()) + 1;
    }
    out->header.suffix[3] = 0;
    cutTo(out->fileName, kOutputFileNameLimit);
    cutTo(out->description, kOutputDescriptionLimit);
    cutTo(out->folder, kOutputFolderLimit);
    return true;
}

// The 16 has to cover the header and the closing zeros of the three strings, because
// makeOutputNameRecord writes all of that into a block of this size. Names of 5, 0 and 3
// characters need 24 bytes.
int32_t outputNameRecordSize(std::string_view fileName, std::string_view description, std::string_view folder) {
    return 16 + static_cast<int32_t>(fileName.size() + description.size() + folder.size());
}

// Packs the names into a new block the caller disposes, or null without memory. Cutting happens on
// copies, so names stays as passed, and the kind is forced to the current one whatever header came
// in.
Handle makeOutputNameRecord(const OutputNames& names) {
    std::string file = names.fileName, description = names.description, folder = names.folder;
    cutTo(file, kOutputFileNameLimit);
    cutTo(description, kOutputDescriptionLimit);
    cutTo(folder, kOutputFolderLimit);
    Handle record = HandleNewClear(outputNameRecordSize(file, description, folder));
    if (!record) return record;
    OutputNameHeader header = names.header;
    header.recordKind = kOutputNameKind;
    header.zero = 0;
    header.suffix[3] = 0;
    uint8_t* data = *record;
    std::memcpy(data, &header, sizeof header);
    size_t at = sizeof header;
    for (const std::string* s : {&file, &description, &folder}) {
        std::memcpy(data + at, s->c_str(), s->size() + 1);
        at += s->size() + 1;
    }
    return record;
}

// The pointer leads into the record's own block, so it is valid only until the record is resized,
// moved or disposed.
const char* outputNameSecond(Handle record) {
    OutputNames names;
    if (!readOutputNames(record, &names)) return nullptr;
    return reinterpret_cast<const char*>(*record) + sizeof(OutputNameHeader) + names.fileName.size() + 1;
}

const char* outputNameThird(Handle record) {
    OutputNames names;
    if (!readOutputNames(record, &names)) return nullptr;
    return reinterpret_cast<const char*>(*record) + sizeof(OutputNameHeader) + names.fileName.size() +
           names.description.size() + 2;
}

// Changes the record only: the item keeps its old names until the record is stored, and no edited
// bit is set. which is 0 for the file name, 1 for the description, 2 for the folder. The text is
// copied before the resize, so it may point into the record itself.
bool setOutputNameString(Handle record, std::string_view text, int which) {
    OutputNames names;
    if (which < 0 || which > 2 || !readOutputNames(record, &names)) return false;
    std::string* field[] = {&names.fileName, &names.description, &names.folder};
    field[which]->assign(text);
    return rewriteRecord(record, names);
}

// A record that does not read equals nothing, not even itself. File name and folder ignore case,
// while the description must match exactly.
bool outputNameRecordsEqual(Handle a, Handle b) {
    OutputNames x, y;
    if (!readOutputNames(a, &x) || !readOutputNames(b, &y)) return false;
    // Choice bits outside this mask do not count, nor does the header's suffix.
    constexpr uint16_t kCompared = kChoiceFormatMask | kChoiceMadeBits | kChoiceDescriptionBits | kChoiceFileNameEdited;
    return x.header.recordKind == y.header.recordKind &&
           (x.header.choiceWord & kCompared) == (y.header.choiceWord & kCompared) &&
           x.header.moduleId == y.header.moduleId && equalIgnoringCase(x.fileName, y.fileName) &&
           x.description == y.description && equalIgnoringCase(x.folder, y.folder);
}

// Swaps the three header numbers in place; the strings are bytes and need nothing. Each call swaps
// again, so it must run once per record; loadOutputName uses the marker byte to ensure that.
int16_t convertOutputNameRecord(uint8_t* record, int32_t size) {
    if (!record || size < 2) return paramErr;
    uint16_t kind;
    std::memcpy(&kind, record, 2);
    kind = swap16(kind);
    std::memcpy(record, &kind, 2);
    // For an unknown kind only the kind itself has been swapped, and the rest stays as it was; the
    // upgrade then finds no layout and refuses it.
    if (kind < 1 || kind > kOutputNameKind) return noErr;
    if (size < kOldHeaderSize) return paramErr;
    uint16_t choice;
    uint32_t module;
    std::memcpy(&choice, record + 2, 2);
    std::memcpy(&module, record + 4, 4);
    choice = swap16(choice);
    module = swap32(module);
    std::memcpy(record + 2, &choice, 2);
    std::memcpy(record + 4, &module, 4);
    return noErr;
}

// Sets the marker before converting, so on paramErr the block may be marked but not converted.
// loadOutputName therefore works on a copy and drops it on failure.
int16_t convertOutputNameBlock(int32_t size, uint8_t* block) {
    if (!block || size < kOutputNamePrefixSize) return paramErr;
    block[0] = kOutputNameHostMarker;
    return convertOutputNameRecord(block + kOutputNamePrefixSize, size - kOutputNamePrefixSize);
}

// Always makes a new block and leaves the given record to its owner. Null means too short, of no
// known kind and size, unreadable, or out of memory.
Handle upgradeOutputNameRecord(const ItemObject* item, Handle record) {
    if (!record) return Handle();
    const int32_t size = HandleSize(record);
    if (size < kOldHeaderSize) return Handle();
    const uint8_t* data = *record;
    uint16_t kind;
    std::memcpy(&kind, data, 2);
    OutputNames names;
    if (kind == kOutputNameKind) {
        if (!readOutputNames(record, &names)) return Handle();
    } else {
        const OldKindLayout* layout = nullptr;
        for (const OldKindLayout& l : kOldKinds)
            if (l.kind == kind && (l.size == 0 || l.size == size)) layout = &l;
        if (!layout) return Handle();
        // The first 8 bytes (kind, choice and module) are laid out alike in old and current
        // records, so they are copied as they are; makeOutputNameRecord then writes the current
        // kind.
        std::memcpy(&names.header, data, kOldHeaderSize);
        names.fileName = oldKindString(data, size, layout->fileName, layout->description);
        names.description = oldKindString(data, size, layout->description, layout->folder);
        names.folder = oldKindString(data, size, layout->folder, 0);
        // The file name is left uncut here, because the test below needs its full length to know
        // when to end it in the id.
        cutTo(names.description, kOutputDescriptionLimit);
        cutTo(names.folder, kOutputFolderLimit);
    }
    if (names.fileName.size() > kOutputFileNameLimit) {
        // A long name keeps its start and ends in the item's id, so it stays told apart.
        const std::string id = idText(item);
        // With an id of 57 the name keeps its first limit - 2 characters and then ends in 57,
        // filling the limit exactly.
        names.fileName.resize(kOutputFileNameLimit - std::min(id.size(), kOutputFileNameLimit));
        names.fileName += id;
    }
    return makeOutputNameRecord(names);
}

// The suffix wins over the name: the name gives up as many characters as the suffix needs. A
// 3-character suffix on a name of limit - 1 characters first cuts the name to limit - 3.
void appendNameSuffix(std::string& name, std::string_view suffix) {
    const size_t keep = kOutputFileNameLimit - std::min(suffix.size(), kOutputFileNameLimit);
    if (name.size() + suffix.size() > kOutputFileNameLimit) name.resize(std::min(name.size(), keep));
    name.append(suffix.substr(0, kOutputFileNameLimit));
}

// A full name that already ends in the id comes out unchanged; a name below the limit gets the id
// added without a look at its ending.
void appendItemIdToName(std::string& name, int32_t itemId) {
    const std::string id = std::to_string(itemId);
    if (name.size() >= kOutputFileNameLimit && id.size() <= kOutputFileNameLimit) {
        const size_t at = kOutputFileNameLimit - id.size();
        const size_t last = name.rfind(id);
        if (last != std::string::npos && last == at) name.resize(at);
    }
    appendNameSuffix(name, id);
}

void appendToOutputName(std::string& name, std::string_view text) { appendNameSuffix(name, text); }

// Tests that a name is a single path component: length in bounds, no separators, colon or control
// characters. A name of exactly limit characters passes.
bool isSafeOutputName(std::string_view name, size_t limit) {
    if (name.empty() || name.size() > limit) return false;
    // Refuses two dots in a row anywhere, so "a..b" fails as well as "..", while "a.b" passes.
    if (name == "." || name.find("..") != std::string_view::npos) return false;
    for (char c : name)
        if (c == '/' || c == '\\' || c == ':' || static_cast<unsigned char>(c) < 0x20) return false;
    return true;
}

// Each output pointer may be null. flagA is always set to 0, and flagB only reports a text box
// whose two-bit state is not 0.
void itemOutputFormatCode(const ItemObject* item, uint8_t* flagA, uint8_t* flagB, uint32_t* code) {
    if (flagA) *flagA = 0;
    if (flagB) *flagB = item && item->kind == kItemTextBox && twoBitStateOf(*item) != 0;
    // An EPS picture is no picture that a picture format stands for.
    const bool eps = isEpsPicture(const_cast<ItemObject*>(item));
    uint32_t answer = item && hasPicture(item) && !eps ? kJpegCode : defaultOutputFormatCode;
    if (countHookHandlers(kHookOutputFormatCode) > 0) {
        FormatCodeHookBlock block{};
        // Handlers see the program's own choice and may replace it; what stands in the block after
        // the call is the answer.
        block.code = static_cast<int32_t>(answer);
        block.item = ObjectRefOf(item);
        callHookHandlers(-1, kHookOutputFormatCode, &block, 0, nullptr);
        answer = static_cast<uint32_t>(block.code);
    }
    if (code) *code = answer;
}

namespace {
// Of a picture box whose picture came from a file: the file's name without its path,
// cut before its last '.' unless that is its first character, at most 28 characters.
constexpr size_t kPictureBaseNameLimit = 28;
// Gives an empty string when the picture has no file record or path, which sends
// defaultOutputFileName to its name list.
std::string pictureFileBaseName(const ItemObject* item) {
    const PictureContent* content = pictureContentOf(const_cast<ItemObject*>(item));
    const PictureFileRecord* record = content ? content->fileRecord() : nullptr;
    if (!record || !record->path[0]) return {};
    std::string name = record->path;
    if (const size_t slash = name.find_last_of('/'); slash != std::string::npos) name.erase(0, slash + 1);
    // Only the last dot counts: "/scans/photo.final.tif" gives "photo.final", and ".cover" stays
    // whole because its dot is at 0.
    if (const size_t dot = name.find_last_of('.'); dot != std::string::npos && dot > 0) name.resize(dot);
    if (name.size() > kPictureBaseNameLimit) name.resize(kPictureBaseNameLimit);
    return name;
}
}  // namespace

// The answer always ends in the item's id: a picture from photo.tif in item 57 gives "photo57".
// Without a file name the base comes from the name list by item type, and an item of none of these
// types is named by its id alone.
std::string defaultOutputFileName(const ItemObject* item) {
    if (!item) return {};
    int16_t entry = 0;
    if (item->kind == kItemPictureBox) entry = 1;
    else if (item->kind == kItemTextBox) entry = 2;
    else if ((item->shapeCode & kShapeSelectorMask) >= 1 && (item->shapeCode & kShapeSelectorMask) <= 4) entry = 3;
    std::string base;
    if (entry == 1 && hasPicture(item)) base = pictureFileBaseName(item);
    if (!base.empty()) {
        entry = 0;
    } else if (entry) {
        char text[256];
        LoadIndexedCString(text, kDefaultNameList, entry);
        base = text;
    }
    const std::string id = idText(item);
    // The base is shortened, never the id, since the id is what keeps two items with the same base
    // apart.
    if (base.size() + id.size() > kOutputFileNameLimit) base.resize(kOutputFileNameLimit - id.size());
    return base + id;
}

// Builds the record without storing it; the caller owns the block. The description stays empty
// until refreshOutputDescription fills it.
Handle buildDefaultOutputName(ItemObject* item) {
    if (!item) return Handle();
    OutputNames names;
    names.folder = folderFromModules(item);
    cutTo(names.folder, kOutputFolderLimit);
    names.fileName = defaultOutputFileName(item);
    // A picture whose file type a module registered starts on that module's row; any
    // other item on the built-in row of its default format.
    const uint32_t type = pictureFileTypeOfItem(item);
    uint16_t choice = kFormatChoiceBuiltIn;
    uint32_t code = 0;
    if (type != 0 && isFormatCodeRegistered(type)) {
        choice = kFormatChoiceModule;
        code = type;
    } else {
        itemOutputFormatCode(item, nullptr, nullptr, &code);
    }
    names.header.moduleId = moduleOf(code);
    names.header.choiceWord = uint16_t(choice | kChoiceMadeBit);
    std::memcpy(names.header.suffix, kDefaultSuffix, sizeof kDefaultSuffix);
    return makeOutputNameRecord(names);
}

// Answers a new current-kind block that the caller disposes. Null covers an item with nothing
// stored, a block no longer than its prefix, a record that cannot be upgraded, and lack of memory.
Handle loadOutputName(const ItemObject* item) {
    if (!item) return Handle();
    auto found = item->moduleData.find(kOutputNameCode);
    if (found == item->moduleData.end()) return Handle();
    const std::vector<uint8_t>& block = found->second;
    if (block.size() <= static_cast<size_t>(kOutputNamePrefixSize)) return Handle();
    // Conversion happens on a copy because the item is const here; its stored bytes keep their old
    // order until storeOutputName replaces them.
    std::vector<uint8_t> copy = block;
    // A first byte other than the host's marker means the numbers are in the other byte order.
    if (copy[0] != kOutputNameHostMarker &&
        convertOutputNameBlock(static_cast<int32_t>(copy.size()), copy.data()) != noErr)
        return Handle();
    const int32_t size = static_cast<int32_t>(copy.size()) - kOutputNamePrefixSize;
    Handle raw = HandleNew(size);
    if (!raw) return raw;
    std::memcpy(*raw, copy.data() + kOutputNamePrefixSize, static_cast<size_t>(size));
    Handle upgraded = upgradeOutputNameRecord(item, raw);
    HandleDispose(raw);
    return upgraded;
}

// Stores an upgraded copy, so the caller still owns record and disposes it. On paramErr the item
// keeps its old block.
int16_t storeOutputName(ItemObject* item, Handle record) {
    if (!item || !record) return paramErr;
    Handle upgraded = upgradeOutputNameRecord(item, record);
    if (!upgraded) return paramErr;
    OutputNames now;
    readOutputNames(upgraded, &now);
    // The folder counts are adjusted before the block is replaced, because the old folder name is
    // read from that block.
    if (item->documentId == usedFolderDocumentId) {
        OutputNames before;
        Handle old = loadOutputName(item);
        if (!old || !readOutputNames(old, &before)) before.folder.clear();
        HandleDispose(old);
        renameUsedFolderName(now.folder, before.folder);
    }
    const int32_t size = HandleSize(upgraded);
    // The prefix is zeroed and then marked as host order, so the next load does not swap the
    // numbers again.
    std::vector<uint8_t> block(static_cast<size_t>(kOutputNamePrefixSize + size), 0);
    block[0] = kOutputNameHostMarker;
    std::memcpy(block.data() + kOutputNamePrefixSize, *upgraded, static_cast<size_t>(size));
    HandleDispose(upgraded);
    item->moduleData[kOutputNameCode] = std::move(block);
    return noErr;
}

// Owns the record until destruction. It can be null when neither loading nor building succeeded,
// so users check record() before relying on it.
ItemOutputNameHolder::ItemOutputNameHolder(ItemObject* item) : item_(item) {
    record_ = loadOutputName(item);
    if (!record_) record_ = buildDefaultOutputName(item);
}

ItemOutputNameHolder::~ItemOutputNameHolder() { HandleDisposeClear(&record_); }

// Takes ownership of the handle. Passing the one already held is allowed and must not dispose it.
void ItemOutputNameHolder::setRecord(Handle record) {
    if (record_ && record_ != record) HandleDispose(record_);
    record_ = record;
}

// Two names clash only when module, folder and file name all agree, so the same name in two
// folders is fine. Only items registered with the same owner are compared; an item without a
// DocumentItems owner clashes with nothing.
bool outputNameClashes(const ItemObject* item, std::string_view fileName, uint32_t moduleId,
                       std::string_view folder) {
    const auto* items = item ? dynamic_cast<const DocumentItems*>(item->registeredOwner) : nullptr;
    if (!items) return false;
    for (const ItemObject* other : items->registeredItems()) {
        // Items without a stored record are passed over, so a name they would get by default is
        // not seen as taken.
        if (other == item || hidesOutputName(other) || !other->moduleData.count(kOutputNameCode)) continue;
        Handle record = loadOutputName(other);
        OutputNames names;
        const bool read = readOutputNames(record, &names);
        HandleDispose(record);
        if (read && names.header.moduleId == moduleId && equalIgnoringCase(names.fileName, fileName) &&
            equalIgnoringCase(names.folder, folder))
            return true;
    }
    return false;
}

// Gives a pasted item, and then its members, names that do not clash in their document. Items
// without a stored name are left without one. The first failure ends the walk, and names stored
// before it remain.
int32_t makePastedOutputNameUnique(ItemObject* item) {
    if (!item) return 0;
    if (item->moduleData.count(kOutputNameCode)) {
        OutputNames names;
        Handle record = loadOutputName(item);
        const bool read = readOutputNames(record, &names);
        HandleDispose(record);
        if (!read) return memFullErr;
        // A name from another document is taken only as a plain file name.
        std::string base = names.fileName;
        cutTo(base, kPastedNameLimit);
        // A refused name is replaced by the item's default name rather than failing the paste.
        if (!isSafeOutputName(base)) base = defaultOutputFileName(item);
        if (names.folder.empty()) names.folder = folderFromModules(item);
        // The folder must be a plain name too; one that is not is dropped, which leaves the item
        // in no folder.
        if (!isSafeOutputName(names.folder, kOutputFolderLimit)) names.folder.clear();
        std::string name = base;
        cutTo(name, kOutputFileNameLimit);
        if (outputNameClashes(item, name, names.header.moduleId, names.folder)) {
            appendItemIdToName(name, item->itemId);
            // If "photo" is taken and the id is 57, the tries are photo57, photo57_2, photo57_3
            // and so on. Each starts again from base, or the suffixes would pile up. When the
            // numbers run out, the last name is used although it still clashes.
            for (int32_t n = 2; n < kUniqueNameAttempts &&
                                outputNameClashes(item, name, names.header.moduleId, names.folder);
                 ++n) {
                name = base;
                appendNameSuffix(name, std::to_string(item->itemId) + "_" + std::to_string(n));
            }
        }
        names.fileName = name;
        // The name now comes from the program, so it no longer counts as edited.
        names.header.choiceWord &= static_cast<uint16_t>(~kChoiceFileNameEdited);
        Handle made = makeOutputNameRecord(names);
        if (!made) return memFullErr;
        const int16_t stored = storeOutputName(item, made);
        HandleDispose(made);
        if (stored != noErr) return stored;
    }
    // Runs after this item's own name is stored, so the clash tests for registered members take
    // that name into account.
    for (ItemObject* member : item->members)
        if (int32_t result = makePastedOutputNameUnique(member)) return result;
    return 0;
}

// One list for the whole program, describing the document in usedFolderDocumentId. Its order is
// that of first use, which usedFolderPopupRows reads backwards.
std::vector<UsedFolderName>& usedFolderNames() {
    static std::vector<UsedFolderName> names;
    return names;
}

// Moves one use from the old name to the new one. An empty name means no folder on that side: an
// empty oldName only adds a use, an empty newName only removes one. Going from A, used once, to an
// unlisted B erases A and appends B with count 1.
void renameUsedFolderName(std::string_view newName, std::string_view oldName) {
    // A change of case alone keeps the entry, its count and its first spelling.
    if (!newName.empty() && !oldName.empty() && equalIgnoringCase(newName, oldName)) return;
    std::vector<UsedFolderName>& names = usedFolderNames();
    // An empty name counts as found from the start, so the loop does not look for it and nothing
    // is appended for it.
    bool foundOld = oldName.empty(), foundNew = newName.empty();
    for (size_t i = 0; i < names.size() && !(foundOld && foundNew);) {
        if (!foundOld && equalIgnoringCase(names[i].name, oldName)) {
            foundOld = true;
            if (--names[i].useCount <= 0) {
                // After an erase the next entry has moved into position i, so the index must not
                // advance.
                names.erase(names.begin() + static_cast<std::ptrdiff_t>(i));
                continue;
            }
        } else if (!foundNew && equalIgnoringCase(names[i].name, newName)) {
            foundNew = true;
            ++names[i].useCount;
        }
        ++i;
    }
    if (!foundNew) names.push_back({std::string(newName), 1});
}

// Changes the id alone; the list still holds what was gathered before. rebuildUsedFolderNames sets
// both together.
void setUsedFolderDocument(int32_t documentId) { usedFolderDocumentId = documentId; }
int32_t usedFolderDocument() { return usedFolderDocumentId; }

// An item without a stored name answers its default one, and nothing is stored by asking.
int32_t getOutputFileName(ItemObject* item, char* buffer28) { return getName(item, buffer28, 0); }

int32_t setOutputFileName(ItemObject* item, const char* name) {
    // The name's own length serves as the limit, so length is never the reason for a refusal;
    // setName cuts a long name. A null name falls through to setName, which refuses it.
    if (name && !isSafeOutputName(name, std::string_view(name).size())) return apiStatusNoOutput;
    return setName(item, name, 0);
}

int32_t getOutputDescription(ItemObject* item, char* buffer64) { return getName(item, buffer64, 1); }

int32_t setOutputDescription(ItemObject* item, const char* text) { return setName(item, text, 1); }

// Takes the first paragraph of a text box, at most kOutputDescriptionLimit characters. A null out
// only asks whether the box has text. A box that starts with a return answers true with an empty
// description.
bool defaultOutputDescription(const ItemObject* item, std::string* out) {
    if (!item || item->kind != kItemTextBox) return false;
    const Story* story = storyOfTextBox(item);
    const int32_t n = story ? std::min<int32_t>(story->characterCount(), kOutputDescriptionLimit) : 0;
    if (n <= 0) return false;
    if (!out) return true;
    std::vector<uint16_t> characters;
    for (int32_t p = 0; p < n; ++p) {
        const uint16_t c = story->characterAt(p);
        if (c == kReturnCharacter) break;
        characters.push_back(c);
    }
    uint8_t bytes[kOutputDescriptionLimit];
    const int32_t count = ConvertTextRun(GetTextConverter(), kConvertUseSubstitute, characters.data(),
                                         static_cast<int32_t>(characters.size()), bytes, sizeof bytes,
                                         kTextEncodingWindowsLatin1);
    // The converted bytes carry no closing zero, so the count gives the length; a negative count
    // from the converter becomes an empty description.
    out->assign(reinterpret_cast<const char*>(bytes), static_cast<size_t>(std::max(count, 0)));
    std::replace(out->begin(), out->end(), static_cast<char>(kReturnCharacter), ' ');
    return true;
}

// Updates the record, not the item, so the caller has to store it for the change to last. False
// means the record is unchanged.
bool refreshOutputDescription(const ItemObject* item, Handle record) {
    OutputNames names;
    if (!item || twoBitStateOf(*item) != 0 || !readOutputNames(record, &names)) return false;
    // The word is compared as one number, so the edited bit or any higher bit stops the refresh.
    if (names.header.choiceWord >= kChoiceDescriptionEdited) return false;
    if (registryEntryByKey(names.header.moduleId) & 1) {
        // For a module that takes no description the text is emptied and marked as edited, which
        // makes later calls return at the test above.
        names.description.clear();
        names.header.choiceWord = static_cast<uint16_t>((names.header.choiceWord | kChoiceDescriptionEdited) &
                                                        ~kChoiceDescriptionBit7);
    } else if (!defaultOutputDescription(item, &names.description)) {
        return false;
    }
    return rewriteRecord(record, names);
}

// Loading upgrades an old record and building supplies a missing one, so the holder stores a
// record of the current kind either way.
int16_t rebuildOutputName(ItemObject* item) {
    ItemOutputNameHolder holder(item);
    if (!holder.record()) return memFullErr;
    return holder.store();
}

// A source without a stored name is no error and leaves the destination alone. Going through
// setOutputFileName applies its name test and marks the destination's name as edited.
int32_t copyOutputFileName(ItemObject* destination, ItemObject* source) {
    if (!source || !source->moduleData.count(kOutputNameCode)) return 0;
    char name[kOutputFileNameLimit + 1];
    if (int32_t result = getOutputFileName(source, name)) return result;
    return setOutputFileName(destination, name);
}

// The set owns its holders and deletes them in the destructor. Null items are skipped, so holders
// need not line up with items by index.
ItemOutputNameSet::ItemOutputNameSet(const std::vector<ItemObject*>& items) {
    for (ItemObject* item : items)
        if (item) holders_.push_back(new ItemOutputNameHolder(item));
}

ItemOutputNameSet::~ItemOutputNameSet() {
    for (ItemOutputNameHolder* holder : holders_) delete holder;
    HandleDisposeClear(&merged_);
}

// Folds the records into one that shows what they share. The first readable record is the base,
// and each later one can only turn flags false and clear fields. It may be called again, since the
// old result is disposed first. False means no record could be read or no memory was left.
bool ItemOutputNameSet::merge() {
    HandleDisposeClear(&merged_);
    sameFormat = sameBits45 = sameBits67 = sameDescription = true;
    OutputNames m;
    bool first = true;
    for (ItemOutputNameHolder* holder : holders_) {
        OutputNames r;
        if (!readOutputNames(holder->record(), &r)) continue;
        if (first) {
            m = r;
            first = false;
            continue;
        }
        uint16_t& choice = m.header.choiceWord;
        if ((choice & kChoiceFormatMask) != (r.header.choiceWord & kChoiceFormatMask) ||
            m.header.moduleId != r.header.moduleId) {
            sameFormat = false;
            // Only the format bits become "mixed"; the other bits stay, and moduleId remains that
            // of the first record, so sameFormat has to be consulted before using it.
            choice = static_cast<uint16_t>((choice & ~kChoiceFormatMask) | kFormatChoiceMixed);
        }
        if ((choice & kChoiceMadeBits) != (r.header.choiceWord & kChoiceMadeBits)) {
            sameBits45 = false;
            // Differing bits are shown as all set, which a record could also have on its own; the
            // flag is what tells the two apart.
            choice |= kChoiceMadeBits;
        }
        if ((choice & kChoiceDescriptionBits) != (r.header.choiceWord & kChoiceDescriptionBits)) {
            sameBits67 = false;
            choice |= kChoiceDescriptionBits;
        }
        if (!equalIgnoringCase(m.fileName, r.fileName)) m.fileName.clear();
        // The flag ends the comparison after the first difference, as the cleared text says
        // nothing about later records.
        if (sameDescription && m.description != r.description) {
            sameDescription = false;
            m.description.clear();
        }
        if (!equalIgnoringCase(m.folder, r.folder)) m.folder.clear();
    }
    // No record was readable, so m holds only default values and must not become a result.
    if (first) return false;
    merged_ = makeOutputNameRecord(m);
    return static_cast<bool>(merged_);
}

// Output pointers may be null. The buffers need room for the limit plus a zero for fileName and
// description, and 4 bytes for suffix. When outA comes back 0, or on an error, the other outputs
// are not written.
int32_t getItemOutputInfo(ItemObject* item, uint8_t* outA, uint8_t* outB, char* fileName, int32_t* formatCode,
                          char* suffix, char* description, int32_t* moduleId) {
    if (!item) return apiStatusNoOutput;
    if (!isOrdinaryItem(item)) return apiStatusRefused;
    // Asking also writes: the item's record is stored in its current form first, so an item
    // without one gains its default here.
    if (rebuildOutputName(item) != noErr) return memFullErr;
    ItemOutputNameHolder holder(item);
    OutputNames names;
    if (!readOutputNames(holder.record(), &names)) return memFullErr;
    if ((names.header.choiceWord & kChoiceFormatMask) == 1) {
        if (outA) *outA = 0;
        return 0;
    }
    if (outA) *outA = 1;
    if (outB) *outB = 1;
    if (fileName) std::memcpy(fileName, names.fileName.c_str(), names.fileName.size() + 1);
    if (suffix) {
        char text[4] = {};
        suffixOfModule(names.header.moduleId, text);
        text[3] = 0;
        std::memcpy(suffix, text, sizeof text);
    }
    if (description) {
        // The refresh changes only the holder's copy, so the stored description stays as it was;
        // the record is read again to pick up the new text.
        refreshOutputDescription(item, holder.record());
        readOutputNames(holder.record(), &names);
        std::memcpy(description, names.description.c_str(), names.description.size() + 1);
    }
    if (formatCode) {
        uint32_t code = 0;
        formatCodeOfModule(names.header.moduleId, &code);
        *formatCode = static_cast<int32_t>(code);
    }
    if (moduleId) *moduleId = static_cast<int32_t>(names.header.moduleId);
    return 0;
}

// The size must match exactly, which refuses a caller built for another layout before any other
// field is read. Pointers arrive as 32-bit references and are resolved here.
int32_t getItemOutputInfoBlock(ItemOutputInfoBlock* block) {
    if (!block || block->size != static_cast<int32_t>(sizeof(ItemOutputInfoBlock))) return paramErr;
    auto* item = ObjectFromRefAs<ItemObject>(block->item);
    const int32_t result = getItemOutputInfo(item, &block->outA, &block->outB, ObjectFromRefAs<char>(block->fileName),
                                             &block->formatCode, ObjectFromRefAs<char>(block->suffix),
                                             ObjectFromRefAs<char>(block->description), &block->moduleId);
    // getItemOutputInfo has no folder output, so the folder is read from the record that it has
    // just stored. The caller's buffer needs the folder limit plus a zero.
    if (char* folder = ObjectFromRefAs<char>(block->folderName); folder && result == 0 && block->outB == 1) {
        Handle record = loadOutputName(item);
        OutputNames names;
        if (readOutputNames(record, &names)) std::memcpy(folder, names.folder.c_str(), names.folder.size() + 1);
        HandleDispose(record);
    }
    return result;
}

// The block is a 32-bit length followed by that many bytes, without a need for a closing zero. The
// answer is 0 when a name was written and 1 otherwise, with out untouched; out needs
// kPlainNameRoom bytes.
int32_t itemPlainName(const ItemObject* item, char* out) {
    if (!item || !out) return 1;
    auto found = item->moduleData.find(kPlainNameCode);
    if (found == item->moduleData.end() || found->second.size() < sizeof(uint32_t)) return 1;
    const std::vector<uint8_t>& block = found->second;
    uint32_t length;
    std::memcpy(&length, block.data(), sizeof length);
    // The length is the block's own word: it is believed only as far as the block goes.
    if (length > block.size() - sizeof length) return 1;
    // A longer name is cut so that its zero fits into the caller's buffer.
    const size_t n = std::min<size_t>(length, kPlainNameRoom - 1);
    std::memcpy(out, block.data() + sizeof length, n);
    out[n] = 0;
    return 0;
}

namespace {

// A new String of the text for a non-null out.
void writeNewString(StringRef* out, const char* text) {
    // A null out is checked before the String is made, so nothing is created that no one could
    // receive.
    if (out) *out = (new String(text))->ref();
}

}  // namespace

int32_t getItemOutputInfoStrings(ItemObject* item, uint8_t* outA, uint8_t* outB, StringRef* fileName,
                                 int32_t* formatCode, StringRef* suffix, StringRef* description, int32_t* moduleId) {
    ApiCall call;
    if (!item) return call.fail(kApiNoObject);
    char file[kOutputFileNameLimit + 1] = {};
    char ending[16] = {};
    char text[kOutputDescriptionLimit + 1] = {};
    // A local flag decides below whether there are strings to hand out, so this works even when
    // outA is null.
    uint8_t a = 0;
    const int32_t result = getItemOutputInfo(item, &a, outB, file, formatCode, ending, text, moduleId);
    if (outA) *outA = a;
    // On an error, or for an item without output, the three string references keep what the caller
    // had in them.
    if (result == 0 && a == 1) {
        file[kOutputFileNameLimit] = ending[sizeof ending - 1] = text[kOutputDescriptionLimit] = 0;
        writeNewString(fileName, file);
        writeNewString(suffix, ending);
        writeNewString(description, text);
    }
    setLastError(result, 0);
    return result;
}

// A String is handed out whatever the result is; when no suffix was written it is empty.
int32_t suffixOfModuleString(uint32_t moduleId, StringRef* out) {
    if (!out) return apiStatusNoOutput;
    char ending[16] = {};
    const int32_t result = suffixOfModule(moduleId, ending);
    ending[sizeof ending - 1] = 0;
    writeNewString(out, ending);
    return result;
}

namespace {

// A name read into a buffer of its limit, handed out as a new String.
template <size_t Limit>
int32_t nameAsString(ItemObject* item, StringRef* out, int32_t (*read)(ItemObject*, char*)) {
    // The buffer is zeroed first, so a failed read hands out an empty String together with the
    // error, unlike itemPlainNameAsString, which writes nothing then.
    if (!out) return apiStatusNoOutput;
    char text[Limit + 1] = {};
    const int32_t result = read(item, text);
    text[Limit] = 0;
    writeNewString(out, text);
    return result;
}

}  // namespace

int32_t getOutputFileNameString(ItemObject* item, StringRef* out) {
    return nameAsString<kOutputFileNameLimit>(item, out, getOutputFileName);
}

int32_t getOutputDescriptionString(ItemObject* item, StringRef* out) {
    return nameAsString<kOutputDescriptionLimit>(item, out, getOutputDescription);
}

// A reference that yields no String becomes a null name, which is answered with apiStatusNoOutput.
int32_t setOutputFileNameFromString(ItemObject* item, StringRef name) {
    const String* text = String::fromRef(name);
    return setOutputFileName(item, text ? text->c_str() : nullptr);
}

int32_t itemPlainNameAsString(const ItemObject* item, StringRef* out) {
    char name[kPlainNameRoom] = {};
    if (!out || itemPlainName(item, name) != 0) return 1;
    writeNewString(out, name);
    return 0;
}

// Walks the spreads from 1 until no record is found and counts one use per visible item with a
// folder. The first spelling met is kept, as names are matched without case.
void rebuildUsedFolderNames(const DocumentRecord& document) {
    std::vector<UsedFolderName>& names = usedFolderNames();
    names.clear();
    usedFolderDocumentId = document.documentId;
    for (int32_t number = 1; spreadRecordAt(document, number); ++number) {
        for (ItemObject* item = firstItemOfSpread(document, number, true); item; item = nextListedItem(item)) {
            if (hidesOutputName(item)) continue;
            // The holder builds a default where nothing is stored, so a folder proposed by a
            // module is counted too, without changing the item.
            ItemOutputNameHolder holder(item);
            OutputNames r;
            if (!readOutputNames(holder.record(), &r) || r.folder.empty()) continue;
            auto found = std::find_if(names.begin(), names.end(),
                                      [&](const UsedFolderName& n) { return equalIgnoringCase(n.name, r.folder); });
            if (found != names.end())
                ++found->useCount;
            else
                names.push_back({r.folder, 1});
        }
    }
}

// Lists the default name first and then the latest folders. With A, B and C in the list and B as
// default, the rows are B, C, A.
std::vector<std::string> usedFolderPopupRows(std::string_view defaultName) {
    std::vector<std::string> rows;
    const std::vector<UsedFolderName>& names = usedFolderNames();
    // Without a used folder there are no rows at all, not even the default one.
    if (names.empty()) return rows;
    if (!defaultName.empty()) rows.emplace_back(defaultName);
    size_t visited = 0;
    // The limit counts entries looked at, not rows added, so skipping the default's own entry uses
    // up one visit.
    for (auto at = names.rbegin(); at != names.rend() && visited < kFolderPopupVisits; ++at, ++visited)
        if (!equalIgnoringCase(at->name, defaultName)) rows.push_back(at->name);
    return rows;
}

// Makes the given document current for the call. The result is held in a variable so that the
// previous document is restored after a failure too.
int32_t makePastedOutputNameUniqueIn(ItemObject* item, int16_t documentIndex) {
    const DocumentIndex previous = switchToDocumentIndex(static_cast<DocumentIndex>(documentIndex | kTemporarySwitchBit));
    const int32_t result = makePastedOutputNameUnique(item);
    switchToDocumentIndex(previous);
    return result;
}

// Asks the item's module, taken from its stored or default record. out is written only when the
// module answers 0.
int32_t outputNameModuleFlag(ItemObject* item, uint8_t* out) {
    if (!item || !out) return apiStatusNoOutput;
    OutputNames names;
    Handle record = namesOf(item, &names);
    if (!record) return memFullErr;
    HandleDispose(record);
    ModuleFlagMessage message{};
    message.item = ObjectRefOf(item);
    const int32_t result = moduleSend(names.header.moduleId, kMessageModuleFlag, &message, 0, 0);
    if (result == 0) *out = message.answer;
    return result;
}

int32_t askModulesForOutputName(ItemObject* item) {
    // The registry may change while modules answer: it is read again at each step.
    for (size_t i = 0; i < moduleFormatRegistry().size(); ++i) {
        // A fresh message for each module, so that nothing one module writes into it reaches the
        // next. The first answer other than 0 ends the round and becomes the result.
        ItemMessage message{};
        message.item = ObjectRefOf(item);
        if (int32_t answer = moduleSend(moduleFormatRegistry()[i].moduleId, kMessageOutputName, &message, 0, 0))
            return answer;
    }
    return 0;
}

// Rewrites a block whose strings follow the header into the 328-byte kind 1 form, which
// loadOutputName later upgrades through kOldKinds; a long name gets its id ending there. No folder
// is carried over. A paramErr leaves the block as it was.
int16_t convertVersionBOutputNames(Handle* block) {
    if (!block || !*block) return paramErr;
    const int32_t size = HandleSize(*block);
    const uint8_t* data = **block;
    const int32_t strings = kOutputNamePrefixSize + static_cast<int32_t>(sizeof(OutputNameHeader));
    std::string file, description;
    if (size < strings || !boundedString(data, strings, size, &file) ||
        !boundedString(data, strings + static_cast<int32_t>(file.size()) + 1, size, &description))
        return paramErr;
    uint16_t flags;
    uint32_t module;
    std::memcpy(&flags, data + kOutputNamePrefixSize + 2, 2);
    std::memcpy(&module, data + kOutputNamePrefixSize + 4, 4);
    constexpr int32_t kKindOneSize = 328, kFileField = 8, kFileRoom = 256, kDescriptionField = 264;
    // Zeroed storage supplies the closing zeros, so the strings are copied below without theirs.
    std::vector<uint8_t> converted(static_cast<size_t>(kOutputNamePrefixSize + kKindOneSize), 0);
    std::memcpy(converted.data(), data, kOutputNamePrefixSize);
    uint8_t* record = converted.data() + kOutputNamePrefixSize;
    const uint16_t kind = 1;
    // Only the low byte and the file name's edited bit carry over; other high bits are dropped.
    const uint16_t choice = static_cast<uint16_t>(flags & (0x00FF | kChoiceFileNameEdited));
    std::memcpy(record, &kind, 2);
    std::memcpy(record + 2, &choice, 2);
    std::memcpy(record + 4, &module, 4);
    cutTo(file, kFileRoom - 1);
    cutTo(description, kOutputDescriptionLimit);
    std::memcpy(record + kFileField, file.data(), file.size());
    std::memcpy(record + kDescriptionField, description.data(), description.size());
    // On failure the block is disposed and the caller's handle cleared, so the caller must not go
    // on using it. The copy follows the resize because the data may have moved.
    if (HandleSetSizeChecked(*block, static_cast<int32_t>(converted.size())) != noErr) {
        HandleDisposeClear(block);
        return memFullErr;
    }
    std::memcpy(**block, converted.data(), converted.size());
    return noErr;
}

// Blocks with another code or version letter are answered with 0 and not touched. The block is
// passed by address because the conversion may clear it.
int32_t convertOutputNameBlockHook(void* conversion) {
    auto* c = static_cast<TaggedBlockConversion*>(conversion);
    if (!c || c->code != kOutputNameCode || c->versionLetter != kOutputNameOldVersion) return 0;
    return convertVersionBOutputNames(&c->block);
}

int32_t registerOutputNameConverter() {
    return registerHookHandler(kHookTaggedBlockConversion, convertOutputNameBlockHook, kTaggedBlockConverterMode,
                               kTaggedBlockConverterPriority, nullptr);
}

namespace {

// The stored names of a registered item; false when it has none or they do not read.
bool storedNamesOf(const ItemObject* item, OutputNames* names) {
    // Unlike namesOf, this builds no default: only what is stored in the item counts.
    if (!item->moduleData.count(kOutputNameCode)) return false;
    Handle record = loadOutputName(item);
    const bool read = readOutputNames(record, names);
    HandleDispose(record);
    return read;
}

bool isChainedTextBox(const ItemObject* item) {
    return item->kind == kItemTextBox && (item->nextBox || item->previousBox);
}

}  // namespace

// Writes 1 to out when the parts selected by flags agree and 0 when they differ; with no flags set
// the answer is 1. Both items must be registered and have stored names, otherwise the call fails
// and out is not written.
int32_t compareOutputNames(ItemObject* item, ItemObject* other, int32_t flags, uint8_t* out) {
    ApiCall call;
    if (!isRegisteredItem(item)) return call.fail(kApiNoObject);
    if (!out) return call.fail(kApiMissingArgument2);
    if (!isRegisteredItem(other) || !item->moduleData.count(kOutputNameCode) ||
        !other->moduleData.count(kOutputNameCode))
        return call.fail(kApiOutOfRange);
    OutputNames a, b;
    if (!storedNamesOf(item, &a) || !storedNamesOf(other, &b)) return call.fail(kApiOutOfRange, memFullErr);
    // Unedited names end in the item's id and so would nearly always differ; they are compared
    // only if item's name was edited or one of the two boxes belongs to a text chain.
    const bool fileNamesCount =
        (a.header.choiceWord & kChoiceFileNameEdited) || isChainedTextBox(item) || isChainedTextBox(other);
    const bool differ = ((flags & kCompareFileNames) && fileNamesCount && !equalIgnoringCase(a.fileName, b.fileName)) ||
                        ((flags & kCompareFolders) && !equalIgnoringCase(a.folder, b.folder)) ||
                        ((flags & kCompareModules) && a.header.moduleId != b.header.moduleId) ||
                        ((flags & kCompareDescriptions) && a.description != b.description);
    if (differ) {
        *out = 0;
        return 0;
    }
    *out = 1;
    // The module is asked only when the tests above found no difference, and its answer then
    // replaces the 1.
    if (flags & kCompareByModule) {
        CompareNamesMessage message{};
        message.item = ObjectRefOf(item);
        message.other = ObjectRefOf(other);
        moduleSend(a.header.moduleId, kMessageCompareNames, &message, 0, 0);
        *out = message.answer;
    }
    return 0;
}

// Does two jobs in one walk: items whose folder was edited are collected when it matches, and the
// others are moved into the folder. It stops at the first failed store, and items moved before
// that stay moved. collected may be null and is added to, not cleared.
int32_t collectItemsInOutputFolder(const DocumentRecord& document, std::string_view folder,
                                   std::vector<ItemObject*>* collected) {
    for (int32_t number = 1; spreadRecordAt(document, number); ++number) {
        for (ItemObject* item = firstItemOfSpread(document, number, true); item; item = nextListedItem(item)) {
            OutputNames names;
            if (hidesOutputName(item) || !storedNamesOf(item, &names)) continue;
            // An edited folder is kept as it is, whether or not it matches.
            if (names.header.choiceWord & kChoiceFolderEdited) {
                if (collected && equalIgnoringCase(names.folder, folder)) collected->push_back(item);
                continue;
            }
            // Compares with case, unlike the match above, so a folder that differs only in case is
            // rewritten to the given spelling.
            if (names.folder == folder) continue;
            names.folder = folder;
            Handle record = makeOutputNameRecord(names);
            const int16_t stored = record ? storeOutputName(item, record) : int16_t{memFullErr};
            HandleDispose(record);
            if (stored != noErr) return stored;
        }
    }
    return 0;
}

// Passes no list, so the lasting effect is that items without an edited folder get this one. An
// empty name is allowed and takes them out of their folder.
int32_t findItemsInOutputFolder(DocumentId documentId, const char* folderName) {
    ApiCall call;
    // The folder becomes part of the path the items are written to.
    if (!folderName || (*folderName && !isSafeOutputName(folderName, kOutputFolderLimit)))
        return call.fail(kApiOutOfRange);
    const DocumentRecord* document =
        documentId != -1 && documentTableBuilt() ? documentById(documentTable(), documentId) : nullptr;
    if (!document) return call.fail(kApiNoObject);
    if (int32_t result = collectItemsInOutputFolder(*document, folderName, nullptr))
        return call.fail(kApiStorageFailure, result);
    return 0;
}

// The status of the failed store travels as the second argument of fail, behind the general
// storage error. An empty String is accepted and empties the description.
int32_t setItemOutputDescription(ItemObject* item, StringRef text) {
    ApiCall call;
    if (!isRegisteredItem(item)) return call.fail(kApiNoObject);
    const String* string = String::fromRef(text);
    if (!string) return call.fail(kApiOutOfRange);
    if (int32_t result = setOutputDescription(item, string->c_str())) return call.fail(kApiStorageFailure, result);
    return 0;
}

namespace {

constexpr int16_t kPlainNameOldVersion = 'C';
constexpr int32_t kPlainNameFormSize = 32;  // a 32-bit length and 28 bytes of text
// 32 - 4 - 1 = 27 characters, so the last byte of the form always stays zero.
constexpr int32_t kPlainNameFormText = kPlainNameFormSize - 4 - 1;  // room before its zero

}  // namespace

// Turns a length and Mac Roman text into the fixed 32-byte form with Windows Latin-1 text, going
// through 16-bit characters. The handle comes by value: the block is resized in place and is still
// the caller's after an error.
int16_t convertVersionCPlainName(Handle block) {
    if (!block) return paramErr;
    const int32_t size = HandleSize(block);
    uint32_t length = 0;
    if (size < 4) return paramErr;
    std::memcpy(&length, *block, 4);
    // The length is the block's own word: a text that would run past the block is refused.
    if (length > static_cast<uint32_t>(size - 4)) return paramErr;
    std::vector<uint16_t> characters(length);
    const int32_t count = ConvertBytesRun(GetTextConverter(), 0, *block + 4, static_cast<int32_t>(length),
                                          characters.data(), static_cast<int32_t>(length), kTextEncodingMacRoman);
    if (count < 0) return paramErr;
    uint8_t form[kPlainNameFormSize] = {};
    int32_t written = ConvertTextRun(GetTextConverter(), kConvertUseSubstitute, characters.data(), count, form + 4,
                                     kPlainNameFormText, kTextEncodingWindowsLatin1);
    // Text that cannot be converted gives an empty name, not an error.
    if (written < 0) written = 0;
    // A name is one line of text: control characters become spaces.
    for (int32_t i = 0; i < written; ++i)
        if (form[4 + i] < 0x20 || form[4 + i] == 0x7F) form[4 + i] = ' ';
    const uint32_t formLength = static_cast<uint32_t>(written);
    std::memcpy(form, &formLength, 4);
    // The form is finished before the resize, so on memFullErr the block still has its old
    // content.
    if (HandleSetSizeChecked(block, kPlainNameFormSize) != noErr) return memFullErr;
    std::memcpy(*block, form, sizeof form);
    return noErr;
}

// Shares its hook with convertOutputNameBlockHook; the code and version letter decide which of the
// two acts, and the other answers 0.
int32_t convertPlainNameBlockHook(void* conversion) {
    auto* c = static_cast<TaggedBlockConversion*>(conversion);
    if (!c || c->code != kPlainNameCode || c->versionLetter != kPlainNameOldVersion) return 0;
    return convertVersionCPlainName(c->block);
}

int32_t registerPlainNameConverter() {
    return registerHookHandler(kHookTaggedBlockConversion, convertPlainNameBlockHook, kTaggedBlockConverterMode,
                               kTaggedBlockConverterPriority, nullptr);
}
