// Fallback fonts: the font that shows a character its own font has no glyph for. Five
// preferred fonts, one per character group, come from string list 556; when the group's
// font lacks the glyph too, every installed font is tried. Window thread only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "geometry/fallback_font_table.h"

class FontCacheEntry;
class FontEntryHolder;

constexpr int16_t kFallbackFontNames = 556;

struct FallbackFontRequest {
    uint32_t character = 0;
    int16_t scriptCode = 0;
    int32_t currentFont = 0;
};

// The group (0 to 4) of a character by its script code, then by its character class; -1
// when no group applies.
int32_t fallbackFontGroup(int32_t characterClass, int16_t scriptCode);
// Looks up the five names of list 556 through the font service; a name it does not know
// leaves its entry as it was. The text code's remembered answers are forgotten.
void loadFallbackFonts(FallbackFontTable* cache);
// True when the group's preferred font has a glyph for the character. outFont gets -1
// when no group or no entry applies, else the entry's font, also when the answer is false.
bool preferredFallbackFont(const FallbackFontTable* cache, uint32_t character, int32_t characterClass,
                           int16_t scriptCode, int32_t* outFont);
// An installed font outside the excluded set that has the glyph, 0 when none.
int32_t anyFallbackFont(const FallbackFontTable* cache, uint32_t character, int32_t characterClass,
                        int16_t scriptCode, const std::set<int32_t>& excluded);
// The fallback font of a character, never the current font; 0 when none has the glyph.
int32_t fallbackFontFor(const FallbackFontTable* cache, const FallbackFontRequest& request);
// Bit 13 of preference word 28: characters their font lacks are shown in a fallback font.
bool fallbackFontsOn();
// What the text code asks: 0 while the fallback-fonts preference is off, else
// fallbackFontFor with the program's table, remembered until the fonts are loaded again.
int32_t textFallbackFont(uint32_t character, int16_t scriptCode, int32_t currentFont);

// The entries of the fallback fonts that one text run uses, each acquired once and
// released with the run.
class FallbackFontEntries {
public:
    FallbackFontEntries();
    ~FallbackFontEntries();
    FallbackFontEntries(const FallbackFontEntries&) = delete;
    FallbackFontEntries& operator=(const FallbackFontEntries&) = delete;
    // The entry that shows a character the given entry has no glyph for: the entry's record
    // with the fallback font in it. Null when the entry has the glyph, the preference is
    // off or no font has the glyph.
    FontCacheEntry* entryFor(const FontCacheEntry& entry, uint32_t character);

private:
    std::vector<std::unique_ptr<FontEntryHolder>> holders_;
    // The fallback font found for each (font, character) asked, 0 for none, so that the
    // installed fonts are searched once per character of a run.
    std::map<std::pair<int32_t, uint32_t>, int32_t> answers_;
};
