// The file formats that add-on modules offer for page items, kept for the whole program in
// the order they were registered. Modules receive copies of the table by layout, so the
// entry's offsets are fixed. Every lookup scans from the first entry: the first match
// wins. Window thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "toolbox/memory.h"
#include "toolbox/text_string.h"
#include "toolbox/types.h"

struct ModuleFormatEntry {
    uint32_t moduleId;
    uint32_t formatCode;   // four-character file type
    uint32_t extraValue;   // kept for the module, never read
    int32_t messageNumber;  // asks the module to add its option pane
    int32_t listRow;       // in the format list last built; -1 before
    int32_t paneIndex;     // of the module's option pane last built; -1 before
    uint16_t entryFlags;   // 0 or 1
    uint8_t unused[2];
    char displayName[16];  // at most 15 characters
    char suffix[4];        // at most 3 characters
};
static_assert(sizeof(ModuleFormatEntry) == 48);
static_assert(offsetof(ModuleFormatEntry, entryFlags) == 24);
static_assert(offsetof(ModuleFormatEntry, displayName) == 28);
static_assert(offsetof(ModuleFormatEntry, suffix) == 44);

// Status words of the lookups.
constexpr int32_t apiStatusNoOutput = 0x5100040D;

// The registry itself (tests empty it to start afresh).
std::vector<ModuleFormatEntry>& moduleFormatRegistry();

// Fills an entry: a null text is empty; longer texts are cut to their field.
void constructModuleFormatEntry(ModuleFormatEntry& entry, uint32_t moduleId, uint32_t formatCode,
                                uint32_t extraValue, const char* suffix, int32_t messageNumber,
                                const char* name, uint16_t flags);

// Add-on entries. Error pair: 7 without the suffix, 9 without the name, 10 for flags of
// 2 or more, 12 when the entry cannot be appended; else 0.
int32_t registerModuleFormat(uint32_t moduleId, uint32_t formatCode, uint32_t extraValue, StringRef suffix,
                             int32_t messageNumber, StringRef name, uint16_t flags);
// Flags 0; answers memFullErr when the entry cannot be appended, else 0.
OSErr registerModuleFormatText(uint32_t moduleId, uint32_t formatCode, uint32_t extraValue, const char* suffix,
                               int32_t messageNumber, const char* name);
// The program's own registration; the same answers as the text form.
OSErr registerModuleFormatStrings(uint32_t moduleId, uint32_t formatCode, uint32_t extraValue, const String& suffix,
                                  int32_t messageNumber, const String& name, uint16_t flags);

// Lookups; none allocates.
void moduleOfFormatRow(int32_t row, uint32_t* moduleId);  // 0 when no entry has the row
void formatCodeOfModule(uint32_t moduleId, uint32_t* formatCode);  // untouched when not found
// 0 with the module; apiStatusNotReady (module 0) when not found, apiStatusNoOutput for a
// null output.
int32_t moduleOfFormatCode(uint32_t formatCode, uint32_t* moduleId);
void rowAndPaneOfFormatCode(uint32_t formatCode, int32_t* row, int32_t* pane);  // untouched when not found
// -1 and -1 when not found; untouched while the registry is empty.
void rowAndPaneOfModule(uint32_t moduleId, int32_t* row, int32_t* pane);
uint16_t registryEntryByKey(uint32_t moduleId);  // the entry's flags; 0 when not found
// Copies the suffix (4 bytes) into out: 0; apiStatusNotReady when not found,
// apiStatusNoOutput for a null out.
int32_t suffixOfModule(uint32_t moduleId, char* out);
bool isFormatCodeRegistered(uint32_t formatCode);
// A copy of every entry into *table (made, or grown when too small), with the count; an
// empty registry stores count 0 and leaves the table. apiStatusNotReady for a null
// pointer, a memory error when the table cannot be made.
int32_t copyModuleFormatTable(int32_t* count, Handle* table);
