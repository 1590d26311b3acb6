// The output names of an item: the file name, description and folder name under which
// a text box, picture box or line is written out, with the output format chosen for it.
// They live in an output-name record (a Handle, stored with the document as the item's
// module data 'Beos' behind a 4-byte prefix), which this file reads, builds, upgrades
// from older kinds, converts between byte orders and stores; and the add-on entries
// through which modules read and set them. Output names become file names, so names
// that would leave their folder are refused. Window thread only.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "document/document_index.h"
#include "toolbox/memory.h"
#include "toolbox/text_string.h"
#include "toolbox/record_layout.h"
#include "toolbox/types.h"

class DocumentRecord;
class ItemObject;

// The fixed part of a record of kind 3; the three C strings follow it, each with its
// terminating zero.
#pragma pack(push, 1)
struct OutputNameHeader {
    uint16_t recordKind;
    uint16_t choiceWord;
    uint32_t moduleId;
    uint8_t zero;
    char suffix[4];
};
#pragma pack(pop)
static_assert(sizeof(OutputNameHeader) == 13);

constexpr uint16_t kOutputNameKind = 3;
constexpr FourCharCode kOutputNameCode = fourCC("Beos");
constexpr uint8_t kOutputNameHostMarker = 2;  // the block is in the program's byte order
constexpr int32_t kOutputNamePrefixSize = 4;
constexpr size_t kOutputFileNameLimit = 27, kOutputDescriptionLimit = 63, kOutputFolderLimit = 31;
// choiceWord: bits 0-3 the format choice (1 and 2 built-in rows, 3 the module's format),
// bits 4-5 set when the record is made, bit 6 the description was edited (bit 7 cleared
// then), bit 8 the file name was edited, bit 9 the folder name.
constexpr uint16_t kChoiceFormatMask = 0x000F, kChoiceMadeBits = 0x0030, kChoiceMadeBit = 0x0010, kChoiceDescriptionBits = 0x00C0,
                   kChoiceDescriptionEdited = 0x0040, kChoiceDescriptionBit7 = 0x0080,
                   kChoiceFileNameEdited = 0x0100, kChoiceFolderEdited = 0x0200, kChoiceHighBits = 0xFC00;
constexpr uint16_t kFormatChoiceBuiltIn = 2, kFormatChoiceModule = 3;

// A record read into its parts.
struct OutputNames {
    OutputNameHeader header{};
    std::string fileName, description, folder;
};
// Reads a record of kind 3; false unless its three strings end inside the handle.
bool readOutputNames(Handle record, OutputNames* out);
// A record of kind 3 of the parts, each string cut to its limit; null without memory.
Handle makeOutputNameRecord(const OutputNames& names);
// 16 and the three lengths: the size of a record that holds them.
int32_t outputNameRecordSize(std::string_view fileName, std::string_view description, std::string_view folder);
// The addresses of the description and the folder name; null when the record is damaged.
const char* outputNameSecond(Handle record);
const char* outputNameThird(Handle record);
// Replaces the file name (0), description (1) or folder name (2), cut to its limit, and
// resizes the record; false for a damaged record or without memory (nothing changes).
bool setOutputNameString(Handle record, std::string_view text, int which);
// Kind, format choice, bits 4-8, module and the three texts (the file and folder names
// without regard to case) are equal; bits 9-15 and the suffix do not count.
bool outputNameRecordsEqual(Handle a, Handle b);

// Converts a record of the other byte order: the kind word first, then the header of
// kinds 1 to 3 (other kinds are left). paramErr for a record too short for its kind.
int16_t convertOutputNameRecord(uint8_t* record, int32_t size);
// A stored block: the record behind the prefix is converted and the marker becomes 2.
int16_t convertOutputNameBlock(int32_t size, uint8_t* block);
// A record of kind 3 for a record of any kind: kind 3 is copied, kinds 1 (of 104 or 328
// bytes) and 2 take their strings from their fixed places; a file name longer than 27
// characters is cut and ends in the item's id. Null for a record that cannot be read.
Handle upgradeOutputNameRecord(const ItemObject* item, Handle record);

