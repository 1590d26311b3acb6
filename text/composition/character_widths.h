// Widths during composition: the width of a character in a width format (a font's width
// table, or add-on modules through hook 215 for fonts whose widths a module supplies), the
// width of a run of line items, and the font selected at a text position from what the
// composing phase's status object answers. The width tables that modules keep for their
// fonts live here too. Window thread only.
#pragma once

#include <array>
#include <cstdint>

#include "resources/resource_records.h"
#include "toolbox/record_layout.h"
#include "toolbox/types.h"

class FontCacheEntry;
class LineItemList;
class Story;
struct FontCharacterAttributes;
struct FontStyleRecord;

constexpr int16_t kHookModuleCharacterWidth = 215;

// Hook 215: the font and size of the width format, the character's code-page value and the
// width, 0 when raised; the module writes the width (16.16 points) into result.
#define MODULE_CHARACTER_WIDTH_BLOCK_FIELDS(FIELD) \
    FIELD(reserved, 0, uint32_t[2], swap)          \
    FIELD(font, 8, int16_t, swap)                  \
    FIELD(character, 10, uint16_t, swap)           \
    FIELD(size, 12, int32_t, swap)                 \
    FIELD(result, 16, int32_t, swap)
GALLEY_RECORD(ModuleCharacterWidthBlock, 20, MODULE_CHARACTER_WIDTH_BLOCK_FIELDS)

// Width format flag: a module answers every width through hook 215.
constexpr uint32_t kWidthFormatModuleWidths = 0x4;
// A code-page field below 0: characters index the width table as they are.
constexpr int16_t kWidthTableUncoded = -1;

// One width per code-page value, as a fraction of the em (16.16: 0x10000 is one em).
struct FontWidthTable {
    uint32_t flags = 0;
    // The script whose single-byte code page indexes the table; below 0 the character
    // itself does (characters from 256 on then have no width).
    int16_t codePage = kWidthTableUncoded;
    std::array<Fixed, 256> widths{};
};

// What characterWidth measures with: a width table at a size. It points at the table, so
// it serves while the table is installed.
struct CharacterWidthFormat {
    int16_t font = 0;
    uint32_t flags = 0;
    int16_t codePage = kWidthTableUncoded;
    Fixed size = 0;  // the horizontal size: the em that the table's fractions scale
    const FontWidthTable* table = nullptr;
};

// The width of a character in a format. For a format with kWidthFormatModuleWidths the
// block (a local one when null) is filled and hook 215 raised in module order, and the
// block's result is the width; otherwise the table's width for the character scaled by
// the format's size (0 without an entry for the character), and without a table the
// program's 'ITAD' width of the character at the format's size.
Fixed characterWidth(const CharacterWidthFormat& format, ModuleCharacterWidthBlock* block, uint16_t character);

// The table of the font's own advances: each code-page value's character (or each value
// itself, uncoded) measured by the entry's font object, as a fraction of its size.
FontWidthTable widthTableFromAdvances(const FontCacheEntry& entry, int16_t codePage, uint32_t flags = 0);
// The format of an entry: its font and horizontal size with the table.
CharacterWidthFormat widthFormatOf(const FontCacheEntry& entry, const FontWidthTable& table);

// The width tables that modules keep for the fonts they supply, by font number. Installing
// fills the table from the font's advances (at 12 pt) for the module to change; null when
// the font cannot be had.
FontWidthTable* installModuleFontWidths(int16_t font, int16_t codePage, uint32_t flags);
const FontWidthTable* moduleFontWidths(int16_t font);
void removeModuleFontWidths(int16_t font);
void clearModuleFontWidths();
// The format of an entry whose font has a module width table; false for a plain font.
bool moduleWidthFormatOf(const FontCacheEntry* entry, CharacterWidthFormat* out);

// The width of the line items from first up to the story position end (all items after
// first when end is negative): their advances plus the letter spacing for each.
Fixed runItemWidth(LineItemList* items, int32_t first, int32_t endPosition, Fixed letterSpacing);

// What the font selection asks of the composing phase.
class CompositionFontStatus {
public:
    virtual ~CompositionFontStatus() = default;
    // The 88-byte character format in force at a position; false when there is none.
    virtual bool characterFormatAt(int32_t position, StyleCharacterAttributes* out) = 0;
    // The record that selects the font of a format.
    virtual FontStyleRecord fontStyleRecordOf(const StyleCharacterAttributes& format) = 0;
};

// The font attributes of a character format: the scale of kinds 4 and 13 (bit 0 of the
// flag word: vertical), 1.0 when none is set.
FontCharacterAttributes fontAttributesOf(const StyleCharacterAttributes& format);

// The status of a story's text: the format of the run at the position, the record built
// with the settings of the story's document (by document index).
class StoryFontStatus : public CompositionFontStatus {
public:
    StoryFontStatus(const Story* story, int16_t documentIndex) : story_(story), documentIndex_(documentIndex) {}
    bool characterFormatAt(int32_t position, StyleCharacterAttributes* out) override;
    FontStyleRecord fontStyleRecordOf(const StyleCharacterAttributes& format) override;

private:
    const Story* story_;
    int16_t documentIndex_;
};

// The two word-spacing values of the H&J set in force.
struct WordSpacingPair {
    Fixed minimum = 0;
    Fixed optimum = 0;
    bool operator==(const WordSpacingPair&) const = default;
};

// Selects the font of the character format at the position as the current font entry:
// the record's entry, after unused cache entries are freed when it cannot be had, else the
// default font's. Stores the word-spacing pair, the size factors of the font's size and
// scale and the letter spacing of the format. Answers the entry, null when no font can be
// had or the status has no format at the position.
FontCacheEntry* selectFontAt(CompositionFontStatus& status, const WordSpacingPair& wordSpacing, int32_t position);
