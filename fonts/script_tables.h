// The character tables that follow the script and language of the text being processed:
// three character-mapping tables, the character-class table and the language table,
// chosen from the arrays start-up fills, with hook 245 letting a module choose its own.
// Window thread only; the arrays and the current choice belong to this file.
#pragma once

#include <array>
#include <cstdint>

#include "toolbox/record_layout.h"

constexpr int kScriptTableSlots = 100;
constexpr int16_t kHookScriptTables = 245;

// The script-indexed tables, in the order of the current pointers.
enum ScriptTableKind : int { kMappingTable1, kMappingTable2, kMappingTable3, kCharacterClassTable, kScriptTableKinds };

// What start-up loads: entry 0 of each array is the Roman (or default) table and must be
// there; any other entry may be null and then stands for entry 0. systemFont is the
// system font of each script.
struct ScriptTableArrays {
    std::array<std::array<const void*, kScriptTableSlots>, kScriptTableKinds> byScript{};
    std::array<const void*, kScriptTableSlots> byLanguage{};
    std::array<int16_t, kScriptTableSlots> systemFont{};
};

// The tables the text code reads.
struct CurrentScriptTables {
    std::array<const void*, kScriptTableKinds> byScript{};
    const void* language = nullptr;
    friend bool operator==(const CurrentScriptTables&, const CurrentScriptTables&) = default;
};

// Hook 245: the module's choice, each table an object reference (0 keeps the current one).
#define SCRIPT_TABLES_HOOK_BLOCK_FIELDS(FIELD)  \
    FIELD(reserved, 0, uint32_t[2], swap)       \
    FIELD(font, 8, int16_t, swap)               \
    FIELD(tables, 10, uint32_t[4], swap)        \
    FIELD(languageTable, 26, uint32_t, swap)    \
    FIELD(replaced, 30, uint8_t, keep)          \
    FIELD(fill, 31, uint8_t, keep)              \
    FIELD(language, 32, int16_t, swap)
GALLEY_RECORD(ScriptTablesHookBlock, 34, SCRIPT_TABLES_HOOK_BLOCK_FIELDS)

// Installs the arrays (start-up), chooses the Roman tables and forgets the last request.
void installScriptTables(const ScriptTableArrays& arrays);
const CurrentScriptTables& currentScriptTables();

// Chooses the tables for a script (-1: by the font) and language; font 0 takes the
// drawing port's font when the script is -1 too. A request equal to the last one changes
// nothing. Answers 0.
int32_t selectScriptTables(int16_t script, int16_t language, int16_t font);

// A script code: 0 Roman, 6 Greek, 29 Central European, ...
using FontScriptCode = int16_t;
// The script code of a font (negative numbers stand for missing fonts).
FontScriptCode fontScriptCodeOf(int16_t font);

// Add-on entry: the script code of one of the program's language codes; 4 for a language
// it does not know, 5 (reported) for a null output.
int32_t scriptOfLanguage(int16_t language, int16_t* script);
// The default language of a script: the first of the script's languages, 0 for Roman, and
// kNoScriptLanguage for a script without one.
constexpr uint8_t kNoScriptLanguage = 253;
uint8_t languageOfScript(int16_t script);
