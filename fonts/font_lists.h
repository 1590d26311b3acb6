// The program-wide font lists that documents build their font tables from: the program's
// font list, the table of fonts with kerning data, the 100 font-style tables, and the
// sorted name table kept in a document's font slot table. The font service owns them;
// window thread only.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "toolbox/memory.h"

// An entry of the kerning-font table: six words; the fifth is the font's 'KERN' id (its
// low 16 bits), 0 for a font without kerning data.
struct KerningFontEntry {
    int32_t words[6];
};
constexpr int kKerningIdWord = 4;

struct FontStyleTableSlot {
    Handle table;   // the program's table, or null
    int32_t value;  // the program's value that belongs to it
};
constexpr int kFontStyleTableCount = 100;

struct ProgramFontLists {
    std::vector<std::string> fonts;                       // the program's font list
    std::map<std::string, KerningFontEntry> kerningFonts;  // by font name
    std::array<FontStyleTableSlot, kFontStyleTableCount> styleTables{};
};

ProgramFontLists& programFontLists();

// The name table of a font slot table: after its 158-byte head, one 32-byte entry per
// name (zero-terminated, at most 31 characters), sorted. Answers the name's position, or
// -1 when it is absent and not inserted; *inserted tells whether it was added. A memory
// error answers -1 with nothing inserted.
constexpr int32_t kFontSlotTableSize = 158;
constexpr int32_t kFontSlotCount = 26;
constexpr int32_t kFontNameEntrySize = 32;
int32_t fontNameTableLookup(Handle table, const std::string& name, bool insert, bool* inserted);
// The position of a name in the program-wide kerning-font table, -1 when absent.
const KerningFontEntry* kerningFontEntry(const std::string& name);

// Records a new font in a document's font-name index (the caller has grown the handle by
// one 4-byte entry {i16 position, i16 value}): the last entry takes the font's position
// in the program's font list and its position in the slot table.
void recordFontInNameIndex(Handle index, int32_t count, const std::string& name, int32_t position);