// Appends the suffix, cutting the name first so that the result has at most 27
// characters.
void appendNameSuffix(std::string& name, std::string_view suffix);
// Appends the item id in decimal; a full name that already ends in the id has it
// removed first, so that the result stays as long.
void appendItemIdToName(std::string& name, int32_t itemId);
// Appends text, cutting the name first (at most 27 characters).
void appendToOutputName(std::string& name, std::string_view text);
// A name that can stand as a file name in its folder: not empty, no path separator or
// drive colon, no "..", no control character, at most `limit` characters.
bool isSafeOutputName(std::string_view name, size_t limit = kOutputFileNameLimit);

// The item's default output format: 'JPEG' for a picture box with a picture, else the
// program's default code; modules may change it (hook 899). flagB: a text box whose
// two-bit state is not 0.
extern uint32_t defaultOutputFormatCode;
void itemOutputFormatCode(const ItemObject* item, uint8_t* flagA, uint8_t* flagB, uint32_t* code);
// The base name of the item's kind (string list 555) followed by its id, at most 27
// characters.
std::string defaultOutputFileName(const ItemObject* item);
// A new record for an item that has none: the default file name, the default format's
// module, the suffix of the program, and the folder name that modules answer (hook 599).
Handle buildDefaultOutputName(ItemObject* item);

// The stored record of the item (a copy, converted and upgraded); null when it has none.
Handle loadOutputName(const ItemObject* item);
// Stores the record (upgraded to kind 3) as the item's block and keeps the folder-name
// uses of the current document in step; 0, paramErr or memFullErr.
int16_t storeOutputName(ItemObject* item, Handle record);

// An item's names for as long as it is edited: read from the item, or built when it has
// none stored. The holder owns its record.
class ItemOutputNameHolder {
public:
    explicit ItemOutputNameHolder(ItemObject* item);
    ~ItemOutputNameHolder();
    ItemOutputNameHolder(const ItemOutputNameHolder&) = delete;
    ItemOutputNameHolder& operator=(const ItemOutputNameHolder&) = delete;
    ItemObject* item() const { return item_; }
    Handle record() const { return record_; }
    // Takes the record (the held one is disposed when it is another handle).
    void setRecord(Handle record);
    int16_t store() { return storeOutputName(item_, record_); }

private:
    ItemObject* item_;
    Handle record_;
};

// Whether another item of the item's document (not hidden by its two-bit state) uses the
// same file name and folder name (without regard to case) with the same module.
bool outputNameClashes(const ItemObject* item, std::string_view fileName, uint32_t moduleId,
                       std::string_view folder);
// After a paste: an item with stored names gets a file name that no other item of its
// document uses (the item's id appended, then numbers), a folder name from the modules
// when it has none, and its names stored; members of a group in turn. 0 or memFullErr.
int32_t makePastedOutputNameUnique(ItemObject* item);
// The same with the document at the index made current for the call.
int32_t makePastedOutputNameUniqueIn(ItemObject* item, int16_t documentIndex);

// The folder names used by the items of one document, with their use counts.
struct UsedFolderName {
    std::string name;
    int32_t useCount;
};
std::vector<UsedFolderName>& usedFolderNames();
// The document whose items the counts follow (storing a record there moves a use).
constexpr int32_t kNoFolderDocument = INT32_MIN;
void setUsedFolderDocument(int32_t documentId);
int32_t usedFolderDocument();
// Counts the folder names of the document's items afresh (items hidden by their two-bit
// state are passed over) and follows that document from then on.
void rebuildUsedFolderNames(const DocumentRecord& document);
// The rows of a folder-name popup: the default name first (when not empty), then, from
// the most recently added, the other names among the last seven.
std::vector<std::string> usedFolderPopupRows(std::string_view defaultName);
constexpr size_t kFolderPopupVisits = 7;
// Moves one use from the old name to the new one (either may be empty: none); an entry
// whose count falls to 0 goes, a new name is appended with one use.
void renameUsedFolderName(std::string_view newName, std::string_view oldName);

// Add-on entries: 0; memFullErr when the item has no record and none can be built;
// apiStatusNoOutput for a null argument, a name that would leave its folder, or a
// description of a format whose module does not take one (entry flag bit 0). Setting a
// name marks it edited and stores the record.
int32_t getOutputFileName(ItemObject* item, char* buffer28);
int32_t setOutputFileName(ItemObject* item, const char* name);
int32_t getOutputDescription(ItemObject* item, char* buffer64);
int32_t setOutputDescription(ItemObject* item, const char* text);

