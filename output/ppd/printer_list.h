// The printer list of the preferences file: every printer the program knows (the built-in
// ones of the program's 'LASR' resources and those the PPD files of the two PPD folders
// describe), with its PPD files, whether it is offered, and the 'LASR' resource of the
// preferences file that holds its printer data. The list is a 'BTDP' block store kept as
// 'BTDP' 1 of the preferences file; work on it happens in nested edit scopes, each with its
// own copy, committed into the enclosing scope (the file for the outermost) or discarded.
// Window thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "toolbox/block_store.h"
#include "toolbox/find_files.h"
#include "toolbox/memory.h"
#include "toolbox/record_layout.h"
#include "toolbox/types.h"

constexpr FourCharCode kPrinterListType = fourCC("BTDP");
constexpr FourCharCode kPrinterDataResourceType = fourCC("LASR");
constexpr int16_t kPrinterListResourceId = 1;
constexpr int kPrinterListScopesMax = 16;

#define PRINTER_LIST_ROOT_FIELDS(FIELD)      \
    FIELD(mark1, 0, uint16_t, swap)          \
    FIELD(mark2, 2, uint16_t, swap)          \
    FIELD(firstEntry, 4, uint16_t, swap)     \
    FIELD(firstUnreadable, 6, uint16_t, swap) \
    FIELD(secondFolderText, 8, uint16_t, swap)
GALLEY_RECORD(PrinterListRoot, 10, PRINTER_LIST_ROOT_FIELDS)
constexpr uint16_t kPrinterListMark1 = 12;
constexpr uint16_t kPrinterListMark2 = 16;

#define PRINTER_ENTRY_FIELDS(FIELD)          \
    FIELD(nameText, 0, uint16_t, swap)       \
    FIELD(firstFile, 2, uint16_t, swap)      \
    FIELD(next, 4, uint16_t, swap)           \
    FIELD(previous, 6, uint16_t, swap)       \
    FIELD(savedVersion, 8, uint16_t, swap)   \
    FIELD(resourceId, 10, int16_t, swap)     \
    FIELD(reserved, 12, uint16_t, swap)      \
    FIELD(flags, 14, uint32_t, swap)         \
    FIELD(depth, 18, uint32_t, swap)
GALLEY_RECORD(PrinterEntry, 22, PRINTER_ENTRY_FIELDS)

enum : uint32_t {
    kPrinterBuiltIn = 1u << 0,
    kPrinterOffered = 1u << 1,
    kPrinterRebuild = 1u << 2,
    kPrinterDeleted = 1u << 3,
    kPrinterOfferChanged = 1u << 4,
};

#define PRINTER_FILE_FIELDS(FIELD)          \
    FIELD(nameText, 0, uint16_t, swap)      \
    FIELD(next, 2, uint16_t, swap)          \
    FIELD(previous, 4, uint16_t, swap)      \
    FIELD(key, 6, uint32_t, swap)           \
    FIELD(version, 10, int32_t, swap)       \
    FIELD(error, 14, int16_t, swap)         \
    FIELD(folderKind, 16, int16_t, swap)
GALLEY_RECORD(PrinterFileRecord, 18, PRINTER_FILE_FIELDS)
constexpr int16_t kBuiltInFolderKind = -1;

// Flags of openPrinterListScope.
enum : uint32_t {
    kPrinterListWasMissing = 1u << 1,
    kPrinterListRebuilt = 1u << 2,
    kPrinterListReplaced = 1u << 4,
};
// Filters of the entry walks.
enum : uint32_t {
    kIncludeNotOffered = 1u << 0,
    kIncludeDeleted = 1u << 1,
};
// Bit of rescanPrinterDescriptions's answer.
constexpr uint32_t kPrinterListChanged = 1u << 4;

// The resource files the list lives in: the preferences file and the program's own file
// (-1: the program's resource file as opened at start-up).
void setPrinterListFiles(int16_t preferencesFile, int16_t programFile = -1);

Handle openPrinterListScope(uint32_t* flags);
bool closePrinterListScope(bool commit);
int printerListScopeDepth();
Handle openPrinterList(uint32_t* flags);
void refreshPrinterRecords();
// True when the store is a printer list whose every id and chain holds together.
bool printerListValid(Handle store);

uint16_t firstPrinterEntry(uint32_t filter);
uint16_t nextPrinterEntry(uint16_t entry, uint32_t filter);
uint16_t firstUnreadableFile();
uint16_t firstPrinterFile(uint16_t entry);
uint16_t nextPrinterFile(uint16_t file);
bool printerFileInfo(uint16_t file, int16_t* folderKind, int32_t* version, uint32_t* key, int16_t* error);
int16_t printerEntryResourceId(uint16_t entry);
bool printerEntryName(uint16_t entry, int32_t size, char* buffer);
uint32_t printerEntryFlags(uint16_t entry);
void setPrinterEntryFlags(uint16_t entry, uint32_t flags);
bool printerFilePath(uint16_t file, bool withFolder, int32_t size, char* buffer);
bool setPrinterEntryOffered(uint16_t entry, bool offered);
uint16_t findPrinterEntryByResource(int16_t resourceId);
uint16_t findPrinterEntryByName(const char* name);
std::string secondPpdFolder();
void setSecondPpdFolder(const std::string& text);
std::string ppdFolderText(int16_t kind);

// Brings the current list in step with the PPD files found (entries keep the finder's
// stamp as their key and its folder number as their folder kind); bit 4 when anything
// changed.
uint32_t synchronizePrinterList(const FileSearchResult& found);
uint32_t rescanPrinterDescriptions();

// Function-table entries 2477 to 2479.
uint16_t firstPrinterForModules(uint8_t* opened);
int16_t nextPrinterDescriptionName(int16_t index, int32_t size, char* out);
void closePrinterForModules(uint8_t opened);
