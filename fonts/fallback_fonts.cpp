/*
 * Finds a font that can show a character the current font lacks. textFallbackFont checks the
 * preference and remembers answers; for a new question fallbackFontFor tries the font set for the
 * character's group, then lets anyFallbackFont search the installed ones. FallbackFontEntries sits
 * on top and turns the font number into a cache entry. Every font object acquired here is released
 * again with the same plain spec.
 */
#include "fonts/fallback_fonts.h"

#include <map>
#include <tuple>
#include <utility>
#include <vector>

#include "fonts/font_cache_entry.h"
#include "fonts/font_service.h"
#include "modules/app_preferences.h"
#include "toolbox/char_classes.h"
#include "toolbox/resources.h"

namespace {

constexpr Fixed kUnitScale = 0x10000;

FontSpec plainSpec(int32_t font) { return FontSpec{font, 0, kUnitScale, kUnitScale}; }

bool hasGlyph(const registry::FontObject* object, uint32_t character) {
    return object && object->glyphOfCharacter(character) != 0;
}

// The text code's answers since the fonts were last loaded, by (character, script code,
// current font): the installed-font search acquires every font, and each composition and
// redraw of a run asks again.
std::map<std::tuple<uint32_t, int16_t, int32_t>, int32_t>& textAnswers() {
    static std::map<std::tuple<uint32_t, int16_t, int32_t>, int32_t> answers;
    return answers;
}

}  // namespace

// The script code decides before the class: script 52 gives group 1 even for class 61, which alone
// would give 2. The result indexes the table's fonts from 0, and -1 means no group.
int32_t fallbackFontGroup(int32_t characterClass, int16_t scriptCode) {
    switch (scriptCode) {
    case 14: return 2;
    case 51: return 3;
    case 52:
    case 53: return 1;
    default: break;
    }
    switch (characterClass) {
    case 1: case 2: case 3: case 4: case 8: case 9: case 11: case 38: case 39: case 97: return 0;
    case 64: case 67: case 72: case 73: return 1;
    case 61: case 62: case 63: case 68: case 69: case 71: case 80: case 83: case 87: return 2;
    case 30: case 65: case 74: return 3;
    case 12: case 81: case 85: return 4;
    default: return -1;
    }
}

void loadFallbackFonts(FallbackFontTable* cache) {
    // Remembered answers depend on the loaded fonts, so they are dropped even when there is no
    // table to fill.
    textAnswers().clear();
    if (!cache) return;
    FontService& service = fontService();
    for (int16_t i = 1; i <= FallbackFontTable::kGroups; ++i) {
        char name[256];
        LoadIndexedCString(name, kFallbackFontNames, i);
        // An empty name or a font number of 0 leaves the slot as it was. The names count from 1
        // and the slots from 0, hence i - 1 below.
        if (!name[0]) continue;
        if (const int16_t font = service.fontNumberOfName(name)) cache->fonts[i - 1] = font;
    }
}

bool preferredFallbackFont(const FallbackFontTable* cache, uint32_t character, int32_t characterClass,
                           int16_t scriptCode, int32_t* outFont) {
    if (outFont) *outFont = FallbackFontTable::kNoFont;
    const int32_t group = fallbackFontGroup(characterClass, scriptCode);
    if (!cache || group < 0) return false;
    const int32_t font = cache->fonts[group];
    // Reported before the glyph test, so that after a failure fallbackFontFor still learns which
    // font to leave out of the wide search.
    if (outFont) *outFont = font;
    if (font == FallbackFontTable::kNoFont) return false;
    FontService& service = fontService();
    registry::FontObject* object = service.acquireFontObject(plainSpec(font));
    if (!object) return false;
    const bool found = hasGlyph(object, character);
    service.releaseFontObject(plainSpec(font));
    return found;
}

