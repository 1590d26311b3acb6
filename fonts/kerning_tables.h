// Kerning tables: the pairs of one font whose spacing the user or a module changed, in the
// character format (8-bit character pairs per style) or format 70 (glyph pairs per style,
// in sections). The application's tables are 'KERN' resources of the preferences file; a
// document keeps its own in its kerning-table list. Readers check every count against the
// table's size.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "toolbox/memory.h"
#include "toolbox/record_layout.h"
#include "toolbox/types.h"


class FontCacheEntry;

constexpr uint16_t kKerningFormat70 = 70;
constexpr FourCharCode kKerningResourceType = fourCC("KERN");

#define CHARACTER_KERN_STYLE_FIELDS(FIELD) \
    FIELD(style, 0, int16_t, swap)         \
    FIELD(count, 2, int16_t, swap)
GALLEY_RECORD(CharacterKernStyle, 4, CHARACTER_KERN_STYLE_FIELDS)

#define CHARACTER_KERN_PAIR_FIELDS(FIELD) \
    FIELD(first, 0, uint8_t, keep)        \
    FIELD(second, 1, uint8_t, keep)       \
    FIELD(value, 2, int16_t, swap)
GALLEY_RECORD(CharacterKernPair, 4, CHARACTER_KERN_PAIR_FIELDS)

#define FORMAT70_HEADER_FIELDS(FIELD) \
    FIELD(mark, 0, uint16_t, swap)    \
    FIELD(sections, 2, uint16_t, swap)
GALLEY_RECORD(Format70Header, 4, FORMAT70_HEADER_FIELDS)

#define FORMAT70_SECTION_FIELDS(FIELD) \
    FIELD(subtables, 0, uint16_t, swap) \
    FIELD(key, 2, uint16_t, swap)
GALLEY_RECORD(Format70Section, 4, FORMAT70_SECTION_FIELDS)

#define FORMAT70_SUBTABLE_FIELDS(FIELD) \
    FIELD(count, 0, uint32_t, swap)     \
    FIELD(kind, 4, uint32_t, swap)
GALLEY_RECORD(Format70Subtable, 8, FORMAT70_SUBTABLE_FIELDS)

#define FORMAT70_PAIR_FIELDS(FIELD)      \
    FIELD(first, 0, uint32_t, swap)      \
    FIELD(second, 4, uint32_t, swap)     \
    FIELD(value, 8, int16_t, swap)       \
    FIELD(secondValue, 10, int16_t, swap) \
    FIELD(reserved, 12, uint32_t, swap)
GALLEY_RECORD(Format70Pair, 16, FORMAT70_PAIR_FIELDS)

// An entry of a document's kerning-table list.
#define KERNING_TABLE_ENTRY_FIELDS(FIELD) \
    FIELD(flags, 0, uint16_t, swap)       \
    FIELD(table, 2, uint32_t, swap)       \
    FIELD(reserved, 6, uint32_t, swap)
GALLEY_RECORD(KerningTableEntry, 10, KERNING_TABLE_ENTRY_FIELDS)

enum : uint16_t { kKerningEntryLocked = 1, kKerningEntryReplaced = 2, kKerningEntryFree = 4 };

// A pair of a character table, with its style.
struct CharacterKern {
    int16_t style;
    uint8_t first, second;
    int16_t value;
};
// A pair of a format-70 table, with its section key and subtable kind.
struct GlyphKern {
    uint16_t key;
    uint32_t kind;
    uint32_t first, second;
    int16_t value, secondValue;
};

// The parsed content of a table; false (and nothing) when the bytes are not a whole table.
bool readCharacterKerning(const uint8_t* data, int64_t size, std::vector<CharacterKern>* pairs,
                          std::vector<int16_t>* styles = nullptr);
bool readFormat70Kerning(const uint8_t* data, int64_t size, std::vector<GlyphKern>* pairs);
// The bytes of one section (key) of a format-70 table; false when absent or malformed.
bool format70Section(const uint8_t* data, int64_t size, uint16_t key, std::vector<uint8_t>* section);
// Reads the pairs of a section copied with format70Section.
bool readFormat70Section(const uint8_t* data, int64_t size, std::vector<GlyphKern>* pairs);
bool isFormat70(Handle table);

// The checksums; 0 for a table that is not well formed.
uint32_t characterKerningChecksum(Handle table);
uint32_t format70KerningChecksum(Handle table);
int32_t kerningTableChecksum(Handle table, uint32_t* checksum);

// Unit conversions between font units and kern units (1/100 of the zero's width x 16).
int32_t fontUnitsToKernUnits(int32_t value, Fixed zeroWidth);
int32_t kernUnitsToFontUnits(int32_t kernUnits, Fixed zeroWidth);
bool validCharacterPair(int32_t first, int32_t second, int32_t* value, bool allowSpace, Fixed zeroWidth);

struct KerningTableUpdater {
    int32_t documentId = -1;  // -1: the application's set
    int32_t mode = 0;         // 0 to format 70, 1 to the character format
    int32_t version = 13;
    bool newFormat = true;
    bool applicationSet = true;
};

// Builds a format-70 table (a new handle) from a character table; null for null, for a
// format-70 table and for one that is not well formed.
Handle toFormat70(Handle table, int32_t fontNumber);
Handle toFormat70AgainstFont(const KerningTableUpdater& updater, Handle table, int32_t fontNumber, bool hasKernFeature);
Handle toCharacterFormat(const KerningTableUpdater& updater, Handle table, int32_t fontNumber, bool allowSpace,
                         bool hasKernFeature);
// The font's own pairs of a style as format-70 pairs (mode 0: its character pairs mapped to
// glyphs; mode 1: its glyph pairs); 0 or 0x51002002 when there are none.
int32_t fontOwnKerningPairs(int32_t fontNumber, int32_t style, int32_t mode, std::vector<GlyphKern>* pairs);
constexpr int32_t kNoKerningPairs = 0x51002002;

// Converts every table of the application's set (documentId -1) or a document's.
void convertKerningTables(int32_t documentId, int32_t mode, int32_t version);

// Add-on entries.
int32_t getKerningTable(int32_t documentId, int32_t id, Handle* table);
int32_t saveKerningTable(int32_t documentId, Handle table, const char* name, int32_t* id);
int32_t replaceKerningTable(int32_t documentId, Handle table, int32_t id);
int32_t lockKerningTable(int32_t documentId, Handle* table, int32_t id);
int32_t unlockKerningTable(int32_t documentId, Handle table, int32_t id);
int32_t kerningTableOfFont(int32_t documentId, int16_t fontNumber, Handle* table);

// What hyphenKerning reads of the run: whether it takes OpenType kerning, its format
// version and its style bits.
struct HyphenKerningRun {
    bool openTypeKerning = false;
    int16_t formatVersion = 13;
    uint16_t attributeBits = 0;
};
// The kerning between glyph `index` of a line and the hyphen glyph a line break puts
// after it, in 16.16 points: 'kern' of the layout tables (script 'latn', language 'ENG ')
// for TrueType and OpenType fonts that have them when the run takes OpenType kerning,
// else the font's own pair kerning. False when no adjustment applies (*adjustment 0).
bool hyphenKerning(const HyphenKerningRun& run, const uint16_t* glyphs, const FontCacheEntry& font, int32_t index,
                   Fixed* adjustment);

// Swaps a kerning table of either format between host order and the other one in place;
// fromSwapped says which order the counts are in now. False when the counts run past the
// end (the bytes are then partly swapped and must be dropped).
bool swapKerningTable(uint8_t* data, int64_t size, bool fromSwapped);
