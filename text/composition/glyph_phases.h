// The character phases of composition: the class of a character, the mapping of the
// range's characters to glyph items (f-ligatures, surrogates, case mapping), the flags
// and glyph id of an item, its advance, and the font of a run as each phase takes it.
// The phase handlers themselves are declared in composition_phases.h. Window thread only.
#pragma once

#include <cstdint>
#include <optional>

#include "fonts/font_service.h"
#include "text/composition/composition_job.h"
#include "toolbox/types.h"

class FallbackFontEntries;
class FontCacheEntry;
class LineItemList;

// The class of a character for composition (CompositionJob::characterClass).
int32_t compositionCharacterClass(uint32_t character);
// Spaces and the characters that show as invisibles: 7, 9 to 13, 15, 16, 29 to 32, 160,
// 173, 8194 to 8203, 8232, 8233 and 8288.
bool isSpacingOrControlCharacter(uint32_t character);
// Characters that a ligature forms across: character 31 and the joining invisibles.
bool isLigatureIgnorable(uint32_t character);

// Bits of the attribute word that classifyGlyphEntry copies into the item's flags.
constexpr uint32_t kAttributeWordCaseMapped = 1u << 11;
constexpr uint32_t kAttributeWordLigature = 1u << 12;

// The f-ligature that starts at characters[index] (an 'f'), `left` characters being left
// in the run from index: the characters it takes (1 when none forms) and the ligature
// character in *out ('f' when none). fontLigatures are the kLigature* bits of the font.
int32_t formFLigature(const uint16_t* characters, int32_t index, int32_t left, int16_t fontLigatures,
                      bool noLigatureAfterF, uint32_t* out, int16_t compositionVersion);

// Makes item `index` of the list the glyph of a character at a story position standing
// for `count` characters: its position, character count, flags and glyph id; its offset
// and advance cleared.
void classifyGlyphEntry(const FontCacheEntry* font, LineItemList& list, const CompositionJob& job,
                        uint32_t character, int32_t position, int32_t count, int32_t index,
                        uint32_t attributeWord);
// Sets the offset and advance of item `index` from its character's class; a character the
// font has no glyph for takes the advance of its fallback font when `fallbacks` is given.
void entryAdvance(const FontCacheEntry* font, LineItemList& list, const CompositionJob& job, uint32_t character,
                  int32_t index, Fixed offset, FallbackFontEntries* fallbacks = nullptr);
// The advance of the last item before `index` that is no centred mark (flag 9), 0 when
// there is none.
Fixed lastBaseAdvance(LineItemList& list, int32_t index);

// The font of a run as a phase takes it: the record from the run's attributes, its entry
// (the default font's when the record's cannot be had; none when neither can), given back
// when the phase leaves the run.
class RunFont {
public:
    RunFont(const CompositionJob& job, const StyleCharacterAttributes& attributes, int32_t adjustment = 0);
    FontCacheEntry* entry() const { return holder_.entry(); }
    const FontStyleRecord& record() const { return holder_.record(); }

private:
    FontEntryHolder holder_;
};
// The second font of option 9: the run's attributes with style bit 0x800 inverted (the
// advance phase) or cleared (kerning and substitution).
StyleCharacterAttributes secondFontAttributes(const StyleCharacterAttributes& attributes, bool invert);