// Returns 0 when no font has the glyph. The enumeration stops at the first declaring font whose
// glyph is confirmed, so such a font wins over an undeclaring one listed before it.
int32_t anyFallbackFont(const FallbackFontTable*, uint32_t character, int32_t, int16_t,
                        const std::set<int32_t>& excluded) {
    FontService& service = fontService();
    // Fonts that do not declare the character keep their objects here, in enumeration
    // order, to be asked only when no declaring font has the glyph.
    std::vector<std::pair<int32_t, registry::FontObject*>> deferred;
    int32_t found = 0;
    int32_t enumeration = service.beginFontEnumeration();
    int16_t font = 0;
    while (!found && service.nextFont(&enumeration, &font) == 0) {
        if (excluded.count(font)) continue;
        registry::FontObject* object = service.acquireFontObject(plainSpec(font));
        if (!object) continue;
        if (service.fontDeclaresCharacter(font, character)) {
            if (hasGlyph(object, character)) found = font;
            service.releaseFontObject(plainSpec(font));
        } else {
            deferred.emplace_back(font, object);
        }
    }
    service.endFontEnumeration(enumeration);
    size_t next = 0;
    // next carries over to the loop below, so each deferred object is released exactly once. With
    // A, B and C deferred and the glyph in B, this loop releases A and B and stops at 2, and the
    // next one releases C. If a declaring font was found, this loop is skipped and the next
    // releases all three.
    for (; !found && next < deferred.size(); ++next) {
        if (hasGlyph(deferred[next].second, character)) found = deferred[next].first;
        service.releaseFontObject(plainSpec(deferred[next].first));
    }
    for (; next < deferred.size(); ++next) service.releaseFontObject(plainSpec(deferred[next].first));
    return found;
}

int32_t fallbackFontFor(const FallbackFontTable* cache, const FallbackFontRequest& request) {
    // classOf takes 16 bits, and the cast alone would turn 0x1F600 into 0xF600, another character.
    // Class 0 has no group, so above 0xFFFF only the script code can select a preferred font.
    const int32_t characterClass =
        request.character <= 0xFFFF ? CharacterClasses::classOf(uint16_t(request.character)) : 0;
    int32_t preferred = FallbackFontTable::kNoFont;
    if (preferredFallbackFont(cache, request.character, characterClass, request.scriptCode, &preferred))
        return preferred;
    std::set<int32_t> excluded{request.currentFont};
    // The preferred font has just failed, so the search need not ask it again.
    if (preferred != FallbackFontTable::kNoFont) excluded.insert(preferred);
    return anyFallbackFont(cache, request.character, characterClass, request.scriptCode, excluded);
}

bool fallbackFontsOn() { return preferenceBit(appPreferences(), kPrefFlags28, 13); }

int32_t textFallbackFont(uint32_t character, int16_t scriptCode, int32_t currentFont) {
    // Tested ahead of the lookup, so a change of the preference takes effect here at once and the
    // 0 for switched off does not enter the remembered answers.
    if (!fallbackFontsOn()) return 0;
    // The current font belongs to the key because the search excludes it, so the same character
    // can have different answers. A result of 0 is stored as well, which spares repeating a failed
    // search.
    const auto key = std::make_tuple(character, scriptCode, currentFont);
    auto known = textAnswers().find(key);
    if (known == textAnswers().end())
        known = textAnswers()
                    .emplace(key, fallbackFontFor(fontIdCache(), FallbackFontRequest{character, scriptCode, currentFont}))
                    .first;
    return known->second;
}

FallbackFontEntries::FallbackFontEntries() = default;
// Destroying holders_ needs the complete FontEntryHolder type, because unique_ptr deletes through
// it.
FallbackFontEntries::~FallbackFontEntries() = default;

// Gives null when entry already has the glyph or no fallback can be had. A returned entry comes
// from a holder kept in holders_, so callers should not use it beyond the life of this object.
FontCacheEntry* FallbackFontEntries::entryFor(const FontCacheEntry& entry, uint32_t character) {
    if (entry.glyphOfCharacter(character)) return nullptr;
    const FontStyleRecord& record = entry.record();
    const auto key = std::make_pair(record.font, character);
    auto known = answers_.find(key);
    if (known == answers_.end())
        known = answers_.emplace(key, textFallbackFont(character, record.script, record.font)).first;
    const int32_t font = known->second;
    if (font <= 0) return nullptr;
    for (const auto& holder : holders_)
        if (holder->record().font == font) return holder->entry();
    // Copying the whole record and changing just the font keeps the other style fields of the
    // asking entry.
    FontStyleRecord fallback = record;
    fallback.font = font;
    holders_.push_back(std::make_unique<FontEntryHolder>(fallback));
    FontCacheEntry* found = holders_.back()->entry();
    // A holder falls back to the default font when the record cannot be had; that one
    // shows no more than the entry did.
    return found && found->record().font == font ? found : nullptr;
}
