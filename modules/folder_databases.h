// Folder databases: catalogues of files that add-on modules keep through the program, each
// a list of folders, file-name patterns, the files found there and named groups of files.
// A database is one 'FLDB' block store in the preferences file, named by a 32-bit code.
// Several modules may work on one database at once: each opens a copy of its own, is
// numbered as a client (1 to 8) and is told of changes through a hook of its choosing
// (target -4). The program-wide table keeps one 116-byte entry per database, with the
// items (values that clients register and release) that are never stored.
//
// Everything read from a copy is checked: a record id must name a record of the right
// kind and size in the copy, and every walk along a list stops after as many steps as the
// copy holds records, so that a damaged 'FLDB' resource cannot loop or reach outside.
// Window thread only.
#pragma once

#include <cstdint>

#include "toolbox/memory.h"
#include "toolbox/record_layout.h"
#include "toolbox/text_string.h"
#include "toolbox/types.h"

constexpr FourCharCode kFolderDatabaseType = fourCC("FLDB");

// Record kinds of a folder database's block store (texts are kBlockStoreTextKind).
enum : uint16_t {
    kFldbHeaderKind = 1,
    kFldbFolderKind = 2,
    kFldbPatternKind = 3,
    kFldbGroupKind = 4,
    kFldbFileKind = 5,
};
constexpr uint16_t kFldbHeaderId = 1;
constexpr int32_t kFolderDatabaseClients = 8;
constexpr uint32_t kFolderDatabaseItemLimit = 2000;

// Folder kinds: the path given, a path below the program's folder, the program's folder.
enum : uint32_t { kFolderGivenPath = 1, kFolderBelowProgram = 2, kFolderOfProgram = 3 };
// Group flags.
constexpr uint32_t kGroupWaiting = 1;

// Events of the client notice.
enum : uint32_t {
    kFldbOfferFile = 1,
    kFldbConfirmFile = 3,
    kFldbItemReleased = 4,
    kFldbCheckGroup = 5,
    kFldbFileGone = 8,
    kFldbGroupEmpty = 9,
};

#define FLDB_HEADER_FIELDS(FIELD)            \
    FIELD(code, 0, uint32_t, keep)           \
    FIELD(client, 4, int16_t, swap)          \
    FIELD(created, 6, uint8_t, keep)         \
    FIELD(latest, 7, uint8_t, keep)          \
    FIELD(firstLooseFile, 8, uint16_t, swap) \
    FIELD(firstGroup, 10, uint16_t, swap)    \
    FIELD(firstPattern, 12, uint16_t, swap)  \
    FIELD(firstFolder, 14, uint16_t, swap)
GALLEY_RECORD(FldbHeaderRecord, 16, FLDB_HEADER_FIELDS)

#define FLDB_FOLDER_FIELDS(FIELD)        \
    FIELD(kind, 0, uint32_t, swap)       \
    FIELD(pathText, 4, uint16_t, swap)   \
    FIELD(previous, 6, uint16_t, swap)   \
    FIELD(next, 8, uint16_t, swap)       \
    FIELD(firstFile, 10, uint16_t, swap)
GALLEY_RECORD(FldbFolderRecord, 12, FLDB_FOLDER_FIELDS)

#define FLDB_PATTERN_FIELDS(FIELD)       \
    FIELD(next, 0, uint16_t, swap)       \
    FIELD(previous, 2, uint16_t, swap)   \
    FIELD(pattern, 4, char[16], keep)    \
    FIELD(value1, 20, uint32_t, swap)    \
    FIELD(value2, 24, uint32_t, swap)
GALLEY_RECORD(FldbPatternRecord, 28, FLDB_PATTERN_FIELDS)

#define FLDB_GROUP_FIELDS(FIELD)           \
    FIELD(value, 0, uint32_t, swap)        \
    FIELD(flags, 4, uint32_t, swap)        \
    FIELD(moduleValue, 8, uint32_t, swap)  \
    FIELD(nameText, 12, uint16_t, swap)    \
    FIELD(secondText, 14, uint16_t, swap)  \
    FIELD(firstFile, 16, uint16_t, swap)   \
    FIELD(previous, 18, uint16_t, swap)    \
    FIELD(next, 20, uint16_t, swap)
GALLEY_RECORD(FldbGroupRecord, 22, FLDB_GROUP_FIELDS)

