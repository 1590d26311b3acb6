/*
 * Measures characters and runs of line items, and makes the font at a text position current. A
 * width table holds fractions of the em; widthFormatOf pairs it with an entry's horizontal size,
 * and characterWidth turns the two into a width unless the format's flag hands the question to
 * hook handlers. Tables installed for modules sit in one map keyed by font number, and formats
 * point into that map. Font selection runs separately: a status object supplies the character
 * format and font record, and selectFontAt leaves its results in the shared text-state globals.
 */
#include "text/composition/character_widths.h"

#include <algorithm>
#include <map>

#include "fonts/font_cache_entry.h"
#include "fonts/font_service.h"
#include "fonts/font_style_record.h"
#include "modules/hook_bus.h"
#include "text/composition/character_tables.h"
#include "text/composition/code_pages.h"
#include "text/composition/composition_text_state.h"
#include "text/line_item_list.h"
#include "text/stories/format_records.h"
#include "text/stories/story.h"
#include "text/stories/story_attributes.h"
#include "toolbox/fixed_math.h"
#include "toolbox/font_registry.h"

namespace {

constexpr Fixed kOneEm = 0x10000;
// The size at which an installed table takes the font's advances.
constexpr Fixed kAdvanceSize = 12 << 16;

// Map nodes stay where they are when other fonts are added or removed, so a table's address holds
// until its own font is erased or the map is cleared.
std::map<int16_t, FontWidthTable>& moduleTables() {
    static std::map<int16_t, FontWidthTable> tables;
    return tables;
}

// The code-page value that indexes a table for a character; none for an uncoded table's
// character from 256 on.
bool tableIndexOf(int16_t codePage, uint16_t character, uint8_t* index) {
    if (codePage < 0) {
        if (character > 0xFF) return false;
        *index = uint8_t(character);
        return true;
    }
    *index = codePageOfChar(character, int8_t(codePage), kLittleEndianOrder);
    return true;
}

// The character that a table's value stands for.
uint16_t characterOfTableIndex(int16_t codePage, uint8_t index) {
    return codePage < 0 ? index : charOfCodePage(index, int8_t(codePage), kLittleEndianOrder);
}

// Saturates instead of wrapping, so an overlong run gives the largest 16.16 value and not a
// negative width.
Fixed clampedFixed(int64_t v) { return Fixed(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

}  // namespace

Fixed characterWidth(const CharacterWidthFormat& format, ModuleCharacterWidthBlock* block, uint16_t character) {
    // Tested before the table, so a format with this flag may have a null table, and any widths in
    // its table are ignored.
    if (format.flags & kWidthFormatModuleWidths) {
        ModuleCharacterWidthBlock local;
        ModuleCharacterWidthBlock& b = block ? *block : local;
        // Clears a caller's block as well: nothing from an earlier character reaches the handlers,
        // and the width stays 0 when no handler writes one.
        b = ModuleCharacterWidthBlock();
        b.font = format.font;
        b.character = codePageOfChar(character, format.codePage < 0 ? int8_t(-1) : int8_t(format.codePage),
                                     kLittleEndianOrder);
        b.size = format.size;
        b.result = 0;
        if (countHookHandlers(kHookModuleCharacterWidth) > 0)
            callHookHandlers(kHookModuleOrder, kHookModuleCharacterWidth, &b, 0, nullptr);
        return b.result;
    }
    // A format without a table of its own measures by the program's width table.
    if (!format.table) return itadProduct(itadValue(character), itadSizeValue(format.size));
    uint8_t index = 0;
    if (!tableIndexOf(format.codePage, character, &index)) return 0;
    // A table value of 0x8000 (half an em) at size 0xC0000 (12 points) gives 0x60000, 6 points.
    return FixedMultiply(format.table->widths[index], format.size);
}

FontWidthTable widthTableFromAdvances(const FontCacheEntry& entry, int16_t codePage, uint32_t flags) {
    FontWidthTable table;
    table.flags = flags;
    table.codePage = codePage;
    const registry::FontObject* object = entry.fontObject();
    // Without a font object of positive size the table goes back with its flags and code page set
    // and every width 0; this also keeps zero out of the division below.
    if (!object || object->specSizeH() <= 0) return table;
    const Fixed size = object->specSizeH();
    // The counter is an int because a uint8_t would wrap from 255 to 0 and never end the loop.
    for (int i = 0; i < 256; ++i) {
        const uint16_t ch = characterOfTableIndex(codePage, uint8_t(i));
        const uint16_t glyph = object->glyphOfCharacter(ch);
        // A character the font lacks keeps no width rather than the missing glyph's.
        if (!glyph) continue;
        // Dividing by the size makes the value independent of it: an advance of 6 points at 12
        // points is stored as 0x8000.
        table.widths[size_t(i)] = FixedDivide(object->advanceWidth(glyph), size);
    }
    return table;
}

CharacterWidthFormat widthFormatOf(const FontCacheEntry& entry, const FontWidthTable& table) {
    CharacterWidthFormat format;
    format.font = int16_t(entry.record().font);
    format.flags = table.flags;
    format.codePage = table.codePage;
    format.size = entry.metrics().sizeH;
    format.table = &table;
    return format;
}

FontWidthTable* installModuleFontWidths(int16_t font, int16_t codePage, uint32_t flags) {
    if (!fontServiceExists() || !fontService().fontExists(font)) return nullptr;
    FontStyleRecord record(font, 0);
    record.size = kAdvanceSize;
    FontCacheEntry* entry = acquireFontEntry(record);
    if (!entry) return nullptr;
    // The table is a full copy of the advances, so the entry can be released before the table is
    // stored.
    FontWidthTable table = widthTableFromAdvances(*entry, codePage, flags);
    releaseFontEntry(record);
    FontWidthTable& stored = moduleTables()[font];
    // Installing a font again overwrites its table in place: earlier pointers stay valid but see
    // the new widths, and changes made to the old table are lost.
    stored = table;
    return &stored;
}

const FontWidthTable* moduleFontWidths(int16_t font) {
    auto it = moduleTables().find(font);
    return it == moduleTables().end() ? nullptr : &it->second;
}

// Formats built on the erased table keep a dangling pointer, so they must be dropped before the
// font is removed.
void removeModuleFontWidths(int16_t font) { moduleTables().erase(font); }
void clearModuleFontWidths() { moduleTables().clear(); }

bool moduleWidthFormatOf(const FontCacheEntry* entry, CharacterWidthFormat* out) {
    if (!entry) return false;
    const FontWidthTable* table = moduleFontWidths(int16_t(entry->record().font));
    if (!table) return false;
    if (out) *out = widthFormatOf(*entry, *table);
    return true;
}

// An item that starts before the end position counts whole, and the last item gets letter spacing
// too. Three items of 6 points with half a point of spacing give 3 x 6.5 = 19.5 points.
Fixed runItemWidth(LineItemList* items, int32_t first, int32_t endPosition, Fixed letterSpacing) {
    if (!items || first < 0) return 0;
    int64_t width = 0;
    for (int32_t i = first; i < items->itemCount(); ++i) {
        // Stopping at the first item at or past the end relies on the items standing in ascending
        // story order.
        if (endPosition >= 0 && items->itemStart(i) >= endPosition) break;
        width += int64_t(items->metricAt(i)->advance) + letterSpacing;
    }
    return clampedFixed(width);
}

FontCharacterAttributes fontAttributesOf(const StyleCharacterAttributes& format) {
    FontCharacterAttributes a;
    a.font = format.fontNumber;
    a.style = int16_t(format.typeStyle & kTextStateStyleMask);
    a.size = format.fontSize;
    // A zero or negative scale counts as unset and becomes 1.0.
    a.scale = format.blockValue8 > 0 ? format.blockValue8 : kOneEm;
    a.scaleDirection = (format.charFlags & kValue8FlaggedBit) ? 1 : 0;
    return a;
}

// The record is read into a local first, so out is unchanged when the run has no format.
bool StoryFontStatus::characterFormatAt(int32_t position, StyleCharacterAttributes* out) {
    if (!story_ || !out) return false;
    int32_t runStart = 0;
    const int32_t run = story_->runAtPosition(position, &runStart);
    CharacterFormatRecord record;
    if (!story_->characterFormatOfRun(run, &record)) return false;
    *out = record.attributes;
    return true;
}

FontStyleRecord StoryFontStatus::fontStyleRecordOf(const StyleCharacterAttributes& format) {
    const FontDocumentSettings settings =
        fontServiceExists() ? fontService().documentSettings(documentIndex_) : FontDocumentSettings{};
    return FontStyleRecord(settings, fontAttributesOf(format), 0, 0);
}

// Tries the format's own font, the same record again after a purge, then the default font. The
// globals are written after an entry is found, so a null answer leaves those of the previous
// selection in force.
FontCacheEntry* selectFontAt(CompositionFontStatus& status, const WordSpacingPair& wordSpacing, int32_t position) {
    StyleCharacterAttributes format;
    if (!status.characterFormatAt(position, &format) || !fontServiceExists()) return nullptr;
    FontStyleRecord record = status.fontStyleRecordOf(format);
    FontCacheEntry* entry = selectFontEntry(record);
    if (!entry) {
        // A failed record stays cached; freeing the unused entries lets the search be
        // made again.
        fontService().cache()->purgeUnused();
        entry = selectFontEntry(record);
    }
    if (!entry) {
        // Replaces the font alone; the record's other attributes carry over to the default font.
        record.font = fontService().ResolveDefaultObject();
        entry = selectFontEntry(record);
    }
    if (!entry) return nullptr;

    TextStateGlobals& g = textStateGlobals();
    if (!(g.wordSpacing == wordSpacing)) g.wordSpacing = wordSpacing;
    const FontStyleRecord& selected = entry->record();
    const Fixed size = entry->metrics().nominalSize;
    const Fixed scaled = selected.scale != kOneEm ? FixedMultiply(size, selected.scale) : size;
    // The scale stretches one direction and the other keeps the plain size. At 10 points with
    // scale 1.5, a horizontal scale gives sizeFactor 15 and verticalSizeFactor 10; a vertical one
    // swaps them.
    g.sizeFactor = selected.scaleIsVertical ? size : scaled;
    g.verticalSizeFactor = selected.scaleIsVertical ? scaled : size;
    g.baseSpacing = selected.tracking;
    g.tracking = format.values16[0];
    g.kerning = format.values16[1];
    // Computed last because it reads the size factor, tracking, kerning and base spacing stored
    // just above.
    g.letterSpacing = letterSpacingOf(g.sizeFactor, g.tracking, g.kerning, g.baseSpacing);
    return entry;
}
