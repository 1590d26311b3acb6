// The printer description table: the built-in descriptions and those compiled from PPD
// files, each record naming a description file in the description folder, saved to a table
// file there; and the one loaded description. The table owns its records; the loaded
// description is program-wide and lives until another is asked for.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "output/ppd/printer_description.h"
#include "toolbox/memory.h"
#include "toolbox/record_layout.h"

// 728 bytes, stored whole in the table file. Texts are zero-terminated within their fields.
#define PRINTER_DESCRIPTION_RECORD_FIELDS(FIELD) \
    FIELD(displayName, 0, char[80], keep)        \
    FIELD(ppdFileName, 80, char[256], keep)      \
    FIELD(descriptionPath, 336, char[256], keep) \
    FIELD(stamp, 592, uint32_t, swap)            \
    FIELD(folderNumber, 596, int32_t, swap)      \
    FIELD(builtIn, 600, uint32_t, swap)          \
    FIELD(preferred, 604, uint32_t, swap)        \
    FIELD(included, 608, uint32_t, swap)         \
    FIELD(reserved1, 612, uint32_t, swap)        \
    FIELD(hidden, 616, uint32_t, swap)           \
    FIELD(listed, 620, uint32_t, swap)           \
    FIELD(reserved2, 624, uint8_t[104], keep)
GALLEY_RECORD(PrinterDescriptionRecord, 728, PRINTER_DESCRIPTION_RECORD_FIELDS)

constexpr size_t kDisplayNameMax = 79;
constexpr size_t kTablePathSize = 256;

// Copies text into a record's text field; false when it does not fit (never cut).
template <size_t N>
bool setRecordText(char (&field)[N], const std::string& text) {
    if (text.size() >= N) return false;
    std::memcpy(field, text.c_str(), text.size() + 1);
    return true;
}
// A display name is cut to 79 characters.
void setDisplayName(PrinterDescriptionRecord* record, const std::string& name);

struct PrinterDescriptionTable {
    std::vector<std::unique_ptr<PrinterDescriptionRecord>> records;
    uint16_t capacity = 0;
    std::string secondPpdFolder;  // at most 255 bytes
    std::string userFolder;       // at most 255 bytes
    uint8_t dirty = 0;
    uint8_t singleFolder = 0;

    uint16_t count() const { return uint16_t(records.size()); }
};

PrinterDescriptionTable& printerDescriptions();
PrinterDescriptionTable& printerDescriptionsBackup();

// The description folder (a host path) that every record's file must lie in directly;
// set by the folder's start-up.
const std::string& descriptionFolderPath();
void setDescriptionFolderPath(const std::string& path);
// True when path names a file directly in the description folder.
bool isDescriptionFilePath(const std::string& path);
// The full path of a file of the description folder; empty without a folder or a name.
std::string descriptionFilePath(const std::string& name);
// The table file's path (string 12 of list 516 in the description folder).
std::string descriptionTablePath();

constexpr int16_t kDescriptionFolderNames = 516;
constexpr int16_t kProgramPpdFolderString = 1;
constexpr int16_t kDescriptionFolderString = 11;
constexpr int16_t kDescriptionTableString = 12;
constexpr int16_t kBuiltinDescriptionNames = 8005;
constexpr int16_t kBuiltinDescriptionFiles = 8006;
constexpr FourCharCode kBuiltinDescriptionType = fourCC("GPPD");
constexpr int32_t kMissingDescriptionAlert = 512;
constexpr int32_t kMissingDescriptionMessage = 91;

// Table operations.
uint16_t descriptionCount();
const PrinterDescriptionRecord* descriptionRecord(uint16_t position);
// 0, kPpdNoMemory, or kPpdTooLarge when the count is full; inserts a copy in table order.
int32_t insertDescriptionRecord(const PrinterDescriptionRecord& record, PrinterDescriptionTable& table);
void removeDescriptionRecord(PrinterDescriptionTable& table, uint16_t position);
void clearDescriptionTable(PrinterDescriptionTable& table);
int32_t mergeDescriptionTable(const PrinterDescriptionTable& source, PrinterDescriptionTable& target);
// The table file, written through a temporary file and a rename; 0 or the write error.
int32_t saveDescriptionTable(PrinterDescriptionTable& table);
// 0; kPpdNoTableFile when there is none; kPpdEndOfFile for a short file (the records read
// stay). Records whose texts are unterminated or whose description file lies outside the
// description folder are dropped.
int32_t loadDescriptionTable(PrinterDescriptionTable& table);
// The table file as bytes and back, for the file and its fuzz target.
std::vector<uint8_t> encodeDescriptionTable(const PrinterDescriptionTable& table);
int32_t decodeDescriptionTable(const uint8_t* bytes, size_t size, PrinterDescriptionTable& table);
void saveDescriptionTableIfDirty();
void markDescriptionTableDirty();
void tableSecondPpdFolderText(std::string* out);
bool setTableSecondPpdFolder(const std::string& path);
void tableUserPpdFolder(std::string* out);
bool setTableUserPpdFolder(const std::string& path);
uint8_t getSingleFolderFlag();
void setSingleFolderFlag(uint8_t flag);

enum : uint8_t { kEditBegin = 0, kEditRevert = 1, kEditEnd = 2, kEditIdle = 2 };
// 0, kPpdNoMemory or kPpdEditOutOfOrder.
int32_t editDescriptionTable(int mode, bool deleteFiles);
uint8_t descriptionEditState();
// Deletes the description file of each record of a that no record of b names; only files
// directly in the description folder are ever deleted.
void deleteOrphanDescriptionFiles(const PrinterDescriptionTable& a, const PrinterDescriptionTable& b);

// The loaded description.
bool findDescriptionByName(const char* name, uint16_t* position);
bool resolveBuiltinDescription(char* name256, int16_t* number);
bool loadPrinterDescription(char* name256, int16_t* number);
bool selectPrinterDescription(const char* name);
void unloadPrinterDescription();
int16_t currentDescriptionIndex();
// The printer data store of the loaded description (owned by it), null when none is loaded.
Handle currentPrinterData();
const PrinterDescriptionRecord* currentDescriptionRecord();
const PrinterDescription* currentPrinterDescription();
// The block of type 1 to 5 of the loaded description, null when none.
const void* currentDescriptionBlock(int type);
bool copyCurrentDescriptionName(char* out80);
bool isMissingDescriptionWarned(const char* name);
void setMissingDescriptionWarned(uint8_t flag, const char* name);
void builtinDescriptionName(int16_t number, char* out256);
// The built-in descriptions (the program's 'GPPD' resources).
int16_t builtinDescriptionCount();
// A new printer data store (the caller's to dispose) made from the description file of the
// first record of the name (any case); null when no record has it or its file cannot be
// read or made into printer data. Nothing is loaded.
Handle printerDataForName(const char* name);
// The printer-description override of EPS output: a flag and a copied text (null gives an
// empty text). The EPS set-up turns it on without a name and off at its end.
void setPrinterDescriptionOverride(uint8_t flag, const char* text);
uint8_t printerDescriptionOverride(std::string* text);
int32_t releasePrinterDescriptions();
// Clears the loaded state, the missing-description memory and the edit state.
void resetPrinterDescriptionState();