#define FLDB_FILE_FIELDS(FIELD)                  \
    FIELD(name, 0, char[64], keep)               \
    FIELD(writeTime, 64, uint32_t, swap)         \
    FIELD(zero, 68, uint32_t, swap)              \
    FIELD(values, 72, uint32_t[4], swap)         \
    FIELD(folder, 88, uint16_t, swap)            \
    FIELD(group, 90, uint16_t, swap)             \
    FIELD(value92, 92, uint32_t, swap)           \
    FIELD(previousInGroup, 96, uint16_t, swap)   \
    FIELD(nextInGroup, 98, uint16_t, swap)       \
    FIELD(nextInFolder, 100, uint16_t, swap)     \
    FIELD(previousInFolder, 102, uint16_t, swap)
GALLEY_RECORD(FldbFileRecord, 104, FLDB_FILE_FIELDS)

// One database of the table. Client slot n (1 to 8) is words 3(n-1) to 3(n-1)+2 of
// clients: the client's copy (a Handle), its hook number and its value.
#define FOLDER_DATABASE_ENTRY_FIELDS(FIELD)  \
    FIELD(code, 0, uint32_t, keep)           \
    FIELD(resourceId, 4, int16_t, swap)      \
    FIELD(unused, 6, uint16_t, keep)         \
    FIELD(clientCount, 8, uint32_t, swap)    \
    FIELD(itemCount, 12, uint16_t, swap)     \
    FIELD(itemCapacity, 14, uint16_t, swap)  \
    FIELD(items, 16, uint32_t, keep)         \
    FIELD(clients, 20, uint32_t[24], swap)
GALLEY_RECORD(FolderDatabaseEntry, 116, FOLDER_DATABASE_ENTRY_FIELDS)

#define FOLDER_DATABASE_ITEM_FIELDS(FIELD)  \
    FIELD(registeredBy, 0, int16_t, swap)   \
    FIELD(releasedBy, 2, int16_t, swap)     \
    FIELD(value, 4, uint32_t, swap)
GALLEY_RECORD(FolderDatabaseItem, 8, FOLDER_DATABASE_ITEM_FIELDS)

// The parameter block of a client's hook, zeroed before each call.
#define FOLDER_DATABASE_NOTICE_FIELDS(FIELD) \
    FIELD(reserved, 0, uint32_t[2], swap)    \
    FIELD(event, 8, uint32_t, swap)          \
    FIELD(clientValue, 12, uint32_t, swap)   \
    FIELD(copy, 16, uint32_t, keep)          \
    FIELD(folder, 20, uint16_t, swap)        \
    FIELD(group, 22, uint16_t, swap)         \
    FIELD(file, 24, uint16_t, swap)          \
    FIELD(unused1, 26, uint16_t, keep)       \
    FIELD(path, 28, char[256], keep)         \
    FIELD(unused2, 284, uint32_t, keep)      \
    FIELD(name, 288, char[72], keep)         \
    FIELD(value, 360, uint32_t, swap)        \
    FIELD(unused3, 364, uint8_t[148], keep)  \
    FIELD(answer, 512, uint32_t, swap)
GALLEY_RECORD(FolderDatabaseNotice, 516, FOLDER_DATABASE_NOTICE_FIELDS)

// The file catalogue's header; the files follow it.
#define FILE_CATALOGUE_HEADER_FIELDS(FIELD) \
    FIELD(count, 0, uint32_t, swap)         \
    FIELD(buckets, 4, uint32_t[32], swap)   \
    FIELD(capacity, 132, uint32_t, swap)    \
    FIELD(used, 136, uint32_t, swap)
GALLEY_RECORD(FileCatalogueHeader, 140, FILE_CATALOGUE_HEADER_FIELDS)

#define FILE_CATALOGUE_FILE_FIELDS(FIELD) \
    FIELD(next, 0, uint32_t, swap)        \
    FIELD(folder, 4, uint16_t, swap)      \
    FIELD(unused, 6, uint16_t, keep)      \
    FIELD(writeTime, 8, uint32_t, swap)   \
    FIELD(zero, 12, uint32_t, swap)
GALLEY_RECORD(FileCatalogueFile, 16, FILE_CATALOGUE_FILE_FIELDS)
constexpr uint32_t kCatalogueMatched = 0xFFFFFFFF;

// The table: a u32 count, then the entries; null until loaded.
extern Handle FolderDatabaseTable;

// Loads the table from the preferences file's 'FLDB' resources; true when it made it.
bool loadFldbTable();
// The index of the database's entry (searched from the last), -1 when none.
int32_t findFolderDatabase(uint32_t code);
// The entry at the index, false when there is none.
bool folderDatabaseEntry(int32_t index, FolderDatabaseEntry* out);
// Drops the table, its item lists and every client's copy (at exit and in tests).
void disposeFolderDatabaseTable();