// The description an item offers by default: the start of a text box's story (up to its
// first Return, at most 63 characters, in the system's 8-bit code page, Returns as
// spaces); false for other items and an empty story.
bool defaultOutputDescription(const ItemObject* item, std::string* out);
// Brings the record's description up to date unless the user edited it (or the item's
// two-bit state is set): empty for a format whose module takes none, else the default
// description when the item has one. Answers whether the record changed.
bool refreshOutputDescription(const ItemObject* item, Handle record);
// Reads the item's record (or builds one) and stores it again; 0 or memFullErr.
int16_t rebuildOutputName(ItemObject* item);
// The source's stored file name given to the destination; the first failure's result.
int32_t copyOutputFileName(ItemObject* destination, ItemObject* source);

// The names of several items (a selection), merged into one record for a pane to show:
// values the members disagree on are emptied (texts) or set to the mixed value (format
// choice 15, both bits of a pair).
class ItemOutputNameSet {
public:
    explicit ItemOutputNameSet(const std::vector<ItemObject*>& items);
    ~ItemOutputNameSet();
    ItemOutputNameSet(const ItemOutputNameSet&) = delete;
    ItemOutputNameSet& operator=(const ItemOutputNameSet&) = delete;
    // Merges the members' records into the merged one; false without members or memory.
    bool merge();
    Handle merged() const { return merged_; }
    bool sameFormat = true, sameBits45 = true, sameBits67 = true, sameDescription = true;

private:
    std::vector<ItemOutputNameHolder*> holders_;
    Handle merged_;
};
constexpr uint16_t kFormatChoiceMixed = 15;

// Add-on entries of the output information. Each out may be null. 0; apiStatusNoOutput
// for a null item; apiStatusRefused for an item that has no output names; memFullErr
// without a record. outA is 0 for an item on the first built-in format row.
constexpr int32_t apiStatusRefused = 0x51000400;
int32_t getItemOutputInfo(ItemObject* item, uint8_t* outA, uint8_t* outB, char* fileName, int32_t* formatCode,
                          char* suffix, char* description, int32_t* moduleId);
// The same through one block whose first word is its size, 36 (else paramErr), with the
// folder name besides.
#pragma pack(push, 1)
struct ItemOutputInfoBlock {
    int32_t size;
    uint32_t item;  // object reference
    uint8_t outA, outB;
    uint8_t fill[2];
    uint32_t fileName, folderName;  // addresses of the caller's buffers, 0 for none
    int32_t formatCode;
    uint32_t suffix, description;
    int32_t moduleId;
};
#pragma pack(pop)
static_assert(sizeof(ItemOutputInfoBlock) == 36);
int32_t getItemOutputInfoBlock(ItemOutputInfoBlock* block);

// The item's plain name (module data 'Vnam': a 32-bit length, then the characters) into
// out (256 bytes); 1 when it has none or its length overruns the block.
constexpr FourCharCode kPlainNameCode = fourCC("Vnam");
constexpr size_t kPlainNameRoom = 256;
int32_t itemPlainName(const ItemObject* item, char* out);

// The String forms. Each String written out is new and the caller's to delete.
// Slot 4173: as getItemOutputInfo, the texts as Strings (written only when it answered
// 0 with an output format). Error pair 4 for a null item; else its result is left in the
// error word, not reported, and answered.
int32_t getItemOutputInfoStrings(ItemObject* item, uint8_t* outA, uint8_t* outB, StringRef* fileName,
                                 int32_t* formatCode, StringRef* suffix, StringRef* description, int32_t* moduleId);
// The answers of suffixOfModule, getOutputFileName and getOutputDescription, the text as
// a String (apiStatusNoOutput for a null out), and setOutputFileName from a String.
int32_t suffixOfModuleString(uint32_t moduleId, StringRef* out);
int32_t getOutputFileNameString(ItemObject* item, StringRef* out);
int32_t getOutputDescriptionString(ItemObject* item, StringRef* out);
int32_t setOutputFileNameFromString(ItemObject* item, StringRef name);
// itemPlainName as a String: 0, or 1 (nothing written) without a name or a null out.
int32_t itemPlainNameAsString(const ItemObject* item, StringRef* out);

// Message 473 to the module of the item's format; its answer byte is written to out when
// the module answers 0. The module's result; memFullErr without a record;
// apiStatusNoOutput for a null argument.
int32_t outputNameModuleFlag(ItemObject* item, uint8_t* out);
// Message 502 to the module of every registered format in order until one answers;
// that answer, or 0.
int32_t askModulesForOutputName(ItemObject* item);

// Slot 2669 (error pair): whether the two items' stored names agree in what the flags
// ask, into *out (1 or 0): the file names (without regard to case; compared only when the
// first item's file name was edited or either item is a text box of a chain), the folder
// names (without regard to case), the descriptions, the modules; with every asked part
// equal, kCompareByModule lets the first record's module answer (message 448). 4 for an
// unregistered item, 7 without out, 5 for an unregistered other or an item without stored
// names (memFullErr in the secondary word when a record does not read).
enum : int32_t {
    kCompareFileNames = 1,
    kCompareFolders = 2,
    kCompareDescriptions = 4,
    kCompareModules = 8,
    kCompareByModule = 16,
};
int32_t compareOutputNames(ItemObject* item, ItemObject* other, int32_t flags, uint8_t* out);
// Spread by spread, the listed items of the document with stored names (items hidden by
// their two-bit state passed over): those whose folder name was edited are collected when
// it is the folder (without regard to case); the others take the folder as theirs. 0, or
// the first storage failure.
int32_t collectItemsInOutputFolder(const DocumentRecord& document, std::string_view folder,
                                   std::vector<ItemObject*>* collected);
// Slot 3065 (error pair): the same for an open document's id. 5 without a folder name or
// for one that would leave its folder (an empty name is no folder), 4 for an id of no open
// document, 12 when a record cannot be stored.
int32_t findItemsInOutputFolder(DocumentId documentId, const char* folderName);
// Slot 4212 (error pair): setOutputDescription from a String. 4 for an unregistered item,
// 5 without a String, 12 when the text is not stored (its result in the secondary word).
int32_t setItemOutputDescription(ItemObject* item, StringRef text);

// Tagged blocks of older documents are converted through hook 529 before they are read.
constexpr int16_t kHookTaggedBlockConversion = 529;
#pragma pack(push, 1)
struct TaggedBlockConversion {
    uint8_t reserved[10];
    int16_t versionLetter;  // 'B' (66), 'C' (67), ...
    uint8_t fill[4];
    Handle block;           // in and out
    uint8_t fill2[2];
    FourCharCode code;
};
#pragma pack(pop)
static_assert(sizeof(TaggedBlockConversion) == 26);
static_assert(offsetof(TaggedBlockConversion, block) == 16);
static_assert(offsetof(TaggedBlockConversion, code) == 22);
constexpr int16_t kOutputNameOldVersion = 'B';
// A 'Beos' block of a version-B document (its record laid out as kind 3) becomes a block
// holding a kind-1 record of 328 bytes. paramErr for a block whose strings do not end
// inside it (the block is left); memFullErr disposes the block and clears it.
int16_t convertVersionBOutputNames(Handle* block);
// The hook-529 handler of 'Beos' blocks (0 for blocks that are not its own), and its
// registration at start-up. Each converter of tagged blocks registers in mode 1 at
// priority 900.
constexpr int16_t kTaggedBlockConverterMode = 1, kTaggedBlockConverterPriority = 900;
int32_t convertOutputNameBlockHook(void* conversion);
int32_t registerOutputNameConverter();
// A 'Vnam' block of a version-C document (a 32-bit length, then the name in the Mac
// Roman encoding) becomes the 32-byte form: the length, then the name in the program's
// code page, at most 27 characters, control characters as spaces, ending in zeros.
// paramErr for a length that runs past the block (the block is left), memFullErr.
int16_t convertVersionCPlainName(Handle block);
// The hook-529 handler of such blocks, and its registration at start-up.
int32_t convertPlainNameBlockHook(void* conversion);
int32_t registerPlainNameConverter();