// Items. Mode 1 registers (client, -1, value); mode 2 releases the item of the value (or,
// when the client registered it, removes it, with event 4) and adds (-1, client, value)
// when there is none. False for a value above 2,000, a client outside 0 to 10, or no memory.
bool addDatabaseItem(int32_t entry, int16_t client, uint32_t value, int32_t mode);
// The item at the index of the entry's list.
bool folderDatabaseItem(int32_t entry, int32_t index, FolderDatabaseItem* out);

// The files of the copy's folders that match its patterns; null without memory.
Handle buildFileCatalogue(Handle copy);
// Brings the copy's files in line with the catalogue (events 5 and 8), leaving in the
// catalogue only the files that are new.
void syncWithCatalogue(Handle copy, Handle catalogue, int32_t entry);
// Offers the first files of the waiting groups to the client (events 1, 3 and 9).
void processWaitingGroups(Handle copy, int32_t entry);
// The whole round: the catalogue built, the copy synchronised with it, the new files added
// as loose files of their folders, the waiting groups processed. False without memory.
bool refreshFolderDatabase(Handle copy);

// Adding to a copy: a pattern at the end of the list, a group in name order (waiting), a
// file of a folder and a group (0: a loose file). Each answers the new id, 0 on failure.
uint16_t addFolderDatabasePattern(Handle copy, const char* pattern, uint32_t value1, uint32_t value2);
uint16_t addFolderDatabaseGroup(Handle copy, const char* name, const char* second, uint32_t moduleValue);
uint16_t addFolderDatabaseFile(Handle copy, uint16_t folder, uint16_t group, const char* name, uint32_t writeTime);

// The swap callback of 'FLDB' blocks stored in the other byte order: refuses a record of a
// known kind too small for its layout.
struct BlockStoreSwapRequest;
int32_t swapFolderDatabaseRecord(BlockStoreSwapRequest* request);

// The add-on entries (slots 433 to 472 and 3784).
bool apiFolderDatabaseExists(uint32_t code);
Handle apiOpenFolderDatabase(uint32_t code, int16_t hook, uint32_t value);
Handle apiCreateFolderDatabase(uint32_t code, int16_t hook, uint32_t value);
Handle apiNewestFolderDatabaseCopy(uint32_t code);
void apiCloseFolderDatabase(Handle copy, uint8_t save);
uint16_t apiFirstFolder(Handle copy);
uint16_t apiNextFolder(Handle copy, uint16_t folder);
uint16_t apiAddFolder(Handle copy, uint32_t kind, const char* path);
bool apiRemoveFolder(Handle copy, uint16_t folder);
bool apiFolderPath(Handle copy, uint16_t folder, char* out, int32_t length);
bool apiSetFolder(Handle copy, uint16_t folder, uint32_t kind, const char* path);
int32_t apiFolderDatabaseReserved1();
uint16_t apiFirstPattern(Handle copy);
uint16_t apiNextPattern(Handle copy, uint16_t pattern);
bool apiPatternInfo(Handle copy, uint16_t pattern, char* text16, uint32_t* value1, uint32_t* value2);
uint16_t apiFirstGroup(Handle copy);
uint16_t apiNextGroup(Handle copy, uint16_t group);
uint32_t apiRecordWord(Handle copy, uint16_t record);
bool apiGroupNameText(Handle copy, uint16_t group, char* out, int32_t length);
int32_t apiGroupName(Handle copy, uint16_t group, StringRef* out);
bool apiGroupSecondText(Handle copy, uint16_t group, char* out, int32_t length);
uint16_t apiFirstFileOfGroup(Handle copy, uint16_t group);
uint16_t apiFirstLooseFile(Handle copy);
uint16_t apiNextFileOfGroup(Handle copy, uint16_t file);
bool apiFileValues(Handle copy, uint16_t file, uint32_t* values5, uint16_t* ids2);
bool apiFileName(Handle copy, uint16_t file, uint32_t flags, char* out, int32_t length);
uint32_t apiSetRecordValue8(Handle copy, uint16_t group, uint32_t value);
uint32_t apiRecordValue8(Handle copy, uint16_t group);
uint32_t apiSetRecordValue92(Handle copy, uint16_t file, uint32_t value);
uint32_t apiRecordValue92(Handle copy, uint16_t file);
int32_t apiFolderDatabaseReserved2();
uint16_t apiAddRecord(Handle copy, int32_t size, const void* data);
bool apiWriteRecord(Handle copy, uint16_t record, const void* data);
int32_t apiReadRecord(Handle copy, uint16_t record, void* out, int32_t length);
bool apiRemoveRecord(Handle copy, uint16_t record);
bool apiReservedFalse1();
bool apiReservedFalse2();
